#pragma once
// The messages that change the world's slot pair: a slot update (mode, target, flags, value of
// one slot), a phase message (both phases and a time for both slots) and a side message (the
// first and third side references of both slots).
#include "game/types/slots/slot_pair.h"
#include "game/types/slots/world_message.h"

// The key under which a visitor's history keeps the reference time of phase messages.
inline constexpr int32_t kSlotTimeKey = 0x51071;
// The event a slot update appends to the events list: {kind = "slot_update", time = TimeStamp}.
inline constexpr const char* kSlotEventKind = "slot_update";

// The world's slot pair record, or null.
SlotPair* world_slot_pair(EntityWorld* world);
// Files a default slot pair under its name in the world; null when the world refuses the table.
SlotPair* add_world_slot_pair(EntityWorld* world);

class SlotUpdateMessage : public WorldMessage {
public:
    SlotUpdateMessage() = default;
    SlotUpdateMessage(int32_t s, int32_t m, int32_t t, bool b, bool a, float v)
        : slot(s), mode(m), target(t), flag_b(b), flag_a(a), value(v) {}
    NameHandle* kind_name() const override;
    void visit(Visitor* visitor) override;
    void apply(int64_t time, EntityWorld* world, lua_State* L, int events_index) override;
    static int32_t kind_number();
    static void set_kind_number(int32_t n);

    int32_t slot = 0;
    int32_t mode = 0;
    int32_t target = 0;
    uint8_t flag_b = 0;
    uint8_t flag_a = 0;
    float value = 0.0f;
};

class SlotPhaseMessage : public WorldMessage {
public:
    SlotPhaseMessage() = default;
    SlotPhaseMessage(int32_t p0, int32_t p1, int64_t t) : phase_0(p0), phase_1(p1), time(t) {}
    NameHandle* kind_name() const override;
    void visit(Visitor* visitor) override;
    void apply(int64_t time, EntityWorld* world, lua_State* L, int events_index) override;
    static int32_t kind_number();
    static void set_kind_number(int32_t n);

    int32_t phase_0 = 0;
    int32_t phase_1 = 0;
    int64_t time = 0;
};

class SlotSideMessage : public WorldMessage {
public:
    SlotSideMessage() = default;
    SlotSideMessage(int32_t a0, int32_t a1, int32_t c0, int32_t c1) : side_a_0(a0), side_a_1(a1), side_c_0(c0), side_c_1(c1) {}
    NameHandle* kind_name() const override;
    void visit(Visitor* visitor) override;
    void apply(int64_t time, EntityWorld* world, lua_State* L, int events_index) override;
    static int32_t kind_number();
    static void set_kind_number(int32_t n);

    int32_t side_a_0 = 0;
    int32_t side_a_1 = 0;
    int32_t side_c_0 = 0;
    int32_t side_c_1 = 0;
};

static_assert(sizeof(SlotUpdateMessage) == 80 && offsetof(SlotUpdateMessage, slot) == 56 &&
              offsetof(SlotUpdateMessage, flag_b) == 68 && offsetof(SlotUpdateMessage, value) == 72);
static_assert(sizeof(SlotPhaseMessage) == 72 && offsetof(SlotPhaseMessage, time) == 64);
static_assert(sizeof(SlotSideMessage) == 72 && offsetof(SlotSideMessage, side_c_1) == 68);

// Visits a signed 32-bit field as (field + 2^31) below 2^32 and returns the field visited.
int32_t visit_biased_int32(Visitor* visitor, int32_t field);
// Visits a time against the reference r: one 2-valued field when equal, a 24-bit difference within
// [r - 8,388,607, r + 8,388,606], else all 64 bits. Returns the time visited.
int64_t visit_time_against(Visitor* visitor, int64_t time, int64_t r);

extern LuaBoundClass g_world_message_class;
extern LuaBoundClass g_slot_update_message_class;
extern LuaBoundClass g_slot_phase_message_class;
extern LuaBoundClass g_slot_side_message_class;
