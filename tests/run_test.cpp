// SPDX-License-Identifier: MIT
// The calibration, the pass and the whole run, driven by the simulated clock.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "console_stream.h"
#include "kernels.h"
#include "platform.h"
#include "platform/ticks.h"
#include "sim_clock.h"
#include "tolvane.h"

namespace {

std::vector<std::uint32_t> joined(std::vector<std::uint32_t> a,
                                  const std::vector<std::uint32_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Calibration, CountsRoundsUntil92TicksHavePassed) {
  struct Case {
    const char *what;
    std::vector<std::uint32_t> readings;
    std::int64_t count;
  };
  const std::vector<Case> cases{
      {"a 92-tick jump at once", {500, 592}, 1},
      {"more than 92 at once", {500, 10000}, 1},
      {"91 keeps counting", {500, 591, 591, 591, 592}, 4},
      {"a wrap past 2^32-1 measures right",
       {0xFFFFFFF0U, 0xFFFFFFFFU, 0U, 75U, 76U},
       4},
      {"the first reading anywhere in a tick", sim::calibration(7, 12345),
       12345},
  };
  for (const auto &c : cases) {
    sim::script(c.readings);
    EXPECT_EQ(tolvane::test(), c.count) << c.what;
    EXPECT_EQ(sim::reads(), c.readings.size()) << c.what;
  }
}

// One pass per 7000 rounds, truncated; a count past what 32 bits of passes
// hold buys the most, never a negative pass count.
TEST(Calibration, BuysOnePassPer7000Rounds) {
  constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
  const std::vector<std::pair<std::int64_t, std::int32_t>> cases{
      {0, 0},
      {6999, 0},
      {7000, 1},
      {13999, 1},
      {7000 * most, most},
      {7000 * most + 7000, most},
      {7000 * (most + 1) * 2, most},
      {std::numeric_limits<std::int64_t>::max(), most},
  };
  for (const auto &[rounds, passes] : cases) {
    EXPECT_EQ(tolvane::passes_for(rounds), passes) << rounds;
  }
}

TEST(Generator, DrawsBecomeInputsInTheUnitInterval) {
  EXPECT_EQ(tolvane::input(0), 0.0F);
  for (int draw = std::numeric_limits<int>::max(); draw > 2147483647 - 64;
       --draw) {
    EXPECT_EQ(tolvane::input(draw), 1.0F) << draw;
  }
  EXPECT_EQ(tolvane::input(2147483647 - 64), std::nextafter(1.0F, 0.0F));
  EXPECT_EQ(tolvane::input(1 << 30), 0.5F);
}

struct Workspace {
  std::array<float, 25> coarse{};
  std::array<float, 25> coarse_sorted{};
  std::array<float, 49> fine{};
  std::array<float, 49> fine_sorted{};
  std::array<float, 49> mat{};

  void pass() {
    tolvane::pass(coarse.data(), coarse_sorted.data(), fine.data(),
                  fine_sorted.data(), mat.data());
  }
};

bool same_bits(const float *a, const float *b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(float)) == 0;
}

TEST(Pass, RunsTheKernelsInOrderOnInputsSeededByTheClock) {
  sim::script({4242});
  Workspace w;
  w.pass();
  EXPECT_EQ(sim::reads(), 1U);

  tolvane::srand(4242);
  const float x = tolvane::input(tolvane::rand());
  const float y = tolvane::input(tolvane::rand());
  Workspace expected;
  tolvane::core(x, y, expected.coarse.data());
  expected.coarse_sorted = expected.coarse;
  tolvane::sort(expected.coarse_sorted.data(), 23);
  tolvane::insert(expected.coarse.data(), expected.fine.data());
  expected.fine_sorted = expected.fine;
  tolvane::sort(expected.fine_sorted.data(), 47);
  tolvane::trans(expected.fine.data(), expected.mat.data());
  tolvane::compute(expected.mat.data());

  EXPECT_TRUE(same_bits(w.coarse.data(), expected.coarse.data(), 25));
  EXPECT_TRUE(same_bits(w.coarse_sorted.data(), expected.coarse_sorted.data(), 25));
  EXPECT_TRUE(same_bits(w.fine.data(), expected.fine.data(), 49));
  EXPECT_TRUE(same_bits(w.fine_sorted.data(), expected.fine_sorted.data(), 49));
  EXPECT_TRUE(same_bits(w.mat.data(), expected.mat.data(), 49));
  EXPECT_EQ(w.coarse[21], x + y);
}

TEST(Pass, InputsChangeOnlyWithTheTick) {
  Workspace first;
  Workspace same_tick;
  Workspace next_tick;
  sim::script({77, 77, 78});
  first.pass();
  same_tick.pass();
  next_tick.pass();
  EXPECT_TRUE(same_bits(first.coarse.data(), same_tick.coarse.data(), 25));
  EXPECT_TRUE(same_bits(first.mat.data(), same_tick.mat.data(), 49));
  EXPECT_FALSE(same_bits(first.coarse.data(), next_tick.coarse.data(), 25));
}

struct RunResult {
  std::string out;
  std::string err;
  int status;
};

RunResult run_with(std::vector<sim::Repeated> readings) {
  sim::script_repeated(std::move(readings));
  int status = -1;
  std::string out;
  const std::string err = capture_stderr(
      [&] { out = capture_stdout([&] { status = tolvane::run(); }); });
  return {out, err, status};
}

std::vector<sim::Repeated> each_once(
    const std::vector<std::uint32_t> &readings) {
  std::vector<sim::Repeated> repeated;
  for (const std::uint32_t ticks : readings) {
    repeated.push_back({ticks, 1});
  }
  return repeated;
}

// The readings of a whole calibration phase: the run's reading at its start,
// the calibration's own, and the run's reading at its end.
std::vector<std::uint32_t> calibrated(std::uint32_t start, std::size_t rounds) {
  return joined(joined({start}, sim::calibration(start, rounds)),
                {start + tolvane::CALIBRATION_TICKS});
}

std::size_t reads_in(const std::vector<sim::Repeated> &readings) {
  std::size_t total = 0;
  for (const auto &reading : readings) {
    total += reading.times;
  }
  return total;
}

TEST(Run, ConsoleStreamAndIndex) {
  struct Case {
    const char *what;
    std::vector<sim::Repeated> readings;
    std::string index;
    bool short_phase;  // fewer than 10 ticks: warned of on stderr
  };
  const std::vector<Case> cases{
      {"6999 rounds give no pass and 0/0",
       each_once(joined(calibrated(0, 6999), {100, 100})),
       "NaN", true},
      {"7000 rounds give one pass: 18.2 / 6.933",
       each_once(joined(calibrated(0, 7000), {100, 100, 101})),
       "3", true},
      {"passes in no time",
       each_once(joined(calibrated(0, 7000), {100, 100, 100})),
       "Inf", true},
      {"a wrap past 2^32-1 during the timed loop",
       each_once(joined(calibrated(0, 7000),
                        {0xFFFFFFFFU, 0xFFFFFFFFU, 0U})),
       "3", true},
      {"14 passes in 20 ticks: 14 / (20 / 18.2) / 6.933 = 1.8376",
       each_once(joined(
           calibrated(0, 14 * 7000 + 6999),
           joined({50}, joined(std::vector<std::uint32_t>(14, 60), {70})))),
       "2", false},
      // Large enough for every digit of the constants to count: 18.2065 in
      // place of 18.2 gives 5252, 6.93 in place of 6.933 gives 5253, ticks
      // times 18.2 gives 16 and the two constants swapped give 762.
      {"2000 passes in 1 tick: 2000 / (1 / 18.2) / 6.933 = 5250.25",
       {{0, 1 + 2000 * 7000}, {92, 2}, {1000, 1 + 2000}, {1001, 1}},
       "5250", true},
  };
  for (const auto &c : cases) {
    const RunResult result = run_with(c.readings);
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.out, STREAM_BEFORE_INDEX + c.index) << c.what;
    EXPECT_EQ(sim::reads(), reads_in(c.readings)) << c.what;
    EXPECT_EQ(result.err.find("fewer than 10;") != std::string::npos,
              c.short_phase)
        << c.what << ": " << result.err;
  }
}

// A clock that cannot run ends the run before anything is written: one line
// on stderr that names the failed call and its error, and status 1.
TEST(Run, ReportsAClockThatCannotRun) {
  sim::script_start({"timer_create", EPERM});
  const RunResult result = run_with(each_once({0}));
  sim::script_start({nullptr, 0});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            std::string("tolvane: the tick clock cannot run: timer_create: ") +
                std::strerror(EPERM) + "\n");
  EXPECT_EQ(sim::reads(), 0U);
}

// The processor and monotonic times are read at the four phase boundaries,
// in order, outside the loops and around the tick readings of the phase:
// before and after the calibration (its first and last reading of the run's
// own inside), before and after the timed phase.
TEST(Run, WarnsOfAPhaseThatLackedTheProcessor) {
  constexpr std::size_t rounds = 14 * 7000;
  sim::script_time_stamps({{0, 0}, {5, 5}, {5, 5}, {5.23, 6.1}});
  const RunResult result = run_with(
      each_once(joined(calibrated(0, rounds),
                       joined({50}, joined(std::vector<std::uint32_t>(14, 60),
                                           {70})))));
  sim::script_time_stamps({});
  const std::size_t calibration_reads = 1 + (rounds + 1) + 1;
  EXPECT_EQ(sim::time_stamps_read_after(),
            (std::vector<std::size_t>{0, calibration_reads, calibration_reads,
                                      calibration_reads + 1 + 14 + 1}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, STREAM_BEFORE_INDEX + "2");
  EXPECT_EQ(result.err,
            "tolvane: warning: the benchmark had 20% of a processor during "
            "the timed phase; the index understates this machine\n");
}

// The run hands the phases as it measured them and the foreign signals to
// the warnings: a count that froze in the timed phase, which the monotonic
// clock shows, and signals from another process that came in the two
// phases: not the two before them (one that a parent's timer left pending),
// nor the one between them.
TEST(Run, WarnsOfAClockThatDisagreesAndOfForeignSignals) {
  sim::script_time_stamps({{0, 0}, {5.05, 5.05}, {5.05, 5.05}, {15.05, 15.05}});
  sim::script_foreign_alarms({2, 3, 4, 6});
  const RunResult result = run_with(
      each_once(joined(calibrated(0, 14 * 7000),
                       joined({100}, joined(std::vector<std::uint32_t>(14, 100),
                                            {120})))));
  sim::script_time_stamps({});
  sim::script_foreign_alarms({0});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, STREAM_BEFORE_INDEX + "2");
  EXPECT_EQ(result.err,
            "tolvane: warning: the tick clock misbehaved during the timed "
            "phase: it counted 20 ticks where the monotonic clock measured "
            "182.1; the index is not to be trusted\n"
            "tolvane: warning: 3 SIGALRM signals that the tick clock did not "
            "send came during the run; the index understates this machine\n");
}

// A phase of the run from the times at its boundaries, and the ticks that a
// sound count shows between them (rounded to the nearest), or `ticks`.
tolvane::Phase phase(tolvane::TimeStamps start, tolvane::TimeStamps end,
                     long ticks = -1) {
  const double measured =
      (end.elapsed_seconds - start.elapsed_seconds) *
      tolvane::PIT_TICKS_PER_SECOND;
  return {start, end,
          static_cast<std::uint32_t>(ticks >= 0 ? ticks
                                                : std::lround(measured))};
}

TEST(Warning, SaysWhatDisturbedTheIndex) {
  struct Case {
    const char *what;
    tolvane::Phase calibration;
    tolvane::Phase timed;
    std::uint32_t foreign;
    std::vector<std::string> says;  // after "tolvane: warning: "
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const tolvane::Phase full = phase({0, 0}, {5, 5});
  const std::string understates =
      " of a processor during the timed phase; the index understates this "
      "machine";
  const std::string not_trusted = "; the index is not to be trusted";
  const std::vector<Case> cases{
      {"a whole processor in both phases", full, phase({5, 5}, {25, 25}), 0,
       {}},
      {"exactly 90 % is enough", full, phase({0, 0}, {9, 10}), 0, {}},
      {"89.9 % is not", full, phase({0, 0}, {8.99, 10}), 0,
       {"the benchmark had 89%" + understates}},
      {"stopped in the calibration", phase({0, 0}, {1, 5}), full, 0,
       {"the benchmark had 20% of a processor during the calibration; the "
        "timed phase was sized too short, and the index resolves this "
        "machine coarsely"}},
      {"the timed phase tells before the calibration", phase({0, 0}, {1, 5}),
       phase({0, 0}, {5, 10}), 0, {"the benchmark had 50%" + understates}},
      {"9 ticks", full, phase({0, 0}, {0.5, 0.5}, 9), 0,
       {"the timed phase lasted 9 ticks, fewer than 10; the index cannot "
        "resolve this machine"}},
      {"10 ticks are enough", full, phase({0, 0}, {0.55, 0.55}, 10), 0, {}},
      {"one tick", full, phase({0, 0}, {0.055, 0.055}, 1), 0,
       {"the timed phase lasted 1 tick, fewer than 10; the index cannot "
        "resolve this machine"}},
      {"a count that froze at one tick", full, phase({0, 0}, {10, 10}, 1), 0,
       {"the tick clock misbehaved during the timed phase: it counted 1 tick "
        "where the monotonic clock measured 182.1" + not_trusted,
        "the timed phase lasted 1 tick, fewer than 10; the index cannot "
        "resolve this machine"}},
      {"no pass, no time", full, phase({5, 5}, {5, 5}), 0,
       {"the timed phase lasted 0 ticks, fewer than 10; the index cannot "
        "resolve this machine"}},
      {"a phase of no measurable time had the processor",
       phase({5, 5}, {5, 5}, 1), full, 0, {}},
      {"more than one processor is a processor-time clock that runs fast, "
       "which would hide a disturbance", full, phase({0, 0}, {20, 10}), 0,
       {"the benchmark had 200% of a processor during the timed phase, more "
        "than its one thread can use; the processor time runs faster than "
        "the monotonic clock (is the time faked?), and the run could not be "
        "checked for disturbance"}},
      {"110 % is a clock's grain", full, phase({0, 0}, {11, 10}), 0, {}},
      {"in the calibration too", phase({0, 0}, {10, 5}), full, 0,
       {"the benchmark had 200% of a processor during the calibration, more "
        "than its one thread can use; the processor time runs faster than "
        "the monotonic clock (is the time faked?), and the run could not be "
        "checked for disturbance"}},
      {"two ticks apart from the monotonic clock are a sound count", full,
       phase({0, 0}, {10, 10}, 184), 0, {}},
      {"three are not: a count that ran ahead", full,
       phase({0, 0}, {10, 10}, 185), 0,
       {"the tick clock misbehaved during the timed phase: it counted 185 "
        "ticks where the monotonic clock measured 182.1" + not_trusted}},
      {"up to two ticks behind the monotonic clock is a sound count", full,
       phase({0, 0}, {10, 10}, 181), 0, {}},
      {"three are not, with a whole processor", full,
       phase({0, 0}, {10, 10}, 179), 0,
       {"the tick clock misbehaved during the timed phase: it counted 179 "
        "ticks where the monotonic clock measured 182.1" + not_trusted}},
      {"nor with 95 % of one: a count 5.5 % short, whose index reads 6 % "
       "high, and which is within the processor time", full,
       phase({0, 0}, {9.5, 10}, 172), 0,
       {"the tick clock misbehaved during the timed phase: it counted 172 "
        "ticks where the monotonic clock measured 182.1" + not_trusted}},
      {"a count that froze while the process lacked the processor",
       full, phase({0, 0}, {5, 10}, 20), 0,
       {"the tick clock misbehaved during the timed phase: it counted 20 "
        "ticks where the monotonic clock measured 182.1" + not_trusted,
        "the benchmark had 50%" + understates}},
      {"a count that froze in the calibration, told after the timed phase",
       phase({0, 0}, {5.05, 5.05}, 3), phase({0, 0}, {10, 10}, 100), 0,
       {"the tick clock misbehaved during the timed phase: it counted 100 "
        "ticks where the monotonic clock measured 182.1" + not_trusted,
        "the tick clock misbehaved during the calibration: it counted 3 "
        "ticks where the monotonic clock measured 91.9" + not_trusted}},
      {"one foreign signal", full, full, 1,
       {"1 SIGALRM signal that the tick clock did not send came during the "
        "run; the index understates this machine"}},
      {"processor time unknown", phase({nan, 0}, {nan, 5}),
       phase({nan, 5}, {nan, 25}), 0,
       {"the processor time could not be read; the run could not be checked "
        "for disturbance"}},
      {"monotonic time unknown", phase({0, nan}, {5, nan}, 92), full, 0,
       {"the monotonic clock could not be read; the ticks could not be "
        "checked against it"}},
  };
  for (const auto &c : cases) {
    const std::string err = capture_stderr([&] {
      tolvane::warn_if_disturbed(c.calibration, c.timed, c.foreign);
    });
    std::string expected;
    for (const auto &line : c.says) {
      expected += "tolvane: warning: " + line + "\n";
    }
    EXPECT_EQ(err, expected) << c.what;
  }
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// A pseudo-terminal, raw, so that what is written on it is read back byte
// for byte.
class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    }
    termios raw{};
    if (slave_ >= 0 && tcgetattr(slave_, &raw) == 0) {
      cfmakeraw(&raw);
      tcsetattr(slave_, TCSANOW, &raw);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~Terminal() {
    close(slave_);
    close(master_);
  }
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;
  int fd() const { return slave_; }
  std::string name() const { return ptsname(master_); }
  std::string read_all() const {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// The report ends without a line feed. Where it may have left the cursor
// on standard error's terminal, the warnings begin on a line of their own:
// standard output is that terminal, or a pipe, which may lead to it (`| cat`,
// `| tee`). A file, a device that is no terminal or another terminal gets
// them as they are, as does standard error that is no terminal; a run
// without a warning writes nothing.
TEST(Warning, BeginsOnALineOfItsOwnWhereTheReportMayHaveLeftTheCursor) {
  enum Stream { terminal, other_terminal, file, pipe_to_cat, null_device };
  struct Case {
    const char *what;
    Stream out;
    Stream err;
    bool warns;
    std::string says;  // where stderr went
  };
  const std::string warning =
      "tolvane: warning: 1 SIGALRM signal that the tick clock did not send "
      "came during the run; the index understates this machine\n";
  const std::vector<Case> cases{
      {"one terminal", terminal, terminal, true, "\n" + warning},
      {"one terminal, no warning", terminal, terminal, false, ""},
      {"stdout a pipe", pipe_to_cat, terminal, true, "\n" + warning},
      {"stdout a file", file, terminal, true, warning},
      {"stdout /dev/null", null_device, terminal, true, warning},
      {"stderr a file", terminal, file, true, warning},
      {"stderr a file, stdout a pipe", pipe_to_cat, file, true, warning},
      {"two terminals", terminal, other_terminal, true, warning},
  };
  const tolvane::Phase full = phase({0, 0}, {5, 5});
  for (const auto &c : cases) {
    Terminal one;
    Terminal other;
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const int null = open("/dev/null", O_WRONLY);
    ASSERT_GE(one.fd(), 0);
    ASSERT_GE(other.fd(), 0);
    ASSERT_GE(null, 0);
    std::FILE *written = std::tmpfile();
    if (written == nullptr) {
      FAIL() << "tmpfile: " << std::strerror(errno);
    }
    const auto fd_of = [&](Stream stream) {
      switch (stream) {
        case terminal:
          return one.fd();
        case other_terminal:
          return other.fd();
        case pipe_to_cat:
          return pipe_ends[1];
        case null_device:
          return null;
        case file:
          break;
      }
      return fileno(written);
    };
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(STDOUT_FILENO);
    const int saved_err = dup(STDERR_FILENO);
    if (saved_out < 0 || saved_err < 0) {
      std::fclose(written);
      FAIL() << "dup: " << std::strerror(errno);
    }
    dup2(fd_of(c.out), STDOUT_FILENO);
    dup2(fd_of(c.err), STDERR_FILENO);
    const bool written_whole =
        tolvane::warn_if_disturbed(full, full, c.warns ? 1 : 0);
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(saved_out);
    close(saved_err);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    close(null);
    EXPECT_TRUE(written_whole) << c.what;
    std::string in_file;
    const bool read_back = std::fseek(written, 0, SEEK_SET) == 0;
    for (int ch = read_back ? std::fgetc(written) : EOF; ch != EOF;
         ch = std::fgetc(written)) {
      in_file.push_back(static_cast<char>(ch));
    }
    std::fclose(written);
    EXPECT_TRUE(read_back) << c.what;
    const std::string got = c.err == file             ? in_file
                            : c.err == other_terminal ? other.read_all()
                                                      : one.read_all();
    EXPECT_EQ(got, c.says) << c.what;
  }
}

// Standard error on a pipe that another process sharing it made
// non-blocking, and full, as `2>&1` with the report's own pipe: the warning
// waits until the reader takes bytes again, and arrives whole.
TEST(Warning, WaitsForAFullPipeThatIsNotBlocking) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const char block[512] = {};
  std::size_t filler = 0;
  for (ssize_t n; (n = write(ends[1], block, sizeof block)) > 0;) {
    filler += static_cast<std::size_t>(n);
  }
  std::fflush(stderr);
  const int saved_err = dup(STDERR_FILENO);
  ASSERT_GE(saved_err, 0);
  std::string read_back;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
      read_back.append(buffer, static_cast<std::size_t>(n));
    }
  });
  dup2(ends[1], STDERR_FILENO);
  const tolvane::Phase full = phase({0, 0}, {5, 5});
  const bool written_whole = tolvane::warn_if_disturbed(full, full, 2);
  dup2(saved_err, STDERR_FILENO);
  close(saved_err);
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_TRUE(written_whole);
  EXPECT_EQ(read_back.substr(std::min(filler, read_back.size())),
            "tolvane: warning: 2 SIGALRM signals that the tick clock did not "
            "send came during the run; the index understates this machine\n");
}

// /dev/tty is the controlling terminal under another device number: beside
// the terminal itself, on either stream, it is that terminal. A child of its
// own session makes the terminal its controlling one. Linux gives /dev/tty
// the device number 5,0. qemu-sparc64 (7.2 and 10) shifts every device
// number 32 bits up and so hides it from any program: the test is not built
// for that emulated target, and the native builds hold it.
#if !(defined(TOLVANE_EMULATED) && defined(__sparc__))
TEST(Warning, TakesDevTtyForTheTerminalItIs) {
  // What the child's status says, or that it had not ended within 20 s and
  // was killed: a child that hangs fails the test instead of holding it.
  const auto child_ended = [](const std::string &terminal_name,
                              bool tty_is_stderr) -> std::string {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
      setsid();
      const int controlling = open(terminal_name.c_str(), O_RDWR);
      const int tty = open("/dev/tty", O_WRONLY);
      struct stat tty_device {};
      if (controlling < 0 || tty < 0 || fstat(tty, &tty_device) != 0) {
        _exit(2);
      }
      if (tty_device.st_rdev != makedev(5, 0)) {
        _exit(3);
      }
      dup2(tty_is_stderr ? controlling : tty, STDOUT_FILENO);
      dup2(tty_is_stderr ? tty : controlling, STDERR_FILENO);
      _exit(tolvane::report_may_end_on_the_error_terminal() ? 0 : 1);
    }
    if (child < 0) {
      return "no child: fork failed";
    }
    int status = 0;
    for (int polls = 0; waitpid(child, &status, WNOHANG) == 0; ++polls) {
      if (polls == 2000) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return "the child had not ended within 20 s";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status)) {
      return "the child ended by signal " + std::to_string(WTERMSIG(status));
    }
    switch (WEXITSTATUS(status)) {
      case 0:
        return "taken for the terminal";
      case 1:
        return "not taken for the terminal";
      case 2:
        return "the child could not open the terminal and /dev/tty";
      case 3:
        return "fstat does not give /dev/tty its device number 5,0 here";
      default:
        return "the child's status " + std::to_string(WEXITSTATUS(status));
    }
  };
  for (const bool tty_is_stderr : {true, false}) {
    Terminal terminal;
    ASSERT_GE(terminal.fd(), 0);
    EXPECT_EQ(child_ended(terminal.name(), tty_is_stderr),
              "taken for the terminal")
        << "stderr /dev/tty: " << tty_is_stderr;
  }
}
#endif

// A warning that cannot be written, on a full device or a standard error
// that takes no writes (EBADF, as a closed one), is not lost in silence: the
// run's status says so, 2, after a report that was written whole.
TEST(Run, EndsWithItsOwnStatusWhenAWarningCannotBeWritten) {
  for (const bool closed : {false, true}) {
    const int err = open("/dev/full", closed ? O_RDONLY : O_WRONLY);
    ASSERT_GE(err, 0);
    sim::script(joined(calibrated(0, 7000), {100, 100, 101}));
    int status = -1;
    std::fflush(stderr);
    const int saved_err = dup(STDERR_FILENO);
    ASSERT_GE(saved_err, 0);
    dup2(err, STDERR_FILENO);
    const std::string out = capture_stdout([&] { status = tolvane::run(); });
    dup2(saved_err, STDERR_FILENO);
    close(saved_err);
    close(err);
    EXPECT_EQ(status, 2) << closed;
    EXPECT_EQ(out, STREAM_BEFORE_INDEX + "3") << closed;
  }
}
#endif

// A status text or the report cannot be written: the file may grow to the
// texts before it and no further, and the signal of the size limit is
// ignored, so the write fails with EFBIG. The run ends at that text, before
// the phase that it announces. Windows and emscripten's
// file system have no file size limit; there the end-to-end tests of a
// standard output that cannot be written stand in.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
TEST(Run, ATextThatCannotBeWrittenEndsTheRunThere) {
  struct Case {
    const char *what;
    std::size_t fits;     // bytes that the file may grow to
    std::size_t readings;  // of the clock, before the run ended
  };
  const std::vector<std::uint32_t> readings =
      joined(calibrated(0, 7000), {100, 100, 101});
  const std::size_t calibration_readings = 1 + 7001 + 1;
  const std::vector<Case> cases{
      {"the first status text, before the calibration",
       STREAM_BEFORE_INDEX.find("Initializing"), 0},
      {"the second, before the timed phase", STREAM_BEFORE_INDEX.find("Testing"),
       calibration_readings},
      {"the report", STREAM_BEFORE_INDEX.find("CPU"), readings.size()},
  };
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  for (const auto &c : cases) {
    rlimit limit = saved;
    limit.rlim_cur = c.fits;
    sim::script(readings);
    int status = -1;
    std::string out;
    const std::string err = capture(stderr, [&] {
      out = capture_stdout([&] {
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        status = tolvane::run();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
      });
    });
    EXPECT_EQ(status, 1) << c.what;
    EXPECT_EQ(out, STREAM_BEFORE_INDEX.substr(0, c.fits)) << c.what;
    EXPECT_EQ(sim::reads(), c.readings) << c.what;
    EXPECT_EQ(err, std::string("tolvane: cannot write standard output: ") +
                       std::strerror(EFBIG) + "\n")
        << c.what;
  }
  std::signal(SIGXFSZ, previous);
}
#endif

TEST(Run, LeavesTheFloatingPointStateDefault) {
  // WebAssembly has no exception flags, and rounds to nearest only (there
  // fesetround fails and changes nothing).
#ifdef FE_DIVBYZERO
  std::feraiseexcept(FE_DIVBYZERO);
#endif
  // A mode other than the nearest that the processor has: SH-4 rounds only
  // to nearest or toward zero.
#ifdef FE_UPWARD
  std::fesetround(FE_UPWARD);
#else
  std::fesetround(FE_TOWARDZERO);
#endif
  const RunResult result =
      run_with(each_once(joined(calibrated(0, 7000), {100, 100, 101})));
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // Every unit rounds to nearest: 1/3 rounded up would be an ulp larger, and
  // 1/10 rounded down or toward zero an ulp smaller.
  volatile double three = 3;
  volatile double ten = 10;
  EXPECT_EQ(1 / three, 1.0 / 3);
  EXPECT_EQ(1 / ten, 1.0 / 10);
  EXPECT_EQ(result.status, 0);
  tolvane::_fpreset();
}

// The widest type keeps all its bits after the reset: an x87 unit cut to 53
// bits would round this sum to 1.
TEST(Run, LeavesTheWidestPrecisionWhole) {
  const RunResult result =
      run_with(each_once(joined(calibrated(0, 7000), {100, 100, 101})));
  volatile tolvane::wide one = 1;
  EXPECT_NE(one + std::numeric_limits<tolvane::wide>::epsilon(), one);
  EXPECT_EQ(result.status, 0);
}

}  // namespace
