// SPDX-License-Identifier: MIT
// Preloaded into a program (NODE_OPTIONS=--require) whose threads must not
// start: every worker that it makes runs a script that never answers, as a
// browser's worker stays unstarted while the page's main thread never
// returns to the event loop. From 3.1.58 on, emscripten's threads start
// under Node.js without a worker made ready beforehand, so the program's
// own link alone no longer holds its thread back there.
'use strict';
const threads = require('node:worker_threads');
if (threads.isMainThread) {
  threads.Worker = class extends threads.Worker {
    constructor() {
      super('setInterval(() => {}, 1 << 30);', {eval: true});
    }
  };
}
