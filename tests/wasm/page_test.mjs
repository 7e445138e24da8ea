// SPDX-License-Identifier: MIT
// The page in headless Chromium, as a visitor meets it:
//   node page_test.mjs SITE SCHEMA SCREENSHOT.png
// The site comes from a plain static server that sends no special headers,
// as GitHub Pages or a CDN would: the page must isolate itself. Drives
// Chromium over its DevTools protocol on a pipe (no WebSocket, no
// packages): a series of 3 runs chosen by the address and started from the
// keyboard, the tab sent to the background during the second, progress
// that moves, each run's stream byte for byte as it reached the page, the
// console and the result as the page shows them, Copy, the saved results
// read back and checked against SCHEMA (python3's jsonschema), the shared
// link opened on a phone, in dark mode, Stop in the middle of a series, a
// forged link, and no console error on the way. Keeps desktop and phone
// screenshots of the finished series in SCREENSHOT.png and
// SCREENSHOT-phone.png.
import {spawn, spawnSync} from 'node:child_process';
import {createServer} from 'node:http';
import {accessSync, constants, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync,
        writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {extname, join, resolve, sep} from 'node:path';
import {check, checkWholeStream, failures, version} from './checks.mjs';

const [site, schema, screenshot] = process.argv.slice(2);
const phoneScreenshot = screenshot.replace(/\.png$/, '-phone.png');
const chromium = '/usr/bin/chromium';
const root = resolve(site);

// A static server as plain as they come: the file and its type, nothing
// else.
const types = {'.html': 'text/html', '.js': 'text/javascript',
               '.wasm': 'application/wasm', '.mjs': 'text/javascript'};
const requested = [];
const server = createServer((request, response) => {
  const path = new URL(request.url, 'http://x').pathname;
  requested.push(path);
  const file = join(root, path.endsWith('/') ? path + 'index.html' : path);
  try {
    if (!file.startsWith(root + sep)) throw new Error('outside');
    const body = readFileSync(file);
    response.writeHead(200, {'Content-Type': types[extname(file)] ??
                                             'application/octet-stream'});
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
const address = await new Promise((resolve) => server.listen(0, '127.0.0.1',
    () => resolve(`http://127.0.0.1:${server.address().port}/`)));

const profile = mkdtempSync(join(tmpdir(), 'tolvane-chromium-'));
const downloads = join(profile, 'downloads');
mkdirSync(downloads);
const flags = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update',
  '--disable-sync', `--user-data-dir=${profile}`, '--remote-debugging-pipe',
  '--window-size=1280,800', 'about:blank',
];
// Chromium's sandbox refuses to run as root.
if (process.getuid() === 0) flags.unshift('--no-sandbox');
try {
  accessSync(chromium, constants.X_OK);
} catch {
  console.log(`FAILED: needs ${chromium}`);
  process.exit(1);
}
const browser = spawn(chromium, flags,
                      {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
let browserLog = '';
browser.stderr.on('data', (data) => { browserLog += data; });

// The protocol: JSON messages ended by a NUL byte, commands written to the
// browser's fd 3 and answers and events read from its fd 4. Errors that any
// page or worker logs are kept.
let nextId = 1;
const pending = new Map();
const pageErrors = [];
let received = Buffer.alloc(0);
browser.stdio[4].on('data', (data) => {
  received = Buffer.concat([received, data]);
  for (let end; (end = received.indexOf(0)) >= 0;) {
    const message = JSON.parse(received.subarray(0, end).toString());
    received = received.subarray(end + 1);
    const waiting = pending.get(message.id);
    if (waiting) {
      pending.delete(message.id);
      if (message.error) waiting.reject(new Error(message.error.message));
      else waiting.resolve(message.result);
    } else if (message.method === 'Log.entryAdded' &&
               message.params.entry.level === 'error') {
      pageErrors.push(`${message.params.entry.text} ${message.params.entry.url ?? ''}`);
    } else if (message.method === 'Runtime.exceptionThrown') {
      pageErrors.push(message.params.exceptionDetails.text);
    } else if (message.method === 'Runtime.consoleAPICalled' &&
               ['error', 'warning', 'assert'].includes(message.params.type)) {
      pageErrors.push(message.params.args.map((a) => a.value ?? a.description).join(' '));
    }
  }
});
function send(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  browser.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
  return new Promise((resolve, reject) => pending.set(id, {resolve, reject}));
}
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const browserExit = new Promise((resolve) => browser.once('exit', resolve));
// The profile goes once the browser has stopped writing to it: asked to
// close, it ends its helper processes itself, which on a busy machine may
// still be finishing their last writes for a while. A profile that cannot
// be removed is left in the temporary folder: it says nothing of the page.
const stop = async (code) => {
  const closed = send('Browser.close').catch(() => {});
  await Promise.race([closed, pause(5000)]);
  browser.kill();
  server.close();
  server.closeAllConnections();
  await browserExit;
  try {
    rmSync(profile, {recursive: true, force: true, maxRetries: 100, retryDelay: 100});
  } catch (error) {
    console.log(`note: the browser's profile ${profile} is left: ${error.message}`);
  }
  process.exit(code);
};
// A series of 3 runs, then a run and the start of another, each run about
// 40 s on a busy machine.
const deadline = setTimeout(() => {
  console.log(`FAILED: not done within 480 s\n${browserLog}`);
  stop(1);
}, 480000);

// A tab on `url`, with its errors reported, in a window of the given size.
async function open(url, {width, height, scale = 1, mobile = false}) {
  const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
  const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
  const tab = {
    sessionId,
    targetId,
    send: (method, params = {}) => send(method, params, sessionId),
    evaluate: async (expression) => {
      const {result, exceptionDetails} = await send('Runtime.evaluate',
          {expression, returnByValue: true, awaitPromise: true}, sessionId);
      if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.text}`);
      return result.value;
    },
    resize: (size) => send('Emulation.setDeviceMetricsOverride',
        {width: size.width, height: size.height, deviceScaleFactor: size.scale ?? 1,
         mobile: size.mobile ?? false}, sessionId),
    until: async (expression, what, seconds = 20) => {
      for (let polls = 0; polls < seconds * 4; ++polls) {
        const value = await tab.evaluate(expression).catch(() => null);
        if (value) return value;
        await pause(250);
      }
      throw new Error(`waited ${seconds} s for ${what}`);
    },
    screenshot: async (file) => {
      const {data} = await send('Page.captureScreenshot',
          {format: 'png', captureBeyondViewport: true}, sessionId);
      writeFileSync(file, Buffer.from(data, 'base64'));
      console.log(`screenshot in ${file}`);
    },
  };
  await tab.send('Runtime.enable');
  await tab.send('Log.enable');
  await tab.send('Page.enable');
  await tab.resize({width, height, scale, mobile});
  await tab.send('Emulation.setFocusEmulationEnabled', {enabled: true});
  await tab.send('Page.navigate', {url});
  return tab;
}

// The page's layout at a phone's width: nothing wider than the window, and
// every button and choice big enough for a finger.
async function checkPhoneLayout(tab, width) {
  await tab.resize({width, height: 844, scale: 3, mobile: true});
  await pause(300);
  const layout = await tab.evaluate(`({
    page: document.documentElement.scrollWidth,
    window: document.documentElement.clientWidth,
    console: [document.getElementById('console').scrollWidth,
              document.getElementById('console').clientWidth],
    small: [...document.querySelectorAll('button, .choices label')]
        .map((b) => b.getBoundingClientRect())
        .filter((r) => r.width > 0 && (r.width < 44 || r.height < 44))
        .map((r) => r.width + 'x' + r.height),
  })`);
  check(layout.page <= layout.window,
        `at ${width} px the page is ${layout.page} px wide`);
  check(layout.console[0] <= layout.console[1],
        `at ${width} px the console's text is ${layout.console[0]} px in ${layout.console[1]}`);
  check(layout.small.length === 0, `buttons or choices smaller than 44x44: ${layout.small}`);
}

// What the page shows of its result.
const cardOf = (tab) => tab.evaluate(`({
  index: document.getElementById('index').textContent,
  summary: document.getElementById('summary').textContent,
  runs: [...document.querySelectorAll('#runs li')].map((li) => li.textContent),
  advice: document.getElementById('advice').textContent,
  text: document.getElementById('result').innerText,
  hidden: document.getElementById('result').hidden,
  status: document.getElementById('status').textContent,
  cores: String(navigator.hardwareConcurrency),
  link: document.getElementById('link').href})`);

// A run's stream, progress and estimate, as the page received them.
function checkRun(run, number) {
  check(run.status === 0, `run ${number}: exit status ${run.status}`);
  check(run.chunks.every((chunk) => chunk.fd === 1),
        `run ${number}: standard error: ${JSON.stringify(run.chunks.filter((c) => c.fd !== 1))}`);
  // The page's clock starts when it lets the waiting program start, whose
  // warm-up before the banner takes a tenth of a second.
  const index = checkWholeStream(
      run.chunks.map((chunk) => ({text: chunk.text, at: chunk.at / 1000})), 1.0);
  check(index === run.report, `run ${number} reports ${run.report}, its stream ${index}`);
  console.log(`run ${number}: the banner ${(run.chunks[0].at / 1000).toFixed(3)} s after Start`);
  // The estimate from the first passes, against the phase it estimated:
  // loosely, as a busy machine slows a run down unevenly. How close it
  // comes is measured by bench/page_tiers.mjs.
  const arrival = (text) => run.chunks.find((c) => c.text.includes(text)).at / 1000;
  const actual = arrival('CPU performance index') - arrival('Testing...');
  check(run.estimate > actual / 2 && run.estimate < actual * 2,
        `run ${number}: the timed phase took ${actual} s, estimated ${run.estimate} s`);
  return index;
}

// The saved results, as the browser downloaded them, against the schema.
async function savedResults(tab) {
  const name = await tab.evaluate("document.getElementById('save').download");
  check(/^tolvane-[0-9T-]+Z\.json$/.test(name), `Save results downloads ${name}`);
  await tab.evaluate("document.getElementById('save').click()");
  for (let polls = 0; !readdirSync(downloads).includes(name); ++polls) {
    if (polls === 40) throw new Error(`no download of ${name}: ${readdirSync(downloads)}`);
    await pause(250);
  }
  const file = join(downloads, name);
  const valid = spawnSync('python3', ['-c', `
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.validators.validator_for(schema).check_schema(schema)
jsonschema.validators.validator_for(schema)(schema).validate(json.load(open(sys.argv[2])))
`, schema, file], {encoding: 'utf8'});
  check(valid.status === 0, `the saved results do not meet the schema: ${valid.stderr}`);
  const saved = JSON.parse(readFileSync(file, 'utf8'));
  rmSync(file);
  return saved;
}

// The saved series against the runs that the page measured and showed.
function checkSaved(saved, runs, card, complete) {
  check(saved.format === 'tolvane-series' && saved.version === 1 && saved.source === 'page' &&
        saved.program.build === 'webassembly' &&
        new RegExp(`^${version}$`).test(saved.program.version) &&
        saved.complete === complete && (complete ? saved.ended_by === null :
                                                   saved.ended_by === 'Stopped') &&
        /^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$/.test(saved.date) &&
        saved.machine.logical_cpus === Number(card.cores) &&
        saved.machine.os === 'Linux' && /Chrom/.test(saved.machine.browser),
        `the saved series: ${JSON.stringify({...saved, runs: undefined})}`);
  check(saved.runs.length === runs.length, `saved ${saved.runs.length} runs of ${runs.length}`);
  runs.forEach((run, i) => {
    const entry = saved.runs[i] ?? {};
    check(entry.report === run.report && entry.index === Number(run.report) &&
          entry.first === (i === 0) && entry.hidden === run.hidden &&
          entry.comparable === !run.hidden && entry.exit_status === 0 &&
          entry.warnings.length === 0 && Math.abs(entry.seconds - run.seconds) < 0.01 &&
          card.runs[i].startsWith(run.report),
          `run ${i + 1} saved as ${JSON.stringify(entry)}, shown as ${card.runs[i]}`);
  });
  const values = runs.map((run) => Number(run.report)).sort((a, b) => a - b);
  const middle = values.length % 2 ? values[values.length >> 1] :
      (values[values.length / 2 - 1] + values[values.length / 2]) / 2;
  const s = saved.summary;
  check(s.runs === runs.length && s.median === middle && s.min === values[0] &&
        s.max === values.at(-1) && String(s.median) === card.index.replace(/\.0$/, '') &&
        (runs.length < 2 || (s.ci95_low < s.mean && s.mean < s.ci95_high)) &&
        s.flags.length >= runs.filter((run) => run.hidden).length,
        `the saved summary ${JSON.stringify(s)} for ${values}, shown ${card.index}`);
  if (values.length === 3) {
    // Student's t for 2 degrees of freedom.
    const mean = values.reduce((a, b) => a + b) / 3;
    const deviation = Math.sqrt(values.reduce((a, v) => a + (v - mean) ** 2, 0) / 2);
    const half = 4.303 * deviation / Math.sqrt(3);
    check(Math.abs(s.mean - mean) < 0.01 && Math.abs(s.ci95_low - (mean - half)) < 0.01 &&
          Math.abs(s.ci95_high - (mean + half)) < 0.01 &&
          Math.abs(s.cv_percent - 100 * deviation / mean) < 0.001,
          `the saved spread ${JSON.stringify(s)} for ${values}`);
  }
}

try {
  await send('Browser.grantPermissions', {
    origin: address.replace(/\/$/, ''),
    permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite', 'wakeLockScreen'],
  });
  await send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  const tab = await open(`${address}?runs=3`, {width: 1280, height: 800});
  // The first visit registers the service worker and reloads itself once.
  await tab.until('window.tolvaneReady', 'the page to be ready');
  check(await tab.evaluate('self.crossOriginIsolated'), 'the page is not isolated');
  check(await tab.evaluate('window.tolvaneSeries === null'), 'the page ran without Start');
  check(requested.filter((path) => path === '/').length === 2,
        `the page loaded ${requested.filter((path) => path === '/').length} times, not twice`);
  check(await tab.evaluate("document.querySelector('input[name=runs]:checked').value") === '3',
        '?runs=3 does not choose 3 runs');

  // Start, from the keyboard; during the second run's timed phase another
  // tab comes to the front for a while.
  await tab.evaluate("document.getElementById('start').focus()");
  for (const type of ['keyDown', 'keyUp']) {
    await tab.send('Input.dispatchKeyEvent', {type, key: 'Enter', code: 'Enter',
                                              windowsVirtualKeyCode: 13, text: '\r'});
  }
  const seen = [];
  let sentBack = false;
  let awake = null;
  for (;;) {
    await pause(500);
    const now = await tab.evaluate(`window.tolvaneSeries && {
      done: tolvaneSeries.done, run: tolvaneSeries.runs.length, wakeLock: tolvaneSeries.wakeLock,
      at: tolvaneRun.testingAt !== null ? 'timed' :
          tolvaneRun.initializingAt !== null ? 'calibration' : 'loading',
      value: document.getElementById('progress').value,
      series: document.getElementById('series-progress').value}`);
    if (now === null) throw new Error('Enter on Start started no series');
    if (now.done) break;
    seen.push(now);
    if (now.run === 1 && now.at === 'timed') awake = awake ?? now.wakeLock;
    if (!sentBack && now.run === 2 && now.at === 'timed') {
      sentBack = true;
      // A page whose focus is emulated stays visible behind another tab.
      await tab.send('Emulation.setFocusEmulationEnabled', {enabled: false});
      const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
      await send('Target.activateTarget', {targetId});
      await tab.until('document.hidden', 'the tab to be hidden');
      await pause(1500);
      await send('Target.activateTarget', {targetId: tab.targetId});
      await send('Target.closeTarget', {targetId});
      await tab.until('!document.hidden', 'the tab to be in front again');
      await tab.send('Emulation.setFocusEmulationEnabled', {enabled: true});
    }
  }
  const series = await tab.evaluate('window.tolvaneSeries');
  check(await tab.evaluate("document.activeElement.id") === 'start',
        'the keyboard\'s focus is not back on Start');
  check(series.complete && series.runs.length === 3,
        `the series: ${series.runs.length} runs, complete ${series.complete}`);
  check(awake === 'held' && series.wakeLock === 'released',
        `the wake lock: ${awake} during the series, ${series.wakeLock} after it`);
  check(series.runs.map((run) => run.hidden).join() === 'false,true,false',
        `runs hidden: ${series.runs.map((run) => run.hidden)}`);
  series.runs.forEach((run, i) => checkRun(run, i + 1));
  check(series.runs[0].readyAtStart, 'Start found the module not yet instantiated');
  // Each run's bar moves through both phases, never back, and stops short
  // of the end until the report; the series' bar moves on through the runs.
  for (const number of [1, 2, 3]) {
    for (const stage of ['calibration', 'timed']) {
      const values = seen.filter((s) => s.run === number && s.at === stage).map((s) => s.value);
      check(values.length >= 3 && values.at(-1) > values[0] &&
            values.every((v, i) => i === 0 || v >= values[i - 1]) && values.at(-1) < 1,
            `run ${number}: progress in the ${stage} phase: ${values}`);
    }
  }
  const overall = seen.map((s) => s.series);
  check(overall.every((v, i) => i === 0 || v >= overall[i - 1]) && overall.at(-1) > 2 / 3 &&
        overall.at(-1) < 1 && overall[0] < 0.1, `the series' progress: ${overall}`);

  const reports = series.runs.map((run) => run.report);
  // As a terminal shows it: each status text overwritten by the next.
  const last = series.runs[2];
  const screenText = await tab.evaluate("document.getElementById('console').textContent");
  check(screenText === last.stream.split('\r')[0].replace(/Initializing\.\.\.$/, '') +
                       `CPU performance index: ${last.report}`,
        `the console shows ${JSON.stringify(screenText)}`);
  const card = await cardOf(tab);
  const median = String([...reports].map(Number).sort((a, b) => a - b)[1]);
  check(!card.hidden && card.index === median, `the result shows ${card.index} for ${reports}`);
  check(card.runs.length === 3 && card.runs[0] === `${reports[0]} (the first run)` &&
        card.runs[1] === `${reports[1]} (the tab was not in front: not for comparing)` &&
        card.runs[2] === reports[2], `the runs shown: ${card.runs}`);
  const [low, high] = [...reports].map(Number).sort((a, b) => a - b).filter((_, i) => i !== 1);
  check(card.summary.includes(`The median of 3 runs. Range ${low} to ${high}`) &&
        /95 % interval of the mean \(Student's t\): [0-9]+ to [0-9]+\./.test(card.summary),
        `the summary says ${card.summary}`);
  check(card.advice.includes('Run 2 ran while this tab was not in front'),
        `the advice says ${card.advice}`);
  for (const words of ['Higher is faster', '6.933 passes', 'WebAssembly results',
                       'Chromium', `Logical cores\n${card.cores}`, 'Platform\nLinux',
                       'Architecture\nx86', `Program\nTolvane ${version.replace(/\\/g, '')}, WebAssembly`]) {
    check(card.text.includes(words), `the result says nothing of ${words}: ${card.text}`);
  }
  check(card.status === `Finished: CPU performance index ${median}, the median of 3 runs.`,
        `the status says ${card.status}`);
  await tab.screenshot(screenshot);

  await tab.evaluate("document.getElementById('copy').click()");
  await tab.until("document.getElementById('copied').textContent", 'Copy');
  const copied = await tab.evaluate('navigator.clipboard.readText()');
  check(new RegExp(`^Tolvane ${version} in a browser: CPU performance index ${median}, the median of 3 runs, range ${low}-${high} \\(WebAssembly; higher is faster, 1 = 6\\.933 passes/s\\); Chromium [0-9]+, [^,]+, ${card.cores} logical cores, [0-9]{4}-[0-9]{2}-[0-9]{2}; not for comparing: a run ran in a background tab$`).test(copied),
        `copied ${JSON.stringify(copied)}`);

  checkSaved(await savedResults(tab), series.runs, card, true);

  for (const width of [360, 390]) await checkPhoneLayout(tab, width);
  await tab.screenshot(phoneScreenshot);

  // The link, opened on a phone in a fresh tab, shows every run and the
  // summary, and runs nothing.
  const phone = await open(card.link, {width: 390, height: 844, scale: 3, mobile: true});
  await phone.until('window.tolvaneReady', 'the shared link to be ready');
  const sharedCard = await cardOf(phone);
  const sharedView = await phone.evaluate(`({
    note: !document.getElementById('shared-note').hidden,
    save: document.getElementById('save').hidden,
    series: window.tolvaneSeries, run: window.tolvaneRun})`);
  check(sharedView.note && sharedView.save && sharedView.series === null &&
        sharedView.run === null, `the shared link: ${JSON.stringify(sharedView)}`);
  for (const field of ['index', 'summary', 'runs', 'advice']) {
    check(JSON.stringify(sharedCard[field]) === JSON.stringify(card[field]),
          `the shared link shows ${field} ${JSON.stringify(sharedCard[field])}, ` +
          `not ${JSON.stringify(card[field])}`);
  }
  check(sharedCard.text.includes(`Logical cores\n${card.cores}`) &&
        sharedCard.text.includes('Architecture\nx86'),
        `the shared link lost the card's facts: ${sharedCard.text}`);
  await checkPhoneLayout(phone, 360);
  // Dark, where the system asks for it.
  await phone.send('Emulation.setEmulatedMedia',
                   {features: [{name: 'prefers-color-scheme', value: 'dark'}]});
  const background = await phone.evaluate('getComputedStyle(document.body).backgroundColor');
  const [red, green, blue] = background.match(/[0-9]+/g).map(Number);
  check(red + green + blue < 150, `the dark page's background is ${background}`);

  // Start clears the shared result; Stop in the second run keeps the first.
  check(await phone.evaluate("document.querySelector('input[name=runs]:checked').value") === '3',
        'the shared link\'s address does not choose 3 runs');
  await phone.evaluate("document.getElementById('start').click()");
  await phone.until("window.tolvaneRun.stream.includes('Initializing...\\r')",
                    'the new series to calibrate');
  check(await phone.evaluate("document.getElementById('result').hidden"),
        'the shared result stays during a run');
  await phone.until("tolvaneSeries.runs.length === 2 && tolvaneRun.stream.includes('Initializing...\\r')",
                    'the second run to calibrate', 120);
  await phone.evaluate("document.getElementById('stop').click()");
  const stopped = await phone.evaluate(`({series: tolvaneSeries,
    status: document.getElementById('status').textContent,
    shown: document.getElementById('console').textContent})`);
  await pause(1000);
  const after = await phone.evaluate('tolvaneRun.stream');
  check(stopped.series.done && !stopped.series.complete && stopped.series.runs.length === 1 &&
        stopped.status === 'Stopped; kept the run done.' && !after.includes('Testing'),
        `Stop: ${JSON.stringify({...stopped, series: stopped.series.runs.length})}, ` +
        `then ${JSON.stringify(after)}`);
  check(new RegExp(`^Tolvane version ${version}\n\t[^\n]+\n\nInitializing\\.\\.\\.$`).test(stopped.shown),
        `the stopped run shows ${JSON.stringify(stopped.shown)}`);
  checkRun(stopped.series.runs[0], 'before Stop');
  const stoppedCard = await cardOf(phone);
  check(!stoppedCard.hidden && stoppedCard.index === stopped.series.runs[0].report &&
        stoppedCard.runs.length === 1 && stoppedCard.summary.includes('stopped before its end'),
        `after Stop the result shows ${JSON.stringify(stoppedCard)}`);
  checkSaved(await savedResults(phone), stopped.series.runs, stoppedCard, false);
  await phone.until("!document.getElementById('start').disabled", 'Start after Stop');

  // A forged link: its words are shown as text, and a malformed one shows
  // nothing.
  const forged = await open(`${address}#index=3000,3100&browser=%3Cimg%20src%3Dx%20onerror%3D%22window.forged%3D1%22%3E&cores=99999`,
                            {width: 390, height: 844, scale: 3, mobile: true});
  await forged.until("!document.getElementById('result').hidden", 'the forged link\'s result');
  const forgedView = await forged.evaluate(`({
    browser: document.getElementById('browser').textContent,
    cores: document.getElementById('cores').textContent,
    images: document.querySelectorAll('#result img').length, ran: window.forged})`);
  check(forgedView.browser === '<img src=x onerror="window.forged=1">' &&
        forgedView.cores === 'unknown' && forgedView.images === 0 && forgedView.ran === undefined,
        `the forged link shows ${JSON.stringify(forgedView)}`);
  const malformed = await open(`${address}#index=3000,x`, {width: 390, height: 844});
  await malformed.until('window.tolvaneReady', 'the malformed link to be ready');
  check(await malformed.evaluate("document.getElementById('result').hidden"),
        'a malformed link shows a result');
  check(pageErrors.length === 0, `errors on the console: ${pageErrors.join('; ')}`);
} catch (error) {
  check(false, `${error.message}\n${browserLog}`);
}
clearTimeout(deadline);
await stop(failures === 0 ? 0 : 1);
