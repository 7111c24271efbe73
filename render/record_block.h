#pragma once
// A block of 240-byte records a render model keeps for its scene: a count byte, two flag bytes,
// then from byte 16 the records.
#include <cstddef>
#include <cstdint>

struct RecordBlock240 {
    uint8_t count;
    uint8_t flag_a;  // 0 at creation
    uint8_t flag_b;  // 1 at creation; the script flag
    uint8_t pad[13];

    static constexpr size_t kRecordBytes = 240;
    static size_t size_for(int32_t n) { return static_cast<size_t>(n) * kRecordBytes + 16; }
    // Null for counts outside 0 to 255 (the count is one byte).
    static RecordBlock240* create(int32_t n);
    static void free(RecordBlock240* block);
    size_t size() const { return size_for(count); }
    uint8_t* record(int32_t i) { return reinterpret_cast<uint8_t*>(this) + 16 + kRecordBytes * static_cast<size_t>(i); }
};
static_assert(sizeof(RecordBlock240) == 16);

// A name of a skinned model of the scene for scripts: the model's id (0: none). The class has no
// script methods, and nothing in the engine makes one or takes one yet.
struct SkinnedModelHandle {
    uint32_t id = 0;
};
static_assert(sizeof(SkinnedModelHandle) == 4 && alignof(SkinnedModelHandle) == 4);
