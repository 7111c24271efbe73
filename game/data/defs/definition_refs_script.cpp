// Script types of the definition modules: SelectionMode, OptionalRef (an optional NamedEntry)
// and EntryRef.
#include <cstring>

#include "game/data/defs/definition_refs.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_named_entry_class;
extern LuaBoundClass g_template_key_a_enum;
extern LuaBoundClass g_template_level_a_enum;

LuaBoundClass g_selection_mode_enum;
LuaBoundClass g_optional_ref_class;
LuaBoundClass g_entry_ref_class;

// The optional-target member pair: nil stores absent, a target-class object stores it present.
int set_optional_target(lua_State* L, int arg, void* field) {
    // The member is registered at offset 0, so the field pointer is the OptionalRef itself and the
    // setter can keep target and present in step.
    auto* ref = static_cast<OptionalRef*>(field);
    if (lua_isnoneornil(L, arg)) {
        ref->target = nullptr;
        ref->present = 0;
        return 0;
    }
    // Only the address is stored and no reference is taken here, so the entry must outlive every
    // later use of this reference.
    ref->target = static_cast<NamedEntry*>(LuaBinding::to_native(L, &g_named_entry_class.descriptor, arg, nullptr));
    ref->present = 1;
    return 0;
}
int push_optional_target(lua_State* L, const void* field) {
    const auto* ref = static_cast<const OptionalRef*>(field);
    // Both tests are needed: a set flag with a null target also reads as nil, so a script is not
    // handed an object around a null pointer.
    if (!ref->present || !ref->target) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_named_entry_class.descriptor, ref->target);
}

namespace {

void construct_optional(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // All-zero bytes are the absent state (null target, present 0), so a new reference reads as
    // nil until a target is assigned.
    std::memset(object, 0, sizeof(OptionalRef));
}
int32_t optional_size() { return sizeof(OptionalRef); }
void optional_members(LuaClassBuilder& b) {
    // The offset must stay 0, because both functions cast the address they get to the whole
    // structure.
    b.add_member("target", 0, set_optional_target, push_optional_target);
}
void entry_ref_members(LuaClassBuilder& b) {
    b.field("id", &EntryRef::id)
        .field("name", &EntryRef::name)
        .add_value_field<g_template_key_a_enum>("mode_a", offsetof(EntryRef, mode_a))
        .add_value_field<g_template_level_a_enum>("mode_b", offsetof(EntryRef, mode_b));
}

// The values run from 0 to 4 without a gap and must agree with kSelectionModeCount. The spec below
// takes the first row as the default, so moving another row to the front changes it.
const LuaEnumValue kModes[] = {{"First", 0}, {"Random", 1}, {"Weighted", 2}, {"Cycle", 3}, {"Last", 4}};
const LuaClassSpec kModeSpec{.name = "SelectionMode", .bound = &g_selection_mode_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .to_native = value1_to_native, .trivial = true, .enum_values = kModes,
                             .enum_default = &kModes[0]};
LuaBoundClass* const kOptionalFirst[] = {&g_named_entry_class};
const LuaClassSpec kOptionalSpec{.name = "OptionalRef", .bound = &g_optional_ref_class, .alignment = 8,
                                 .size_of = optional_size, .construct = construct_optional, .trivial = true,
                                 .members = optional_members, .prerequisites = kOptionalFirst};
// The two mode members are typed by these enum classes, so both are listed as prerequisites. A new
// member typed by another bound class needs its class added here.
LuaBoundClass* const kEntryRefFirst[] = {&g_template_key_a_enum, &g_template_level_a_enum};
const LuaClassSpec kEntryRefSpec{.name = "EntryRef", .bound = &g_entry_ref_class, .alignment = 8,
                                 .members = entry_ref_members, .prerequisites = kEntryRefFirst};

LUA_REGISTER_CLASS(kModeSpec);
LUA_REGISTER_CLASS(kOptionalSpec);
LUA_REGISTER_CLASS(kEntryRefSpec);

}  // namespace
