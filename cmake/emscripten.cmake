# Cross build for the browser: WebAssembly through Debian's emscripten, with
# the audio libraries (and GoogleTest for the node-run unit tests) built for it
# by scripts/build-audio-libs.sh and found in NANI_WEB_DEPS only.

# Node 20 refuses the experimental-fetch flag emscripten's default emulator
# line carries, which breaks configure checks that run a test program.
find_program(NANI_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${NANI_NODE};--no-experimental-fetch" CACHE STRING "" FORCE)

# emscripten calls its target x86 unless told, which would ask for SSE2 code.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Same arithmetic as the desktop build; ptc::DynamicError crosses the driver
# as a C++ exception, which emscripten leaves out unless asked at compile and
# link time alike.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off -fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")

set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NANI_WEB_DEPS)
if(NANI_WEB_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${NANI_WEB_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${NANI_WEB_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${NANI_WEB_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
