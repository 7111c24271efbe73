#pragma once
// Three small records scripts create and fill: the mode flag record (two exclusive-looking flags,
// a mode and a flag remembering whether the mode was 1 before its last change), the map from
// Enum65 values to quantised two-float values, and the 120-byte timed state record that reports
// how long its timed phase ran.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;

// ---- Mode flag record.
struct ModeFlagRecord {
    uint8_t first;
    uint8_t second;
    int32_t mode;  // an Enum3C value
    uint8_t flag;

    static void set_flag(ModeFlagRecord* r, uint8_t value) { r->flag = value; }
    static void set_mode(ModeFlagRecord* r, int32_t value) {
        r->flag = r->mode == 1 ? 1 : 0;
        r->mode = value;
    }
};
static_assert(sizeof(ModeFlagRecord) == 12);

// ---- Enum65 value map: 85 inline slots {key byte, 7 bytes, two quantised buckets}; keys are the
// Enum65 values 0-63, 64 is the empty key and is never stored.
struct Enum65ValueSlot {
    uint8_t key;
    uint8_t reserved[7];
    uint64_t value[2];
};
static_assert(sizeof(Enum65ValueSlot) == 24);

struct Enum65ValueMap {
    static constexpr uint8_t kEmptyKey = 64;
    static constexpr int32_t kSlots = 85;
    Enum65ValueSlot slots[kSlots];
    uint8_t empty_key;
    uint8_t reserved[3];
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t entry_size;

    static void construct(Enum65ValueMap* map);
    static void destruct(Enum65ValueMap* map);
    static void clear(Enum65ValueMap* map);
    static bool reserve(Enum65ValueMap* map, int32_t n);
    // The key's slot (found) or the empty slot taken for it; a map holding its limit of keys is
    // fatal (grow step 0). -1 for a map without slots.
    static int32_t find_or_insert(Enum65ValueMap* map, uint8_t key, bool* found);
    // Stores the quantised value; the empty key (or any key above it) is ignored.
    static void set(Enum65ValueMap* map, uint8_t key, const float value[2]);
    // The dequantised value and true, or zeros and false.
    static bool get(const Enum65ValueMap* map, uint8_t key, float value[2]);
};
static_assert(sizeof(Enum65ValueMap) == 2064);

// ---- Timing block and its reported result.
inline constexpr int64_t kUnsetTimeStamp = static_cast<int64_t>(0xC000000000000000ull);

struct PhaseTiming {
    int64_t start;  // ticks; -1 not started
    int64_t end;    // ticks; -1 not ended
    uint8_t kinds[4];
    uint8_t cleared[2];
    // 1 for the first flag, else 3 for the second, 2 for the third, 4 for the fourth, else 0.
    int32_t kind() const;
};
static_assert(sizeof(PhaseTiming) == 24);

struct TimedKind {
    int32_t kind;
    float seconds;
    uint8_t present;
};

struct TimedState120 {
    uint8_t slot;
    int64_t times[6];
    PhaseTiming timing;
    float timeout;
    float values[3];
    float pairs[3][2];

    static void init_default(TimedState120* r);
    static void reset(TimedState120* r, float timeout);
    static void copy(TimedState120* destination, const TimedState120* source);
    // The ended phase's kind and length while its report has not expired; false otherwise.
    static bool ended_phase(const TimedState120* r, int64_t now, TimedKind* out);
    // The running phase's kind and how long it has run; false when not running.
    static bool running_phase(const TimedState120* r, int64_t now, TimedKind* out);
};
static_assert(sizeof(TimedState120) == 120 && offsetof(TimedState120, timing) == 56 && offsetof(TimedState120, timeout) == 80);

extern LuaBoundClass g_mode_flag_record_class;
extern LuaBoundClass g_enum3c_class;
extern LuaBoundClass g_enum65_value_map_class;
extern LuaBoundClass g_phase_timing_class;
extern LuaBoundClass g_timed_kind_class;
extern LuaBoundClass g_timed_state120_class;
