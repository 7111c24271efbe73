// The match title and the side-records and match-kind script values: SideRecords() with its
// `first_number` and `second_number`; MatchKind(value) with its `value`.
#include "game/records/match_title.h"

#include <new>
#include <string>

#include "script/binding/name_handle.h"

LuaBoundClass g_side_records_class;
LuaBoundClass g_match_kind_class;

NameHandle* compose_match_title(const SideRecords&, const MatchState&, const char* side1_name, const char* side2_name,
                                bool) {
    std::string title = side1_name ? side1_name : "";
    title += " v ";
    title += side2_name ? side2_name : "";
    return StringPool::instance().intern(title.c_str());
}

namespace {

void construct_records(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) SideRecords{}; }
void records_members(LuaClassBuilder& b) {
    b.add_uint16_field("first_number", offsetof(SideRecords, sides[0].number))
        .add_uint16_field("second_number", offsetof(SideRecords, sides[1].number));
}
const LuaClassSpec kRecordsSpec{.name = "SideRecords",
                                .bound = &g_side_records_class,
                                .storage = kLuaStorageValue,
                                .alignment = 4,
                                .size_of = lua_size_of<SideRecords>,
                                .to_native = lua_value_to_native<SideRecords>,
                                .push = lua_value_push<SideRecords>,
                                .construct = construct_records,
                                .trivial = true,
                                .members = records_members};
LUA_REGISTER_CLASS(kRecordsSpec);

void construct_kind(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) MatchKind{0}; }
void kind_members(LuaClassBuilder& b) { b.add_int32_field("value", offsetof(MatchKind, value)); }
const LuaClassSpec kKindSpec{.name = "MatchKind",
                             .bound = &g_match_kind_class,
                             .storage = kLuaStorageValue,
                             .alignment = 4,
                             .size_of = lua_size_of<MatchKind>,
                             .to_native = lua_value_to_native<MatchKind>,
                             .push = lua_value_push<MatchKind>,
                             .construct = construct_kind,
                             .trivial = true,
                             .members = kind_members};
LUA_REGISTER_CLASS(kKindSpec);

}  // namespace
