# What the cross toolchain files share: Debian's cross compiler for
# TESMAR_CROSS_TARGET, and static links so that qemu-user needs no target root.
# Beside the compiler's own C and C++ libraries, libpng, giflib and zlib come
# from the target's multiarch packages under /usr (libpng-dev:arm64, ...).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${TESMAR_CROSS_TARGET}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_FIND_ROOT_PATH /usr/${TESMAR_CROSS_TARGET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# CMake's platform defaults, read after this file, prefer shared libraries;
# static_archives.cmake, read after them, leaves only the archives.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/static_archives.cmake)
