// SPDX-License-Identifier: MIT
// The WebAssembly program's first run of a series against the later runs of
// the same series, in headless Chromium and under Node.js, side by side: the
// configurations take turns, round after round, each in a fresh browser or
// process, and the medians come at the end.
//   node bench/page_tiers.mjs ROUNDS CONFIG...
// A CONFIG is NAME=KIND,PATH,RUNS[,JSFLAGS]: KIND "chromium" serves the site
// in the directory PATH and has the page run a series of RUNS runs (1, 3 or
// 5, as the page offers) in one tab; KIND "node" runs the program PATH
// (tolvane.js) RUNS times in a row, each in a process of its own. JSFLAGS go
// to the engine (words separated by spaces), for example "--no-liftoff".
// Prints a line per series, then per configuration the median over the
// rounds of the first run's index, of the later runs' median, of the first
// against the later runs (with its range), and, in Chromium, of the page's
// estimate of a timed phase against its length.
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
  const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
  const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
  const evaluate = async (expression) =>
    (await send('Runtime.evaluate', {expression, returnByValue: true}, sessionId))?.result?.value;
  const results = [];
  try {
    await send('Page.navigate', {url: `${address}?runs=${config.runs}`}, sessionId);
    for (let tries = 0; !(await evaluate('!!window.tolvaneReady')); ++tries) {
      if (tries === 120) throw new Error('the page did not get ready in 30 s');
      await pause(250);
    }
    if (await evaluate("document.querySelector('input[name=runs]:checked').value") !==
        String(config.runs)) {
      throw new Error(`the page offers no series of ${config.runs}`);
    }
    await evaluate("document.getElementById('start').click()");
    for (;;) {
      await pause(1000);
      if (await evaluate('!!(window.tolvaneSeries && window.tolvaneSeries.done)')) break;
    }
    const runs = await evaluate(
      'tolvaneSeries.runs.map((run) => ({stream: run.stream, passes: run.passes,' +
      ' estimate: run.estimate, seconds: run.seconds,' +
      ' timed: (run.chunks.at(-1).at - run.chunks.find((c) => c.text.includes("Testing")).at) / 1000}))');
    for (const run of runs) {
      results.push({index: indexIn(run.stream), passes: run.passes, total: run.seconds,
                    timed: run.timed, estimate: run.estimate});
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
const range = (values) => `${Math.min(...values).toFixed(3)}-${Math.max(...values).toFixed(3)}`;
console.log('config rounds first later first/later (range) estimate/timed (range) seconds');
for (const config of configs) {
  const sessions = all.get(config.name).filter((results) => results.length === config.runs);
  const firsts = sessions.map((results) => results[0].index);
  const laters = sessions.map((results) => median(results.slice(1).map((r) => r.index)));
  const ratios = sessions.map((results, i) => firsts[i] / laters[i]).filter(Number.isFinite);
  const estimates = sessions.flat().filter((r) => r.estimate)
      .map((r) => r.estimate / r.timed);
  console.log(`${config.name} ${sessions.length} ${median(firsts)} ${median(laters)} ` +
              (ratios.length ? `${median(ratios).toFixed(3)} (${range(ratios)}) ` : '- ') +
              (estimates.length ? `${median(estimates).toFixed(3)} (${range(estimates)}) ` : '- ') +
              `${median(sessions.flat().map((r) => r.total)).toFixed(1)}`);
}
