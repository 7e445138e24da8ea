// SPDX-License-Identifier: MIT
#include "statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <vector>

#include "program_file.h"
#include "series.h"

namespace runs {
namespace {

using json = nlohmann::json;

// The binomial sums by hand: k = 2 of 10 since 11 of the 1024 orders have
// fewer than 2 values below the median and 56 fewer than 3; of 20, 21700
// of 2^20 have fewer than 6 (2.07 %), 60460 fewer than 7.
TEST(Statistics, MedianRanksAreTheBinomialSums) {
  const std::pair<int, int> cases[] = {{1, 0}, {5, 0},  {6, 1},   {7, 1},
                                       {8, 1}, {9, 2},  {10, 2},  {20, 6},
                                       {30, 10}, {100, 40}};
  for (const auto &[n, k] : cases) {
    EXPECT_EQ(median_rank(n), k) << n << " values";
  }
}

// Of 6 against 6, the orders with U = u are the partitions of u into at
// most 6 parts of at most 6: 1, 1, 2, 3, 5, 7, 11 for u = 0..6, of 924.
TEST(Statistics, RankDistributionCountsTheOrders) {
  const std::vector<double> p = rank_distribution(6, 6);
  ASSERT_EQ(p.size(), 37U);
  const double counts[] = {1, 1, 2, 3, 5, 7, 11};
  for (std::size_t u = 0; u < std::size(counts); ++u) {
    EXPECT_NEAR(p[u] * 924, counts[u], 1e-9) << "U = " << u;
    EXPECT_NEAR(p[36 - u], p[u], 1e-15) << "symmetric at U = " << u;
  }
  const std::vector<double> small = rank_distribution(2, 3);
  const double small_counts[] = {1, 1, 2, 2, 2, 1, 1};  // of C(5, 2) = 10
  ASSERT_EQ(small.size(), std::size(small_counts));
  for (std::size_t u = 0; u < small.size(); ++u) {
    EXPECT_NEAR(small[u] * 10, small_counts[u], 1e-12) << "U = " << u;
  }
}

// FIPS 180-2's examples, and a message whose padding takes a second block.
TEST(ProgramFile, Sha256OfKnownMessages) {
  EXPECT_EQ(sha256(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(
      sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ProgramFile, NotElfHasNoComment) {
  EXPECT_FALSE(elf_comment(""));
  EXPECT_FALSE(elf_comment(std::string(64, 'x')));
  // An ELF header whose section table lies beyond the file.
  std::string header(64, '\0');
  header.replace(0, 6, "\x7f" "ELF\x02\x01");
  header[40] = '\x7f';
  header[58] = 64;
  header[60] = 2;
  EXPECT_FALSE(elf_comment(header));
}

#ifdef FIXTURE_PROGRAM
std::string fixture_program() {
  std::ifstream file(FIXTURE_PROGRAM, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A real ELF program, as the compiler of these tests wrote it, cut short
// anywhere and with any byte of its headers and section table changed:
// the reader says what built it, or nothing, and never reads beyond.
TEST(ProgramFile, ElfCutShortOrDamaged) {
  const std::string program = fixture_program();
  const auto comment = elf_comment(program);
  ASSERT_TRUE(comment);
  EXPECT_TRUE(comment->starts_with("GCC: ") || comment->find("clang") !=
                                                  std::string::npos)
      << *comment;
  for (std::size_t length = 0; length < program.size();
       length += program.size() / 997 + 1) {
    const auto cut = elf_comment(std::string_view(program).substr(0, length));
    EXPECT_TRUE(!cut || cut->size() <= comment->size()) << length;
  }
  // The ELF header, and the end of the file where the linker puts the
  // section table.
  std::mt19937_64 draws(5);
  for (int i = 0; i < 2000; ++i) {
    std::string damaged = program;
    const std::size_t at = i % 2 == 0 ? draws() % 64
                                      : program.size() - 1 - draws() % 4096;
    damaged[at] = static_cast<char>(draws());
    static_cast<void>(elf_comment(damaged));
  }
}
#endif

TEST(Statistics, FixedRoundsAsPrintfDoes) {
  EXPECT_EQ(fixed(-0.0, 1), "0.0");
  EXPECT_EQ(fixed(-0.04, 1), "-0.0");
  EXPECT_EQ(fixed(0.25, 1), "0.2");
}

// The table that the page's verdict.js passes too.
json cases() {
  std::ifstream file(VERDICT_CASES);
  std::stringstream text;
  text << file.rdbuf();
  return json::parse(text.str());
}

Run run_of(const json &entry) {
  Run run;
  run.seconds = 20;
  run.exit_status = 0;
  if (entry.is_number()) {
    run.index = entry.get<double>();
    return run;
  }
  if (entry.contains("index") && !entry["index"].is_null()) {
    run.index = entry["index"].get<double>();
  }
  if (entry.contains("exit_status")) {
    run.exit_status = entry["exit_status"].is_null()
                          ? std::nullopt
                          : std::optional<int>(entry["exit_status"].get<int>());
  }
  if (entry.contains("failure")) {
    run.failure = entry["failure"].get<std::string>();
  }
  if (entry.contains("warnings")) {
    run.warnings = entry["warnings"].get<std::vector<std::string>>();
  }
  if (entry.contains("others_percent")) {
    run.others_percent = entry["others_percent"].get<double>();
  }
  if (entry.contains("hidden")) {
    run.hidden = entry["hidden"].get<bool>();
  }
  run.comparable = entry.value("comparable", false);
  return run;
}

Series series_of(const json &entry) {
  Series series;
  series.complete = entry.value("complete", true);
  for (const json &run : entry["runs"]) {
    series.runs.push_back(run_of(run));
  }
  conclude(series);
  return series;
}

void expect_figure(const std::string &name, const char *key,
                   const std::optional<double> &got, const json &expected) {
  if (!expected.contains(key)) {
    return;
  }
  if (expected[key].is_null()) {
    EXPECT_FALSE(got) << name << ": " << key;
    return;
  }
  ASSERT_TRUE(got) << name << ": " << key;
  const double value = expected[key].get<double>();
  EXPECT_NEAR(*got, value, 1e-9 * std::fabs(value)) << name << ": " << key;
}

// The page keeps the same limits.
TEST(Verdict, LimitsAsTheTableSays) {
  const json table = cases();
  EXPECT_EQ(MOST_RUNS, table["limits"]["most_runs"].get<int>());
  EXPECT_EQ(FEWEST_RUNS, table["limits"]["fewest_runs"].get<int>());
}

TEST(Verdict, SeriesAsTheTableOfCasesSays) {
  const json table = cases();
  ASSERT_FALSE(table["series"].empty());
  for (const json &entry : table["series"]) {
    const std::string name = entry["name"];
    const Series series = series_of(entry);
    const Summary &s = series.summary;
    const json &expect = entry["expect"];
    EXPECT_EQ(s.count(), expect["count"].get<int>()) << name;
    expect_figure(name, "median", s.median, expect);
    expect_figure(name, "low", s.low, expect);
    expect_figure(name, "high", s.high, expect);
    expect_figure(name, "spread", s.spread, expect);
    EXPECT_EQ(series.fit(), expect["fit"].get<bool>()) << name;
    json flags = json::array();
    for (const Flag &flag : series.flags) {
      flags.push_back({{"code", flag.code}, {"text", flag.text}});
    }
    EXPECT_EQ(flags, expect["flags"]) << name;
  }
}

TEST(Verdict, ComparisonsAsTheTableOfCasesSays) {
  const json table = cases();
  ASSERT_FALSE(table["compare"].empty());
  for (const json &entry : table["compare"]) {
    const std::string name = entry["name"];
    const Comparison c =
        compare_series(series_of(entry["a"]), series_of(entry["b"]));
    const json &expect = entry["expect"];
    EXPECT_EQ(c.verdict, expect["verdict"].get<std::string>()) << name;
    if (expect.contains("text")) {
      EXPECT_EQ(c.text, expect["text"].get<std::string>()) << name;
    }
    const auto part = [&c](double Shift::*member) -> std::optional<double> {
      if (!c.shift) {
        return std::nullopt;
      }
      return (*c.shift).*member;
    };
    expect_figure(name, "shift", part(&Shift::shift), expect);
    expect_figure(name, "low", part(&Shift::low), expect);
    expect_figure(name, "high", part(&Shift::high), expect);
    expect_figure(name, "p", part(&Shift::p), expect);
  }
}

// Runs as they come on these machines: a normal spread about the machine's
// speed, and now and then a slow run, 8 to 15 % below. Drawn with the
// generator's bits alone, so that every standard library draws the same.
struct Noise {
  const char *name;
  double deviation;  // of a normal run, a fraction of the speed
  double slow_share;
};
constexpr Noise QUIET{"quiet", 0.015, 0.05};
constexpr Noise LOADED{"loaded", 0.04, 0.2};

class Draws {
 public:
  explicit Draws(std::uint64_t seed) : generator_(seed) {}
  double uniform() {
    return static_cast<double>(generator_() >> 11) * 0x1.0p-53;
  }
  // Box-Muller.
  double normal() {
    const double u = 1 - uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * uniform());
  }
  // A whole index, as the program prints it.
  double index(const Noise &machine, double speed) {
    double value = speed * (1 + machine.deviation * normal());
    if (uniform() < machine.slow_share) {
      value *= 1 - (0.08 + 0.07 * uniform());
    }
    return std::round(value);
  }
  std::vector<double> series(const Noise &machine, double speed, int n) {
    std::vector<double> values;
    for (int i = 0; i < n; ++i) {
      values.push_back(index(machine, speed));
    }
    return values;
  }

 private:
  std::mt19937_64 generator_;
};

// The distribution's median, from a large sample of it.
double true_median(const Noise &machine, double speed) {
  Draws draws(99);
  std::vector<double> values = draws.series(machine, speed, 400001);
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The interval holds the true median as often as its order statistics
// promise (at least 95 %), at every run count a series may have.
TEST(Simulation, TheMediansIntervalCoversAtEveryRunCount) {
  for (const Noise &machine : {QUIET, LOADED}) {
    const double median = true_median(machine, 5000);
    Draws draws(2027);
    constexpr int series_count = 800;
    for (int n = FEWEST_RUNS; n <= MOST_RUNS; ++n) {
      int covered = 0;
      for (int i = 0; i < series_count; ++i) {
        const Summary s = summarize(draws.series(machine, 5000, n));
        covered += *s.low <= median && median <= *s.high ? 1 : 0;
      }
      const int k = median_rank(n);
      double below = 0;
      double count = 1;
      for (int j = 0; j < k; ++j) {
        below += count;
        count = count * (n - j) / (j + 1);
      }
      const double promised = 1 - 2 * below / std::ldexp(1.0, n);
      const double share = static_cast<double>(covered) / series_count;
      // Four standard errors of the share; ties of whole indices only
      // widen an interval.
      const double error = 4 * std::sqrt(promised * (1 - promised) / series_count);
      EXPECT_GE(promised, 0.95) << n << " runs";
      EXPECT_GE(share, promised - error) << n << " runs";
      EXPECT_LE(share, std::min(1.0, promised + error + 0.01)) << n << " runs";
    }
  }
}

double share_called(const char *verdict, const Noise &machine, double shift,
                    int n, int pairs, std::uint64_t seed) {
  Draws draws(seed);
  int called = 0;
  for (int i = 0; i < pairs; ++i) {
    Series a;
    Series b;
    a.complete = b.complete = true;
    for (Series *series : {&a, &b}) {
      const double speed = series == &a ? 5000 : 5000 * (1 + shift);
      for (const double value : draws.series(machine, speed, n)) {
        runs::Run run;
        run.index = value;
        run.exit_status = 0;
        series->runs.push_back(run);
      }
      conclude(*series);
      series->flags.clear();  // a noisy series is compared all the same
    }
    called += compare_series(a, b).verdict == verdict ? 1 : 0;
  }
  return static_cast<double>(called) / pairs;
}

// Two series of one machine are called different in at most about 5 % of
// pairs, either way.
TEST(Simulation, OneMachineIsRarelyCalledDifferent) {
  for (const Noise &machine : {QUIET, LOADED}) {
    for (const auto &[n, pairs] : {std::pair{6, 2000}, std::pair{10, 2000},
                                   std::pair{20, 600}, std::pair{30, 200}}) {
      const double faster = share_called("faster", machine, 0, n, pairs, 7);
      const double slower = share_called("slower", machine, 0, n, pairs, 8);
      EXPECT_LE(faster + slower, 0.05 + 4 * std::sqrt(0.05 * 0.95 / pairs))
          << n << " runs each";
      std::printf("one machine, %s, %d runs each: called different in "
                  "%.1f%% of %d pairs\n",
                  machine.name, n,
                  (faster + slower) * 100, pairs);
    }
  }
}

// A machine 2 % faster is found with 10 runs each in most pairs on a quiet
// machine (docs/comparing-results.md quotes the share), and never called
// slower.
TEST(Simulation, TwoPerCentIsFoundWithTenRuns) {
  const double found = share_called("faster", QUIET, 0.02, 10, 2000, 11);
  EXPECT_GT(found, 0.55);
  EXPECT_EQ(share_called("slower", QUIET, 0.02, 10, 2000, 11), 0);
  std::printf("2%% faster with 10 runs each: found in %.1f%% of 2000 "
              "pairs (quiet), %.1f%% (loaded)\n",
              found * 100, share_called("faster", LOADED, 0.02, 10, 2000, 12) * 100);
}

// Series without spread, or with less than the indices' resolution, never
// tell apart what their resolution cannot.
TEST(Simulation, NoSpreadIsNoCertainty) {
  for (const int n : {6, 10, 30}) {
    Series a;
    Series b;
    a.complete = b.complete = true;
    for (int i = 0; i < n; ++i) {
      runs::Run run;
      run.exit_status = 0;
      run.index = 5000 + i % 2;
      a.runs.push_back(run);
      run.index = 5001 + i % 2;
      b.runs.push_back(run);
    }
    conclude(a);
    conclude(b);
    const Comparison c = compare_series(a, b);
    EXPECT_EQ(c.verdict, "same") << n << " runs each: " << c.text;
  }
}

}  // namespace
}  // namespace runs
