# Installs the build in BUILD_DIR into a scratch prefix under WORK_DIR, then
# builds example.cpp against that installation through find_package and
# through pkg-config and runs both on SAMPLE; README must quote example.cpp.
# Run by CTest (cmake -P).
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# The README quotes the example this test builds; they must not drift apart.
file(READ ${EXAMPLE_DIR}/example.cpp example)
file(READ ${README} readme)
string(FIND "${readme}" "```cpp\n${example}```" quoted)
if(quoted EQUAL -1)
  message(FATAL_ERROR "README.md does not quote tests/install/example.cpp exactly")
endif()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG} --prefix ${prefix})

foreach(installed bin/tesmar share/man/man1/tesmar.1 include/tesmar/tesmar.h
        ${LIBDIR}/pkgconfig/tesmar.pc ${LIBDIR}/cmake/tesmar/tesmarConfig.cmake)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
if(SHARED)
  set(library ${prefix}/${LIBDIR}/libtesmar.so)
else()
  set(library ${prefix}/${LIBDIR}/libtesmar.a)
endif()
if(NOT EXISTS ${library})
  message(FATAL_ERROR "not installed: ${library}")
endif()

# Called without arguments the installed program shows its usage and exits 1.
execute_process(COMMAND ${prefix}/bin/tesmar RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "installed tesmar without arguments: exit ${result}, expected 1")
endif()

# The example must find the library only in the installation, so the source
# tree is out of reach of both builds.
run(${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK_DIR}/cmake-build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/example ${SAMPLE})
message(STATUS "find_package build: ${output}")

# The README's line links with and without --static, whether the library is
# static or shared.
foreach(pkgStatic IN ITEMS "" --static)
  run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig pkg-config --cflags --libs ${pkgStatic} tesmar)
  separate_arguments(pkgFlags UNIX_COMMAND "${output}")
  separate_arguments(extraFlags UNIX_COMMAND "${FLAGS}")
  run(${CXX} -std=c++20 ${extraFlags} ${EXAMPLE_DIR}/example.cpp ${pkgFlags} -o ${WORK_DIR}/example-pc)
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${WORK_DIR}/example-pc ${SAMPLE})
endforeach()
message(STATUS "pkg-config build: ${output}")

# A failure reaches the program as the library's exception, message and code
# intact (across the shared library's boundary too).
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}
                ${WORK_DIR}/example-pc ${EXAMPLE_DIR}/example.cpp
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 9 OR NOT errors STREQUAL "invalid BMP file.\n")
  message(FATAL_ERROR "example on a non-BMP file: exit ${result}, message '${errors}'")
endif()
