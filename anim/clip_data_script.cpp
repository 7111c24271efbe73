// Script class of clip data records: the record's sampling rate, flags and event count. The engine
// builds a record for every clip of a bank it opens and keeps it in the bank's clip table; nothing
// hands one to a script yet.
#include <cstddef>

#include "anim/clip_data.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_clip_data_class;

namespace {

int clip_event_count(lua_State* L) {
    const ClipEventTable* table = lua_self<ClipData>(L, g_clip_data_class)->event_table();
    lua_pushinteger(L, table && table->count > 0 ? table->count : 0);
    return 1;
}

void clip_members(LuaClassBuilder& b) {
    b.field_readonly("samples_per_unit", &ClipData::samples_per_unit)
        .field_readonly("flags", &ClipData::flags);
}

const LuaMethod kClipMethods[] = {{"event_count", clip_event_count}};
const LuaClassSpec kClipDataSpec{.name = "ClipData",
                                 .bound = &g_clip_data_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .methods = kClipMethods,
                                 .members = clip_members};
LUA_REGISTER_CLASS(kClipDataSpec);

}  // namespace
