#pragma once
// The program's one random generator: a 31-bit linear congruential state held in a signed 32-bit
// integer that its owner keeps (a record field, a global, a script generator object). Every module
// steps its own states with it, so it sits beside the binding core's other shared types. The step
// and every draw are fixed exactly, since most users step their state in place and sequences must
// be bit-identical everywhere. Every draw advances the state once, first, and derives its result
// from the new state.
#include <cstdint>

constexpr uint64_t kLcg31Multiplier = 6364136223846793005ull;
constexpr uint64_t kLcg31Increment = 1442695040888963407ull;

// A generator object: the state alone, copied by value.
struct Lcg31 {
    int32_t state;
};
static_assert(sizeof(Lcg31) == 4);

// Sign-extend, multiply and add modulo 2^64, shift right arithmetically by 2, clear bit 31.
constexpr int32_t lcg31_step(int32_t state) {
    const uint64_t x = static_cast<uint64_t>(static_cast<int64_t>(state)) * kLcg31Multiplier + kLcg31Increment;
    const int64_t shifted = static_cast<int64_t>(x) >> 2;
    return static_cast<int32_t>(static_cast<uint32_t>(shifted) & 0x7FFFFFFFu);
}

// The unit value of a state: the state times 2^-31 in double precision, rounded to single; the 64
// largest states give exactly 1.0.
constexpr float lcg31_unit_of(int32_t state) {
    return static_cast<float>(static_cast<double>(state) * (1.0 / 2147483648.0));
}

inline int32_t lcg31_advance(int32_t& state) {
    state = lcg31_step(state);
    return state;
}
inline float lcg31_next_unit(int32_t& state) { return lcg31_unit_of(lcg31_advance(state)); }
// Between a and b in single precision (either order).
inline float lcg31_next_range(int32_t& state, float a, float b) { return lcg31_next_unit(state) * (b - a) + a; }
// In [0, n); 0 when n is not positive (the state still advances).
inline int32_t lcg31_next_below(int32_t& state, int32_t n) {
    const int32_t s = lcg31_advance(state);
    return n > 0 ? s % n : 0;
}
// In [a, b]; a when the span b - a + 1 (wrapping) is not positive.
inline int32_t lcg31_next_int_range(int32_t& state, int32_t a, int32_t b) {
    const int32_t s = lcg31_advance(state);
    const int32_t span = static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a) + 1u);
    if (span <= 0) return a;
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(s % span));
}
inline int32_t lcg31_next_bits23(int32_t& state) { return lcg31_advance(state) & 0x7FFFFF; }
inline bool lcg31_next_bool(int32_t& state) { return lcg31_next_unit(state) > 0.5f; }

// Microseconds since start-up on the program's time base, modulo 2^32; consumes no state.
int32_t lcg31_clock_seed();

// The process-wide generator: its state is seeded once, under a thread-safe guard, from the clock
// seed; each draw steps it. Draws are not synchronised: its users run on the script thread.
int32_t& lcg31_shared_state();
inline float lcg31_shared_unit() { return lcg31_next_unit(lcg31_shared_state()); }
