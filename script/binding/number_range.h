#pragma once
// The one check of a double against an integer range, shared by everything that turns an outside
// number (a script's argument, a reply's field) into an integer: a conversion past the target's
// range is undefined, so it is made only after this says yes.
#include <cstdint>

// Whether n, taken toward zero, is an integer from lo to hi; *out is that integer when it is.
// NaN and the infinities are in no range.
inline bool number_in_range(double n, int64_t lo, int64_t hi, int64_t* out) {
    // From -2^63 up to (not including) 2^63 is exactly what truncates to a 64-bit integer.
    if (!(n >= -9223372036854775808.0 && n < 9223372036854775808.0)) return false;
    const int64_t v = static_cast<int64_t>(n);
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}
