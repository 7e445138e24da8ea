# How every WebAssembly program of the build is linked.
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
