// SPDX-License-Identifier: MIT
// Feeds tolvane-runs' reader any bytes: it either refuses them with a
// message that names the file, or gives a series whose figures are sound,
// and a series it gives is written and read back to the same runs.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "series_json.h"

namespace {

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

bool sound(const std::optional<double> &value) {
  return !value || std::isfinite(*value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  runs::Series series;
  try {
    series = runs::parse_series(text, "input.json");
  } catch (const runs::NotASeries &fault) {
    check(std::string_view(fault.what()).starts_with("input.json: "));
    return 0;
  }
  for (const runs::Run &run : series.runs) {
    check(sound(run.index) && (!run.index || *run.index >= 0));
    check(std::isfinite(run.seconds) && run.seconds >= 0);
  }
  const runs::Summary &s = series.summary;
  check(sound(s.median) && sound(s.low) && sound(s.high) &&
        sound(s.plus_minus) && sound(s.spread));
  check(series.fit() == series.flags.empty());
  const runs::Series again =
      runs::parse_series(runs::series_json(series), "again.json");
  check(again.runs.size() == series.runs.size());
  for (std::size_t i = 0; i < series.runs.size(); ++i) {
    check(again.runs[i].index == series.runs[i].index);
    check(again.runs[i].warnings == series.runs[i].warnings);
  }
  return 0;
}
