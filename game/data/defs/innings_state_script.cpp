// The script class of the state of the innings in play: a value scripts may create and fill.
#include <cstddef>

#include "game/data/defs/innings_state.h"
#include "script/binding/lua_class.h"

// Describes InningsState to Lua as a value class that scripts can construct, with its fields
// registered under script names. The spec hands the field list to the class builder, and the bound
// object ties the two to the global that the header declares. The period starts and the category
// groups are not registered, so scripts get no field for them.
LuaBoundClass g_innings_state_class;

namespace {

void members(LuaClassBuilder& b) {
    // Array elements become separate fields by offset: order_swap begins at byte 109, so
    // order_swap_b is byte 110, and play_limits begins at 112, so play_limit_b is at 116.
    b.field("innings_index", &InningsState::innings_index)
        .field("over_count", &InningsState::over_count)
        .field("over_deliveries", &InningsState::over_deliveries)
        .field("over_extras_a", &InningsState::over_extras_a)
        .field("over_extras_b", &InningsState::over_extras_b)
        .field("declare_counter", &InningsState::declare_counter)
        .field("first_batting_side", &InningsState::first_batting_side)
        .field("floor_flag", &InningsState::floor_flag)
        .field("period_block", &InningsState::period_block)
        .add_uint8_field("order_swap_a", offsetof(InningsState, order_swap))
        .add_uint8_field("order_swap_b", offsetof(InningsState, order_swap) + 1)
        .add_int32_field("play_limit_a", offsetof(InningsState, play_limits))
        .add_int32_field("play_limit_b", offsetof(InningsState, play_limits) + 4)
        .field("history_position", &InningsState::history_position);
}

const LuaClassSpec kInningsStateSpec = lua_constructible_value_class<InningsState>(
    {.name = "InningsState",
     .bound = &g_innings_state_class,
     .alignment = 4,
     .members = members});
LUA_REGISTER_CLASS(kInningsStateSpec);

}  // namespace
