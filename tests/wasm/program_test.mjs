// SPDX-License-Identifier: MIT
// The WebAssembly program end to end under Node.js, as a user or a script
// would run it: node program_test.mjs CASE PROGRAM.js. Checks what
// tests/program_test.cpp checks of the native program, in the forms that
// Node.js allows (it ignores SIGPIPE, so a reader that goes away is a write
// error there; a closed standard output it opens again on /dev/null, so that
// case cannot be told from a good run and is not tested).
import {spawn} from 'node:child_process';
import {openSync, closeSync, accessSync, constants} from 'node:fs';
import {check, checkWholeStream, failures} from './checks.mjs';

const [testCase, program] = process.argv.slice(2);
// Runs the program with arguments that it must ignore and stdin closed;
// stdout goes to a pipe, or to the file descriptor given. Resolves with the
// chunks of stdout as they arrived (seconds after the start), stderr and the
// exit status.
function runProgram({stdout = 'pipe', launcher = [], env = process.env,
                     closeAfterFirstChunk = false} = {}) {
  return new Promise((resolve) => {
    const words = [...launcher, process.execPath, program, '--help', 'extra'];
    const start = process.hrtime.bigint();
    const child = spawn(words[0], words.slice(1),
                        {stdio: ['ignore', stdout, 'pipe'], env});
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

function checkOutputError(run, error) {
  check(run.status === 1, `exit status ${run.status} (signal ${run.signal})`);
  const says = `tolvane: cannot write standard output: ${error}\n`;
  check(run.err === says, `stderr: ${JSON.stringify(run.err)}`);
}

const cases = {
  async RunsTheWholeBenchmark() { checkWholeRun(await runProgram()); },

  // The tick count comes from the monotonic clock: under a wall clock that
  // jumps across midnight and then runs twenty times too fast, the
  // calibration still lasts its 92 real ticks.
  async IgnoresTheWallClock() {
    const faketime = '/usr/bin/faketime';
    try {
      accessSync(faketime, constants.X_OK);
    } catch {
      console.log('SKIPPED: needs faketime');
      return;
    }
    checkWholeRun(await runProgram({
      launcher: [faketime, '-f', '@2026-12-22 23:59:58 x20'],
      env: {DONT_FAKE_MONOTONIC: '1'},
    }));
  },

  async ReportsAnOutputThatCannotBeWritten() {
    const full = openSync('/dev/full', 'w');
    const run = await runProgram({stdout: full});
    closeSync(full);
    checkOutputError(run, 'No space left on device');
  },

  // Linked without a ready worker, the clock's thread cannot start while
  // the program waits for it: one line and status 1, never a hang.
  async ReportsAClockThatDoesNotStart() {
    const run = await runProgram();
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
