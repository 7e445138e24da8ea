// SPDX-License-Identifier: MIT
// The comparison: series opened from files, links or this browser's own
// runs, side by side in a chart, their medians, the facts of each machine,
// what makes each unfit for comparing, each run in detail, and the view
// exported as CSV, SVG or a link. Nothing leaves the page.
import {chartOf} from './chart.js';
import {csvOf} from './format.js';
import {LINK_FORMAT, MOST_FILE_RUNS, indexOf, linkOf, readLink, readSeriesFile, shown}
    from './series.js';
import {compare, fixed, summarize} from './verdict.js';

const $ = (id) => document.getElementById(id);
// Browsers and the services that carry links take addresses of a few
// thousand characters; a longer comparison is saved as CSV instead.
export const LONGEST_LINK = 8000;

// Each series shown: {label, series (in the file's form), summary (its
// verdict), fromLink (whether its runs' lengths and warnings are unknown)}.
const shownSeries = [];

// Why a link or a file was refused, in one sentence, where the visitor
// looks: above the page for the page's own address, in the comparison for
// what was opened there. The page goes on.
export function refuse(why, where = 'notice') {
  const notice = $(where);
  notice.textContent = why;
  notice.hidden = false;
}

// A file for the visitor to keep, downloaded as a link to it would be.
export function download(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], {type}));
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.download = name;
  anchor.hidden = true;
  document.body.append(anchor);
  anchor.click();
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// A shared result in the file's form, with what a link cannot carry left
// unknown.
export function seriesOfLink(result) {
  return {
    format: 'tolvane-series', version: 1, source: 'page', date: result.date, complete: result.complete,
    ended_by: null, program: {version: result.version || null, build: 'webassembly'},
    machine: {processor: result.processor || null, logical_cpus: result.cores ? Number(result.cores) : null,
              architecture: result.architecture || null, os: result.platform || null,
              os_version: null, virtual_machine: null, browser: result.browser || null},
    runs: result.runs.map((run, i) => ({index: indexOf(run.report), report: run.report,
                                        seconds: 0, exit_status: 0, warnings: [],
                                        comparable: !run.hidden, first: i === 0,
                                        hidden: run.hidden})),
  };
}

// A series as a link carries it: its runs' indices and the machine's facts.
function linkResultOf(series) {
  const m = series.machine;
  return {
    runs: series.runs.map((run) => ({report: run.report, hidden: Boolean(run.hidden)})),
    complete: series.complete, version: series.program.version ?? '',
    browser: (m.browser ?? '').slice(0, 100),
    platform: [m.os, m.os_version].filter(Boolean).join(' ').slice(0, 100),
    architecture: (m.architecture ?? '').slice(0, 100),
    cores: m.logical_cpus === null ? '' : String(m.logical_cpus),
    date: /^[0-9]{4}-[0-9]{2}-[0-9]{2}/.test(series.date) ? series.date.slice(0, 10) : '',
    processor: (m.processor ?? '').slice(0, 100),
  };
}

function keep(series, label, fromLink) {
  shownSeries.push({label: label.slice(0, 200), series, summary: summarize(series), fromLink});
}

export function addToComparison(series, label, fromLink = false) {
  keep(series, label, fromLink);
  render();
  $('compare').scrollIntoView({block: 'start'});
}

// A single result's link (or its fragment) into the comparison; false when
// it is refused, with the reason told.
export function addLinkToComparison(text) {
  const fragment = text.includes('#') ? text.slice(text.indexOf('#')) : '';
  if (!fragment) {
    refuse('The link is refused: it has no result after its "#".', 'compare-notice');
    return false;
  }
  const {result, error} = readLink(fragment);
  if (error) {
    refuse(error, 'compare-notice');
    return false;
  }
  addToComparison(seriesOfLink(result), `Link: ${result.browser || 'a browser'}, ` +
                                        `${result.date || 'undated'}`, true);
  return true;
}

// A comparison's link: each series a result's fragment of its own, in
// order. Opens all of them or none; false when it is refused.
export function openComparisonLink(fragment) {
  const params = new URLSearchParams(fragment.replace(/^#/, ''));
  if (params.get('v') !== String(LINK_FORMAT)) {
    refuse(`The link is refused: it is not of format ${LINK_FORMAT}, which this page reads.`);
    return false;
  }
  const opened = [];
  for (const [i, part] of params.getAll('s').entries()) {
    const {result, error} = readLink(part, MOST_FILE_RUNS);
    if (error) {
      refuse(`Series ${i + 1} of the comparison: ${error}`);
      return false;
    }
    opened.push([seriesOfLink(result), params.getAll('label')[i] ??
                                       `Series ${i + 1}, ${result.date || 'undated'}`]);
  }
  for (const [series, label] of opened) keep(series, label, true);
  render();
  return true;
}

// The link that reopens the comparison, or null when it would be longer
// than a link can practically be.
export function comparisonLink() {
  const params = new URLSearchParams();
  params.set('v', String(LINK_FORMAT));
  for (const entry of shownSeries) {
    params.append('s', linkOf(linkResultOf(entry.series)).slice(1));
    params.append('label', entry.label);
  }
  const link = `${location.origin}${location.pathname}#${params}`;
  return link.length <= LONGEST_LINK ? link : null;
}

async function openFiles(files) {
  $('compare-notice').hidden = true;
  for (const file of files) {
    const {series, error} = readSeriesFile(await file.text(), file.name);
    if (error) refuse(error, 'compare-notice');
    else addToComparison(series, file.name.replace(/\.json$/i, ''));
  }
}

// The facts of a machine, in the rows of the facts table.
const FACT_ROWS = [
  ['Processor', (s) => s.machine.processor],
  ['Logical cores', (s) => s.machine.logical_cpus],
  ['Architecture', (s) => s.machine.architecture],
  ['Operating system', (s) => [s.machine.os, s.machine.os_version].filter(Boolean).join(' ')],
  ['Virtual machine', (s) => (s.machine.virtual_machine === null ? null :
                              s.machine.virtual_machine ? 'yes' : 'no')],
  ['Browser', (s) => s.machine.browser],
  ['Program', (s) => `Tolvane ${s.program.version ?? 'of unknown version'}, ${s.program.build}`],
  ['Measured by', (s) => (s.source === 'page' ? 'the page' : 'tolvane-runs')],
  ['Date', (s) => s.date],
  ['Complete', (s) => (s.complete ? 'yes' : `no: ${s.ended_by ?? 'ended early'}`)],
];

const cell = (tag, text) => {
  const element = document.createElement(tag);
  // A file's or a link's words, kept from reordering what is around them.
  const words = document.createElement('bdi');
  words.textContent = text;
  element.append(words);
  return element;
};
const known = (value) => (value === null || value === undefined || value === '' ? 'unknown' :
                          String(value));

const figure = (value) => (value === null ? 'none' : fixed(value, Number.isInteger(value) ? 0 : 1));
const intervalOf = (summary) => (summary.low === null ? 'none' :
                                 `${figure(summary.low)} to ${figure(summary.high)}`);

// The runs of a series, one a row, with its first, worst and median run.
function detailsOf(entry) {
  const details = document.createElement('details');
  const summary = cell('summary', entry.label);
  summary.prepend('Every run of ');
  const indices = entry.series.runs.map((run) => run.index).filter((v) => v !== null);
  const first = entry.series.runs[0].index;
  const line = document.createElement('p');
  line.textContent = `First run ${first === null ? 'no index' : shown(first)}, worst ` +
      `${indices.length ? shown(Math.min(...indices)) : 'none'}, median of the runs fit ` +
      `for comparing ${figure(entry.summary.median)}.`;
  const table = document.createElement('table');
  const head = document.createElement('tr');
  for (const title of ['Run', 'Index', 'Length', 'Warnings', 'Hidden tab']) {
    head.append(cell('th', title));
  }
  table.append(head);
  entry.series.runs.forEach((run, i) => {
    const row = document.createElement('tr');
    row.append(cell('td', String(i + 1) + (i === 0 ? ' (first)' : '')),
               cell('td', run.index === null ? `no index (${run.report ?? 'no report'})` :
                                               shown(run.index)),
               cell('td', entry.fromLink ? 'unknown' : `${run.seconds.toFixed(1)} s`),
               cell('td', entry.fromLink ? 'unknown' :
                          run.warnings.length ? run.warnings.join(' ') : 'none'),
               cell('td', run.hidden === undefined ? 'not a page\'s run' :
                          run.hidden ? 'yes: not for comparing' : 'no'));
    table.append(row);
  });
  const scroller = document.createElement('div');
  scroller.className = 'scroller';
  scroller.append(table);
  details.append(summary, line, scroller);
  return details;
}

// The chart at the width it is shown, its text at the page's size.
function drawChart() {
  const width = Math.max(260, Math.min(800, $('chart').clientWidth || 600));
  $('chart').innerHTML = chartOf(shownSeries.map((entry) => ({
    label: entry.label, values: entry.series.runs.map((run) => run.index).filter((v) => v !== null),
    median: entry.summary.median, low: entry.summary.low, high: entry.summary.high,
  })), width);
}
new ResizeObserver(() => {
  if (shownSeries.length) drawChart();
}).observe($('compare'));

function render() {
  const any = shownSeries.length > 0;
  $('compared').hidden = !any;
  if (!any) return;
  const ordered = [...shownSeries].sort((a, b) => (b.summary.median ?? -1) -
                                                  (a.summary.median ?? -1));
  drawChart();
  const medians = $('medians');
  medians.replaceChildren(medians.caption);
  const top = document.createElement('tr');
  for (const title of ['Series', 'Median', 'Its 95 % interval', 'Runs fit for comparing']) {
    top.append(cell('th', title));
  }
  medians.append(top);
  for (const entry of ordered) {
    const row = document.createElement('tr');
    row.append(cell('th', entry.label),
               cell('td', figure(entry.summary.median)),
               cell('td', intervalOf(entry.summary)),
               cell('td', `${entry.summary.count} of ${entry.series.runs.length}`));
    medians.append(row);
  }
  const facts = $('facts');
  facts.replaceChildren(facts.caption);
  const names = document.createElement('tr');
  names.append(cell('th', 'Fact'));
  for (const entry of shownSeries) names.append(cell('th', entry.label));
  facts.append(names);
  for (const [name, factOf] of FACT_ROWS) {
    const values = shownSeries.map((entry) => known(factOf(entry.series)));
    const differs = new Set(values).size > 1;
    const row = document.createElement('tr');
    if (differs) row.className = 'differs';
    row.append(cell('th', differs ? `${name} (differs)` : name),
               ...values.map((value) => cell('td', value)));
    facts.append(row);
  }
  $('flags').replaceChildren(...shownSeries.map((entry) => {
    const words = cell('p', entry.label);
    words.append(entry.summary.flags.length ?
                 `: ${entry.summary.flags.map((flag) => flag.text).join('; ')}.` :
                 ': nothing makes it unfit for comparing.');
    return words;
  }));
  $('details').replaceChildren(...shownSeries.map(detailsOf));
  $('comparison-link').textContent = '';
  for (const [pick, chosen] of [['pick-a', 0], ['pick-b', 1]]) {
    const select = $(pick);
    const was = select.selectedIndex;
    select.replaceChildren(...shownSeries.map((entry, i) => {
      const option = document.createElement('option');
      option.value = String(i);
      option.textContent = `${i + 1}: ${entry.label}`;
      return option;
    }));
    select.selectedIndex = was >= 0 && was < shownSeries.length ? was :
        Math.min(chosen, shownSeries.length - 1);
  }
  showVerdict();
}

// Two series, A and B, in the words that tolvane-runs compare uses.
function showVerdict() {
  const a = shownSeries[$('pick-a').selectedIndex];
  const b = shownSeries[$('pick-b').selectedIndex];
  $('verdict').textContent = a === b ? 'Pick two different series.' :
      compare(a.series, b.series).text;
}
$('pick-a').addEventListener('change', showVerdict);
$('pick-b').addEventListener('change', showVerdict);

function csvOfComparison() {
  const rows = [['series', 'processor', 'logical_cpus', 'os', 'browser', 'program', 'run',
                 'index', 'report', 'seconds', 'hidden', 'comparable']];
  for (const entry of shownSeries) {
    const s = entry.series;
    s.runs.forEach((run, i) => rows.push([
      entry.label, s.machine.processor, s.machine.logical_cpus,
      [s.machine.os, s.machine.os_version].filter(Boolean).join(' '), s.machine.browser,
      s.program.version, i + 1, run.index, run.report, run.seconds, run.hidden ?? null,
      run.comparable]));
  }
  return csvOf(rows);
}

$('open-files').addEventListener('click', () => $('files').click());
$('files').addEventListener('change', async () => {
  await openFiles([...$('files').files]);
  $('files').value = '';
});
const dropZone = $('compare');
dropZone.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropZone.classList.add('dropping');
});
dropZone.addEventListener('dragleave', () => dropZone.classList.remove('dropping'));
dropZone.addEventListener('drop', (event) => {
  event.preventDefault();
  dropZone.classList.remove('dropping');
  openFiles([...event.dataTransfer.files]);
});
$('add-link').addEventListener('submit', (event) => {
  event.preventDefault();
  $('compare-notice').hidden = true;
  if (addLinkToComparison($('link-text').value.trim())) $('link-text').value = '';
});
$('export-csv').addEventListener('click', () =>
  download('tolvane-comparison.csv', csvOfComparison(), 'text/csv'));
$('export-svg').addEventListener('click', () =>
  download('tolvane-comparison.svg', $('chart').innerHTML, 'image/svg+xml'));
$('export-link').addEventListener('click', () => {
  const link = comparisonLink();
  const out = $('comparison-link');
  if (link === null) {
    out.textContent = `The comparison is too long for a link (more than ${LONGEST_LINK} ` +
                      'characters): save it as CSV, or share the series files.';
  } else {
    const anchor = document.createElement('a');
    anchor.href = link;
    anchor.textContent = 'Link to this comparison';
    out.replaceChildren(anchor);
  }
});
$('clear').addEventListener('click', () => {
  shownSeries.length = 0;
  render();
});
