# The Debian packages: cpack -G DEB in the build folder makes one package per
# install component. Configure with -DCMAKE_INSTALL_PREFIX=/usr so that the
# library lands in Debian's multiarch folder (GNUInstallDirs).
#
#   component     package               holds
#   program       tesmar                the program and its manual page
#   development   libtesmar-dev         the static library, header, CMake and pkg-config files
#   desktop       tesmar-pixbuf-loader  the gdk-pixbuf loader, MIME entry, thumbnailer, magic
#                                       (only when TESMAR_DESKTOP is on)
#   python        python3-tesmar        the Python module, when its build installs one
#
# Python hook: the Python build installs its files with COMPONENT python and
# sets TESMAR_PYTHON to ON before this file is included; the package's name,
# section and description below then apply. Nothing else is needed here.

set(CPACK_PACKAGE_NAME tesmar)
set(CPACK_PACKAGE_VENDOR "the tesmar developers")
set(CPACK_PACKAGE_CONTACT "tesmar developers <maintainers@users.noreply.c-seed-1091a7ad.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description below starts with its own synopsis line, so no
# CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it before every one.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/tesmar/tesmar")
# Native packages: the version is tesmar's own, with no Debian revision.
set(CPACK_DEBIAN_PACKAGE_RELEASE "")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/stage_docs.cmake)
set(CPACK_TESMAR_PACKAGE_DIR ${CMAKE_CURRENT_LIST_DIR})

set(CPACK_COMPONENTS_ALL program development)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tesmar)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "lossless compressor for 16- and 256-colour palette images
tesmar compresses uncompressed Windows BMP files of 4 or 8 bits per pixel and
PNG and GIF files of at most 256 colours losslessly into its own QVZ format
(versions 1.0, 1.1, 2.0 and 2.1), and expands QVZ files back into BMP or PNG
files.
It predicts every pixel from its neighbours with a context model and codes it
with an arithmetic coder; the files are smaller than the usual lossless
formats for palette art such as retro game graphics, pixel art and icons.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtesmar-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# Users of the static library link libpng, giflib and zlib too.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libpng-dev, libgif-dev, zlib1g-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "QVZ palette image compression library - development files
The tesmar library compresses 16- and 256-colour palette images losslessly into
QVZ streams and expands them again, and reads BMP, PNG and GIF files and writes
BMP and PNG files, all in memory. This package holds the static library, its
header <tesmar/tesmar.h>, a CMake package (find_package(tesmar)) and a
pkg-config file.")

if(TESMAR_DESKTOP)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
  set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME tesmar-pixbuf-loader)
  set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "libgdk-pixbuf2.0-bin")
  set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "QVZ image loader for gdk-pixbuf
A gdk-pixbuf loader module that opens QVZ palette images (the files of the
tesmar compressor) in every program that reads pictures through gdk-pixbuf,
with the image/x-qvz MIME type, a thumbnailer entry for
gdk-pixbuf-thumbnailer and a file(1) magic entry that names the version, size
and colour count of a QVZ file.")
endif()

if(TESMAR_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tesmar)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "QVZ palette image compression for Python
A Python module over the tesmar library that compresses palette images into
QVZ files and expands them, with a Pillow plugin for QVZ files.")
endif()

include(CPack)
