// SPDX-License-Identifier: MIT
// Feeds core, insert, trans and compute arbitrary floats: NaN, both
// infinities, subnormals, negatives, huge values. Every call must complete,
// write only its own buffer, keep the bits that it only moves, and the sweep
// must be deterministic.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernels.h"

namespace {

constexpr std::uint32_t GUARD = 0x5A5A5A5AU;

// A buffer of N floats between two guard words.
template <std::size_t N>
struct Guarded {
  std::array<float, N + 2> raw{};
  Guarded() {
    std::memcpy(&raw.front(), &GUARD, sizeof GUARD);
    std::memcpy(&raw.back(), &GUARD, sizeof GUARD);
  }
  float *data() { return raw.data() + 1; }
  void check() const {
    if (std::memcmp(&raw.front(), &GUARD, sizeof GUARD) != 0 ||
        std::memcmp(&raw.back(), &GUARD, sizeof GUARD) != 0) {
      std::abort();
    }
  }
};

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

bool same_bits(const float *a, const float *b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(float)) == 0;
}

}  // namespace

// The input is read as floats: x, y, 25 values for insert and 49 for the
// matrix, zero where it runs short.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  std::array<float, 2 + 25 + 49> in{};
  std::memcpy(in.data(), data, size < sizeof in ? size : sizeof in);
  const float x = in[0];
  const float y = in[1];
  const float *coarse = in.data() + 2;
  const float *matrix = in.data() + 2 + 25;

  Guarded<25> core_out;
  tolvane::core(x, y, core_out.data());
  core_out.check();

  Guarded<49> fine;
  tolvane::insert(coarse, fine.data());
  fine.check();
  for (int i = 0; i < 25; ++i) {
    check(same_bits(&fine.data()[2 * i], &coarse[i], 1));
  }

  Guarded<49> mat;
  tolvane::trans(matrix, mat.data());
  mat.check();
  check(same_bits(mat.data(), matrix, 49));

  Guarded<49> again;
  tolvane::trans(matrix, again.data());
  tolvane::compute(mat.data());
  tolvane::compute(again.data());
  mat.check();
  again.check();
  check(same_bits(mat.data(), again.data(), 49));
  return 0;
}
