// Nine-slot tables: any bytes are read through checked lookups; every slot handed out lies
// wholly inside the blob.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/sim/anim/nine_slot_table.h"

namespace {

// Null is a valid answer for a slot that is not there. A slot may end exactly at the blob's end.
void check_slot(const NineSlotTable& t, const SlotTransform* s) {
    if (!s) return;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    if (p < t.bytes || p + sizeof(SlotTransform) > t.bytes + t.size) fuzz::fail("a slot outside the blob");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // Elements of the slot type give the bytes its alignment. The extra element keeps the storage
    // non-empty for an empty input, while the table is still told the input's true size.
    std::vector<SlotTransform> storage((size + sizeof(SlotTransform) - 1) / sizeof(SlotTransform) + 1);
    if (size) std::memcpy(storage.data(), data, size);
    const NineSlotTable table{reinterpret_cast<const unsigned char*>(storage.data()), size};
    const float v[3] = {0.0f, 0.0f, 1.0f};
    for (const char* name : {"Bowl", "Run", "", static_cast<const char*>(nullptr)}) {
        table.contains(name);
        // The indices try both ends of a nine-slot row, the end of a second nine (17), a negative
        // one, and one that would become 0 if narrowed to 32 bits.
        for (int64_t i : {int64_t{-1}, int64_t{0}, int64_t{8}, int64_t{17}, int64_t{1} << 40}) check_slot(table, table.slot(name, i));
        for (int64_t g : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{1} << 33}) {
            float out = 0.0f;
            // The result is not compared; the call is made for the reads it performs.
            table.weighted_sum(name, g, v, 1.0f, 1.0f, out);
        }
    }
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    // Directory at 32 with one name, default row at 48 and row 0 at 48 + 9 slots.
    std::vector<uint8_t> s(48 + 18 * 32, 0);
    auto put = [&](size_t at, uint32_t x) { std::memcpy(s.data() + at, &x, 4); };
    put(8, 32);
    put(16, 48);
    put(20, 48 + 9 * 32);
    put(32, 1);
    put(36, nine_slot_name_hash("Run"));
    // Slot 10 starts at 48 + 320 = 368, so its 1.0 lands at 380 and its number, 10.0, at 392.
    for (size_t i = 0; i < 18; ++i) {
        const float w = 1.0f, t = static_cast<float>(i);
        std::memcpy(s.data() + 48 + 32 * i + 12, &w, 4);
        std::memcpy(s.data() + 48 + 32 * i + 24, &t, 4);
    }
    return {{"two_rows.bin", s}};
}
