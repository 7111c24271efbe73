// Script class of TagKindRecord (tags, kind_a_value, kind_b_value); a record a script makes
// starts zeroed.
#include <cstring>

#include "game/bindings/tag_kind_record.h"
#include "game/sim/mask128_script.h"
#include "script/binding/lua_class.h"


namespace {

// Binds TagKindRecord for scripts, which read its tag mask as a field and its two packed kind
// codes as weights through getters.
template <typename T>
void construct_zero(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(T));
}

TagKindRecord* kind_self(lua_State* L) { return lua_self<TagKindRecord>(L, g_tag_kind_record_class); }
int kind_a_value(lua_State* L) {
    // The getter decodes the code and returns its weight, not the code itself. With kinds at 0x0C,
    // kind A is (0x0C >> 2) & 0xF = 3, which reads as 0.75.
    lua_pushnumber(L, TagKindRecord::kind_value(kind_self(L)->kind_a()));
    return 1;
}
int kind_b_value(lua_State* L) {
    lua_pushnumber(L, TagKindRecord::kind_value(kind_self(L)->kind_b()));
    return 1;
}
void kind_members(LuaClassBuilder& b) { b.add_value_field_readonly<g_mask128_class>("tags", offsetof(TagKindRecord, tags)); }
// The null setters make both weights read-only.
const LuaProperty kKindProperties[] = {{"kind_a_value", kind_a_value, nullptr}, {"kind_b_value", kind_b_value, nullptr}};
LuaBoundClass* const kKindPrerequisites[] = {&g_mask128_class};

}  // namespace

// constinit makes the compiler reject any initializer that would need to run at startup, so
// registration code elsewhere can read this spec whatever the order of static initialization.
constinit const LuaClassSpec kTagKindRecordSpec{.name = "TagKindRecord",
                                                .bound = &g_tag_kind_record_class,
                                                .alignment = 16,
                                                .size_of = lua_size_of<TagKindRecord>,
                                                .construct = construct_zero<TagKindRecord>,
                                                .properties = kKindProperties,
                                                .members = kind_members,
                                                .prerequisites = kKindPrerequisites};
