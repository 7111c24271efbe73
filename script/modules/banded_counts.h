#pragma once
// Banded slot counters: 18 slots of counts 0 to 4 in four consecutive bands, and the 6 x 4 band
// weight table read from a data file.
#include <cstdint>

#include "platform/files/async_file_service.h"

class AsyncFileInterface;
struct SchemaContext;
struct ServiceRegistry;
struct NameArg;

constexpr int32_t kSlotCount = 18;
constexpr uint8_t kSlotCountMax = 4;
constexpr int32_t kBandCount = 4;
constexpr int32_t kWeightRows = 6;

struct SlotArray18 {
    uint8_t slots[kSlotCount];
    SlotArray18& operator=(const SlotArray18& other);

    // The saved form: name + "_used" (uint16, 18) and name + "_items" (18 unsigned bytes).
    static void declare_member(SchemaContext& ctx, const NameArg& name);
    static void write_member(SchemaContext& ctx, const SlotArray18& array, const NameArg& name);
    // Reads min(stored count, 18) slots; the rest keep their values.
    static void read_member(SchemaContext& ctx, SlotArray18& array, const NameArg& name);
};
static_assert(sizeof(SlotArray18) == 18);

struct BandedCounts {
    SlotArray18 slots;
    // count = min(count + n, 4), the sum taken in 8 bits first.
    void add(int32_t slot, int32_t n) {
        const uint8_t sum = static_cast<uint8_t>(slots.slots[slot] + static_cast<uint32_t>(n));
        slots.slots[slot] = sum < kSlotCountMax ? sum : kSlotCountMax;
    }
    void set(int32_t slot, int32_t v) { slots.slots[slot] = static_cast<uint8_t>(v); }
    uint8_t* slot(int32_t slot) { return &slots.slots[slot]; }
};
static_assert(sizeof(BandedCounts) == 18);

int32_t slot_band_end(int32_t band);
int32_t slot_band_of(int32_t slot);
uint32_t band_total(const BandedCounts& counts, int32_t band);
int32_t band_weight(int32_t row, int32_t band);

extern uint8_t g_band_weights[kWeightRows * kBandCount];
// The weight file: two 32-bit words that are skipped, then the 24 weights in table order.
constexpr const char* kBandWeightFile = "data/slot_band_weights.bin";
// Reads the weight file through the file service; the table changes only when all 24 weights
// were read. False when the file cannot be opened or is short.
bool load_band_weights(AsyncFileInterface* files);
// The file service's name in the service registry.
constexpr const char* kFileServiceName = kDataFileInterfaceName;
// The same through the file service registered in the service registry.
bool load_band_weights(const ServiceRegistry& services);
