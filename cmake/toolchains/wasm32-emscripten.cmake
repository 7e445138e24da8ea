# SPDX-License-Identifier: MIT
# WebAssembly with Debian's emscripten, from its prebuilt system libraries
# (its cache is frozen: nothing is built or downloaded). Tests run under
# Node.js.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# This emscripten finds the JavaScript modules of its own tools (acorn) only
# through NODE_PATH, where Debian installs them; every compile and link step
# gets it.
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

# The tick clock is a thread: every object shares memory and atomics.
set(CMAKE_CXX_FLAGS_INIT "-pthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-pthread")
