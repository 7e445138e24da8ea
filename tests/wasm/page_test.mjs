// SPDX-License-Identifier: MIT
// The page in headless Chromium, as a visitor meets it:
//   node page_test.mjs SITE SCREENSHOT.png
// The site comes from a plain static server that sends no special headers,
// as GitHub Pages or a CDN would: the page must isolate itself. Drives
// Chromium over its DevTools protocol on a pipe (no WebSocket, no
// packages): Start from the keyboard, progress that moves, the stream that
// reached the page byte for byte, the console and the result as the page
// shows them, Copy, a shared link opened on a phone, in dark mode, Stop,
// and no console error on the way. Keeps a desktop screenshot in SCREENSHOT.png and a
// phone's beside it, in SCREENSHOT-phone.png.
import {spawn} from 'node:child_process';
import {createServer} from 'node:http';
import {accessSync, constants, mkdtempSync, readFileSync, rmSync,
        writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {extname, join, resolve, sep} from 'node:path';
import {check, checkWholeStream, failures, version} from './checks.mjs';

const [site, screenshot] = process.argv.slice(2);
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
const deadline = setTimeout(() => {
  console.log(`FAILED: not done within 240 s\n${browserLog}`);
  stop(1);
}, 240000);

// A tab on `url`, with its errors reported, in a window of the given size.
async function open(url, {width, height, scale = 1, mobile = false}) {
  const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
  const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
  const tab = {
    sessionId,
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
// every button big enough for a finger.
async function checkPhoneLayout(tab, width) {
  await tab.resize({width, height: 844, scale: 3, mobile: true});
  await pause(300);
  const layout = await tab.evaluate(`({
    page: document.documentElement.scrollWidth,
    window: document.documentElement.clientWidth,
    console: [document.getElementById('console').scrollWidth,
              document.getElementById('console').clientWidth],
    small: [...document.querySelectorAll('button')]
        .map((b) => b.getBoundingClientRect())
        .filter((r) => r.width > 0 && (r.width < 44 || r.height < 44))
        .map((r) => r.width + 'x' + r.height),
  })`);
  check(layout.page <= layout.window,
        `at ${width} px the page is ${layout.page} px wide`);
  check(layout.console[0] <= layout.console[1],
        `at ${width} px the console's text is ${layout.console[0]} px in ${layout.console[1]}`);
  check(layout.small.length === 0, `buttons smaller than 44x44: ${layout.small}`);
}

try {
  await send('Browser.grantPermissions', {
    origin: address.replace(/\/$/, ''),
    permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'],
  });
  const tab = await open(address, {width: 1280, height: 800});
  // The first visit registers the service worker and reloads itself once.
  await tab.until('window.tolvaneReady', 'the page to be ready');
  check(await tab.evaluate('self.crossOriginIsolated'), 'the page is not isolated');
  check(await tab.evaluate('window.tolvaneRun === null'), 'the page ran without Start');
  check(requested.filter((path) => path === '/').length === 2,
        `the page loaded ${requested.filter((path) => path === '/').length} times, not twice`);

  // Start, from the keyboard.
  await tab.evaluate("document.getElementById('start').focus()");
  for (const type of ['keyDown', 'keyUp']) {
    await tab.send('Input.dispatchKeyEvent', {type, key: 'Enter', code: 'Enter',
                                              windowsVirtualKeyCode: 13, text: '\r'});
  }
  let run = null;
  const seen = [];
  for (;;) {
    await pause(500);
    run = await tab.evaluate(`window.tolvaneRun && {
      done: tolvaneRun.done, at: tolvaneRun.testingAt !== null ? 'timed' :
          tolvaneRun.initializingAt !== null ? 'calibration' : 'loading',
      value: document.getElementById('progress').value}`);
    if (run === null) throw new Error('Enter on Start started no run');
    if (run.done) break;
    seen.push(run);
  }
  clearTimeout(deadline);
  run = await tab.evaluate('window.tolvaneRun');
  check(await tab.evaluate("document.activeElement.id") === 'start',
        'the keyboard\'s focus is not back on Start');

  check(run.status === 0, `exit status ${run.status}`);
  check(run.chunks.every((chunk) => chunk.fd === 1),
        `standard error: ${JSON.stringify(run.chunks.filter((c) => c.fd !== 1))}`);
  // The page's clock starts before the module is compiled.
  const index = checkWholeStream(
      run.chunks.map((chunk) => ({text: chunk.text, at: chunk.at / 1000})), 3.0);
  // The bar moves through both phases, never back, and stops short of the
  // end until the report.
  for (const stage of ['calibration', 'timed']) {
    const values = seen.filter((s) => s.at === stage).map((s) => s.value);
    check(values.length >= 3 && values.at(-1) > values[0] &&
          values.every((v, i) => i === 0 || v >= values[i - 1]) && values.at(-1) < 1,
          `progress in the ${stage} phase: ${values}`);
  }
  // The estimate from the first passes, against the phase it estimated.
  const arrival = (text) => run.chunks.find((c) => c.text.includes(text)).at / 1000;
  const actual = arrival('CPU performance index') - arrival('Testing...');
  check(run.estimate > actual / 1.25 && run.estimate < actual * 1.25,
        `the timed phase took ${actual} s, estimated ${run.estimate} s`);
  if (index !== null) {
    // As a terminal shows it: each status text overwritten by the next.
    const shown = await tab.evaluate("document.getElementById('console').textContent");
    const expected = run.stream.split('\r')[0].replace(/Initializing\.\.\.$/, '') +
                     `CPU performance index: ${index}`;
    check(shown === expected, `the console shows ${JSON.stringify(shown)}`);
    const card = await tab.evaluate(`({
      index: document.getElementById('index').textContent,
      text: document.getElementById('result').innerText,
      hidden: document.getElementById('result').hidden,
      status: document.getElementById('status').textContent,
      cores: String(navigator.hardwareConcurrency),
      link: document.getElementById('link').href})`);
    check(!card.hidden && card.index === index, `the result shows ${card.index}`);
    for (const words of ['Higher is faster', '6.933 passes', 'WebAssembly results',
                         'Chromium', `Logical cores\n${card.cores}`]) {
      check(card.text.includes(words), `the result says nothing of ${words}: ${card.text}`);
    }
    check(card.status === `Finished: CPU performance index ${index}.`,
          `the status says ${card.status}`);
    await tab.screenshot(screenshot);

    await tab.evaluate("document.getElementById('copy').click()");
    await tab.until("document.getElementById('copied').textContent", 'Copy');
    const copied = await tab.evaluate('navigator.clipboard.readText()');
    check(new RegExp(`^Tolvane ${version} in a browser: CPU performance index ${index} \\(WebAssembly; higher is faster, 1 = 6\\.933 passes/s\\); Chromium [0-9]+, [^,]+, ${card.cores} logical cores, [0-9]{4}-[0-9]{2}-[0-9]{2}$`).test(copied),
          `copied ${JSON.stringify(copied)}`);

    for (const width of [360, 390]) await checkPhoneLayout(tab, width);
    await tab.screenshot(phoneScreenshot);

    // The link, opened on a phone, shows the result and runs nothing.
    const phone = await open(card.link, {width: 390, height: 844, scale: 3, mobile: true});
    await phone.until('window.tolvaneReady', 'the shared link to be ready');
    const sharedView = await phone.evaluate(`({
      index: document.getElementById('index').textContent,
      note: !document.getElementById('shared-note').hidden,
      run: window.tolvaneRun,
      text: document.getElementById('result').innerText})`);
    check(sharedView.index === index && sharedView.note && sharedView.run === null,
          `the shared link shows ${JSON.stringify(sharedView)}`);
    check(sharedView.text.includes(`Logical cores\n${card.cores}`),
          `the shared link lost the cores: ${sharedView.text}`);
    await checkPhoneLayout(phone, 360);
    // Dark, where the system asks for it.
    await phone.send('Emulation.setEmulatedMedia',
                     {features: [{name: 'prefers-color-scheme', value: 'dark'}]});
    const background = await phone.evaluate('getComputedStyle(document.body).backgroundColor');
    const [red, green, blue] = background.match(/[0-9]+/g).map(Number);
    check(red + green + blue < 150, `the dark page's background is ${background}`);

    // Start clears the shared result and the console; Stop ends the run.
    await phone.evaluate("document.getElementById('start').click()");
    await phone.until("window.tolvaneRun.stream.includes('Initializing...\\r')",
                      'the new run to calibrate');
    check(await phone.evaluate("document.getElementById('result').hidden"),
          'the shared result stays during a run');
    await phone.evaluate("document.getElementById('stop').click()");
    const stopped = await phone.evaluate(`({done: tolvaneRun.done,
      status: document.getElementById('status').textContent,
      start: !document.getElementById('start').disabled,
      shown: document.getElementById('console').textContent})`);
    await pause(1000);
    const after = await phone.evaluate('tolvaneRun.stream');
    check(stopped.done && stopped.start && stopped.status === 'Stopped; no result.' &&
          !after.includes('Testing'),
          `Stop: ${JSON.stringify(stopped)}, then ${JSON.stringify(after)}`);
    check(new RegExp(`^Tolvane version ${version}\n\t[^\n]+\n\nInitializing\\.\\.\\.$`).test(stopped.shown),
          `the stopped run shows ${JSON.stringify(stopped.shown)}`);
  }
  check(pageErrors.length === 0, `errors on the console: ${pageErrors.join('; ')}`);
} catch (error) {
  check(false, `${error.message}\n${browserLog}`);
}
await stop(failures === 0 ? 0 : 1);
