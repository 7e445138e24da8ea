// SPDX-License-Identifier: MIT
// The page's pure modules under Node.js: links read and refused, series
// files read and refused, the copied line, CSV and the chart's SVG.
//   node page_modules_test.mjs WEB_DIR
import {resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {check, failures} from './checks.mjs';

const web = pathToFileURL(resolve(process.argv[2]) + '/').href;
const {readLink, linkOf, readSeriesFile, summarize, exportOf} = await import(`${web}series.js`);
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
  ['#index=1,2,3,4,5,6,7,8,9,10,11', /11 runs/],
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
pageResult.summary = summarize(pageResult.runs);
const pageFile = exportOf(pageSeries, pageResult, runsFile.machine);
check(pageFile.runs[1].index === null && pageFile.runs[1].warnings[0] === 'a warning' &&
      !pageFile.runs[1].comparable && pageFile.runs[0].seconds === 30.123,
      `the page's export: ${text(pageFile.runs)}`);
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
  [altered((f) => { f.version = 2; }), /version 2.*up to version 1/],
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
noIndex.summary = summarize(noIndex.runs);
const line = resultLine(noIndex);
check(line.includes('CPU performance index none, no index from 2 runs') &&
      line.includes('\u2068\u202eevil\u2069, unknown device'), `the line with no index: ${line}`);
check(isolated('Chromium 156') === 'Chromium 156', 'plain text is isolated');

check(csvOf([['a,b', 'say "hi"', '=1+2', '-12.5', null], ['x\ny', 5]]) ===
      '"a,b","say ""hi""",\'=1+2,-12.5,\r\n"x\ny",5\r\n', `CSV: ${JSON.stringify(csvOf([['a,b']]))}`);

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
