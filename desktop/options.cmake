# Whether the desktop files are built (the gdk-pixbuf loader, MIME entry,
# thumbnailer and file(1) magic in desktop/); included before the codec's
# targets, since the loader is a shared module that holds the codec.
option(TESMAR_DESKTOP "Build the gdk-pixbuf loader and the desktop files (needs libgdk-pixbuf-2.0-dev)" OFF)
if(TESMAR_DESKTOP)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TESMAR_GDK_PIXBUF IMPORTED_TARGET gdk-pixbuf-2.0)
  if(NOT TESMAR_GDK_PIXBUF_FOUND)
    message(FATAL_ERROR "TESMAR_DESKTOP needs gdk-pixbuf-2.0 (Debian: apt-get install libgdk-pixbuf-2.0-dev)")
  endif()
  # The loader is dlopen()ed by programs built without sanitizers, whose
  # runtime must come first; a sanitized module cannot load there.
  if(TESMAR_SANITIZE)
    message(FATAL_ERROR "TESMAR_DESKTOP and TESMAR_SANITIZE cannot be combined: the loader runs inside uninstrumented programs")
  endif()
  # A static codec linked into a shared module must be position-independent.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
