// SPDX-License-Identifier: MIT
// What a series of runs says, and whether two series differ: the page's
// copy of tolvane-runs' verdict (runs/statistics.cpp, runs/conclude.cpp,
// runs/compare.cpp), the same algorithm in the same order of operations,
// so that both give the same figures and the same words to the digit. The
// cases of runs/tests/verdict_cases.json hold both to it.
//
// A series is an object as the series format holds it (version 1 or 2):
// what is read of it is `complete` and, of each run, `index`,
// `exit_status`, `failure`, `warnings`, `others_percent` and `hidden`. Its
// own `comparable`, `flags` and `summary` are never read: the verdict comes
// from the runs. A run without an `exit_status` of 0 counts as failed.
//
// The headline is the median of the runs fit for comparing; its 95 %
// interval is distribution-free, from the order statistics (the binomial
// distribution of how many runs fall below the true median); two series
// are compared by the Mann-Whitney U test, exact, with the Hodges-Lehmann
// estimate of the shift B - A and its distribution-free interval. None of
// them moves when one run of a series is slow.

// The most runs a series holds.
export const MOST_RUNS = 100;
// The fewest runs whose median has a 95 % interval: with 5, even the range
// covers the median in only 93.75 % of series.
export const FEWEST_RUNS = 6;
// Above this spread the runs disagree by more than a quiet machine's: the
// threshold at which serious test suites add runs.
export const MOST_SPREAD_PERCENT = 3.5;
// Indices are whole numbers: two that differ by 1 may be the same speed,
// and a difference of two is known to within 1.
const RESOLUTION = 1;
// The median absolute deviation times this estimates the standard
// deviation of normally distributed runs.
const MAD_SCALE = 1.4826;
// The first run stands apart when it lies this many spreads of the later
// runs from their median, and more than MOST_SPREAD_PERCENT; the later runs
// need to be this many for their spread to say anything.
const FIRST_APART_SPREADS = 3;
const FIRST_APART_LATER = 5;
// Other work that took more of a run's processor than this took more than
// the program itself warns of.
const MOST_OTHERS_PERCENT = 10;
// Two-sided 95 %: each tail holds at most this.
const TAIL = 0.025;

// As C's printf("%.*f") writes it: an exact half goes to the even digit,
// where toFixed takes it away from zero. Negative zero is written as zero,
// as tolvane-runs writes it too.
export function fixed(x, digits) {
  const scale = 10 ** digits;
  const scaled = Math.abs(x) * scale;
  const whole = Math.floor(scaled);
  if (scaled - whole === 0.5 && whole % 2 === 0) {
    return (x < 0 ? '-' : '') + (whole / scale).toFixed(digits);
  }
  return x.toFixed(digits);
}

const signed = (value, digits) => {
  const text = fixed(value, digits);
  return text.startsWith('-') ? text : `+${text}`;
};

const ascending = (values) => [...values].sort((x, y) => x - y);

function medianOf(sorted) {
  const n = sorted.length;
  return n % 2 === 1 ? sorted[n >> 1] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

function runList(numbers) {
  let list = numbers.length === 1 ? 'run ' : 'runs ';
  numbers.forEach((number, i) => {
    if (i > 0) list += i + 1 === numbers.length ? ' and ' : ', ';
    list += String(number);
  });
  return list;
}

// What keeps a run from comparing, the first that holds; null for a run
// fit for comparing.
function faultOf(run) {
  if ((run.failure !== null && run.failure !== undefined) || run.exit_status !== 0) {
    return 'failed';
  }
  if ((run.warnings ?? []).length > 0) return 'warned';
  if (typeof run.others_percent === 'number' && run.others_percent > MOST_OTHERS_PERCENT) {
    return 'shared';
  }
  if (run.hidden === true) return 'hidden';
  if (typeof run.index !== 'number' || !(run.index > 0)) return 'no-index';
  return null;
}

// The robust spread: the median absolute deviation, scaled, in percent of
// the median.
function spreadOf(sorted, median) {
  const deviations = ascending(sorted.map((value) => Math.abs(value - median)));
  return MAD_SCALE * medianOf(deviations) / median * 100;
}

// The largest k for which the k-th lowest and the k-th highest of n runs
// hold the median with 95 % confidence; 0 when no k does.
function medianRank(n) {
  let count = 1;  // n choose i
  let below = 0;  // of the 2^n orders, those with fewer than k runs below
  const orders = 2 ** n;
  let k = 0;
  for (let i = 0; i < n; ++i) {
    below += count;
    if (below / orders > TAIL) break;
    k = i + 1;
    count = count * (n - i) / (i + 1);
  }
  return k;
}

export function summarize(series) {
  const runs = series.runs ?? [];
  const byFault = {failed: [], warned: [], shared: [], hidden: [], 'no-index': []};
  const values = [];
  runs.forEach((run, i) => {
    const fault = faultOf(run);
    if (fault) {
      byFault[fault].push(i + 1);
    } else {
      values.push(run.index);
    }
  });
  const sorted = ascending(values);
  const count = sorted.length;
  const median = count > 0 ? medianOf(sorted) : null;
  let low = null;
  let high = null;
  let plusMinus = null;
  const k = medianRank(count);
  if (k > 0) {
    low = sorted[k - 1];
    high = sorted[count - k];
    plusMinus = (high - low) / 2 / median * 100;
  }
  const spread = count >= 2 ? spreadOf(sorted, median) : null;

  const flags = [];
  const flag = (code, text) => flags.push({code, text});
  if (byFault.failed.length > 0) {
    flag('failed', `${runList(byFault.failed)} failed: mend what made ` +
         `${byFault.failed.length === 1 ? 'it' : 'them'} fail and run the series again`);
  }
  if (series.complete !== true && byFault.failed.length === 0) {
    flag('ended-early', 'the series ended before its last run: run it again, whole, to compare');
  }
  if (byFault.warned.length > 0) {
    flag('warned', `${runList(byFault.warned)} warned, and a run that warns is not for ` +
         'comparing: run the series again on a quiet machine');
  }
  if (byFault.shared.length > 0) {
    flag('shared', `${runList(byFault.shared)} shared the processor with other work, which ` +
         `took more than ${fixed(MOST_OTHERS_PERCENT, 0)}% of it: pin the runs to an idle ` +
         'processor and run the series again');
  }
  if (byFault.hidden.length > 0) {
    flag('hidden', `${runList(byFault.hidden)} ran while the page was not in front, and ` +
         'browsers slow such pages down: run the series again with the page in front');
  }
  if (byFault['no-index'].length > 0) {
    flag('no-index', `${runList(byFault['no-index'])} gave no index above 0: run the series ` +
         'again');
  }
  if (count < FEWEST_RUNS) {
    const fit = count === 0 ? 'no run is' : count === 1 ? 'only 1 run is' :
        `only ${count} runs are`;
    flag('too-few', `${fit} fit for comparing, too few for a 95% interval of the median: ` +
         `run a series of ${FEWEST_RUNS} or more`);
  }
  if (spread !== null && spread > MOST_SPREAD_PERCENT) {
    flag('spread', `the runs spread by ${fixed(spread, 1)}% (scaled median absolute ` +
         `deviation), more than ${fixed(MOST_SPREAD_PERCENT, 1)}%: the machine was not ` +
         'quiet; stop other work, pin the runs to an idle processor, and run the series again');
  }
  if (runs.length > 0 && faultOf(runs[0]) === null) {
    const first = runs[0].index;
    const later = ascending(runs.slice(1).filter((run) => faultOf(run) === null)
        .map((run) => run.index));
    if (later.length >= FIRST_APART_LATER) {
      const middle = medianOf(later);
      const apart = (first - middle) / middle * 100;
      const reach = Math.max(MOST_SPREAD_PERCENT,
                             FIRST_APART_SPREADS * spreadOf(later, middle));
      if (Math.abs(apart) > reach) {
        flag('first-apart', `run 1 (${fixed(first, 0)}) stands apart from the later ` +
             `runs, ${fixed(Math.abs(apart), 1)}% ${apart < 0 ? 'below' : 'above'} their ` +
             `median of ${fixed(middle, 0)}: the machine had not settled; run the series ` +
             'again, or look at the later runs alone');
      }
    }
  }
  return {count, median, low, high, plusMinus, spread, min: count > 0 ? sorted[0] : null,
          max: count > 0 ? sorted[count - 1] : null, flags, fit: flags.length === 0,
          values: sorted};
}

// P(U = u) for u = 0..n*m, U the pairs in which B's run is the faster, of
// n runs of A and m of B from one distribution. Built up from the largest
// of all the runs: when it is B's, it beats every run of A.
function rankDistribution(n, m) {
  let row = [];
  for (let j = 0; j <= m; ++j) row.push([1]);
  for (let i = 1; i <= n; ++i) {
    const next = [[1]];
    for (let j = 1; j <= m; ++j) {
      const size = i * j + 1;
      const cell = new Array(size);
      const fromA = row[j];
      const fromB = next[j - 1];
      const byA = i / (i + j);
      const byB = j / (i + j);
      for (let u = 0; u < size; ++u) {
        const a = u < fromA.length ? fromA[u] : 0;
        const b = u >= i && u - i < fromB.length ? fromB[u - i] : 0;
        cell[u] = byA * a + byB * b;
      }
      next.push(cell);
    }
    row = next;
  }
  return row[m];
}

export function compare(a, b) {
  const sa = summarize(a);
  const sb = summarize(b);
  const none = {shift: null, low: null, high: null, p: null, percent: null, lowPercent: null,
                highPercent: null};
  const unfitA = sa.flags.some((f) => f.code !== 'too-few');
  const unfitB = sb.flags.some((f) => f.code !== 'too-few');
  if (unfitA || unfitB) {
    const which = unfitA && unfitB ? 'A and B are' : unfitA ? 'A is' : 'B is';
    return {verdict: 'unfit', text: `Not compared: ${which} not fit for comparing.`, ...none};
  }
  if (sa.count < FEWEST_RUNS || sb.count < FEWEST_RUNS) {
    return {verdict: 'cannot-tell',
            text: `Cannot tell with ${sa.count} run${sa.count === 1 ? '' : 's'} of A and ` +
                  `${sb.count} of B: a comparison needs ${FEWEST_RUNS} runs fit for ` +
                  'comparing in each series.',
            ...none};
  }
  const n = sa.count;
  const m = sb.count;
  const differences = [];
  let u = 0;
  for (const x of sa.values) {
    for (const y of sb.values) {
      const d = y - x;
      differences.push(d);
      if (d > RESOLUTION) {
        u += 1;
      } else if (!(d < -RESOLUTION)) {
        u += 0.5;
      }
    }
  }
  const sortedDifferences = ascending(differences);
  const shift = medianOf(sortedDifferences);
  const distribution = rankDistribution(n, m);
  const cumulative = [];
  let sum = 0;
  for (const probability of distribution) {
    sum += probability;
    cumulative.push(sum);
  }
  let k = 0;
  while (cumulative[k] <= TAIL) ++k;
  const low = sortedDifferences[k - 1] - RESOLUTION;
  const high = sortedDifferences[n * m - k] + RESOLUTION;
  const tail = Math.min(cumulative[Math.floor(u)], cumulative[Math.floor(n * m - u)]);
  const p = Math.min(1, 2 * tail);
  const percent = shift / sa.median * 100;
  const lowPercent = low / sa.median * 100;
  const highPercent = high / sa.median * 100;
  const test = `95% interval ${signed(lowPercent, 1)}% to ${signed(highPercent, 1)}%, ` +
      `Mann-Whitney U test, ${p < 0.0001 ? 'p < 0.0001' : `p = ${fixed(p, 4)}`}`;
  if (low > 0 || high < 0) {
    const verdict = low > 0 ? 'faster' : 'slower';
    return {verdict, text: `B is ${fixed(Math.abs(percent), 1)}% ${verdict} than A (${test}).`,
            shift, low, high, p, percent, lowPercent, highPercent};
  }
  return {verdict: 'same',
          text: `B does not differ from A beyond the noise: ${signed(percent, 1)}% (${test}).`,
          shift, low, high, p, percent, lowPercent, highPercent};
}
