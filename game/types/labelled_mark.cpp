/*
 * Gives Lua a marked point whose members are bound by their offsets in the struct; new marks start
 * from zero bytes.
 */
#include "game/types/labelled_mark.h"

#include <cstring>

#include "script/binding/member_kinds.h"


namespace {

void construct_mark(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // This also clears time_present, so a new mark has no time, and leaves the label empty.
    std::memset(object, 0, sizeof(LabelledMark));
}
void mark_members(LuaClassBuilder& b) {
    using M = LabelledMark;
    member_kinds::add_value_field_f(b, offsetof(M, key), "key");
    b.add_value_field_b("point", offsetof(M, point));
    b.field("weight", &M::weight);
    member_kinds::add_optional_ticktime_field(b, offsetof(M, time), "time");
    // The label may fill its 16 bytes without a terminator, so its size is given here.
    b.add_fixed_text<16, 16>("label", offsetof(M, label));
}
LuaBoundClass* const kMarkPrerequisites[] = {&g_packed_key64_class, &g_float4_value_class, &g_int64_value_class};

}  // namespace

constinit const LuaClassSpec kLabelledMarkSpec{.name = "LabelledMark", .bound = &g_labelled_mark_class, .alignment = 16,
                                               .size_of = lua_size_of<LabelledMark>, .construct = construct_mark,
                                               .members = mark_members, .prerequisites = kMarkPrerequisites,
                                               .size_method = true};
