// The script class of the state of the innings in play: a value scripts may create and fill.
#include <cstddef>

#include "game/data/defs/innings_state.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_innings_state_class;

namespace {

void members(LuaClassBuilder& b) {
    b.add_int32_field("innings_index", offsetof(InningsState, innings_index))
        .add_int32_field("over_count", offsetof(InningsState, over_count))
        .add_int32_field("over_deliveries", offsetof(InningsState, over_deliveries))
        .add_int32_field("over_extras_a", offsetof(InningsState, over_extras_a))
        .add_int32_field("over_extras_b", offsetof(InningsState, over_extras_b))
        .add_int32_field("declare_counter", offsetof(InningsState, declare_counter))
        .add_uint8_field("first_batting_side", offsetof(InningsState, first_batting_side))
        .add_uint8_field("floor_flag", offsetof(InningsState, floor_flag))
        .add_uint8_field("period_block", offsetof(InningsState, period_block))
        .add_uint8_field("order_swap_a", offsetof(InningsState, order_swap))
        .add_uint8_field("order_swap_b", offsetof(InningsState, order_swap) + 1)
        .add_int32_field("play_limit_a", offsetof(InningsState, play_limits))
        .add_int32_field("play_limit_b", offsetof(InningsState, play_limits) + 4)
        .add_int32_field("history_position", offsetof(InningsState, history_position));
}

const LuaClassSpec kInningsStateSpec = lua_constructible_value_class<InningsState>(
    {.name = "InningsState",
     .bound = &g_innings_state_class,
     .alignment = 4,
     .members = members});
LUA_REGISTER_CLASS(kInningsStateSpec);

}  // namespace
