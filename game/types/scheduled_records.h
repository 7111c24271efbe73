#pragma once
// Records of something due at a time for an owner: ScheduledEvent (144 bytes) and the larger
// ScheduledAction (208 bytes). Both answer whether they are still pending for an owner at a time.
#include <cstddef>
#include <cstdint>

#include "game/data/tags/mask128.h"
#include "game/types/gameplay_constants.h"
#include "game/state/packed_key.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

struct OptionalFloatByte {
    float value;
    uint8_t present;
};
struct OptionalPackedKey {
    PackedKey64 key;
    uint8_t present;
};
static_assert(sizeof(OptionalFloatByte) == 8 && sizeof(OptionalPackedKey) == 16);

// The pending test both records share: never for due -1; else pending while the seconds from now
// to the due time are not negative and the owner keys agree in all 64 bits.
// Inline: the planning kernels of the match simulation (below this module) test it too.
inline bool scheduled_pending(int64_t due_time, uint64_t owner, int64_t now, uint64_t asked_owner) {
    if (due_time == -1) return false;
    // The difference wraps like the engine's 64-bit tick arithmetic instead of overflowing.
    const int64_t ticks = static_cast<int64_t>(static_cast<uint64_t>(due_time) - static_cast<uint64_t>(now));
    const float seconds = static_cast<float>(static_cast<double>(ticks) * kSecondsPerTick);
    return seconds >= 0.0f && owner == asked_owner;
}

struct alignas(16) ScheduledEvent {
    int64_t stamp;     // ticks, -1 = none
    int64_t due_time;  // ticks, -1 = none
    float point[2];    // ground x, z
    char label[64];
    PackedKey64 owner;
    Mask128 tags;
    OptionalFloatByte amount;
    OptionalPackedKey other_key;

    static void init(ScheduledEvent* e);
    // Times -1, zero point, label, owner and tags; amount and other key absent, their values kept.
    static void reset(ScheduledEvent* e);
    static bool pending_for(const ScheduledEvent* e, int64_t now, uint64_t owner) {
        return scheduled_pending(e->due_time, e->owner.bits, now, owner);
    }
};
static_assert(sizeof(ScheduledEvent) == 144 && alignof(ScheduledEvent) == 16);
static_assert(offsetof(ScheduledEvent, point) == 16 && offsetof(ScheduledEvent, label) == 24 &&
              offsetof(ScheduledEvent, owner) == 88 && offsetof(ScheduledEvent, tags) == 96 &&
              offsetof(ScheduledEvent, amount) == 112 && offsetof(ScheduledEvent, other_key) == 120);

struct ScheduledAction {
    PackedKey64 owner;
    PackedKey64 other_key;
    char label[128];
    int64_t stamp;
    int64_t stamp_b;
    float point_a[2];
    float direction[2];
    float point_b[2];
    int64_t due_time;
    float point_c[2];
    uint8_t flag;
    EntityIndex entity;

    // Every field zero (times 0, not -1), entity none.
    static void init(ScheduledAction* a);
    // Times -1, direction (0, 1), flag false, the rest zero; the entity stays.
    static void reset(ScheduledAction* a);
};
static_assert(sizeof(ScheduledAction) == 208 && alignof(ScheduledAction) == 8);
static_assert(offsetof(ScheduledAction, label) == 16 && offsetof(ScheduledAction, stamp) == 144 &&
              offsetof(ScheduledAction, point_a) == 160 && offsetof(ScheduledAction, direction) == 168 &&
              offsetof(ScheduledAction, due_time) == 184 && offsetof(ScheduledAction, point_c) == 192 &&
              offsetof(ScheduledAction, flag) == 200 && offsetof(ScheduledAction, entity) == 201);

extern LuaBoundClass g_scheduled_event_class;
extern LuaBoundClass g_scheduled_action_class;
