/*
 * Converts script values to a byte and back, and registers that pair as a class. The checker below
 * calls the same conversion through the class descriptor, so both follow one rule.
 */
#include "game/records/slot_index_byte.h"

LuaBoundClass g_slot_index_byte_class;

namespace {

void* slot_index_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    uint8_t value = 0;
    // Tests the type itself, so a numeric string takes the other branch. The result is out, so a
    // null out yields null even after a good conversion.
    if (lua_type(L, arg) == LUA_TNUMBER) {
        value = static_cast<uint8_t>(lua_check_integer(L, arg, 0, UINT8_MAX));
    } else {
        const void* p = LuaBinding::to_native(L, d, arg, nullptr);  // a type error for other values
        value = *static_cast<const uint8_t*>(p);
    }
    if (out) *static_cast<uint8_t*>(out) = value;
    return out;
}
int slot_index_push(lua_State* L, LuaClassDescriptor*, const void* object) {
    if (!object) lua_pushnil(L);
    else lua_pushinteger(L, *static_cast<const uint8_t*>(object));
    return 1;
}

const LuaClassSpec kSlotIndexSpec{.name = "SlotIndexByte", .bound = &g_slot_index_byte_class,
                                  .storage = kLuaStorageValue, .alignment = 1, .to_native = slot_index_to_native,
                                  .push = slot_index_push, .value_size = 1, .trivial = true};
LUA_REGISTER_CLASS(kSlotIndexSpec);

}  // namespace

uint8_t lua_check_slot_index_byte(lua_State* L, int arg) {
    uint8_t value = 0;
    g_slot_index_byte_class.descriptor.to_native(L, &g_slot_index_byte_class.descriptor, arg, &value);
    return value;
}
