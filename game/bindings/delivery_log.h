#pragma once
// The log of the most recent 1,024 deliveries of a match (held in the match progress record) and
// its record. Appending to a full log drops the oldest record; record i is the i-th oldest. The
// match AI's sums over the newest records are in game/ai; the appends, the script class and the
// saved form are in game/bindings/delivery_log.cpp.
//
// Four fields carry a second name, the one the match AI reads them by.
#include <cstddef>
#include <cstdint>

#include "game/data/defs/fixed_area_map.h"
#include "script/binding/value_classes.h"

struct ByteBuffer;
struct RecordBlob;
struct RecordDatabase;
struct RecordLayout;

struct DeliveryRecord {
    union {
        uint32_t key;
        int32_t batter_id;
    };
    uint32_t word_1;
    uint32_t word_2;
    uint32_t word_3;
    uint8_t small_0;
    union {
        uint8_t small_1;
        uint8_t delivery_runs;
    };
    uint8_t code_e;
    union {
        uint8_t code_b;  // DeliveryClass, 0-2
        uint8_t delivery_class;
    };
    uint8_t code_b2;  // DeliveryCodeB2, 0-3
    union {
        uint8_t code_c;  // DeliveryKind, 0-4
        uint8_t delivery_kind;
    };
    uint8_t byte_0;
    uint8_t byte_1;
    uint8_t switch_0;
    uint8_t switch_1;
    uint8_t switch_2;
    float amount;
    uint8_t switch_3;
    Float4ValueA vector_0;
    Float4ValueA vector_1;
    Float4ValueA vector_2;
    Float4ValueA vector_3;

    uint32_t small_total() const { return static_cast<uint32_t>(small_0) + small_1; }

    // The record's layout, declared once per database.
    static RecordLayout* declare_schema(RecordDatabase& db);
    static void write_schema(const DeliveryRecord& r, RecordDatabase& db, ByteBuffer& buffer, uint32_t position);
    // A missing member keeps its field, except a missing vector, which reads zeros.
    static void read_schema(DeliveryRecord& r, RecordDatabase& db, const RecordBlob& blob, uint32_t position);
};
static_assert(offsetof(DeliveryRecord, small_0) == 16 && offsetof(DeliveryRecord, byte_1) == 23 &&
              offsetof(DeliveryRecord, amount) == 28 && offsetof(DeliveryRecord, switch_3) == 32 &&
              offsetof(DeliveryRecord, vector_0) == 36 && sizeof(DeliveryRecord) == 100);

struct InningsState;
struct MatchProgress;
struct MatchState;
struct DeliveryLog : FixedList<DeliveryRecord, 1024> {
    static constexpr int32_t kCapacity = 1024;

    // Appends a record (dropping the oldest when full) and returns it; its switch_1 is false.
    DeliveryRecord* append(const DeliveryRecord& values);
    // Opens a slot at position i (0 to count), moving the later records up; null when full or
    // outside the records.
    DeliveryRecord* insert_slot(int32_t i);
    DeliveryRecord* record_at(int32_t i) { return i >= 0 && i < count ? &entries[i] : nullptr; }

    // The saved form: a counted member of the owner's layout (count and 1,024 elements).
    static void declare_member(RecordLayout& owner, RecordDatabase& db, const char* name);
    void write_member(const RecordLayout& owner, RecordDatabase& db, ByteBuffer& buffer, uint32_t base,
                      const char* name) const;
    void read_member(const RecordLayout& stored, RecordDatabase& db, const RecordBlob& blob, uint32_t base,
                     const char* name);

    // Runs of the last n records whose kind is `kind` (5 = any) and class `cls` (3 = any).
    static float sum_recent(int32_t n, const MatchProgress& progress, int32_t kind, int32_t cls);
    // Runs of one batter over his last n deliveries in the innings in play.
    static float player_recent_runs(int32_t player_id, int32_t n, const MatchState& state,
                                    const MatchProgress& progress, const InningsState& innings);
};
