// SPDX-License-Identifier: MIT
// The page in headless Chromium, from the local server:
//   node page_test.mjs SITE SCREENSHOT.png
// Drives Chromium over its DevTools protocol on a pipe (no WebSocket, no
// packages), waits for the run to end, checks the stream that reached the
// page byte for byte and the console as the page shows it, and keeps a
// screenshot.
import {spawn} from 'node:child_process';
import {accessSync, constants, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, dirname} from 'node:path';
import {fileURLToPath} from 'node:url';
import {check, checkWholeStream, failures, version} from './checks.mjs';

const [site, screenshot] = process.argv.slice(2);
const chromium = '/usr/bin/chromium';
const here = dirname(fileURLToPath(import.meta.url));
// The server, on a free port.
const server = spawn(process.execPath,
                     [join(here, '../../web/serve.mjs'), site, '0'],
                     {stdio: ['ignore', 'pipe', 'inherit']});
const address = await new Promise((resolve, reject) => {
  server.stdout.once('data', (data) => resolve(data.toString().trim()));
  server.once('exit', () => reject(new Error('the server did not start')));
});

const profile = mkdtempSync(join(tmpdir(), 'tolvane-chromium-'));
const flags = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update',
  '--disable-sync', `--user-data-dir=${profile}`, '--remote-debugging-pipe',
  '--window-size=900,560', 'about:blank',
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
// browser's fd 3 and answers read from its fd 4.
let nextId = 1;
const pending = new Map();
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
    }
  }
});
function send(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  browser.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
  return new Promise((resolve, reject) => pending.set(id, {resolve, reject}));
}

const browserExit = new Promise((resolve) => browser.once('exit', resolve));
// The profile goes once the browser has stopped writing to it: asked to
// close, it ends its helper processes itself, which on a busy machine may
// still be finishing their last writes for a while. A profile that cannot
// be removed is left in the temporary folder: it says nothing of the page.
const stop = async (code) => {
  const closed = send('Browser.close').catch(() => {});
  await Promise.race([closed, new Promise((resolve) => setTimeout(resolve, 5000))]);
  browser.kill();
  server.kill();
  await browserExit;
  try {
    rmSync(profile, {recursive: true, force: true, maxRetries: 100, retryDelay: 100});
  } catch (error) {
    console.log(`note: the browser's profile ${profile} is left: ${error.message}`);
  }
  process.exit(code);
};
const deadline = setTimeout(() => {
  console.log(`FAILED: no report within 240 s\n${browserLog}`);
  stop(1);
}, 240000);

try {
  const {targetId} = await send('Target.createTarget', {url: address});
  const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
  const evaluate = async (expression) =>
    (await send('Runtime.evaluate', {expression, returnByValue: true},
                sessionId)).result.value;

  let run = null;
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    run = await evaluate('window.tolvaneRun');
    if (run && run.done) break;
  }
  clearTimeout(deadline);

  check(run.status === 0, `exit status ${run.status}`);
  check(run.chunks.every((chunk) => chunk.fd === 1),
        `standard error: ${JSON.stringify(run.chunks.filter((c) => c.fd !== 1))}`);
  // The page's clock starts before the module is fetched and compiled.
  const index = checkWholeStream(
      run.chunks.map((chunk) => ({text: chunk.text, at: chunk.at / 1000})), 3.0);
  if (index !== null) {
    // As a terminal shows it: each status text overwritten by the next.
    const shown = await evaluate("document.getElementById('console').textContent");
    const expected = run.stream.split('\r')[0].replace(/Initializing\.\.\.$/, '') +
                     `CPU performance index: ${index}`;
    check(shown === expected, `the console shows ${JSON.stringify(shown)}`);
    const note = await evaluate('document.body.innerText');
    check(note.includes("The index measures this browser's WebAssembly engine on this device."),
          'no line on what the index measures');
  }
  const {data} = await send('Page.captureScreenshot', {format: 'png'}, sessionId);
  writeFileSync(screenshot, Buffer.from(data, 'base64'));
  console.log(`screenshot in ${screenshot}`);

  // The button starts a new run on a cleared console.
  await evaluate("document.getElementById('run').click()");
  let again = null;
  for (let polls = 0; polls < 40; ++polls) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    again = await evaluate('window.tolvaneRun');
    if (again.stream.includes('Initializing...\r')) break;
  }
  const shownAgain = await evaluate("document.getElementById('console').textContent");
  check(new RegExp(`^Tolvane version ${version}\n`).test(again.stream) && !again.done,
        `run again: ${JSON.stringify(again)}`);
  check(new RegExp(`^Tolvane version ${version}\n\t[^\n]+\n\nInitializing\\.\\.\\. ?$`).test(shownAgain),
        `run again shows ${JSON.stringify(shownAgain)}`);
} catch (error) {
  check(false, `${error.message}\n${browserLog}`);
}
await stop(failures === 0 ? 0 : 1);
