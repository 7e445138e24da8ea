// SPDX-License-Identifier: MIT
// What the tick source takes from the program it times. A tight loop reads
// the steady clock and sums the gaps between reads longer than 0.5 us: time
// that something else (an interrupt, a signal handler, another thread) took
// from the loop. Each round runs the loop twice, in a fresh child process
// each time, side by side: with no tick source, and with the program's tick
// source started. The difference is what the tick source costs: its share
// of the processor, and the interruptions a second that it adds. On a shared
// machine that difference is noisy, so the loop also reads the tick count
// and sums apart the gaps during which it changed: those hold the tick
// source's own wake-ups (all of them for a source that wakes once a tick).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform.h"

namespace {

using std::chrono::steady_clock;

constexpr int ROUNDS = 9;
constexpr auto ROUND_TIME = std::chrono::seconds(2);
constexpr auto GAP = std::chrono::nanoseconds(500);

struct Hiccups {
  double lost_share;  // of the loop's time
  double per_second;  // gaps
  double edge_share;  // of the gaps in which the tick count changed
  double edges_per_second;
};

Hiccups spin() {
  const auto start = steady_clock::now();
  const auto end = start + ROUND_TIME;
  steady_clock::duration lost{};
  steady_clock::duration edge_lost{};
  std::int64_t gaps = 0;
  std::int64_t edges = 0;
  auto last = start;
  std::uint32_t last_tick = tolvane::rawclock();
  // A wake-up between the clock read and the count read shows its gap one
  // round after its new count.
  bool changed_before = false;
  while (last < end) {
    const auto now = steady_clock::now();
    const std::uint32_t tick = tolvane::rawclock();
    const bool changed = tick != last_tick;
    if (now - last > GAP) {
      lost += now - last;
      ++gaps;
      if (changed || changed_before) {
        edge_lost += now - last;
        ++edges;
      }
      changed_before = false;
    } else {
      changed_before = changed;
    }
    last = now;
    last_tick = tick;
  }
  const double seconds = std::chrono::duration<double>(last - start).count();
  return {std::chrono::duration<double>(lost).count() / seconds,
          static_cast<double>(gaps) / seconds,
          std::chrono::duration<double>(edge_lost).count() / seconds,
          static_cast<double>(edges) / seconds};
}

// Runs the loop in a child, so that each round starts with no timer.
bool measure(bool tick_source, Hiccups &result) {
  int channel[2];
  if (pipe(channel) != 0) {
    return false;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    Hiccups hiccups{-1, -1, -1, -1};
    if (!tick_source || tolvane::start_clock().what == nullptr) {
      hiccups = spin();
    }
    const bool sent =
        write(channel[1], &hiccups, sizeof hiccups) == sizeof hiccups;
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  const bool received =
      child > 0 && read(channel[0], &result, sizeof result) == sizeof result;
  close(channel[0]);
  int status = 0;
  if (child > 0) {
    waitpid(child, &status, 0);
  }
  return received && result.per_second >= 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::vector<double> lost_without;
  std::vector<double> lost_with;
  std::vector<double> gaps_without;
  std::vector<double> gaps_with;
  std::vector<double> edge_share;
  std::vector<double> edges;
  std::printf("round  lost: without     with  gaps/s: without     with  "
              "at a tick edge: lost  gaps/s\n");
  for (int round = 1; round <= ROUNDS; ++round) {
    Hiccups without{};
    Hiccups with{};
    if (!measure(false, without) || !measure(true, with)) {
      std::fprintf(stderr, "hiccup_bench: a round failed\n");
      return 1;
    }
    lost_without.push_back(without.lost_share * 100);
    lost_with.push_back(with.lost_share * 100);
    gaps_without.push_back(without.per_second);
    gaps_with.push_back(with.per_second);
    edge_share.push_back(with.edge_share * 100);
    edges.push_back(with.edges_per_second);
    std::printf("%5d  %13.4f%% %7.4f%%  %15.1f %8.1f  %19.4f%% %7.1f\n", round,
                lost_without.back(), lost_with.back(), gaps_without.back(),
                gaps_with.back(), edge_share.back(), edges.back());
  }
  const double lost = median(lost_with) - median(lost_without);
  const double gaps = median(gaps_with) - median(gaps_without);
  std::printf("median  %12.4f%% %7.4f%%  %15.1f %8.1f  %19.4f%% %7.1f\n",
              median(lost_without), median(lost_with), median(gaps_without),
              median(gaps_with), median(edge_share), median(edges));
  std::printf("the tick source takes %+.4f%% of the processor and adds %+.1f "
              "wake-ups a second (%.1f us each)\n",
              lost, gaps, gaps > 0 ? lost / 100 / gaps * 1e6 : 0.0);
  std::printf("at the tick edges: %.4f%% of the processor, %.1f wake-ups a "
              "second (%.1f us each)\n",
              median(edge_share), median(edges),
              median(edges) > 0 ? median(edge_share) / 100 / median(edges) * 1e6
                                : 0.0);
  return 0;
}
