// SPDX-License-Identifier: MIT
// The console of the WebAssembly program, run before the module starts.
//
// Standard output and standard error are devices that pass every write on
// at once, byte for byte as the program produced it: emscripten's own
// terminal would hold a line back until its line feed, so the "\r" status
// texts would only appear at exit, and it adds a line feed to a last line
// that has none.
//
// Under Node.js a write goes to the process's own descriptor, and a failure
// (a full disk, a reader gone) reaches the program as its errno. Elsewhere
// the embedder supplies Module.writeConsole(fd, bytes), as the page's runner
// does; its exceptions reach the program as EIO.
//
// Under Node.js the module is also read from the file beside this script:
// this emscripten would fetch() it, and Node's fetch takes no file names.
var ENVIRONMENT_IS_NODE_HOST =
    typeof process == 'object' && typeof process.versions == 'object' &&
    typeof process.versions.node == 'string';

if (ENVIRONMENT_IS_NODE_HOST && !Module['ENVIRONMENT_IS_PTHREAD']) {
  Module['wasmBinary'] =
      require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));
}

// The errors that a write can meet, as the module's C library numbers them
// (WebAssembly's system interface fixes the numbers).
var CONSOLE_ERRNO = {
  'EACCES': 2, 'EBADF': 8, 'EDQUOT': 19, 'EFBIG': 22, 'EINVAL': 28,
  'EIO': 29, 'ENOSPC': 51, 'ENXIO': 60, 'EPERM': 63, 'EPIPE': 64,
};

Module['noFSInit'] = true;
Module['preRun'] = (Module['preRun'] || []).concat(function openConsole() {
  var nodeFs = ENVIRONMENT_IS_NODE_HOST ? require('fs') : null;

  // A pipe that another process sharing it made non-blocking answers EAGAIN
  // while its reader is behind. Node.js has no way to wait until it takes
  // bytes again, so the write is tried again after a short sleep: without
  // one the main thread would spin a core for as long as the reader lags.
  var RETRY_PAUSE_MS = 5;
  var retryPause = nodeFs ? new Int32Array(new SharedArrayBuffer(4)) : null;

  function writeToHost(fd, bytes) {
    if (!nodeFs) {
      try {
        Module['writeConsole'](fd, bytes);
      } catch (e) {
        throw new FS.ErrnoError(CONSOLE_ERRNO.EIO);
      }
      return;
    }
    var done = 0;
    while (done < bytes.length) {
      try {
        done += nodeFs.writeSync(fd, bytes, done, bytes.length - done);
      } catch (e) {
        if (e.code == 'EAGAIN') {
          Atomics.wait(retryPause, 0, 0, RETRY_PAUSE_MS);
          continue;
        }
        throw new FS.ErrnoError(CONSOLE_ERRNO[e.code] || CONSOLE_ERRNO.EIO);
      }
    }
  }

  function consoleDevice(fd, name) {
    var dev = FS.makedev(64 + fd, 0);
    FS.registerDevice(dev, {
      open: function(stream) { stream.seekable = false; },
      close: function(stream) {},
      read: function() { throw new FS.ErrnoError(CONSOLE_ERRNO.EBADF); },
      write: function(stream, buffer, offset, length) {
        // A copy, as bytes: the host may keep them after the module's
        // memory has changed or gone.
        writeToHost(fd, new Uint8Array(buffer.subarray(offset, offset + length)));
        return length;
      },
    });
    FS.mkdev('/dev/' + name, 0o222, dev);
  }

  // What FS.init would do, with these devices for descriptors 1 and 2.
  FS.init.initialized = true;
  FS.symlink('/dev/tty', '/dev/stdin');
  consoleDevice(1, 'stdout');
  consoleDevice(2, 'stderr');
  FS.open('/dev/stdin', 0);
  FS.open('/dev/stdout', 1);
  FS.open('/dev/stderr', 1);
});
