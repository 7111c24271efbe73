// Script class of the tunables record's slots: received by reference, members for the two counts
// and the value.
#include <cstddef>

#include "game/sim/tunable_slot.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_tunable_slot_class;

namespace {

void members(LuaClassBuilder& b) {
    b.add_int32_field("first", offsetof(TunableSlot, first))
        .add_int32_field("second", offsetof(TunableSlot, second))
        .add_float_field("value", offsetof(TunableSlot, value));
}
const LuaClassSpec kSpec{.name = "TunableSlot", .bound = &g_tunable_slot_class, .alignment = 16,
                         .size_of = lua_size_of<TunableSlot>, .construct = lua_construct_default<TunableSlot>,
                         .members = members};
LUA_REGISTER_CLASS(kSpec);

}  // namespace
