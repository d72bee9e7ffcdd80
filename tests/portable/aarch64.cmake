# Cross build for 64-bit ARM, run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TESMAR_CROSS_TARGET aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
