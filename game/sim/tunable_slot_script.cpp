// Script class of the tunables record's slots: received by reference, members for the two counts
// and the value.
#include <cstddef>

#include "game/sim/tunable_slot.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_tunable_slot_class;

namespace {

void members(LuaClassBuilder& b) {
    b.field("first", &TunableSlot::first)
        .field("second", &TunableSlot::second)
        .field("value", &TunableSlot::value);
}
const LuaClassSpec kSpec{.name = "TunableSlot", .bound = &g_tunable_slot_class, .alignment = 16,
                         .size_of = lua_size_of<TunableSlot>, .construct = lua_construct_default<TunableSlot>,
                         .members = members};
LUA_REGISTER_CLASS(kSpec);

}  // namespace
