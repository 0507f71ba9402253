#pragma once

#include <cstddef>

namespace kovar {

// Room a formatted value may take: sign, up to 39 integer digits of a single (or more of a large double), the comma
// and two decimals.
inline constexpr std::size_t kValueTextRoom = 352;

// `value` with the pattern "########0.00" (the same as "0.00", "#0.00", ... "####0.00"), written to `out` without a
// terminating zero; returns the number of bytes. The text is the same as platform::formatNumber gives: at least one
// integer digit, exactly two decimals after a comma, a minus sign only when the rounded value is not 0, halves rounded
// away from zero on the value's 15-digit decimal form (2.675f -> "2,67", 0.125 -> "0,13"). Allocates nothing for a
// finite value. `out` must have kValueTextRoom bytes.
std::size_t formatTwoDecimals(double value, char* out);

// A whole number as plain decimal digits, a minus sign in front when negative; returns the number of bytes (at most
// 11).
std::size_t formatWhole(int value, char* out);

} // namespace kovar
