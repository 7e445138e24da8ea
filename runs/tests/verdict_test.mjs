// SPDX-License-Identifier: MIT
// The page's verdict against the table of cases that tolvane-runs passes
// too: node verdict_test.mjs VERDICT.js CASES.json
// Every word must be the same; a figure may differ from the table's only in
// its last bits, as a figure worked out by hand is written to fewer digits.
import {readFileSync} from 'node:fs';
import {pathToFileURL} from 'node:url';
import {resolve} from 'node:path';

const [modulePath, casesPath] = process.argv.slice(2);
const {summarize, compare, fixed} = await import(pathToFileURL(resolve(modulePath)).href);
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

const seriesOf = (entry) => ({format: 'tolvane-series', version: 1, complete: true,
                              ...entry, runs: entry.runs.map(runOf)});

if (cases.series.length === 0 || cases.compare.length === 0) fail(casesPath, 'no cases');
for (const entry of cases.series) {
  check(entry.name, summarize(seriesOf(entry)), entry.expect);
}
for (const entry of cases.compare) {
  check(entry.name, compare(seriesOf(entry.a), seriesOf(entry.b)), entry.expect);
}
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
