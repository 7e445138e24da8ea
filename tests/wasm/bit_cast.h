// SPDX-License-Identifier: MIT
// std::bit_cast for the C++ library of emscripten 3.1.6, which predates it;
// the compiler's builtin does the work, as the standard library's own does.
#pragma once

#include <version>

#ifndef __cpp_lib_bit_cast
#include <type_traits>

namespace std {

template <class To, class From>
constexpr To bit_cast(const From &from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  static_assert(is_trivially_copyable_v<To> && is_trivially_copyable_v<From>);
  return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif
