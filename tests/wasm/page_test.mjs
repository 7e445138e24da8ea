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
// read back and checked against SCHEMA (python3's jsonschema), a load that
// passes the service worker by, Share, the result brought into view, the
// comparison of this series with dropped files (one hostile in every field,
// one refused) and a link, its verdict against verdict.js', its CSV, SVG and
// link, contrast in both schemes, the shared link opened on a phone, in
// dark mode, Stop in the middle of a series, forged and refused links, Copy
// with no index, and no console error on the way. Keeps screenshots in
// SCREENSHOT.png, SCREENSHOT-phone.png, SCREENSHOT-compared.png and
// SCREENSHOT-compared-phone-dark.png.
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
// The verdict of two series, as the page's copy of tolvane-runs' gives it:
// the modules that the site copies, read where web/package.json makes them
// ES modules to Node.js 18 too.
const web = new URL('../../web/', import.meta.url);
const {compare, fixed, summarize} = await import(new URL('verdict.js', web).href);
const {summaryOf} = await import(new URL('series.js', web).href);

// The card's words for a verdict, as tolvane-runs words it.
function cardWords(s) {
  const runs = (n) => `${n} ${n === 1 ? 'run' : 'runs'}`;
  const summary = s.median === null ? 'No run gave an index fit for comparing.' :
      `The median of ${runs(s.count)} fit for comparing. Range ${fixed(s.min, 0)} to ` +
      `${fixed(s.max, 0)}; interval ` +
      (s.low === null ? `none from ${runs(s.count)}` :
       `${fixed(s.low, 0)} to ${fixed(s.high, 0)} (95%, +-${fixed(s.plusMinus, 1)}%, order ` +
       'statistics)') +
      (s.spread === null ? '.' : `; spread ${fixed(s.spread, 2)}% (scaled median absolute deviation).`);
  const advice = s.fit ? 'Fit for comparing: every run was measured, none warned, and the ' +
      'spread is within 3.5%.' : ['Not for comparing:', ...s.flags.map((f) => `${f.text}.`)].join('');
  return {index: s.median === null ? 'none' : fixed(s.median, 0), summary, advice};
}

// A static server as plain as they come: the file and its type, nothing
// else.
const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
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
// still be finishing their last writes for a while. Each try removes the
// whole tree again, as a helper may write a file after a try has emptied a
// folder (rmSync's own retries only retry the folder, with growing waits
// that add up to minutes). A profile that cannot be removed within 10 s is
// left in the temporary folder: it says nothing of the page.
const stop = async (code) => {
  const closed = send('Browser.close').catch(() => {});
  await Promise.race([closed, pause(5000)]);
  browser.kill();
  server.close();
  server.closeAllConnections();
  await browserExit;
  for (let tries = 1; ; ++tries) {
    try {
      rmSync(profile, {recursive: true, force: true});
      break;
    } catch (error) {
      if (tries === 50) {
        console.log(`note: the browser's profile ${profile} is left: ${error.message}`);
        break;
      }
      await pause(200);
    }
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

// A key pressed and let go on the element that has the focus.
const keys = {Enter: {code: 'Enter', windowsVirtualKeyCode: 13, text: '\r'},
              ' ': {code: 'Space', windowsVirtualKeyCode: 32, text: ' '}};
async function press(tab, key) {
  for (const type of ['keyDown', 'keyUp']) {
    await tab.send('Input.dispatchKeyEvent', {type, key, ...keys[key]});
  }
}

// A file that the page downloads, read and removed.
async function downloaded(name) {
  for (let polls = 0; !readdirSync(downloads).includes(name); ++polls) {
    if (polls === 40) throw new Error(`no download of ${name}: ${readdirSync(downloads)}`);
    await pause(250);
  }
  const file = join(downloads, name);
  await pause(100);
  const text = readFileSync(file, 'utf8');
  rmSync(file);
  return text;
}

// The saved results, as the browser downloaded them on Space, against the
// schema.
async function savedResults(tab) {
  const name = await tab.evaluate("document.getElementById('save').dataset.file");
  check(/^tolvane-[0-9T-]+Z\.json$/.test(name), `Save results downloads ${name}`);
  await tab.evaluate("document.getElementById('save').focus()");
  await press(tab, ' ');
  const text = await downloaded(name);
  const file = join(profile, 'saved.json');
  writeFileSync(file, text);
  const valid = spawnSync('python3', ['-c', `
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.validators.validator_for(schema).check_schema(schema)
jsonschema.validators.validator_for(schema)(schema).validate(json.load(open(sys.argv[2])))
`, schema, file], {encoding: 'utf8'});
  check(valid.status === 0, `the saved results do not meet the schema: ${valid.stderr}`);
  rmSync(file);
  return JSON.parse(text);
}

// The saved series against the runs that the page measured and showed.
function checkSaved(saved, runs, card, complete) {
  check(saved.format === 'tolvane-series' && saved.version === 2 && saved.source === 'page' &&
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
  // The saved summary and the card are the verdict of the saved runs, and
  // its median is that of the runs in front.
  const verdict = summarize(saved);
  const values = runs.filter((run) => !run.hidden).map((run) => Number(run.report))
      .sort((a, b) => a - b);
  const middle = values.length % 2 ? values[values.length >> 1] :
      (values[values.length / 2 - 1] + values[values.length / 2]) / 2;
  const words = cardWords(verdict);
  check(JSON.stringify(saved.summary) === JSON.stringify(summaryOf(verdict)) &&
        saved.summary.median === middle && saved.summary.runs === values.length &&
        saved.summary.flags.some((flag) => flag.code === 'too-few') &&
        card.index === words.index && card.summary.startsWith(words.summary) &&
        card.advice === words.advice,
        `the saved summary ${JSON.stringify(saved.summary)} for ${values}, shown ` +
        `${JSON.stringify(card)}`);
}


// Series files that a visitor drops on the page: one of tolvane-runs', one
// whose every field is hostile, one of a version the page cannot read.
const serverFile = {
  format: 'tolvane-series', version: 1, source: 'tolvane-runs', date: '2026-12-24T21:50:00Z',
  complete: true, ended_by: null, program: {version: '2.3', build: 'static'},
  machine: {processor: 'AMD Ryzen 7 5800X', logical_cpus: 16, architecture: 'x86_64',
            os: 'Debian', os_version: '12', virtual_machine: false},
  runs: [99409, 99500, 99450, 99480, 99420, 99460].map((index) => ({
    index, report: String(index), seconds: 21.5, exit_status: 0, warnings: [], comparable: true})),
  summary: {runs: 6, median: 99455, min: 99409, max: 99500, mean: 99453, ci95_low: 99340,
            ci95_high: 99566, cv_percent: 1, flags: []},
};
const laptopFile = {
  ...serverFile, machine: {...serverFile.machine, processor: 'Intel Core i5-8250U', logical_cpus: 8},
  runs: [50100, 50500, 49800, 50300, 50250, 49900].map((index) => ({
    index, report: String(index), seconds: 40.5, exit_status: 0, warnings: [], comparable: true})),
};
const hostile = '<img src=x onerror="window.forged=1">\u202e';
const hostileFile = {
  ...serverFile, date: hostile, ended_by: hostile, complete: false,
  program: {version: hostile, build: hostile},
  machine: {processor: hostile, logical_cpus: null, architecture: hostile, os: hostile,
            os_version: '1'.repeat(300), virtual_machine: null, browser: hostile},
  runs: [{index: 1234, report: '1234', seconds: 1, exit_status: 0,
          warnings: [hostile], comparable: false, hidden: true},
         {index: null, report: hostile, seconds: 1, exit_status: null, warnings: [],
          comparable: false}],
};
const newerFile = {...serverFile, version: 3};

// Files dropped on the comparison, as a browser hands them over.
const drop = (tab, files) => tab.evaluate(`(() => {
  const transfer = new DataTransfer();
  for (const [name, text] of ${JSON.stringify(files)}) {
    transfer.items.add(new File([text], name, {type: 'application/json'}));
  }
  document.getElementById('compare').dispatchEvent(
      new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
})()`);

// What the comparison shows.
const comparisonOf = (tab) => tab.evaluate(`({
  dots: document.querySelectorAll('#chart circle').length,
  chartTitle: document.querySelector('#chart svg title')?.textContent,
  medians: [...document.querySelectorAll('#medians tr')].map((tr) => tr.innerText),
  facts: [...document.querySelectorAll('#facts tr')].map((tr) => tr.innerText),
  differs: [...document.querySelectorAll('#facts tr.differs th')].map((th) => th.textContent),
  flags: [...document.querySelectorAll('#flags p')].map((p) => p.textContent),
  details: [...document.querySelectorAll('#details details')].map((d) => d.textContent),
  notice: document.getElementById('compare-notice').hidden ? '' :
          document.getElementById('compare-notice').textContent,
  images: document.querySelectorAll('#compare img, #result img').length,
  unisolated: [...document.querySelectorAll('#compare td, #compare th, #compare p')]
      .filter((e) => e.textContent.includes('\u202e') && !e.querySelector('bdi')).length,
  forged: window.forged ?? null})`);

// The contrast of the page's words against what lies behind them, in the
// scheme the browser asks for: at least 4.5 (WCAG's AA for text).
async function checkContrast(tab, scheme) {
  await tab.send('Emulation.setEmulatedMedia',
                 {features: [{name: 'prefers-color-scheme', value: scheme}]});
  const poor = await tab.evaluate(`(() => {
    const rgb = (color) => color.match(/[0-9.]+/g).map(Number);
    const light = (color) => {
      const [r, g, b] = rgb(color).slice(0, 3).map((c) => {
        const v = c / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const behind = (element) => {
      for (let e = element; e; e = e.parentElement) {
        const color = getComputedStyle(e).backgroundColor;
        if (rgb(color)[3] !== 0) return color;
      }
      return getComputedStyle(document.documentElement).backgroundColor;
    };
    return [...document.querySelectorAll('p, dt, dd, li, button, a, th, td, caption, summary, ' +
                                         'label, legend, #chart text')]
        .filter((e) => e.getClientRects().length && e.textContent.trim())
        .map((e) => {
          const style = getComputedStyle(e);
          const front = e instanceof SVGElement ? style.fill : style.color;
          const [a, b] = [light(front), light(behind(e))].sort((x, y) => y - x);
          return [e.id || e.tagName + ':' + e.textContent.slice(0, 20), (a + 0.05) / (b + 0.05)];
        })
        .filter(([, ratio]) => ratio < 4.5);
  })()`);
  check(poor.length === 0, `in the ${scheme} scheme, text of too little contrast: ` +
                           JSON.stringify(poor.slice(0, 8)));
}

// The comparison: this browser's series, a server's file, a hostile file
// and the shared link, side by side; a file of a newer version refused;
// CSV, SVG and a link exported, and the link reopening the same view in
// `other`.
async function checkComparison(tab, card, openTab) {
  await tab.evaluate("document.getElementById('compare-this').focus()");
  await press(tab, ' ');
  await drop(tab, [['server.json', JSON.stringify(serverFile)],
                   [`${hostile}.json`, JSON.stringify(hostileFile)],
                   ['laptop.json', JSON.stringify(laptopFile)]]);
  await tab.until("document.querySelectorAll('#medians tr').length === 5", 'four series');
  await tab.evaluate(`document.getElementById('link-text').value = ${JSON.stringify(card.link)}`);
  await tab.evaluate("document.getElementById('link-text').focus()");
  await press(tab, 'Enter');
  await tab.until("document.querySelectorAll('#medians tr').length === 6", 'five series');
  await drop(tab, [['v3.json', JSON.stringify(newerFile)]]);
  await tab.until("!document.getElementById('compare-notice').hidden", 'the newer file\'s refusal');
  const view = await comparisonOf(tab);
  check(view.dots === 3 + 6 + 1 + 6 + 3 && /Every run/.test(view.chartTitle),
        `the chart has ${view.dots} dots, titled ${view.chartTitle}`);
  check(view.medians[1] === 'server\t99455\t99409 to 99500\t6 of 6' &&
        view.medians[2].startsWith('laptop\t50175\t') && view.medians[5].startsWith(hostile) &&
        view.medians.length === 6, `the medians: ${JSON.stringify(view.medians)}`);
  check(['Processor (differs)', 'Logical cores (differs)', 'Measured by (differs)']
            .every((row) => view.differs.includes(row)) && view.facts[0].split('\t').length === 6,
        `the facts: ${JSON.stringify(view.facts)}`);
  check(view.flags.length === 5 && view.flags[0].includes('run 2 ran while the page was not in front') &&
        view.flags[1].includes('nothing makes it unfit'), `the flags: ${JSON.stringify(view.flags)}`);
  check(view.details.length === 5 &&
        view.details[1].includes('First run 99409, worst 99409, median of the runs fit for comparing 99455.'),
        `the details: ${JSON.stringify(view.details)}`);
  check(view.notice === 'v3.json is refused: it is of version 3, and this page reads up to ' +
                        'version 2: open it in a newer page.', `the refusal says ${view.notice}`);
  await tab.evaluate(`document.getElementById('link-text').value = '${address}#v=1&index=-1';
                      document.getElementById('add-link').requestSubmit()`);
  const linkRefusal = await tab.evaluate(`[document.getElementById('compare-notice').textContent,
                                           document.querySelectorAll('#medians tr').length]`);
  check(/^The link is refused: each run's index must be a whole number/.test(linkRefusal[0]) &&
        linkRefusal[1] === 6, `a refused link in the comparison: ${linkRefusal}`);
  check(view.images === 0 && view.forged === null && view.unisolated === 0,
        `the hostile file: ${JSON.stringify(view)}`);

  // The verdict of two, as tolvane-runs compare words it for the same files.
  await tab.evaluate(`for (const [pick, i] of [['pick-a', 1], ['pick-b', 3]]) {
    document.getElementById(pick).selectedIndex = i;
    document.getElementById(pick).dispatchEvent(new Event('change'));
  }`);
  const verdict = await tab.evaluate("document.getElementById('verdict').textContent");
  check(verdict === compare(serverFile, laptopFile).text && /^B is [0-9.]+% slower than A/.test(verdict),
        `the verdict of server against laptop: ${verdict}`);

  await tab.evaluate("document.getElementById('export-csv').click()");
  const csv = (await downloaded('tolvane-comparison.csv')).split('\r\n');
  check(csv.length === 22 && csv[0].startsWith('series,processor,') &&
        csv[4] === 'server,AMD Ryzen 7 5800X,16,Debian 12,,2.3,1,99409,99409,21.5,,true',
        `the CSV: ${JSON.stringify(csv)}`);
  await tab.evaluate("document.getElementById('export-svg').click()");
  const svg = await downloaded('tolvane-comparison.svg');
  check(/^<svg xmlns="http:\/\/www.w3.org\/2000\/svg"/.test(svg) &&
        (svg.match(/<circle/g) ?? []).length === 19 && !svg.includes('<img'),
        `the SVG: ${svg.slice(0, 300)}`);
  await tab.evaluate("document.getElementById('export-link').click()");
  const link = await tab.evaluate("document.querySelector('#comparison-link a')?.href");
  check(link && link.length < 8000, `the comparison's link: ${link}`);
  const reopened = await openTab(link);
  await reopened.until("document.querySelectorAll('#medians tr').length === 6",
                       'the comparison\'s link to open');
  const again = await comparisonOf(reopened);
  check(JSON.stringify(again.medians) === JSON.stringify(view.medians) && again.dots === view.dots &&
        again.images === 0 && again.forged === null,
        `the comparison's link shows ${JSON.stringify(again.medians)}`);
  return reopened;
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
  // A load that passes the service worker by (as a reload with Shift held
  // does) reloads the page once, and where that load passes it by too, the
  // page says what to do; a plain reload then isolates it again.
  await tab.send('Network.enable');
  await tab.send('Network.setBypassServiceWorker', {bypass: true});
  await tab.send('Page.navigate', {url: `${address}?runs=3`});
  const bypassed = await tab.until(`document.getElementById('status').textContent &&
      [document.getElementById('status').textContent,
       performance.getEntriesByType('navigation')[0].type]`, 'the page past its worker');
  check(bypassed[0] === 'The page could not isolate itself, which the benchmark needs: ' +
                       'reload it normally, without holding Shift.' && bypassed[1] === 'reload' &&
        requested.filter((path) => path === '/').length === 4,
        `past its worker the page says ${bypassed}, loaded ` +
        `${requested.filter((path) => path === '/').length} times`);
  await tab.send('Network.setBypassServiceWorker', {bypass: false});
  await tab.send('Network.disable');
  await tab.send('Page.reload');
  await tab.until('window.tolvaneReady', 'the page to be ready after a plain reload');
  check(await tab.evaluate('self.crossOriginIsolated'), 'a plain reload does not isolate the page');

  // Start, from the keyboard; during the second run's timed phase another
  // tab comes to the front for a while.
  await tab.evaluate("document.getElementById('start').focus()");
  await press(tab, 'Enter');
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
  // Run 2 was hidden: the verdict is of runs 1 and 3.
  const [low, high] = [reports[0], reports[2]].map(Number).sort((a, b) => a - b);
  const median = fixed((low + high) / 2, 0);
  check(!card.hidden && card.index === median, `the result shows ${card.index} for ${reports}`);
  check(card.runs.length === 3 && card.runs[0] === `${reports[0]} (the first run)` &&
        card.runs[1] === `${reports[1]} (the tab was not in front: not for comparing)` &&
        card.runs[2] === reports[2], `the runs shown: ${card.runs}`);
  check(card.summary.startsWith(`The median of 2 runs fit for comparing. Range ${low} to ` +
                                `${high}; interval none from 2 runs; spread `),
        `the summary says ${card.summary}`);
  check(card.advice.startsWith('Not for comparing:run 2 ran while the page was not in front'),
        `the advice says ${card.advice}`);
  for (const words of ['Higher is faster', '6.933 passes', 'WebAssembly results',
                       'Chromium', `Logical cores\n${card.cores}`, 'Platform\nLinux',
                       'Architecture\nx86', `Program\nTolvane ${version.replace(/\\/g, '')}, WebAssembly`]) {
    check(card.text.includes(words), `the result says nothing of ${words}: ${card.text}`);
  }
  check(card.status === `Finished: CPU performance index ${median}, the median of 2 runs fit ` +
        'for comparing.',
        `the status says ${card.status}`);
  const inView = await tab.evaluate(`[document.getElementById('result').getBoundingClientRect().top,
                                      document.getElementById('copy').getBoundingClientRect().bottom,
                                      innerHeight]`);
  check(inView[0] > -1 && inView[1] <= inView[2], `the result is not in view: ${inView}`);
  await tab.screenshot(screenshot);

  await tab.evaluate("document.getElementById('copy').click()");
  await tab.until("document.getElementById('copied').textContent", 'Copy');
  const copied = await tab.evaluate('navigator.clipboard.readText()');
  check(new RegExp(`^Tolvane ${version} in a browser: CPU performance index ${median}, the median of 2 runs, range ${low}-${high} \\(WebAssembly; higher is faster, 1 = 6\\.933 passes/s\\); Chromium [0-9]+, [^,]+, ${card.cores} logical cores, [0-9]{4}-[0-9]{2}-[0-9]{2}; not for comparing: a run ran in a background tab$`).test(copied),
        `copied ${JSON.stringify(copied)}`);

  // Share copies the link where the browser cannot share, and shares
  // where it can.
  await tab.evaluate("document.getElementById('share').click()");
  await tab.until("document.getElementById('copied').textContent === 'Link copied.'", 'Share');
  const sharedLink = await tab.evaluate('navigator.clipboard.readText()');
  check(sharedLink === card.link, `Share copied ${sharedLink}, not ${card.link}`);
  await tab.evaluate('navigator.share = async (data) => { window.sharedData = data; }');
  await tab.evaluate("document.getElementById('share').click()");
  const shared = await tab.until('window.sharedData', 'the Web Share API');
  check(shared.url === card.link && shared.text === copied, `shared ${JSON.stringify(shared)}`);

  checkSaved(await savedResults(tab), series.runs, card, true);

  const compared = await checkComparison(tab, card, (url) =>
      open(url, {width: 390, height: 844, scale: 3, mobile: true}));
  await tab.resize({width: 1280, height: 800});
  await tab.screenshot(screenshot.replace(/\.png$/, '-compared.png'));
  for (const scheme of ['dark', 'light']) await checkContrast(tab, scheme);
  for (const width of [360, 390]) await checkPhoneLayout(tab, width);
  await tab.screenshot(phoneScreenshot);
  await checkPhoneLayout(compared, 360);
  await compared.send('Emulation.setEmulatedMedia',
                      {features: [{name: 'prefers-color-scheme', value: 'dark'}]});
  await compared.screenshot(screenshot.replace(/\.png$/, '-compared-phone-dark.png'));

  // The link, opened on a phone in a fresh tab, shows every run and the
  // summary, and runs nothing.
  const phone = await open(card.link, {width: 390, height: 844, scale: 3, mobile: true});
  await phone.until('window.tolvaneReady', 'the shared link to be ready');
  const sharedCard = await cardOf(phone);
  const sharedView = await phone.evaluate(`({
    note: !document.getElementById('shared-note').hidden,
    otherVersion: !document.getElementById('version-note').hidden,
    save: document.getElementById('save').hidden,
    series: window.tolvaneSeries, run: window.tolvaneRun})`);
  check(sharedView.note && !sharedView.otherVersion && sharedView.save &&
        sharedView.series === null &&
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
    phase: document.getElementById('phase').textContent,
    bars: [document.getElementById('progress').value,
           document.getElementById('series-progress').value],
    mark: getComputedStyle(document.getElementById('console'), '::after').content,
    shown: document.getElementById('console').textContent})`);
  await pause(1000);
  const after = await phone.evaluate('tolvaneRun.stream');
  check(stopped.series.done && !stopped.series.complete && stopped.series.runs.length === 1 &&
        stopped.status === 'Stopped; kept the run done.' && !after.includes('Testing') &&
        stopped.phase === 'Stopped after 1 of 3 runs' && stopped.bars[0] === 0 &&
        Math.abs(stopped.bars[1] - 1 / 3) < 1e-9 && stopped.mark.includes('stopped'),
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

  // A forged link, hostile in every field: its words are shown as text,
  // isolated from the text around them, and its long index wraps on a
  // phone.
  const evil = encodeURIComponent('<img src=x onerror="window.forged=1">\u202e');
  const forged = await open(`${address}#v=1&index=123456789012,NaN&hidden=2&version=99.0` +
                            ['browser', 'device', 'platform', 'architecture', 'processor']
                                .map((fact) => `&${fact}=${evil}`).join(''),
                            {width: 360, height: 844, scale: 3, mobile: true});
  await forged.until("!document.getElementById('result').hidden", 'the forged link\'s result');
  const forgedView = await forged.evaluate(`({
    browser: document.getElementById('browser').textContent,
    bidi: getComputedStyle(document.getElementById('platform')).unicodeBidi,
    index: [document.getElementById('index').scrollWidth,
            document.getElementById('index').clientWidth],
    page: [document.documentElement.scrollWidth, document.documentElement.clientWidth],
    images: document.querySelectorAll('img').length, ran: window.forged,
    otherVersion: document.getElementById('version-note').hidden ? null :
                  document.getElementById('version-note').textContent})`);
  check(forgedView.browser === '<img src=x onerror="window.forged=1">\u202e' &&
        forgedView.bidi === 'isolate' && forgedView.index[0] <= forgedView.index[1] &&
        forgedView.page[0] <= forgedView.page[1] && forgedView.images === 0 &&
        forgedView.ran === undefined &&
        new RegExp(`^Measured by Tolvane 99\\.0, and this page is Tolvane ${version}: compare ` +
                   'it only with results of the same version\\.$').test(forgedView.otherVersion),
        `the forged link shows ${JSON.stringify(forgedView)}`);
  await forged.evaluate("document.getElementById('copy').click()");
  await forged.until("document.getElementById('copied').textContent", 'Copy of the forged link');
  const forgedLine = await forged.evaluate('navigator.clipboard.readText()');
  check(forgedLine.includes('index 123456789012, 1 run') &&
        forgedLine.includes('\u2068<img src=x onerror="window.forged=1">\u202e\u2069, \u2068'),
        `the forged link's line: ${JSON.stringify(forgedLine)}`);
  // A result with no index copies what it has.
  const none = await open(`${address}#v=1&index=NaN,Inf`, {width: 390, height: 844});
  await none.until("!document.getElementById('result').hidden", 'the result with no index');
  await none.evaluate("document.getElementById('copy').click()");
  await none.until("document.getElementById('copied').textContent === 'Copied.'",
                   'Copy of a result with no index');
  const noneLine = await none.evaluate('navigator.clipboard.readText()');
  check(noneLine.includes('CPU performance index none, no index from 2 runs'),
        `copied with no index: ${JSON.stringify(noneLine)}`);
  // Beyond a link's practical length the page says what to do instead.
  const longest = {...serverFile, runs: Array.from({length: 100}, (_, i) => ({
    ...serverFile.runs[0], index: 10000 + i, report: String(10000 + i)}))};
  await drop(none, Array.from({length: 8}, (_, i) => [`long${i}.json`, JSON.stringify(longest)]));
  await none.until("document.querySelectorAll('#medians tr').length === 9", 'the long series');
  await none.evaluate("document.getElementById('export-link').click()");
  const tooLong = await none.evaluate("document.getElementById('comparison-link').textContent");
  check(tooLong.startsWith('The comparison is too long for a link (more than 8000 characters)'),
        `a comparison too long for a link: ${tooLong}`);
  // A refused link says why, and the page goes on.
  const malformed = await open(`${address}#v=1&index=3000,4000&hidden=1e0`,
                               {width: 390, height: 844});
  await malformed.until('window.tolvaneReady', 'the malformed link to be ready');
  const refusal = await malformed.evaluate(`({
    result: document.getElementById('result').hidden,
    notice: document.getElementById('notice').hidden ? null :
            document.getElementById('notice').textContent,
    start: !document.getElementById('start').disabled})`);
  check(refusal.result && refusal.start &&
        /^The link is refused: its hidden runs must be run numbers/.test(refusal.notice),
        `a malformed link: ${JSON.stringify(refusal)}`);
  check(pageErrors.length === 0, `errors on the console: ${pageErrors.join('; ')}`);
} catch (error) {
  check(false, `${error.message}\n${browserLog}`);
}
clearTimeout(deadline);
await stop(failures === 0 ? 0 : 1);
