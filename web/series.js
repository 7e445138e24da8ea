// SPDX-License-Identifier: MIT
// A series of runs as the page keeps it, reads it from a shared link or a
// saved file, and writes it: pure functions, no page, no browser.
import {MOST_RUNS, summarize} from './verdict.js';

// The most runs that "until steady" takes, and so the most that a link of
// the page's own series carries; a link is no place for a longer series.
export const STEADY_MOST_RUNS = 15;
export const MOST_LINK_RUNS = STEADY_MOST_RUNS;
// "Until steady" stops once the median's interval is within this, in per
// cent of the median either way: a browser's runs spread more than a pinned
// core's, and 1 % takes more runs than a visitor waits for.
export const STEADY_PERCENT = 2;
// The version of a link's fragment, and of the series files this page
// writes; it reads every version up to it.
export const LINK_FORMAT = 1;
export const FILE_FORMAT = 2;
// A file of more than a few megabytes is no series.
export const LARGEST_FILE = 4 * 1024 * 1024;
// The verdict's work grows with the product of two series' runs: beyond
// this many a comparison would hold the page up.
export const MOST_FILE_RUNS = MOST_RUNS;

// A run's index as a number: NaN, Inf or no report give none. Only a
// plain decimal whole number is an index.
export const indexOf = (report) =>
  (typeof report === 'string' && /^[0-9]{1,15}$/.test(report) ? Number(report) : null);

export const shown = (value) => (Number.isInteger(value) ? String(value) : value.toFixed(1));

// Whether a series under way has run enough for "until steady": its
// median has an interval (6 runs fit for comparing at least), and that
// interval is within STEADY_PERCENT. `series` is in the file's form, its runs so far.
export function steady(series) {
  const s = summarize({...series, complete: true});
  return s.plusMinus !== null && s.plusMinus <= STEADY_PERCENT;
}

// The facts that a link carries beside the runs, each cut short and
// checked, as a link may come from anyone.
export const LINK_FACTS = ['version', 'browser', 'device', 'platform', 'architecture', 'cores',
                           'date', 'processor'];
const LONGEST_FACT = 100;
const FACT_FORMS = {
  version: /^[0-9]{1,4}(\.[0-9]{1,4}){0,3}$/,
  cores: /^[1-9][0-9]{0,3}$/,
  date: /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/,
};
// A run's place in the series, as a link writes it.
const RUN_NUMBER = /^[1-9][0-9]{0,3}$/;

const refused = (why) => ({error: why});

// A shared result from a link's fragment: {result} or {error}, the error one
// sentence saying why the link is refused.
export function readLink(fragment, mostRuns = MOST_LINK_RUNS) {
  // URLSearchParams turns a broken escape into U+FFFD; the link is then not
  // what its sender wrote.
  if (/%(?![0-9A-Fa-f]{2})/.test(fragment)) {
    return refused('The link is refused: it has a broken %-escape, so it was cut or altered.');
  }
  const params = new URLSearchParams(fragment.replace(/^#/, ''));
  const format = params.get('v');
  if (format !== null && format !== String(LINK_FORMAT)) {
    return refused(`The link is refused: it is of format ${format.slice(0, 12)}, and this ` +
                   `page reads format ${LINK_FORMAT} only.`);
  }
  if (!params.has('index')) {
    return refused('The link is refused: it carries no runs.');
  }
  const reports = params.get('index').split(',');
  if (reports.length > mostRuns) {
    return refused(`The link is refused: it has ${reports.length} runs, and a link carries ` +
                   `at most ${mostRuns}.`);
  }
  if (!reports.every((r) => /^([0-9]{1,12}|NaN|Inf)$/.test(r))) {
    return refused('The link is refused: each run\'s index must be a whole number of at ' +
                   'most 12 digits, NaN or Inf.');
  }
  const hiddenField = params.get('hidden') ?? '';
  const hidden = hiddenField === '' ? [] : hiddenField.split(',');
  if (!hidden.every((n) => RUN_NUMBER.test(n) && Number(n) <= reports.length)) {
    return refused('The link is refused: its hidden runs must be run numbers of the series, ' +
                   'such as 2 or 1,3.');
  }
  const complete = params.get('complete') ?? '1';
  if (complete !== '0' && complete !== '1') {
    return refused('The link is refused: "complete" must be 0 or 1.');
  }
  const result = {runs: reports.map((report, i) => ({report, hidden: hidden.includes(String(i + 1))})),
                  complete: complete === '1'};
  for (const fact of LINK_FACTS) {
    const value = (params.get(fact) ?? '').slice(0, LONGEST_FACT);
    if (value && FACT_FORMS[fact] && !FACT_FORMS[fact].test(value)) {
      return refused(`The link is refused: its ${fact} "${value.slice(0, 20)}" is not of the ` +
                     'form the page writes.');
    }
    result[fact] = value;
  }
  return {result};
}

// A result's fragment, which readLink reads back.
export function linkOf(result) {
  const params = new URLSearchParams();
  params.set('v', String(LINK_FORMAT));
  params.set('index', result.runs.map((run) => (/^([0-9]{1,12}|NaN|Inf)$/.test(run.report ?? '') ?
                                                run.report : 'NaN')).join(','));
  const hidden = result.runs.map((run, i) => (run.hidden ? i + 1 : 0)).filter(Boolean);
  if (hidden.length) params.set('hidden', hidden.join(','));
  if (!result.complete) params.set('complete', '0');
  // A fact that a link cannot carry is left out, so that every link that
  // the page writes, it reads.
  for (const fact of LINK_FACTS) {
    const value = (result[fact] ?? '').slice(0, LONGEST_FACT);
    if (value && (!FACT_FORMS[fact] || FACT_FORMS[fact].test(value))) params.set(fact, value);
  }
  return '#' + params.toString();
}

// The summary as the series format's version 2 holds it, from the
// verdict's summary.
export const summaryOf = (s) => ({
  runs: s.count, median: s.median, low: s.low, high: s.high, plus_minus_percent: s.plusMinus,
  spread_percent: s.spread, min: s.min, max: s.max, fit: s.fit, flags: s.flags,
});

// The series in the format that tolvane-runs exports too, its summary the
// verdict's of its runs; `machine` is what the browser told of itself.
export function exportOf(series, result, machine) {
  const file = {
    format: 'tolvane-series', version: FILE_FORMAT, source: 'page', date: series.date,
    complete: result.complete, ended_by: result.complete ? null : series.endedBy,
    program: {version: result.version || null, build: 'webassembly'},
    machine,
    runs: series.runs.map((run, i) => {
      const warnings = run.chunks.filter((c) => c.fd === 2).map((c) => c.text).join('')
          .split('\n').filter(Boolean);
      const index = indexOf(run.report);
      return {
        index, report: run.report, seconds: Number((run.seconds ?? 0).toFixed(3)),
        exit_status: run.status, warnings,
        comparable: index !== null && index > 0 && run.status === 0 && !run.failure &&
                    !run.hidden && warnings.length === 0,
        failure: run.failure, first: i === 0, hidden: run.hidden,
      };
    }),
  };
  file.summary = summaryOf(summarize(file));
  return file;
}

// Whether `value` is of one of the JSON types named.
function isOf(value, ...types) {
  return types.some((type) => (type === 'null' ? value === null :
                               type === 'integer' ? Number.isInteger(value) :
                               typeof value === type));
}

const MACHINE_FIELDS = {
  processor: ['string', 'null'], logical_cpus: ['integer', 'null'],
  architecture: ['string', 'null'], os: ['string', 'null'], os_version: ['string', 'null'],
  virtual_machine: ['boolean', 'null'],
};
const RUN_FIELDS = {
  index: ['number', 'null'], report: ['string', 'null'], seconds: ['number'],
  exit_status: ['integer', 'null'], warnings: ['object'], comparable: ['boolean'],
};

// A saved series (the page's or tolvane-runs') from its file's text:
// {series} or {error}, the error one sentence saying why the file is
// refused. `name` is the file's name, for the error.
export function readSeriesFile(text, name) {
  const why = (words) => refused(`${name} is refused: ${words}`);
  if (text.length > LARGEST_FILE) return why('it is larger than a series file can be.');
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return why('it is not JSON.');
  }
  if (!data || typeof data !== 'object' || data.format !== 'tolvane-series') {
    return why('it is not a Tolvane series (no "format": "tolvane-series").');
  }
  if (!Number.isInteger(data.version) || data.version < 1) {
    return why('its version is not a whole number.');
  }
  if (data.version > FILE_FORMAT) {
    return why(`it is of version ${data.version}, and this page reads up to version ` +
               `${FILE_FORMAT}: open it in a newer page.`);
  }
  if (!['tolvane-runs', 'page'].includes(data.source) || !isOf(data.date, 'string') ||
      !isOf(data.complete, 'boolean') || !data.program || !isOf(data.program.version, 'string', 'null') ||
      !data.machine || typeof data.machine !== 'object') {
    return why('its source, date, program or machine is missing or malformed.');
  }
  for (const [field, types] of Object.entries(MACHINE_FIELDS)) {
    if (!isOf(data.machine[field], ...types)) return why(`its machine's ${field} is malformed.`);
  }
  if (!Array.isArray(data.runs) || data.runs.length === 0 || data.runs.length > MOST_FILE_RUNS) {
    return why(`it must have 1 to ${MOST_FILE_RUNS} runs, and has ${data.runs?.length ?? 'none'}.`);
  }
  for (const [i, run] of data.runs.entries()) {
    const malformed = !run || typeof run !== 'object' ||
        Object.entries(RUN_FIELDS).some(([field, types]) => !isOf(run[field], ...types)) ||
        !Array.isArray(run.warnings) || !run.warnings.every((w) => typeof w === 'string') ||
        (run.index !== null && (run.index < 0 || !Number.isFinite(run.index))) ||
        (run.index !== null && indexOf(run.report) !== run.index);
    if (malformed) return why(`its run ${i + 1} is malformed.`);
  }
  return {series: data};
}
