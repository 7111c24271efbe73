// Script class of match documents: a script value holds one reference to its document, so a
// document stays alive while any script value or list row still uses its record.
#include <new>

#include "game/data/sharing/match_document.h"
#include "script/binding/kept_values.h"

LuaBoundClass g_match_document_class;
extern LuaBoundClass g_match_record_class;

namespace {

MatchDocument& document(lua_State* L) { return *lua_self<MatchDocumentHandle>(L, g_match_document_class)->document; }

int get_valid(lua_State* L) {
    lua_pushboolean(L, document(L).data_loaded != 0);
    return 1;
}
int set_valid(lua_State* L) {
    document(L).data_loaded = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int get_id(lua_State* L) {
    lua_pushinteger(L, document(L).id);
    return 1;
}
int set_id(lua_State* L) {
    document(L).id = lua_check_int32(L, 2);
    return 0;
}
int get_record(lua_State* L) { return LuaBinding::push_view(L, g_match_record_class, &document(L).record); }

constexpr LuaProperty kProperties[] = {
    {"valid", get_valid, set_valid}, {"id", get_id, set_id}, {"record", get_record, nullptr}};

LuaBoundClass* const kPrerequisites[] = {&g_match_record_class};

const LuaClassSpec kSpec{.name = "MatchDocument",
                         .bound = &g_match_document_class,
                         .storage = kLuaStorageObject,
                         .alignment = 8,
                         .size_of = lua_size_of<MatchDocumentHandle>,
                         .construct = lua_construct_default<MatchDocumentHandle>,
                         .destruct = lua_destruct<MatchDocumentHandle>,
                         .properties = kProperties,
                         .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kSpec);

}  // namespace
