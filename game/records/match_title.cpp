// The match title and the side-records and match-kind script values: SideRecords() with its
// `first_number` and `second_number`; MatchKind(value) with its `value`.
#include "game/records/match_title.h"

#include <new>
#include <string>

#include "script/binding/name_handle.h"

LuaBoundClass g_side_records_class;
LuaBoundClass g_match_kind_class;

// A null name counts as an empty string, so "Reds" with a null second name gives "Reds v ". The
// records, the state and the flag are left unnamed because the plain title reads none of them.
NameHandle* compose_match_title(const SideRecords&, const MatchState&, const char* side1_name, const char* side2_name,
                                bool) {
    std::string title = side1_name ? side1_name : "";
    title += " v ";
    title += side2_name ? side2_name : "";
    return StringPool::instance().intern(title.c_str());
}

namespace {

// The empty braces zero both numbers, so a script that makes the object reads 0 from each until it
// assigns them.
void construct_records(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) SideRecords{}; }
void records_members(LuaClassBuilder& b) {
    // Offsets are taken through the array elements, 0 and 2, which the size assertion in the
    // header keeps true.
    b.add_uint16_field("first_number", offsetof(SideRecords, sides[0].number))
        .add_uint16_field("second_number", offsetof(SideRecords, sides[1].number));
}
const LuaClassSpec kRecordsSpec = lua_value_class<SideRecords>(
    {.name = "SideRecords",
     .bound = &g_side_records_class,
     .alignment = 4,
     .construct = construct_records,
     .members = records_members});
LUA_REGISTER_CLASS(kRecordsSpec);

// Built in place in the storage handed in, with the value starting at 0.
void construct_kind(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) MatchKind{0}; }
void kind_members(LuaClassBuilder& b) { b.field("value", &MatchKind::value); }
const LuaClassSpec kKindSpec = lua_value_class<MatchKind>(
    {.name = "MatchKind",
     .bound = &g_match_kind_class,
     .alignment = 4,
     .construct = construct_kind,
     .members = kind_members});
LUA_REGISTER_CLASS(kKindSpec);

}  // namespace
