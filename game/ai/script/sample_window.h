#pragma once
// A native record of integer samples with an average and a one-shot result that reports the
// average once, and only when it reaches the threshold. Code outside this module owns the record
// and writes the samples. (The match AI's window lives in its own namespace: the gameplay window
// of two value series has the same short name.)
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;
extern LuaBoundClass g_ai_sample_window_class;

namespace ai_script {

struct SampleWindow {
    static constexpr int32_t kSamples = 60;
    static constexpr int32_t kRecent = 32;
    static constexpr int32_t kThreshold = 58;

    int32_t owner_word;
    int32_t generation;
    int32_t scratch_word;
    int32_t fallback;
    uint8_t active;
    uint8_t display_enabled;
    uint8_t reported;
    uint8_t pad;
    int32_t sample_count;
    int32_t samples[kSamples];
    int32_t tail_word;
    int32_t recent[kRecent];

    void reset();
    void reset_all();
    int32_t sum_samples() const;
    int32_t average() const;
    // -1 unless a measurement is running and has not been reported; the average once it reaches
    // the threshold (which ends the measurement), else -1 with the report taken.
    int32_t take_result();
};
static_assert(sizeof(SampleWindow) == 396 && alignof(SampleWindow) == 4);
static_assert(offsetof(SampleWindow, active) == 16 && offsetof(SampleWindow, reported) == 18);
static_assert(offsetof(SampleWindow, sample_count) == 20 && offsetof(SampleWindow, samples) == 24);
static_assert(offsetof(SampleWindow, tail_word) == 264 && offsetof(SampleWindow, recent) == 268);

}  // namespace ai_script
