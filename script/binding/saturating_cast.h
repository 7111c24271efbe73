#pragma once
// Float-to-integer conversions with a result for every value: a cast of NaN, of an infinity or of
// a value beyond the integer's range is undefined, so numbers a script gives (times, positions)
// go through these instead.
#include <cstdint>
#include <limits>
#include <type_traits>

// x as an integer of type I: truncated toward zero as a cast does; NaN gives 0 and a value beyond
// I's range (an infinity among them) the nearest bound. I's bounds are 2^k - 1 and -2^k, which a
// float or double rounds to 2^k and holds exactly, so the two comparisons decide.
template <typename I, typename F>
constexpr I saturating_cast(F x) {
    static_assert(std::is_integral_v<I> && std::is_floating_point_v<F>);
    if (!(x == x)) return 0;
    if (x >= static_cast<F>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    if (x <= static_cast<F>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    return static_cast<I>(x);
}

// v as an integer of the narrower type I, held at I's bounds where it does not fit (a product or
// sum taken in 64 bits and stored in 32).
template <typename I, typename J>
constexpr I saturating_narrow(J v) {
    static_assert(std::is_integral_v<I> && std::is_integral_v<J> && std::is_signed_v<I> == std::is_signed_v<J>);
    if (v > static_cast<J>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    if (v < static_cast<J>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    return static_cast<I>(v);
}

// a + b, held at INT64_MAX or INT64_MIN where the sum would pass it (a saturated time plus a
// clock reading).
constexpr int64_t saturating_add(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
// a - b, held at the bounds the same way (the time left until a saturated end).
constexpr int64_t saturating_sub(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
