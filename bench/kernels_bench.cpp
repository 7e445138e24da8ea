// SPDX-License-Identifier: MIT
// The cost of each kernel and of the whole pass, on inputs drawn the way the
// pass draws them, over a spread of seeds.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "kernels.h"
#include "platform.h"
#include "stepping_clock.h"
#include "tolvane.h"

namespace {

// The workspace of a pass for each of the tick counts that the stepping
// clock gives, as the timed loop meets them; a benchmark walks through them
// in turn.
struct Workspaces {
  struct Inputs {
    float x;
    float y;
  };
  std::vector<Inputs> inputs;
  std::vector<std::array<float, 25>> coarse;
  std::vector<std::array<float, 49>> fine;
  std::vector<std::array<float, 49>> mat;

  Workspaces() {
    for (std::uint32_t tick = FIRST_TICK; tick < FIRST_TICK + TICKS_STEPPED;
         ++tick) {
      tolvane::srand(tick);
      const float x = tolvane::input(tolvane::rand());
      const float y = tolvane::input(tolvane::rand());
      inputs.push_back({x, y});
      std::array<float, 25> c{};
      tolvane::core(x, y, c.data());
      coarse.push_back(c);
      std::array<float, 49> f{};
      tolvane::insert(c.data(), f.data());
      fine.push_back(f);
      std::array<float, 49> m{};
      tolvane::trans(f.data(), m.data());
      mat.push_back(m);
    }
  }
  std::size_t size() const { return inputs.size(); }
};

const Workspaces &workspaces() {
  static const Workspaces w;
  return w;
}

// Runs one kernel call an iteration, on the workspace of the next tick count
// each time; the outputs go to memory that counts as read.
template <class Call>
void walk(benchmark::State &state, Call call) {
  const auto &w = workspaces();
  std::size_t at = 0;
  for ([[maybe_unused]] auto _ : state) {
    call(w, at);
    benchmark::ClobberMemory();
    at = (at + 1) % w.size();
  }
}

void core(benchmark::State &state) {
  std::array<float, 25> out{};
  walk(state, [&](const Workspaces &w, std::size_t at) {
    tolvane::core(w.inputs[at].x, w.inputs[at].y, out.data());
  });
}
BENCHMARK(core);

void stat_coarse(benchmark::State &state) {
  walk(state, [](const Workspaces &w, std::size_t at) {
    tolvane::stat(w.coarse[at].data(), 25);
  });
}
BENCHMARK(stat_coarse);

void stat_fine(benchmark::State &state) {
  walk(state, [](const Workspaces &w, std::size_t at) {
    tolvane::stat(w.fine[at].data(), 49);
  });
}
BENCHMARK(stat_fine);

// copy and sort together, as the pass uses them: sorting a sorted vector
// would measure nothing.
void copy_sort_coarse(benchmark::State &state) {
  std::array<float, 25> sorted{};
  walk(state, [&](const Workspaces &w, std::size_t at) {
    tolvane::copy(w.coarse[at].data(), sorted.data(), 25);
    tolvane::sort(sorted.data(), 23);
  });
}
BENCHMARK(copy_sort_coarse);

void copy_sort_fine(benchmark::State &state) {
  std::array<float, 49> sorted{};
  walk(state, [&](const Workspaces &w, std::size_t at) {
    tolvane::copy(w.fine[at].data(), sorted.data(), 49);
    tolvane::sort(sorted.data(), 47);
  });
}
BENCHMARK(copy_sort_fine);

void insert(benchmark::State &state) {
  std::array<float, 49> fine{};
  walk(state, [&](const Workspaces &w, std::size_t at) {
    tolvane::insert(w.coarse[at].data(), fine.data());
  });
}
BENCHMARK(insert);

void trans(benchmark::State &state) {
  std::array<float, 49> mat{};
  walk(state, [&](const Workspaces &w, std::size_t at) {
    tolvane::trans(w.fine[at].data(), mat.data());
  });
}
BENCHMARK(trans);

// trans refills the matrix each time, as in the pass; it costs a few
// nanoseconds against the sweep's tens of microseconds.
void trans_compute(benchmark::State &state) {
  std::array<float, 49> mat{};
  walk(state, [&](const Workspaces &w, std::size_t at) {
    tolvane::trans(w.fine[at].data(), mat.data());
    tolvane::compute(mat.data());
  });
}
BENCHMARK(trans_compute);

struct Buffers {
  std::array<float, 25> coarse{};
  std::array<float, 25> coarse_sorted{};
  std::array<float, 49> fine{};
  std::array<float, 49> fine_sorted{};
  std::array<float, 49> mat{};
};

// The pass as the timed loop runs it.
void pass(benchmark::State &state) {
  Buffers b;
  for ([[maybe_unused]] auto _ : state) {
    tolvane::pass(b.coarse.data(), b.coarse_sorted.data(), b.fine.data(),
                  b.fine_sorted.data(), b.mat.data());
  }
}
BENCHMARK(pass);

// The same kernel calls made one after another from here, without the
// pass's sinks: what the pass costs over the kernels alone.
void kernels_alone(benchmark::State &state) {
  Buffers b;
  for ([[maybe_unused]] auto _ : state) {
    tolvane::srand(tolvane::rawclock());
    const float x = tolvane::input(tolvane::rand());
    const float y = tolvane::input(tolvane::rand());
    tolvane::core(x, y, b.coarse.data());
    tolvane::stat(b.coarse.data(), 25);
    tolvane::copy(b.coarse.data(), b.coarse_sorted.data(), 25);
    tolvane::sort(b.coarse_sorted.data(), 23);
    tolvane::insert(b.coarse.data(), b.fine.data());
    tolvane::stat(b.fine.data(), 49);
    tolvane::copy(b.fine.data(), b.fine_sorted.data(), 49);
    tolvane::sort(b.fine_sorted.data(), 47);
    tolvane::trans(b.fine.data(), b.mat.data());
    tolvane::compute(b.mat.data());
  }
}
BENCHMARK(kernels_alone);

}  // namespace

BENCHMARK_MAIN();
