#pragma once
// The latest 300 samples of two value series over a common key, oldest first, with interpolated
// lookups. Appending to a full window drops the oldest sample.
#include <cstddef>
#include <cstdint>

struct WindowSample {
    float key;
    uint8_t first_flag;
    uint8_t pad0[3];
    float first;
    uint8_t second_flag;
    uint8_t pad1[3];
    float second;
};
static_assert(sizeof(WindowSample) == 20);

struct SampleWindow {
    static constexpr int32_t kCapacity = 300;
    int32_t count;
    int32_t capacity;
    uint64_t reserved;
    WindowSample samples[kCapacity];

    void create();
    void append(float key, float second, bool second_flag, float first, bool first_flag);
    // Blend between the samples around x (oldest first for the first series, newest first for the
    // second), and whether a passed-over sample had its flag set. A zero key span gives the earlier value.
    float value_at(float x, bool* flag) const;
    float second_value_at(float x, bool* flag) const;
};
static_assert(sizeof(SampleWindow) == 6016);
static_assert(offsetof(SampleWindow, samples) == 16);
