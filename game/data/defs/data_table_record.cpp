/*
 * Binds the two-field record to scripts. Reads and writes of id use the generic field accessor,
 * while code pairs a custom setter, which narrows what it stores, with the generic 32-bit push
 * function.
 */
#include "game/data/defs/data_table_record.h"

LuaBoundClass g_data_table_record_class;

namespace {

// The member setter receives the code field; the record begins that far before it.
int set_code(lua_State* L, int arg, void* field) {
    auto* record = reinterpret_cast<DataTableRecord*>(static_cast<unsigned char*>(field) - offsetof(DataTableRecord, code));
    // The integer is cut to 32 bits and then to its low byte without a range error: 0x1FF stores
    // 255, 256 stores 0 and -1 stores 255.
    set_low_byte_field(*record, static_cast<int32_t>(static_cast<uint64_t>(luaL_checkinteger(L, arg))));
    return 0;
}

void record_members(LuaClassBuilder& b) {
    b.field("id", &DataTableRecord::id)
        .add_member("code", &DataTableRecord::code, set_code, push_uint32_field);
}
const LuaClassSpec kRecordSpec{.name = "DataTableRecord",
                               .bound = &g_data_table_record_class,
                               .storage = kLuaStorageObject,
                               .alignment = 4,
                               .size_of = lua_size_of<DataTableRecord>,
                               .construct = lua_construct_default<DataTableRecord>,
                               .destruct = lua_destruct<DataTableRecord>,
                               .members = record_members};
LUA_REGISTER_CLASS(kRecordSpec);

}  // namespace
