// SPDX-License-Identifier: MIT
// Runs the benchmark in this Web Worker, off the page's thread: the program's
// main thread never returns to the event loop until it ends. Every write to
// standard output or standard error goes to the page as it is made, bytes
// unchanged; the page shows them as a terminal would. What the page's
// progress bar needs, the passes that the timed phase will run and the
// shared memory where the count of those done lies, comes beside them,
// never in the stream.
//
// The page sends the module's bytes, made unique to this run: an engine
// keeps the code it optimized for the same bytes, and a run that found the
// calibration loop already optimized would count more rounds in it, buy
// more passes and take far longer than the first run did.
//
// The module is compiled and instantiated, and its clock thread's worker
// loaded, as soon as the bytes arrive; the program itself starts only when
// the page says so ("start"), so that Start starts the run at once.
'use strict';

var Module = {
  // The module's clock thread loads the module itself, not this runner.
  mainScriptUrlOrBlob: 'tolvane.js',
  preRun: [function heldUntilStart() {
    Module.addRunDependency('start');
    postMessage({ready: true});
  }],
  writeConsole: function(fd, bytes) {
    postMessage({fd: fd, bytes: bytes}, [bytes.buffer]);
  },
  onPasses: function(passes, memory, address) {
    postMessage({passes: passes, memory: memory, address: address});
  },
  onExit: function(status) { postMessage({exit: status}); },
  onAbort: function(what) { postMessage({abort: String(what)}); },
};

onmessage = function(event) {
  if (event.data.wasm) {
    Module.wasmBinary = event.data.wasm;
    importScripts('tolvane.js');
  } else if (event.data.start) {
    onmessage = null;
    Module.removeRunDependency('start');
  }
};
