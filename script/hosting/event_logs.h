#pragma once
// Fixed-capacity record containers that scripts create and fill: the keyed event log (events and
// a sliding window of ten keyed times), the flag table (rows of two 256-bit masks) and the entity
// event log (the five latest named ticks of each opened entity). Everything lives inside the
// objects; script indexes are 1-based.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

struct KeyedEvent {
    char key[11];  // no terminator when all 11 are used
    uint8_t flag_a;
    uint8_t flag_b;
    float amount;
    char label[11];
    int64_t time0;
    int64_t time1;
};
static_assert(sizeof(KeyedEvent) == 48 && offsetof(KeyedEvent, amount) == 16 && offsetof(KeyedEvent, label) == 20 &&
              offsetof(KeyedEvent, time0) == 32);

struct KeyedTime {
    char key[11];
    int64_t time0;
    int64_t time1;
};
static_assert(sizeof(KeyedTime) == 32 && offsetof(KeyedTime, time0) == 16);

struct KeyedEventLog {
    static constexpr int32_t kCapacity = 20;
    static constexpr int32_t kTimeWindow = 10;
    int32_t event_count = 0;
    int32_t event_capacity = kCapacity;
    int64_t event_word = 0;
    KeyedEvent events[kCapacity] = {};
    int32_t time_count = 0;
    int32_t time_capacity = kCapacity;
    int64_t time_word = 0;
    KeyedTime times[kCapacity] = {};
    int32_t setting = 0;

    ~KeyedEventLog() { event_count = time_count = 0; }
    // False (nothing changed) when the list is full.
    bool add_event(const char* key, size_t length);
    // Keeps the ten newest keyed times, oldest first.
    void push_time(const char* key, size_t length, int64_t time);
    // time1 of the newest element with the key; false when none holds it.
    bool set_time(const char* key, size_t length, int64_t time);
};
static_assert(sizeof(KeyedEventLog) == 1640 && offsetof(KeyedEventLog, events) == 16 &&
              offsetof(KeyedEventLog, times) == 16 + 960 + 16);

struct FlagRow {
    int32_t id;
    uint64_t mask_a[4];  // bit b in word b / 64 at position b mod 64
    uint64_t mask_b[4];
};
static_assert(sizeof(FlagRow) == 72 && offsetof(FlagRow, mask_a) == 8);

struct FlagTable {
    static constexpr int32_t kCapacity = 128;
    int32_t count = 0;
    int32_t capacity = kCapacity;
    int64_t word = 0;
    FlagRow rows[kCapacity] = {};
    ~FlagTable() { count = 0; }
};
static_assert(sizeof(FlagTable) == 9232 && offsetof(FlagTable, rows) == 16);

struct NamedTick {
    char name[32];
    int64_t tick;
};
static_assert(sizeof(NamedTick) == 40);

struct EventLogEntry {
    static constexpr int32_t kCapacity = 5;
    EntityIndex entity;  // kNoEntity: an empty slot
    int32_t count;
    int32_t capacity;
    int64_t word;
    NamedTick events[kCapacity];
};
static_assert(sizeof(EventLogEntry) == 224 && offsetof(EventLogEntry, events) == 24);

// An open-addressing map of entries keyed by entity: 34 slots, at most 26 entities, no growth.
struct EntityEventLog {
    static constexpr int32_t kLimit = 26;
    static constexpr int32_t kSlots = 34;  // max(26 + 1, 26 x 100 / 75)
    EventLogEntry slots[kSlots];
    EntityIndex empty_key = kNoEntity;
    int32_t slot_count = kSlots;
    int32_t limit = kLimit;
    int32_t used = 0;
    int32_t grow_step = 0;
    int32_t slot_size = sizeof(EventLogEntry);

    EntityEventLog();
    ~EntityEventLog();
    EventLogEntry* find(EntityIndex e);
    // The entity's entry, opened empty; null for kNoEntity or a map already holding 26 entities.
    EventLogEntry* open(EntityIndex e);
    void reset();
    // Appends to the entity's entry (the oldest of five is dropped); false without an entry.
    bool add(EntityIndex e, const char* name, size_t length, int64_t tick);
};
static_assert(sizeof(EntityEventLog) == 7640);

extern LuaBoundClass g_keyed_event_log_class;
extern LuaBoundClass g_flag_table_class;
extern LuaBoundClass g_entity_event_log_class;
