// ActionSpec with its four enumerations and its class functions.
#include "game/types/action_record.h"

#include <algorithm>

#include "geometry/random.h"

// The initializer follows the field order kind, group, side, amount, enabled: the default is an
// enabled spec of kind 0 and group 0, with the side unset and an amount of 0.
void ActionSpec::init_default(ActionSpec* s) { *s = ActionSpec{0, 0, kActionSideUnset, 0, 1, {0, 0, 0}}; }

// The parameters come in another order than the fields: amount is second here but fourth in the
// struct. Only group and amount are adjusted, so group 0x103 becomes 3 and amount 400 becomes 355.
// Kind, side and a negative amount pass through as given; a caller that needs them in range checks
// them first, as the event's constructor does.
ActionSpec ActionSpec::make(int32_t kind, int32_t amount, int32_t group, int32_t side, bool enabled) {
    return ActionSpec{kind, group & 0xFF, side, std::min(amount, kActionAmountMax), static_cast<uint8_t>(enabled ? 1 : 0),
                      {0, 0, 0}};
}

// The draw is 0 to 13 for group 1 and 0 to 39 for group 2, added to the lowest amount, so 7 + 13 =
// 20 and 70 + 39 = 109 are the tops. Other groups return before any draw, unlike random_kind,
// which matters when a sequence of draws must repeat.
int32_t ActionSpec::random_amount(int32_t group, int32_t* state) {
    if (group == 1) return 7 + lcg31_next_below(*state, 14);
    if (group == 2) return 70 + lcg31_next_below(*state, 40);
    return 0;
}

int32_t ActionSpec::random_kind(int32_t group, int32_t* state) {
    // Drawn before the group is tested, so the state advances by one step for any group. Moving it
    // below the test would shift all later draws after a call with group 0.
    const int32_t draw = lcg31_next_below(*state, 10);
    if (group < 1 || group > 3) return 0;
    // The kinds lie in blocks of ten by group: group 3 with a draw of 7 gives (3 - 1) * 10 + 7 =
    // 27.
    return (group - 1) * 10 + draw;
}

// The remainder drops the group and leaves the place within its block of ten: kind 23 gives 3. The
// fallback 2 is also the category of kinds 2, 12 and 22, so the result alone does not show that a
// kind was out of range.
int32_t ActionSpec::kind_category(int32_t kind) { return kind >= 0 && kind < kActionKindTotal ? kind % 10 : 2; }

namespace {
// The position is the kind, with ten labels to a group, so an entry added in the middle would
// rename all kinds after it. Index 17, for example, is "Walk", the eighth of group 2.
const char* const kKindLabels[kActionKindTotal] = {
    "Defend",       "Leave",        "Push",         "Nudge",        "Glance",       "Drive",
    "Cut",          "Pull",         "Sweep",        "Loft",         "Quick single", "Steady run",
    "Second run",   "Third run",    "Turn back",    "Dive in",      "Slide in",     "Walk",
    "Jog",          "Sprint",       "Gather",       "Throw keeper", "Throw bowler", "Direct hit",
    "Relay",        "Long barrier", "Slide stop",   "Catch",        "Dive catch",   "Back up"};
}  // namespace

// The range test comes before the table is indexed. The result points to a string literal, which
// lives as long as the program and is not to be freed.
const char* ActionSpec::kind_label(int32_t kind) {
    return kind >= 0 && kind < kActionKindTotal ? kKindLabels[kind] : nullptr;
}

// These are shared through the header: the action event checks its arguments and pushes its
// members with the same kind and group classes.
LuaBoundClass g_action_group_class;
LuaBoundClass g_action_category_class;
LuaBoundClass g_action_kind_class;
LuaBoundClass g_action_side_class;
LuaBoundClass g_action_spec_class;

namespace {

const LuaEnumValue kGroups[] = {{"none", 0}, {"strike", 1}, {"running", 2}, {"fielding", 3}};
const LuaEnumValue kCategories[] = {{"category_0", 0}, {"category_1", 1}, {"category_2", 2}, {"category_3", 3},
                                    {"category_4", 4}, {"category_5", 5}, {"category_6", 6}, {"category_7", 7},
                                    {"category_8", 8}, {"category_9", 9}};
const LuaEnumValue kKinds[] = {
    {"kind_0", 0},   {"kind_1", 1},   {"kind_2", 2},   {"kind_3", 3},   {"kind_4", 4},   {"kind_5", 5},
    {"kind_6", 6},   {"kind_7", 7},   {"kind_8", 8},   {"kind_9", 9},   {"kind_10", 10}, {"kind_11", 11},
    {"kind_12", 12}, {"kind_13", 13}, {"kind_14", 14}, {"kind_15", 15}, {"kind_16", 16}, {"kind_17", 17},
    {"kind_18", 18}, {"kind_19", 19}, {"kind_20", 20}, {"kind_21", 21}, {"kind_22", 22}, {"kind_23", 23},
    {"kind_24", 24}, {"kind_25", 25}, {"kind_26", 26}, {"kind_27", 27}, {"kind_28", 28}, {"kind_29", 29}};
// Only 0 and 1 have names; kActionSideUnset, the side of a default spec, is a value of this class
// without one.
const LuaEnumValue kSides[] = {{"batting", 0}, {"fields", 1}};

// An enumeration argument: its value, or a plain integer as given (held at the int32 bounds, so
// that 2^32 is a value outside every enumeration here, as the look-ups answer it, and no kind 0).
int32_t enum_arg(lua_State* L, LuaBoundClass& c, int arg) {
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_check_int32_saturated(L, arg);
    int32_t v = 0;
    if (c.descriptor.alignment == 1) {
        uint8_t b = 0;
        c.descriptor.to_native(L, &c.descriptor, arg, &b);
        v = b;
    } else {
        c.descriptor.to_native(L, &c.descriptor, arg, &v);
    }
    return v;
}
// Returns a pointer into the generator object the script passed, so a draw advances the script's
// own state. It is good only while that object is alive, which its place among the arguments
// ensures during the call.
int32_t* state_arg(lua_State* L, int arg) {
    return &lua_out_native<Lcg31>(L, g_lcg31_class, arg)->state;
}

// ActionSpec(kind, amount, group, side, enabled)
void construct_spec(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // All arguments are converted before the object is assigned, so an argument that raises an
    // error leaves it unwritten.
    const int32_t kind = enum_arg(L, g_action_kind_class, first);
    const int32_t amount = lua_check_int32(L, first + 1);
    const int32_t group = enum_arg(L, g_action_group_class, first + 2);
    const int32_t side = enum_arg(L, g_action_side_class, first + 3);
    const bool enabled = lua_toboolean(L, first + 4) != 0;
    *static_cast<ActionSpec*>(object) = ActionSpec::make(kind, amount, group, side, enabled);
}
void default_spec(uintptr_t, void* object) { ActionSpec::init_default(static_cast<ActionSpec*>(object)); }

void spec_members(LuaClassBuilder& b) {
    b.add_member("kind", &ActionSpec::kind, set_value_member<g_action_kind_class>,
                 push_value_member<g_action_kind_class>);
    b.add_member("group", &ActionSpec::group, set_value_member<g_action_group_class>,
                 push_value_member<g_action_group_class>);
    b.add_member("side", &ActionSpec::side, set_value_member<g_action_side_class>,
                 push_value_member<g_action_side_class>);
    b.field("amount", &ActionSpec::amount);
    // The byte is registered by offset as a boolean, so scripts see true or false and not 0 or 1.
    b.add_bool_field("enabled", offsetof(ActionSpec, enabled));
}

int spec_reset(lua_State* L) {
    ActionSpec::init_default(static_cast<ActionSpec*>(LuaBinding::to_native(L, &g_action_spec_class.descriptor, 1, nullptr)));
    return 0;
}
int spec_random_amount(lua_State* L) {
    // The group is converted first, so an argument of the wrong type raises its error before the
    // generator has stepped.
    const int32_t group = enum_arg(L, g_action_group_class, 1);
    // The mask changes nothing for the present amounts, which end at 109.
    lua_pushinteger(L, ActionSpec::random_amount(group, state_arg(L, 2)) & 0xFFFF);
    return 1;
}
int spec_kind_label(lua_State* L) {
    // A plain number outside 0 to 29 passes enum_arg as given, so kind 30 ends as nil here and not
    // as an error.
    const char* label = ActionSpec::kind_label(enum_arg(L, g_action_kind_class, 1));
    if (label) lua_pushstring(L, label);
    else lua_pushnil(L);
    return 1;
}
// Follows kind_category for numbers outside the kinds too, so 30 comes back as category_2.
int spec_kind_category(lua_State* L) {
    return LuaBinding::push_enum_value(L, &g_action_category_class.descriptor,
                                       ActionSpec::kind_category(enum_arg(L, g_action_kind_class, 1)));
}
int spec_random_kind(lua_State* L) {
    const int32_t group = enum_arg(L, g_action_group_class, 1);
    return LuaBinding::push_enum_value(L, &g_action_kind_class.descriptor, ActionSpec::random_kind(group, state_arg(L, 2)));
}

// The alignment also tells enum_arg and checked_enum how wide the converted value is, 1 or 4
// bytes. The first entry of the values becomes the default. The spec keeps pointers into the
// array, which must therefore outlive it, as the constant arrays above do.
constexpr LuaClassSpec action_enum(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values,
                                   int32_t alignment) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = alignment,
                        .enum_values = values, .enum_default = values.data()};
}
// The group is the one enumeration here of one byte, in keeping with the low byte that
// ActionSpec::make retains.
const LuaClassSpec kGroupSpec = action_enum("ActionGroup", &g_action_group_class, kGroups, 1);
const LuaClassSpec kCategorySpec = action_enum("ActionCategory", &g_action_category_class, kCategories, 4);
// "ActionKind" names the action definitions' own enumeration; the thirty kinds go by this name.
const LuaClassSpec kKindSpec = action_enum("ActionSpecKind", &g_action_kind_class, kKinds, 4);
const LuaClassSpec kSideSpec = action_enum("ActionSide", &g_action_side_class, kSides, 4);
// Only reset works on an ActionSpec, taken from argument 1. The other functions take a group or a
// kind there, and the two random ones an Lcg31 as argument 2.
const LuaMethod kSpecMethods[] = {{"reset", spec_reset},
                                  {"random_amount", spec_random_amount},
                                  {"kind_label", spec_kind_label},
                                  {"kind_category", spec_kind_category},
                                  {"random_kind", spec_random_kind}};
// Lcg31 is needed because state_arg converts to it; the four enumerations serve the members and
// the arguments.
LuaBoundClass* const kSpecPrerequisites[] = {&g_action_group_class, &g_action_category_class, &g_action_kind_class,
                                             &g_action_side_class, &g_lcg31_class};
const LuaClassSpec kSpecSpec = lua_value_class<ActionSpec>(
    {.name = "ActionSpec",
     .bound = &g_action_spec_class,
     .alignment = 4,
     .construct = construct_spec,
     .ctor_arg_count = 5,
     .init_default = default_spec,
     .value_size = sizeof(ActionSpec),
     .methods = kSpecMethods,
     .members = spec_members,
     .prerequisites = kSpecPrerequisites});
LUA_REGISTER_CLASS(kGroupSpec);
LUA_REGISTER_CLASS(kCategorySpec);
LUA_REGISTER_CLASS(kKindSpec);
LUA_REGISTER_CLASS(kSideSpec);
LUA_REGISTER_CLASS(kSpecSpec);

}  // namespace
