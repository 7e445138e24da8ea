// SPDX-License-Identifier: MIT
// Feeds sort arbitrary vectors and lengths and checks its contract against a
// stable sort of each run between NaNs: the result is a permutation, every
// NaN keeps its index, each run comes out ascending, equal values (+0 and -0
// among them) keep their order, nothing past v[last + 1] moves, and the
// number of swap calls is the number of inversions within the runs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernels.h"

namespace {

long swaps = 0;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

long inversions(const std::vector<float> &run) {
  long count = 0;
  for (std::size_t i = 0; i < run.size(); ++i) {
    for (std::size_t j = i + 1; j < run.size(); ++j) {
      count += run[j] < run[i] ? 1 : 0;
    }
  }
  return count;
}

}  // namespace

// NOLINTBEGIN: the linker's names for the wrapped swap.
extern "C" void __real__ZN7tolvane4swapEPfS0_(float *, float *);
extern "C" void __wrap__ZN7tolvane4swapEPfS0_(float *a, float *b) {
  ++swaps;
  __real__ZN7tolvane4swapEPfS0_(a, b);
}
// NOLINTEND

// The first byte picks `last` from -2 to n - 2; the rest are n floats.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size < 1 + sizeof(float)) {
    return 0;
  }
  const std::size_t n = std::min<std::size_t>((size - 1) / sizeof(float), 256);
  std::vector<float> v(n);
  std::memcpy(v.data(), data + 1, n * sizeof(float));
  const int last = static_cast<int>(data[0] % (n + 1)) - 2;
  const auto sorted_end = static_cast<std::size_t>(std::max(last + 2, 0));

  std::vector<float> expected = v;
  long expected_swaps = 0;
  auto run_start = expected.begin();
  const auto end = expected.begin() + static_cast<long>(std::min(sorted_end, n));
  for (auto it = expected.begin();; ++it) {
    if (it == end || std::isnan(*it)) {
      const std::vector<float> run(run_start, it);
      expected_swaps += inversions(run);
      std::stable_sort(run_start, it,
                       [](float a, float b) { return a < b; });
      if (it == end) {
        break;
      }
      run_start = it + 1;
    }
  }

  swaps = 0;
  std::vector<float> actual = v;
  tolvane::sort(actual.data(), last);
  check(std::memcmp(actual.data(), expected.data(), n * sizeof(float)) == 0);
  check(swaps == expected_swaps);
  return 0;
}
