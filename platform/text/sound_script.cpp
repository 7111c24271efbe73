// Script types registered with the sound module: SoundModuleEnum and the one-byte ByteRecord.
#include "platform/text/sound_script.h"

#include "script/binding/stack_ref.h"

LuaBoundClass g_sound_module_enum_class;
LuaBoundClass g_byte_record_class;

namespace {

struct ByteRecord {
    uint8_t value = 0;
};
static_assert(sizeof(ByteRecord) == 1);

void byte_record_members(LuaClassBuilder& b) { b.add_member("size", 0, set_uint8_field, push_uint8_field); }


const LuaEnumValue kSoundModuleValues[] = {{"Music", 0}, {"Effects", 1}, {"Voice", 2}, {"Ambience", 3}};

const LuaClassSpec kSoundModuleEnumSpec{.name = "SoundModuleEnum", .bound = &g_sound_module_enum_class,
                                        .storage = kLuaStorageEnum, .alignment = 1,
                                        .enum_values = kSoundModuleValues, .enum_default = &kSoundModuleValues[0]};
const LuaClassSpec kByteRecordSpec = lua_constructible_value_class<ByteRecord>(
    {.name = "ByteRecord",
     .bound = &g_byte_record_class,
     .alignment = 1,
     .members = byte_record_members,
     .size_method = true});

LUA_REGISTER_CLASS(kSoundModuleEnumSpec);
LUA_REGISTER_CLASS(kByteRecordSpec);

}  // namespace

int32_t sound_argument_list_from_script(lua_State* L, int index, const char** out, int32_t capacity) {
    const int list = index > 0 ? index : lua_gettop(L) + index + 1;
    // Read raw, so that the list keeps every text it gives: a userdata is not read as a table.
    if (!lua_istable(L, list)) luaL_argerror(L, index, "a table of dialogue argument strings expected");
    const int32_t length = static_cast<int32_t>(lua_objlen(L, list));
    int32_t n = 0;
    for (int32_t i = 1; i <= length && n < capacity; ++i) {
        lua_rawgeti(L, list, i);
        if (lua_type(L, -1) != LUA_TSTRING) luaL_argerror(L, index, "dialogue arguments must be strings");
        out[n++] = lua_tostring(L, -1);  // the list keeps the string alive
        lua_pop(L, 1);
    }
    return n;
}
