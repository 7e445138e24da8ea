// SPDX-License-Identifier: MIT
// The page's verdict against the table of cases that tolvane-runs passes
// too, and against tolvane-runs itself on the same files:
//   node verdict_test.mjs VERDICT.js CASES.json TOLVANE_RUNS
// Every word must be the same as the table's; a figure may differ from the
// table's only in its last bits, as a figure worked out by hand is written
// to fewer digits, and must be tolvane-runs' to the bit.
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

const [modulePath, casesPath, tolvaneRuns] = process.argv.slice(2);
const {summarize, compare, fixed, MOST_RUNS, FEWEST_RUNS} =
    await import(pathToFileURL(resolve(modulePath)).href);
const cases = JSON.parse(readFileSync(casesPath, 'utf8'));
let failures = 0;

function fail(name, what) {
  console.error(`${name}: ${what}`);
  ++failures;
}

function sameFigure(got, expected) {
  if (got === null || expected === null) return got === expected;
  return typeof got === 'number' && Math.abs(got - expected) <= 1e-9 * Math.abs(expected);
}

function check(name, got, expected) {
  for (const [key, value] of Object.entries(expected)) {
    if (typeof value === 'number' || value === null) {
      if (!sameFigure(got[key], value)) fail(name, `${key} ${got[key]}, expected ${value}`);
    } else if (JSON.stringify(got[key]) !== JSON.stringify(value)) {
      fail(name, `${key} ${JSON.stringify(got[key])},\n  expected ${JSON.stringify(value)}`);
    }
  }
}

// As the table writes a run: a number is a clean run with that index.
function runOf(run) {
  const clean = {index: null, report: null, seconds: 20, exit_status: 0, warnings: [],
                 comparable: true, failure: null};
  if (typeof run === 'number') return {...clean, index: run, report: String(run)};
  return {...clean, ...run};
}

const seriesOf = (entry) => ({
  format: 'tolvane-series', version: 2, source: 'tolvane-runs', date: '2026-12-25T21:00:00Z',
  complete: true, ended_by: null, program: {version: '2.3', build: 'static', path: null},
  machine: {processor: null, logical_cpus: null, architecture: null, os: null, os_version: null,
            virtual_machine: null},
  summary: {}, ...entry, runs: entry.runs.map(runOf)});

// What tolvane-runs says of the same series, read from files.
const folder = mkdtempSync(join(tmpdir(), 'verdict-'));
function fileOf(name, series) {
  const path = join(folder, `${name}.json`);
  writeFileSync(path, JSON.stringify(series));
  return path;
}
function tolvaneRunsSays(name, command, ...files) {
  const words = [command, '--format', 'json', ...files];
  const result = spawnSync(tolvaneRuns, words, {encoding: 'utf8'});
  if (result.status !== 0 && result.status !== 3) {
    fail(name, `tolvane-runs ${words.join(' ')}: status ${result.status}: ${result.stderr}`);
    return null;
  }
  return JSON.parse(result.stdout);
}
function sameAsTolvaneRuns(name, got, said, keys) {
  for (const [key, theirs] of keys) {
    if (got[key] !== said[theirs]) fail(name, `${key} ${got[key]}, tolvane-runs ${said[theirs]}`);
  }
}

if (cases.series.length === 0 || cases.compare.length === 0) fail(casesPath, 'no cases');
if (MOST_RUNS !== cases.limits.most_runs || FEWEST_RUNS !== cases.limits.fewest_runs) {
  fail('limits', `${MOST_RUNS} and ${FEWEST_RUNS} runs, not the table's`);
}
for (const entry of cases.series) {
  const series = seriesOf(entry);
  const summary = summarize(series);
  check(entry.name, summary, entry.expect);
  const said = tolvaneRunsSays(entry.name, 'table', fileOf(entry.name, series));
  if (said) {
    sameAsTolvaneRuns(entry.name, summary, said[0],
                      [['count', 'runs'], ['median', 'median'], ['low', 'low'], ['high', 'high'],
                       ['plusMinus', 'plus_minus_percent'], ['spread', 'spread_percent'],
                       ['fit', 'fit']]);
    check(entry.name, summary, {flags: said[0].flags});
  }
}
for (const entry of cases.compare) {
  const comparison = compare(seriesOf(entry.a), seriesOf(entry.b));
  check(entry.name, comparison, entry.expect);
  const said = tolvaneRunsSays(entry.name, 'compare', fileOf(`${entry.name}-a`, seriesOf(entry.a)),
                               fileOf(`${entry.name}-b`, seriesOf(entry.b)));
  if (said) {
    sameAsTolvaneRuns(entry.name, comparison, said,
                      [['verdict', 'verdict'], ['text', 'text'], ['shift', 'shift'], ['low', 'low'],
                       ['high', 'high'], ['p', 'p']]);
  }
}

// Beyond the table: seeded series of skewed runs, 6 to 40 of them, with
// ties, compared by both; every figure and word the same.
let state = 20261225;
const uniform = () => {
  state = (state * 1103515245 + 12345) % 2147483648;
  return state / 2147483648;
};
const drawn = (speed) => {
  const n = 6 + Math.floor(uniform() * 35);
  const runs = [];
  for (let i = 0; i < n; ++i) {
    const slow = uniform() < 0.1 ? 0.88 : 1;
    runs.push(Math.round(speed * slow * (1 + 0.03 * (uniform() - 0.5)) / 10) * 10);
  }
  return {runs};
};
for (let i = 0; i < 60; ++i) {
  const a = seriesOf(drawn(5000));
  const b = seriesOf(drawn(5000 * (1 + 0.01 * (i % 5))));
  const name = `Drawn${i}`;
  const said = tolvaneRunsSays(name, 'compare', fileOf(`${name}-a`, a), fileOf(`${name}-b`, b));
  if (said) {
    const comparison = compare(a, b);
    sameAsTolvaneRuns(name, comparison, said,
                      [['verdict', 'verdict'], ['text', 'text'], ['shift', 'shift'], ['low', 'low'],
                       ['high', 'high'], ['p', 'p'], ['percent', 'percent'],
                       ['lowPercent', 'low_percent'], ['highPercent', 'high_percent']]);
    sameAsTolvaneRuns(name, summarize(b), said.b,
                      [['median', 'median'], ['low', 'low'], ['high', 'high'],
                       ['spread', 'spread_percent'], ['plusMinus', 'plus_minus_percent']]);
  }
}
rmSync(folder, {recursive: true});
// C's printf, which tolvane-runs writes with, takes an exact half to the
// even digit.
for (const [value, digits, text] of [[0.25, 1, '0.2'], [0.75, 1, '0.8'], [-0.25, 1, '-0.2'],
                                     [2.5, 0, '2'], [3.5, 0, '4'], [0.03125, 4, '0.0312'],
                                     [0.35, 1, '0.3'], [-0, 1, '0.0'], [-0.04, 1, '-0.0']]) {
  if (fixed(value, digits) !== text) {
    fail('fixed', `${value} to ${digits} digits: ${fixed(value, digits)}, not ${text}`);
  }
}
if (failures > 0) {
  console.error(`${failures} failed`);
  process.exit(1);
}
console.log(`${cases.series.length} series and ${cases.compare.length} comparisons as the table says`);
