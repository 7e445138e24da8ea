// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "series.h"

namespace runs {

// The format's version that this program writes and the newest it reads
// (runs/series.schema.json); version 1 differs only in its summary, which
// is not read.
constexpr int SERIES_VERSION = 2;
// A series of the most runs the format allows, each with a few warnings,
// fits well within this.
constexpr std::size_t MOST_SERIES_BYTES = 8 * 1024 * 1024;

std::string series_json(const Series &series);

// Why a file is not a series that can be read; what() names the file.
class NotASeries : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `name` is the file's name, for the messages.
Series parse_series(std::string_view text, const std::string &name);

}  // namespace runs
