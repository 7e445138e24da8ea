// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <string>

#include "series.h"

namespace runs {

namespace {

// Above this spread the runs disagree by more than a quiet machine's: the
// threshold at which serious test suites add runs.
constexpr double MOST_SPREAD_PERCENT = 3.5;
// The first run stands apart when it lies this many spreads of the later
// runs from their median, and more than MOST_SPREAD_PERCENT; the later runs
// need to be this many for their spread to say anything.
constexpr double FIRST_APART_SPREADS = 3;
// Counts comparable later runs only, so run 1 is judged in a series with at least six comparable
// runs, itself included.
constexpr std::size_t FIRST_APART_LATER = 5;
// Other work that took more of a run's processor than this took more than
// the program itself warns of.
constexpr double MOST_OTHERS_PERCENT = 10;

// Gives "run 3", "runs 1 and 3" or "runs 1, 3 and 4". The list must hold a number: an empty one
// would give a bare "runs ", so conclude tests each list first.
std::string run_list(const std::vector<int> &numbers) {
  std::string list = numbers.size() == 1 ? "run " : "runs ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      list += i + 1 == numbers.size() ? " and " : ", ";
    }
    list += std::to_string(numbers[i]);
  }
  return list;
}

enum class Fault { none, failed, warned, shared, hidden, no_index };

// What keeps a run from comparing, the first that holds.
Fault fault_of(const Run &run) {
  // The order of these tests decides where a run is reported: one that failed and also warned is
  // listed under failed alone.
  if (run.failure || run.exit_status != 0) {
    return Fault::failed;
  }
  if (!run.warnings.empty()) {
    return Fault::warned;
  }
  // Exactly 10 percent still passes, and so does a run that recorded no figure. In the same way, a
  // run that does not say whether it was hidden counts as in front.
  if (run.others_percent && *run.others_percent > MOST_OTHERS_PERCENT) {
    return Fault::shared;
  }
  if (run.hidden.value_or(false)) {
    return Fault::hidden;
  }
  // Written as a negated "greater than" so that NaN is refused along with zero and negatives. The
  // divisions by a median further down rely on comparable runs having an index above 0.
  if (!run.index || !(*run.index > 0)) {
    return Fault::no_index;
  }
  return Fault::none;
}

std::string signed_fixed(double value, int digits) {
  const std::string text = fixed(value, digits);
  return text.starts_with('-') ? text : "+" + text;
}

// Adds at most one flag. If run 1 is itself not comparable there is nothing to judge, as conclude
// has already flagged it for its own fault.
void flag_first_apart(Series &series) {
  const std::vector<Run> &runs = series.runs;
  if (runs.empty() || fault_of(runs[0]) != Fault::none) {
    return;
  }
  const double first = *runs[0].index;
  std::vector<double> later;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    if (fault_of(runs[i]) == Fault::none) {
      later.push_back(*runs[i].index);
    }
  }
  if (later.size() < FIRST_APART_LATER) {
    return;
  }
  std::sort(later.begin(), later.end());
  const double middle = median_of(later);
  const double apart = (first - middle) / middle * 100;
  // With later runs around 1000 and a first run of 940, apart is -6. If the later runs spread by
  // 1%, the reach is the larger of 3.5 and 3, so run 1 is flagged as 6.0% below; if they spread by
  // 2.5%, the reach is 7.5 and it is not.
  const double reach = std::max(MOST_SPREAD_PERCENT,
                                FIRST_APART_SPREADS * spread_of(later, middle));
  if (std::fabs(apart) > reach) {
    series.flags.push_back(
        {"first-apart",
         "run 1 (" + fixed(first, 0) + ") stands apart from the later runs, " +
             fixed(std::fabs(apart), 1) + "% " +
             (apart < 0 ? "below" : "above") + " their median of " +
             fixed(middle, 0) +
             ": the machine had not settled; run the series again, or look "
             "at the later runs alone"});
  }
}

}  // namespace

// Derives the comparable marks, the summary and the flags from the runs and the complete mark
// alone, replacing what the series held before. It can therefore be called again after the runs
// change, and must be, or the three go stale.
void conclude(Series &series) {
  std::vector<int> failed;
  std::vector<int> warned;
  std::vector<int> shared;
  std::vector<int> hidden;
  std::vector<int> no_index;
  std::vector<double> values;
  for (std::size_t i = 0; i < series.runs.size(); ++i) {
    Run &run = series.runs[i];
    // Messages count runs from 1, the vector from 0.
    const int number = static_cast<int>(i + 1);
    const Fault fault = fault_of(run);
    run.comparable = fault == Fault::none;
    switch (fault) {
      case Fault::failed: failed.push_back(number); break;
      case Fault::warned: warned.push_back(number); break;
      case Fault::shared: shared.push_back(number); break;
      case Fault::hidden: hidden.push_back(number); break;
      case Fault::no_index: no_index.push_back(number); break;
      // The index is known to be present, since fault_of returns none only after testing it. Runs
      // with a fault stay in the series but add nothing to the summary.
      case Fault::none: values.push_back(*run.index); break;
    }
  }
  series.summary = summarize(std::move(values));
  const Summary &s = series.summary;
  std::vector<Flag> &flags = series.flags;
  flags.clear();
  if (!failed.empty()) {
    flags.push_back({"failed", run_list(failed) + " failed: mend what made " +
                                   (failed.size() == 1 ? "it" : "them") +
                                   " fail and run the series again"});
  }
  // Left out when a run failed, because the advice of the "failed" flag already covers running the
  // series again.
  if (!series.complete && failed.empty()) {
    flags.push_back({"ended-early",
                     "the series ended before its last run: run it again, "
                     "whole, to compare"});
  }
  if (!warned.empty()) {
    flags.push_back({"warned", run_list(warned) +
                                   " warned, and a run that warns is not for "
                                   "comparing: run the series again on a "
                                   "quiet machine"});
  }
  if (!shared.empty()) {
    flags.push_back({"shared", run_list(shared) +
                                   " shared the processor with other work, "
                                   "which took more than " +
                                   fixed(MOST_OTHERS_PERCENT, 0) +
                                   "% of it: pin the runs to an idle "
                                   "processor and run the series again"});
  }
  if (!hidden.empty()) {
    flags.push_back({"hidden", run_list(hidden) +
                                   " ran while the page was not in front, and "
                                   "browsers slow such pages down: run the "
                                   "series again with the page in front"});
  }
  if (!no_index.empty()) {
    flags.push_back({"no-index", run_list(no_index) +
                                     " gave no index above 0: run the series "
                                     "again"});
  }
  // This flag can stand beside the others: two failures in a short series give both "failed" and
  // "too-few". Its code matters to compare_series, which treats it apart from the rest.
  if (s.count() < FEWEST_RUNS) {
    const std::string fit = s.count() == 0   ? "no run is"
                            : s.count() == 1 ? "only 1 run is"
                                             : "only " + std::to_string(s.count()) +
                                                   " runs are";
    flags.push_back({"too-few", fit +
                                    " fit for comparing, too few for a 95% "
                                    "interval of the median: run a series of " +
                                    std::to_string(FEWEST_RUNS) + " or more"});
  }
  if (s.spread && *s.spread > MOST_SPREAD_PERCENT) {
    flags.push_back(
        {"spread", "the runs spread by " + fixed(*s.spread, 1) +
                       "% (scaled median absolute deviation), more than " +
                       fixed(MOST_SPREAD_PERCENT, 1) +
                       "%: the machine was not quiet; stop other work, pin "
                       "the runs to an idle processor, and run the series "
                       "again"});
  }
  // Has to follow flags.clear() above, which would otherwise wipe the flag that this call may add.
  flag_first_apart(series);
}

// Both series must have been through conclude, since only their flags and summaries are read. The
// checks run from unfit to too few runs to the rank test, and an early return leaves shift empty,
// which callers take as "no answer".
Comparison compare_series(const Series &a, const Series &b) {
  const auto unfit = [](const Series &series) {
    // Too few runs alone lead to "cannot-tell" further down. Three quiet runs therefore end there,
    // while three runs of which one failed make the series unfit.
    return std::any_of(series.flags.begin(), series.flags.end(),
                       [](const Flag &f) { return f.code != "too-few"; });
  };
  Comparison result;
  const bool unfit_a = unfit(a);
  const bool unfit_b = unfit(b);
  if (unfit_a || unfit_b) {
    const char *which = unfit_a && unfit_b ? "A and B are"
                        : unfit_a          ? "A is"
                                           : "B is";
    result.verdict = "unfit";
    result.text = std::string("Not compared: ") + which +
                  " not fit for comparing.";
    return result;
  }
  const int n = a.summary.count();
  const int m = b.summary.count();
  if (n < FEWEST_RUNS || m < FEWEST_RUNS) {
    result.verdict = "cannot-tell";
    result.text = "Cannot tell with " + std::to_string(n) + " run" +
                  (n == 1 ? "" : "s") + " of A and " + std::to_string(m) +
                  " of B: a comparison needs " + std::to_string(FEWEST_RUNS) +
                  " runs fit for comparing in each series.";
    return result;
  }
  // The order of the arguments sets the sign: a positive shift means that B has the higher index.
  // The shift and both its ends are taken as percentages of A's median, so a shift of -30 on a
  // median of 1000 is -3.0%.
  const Shift shift = rank_shift(a.summary.values, b.summary.values);
  result.shift = shift;
  const double median_a = *a.summary.median;
  result.percent = shift.shift / median_a * 100;
  result.low_percent = shift.low / median_a * 100;
  result.high_percent = shift.high / median_a * 100;
  const std::string test =
      "95% interval " + signed_fixed(result.low_percent, 1) + "% to " +
      signed_fixed(result.high_percent, 1) + "%, Mann-Whitney U test, " +
      (shift.p < 0.0001 ? "p < 0.0001" : "p = " + fixed(shift.p, 4));
  // The interval decides, not p, which is only printed. An interval of -5.1% to -1.2% gives
  // "slower" and one of -3.0% to 0.5% gives "same", as does one that ends exactly at 0.
  if (shift.low > 0 || shift.high < 0) {
    result.verdict = shift.low > 0 ? "faster" : "slower";
    // Printed without its sign, because the verdict word carries the direction; the "same" text
    // below has no such word and keeps the sign.
    result.text = "B is " + fixed(std::fabs(result.percent), 1) + "% " +
                  result.verdict + " than A (" + test + ").";
  } else {
    result.verdict = "same";
    result.text = "B does not differ from A beyond the noise: " +
                  signed_fixed(result.percent, 1) + "% (" + test + ").";
  }
  return result;
}

}  // namespace runs
