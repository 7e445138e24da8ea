// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the measured program's file says of how it was built, the same on
// every system.
namespace runs {

// The SHA-256 of `bytes`, in lowercase hexadecimal.
std::string sha256(std::string_view bytes);

// The texts of an ELF file's .comment section, where compilers and linkers
// write their names and versions, joined by "; "; none when `bytes` are not
// ELF or have no such section.
std::optional<std::string> elf_comment(std::string_view bytes);

}  // namespace runs
