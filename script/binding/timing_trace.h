#pragma once
// The engine's timing trace: a bounded ring of recent timing entries that diagnostics read. An
// entry is one formatted line (the format receives the label text and then the number) kept with
// its channel and number; numbers below the caller's threshold are not worth tracing and are
// dropped. When the ring is full the oldest entry gives way. Safe to call from any thread.
#include <cstdint>

struct TimingTraceEntry {
    static constexpr int32_t kTextCapacity = 128;
    int32_t channel;
    double number;
    char text[kTextCapacity];  // zero-terminated, cut at the capacity
};

namespace TimingTrace {

constexpr int32_t kCapacity = 64;

// Records one entry when `number` >= `threshold`. The format takes a text (the label) and then
// a double (the number), e.g. "%s: %.0f us".
void record(int32_t channel, double threshold, const char* format, const char* label, double number);
// Entries held, at most kCapacity; entry 0 is the oldest. `copy` answers false for an index
// outside them.
int32_t count();
bool copy(int32_t index, TimingTraceEntry* out);
void clear();

}  // namespace TimingTrace
