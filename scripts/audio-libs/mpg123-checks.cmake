# Included into libmpg123's own CMake project (CMAKE_PROJECT_INCLUDE): its
# sources call check_type_size without including the module, which only
# works where another of its checks has loaded it first (not for wasm32).
include(CheckTypeSize)
