// SPDX-License-Identifier: MIT
// The page's pure modules under Node.js: links read and refused, series
// files read and refused, the copied line, CSV and the chart's SVG.
//   node page_modules_test.mjs WEB_DIR
import {resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {check, failures} from './checks.mjs';

const web = pathToFileURL(resolve(process.argv[2]) + '/').href;
const {readLink, linkOf, readSeriesFile, exportOf, steady} = await import(`${web}series.js`);
const {summarize} = await import(`${web}verdict.js`);
const {resultLine, csvOf, isolated} = await import(`${web}format.js`);
const {chartOf} = await import(`${web}chart.js`);

// Links that are read, with what they carry.
const good = readLink('#v=1&index=5301,4265,NaN&hidden=2&complete=0&version=2.3&cores=8' +
                      '&browser=Chromium%20156&date=2026-12-24');
check(good.result && good.result.runs.map((r) => `${r.report}${r.hidden ? 'h' : ''}`).join() ===
      '5301,4265h,NaN' && !good.result.complete && good.result.cores === '8' &&
      good.result.browser === 'Chromium 156', `a good link reads as ${JSON.stringify(good)}`);
// A link written before links had a format version is of the first.
check(readLink('#index=4000').result?.runs.length === 1, 'a link without v= is refused');
// Written and read back, a result is the same.
const back = readLink(linkOf(good.result));
check(JSON.stringify(back.result) === JSON.stringify(good.result),
      `a link read back: ${JSON.stringify(back)}`);

// Links refused, each with its reason.
for (const [fragment, why] of [
  ['#v=2&index=4000', /format 2/],
  ['#v=1.0&index=4000', /format 1\.0/],
  ['#v=1', /no runs/],
  ['#index=' + Array.from({length: 16}, (_, i) => i + 1).join(), /16 runs, and a link carries at most 15/],
  ['#index=-4000', /whole number/],
  ['#index=4e3', /whole number/],
  ['#index=0x10', /whole number/],
  ['#index=4000,', /whole number/],
  ['#index=1234567890123', /whole number/],
  ['#index=4000&browser=%E0%A4%A', /broken %-escape/],
  ['#index=4000%zz', /broken %-escape/],
  ['#index=4000,4001&hidden=1e0', /hidden runs/],
  ['#index=4000,4001&hidden=0x1', /hidden runs/],
  ['#index=4000,4001&hidden=01', /hidden runs/],
  ['#index=4000,4001&hidden=3', /hidden runs/],
  ['#index=4000,4001&hidden=0', /hidden runs/],
  ['#index=4000&complete=yes', /complete/],
  ['#index=4000&cores=99999', /cores/],
  ['#index=4000&cores=8.0', /cores/],
  ['#index=4000&version=2.3%3Cb%3E', /version/],
  ['#index=4000&date=24.12.2026', /date/],
]) {
  const {result, error} = readLink(fragment);
  check(!result && why.test(error) && /^The link is refused: [^\n]+\.$/.test(error),
        `${fragment}: ${error ?? JSON.stringify(result)}`);
}

// Series files: the page's own, tolvane-runs', and refused ones.
const runsFile = {
  format: 'tolvane-series', version: 1, source: 'tolvane-runs', date: '2026-12-24T21:50:00Z',
  complete: true, ended_by: null, program: {version: '2.3', build: 'static', path: '/usr/bin/tolvane'},
  machine: {processor: 'AMD Ryzen 7 5800X', logical_cpus: 16, architecture: 'x86_64', os: 'Debian',
            os_version: '12', kernel: '6.1.0', virtual_machine: false},
  runs: [4409, 4500, 4450].map((index) => ({index, report: String(index), seconds: 21.5,
                                            exit_status: 0, warnings: [], comparable: true})),
  summary: {runs: 3, median: 4450, min: 4409, max: 4500, mean: 4453, ci95_low: 4340,
            ci95_high: 4566, cv_percent: 1, flags: []},
};
const text = (value) => JSON.stringify(value);
check(readSeriesFile(text(runsFile), 'server.json').series?.machine.processor === 'AMD Ryzen 7 5800X',
      'a tolvane-runs file is refused');
const pageSeries = {date: '2026-12-24T21:50:00Z', endedBy: null, runs: [
  {report: '4586', chunks: [], seconds: 30.1234, status: 0, failure: null, hidden: false},
  {report: 'NaN', chunks: [{fd: 2, text: 'a warning\n'}], seconds: 30, status: 0, failure: null,
   hidden: true}]};
const pageResult = {runs: pageSeries.runs, complete: true, version: '2.3'};
const pageFile = exportOf(pageSeries, pageResult, runsFile.machine);
check(pageFile.version === 2 && pageFile.runs[1].index === null &&
      pageFile.runs[1].warnings[0] === 'a warning' &&
      !pageFile.runs[1].comparable && pageFile.runs[0].seconds === 30.123,
      `the page's export: ${text(pageFile.runs)}`);
// The saved summary is the verdict's of the saved runs, as tolvane-runs
// writes it: one run fit (run 2 warned), so a median and no interval, and
// the flags as
// {code, text}.
check(text(pageFile.summary) === text({
  runs: 1, median: 4586, low: null, high: null, plus_minus_percent: null, spread_percent: null,
  min: 4586, max: 4586, fit: false, flags: summarize(pageFile).flags}) &&
      pageFile.summary.flags.map((flag) => flag.code).join() === 'warned,too-few',
      `the page's saved summary: ${text(pageFile.summary)}`);
const sixRuns = {date: '2026-12-24T21:50:00Z', endedBy: null, runs: [4990, 5000, 5010, 5020, 5030,
  5100].map((index) => ({report: String(index), chunks: [], seconds: 30, status: 0, failure: null,
                         hidden: false}))};
const sixFile = exportOf(sixRuns, {complete: true, version: '2.3'}, runsFile.machine);
check(text(sixFile.summary) === text({
  runs: 6, median: 5015, low: 4990, high: 5100, plus_minus_percent: 110 / 2 / 5015 * 100,
  spread_percent: 1.4826 * 15 / 5015 * 100, min: 4990, max: 5100, fit: true, flags: []}),
      `six runs' saved summary: ${text(sixFile.summary)}`);
check(readSeriesFile(text(pageFile), 'page.json').series?.source === 'page',
      `the page's own file is refused: ${readSeriesFile(text(pageFile), 'page.json').error}`);
const altered = (change) => {
  const copy = structuredClone(runsFile);
  change(copy);
  return text(copy);
};
for (const [file, why] of [
  ['{"format": "tolvane-series", ', /not JSON/],
  ['[]', /not a Tolvane series/],
  [altered((f) => { f.format = 'other'; }), /not a Tolvane series/],
  [altered((f) => { f.version = 3; }), /version 3.*up to version 2/],
  [altered((f) => { f.version = 1.5; }), /not a whole number/],
  [altered((f) => { f.source = 'elsewhere'; }), /source/],
  [altered((f) => { f.machine.logical_cpus = '16'; }), /logical_cpus/],
  [altered((f) => { f.runs = []; }), /1 to 100 runs, and has 0/],
  [altered((f) => { f.runs = Array(101).fill(f.runs[0]); }), /1 to 100 runs, and has 101/],
  [altered((f) => { f.runs[1].index = 4501; }), /run 2 is malformed/],
  [altered((f) => { f.runs[2].index = -1; f.runs[2].report = '-1'; }), /run 3 is malformed/],
  [altered((f) => { f.runs[0].warnings = [1]; }), /run 1 is malformed/],
  [altered((f) => { delete f.runs[0].seconds; }), /run 1 is malformed/],
  [' '.repeat(5 * 1024 * 1024), /larger/],
]) {
  const {series, error} = readSeriesFile(file, 'x.json');
  check(!series && why.test(error) && /^x\.json is refused: [^\n]+\.$/.test(error),
        `${file.slice(0, 60)}: ${error ?? 'read'}`);
}

// The copied line: with no index it still says what it has, and a link's
// right-to-left override reorders nothing outside its fact.
const noIndex = readLink('#index=NaN,Inf&browser=%E2%80%AEevil').result;
noIndex.summary = summarize({complete: true, runs: []});
const line = resultLine(noIndex);
check(line.includes('CPU performance index none, no index from 2 runs') &&
      line.includes('\u2068\u202eevil\u2069, unknown device'), `the line with no index: ${line}`);
check(isolated('Chromium 156') === 'Chromium 156', 'plain text is isolated');

check(csvOf([['a,b', 'say "hi"', '=1+2', '-12.5', null], ['x\ny', 5]]) ===
      '"a,b","say ""hi""",\'=1+2,-12.5,\r\n"x\ny",5\r\n', `CSV: ${JSON.stringify(csvOf([['a,b']]))}`);

// "Until steady" on recorded indices: it stops at the first run whose
// median's interval is within 2 %, never before 6 runs fit for comparing,
// and a series that never settles runs to the most.
const recorded = (indices, hidden = -1) => ({runs: indices.map((index, i) => ({
  index, report: String(index), seconds: 30, exit_status: 0, warnings: [], comparable: true,
  hidden: i === hidden}))});
const stopsAfter = (indices, hidden) =>
  indices.findIndex((_, i) => steady(recorded(indices.slice(0, i + 1), hidden))) + 1;
for (const [indices, hidden, after] of [
  // Within 0.6 % from the start: the fewest runs.
  [[5000, 5050, 4990, 5020, 5010, 5030, 5000], -1, 6],
  // The same with a hidden run: it does not count.
  [[5000, 5050, 4990, 5020, 5010, 5030, 5000], 2, 7],
  // Run 11 still leaves 4800 to 5300 (+-5.0 %); run 12 makes it 4950 to
  // 5100 (+-1.5 %).
  [[5000, 4600, 5400, 5100, 4800, 5300, 5050, 4950, 5010, 4990, 5020, 5000, 4980], -1, 12],
  // Never within 2 %: 0, no run stops it.
  [[4000, 5000, 6000, 4500, 5500, 4200, 5800, 4100, 5900, 4300, 5700, 4400, 5600, 4600, 5400],
   -1, 0],
]) {
  check(stopsAfter(indices, hidden) === after,
        `until steady on ${indices}: stops after ${stopsAfter(indices, hidden)}, not ${after}`);
}

// The chart: fastest first, a dot a run, a hostile label as text.
const svg = chartOf([
  {label: 'slow', values: [100, 110, 120], median: 110, low: 95, high: 125},
  {label: '<img src=x onerror=alert(1)>&', values: [300, 310], median: 305, low: null, high: null},
  {label: 'none', values: [], median: null, low: null, high: null},
], 360);
check(svg.indexOf('&lt;img src=x') < svg.indexOf('>slow<') && svg.indexOf('>slow<') < svg.indexOf('>none<') &&
      !svg.includes('<img') && (svg.match(/<circle/g) ?? []).length === 5 &&
      (svg.match(/class="median"/g) ?? []).length === 2 &&
      (svg.match(/class="interval"/g) ?? []).length === 1 && /width="360"/.test(svg),
      `the chart: ${svg}`);
check(/^<svg[^>]*>.*<\/svg>$/s.test(chartOf([{label: 'one', values: [5], median: 5, low: null,
                                             high: null}], 300)) &&
      !chartOf([{label: 'one', values: [5], median: 5, low: null, high: null}], 300).includes('NaN'),
      'a chart of one run');

process.exit(failures === 0 ? 0 : 1);
