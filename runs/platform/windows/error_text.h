// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string>

namespace runs {

std::string error_text(DWORD error);

}  // namespace runs
