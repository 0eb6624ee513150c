# Cross build of the same program for 64-bit Windows: what the Wine tests run
# on a machine whose kernel cannot execute 32-bit code (no 32-bit Wine there).
set(triplet x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
