#pragma once
// The action description: one chosen action of the match world (one of thirty kinds in three
// groups of ten, a side, an amount of 0 to 355 and an enabled flag), its enumerations and the
// draws of random kinds and amounts; and the action event that writes such a description into the
// entity's component and describes itself to scripts.
#include <cstddef>
#include <cstdint>

#include "game/state/event_object.h"
#include "script/binding/lua_class.h"

constexpr int32_t kActionKindTotal = 30;
constexpr int32_t kActionAmountMax = 355;
constexpr int32_t kActionSideUnset = 2;
// The name of the world's table of ActionSpec components.
inline constexpr const char* kActionSpecTableName = "action_spec";

struct ActionSpec {
    int32_t kind;   // 0 to 29
    int32_t group;  // the low byte holds the group, 0 to 3
    int32_t side;   // 0 or 1; 2 = unset
    int32_t amount;
    uint8_t enabled;
    uint8_t pad[3];

    static void init_default(ActionSpec* s);
    static ActionSpec make(int32_t kind, int32_t amount, int32_t group, int32_t side, bool enabled);
    // Group 1: 7 to 20, group 2: 70 to 109 (one step of the state); others 0 without a step.
    static int32_t random_amount(int32_t group, int32_t* state);
    // One of the group's ten kinds (one step); 0 for a group outside 1 to 3 (the state still steps).
    static int32_t random_kind(int32_t group, int32_t* state);
    // kind mod 10 for kinds 0 to 29, 2 outside them.
    static int32_t kind_category(int32_t kind);
    // The kind's fixed label; null outside 0 to 29.
    static const char* kind_label(int32_t kind);
};
static_assert(sizeof(ActionSpec) == 20 && alignof(ActionSpec) == 4 && offsetof(ActionSpec, enabled) == 16);

class ActionEvent final : public EventObject {
public:
    ActionEvent();
    NameHandle* type_name() const override;
    LuaClassDescriptor* class_table(lua_State* L) const override;
    int32_t class_slot() const override;
    void set_class_slot(int32_t slot) override;
    void visit(Visitor* visitor) override;
    void apply(const EventOrigin& source, EntityWorld* world, lua_State* L, int list_index) override;

    uint8_t entity = 128;
    int32_t kind = 0;
    int32_t amount = 0;
    int32_t group = 0;
    int32_t side = 0;
    uint8_t flag = 0;
};
static_assert(sizeof(ActionEvent) == 80);

extern LuaBoundClass g_action_group_class;
extern LuaBoundClass g_action_category_class;
extern LuaBoundClass g_action_kind_class;
extern LuaBoundClass g_action_side_class;
extern LuaBoundClass g_action_spec_class;
extern LuaBoundClass g_action_event_class;
