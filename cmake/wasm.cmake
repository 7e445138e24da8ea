# SPDX-License-Identifier: MIT
# How every WebAssembly program of the build is compiled and linked.
#
# emscripten compiles with -fno-math-errno by default, which makes the math
# routines pure to the compiler: it may then reorder the calls of a kernel, or
# drop one whose result is unread. With errno, every call stays where the
# kernel makes it, as on the other targets.
add_compile_options(-fmath-errno)
#
# Every program is linked with one ready worker for the tick clock's thread
# (a worker started later would only run once the main thread returns to the
# event loop, which the benchmark never does), ends when main returns, and
# gets the console of src/platform/wasm/console.js, whose devices live in
# emscripten's file system.
add_link_options(
  -sPTHREAD_POOL_SIZE=1
  -sEXIT_RUNTIME=1
  -sFORCE_FILESYSTEM=1
  "--pre-js=${CMAKE_CURRENT_SOURCE_DIR}/src/platform/wasm/console.js")
