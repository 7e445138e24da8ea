// SPDX-License-Identifier: MIT
// A series of runs as the page keeps it, reads it from a shared link or a
// saved file, and writes it: pure functions, no page, no browser.
import {MOST_RUNS} from './verdict.js';

// Two-sided 95 % quantiles of Student's t, by degrees of freedom.
const STUDENT_T = [NaN, 12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262];
// A link carries at most as many runs as the table above has rows: the page
// measures at most 5, and a link is no place for a long series.
export const MOST_LINK_RUNS = STUDENT_T.length;
// A spread that the Phoronix Test Suite takes as too noisy to trust:
// standard deviation over the mean, in percent.
export const NOISY_PERCENT = 3.5;
// The version of a link's fragment, and of the series files this page reads.
export const LINK_FORMAT = 1;
export const FILE_FORMAT = 1;
// A file of more than a few megabytes is no series.
export const LARGEST_FILE = 4 * 1024 * 1024;
// The verdict's work grows with the product of two series' runs: beyond
// this many a comparison would hold the page up.
export const MOST_FILE_RUNS = MOST_RUNS;

// A run's index as a number: NaN, Inf or no report give none. Only a
// plain decimal whole number is an index.
export const indexOf = (report) =>
  (typeof report === 'string' && /^[0-9]{1,15}$/.test(report) ? Number(report) : null);

const median = (sorted) => {
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
export const shown = (value) => (Number.isInteger(value) ? String(value) : value.toFixed(1));

// The summary of a series over the runs that gave an index, and what the
// visitor should know of it, in plain words.
export function summarize(runs) {
  const values = runs.map((run) => indexOf(run.report)).filter((v) => v !== null);
  const sorted = [...values].sort((a, b) => a - b);
  const n = values.length;
  const summary = {runs: n, median: null, min: null, max: null, mean: null,
                   ci95_low: null, ci95_high: null, cv_percent: null, flags: []};
  if (n > 0) {
    summary.median = median(sorted);
    summary.min = sorted[0];
    summary.max = sorted[n - 1];
    summary.mean = values.reduce((a, b) => a + b, 0) / n;
  }
  if (n >= 2) {
    const deviation = Math.sqrt(values.reduce((a, v) => a + (v - summary.mean) ** 2, 0) /
                                (n - 1));
    const half = STUDENT_T[Math.min(n - 1, STUDENT_T.length - 1)] * deviation / Math.sqrt(n);
    summary.ci95_low = summary.mean - half;
    summary.ci95_high = summary.mean + half;
    summary.cv_percent = summary.mean > 0 ? 100 * deviation / summary.mean : null;
  }
  const hidden = runs.map((run, i) => (run.hidden ? i + 1 : 0)).filter(Boolean);
  if (hidden.length) {
    summary.flags.push(`${hidden.length === 1 ? 'Run' : 'Runs'} ${hidden.join(', ')} ` +
        'ran while this tab was not in front, and browsers slow down such tabs: ' +
        'the series is not for comparing. Run it again with the tab in front.');
  }
  if (summary.cv_percent !== null && summary.cv_percent > NOISY_PERCENT) {
    summary.flags.push(`The runs spread by ${summary.cv_percent.toFixed(1)} % ` +
        `(standard deviation over the mean), more than ${NOISY_PERCENT} %: the ` +
        'number is not steady here. Close other tabs and programs, plug the ' +
        'device in, keep this tab in front, and run the series again.');
  }
  // The first run against the later ones: apart when it lies outside
  // their range and more than the noisy spread from their median.
  const first = indexOf(runs[0]?.report);
  const later = runs.slice(1).map((run) => indexOf(run.report)).filter((v) => v !== null)
      .sort((a, b) => a - b);
  if (first !== null && later.length >= 2) {
    const middle = median(later);
    const apart = 100 * (first - middle) / middle;
    if ((first < later[0] || first > later.at(-1)) && Math.abs(apart) > NOISY_PERCENT) {
      summary.flags.push(`The first run (${first}) stands apart from the later ones: ` +
          `${Math.abs(apart).toFixed(1)} % ${apart < 0 ? 'below' : 'above'} their ` +
          `median of ${shown(middle)}. A first run may differ while the browser ` +
          'and the device settle: look at the later runs, or run a longer series.');
    }
  }
  return summary;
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

// The series in the format that the series program exports too; `machine`
// is what the browser told of itself.
export function exportOf(series, result, machine) {
  const s = result.summary;
  const rounded = (value, digits) => (value === null ? null : Number(value.toFixed(digits)));
  return {
    format: 'tolvane-series', version: FILE_FORMAT, source: 'page', date: series.date,
    complete: result.complete, ended_by: result.complete ? null : series.endedBy,
    program: {version: result.version || null, build: 'webassembly'},
    machine,
    runs: series.runs.map((run, i) => {
      const warnings = run.chunks.filter((c) => c.fd === 2).map((c) => c.text).join('')
          .split('\n').filter(Boolean);
      const index = indexOf(run.report);
      return {
        index, report: run.report, seconds: rounded(run.seconds ?? 0, 3),
        exit_status: run.status, warnings,
        comparable: index !== null && run.status === 0 && !run.hidden && warnings.length === 0,
        failure: run.failure, first: i === 0, hidden: run.hidden,
      };
    }),
    summary: {...s, mean: rounded(s.mean, 2), ci95_low: rounded(s.ci95_low, 2),
              ci95_high: rounded(s.ci95_high, 2), cv_percent: rounded(s.cv_percent, 3)},
  };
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
