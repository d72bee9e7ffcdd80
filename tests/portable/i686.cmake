# Cross build for 32-bit x86, run under qemu-i386. Doubles must be computed
# in SSE2 registers: x87 extended precision would round the interval bounds
# differently.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TESMAR_CROSS_TARGET i686-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)  # its packages' folder, /usr/lib/i386-linux-gnu
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
