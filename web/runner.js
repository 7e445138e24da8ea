// SPDX-License-Identifier: MIT
// Runs the benchmark in this Web Worker, off the page's thread: the program's
// main thread never returns to the event loop until it ends. Every write to
// standard output or standard error goes to the page as it is made, bytes
// unchanged; the page shows them as a terminal would.
'use strict';

var Module = {
  // The module's clock thread loads the module itself, not this runner.
  mainScriptUrlOrBlob: 'tolvane.js',
  writeConsole: function(fd, bytes) {
    postMessage({fd: fd, bytes: bytes}, [bytes.buffer]);
  },
  onExit: function(status) { postMessage({exit: status}); },
  onAbort: function(what) { postMessage({abort: String(what)}); },
};

importScripts('tolvane.js');
