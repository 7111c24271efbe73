// Script argument and list utilities.
#include "game/bindings/script_args.h"

#include <cstring>

#include "script/modules/clip_player.h"

namespace ScriptTable {
bool get_name_field(LuaStackRef table, const char* key, NameHandle** out, NameHandle* const* default_slot) {
    lua_State* L = table.state;
    lua_getfield(L, table.index, key);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *out = *default_slot;
        return false;
    }
    size_t length = 0;
    // Reading a number as text converts only the copy on the stack; the table keeps its number.
    const char* text = luaL_checklstring(L, -1, &length);  // text or a number read as its text
    // Interning comes before the pop, because the text belongs to the Lua value on the stack and
    // may be collected once that is gone.
    NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(length));
    name->length_word |= kNamePinnedFlag;
    *out = name;
    lua_pop(L, 1);
    return true;
}
}  // namespace ScriptTable

void* read_call_args_6(lua_State* L, ControllerCallArgs* out, LuaClassDescriptor* arg5_class,
                       LuaClassDescriptor* arg6_class) {
    // Text that reads as a number passes this test too.
    if (!lua_isnumber(L, 1)) luaL_typerror(L, 1, "number");
    out->value1 = lua_check_int32(L, 1);
    out->library = static_cast<ClipLibrary*>(LuaBinding::to_native(L, &g_clip_library_class.descriptor, 2, nullptr));
    LuaBinding::read_name_arg(L, 3, &out->name3);
    LuaBinding::read_name_arg(L, 4, &out->name4);
    out->arg5 = LuaBinding::to_native(L, arg5_class, 5, nullptr);
    out->arg6 = LuaBinding::to_native(L, arg6_class, 6, nullptr);
    // Index 7 is recorded without a check that such an argument was passed.
    out->rest = {L, 7};
    return out->arg6;
}

void DualKeyLists::assign_from(const DualPointLists& source) {
    outer.count = 0;
    // The outer count climbs by one per list in the loop and ends at 2, matching this capacity.
    outer.capacity = 2;
    outer.word = 0;
    for (SlotList64& list : outer.lists) {
        list.count = 0;
        list.capacity = SlotList64::kCapacity;
        list.word = 0;
        ++outer.count;
    }
    for (int k = 0; k < 2; ++k) {
        SlotList64& dst = outer.lists[k];
        const PointList48& src = source.lists[k];
        dst.count = 0;
        // A negative count such as -3 copies nothing, and one above the source capacity is cut to
        // it, so reading stays inside items.
        const int32_t n = src.count < 0 ? 0 : (src.count > PointList48::kCapacity ? PointList48::kCapacity : src.count);
        for (int32_t i = 0; i < n && dst.count < SlotList64::kCapacity; ++i)
            std::memcpy(dst.slots[dst.count++], &src.items[i], sizeof(PointItem48));
    }
}
