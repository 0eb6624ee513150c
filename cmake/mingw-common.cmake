# Shared part of the mingw-w64 cross toolchains (posix thread model); the
# including file sets `triplet` and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_AR ${triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triplet}-ranlib CACHE FILEPATH "")

# SSE2 doubles everywhere, the libraries included, so decoding, spectrum and
# picture round exactly as the x86-64 build does (no x87 extended precision).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")

# One executable that needs only the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The audio libraries built for this target by scripts/build-audio-libs.sh windows
# (their install prefix), found through their own pkg-config files only.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NANI_WIN32_DEPS)
if(NANI_WIN32_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${NANI_WIN32_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${NANI_WIN32_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
