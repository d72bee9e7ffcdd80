# Library searches of the static cross builds find archives only.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
