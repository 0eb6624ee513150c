# Cross build for 32-bit Windows, the program's own platform.
set(triplet i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# 32-bit Windows calls back (window procedure, thread start) with a stack
# aligned to 4 bytes only, while the compiler's SSE2 code may assume 16.
string(APPEND CMAKE_C_FLAGS_INIT " -mstackrealign")
string(APPEND CMAKE_CXX_FLAGS_INIT " -mstackrealign")
