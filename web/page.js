// SPDX-License-Identifier: MIT
// The page: the series that the visitor starts, its runs in workers, the
// console, the progress and the result card.
import {resultLine} from './format.js';
import {PAGE_VERSION} from './version.js';
import {STEADY_MOST_RUNS, STEADY_PERCENT, exportOf, indexOf, linkOf, readLink, steady}
    from './series.js';
import {FEWEST_RUNS, fixed, summarize} from './verdict.js';
import {addLinkToComparison, addToComparison, download, openComparisonLink, refuse,
        seriesOfLink} from './view.js';

const $ = (id) => document.getElementById(id);
const screen = $('console');
const startButton = $('start');
const stopButton = $('stop');
const progress = $('progress');
const seriesProgress = $('series-progress');
const phase = $('phase');
const status = $('status');
// The calibration's span: 91 to 92 ticks of 1/18.2 s.
const CALIBRATION_SECONDS = 5.05;
// A series of 6 is the shortest whose median has a 95 % interval, and so
// the shortest fit for comparing; it takes about three minutes. 1 and 3 are
// a quick look, never for comparing. "Until steady" runs 6 and more, until
// the interval is narrow enough or STEADY_MOST_RUNS have run.
const RUN_CHOICES = ['1', '3', String(FEWEST_RUNS), 'steady'];
let lines;
let column;
let moduleBytes = null;
let runNumber = 0;
let progressTimer = 0;
// A worker with the module instantiated, its program waiting to start.
let prepared = null;
let wakeLock = null;
// The series under way or last measured: every run with its standard
// output as it arrived, every chunk of output with its fd and its time
// (milliseconds after the run's start), and when each phase began.
window.tolvaneSeries = null;
window.tolvaneRun = null;

// The console is a terminal of the program's texts: a line feed starts a
// new line, a carriage return takes the cursor back to the start of its line
// so that the next text overwrites the one before, and every other byte is
// put at the cursor. The bytes are shown as they arrive, nothing added or
// left out.
function put(bytes) {
  for (const byte of bytes) {
    if (byte === 0x0A) {
      lines.push('');
      column = 0;
    } else if (byte === 0x0D) {
      column = 0;
    } else {
      const line = lines[lines.length - 1];
      const char = String.fromCharCode(byte);
      lines[lines.length - 1] =
          line.slice(0, column) + char + line.slice(column + 1);
      ++column;
    }
  }
}

function show(running) {
  const last = lines[lines.length - 1];
  screen.textContent = lines.slice(0, -1).concat(last.slice(0, column)).join('\n');
  if (running) {
    const cursor = document.createElement('span');
    cursor.className = 'cursor';
    cursor.textContent = last.charAt(column) || ' ';
    screen.append(cursor, last.slice(column + 1));
  } else {
    screen.append(last.slice(column));
  }
}

function say(text) {
  if (status.textContent !== text) status.textContent = text;
}

// What the page can know of the browser and the device.
function browserName() {
  const ua = navigator.userAgent;
  const brands = navigator.userAgentData ? navigator.userAgentData.brands : [];
  const named = brands.find((b) => !/Not.?A.?Brand|Chromium/i.test(b.brand)) ||
                brands.find((b) => /Chromium/i.test(b.brand));
  if (named) return `${named.brand} ${named.version}`;
  for (const [pattern, name] of [[/Edg\/(\d+)/, 'Edge'], [/Firefox\/(\d+)/, 'Firefox'],
                                 [/Chrome\/(\d+)/, 'Chrome'],
                                 [/Version\/(\d+)[.\d]* (Mobile\/\S+ )?Safari/, 'Safari']]) {
    const match = pattern.exec(ua);
    if (match) return `${name} ${match[1]}`;
  }
  return ua.slice(0, 80);
}

// Whether this is a phone or tablet, or a computer: the platform is a fact
// of its own.
function deviceName() {
  const data = navigator.userAgentData;
  const mobile = data ? data.mobile : /Mobi|Android|iPhone|iPad/.test(navigator.userAgent);
  return mobile ? 'phone or tablet' : 'computer';
}

// The platform and architecture as the browser tells them
// (navigator.userAgentData, where it exists); null where it tells nothing.
const told = {os: null, osVersion: null, architecture: null};
async function askThePlatform() {
  const data = navigator.userAgentData;
  if (!data) return;
  told.os = data.platform || null;
  try {
    const values = await data.getHighEntropyValues(['architecture', 'bitness',
                                                    'platformVersion']);
    told.osVersion = values.platformVersion || null;
    if (values.architecture) {
      told.architecture = values.architecture +
                          (values.bitness ? `, ${values.bitness}-bit` : '');
    }
  } catch {
    // The browser keeps them to itself.
  }
}

function today() {
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

let shownResult = null;
// The card of a series: its median, interval, spread and flags are
// tolvane-runs' verdict of its runs, worded as tolvane-runs words them.
function showResult(result, shared) {
  shownResult = result;
  let series;
  if (shared) {
    series = seriesOfLink(result);
  } else {
    series = window.tolvaneSeries;
    series.export = exportOf(series, result, {
      processor: null, logical_cpus: navigator.hardwareConcurrency || null,
      architecture: told.architecture, os: told.os, os_version: told.osVersion,
      virtual_machine: null, browser: navigator.userAgent,
    });
    $('save').dataset.file = `tolvane-${series.date.replace(/:/g, '-')}.json`;
  }
  const s = result.summary = summarize(shared ? series : series.export);
  $('index').textContent = s.median === null ? 'none' : fixed(s.median, 0);
  const parts = [];
  if (s.median === null) {
    parts.push('No run gave an index fit for comparing.');
  } else {
    parts.push(`The median of ${s.count} ${s.count === 1 ? 'run' : 'runs'} fit for comparing. ` +
               `Range ${fixed(s.min, 0)} to ${fixed(s.max, 0)}; interval ` +
               (s.low === null ? `none from ${s.count} ${s.count === 1 ? 'run' : 'runs'}` :
                `${fixed(s.low, 0)} to ${fixed(s.high, 0)} (95%, +-${fixed(s.plusMinus, 1)}%, ` +
                'order statistics)') +
               (s.spread === null ? '.' :
                `; spread ${fixed(s.spread, 2)}% (scaled median absolute deviation).`));
  }
  if (!result.complete) parts.push('The series was stopped before its end.');
  if (!shared && window.tolvaneSeries.steady && result.complete) {
    parts.push(s.plusMinus !== null && s.plusMinus <= STEADY_PERCENT ?
        `Steady: +-${fixed(s.plusMinus, 1)}% after ${result.runs.length} runs, within the ` +
        `+-${fixed(STEADY_PERCENT, 1)}% asked for.` :
        `Not steady: ${s.plusMinus === null ? 'no interval' : `+-${fixed(s.plusMinus, 1)}%`} ` +
        `after ${result.runs.length} runs, the most: not within +-${fixed(STEADY_PERCENT, 1)}%.`);
  }
  $('summary').textContent = parts.join(' ');
  $('runs').replaceChildren(...result.runs.map((run, i) => {
    const item = document.createElement('li');
    const notes = [];
    if (i === 0) notes.push('the first run');
    if (run.hidden) notes.push('the tab was not in front: not for comparing');
    if (indexOf(run.report) === null) notes.push('no index');
    item.textContent = (run.report ?? 'no report') + (notes.length ? ` (${notes.join('; ')})` : '');
    return item;
  }));
  const advice = (text) => {
    const words = document.createElement('p');
    words.textContent = text;
    return words;
  };
  $('advice').replaceChildren(...(s.fit ?
      [advice('Fit for comparing: every run was measured, none warned, and the spread is ' +
              'within 3.5%.')] :
      [advice('Not for comparing:'), ...s.flags.map((flag) => advice(`${flag.text}.`))]));
  $('browser').textContent = result.browser || 'unknown';
  $('device').textContent = result.device || 'unknown';
  $('platform').textContent = result.platform || 'not told by the browser';
  $('architecture').textContent = result.architecture || 'not told by the browser';
  $('cores').textContent = result.cores || 'unknown';
  $('program').textContent = `Tolvane ${result.version || 'of unknown version'}, WebAssembly`;
  $('date').textContent = result.date || 'unknown';
  $('shared-note').hidden = !shared;
  // An index is comparable only with another of the same workload, which a
  // version of the program may change.
  const otherVersion = shared && result.version && result.version !== PAGE_VERSION;
  $('version-note').textContent = otherVersion ?
      `Measured by Tolvane ${result.version}, and this page is Tolvane ${PAGE_VERSION}: ` +
      'compare it only with results of the same version.' : '';
  $('version-note').hidden = !otherVersion;
  $('copied').textContent = '';
  $('link').href = linkOf(result);
  $('save').hidden = shared;
  $('result').hidden = false;
}

$('save').addEventListener('click', () => {
  const series = window.tolvaneSeries;
  download($('save').dataset.file, JSON.stringify(series.export, null, 2) + '\n',
           'application/json');
});

// Text on the clipboard, or shown for the visitor to copy by hand where the
// browser refuses.
async function copyText(text, done) {
  try {
    await navigator.clipboard.writeText(text);
    $('copied').textContent = done;
  } catch {
    $('copied').textContent = text;
  }
}

$('copy').addEventListener('click', () => copyText(resultLine(shownResult), 'Copied.'));

// The link to the result, through the system's own sharing where the
// browser offers it, else on the clipboard.
$('share').addEventListener('click', async () => {
  const url = new URL($('link').getAttribute('href'), location.href).href;
  if (navigator.share) {
    try {
      await navigator.share({title: 'Tolvane', text: resultLine(shownResult), url});
      $('copied').textContent = 'Shared.';
    } catch (error) {
      // The visitor closed the sharing sheet.
      if (error.name !== 'AbortError') await copyText(url, 'Link copied.');
    }
  } else {
    await copyText(url, 'Link copied.');
  }
});

$('compare-this').addEventListener('click', () => {
  if (window.tolvaneSeries && !$('save').hidden) {
    addToComparison(window.tolvaneSeries.export, `This browser, ${shownResult.date}`);
  } else {
    addLinkToComparison($('link').getAttribute('href'));
  }
});

// The run's bar: its first part is the calibration's 5 s, the rest the
// timed phase, which the program's count of the passes done measures. The
// phase's length is estimated from the rate of its first passes. The
// series' bar adds the runs done.
const CALIBRATION_PART = 0.15;
const ESTIMATE_AFTER_SECONDS = 2;
function showProgress() {
  const series = window.tolvaneSeries;
  const run = window.tolvaneRun;
  const now = performance.now();
  const of = `Run ${series.runs.length} of ${series.count}`;
  let value = 0;
  if (run.testingAt !== null && run.passesDone !== null) {
    const seconds = (now - run.testingAt) / 1000;
    const done = Atomics.load(run.passesDone, 0);
    value = CALIBRATION_PART + (1 - CALIBRATION_PART) * Math.min(0.99, done / run.passes);
    if (done > 0 && seconds >= ESTIMATE_AFTER_SECONDS) {
      if (run.estimate === null) run.estimate = seconds * run.passes / done;
      const left = Math.max(1, Math.round(seconds * (run.passes - done) / done));
      phase.textContent = `${of}: timing the passes, about ${left} s left`;
    } else {
      phase.textContent = `${of}: timing the passes`;
    }
  } else if (run.testingAt !== null) {
    value = CALIBRATION_PART;
    phase.textContent = `${of}: timing the passes`;
  } else if (run.initializingAt !== null) {
    const done = Math.min(CALIBRATION_SECONDS, (now - run.initializingAt) / 1000);
    value = CALIBRATION_PART * done / CALIBRATION_SECONDS;
    phase.textContent = `${of}: calibrating, ${Math.round(CALIBRATION_SECONDS - done)} s left`;
  } else {
    phase.textContent = `${of}: loading`;
  }
  progress.value = value;
  seriesProgress.value = (series.runs.length - 1 + value) / series.count;
  run.progress.push(value);
  series.progress.push(seriesProgress.value);
}

// The module's bytes with a custom section of this run's own at the end, so
// that the engine compiles them afresh (see runner.js).
function bytesForThisRun() {
  const name = new TextEncoder().encode('tolvane-run');
  const tag = new TextEncoder().encode(`${++runNumber} ${Date.now()}`);
  const section = new Uint8Array([0, 1 + name.length + tag.length, name.length,
                                  ...name, ...tag]);
  const bytes = new Uint8Array(moduleBytes.length + section.length);
  bytes.set(moduleBytes);
  bytes.set(section, moduleBytes.length);
  return bytes;
}

// A worker for the next run, its module instantiated and its program held
// before the banner; `ready` settles when it is, or with why it cannot be.
function prepare() {
  const worker = new Worker('runner.js');
  const next = {worker, run: null, isReady: false};
  next.ready = new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      if (event.data.ready) {
        next.isReady = true;
        resolve();
      }
      else if (event.data.abort) reject(new Error(event.data.abort));
    };
    worker.onerror = (event) => reject(new Error(event.message));
  });
  next.ready.catch(() => {});
  worker.postMessage({wasm: bytesForThisRun()});
  return next;
}

// The screen stays awake during a series where the browser allows it; a
// browser lets the lock go when the tab is hidden, so it is asked again
// when the tab is back.
async function keepAwake() {
  if (!('wakeLock' in navigator)) {
    window.tolvaneSeries.wakeLock = 'not offered';
    return;
  }
  try {
    const lock = await navigator.wakeLock.request('screen');
    const series = window.tolvaneSeries;
    if (series.done) {
      lock.release();
      return;
    }
    wakeLock = lock;
    series.wakeLock = 'held';
    lock.addEventListener('release', () => {
      if (wakeLock === lock) {
        wakeLock = null;
        series.wakeLock = 'released';
      }
    });
  } catch (error) {
    window.tolvaneSeries.wakeLock = `refused: ${error.name}`;
  }
}

function letSleep() {
  const lock = wakeLock;
  wakeLock = null;
  if (lock) lock.release().catch(() => {});
  if (window.tolvaneSeries.wakeLock === 'held') window.tolvaneSeries.wakeLock = 'released';
}

// A run during which the page was hidden, even for a moment, is not for
// comparing: browsers slow down hidden tabs and their workers.
document.addEventListener('visibilitychange', () => {
  const run = window.tolvaneRun;
  const series = window.tolvaneSeries;
  if (!series || series.done) return;
  if (document.hidden) {
    if (run && !run.done) run.hidden = true;
  } else if (!wakeLock) {
    keepAwake();
  }
});

function chosenRuns() {
  return document.querySelector('input[name="runs"]:checked').value;
}

function setControls(running) {
  startButton.disabled = running;
  stopButton.disabled = !running;
  for (const input of document.querySelectorAll('input[name="runs"]')) input.disabled = running;
}

// A prepared worker for the next Start, or why there is none. A series
// started meanwhile takes the worker as it is and waits for it itself.
async function prepareForStart() {
  const next = prepare();
  prepared = next;
  try {
    await next.ready;
    return true;
  } catch (error) {
    if (prepared === next && !next.run) {
      prepared = null;
      startButton.disabled = true;
      say(`The benchmark could not be loaded: ${error.message}`);
    }
    return false;
  }
}

function startSeries() {
  // A keyboard's focus moves from Start, which a series disables, to Stop.
  const focused = document.activeElement === startButton;
  setControls(true);
  if (focused) stopButton.focus();
  $('result').hidden = true;
  if (location.hash) history.replaceState(null, '', location.pathname + location.search);
  screen.hidden = false;
  const chosen = chosenRuns();
  window.tolvaneSeries = {count: chosen === 'steady' ? STEADY_MOST_RUNS : Number(chosen),
                          steady: chosen === 'steady', runs: [], done: false, complete: false,
                          endedBy: null, date: new Date().toISOString().replace(/\.[0-9]+Z$/, 'Z'),
                          wakeLock: null, progress: [], export: null,
                          startedAt: performance.now()};
  seriesProgress.value = 0;
  keepAwake();
  startRun(prepared);
}

function startRun(next) {
  const series = window.tolvaneSeries;
  prepared = next;
  lines = [''];
  column = 0;
  screen.classList.remove('stopped');
  show(true);
  progress.value = 0;
  const run = {stream: '', chunks: [], done: false, status: null, report: null,
               failure: null, seconds: null, hidden: document.hidden,
               readyAtStart: next.isReady,
               passes: 0, passesDone: null, estimate: null, initializingAt: null,
               testingAt: null, progress: []};
  window.tolvaneRun = run;
  next.run = run;
  series.runs.push(run);
  const of = `run ${series.runs.length} of ${series.count}`;
  say(`Running ${of}: loading the benchmark.`);
  showProgress();
  clearInterval(progressTimer);
  progressTimer = setInterval(showProgress, 250);
  next.ready.then(() => {
    if (prepared !== next) return;
    const started = performance.now();
    run.startedAt = started;
    next.worker.onmessage = (event) => {
      const message = event.data;
      if (message.bytes) {
        const text = String.fromCharCode(...message.bytes);
        const at = performance.now();
        if (message.fd === 1) {
          run.stream += text;
          if (run.initializingAt === null && run.stream.includes('Initializing...\r')) {
            run.initializingAt = at;
            say(`Running ${of}: calibrating, 5 seconds.`);
          }
          if (run.testingAt === null && run.stream.includes('Testing... please wait.\r')) {
            run.testingAt = at;
            say(`Running ${of}: timing the passes.`);
          }
        }
        run.chunks.push({fd: message.fd, text, at: at - started});
        put(message.bytes);
        show(true);
      } else if ('passes' in message) {
        run.passes = message.passes;
        run.passesDone = new Int32Array(message.memory, message.address, 1);
      } else if ('exit' in message) {
        run.status = message.exit;
        run.seconds = (performance.now() - started) / 1000;
        const index = /CPU performance index: (\S+)$/.exec(run.stream);
        run.report = index ? index[1] : null;
        if (message.exit !== 0) run.failure = `The program ended with status ${message.exit}.`;
        else if (!index) run.failure = 'The program wrote no index.';
        endRun(next);
      } else if (message.abort) {
        endRun(next, `The benchmark stopped: ${message.abort}`);
      }
    };
    next.worker.onerror = (event) => endRun(next, `The benchmark stopped: ${event.message}`);
    next.worker.postMessage({start: true});
  }, (error) => endRun(next, `The benchmark stopped: ${error.message}`));
}

// A run's end: the next run of the series, or the series' end. A run that
// failed ends the series.
function endRun(next, failure = null) {
  if (prepared !== next) return;
  next.worker.terminate();
  prepared = null;
  const series = window.tolvaneSeries;
  const run = next.run;
  run.done = true;
  if (failure) {
    run.failure = failure;
    if (run.seconds === null && run.startedAt !== undefined) {
      run.seconds = (performance.now() - run.startedAt) / 1000;
    }
  }
  show(false);
  if (run.failure) {
    endSeries(run.failure);
  } else if (series.runs.length < series.count &&
             !(series.steady && steady(exportOf(series, {complete: true}, null)))) {
    startRun(prepare());
  } else {
    endSeries(null);
  }
}

function endSeries(endedBy) {
  const focused = document.activeElement === stopButton;
  const series = window.tolvaneSeries;
  if (prepared) {
    prepared.worker.terminate();
    prepared = null;
    // A run cut short is no run of the series.
    if (!window.tolvaneRun.done) series.runs.pop();
    window.tolvaneRun.done = true;
    show(false);
  }
  clearInterval(progressTimer);
  letSleep();
  series.complete = endedBy === null;
  series.endedBy = endedBy;
  const measured = series.runs.filter((run) => run.report !== null);
  if (measured.length) {
    const version = /^Tolvane version (\S+)\n/.exec(measured[0].stream);
    showResult({runs: series.runs, complete: series.complete,
                version: version ? version[1] : '', browser: browserName(),
                device: deviceName(), platform: [told.os, told.osVersion].filter(Boolean).join(' '),
                architecture: told.architecture || '',
                cores: String(navigator.hardwareConcurrency || ''), date: today()}, false);
    $('result').scrollIntoView({block: 'start'});
  }
  const middle = measured.length && shownResult.summary.median !== null ?
      fixed(shownResult.summary.median, 0) : 'none';
  const ran = series.runs.length;
  if (series.complete) {
    progress.value = 1;
    seriesProgress.value = 1;
    const seconds = ((performance.now() - series.startedAt) / 1000).toFixed(1);
    phase.textContent = `Finished ${ran === 1 ? 'the run' : `${ran} runs`} in ${seconds} s`;
    const fit = measured.length ? shownResult.summary.count : 0;
    say(ran === 1 ? `Finished: CPU performance index ${middle}.` :
        `Finished: CPU performance index ${middle}, the median of ${fit} ` +
        `${fit === 1 ? 'run' : 'runs'} fit for comparing.`);
  } else {
    // Nothing is under way any more: the run's bar empties, the series'
    // shows the runs kept, and the console marks where the run was cut.
    progress.value = 0;
    seriesProgress.value = series.runs.length / series.count;
    phase.textContent = `Stopped after ${series.runs.length} of ${series.count} ` +
                        `${series.count === 1 ? 'run' : 'runs'}`;
    screen.classList.add('stopped');
    const kept = measured.length === 0 ? 'no result' :
        `kept ${measured.length === 1 ? 'the run' : `the ${measured.length} runs`} done`;
    say(`${endedBy.replace(/\.$/, '')}; ${kept}.`);
  }
  series.done = true;
  setControls(false);
  // The keyboard's focus goes back to Start without taking the result out
  // of view.
  if (focused) startButton.focus({preventScroll: true});
  prepareForStart();
}

startButton.addEventListener('click', startSeries);
stopButton.addEventListener('click', () => endSeries('Stopped'));

// A host that sends no isolating headers gets them from sw.js: registered,
// it takes control of the page, which then reloads once. A worker that is
// already active but does not control the page was passed by the browser
// (a reload with Shift held): a plain reload goes through it again. The
// page reloads itself once a visit, so that a browser that isolates nothing
// cannot make it reload for ever.
async function isolate() {
  if (self.crossOriginIsolated) {
    sessionStorage.removeItem('tolvane-reloaded');
    return 'isolated';
  }
  if (!('serviceWorker' in navigator)) return 'no service worker';
  if (sessionStorage.getItem('tolvane-reloaded')) return 'not isolated by its reload';
  const before = await navigator.serviceWorker.getRegistration();
  await navigator.serviceWorker.register('sw.js');
  await navigator.serviceWorker.ready;
  if (!navigator.serviceWorker.controller && !before?.active) {
    await new Promise((resolve) =>
        navigator.serviceWorker.addEventListener('controllerchange', resolve, {once: true}));
  }
  sessionStorage.setItem('tolvane-reloaded', '1');
  location.reload();
  return new Promise(() => {});
}

(async () => {
  const asked = new URLSearchParams(location.search).get('runs');
  if (RUN_CHOICES.includes(asked)) {
    document.querySelector(`input[name="runs"][value="${asked}"]`).checked = true;
  }
  let shared = false;
  if (new URLSearchParams(location.hash.slice(1)).has('s')) {
    shared = openComparisonLink(location.hash);
  } else if (location.hash) {
    const {result, error} = readLink(location.hash);
    if (result) {
      showResult(result, true);
      shared = true;
    } else {
      refuse(error);
    }
  }
  const platformTold = askThePlatform();
  let isolation;
  try {
    isolation = await isolate();
  } catch (error) {
    say(`The page could not start its service worker: ${error.message}`);
    return;
  }
  if (isolation === 'not isolated by its reload') {
    say('The page could not isolate itself, which the benchmark needs: reload it ' +
        'normally, without holding Shift.');
    return;
  }
  if (isolation !== 'isolated') {
    say('This browser cannot run the benchmark here: it needs WebAssembly ' +
        'threads, which a page gets over HTTPS (or from localhost) in a ' +
        'browser with service workers.');
    return;
  }
  const response = await fetch('tolvane.wasm');
  if (!response.ok) {
    say(`The benchmark could not be loaded: ${response.status} ${response.statusText}`);
    return;
  }
  moduleBytes = new Uint8Array(await response.arrayBuffer());
  await platformTold;
  if (!(await prepareForStart())) return;
  startButton.disabled = false;
  if (!shared) say('Ready: press Start.');
  window.tolvaneReady = true;
})();
