// SPDX-License-Identifier: MIT
// The WebAssembly program end to end under Node.js, as a user or a script
// would run it: node program_test.mjs CASE PROGRAM.js. Checks what
// tests/program_test.cpp checks of the native program, in the forms that
// Node.js allows (it ignores SIGPIPE, so a reader that goes away is a write
// error there; a closed standard output it opens again on /dev/null, so that
// case cannot be told from a good run and is not tested).
import {spawn, execFileSync} from 'node:child_process';
import {openSync, closeSync, writeSync, readFileSync, accessSync, mkdtempSync,
        rmSync, constants} from 'node:fs';
import {Socket} from 'node:net';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {check, checkWholeStream, failures} from './checks.mjs';
import {fileURLToPath} from 'node:url';

const [testCase, program] = process.argv.slice(2);
// Runs the program with arguments that it must ignore and stdin closed;
// stdout goes to a pipe, or to the file descriptor given. `spawned` is
// called with the child and the start time as soon as it runs. Resolves with
// the chunks of stdout as they arrived (seconds after the start), stderr and
// the exit status.
function runProgram({stdout = 'pipe', launcher = [], env = process.env,
                     closeAfterFirstChunk = false, spawned = () => {}} = {}) {
  return new Promise((resolve) => {
    const words = [...launcher, process.execPath, program, '--help', 'extra'];
    const start = process.hrtime.bigint();
    const child = spawn(words[0], words.slice(1),
                        {stdio: ['ignore', stdout, 'pipe'], env});
    spawned(child, start);
    const outcome = {out: [], err: '', status: null, signal: null};
    if (child.stdout) {
      child.stdout.on('data', (data) => {
        const at = Number(process.hrtime.bigint() - start) / 1e9;
        outcome.out.push({text: data.toString('latin1'), at});
        if (closeAfterFirstChunk) child.stdout.destroy();
      });
    }
    child.stderr.on('data', (data) => { outcome.err += data.toString(); });
    child.on('close', (status, signal) => {
      outcome.status = status;
      outcome.signal = signal;
      resolve(outcome);
    });
  });
}

const allOut = (run) => run.out.map((chunk) => chunk.text).join('');

function checkWholeRun(run) {
  check(run.status === 0, `exit status ${run.status} (signal ${run.signal})`);
  check(run.err === '', `stderr: ${JSON.stringify(run.err)}`);
  checkWholeStream(run.out);
}

// A FIFO's two ends, both non-blocking, with the pipe filled to the brim by
// `filler` bytes.
function fullPipe() {
  const dir = mkdtempSync(join(tmpdir(), 'tolvane-'));
  const path = join(dir, 'stdout');
  execFileSync('mkfifo', [path]);
  const reader = openSync(path, constants.O_RDONLY | constants.O_NONBLOCK);
  const writer = openSync(path, constants.O_WRONLY | constants.O_NONBLOCK);
  rmSync(dir, {recursive: true});
  let filler = 0;
  for (const size of [4096, 1]) {
    try {
      for (;;) filler += writeSync(writer, Buffer.alloc(size));
    } catch (e) {
      if (e.code !== 'EAGAIN') throw e;
    }
  }
  return {reader, writer, filler};
}

// Processor time that a process has used, all its threads, in seconds (the
// kernel counts it in hundredths); NaN once it has ended.
function processorSeconds(pid) {
  let stat;
  try {
    stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
  } catch {
    return NaN;
  }
  const fields = stat.replace(/^.*\) /s, '').split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

const O_NONBLOCK_BIT = 0o4000;
function isNonBlocking(pid, fd) {
  const flags = /^flags:\s*([0-7]+)$/m.exec(
      readFileSync(`/proc/${pid}/fdinfo/${fd}`, 'latin1'));
  return flags !== null && (parseInt(flags[1], 8) & O_NONBLOCK_BIT) !== 0;
}

function checkOutputError(run, error) {
  check(run.status === 1, `exit status ${run.status} (signal ${run.signal})`);
  const says = `tolvane: cannot write standard output: ${error}\n`;
  check(run.err === says, `stderr: ${JSON.stringify(run.err)}`);
}

const cases = {
  async RunsTheWholeBenchmark() { checkWholeRun(await runProgram()); },

  // The tick count comes from the monotonic clock: under a wall clock that
  // jumps across midnight and then runs twenty times too fast, the
  // calibration still lasts its 92 real ticks. Without the faketime that the
  // build found, the case fails: a clock left unchecked is no pass.
  async IgnoresTheWallClock() {
    const faketime = process.env.TOLVANE_FAKETIME ?? '';
    try {
      accessSync(faketime, constants.X_OK);
    } catch {
      check(false, `needs faketime, not found at ${JSON.stringify(faketime)} ` +
                   '(apt-get install faketime)');
      return;
    }
    checkWholeRun(await runProgram({
      launcher: [faketime, '-f', '@2026-12-22 23:59:58 x20'],
      env: {DONT_FAKE_MONOTONIC: '1'},
    }));
  },

  // Standard output a pipe that is full, non-blocking, and whose reader
  // reads nothing for its first seconds: the program waits for it, asleep
  // rather than spinning a core (less than half of one over the second half
  // of the wait, once Node.js has started), and the whole stream arrives
  // byte for byte once the reader starts.
  async WaitsForAReaderThatFallsBehind() {
    const {reader, writer, filler} = fullPipe();
    const holdSeconds = 4;
    const sampledSeconds = holdSeconds / 2;
    const chunks = [];
    let stdoutWasNonBlocking = false;
    let heldProcessorSeconds = NaN;
    let readAll;
    const allRead = new Promise((resolve) => { readAll = resolve; });
    const run = await runProgram({stdout: writer, spawned(child, start) {
      // Starting the child, Node.js made its standard output blocking; the
      // open file is shared, and a pipe handle opened on our descriptor
      // makes it non-blocking again (Node.js has no fcntl). Closing the
      // handle closes our end.
      new Socket({fd: writer, readable: false, writable: true}).destroy();
      stdoutWasNonBlocking = isNonBlocking(child.pid, 1);
      let before;
      setTimeout(() => { before = processorSeconds(child.pid); },
                 (holdSeconds - sampledSeconds) * 1000);
      setTimeout(() => {
        heldProcessorSeconds = processorSeconds(child.pid) - before;
        let skip = filler;
        const stream = new Socket({fd: reader, readable: true,
                                   writable: false});
        stream.on('data', (data) => {
          const at = Number(process.hrtime.bigint() - start) / 1e9;
          const dropped = Math.min(skip, data.length);
          skip -= dropped;
          if (dropped < data.length) {
            chunks.push({text: data.subarray(dropped).toString('latin1'), at});
          }
        });
        stream.on('end', readAll);
      }, holdSeconds * 1000);
    }});
    await allRead;
    check(stdoutWasNonBlocking, "the program's standard output is blocking");
    check(run.status === 0, `exit status ${run.status} (signal ${run.signal})`);
    check(run.err === '', `stderr: ${JSON.stringify(run.err)}`);
    check(heldProcessorSeconds < 0.5 * sampledSeconds,
          `${heldProcessorSeconds} s of processor time in ` +
          `${sampledSeconds} s of waiting for the reader`);
    console.log(`${heldProcessorSeconds.toFixed(2)} s of processor time in ` +
                `${sampledSeconds} s of waiting`);
    checkWholeStream(chunks, holdSeconds + 1.0);
  },

  async ReportsAnOutputThatCannotBeWritten() {
    const full = openSync('/dev/full', 'w');
    const run = await runProgram({stdout: full});
    closeSync(full);
    checkOutputError(run, 'No space left on device');
  },

  // Linked without a ready worker, and every worker it makes stalled, the
  // clock's thread cannot start while the program waits for it: one line
  // and status 1, never a hang.
  async ReportsAClockThatDoesNotStart() {
    const stalled = fileURLToPath(new URL('stalled_workers.cjs', import.meta.url));
    const run = await runProgram({
      env: {...process.env, NODE_OPTIONS: `--require "${stalled}"`}});
    check(run.status === 1, `exit status ${run.status} (signal ${run.signal})`);
    check(allOut(run) === '', `stdout: ${JSON.stringify(allOut(run))}`);
    const says = "tolvane: the tick clock cannot run: waiting for the clock's " +
                 'thread to start: ';
    check(run.err.startsWith(says) && run.err.indexOf('\n') === run.err.length - 1,
          `stderr: ${JSON.stringify(run.err)}`);
  },

  async EndsWhenItsReaderGoesAway() {
    checkOutputError(await runProgram({closeAfterFirstChunk: true}),
                     'Broken pipe');
  },
};

await cases[testCase]();
process.exit(failures === 0 ? 0 : 1);
