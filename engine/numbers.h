// Numbers read from files and added up in play: checked at the edges instead of trusted.
//
// - FloatToInt: the one way a float read from outside becomes an integer. The value is
//   truncated toward zero, like a cast, but NaN, infinity and anything beyond the integer's
//   range give nullopt (a plain cast is undefined behaviour there).
// - JsonToInt: an integer of a JSON value, whether written as 12 or 12.0 (nlohmann's get<int>
//   casts a float unchecked); a fraction, a text or a bool gives nullopt.
// - SaturatingAdd: counts and wallets stop at the integer's limits instead of wrapping round.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>

namespace Numbers {

template <class Int>
std::optional<Int> FloatToInt(double value) {
  static_assert(std::is_integral_v<Int>);
  if (!std::isfinite(value)) return std::nullopt;
  const double t = std::trunc(value);
  // Both bounds are exact powers of two as doubles, so the comparisons are exact.
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
  if (t < lo || t >= hi) return std::nullopt;
  return static_cast<Int>(t);
}

template <class Int>
std::optional<Int> JsonToInt(const nlohmann::json& v) {
  static_assert(std::is_integral_v<Int>);
  using Limits = std::numeric_limits<Int>;
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(Limits::max())) return std::nullopt;
    return static_cast<Int>(u);
  }
  if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    if constexpr (std::is_signed_v<Int>) {
      if (n < static_cast<int64_t>(Limits::min()) || n > static_cast<int64_t>(Limits::max()))
        return std::nullopt;
    } else {
      if (n < 0 || static_cast<uint64_t>(n) > static_cast<uint64_t>(Limits::max()))
        return std::nullopt;
    }
    return static_cast<Int>(n);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::trunc(d) != d) return std::nullopt;
    return FloatToInt<Int>(d);
  }
  return std::nullopt;
}

template <class Int>
Int SaturatingAdd(Int a, Int b) {
  static_assert(std::is_integral_v<Int>);
  Int sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
}

}  // namespace Numbers
