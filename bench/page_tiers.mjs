// SPDX-License-Identifier: MIT
// The WebAssembly program's index on its first run, on a rerun and with
// optimized code from the start, in headless Chromium and under Node.js,
// side by side: the configurations take turns, round after round, each in a
// fresh browser or process, and the medians come at the end.
//   node bench/page_tiers.mjs ROUNDS CONFIG...
// A CONFIG is NAME=KIND,PATH,RUNS[,JSFLAGS]: KIND "chromium" serves the site
// in the directory PATH and runs the page RUNS times in one tab (the first
// run, then reruns); KIND "node" runs the program PATH (tolvane.js) RUNS
// times, each in a process of its own. JSFLAGS go to the engine (words
// separated by spaces), for example "--no-liftoff".
// Prints a line per session, then per configuration and run the median
// index, the median seconds of the timed phase and the rounds.
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const [rounds, ...named] = process.argv.slice(2);
if (!(Number(rounds) > 0) || named.length === 0) {
  console.error('usage: node page_tiers.mjs ROUNDS NAME=KIND,PATH,RUNS[,JSFLAGS]...');
  process.exit(2);
}
const configs = named.map((entry) => {
  const name = entry.slice(0, entry.indexOf('='));
  const rest = entry.slice(entry.indexOf('=') + 1);
  const [kind, path, runs, flags = ''] = rest.split(',');
  if (!['chromium', 'node'].includes(kind) || !path || !(Number(runs) > 0)) {
    console.error(`page_tiers: cannot read the configuration ${JSON.stringify(entry)}`);
    process.exit(2);
  }
  return {name, kind, path, runs: Number(runs), flags: flags.split(' ').filter(Boolean)};
});
const serve = join(dirname(fileURLToPath(import.meta.url)), '..', 'web', 'serve.mjs');
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const exited = (child) => new Promise((resolve) => {
  if (child.exitCode !== null || child.signalCode !== null) resolve();
  else child.once('exit', resolve);
});
const indexIn = (stream) => Number(/CPU performance index: (\S+)$/.exec(stream)?.[1]);

// One process: the index and the seconds from "Testing..." to the report.
async function nodeRun(config) {
  const child = spawn(process.execPath, [...config.flags, config.path],
                      {stdio: ['ignore', 'pipe', 'inherit']});
  const start = performance.now();
  let stream = '';
  let testingAt = null;
  child.stdout.on('data', (data) => {
    stream += data.toString('latin1');
    if (testingAt === null && stream.includes('Testing...')) testingAt = performance.now();
  });
  await exited(child);
  return {index: indexIn(stream), timed: (performance.now() - testingAt) / 1000,
          total: (performance.now() - start) / 1000};
}

// The DevTools protocol over the pipe: messages end in NUL.
function devtools(browser) {
  let next = 1;
  let buffer = Buffer.alloc(0);
  const pending = new Map();
  browser.stdio[4].on('data', (data) => {
    buffer = Buffer.concat([buffer, data]);
    for (let end; (end = buffer.indexOf(0)) >= 0;) {
      const message = JSON.parse(buffer.subarray(0, end));
      buffer = buffer.subarray(end + 1);
      const waiting = pending.get(message.id);
      if (waiting) {
        pending.delete(message.id);
        waiting(message.result);
      }
    }
  });
  return (method, params = {}, sessionId = undefined) => {
    const id = next++;
    browser.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
    return new Promise((resolve) => pending.set(id, resolve));
  };
}

async function chromiumSession(config) {
  const server = spawn(process.execPath, [serve, config.path, '0'],
                       {stdio: ['ignore', 'pipe', 'inherit']});
  const address = await new Promise((resolve) =>
    server.stdout.once('data', (data) => resolve(data.toString().trim())));
  const profile = mkdtempSync(join(tmpdir(), 'page-tiers-'));
  const args = ['--no-sandbox', '--headless', '--disable-gpu', '--no-first-run',
                '--disable-background-networking', '--disable-component-update',
                '--disable-sync', `--user-data-dir=${profile}`, '--remote-debugging-pipe',
                '--window-size=1280,800', 'about:blank'];
  if (config.flags.length) args.unshift(`--js-flags=${config.flags.join(' ')}`);
  // A group of its own, so that the helpers it starts end with it and stop
  // writing into the profile before it is removed.
  const browser = spawn('chromium', args, {detached: true,
                                           stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe']});
  const send = devtools(browser);
  const {targetId} = await send('Target.createTarget', {url: address});
  const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
  const evaluate = async (expression) =>
    (await send('Runtime.evaluate', {expression, returnByValue: true}, sessionId))?.result?.value;
  const results = [];
  try {
    for (let run = 0; run < config.runs; ++run) {
      for (let tries = 0; !(await evaluate('!!window.tolvaneReady')); ++tries) {
        if (tries === 120) throw new Error('the page did not get ready in 30 s');
        await pause(250);
      }
      await evaluate("document.getElementById('start').click()");
      for (;;) {
        await pause(500);
        if (await evaluate('!!(window.tolvaneRun && window.tolvaneRun.done)')) break;
      }
      const outcome = await evaluate(
        '({stream: tolvaneRun.stream, passes: tolvaneRun.passes,' +
        ' testingAt: tolvaneRun.testingAt, end: tolvaneRun.chunks.at(-1).at})');
      results.push({index: indexIn(outcome.stream), passes: outcome.passes,
                    total: outcome.end / 1000});
    }
  } finally {
    await Promise.race([send('Browser.close'), pause(5000)]);
    server.kill();
    try {
      process.kill(-browser.pid, 'SIGKILL');
    } catch {
      // The whole group has already ended.
    }
    await Promise.all([exited(browser), exited(server)]);
    for (let tries = 0; ; ++tries) {
      try {
        rmSync(profile, {recursive: true, force: true});
        break;
      } catch (error) {
        if (tries === 20) throw error;
        await pause(250);
      }
    }
  }
  return results;
}

async function session(config) {
  if (config.kind === 'chromium') return chromiumSession(config);
  const results = [];
  for (let run = 0; run < config.runs; ++run) results.push(await nodeRun(config));
  return results;
}

const median = (values) => {
  const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const all = new Map(configs.map((config) => [config.name, []]));
for (let round = 0; round < Number(rounds); ++round) {
  for (const config of configs) {
    const results = await session(config);
    all.get(config.name).push(results);
    console.log(`round ${round} ${config.name} ${JSON.stringify(results)}`);
  }
}
console.log('config run median-index median-seconds rounds');
for (const config of configs) {
  const sessions = all.get(config.name);
  for (let run = 0; run < config.runs; ++run) {
    const runs = sessions.map((results) => results[run]);
    const seconds = runs.map((r) => r.total);
    console.log(`${config.name} ${run} ${median(runs.map((r) => r.index))} ` +
                `${median(seconds).toFixed(1)} ${runs.length}`);
  }
}
