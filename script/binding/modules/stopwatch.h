#pragma once
// Per-entity timing for the match: stopwatches that accumulate microseconds between starts and
// stops, the out-of-zone timer system that runs each listed entity's stopwatch while it stands
// outside its zone (over the entities a side lists and the named values of two contexts), a
// three-value enumeration, and the absent marker of optional small integers.
#include <cstdint>

#include "script/binding/lua_class.h"

struct ComponentTable;

struct Stopwatch {
    int64_t start_us;  // -1 when not running
    int64_t accumulated_us;

    bool active() const { return !(start_us < 0 && accumulated_us <= 0); }
    bool running() const { return start_us >= 0; }
    // Stops (adding the running time), returns the seconds and resets to {-1, 0}.
    float take(int64_t now_us);
    static void mark_stopped(Stopwatch* s) { s->start_us = -1; }
    // Every element slot of the table (capacity times stride) set to {-1, 0}.
    static void reset_all(ComponentTable* table);
};
static_assert(sizeof(Stopwatch) == 16);

// The entities one side lists: up to 32 eight-byte items whose first byte is the entity, with a
// count and the marker byte of unused items.
struct ZoneSideList {
    static constexpr int32_t kCapacity = 32;
    uint8_t items[kCapacity][8];
    int32_t count;
    uint8_t marker;
};

// The contexts the zone timers read: objects of classes that answer named values. A class's
// module gives its lookup once at start-up: the stored value of the type under the key (type 1 a
// flag byte, type 2 the 8 bytes of a double, read with memcpy), or null.
using NamedValueLookup = const void* (*)(const void* context, const char* key, int32_t type);
struct NamedValueContextRegistration {
    NamedValueContextRegistration(LuaBoundClass& bound, NamedValueLookup lookup);
};
// The lookup of the class (or of a base of it), or null when the class answers no named values.
NamedValueLookup named_value_lookup(const LuaClassDescriptor* d);

// The keys the update reads: the excluded entity (a number) from the first context, and from the
// second whether that entity is timed as well (a flag).
inline constexpr const char* kZoneExcludedKey = "zone_excluded";
inline constexpr const char* kZoneKeepExcludedKey = "zone_keep_excluded";

// The match's two contexts with their lookups.
struct ZoneTimerContexts {
    NamedValueLookup lookup_a;
    const void* context_a;
    NamedValueLookup lookup_b;
    const void* context_b;
};

struct ZoneTimerSystem {
    ComponentTable* stopwatches;  // Stopwatch per entity
    ComponentTable* extents;      // zone_extent_a and zone_extent_b at the offsets below
    ComponentTable* positions;    // x, then the second planar coordinate
    const ZoneSideList* side_a;
    const ZoneSideList* side_b;
    int32_t extent_a_offset;
    int32_t extent_b_offset;

    // Kind 0 does nothing; kind 1 times side a, any other kind side b.
    void update(uint8_t kind, const ZoneTimerContexts& contexts, int64_t now_us);
};

constexpr uint8_t kOptionalInt8Absent = 128;
inline void optional_int8_set_nil(uint8_t* slot) { *slot = kOptionalInt8Absent; }

extern LuaBoundClass g_stopwatch_class;
extern LuaBoundClass g_zone_timer_kind_class;
// ZoneTimerSystem(side a, side b, extents, positions, stopwatches): the two ZoneSideLists and
// three component tables (extents: elements beginning with zone_extent_a and zone_extent_b;
// positions: elements beginning with x and the second planar coordinate; stopwatches: Stopwatch
// elements), kept with the system; reset() and update(kind, context a, context b, now).
extern LuaBoundClass g_zone_timer_system_class;
// ZoneSideList(): the entities of one side, add(entity), clear(), count and the marker byte.
extern LuaBoundClass g_zone_side_list_class;
