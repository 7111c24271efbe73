// Script classes of the reach search's input records: each a constructible, zeroed record of its
// own size with the fields the search reads as members.
#include "game/types/reach/reach_inputs.h"

#include <cstring>
#include <new>

#include "script/binding/lua_class.h"
#include "script/hosting/speed_class.h"

LuaBoundClass g_path_tuning_class;
LuaBoundClass g_request_source_class;
LuaBoundClass g_speed_table_class;
LuaBoundClass g_motion_context_block_class;
LuaBoundClass g_sized_block_class;
#define REACH_WHOLE_RECORD_CLASS(Name, Size) LuaBoundClass g_##Name##_class;
// Expands to one class object for each record in the header's list, such as g_Component64_class,
// matching the extern declarations made there from the same list.
REACH_WHOLE_RECORDS(REACH_WHOLE_RECORD_CLASS)
#undef REACH_WHOLE_RECORD_CLASS

namespace {

// Clears exactly sizeof(T) bytes of the storage handed in, so the class's size_of must be given
// the same T. The specs below pair the two for each record.
template <typename T>
void construct_zeroed(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(T));
}

void tuning_members(LuaClassBuilder& b) {
    b.field("split_time", &PathTuning::split_time)
        .field("split_distance", &PathTuning::split_distance)
        .field("speed_low", &PathTuning::speed_low)
        .field("speed_lower", &PathTuning::speed_lower)
        .field("speed_high", &PathTuning::speed_high)
        .field("selector", &PathTuning::selector);
}
// The optional int is the sole named member; the remaining 1,116 bytes stay zero unless native
// code writes them.
void request_members(LuaClassBuilder& b) { b.field("option", &Component1120::option); }

// The speed of a speed class: `speed(class)` and `set_speed(class, value)`; the class is a
// SpeedClass value (a script type error otherwise).
int32_t speed_class_arg(lua_State* L, int arg) {
    int32_t k = 0;
    g_speed_class_enum.descriptor.to_native(L, &g_speed_class_enum.descriptor, arg, &k);
    // The value indexes speeds directly in both callers, so it is bounded here even after the enum
    // conversion. luaL_argerror does not return.
    if (k < 0 || k >= reach_constants::kSpeedClasses) luaL_argerror(L, arg, "speed class out of range");
    return k;
}
int table_speed(lua_State* L) {
    const auto* t = lua_self<Component192>(L, g_speed_table_class);
    lua_pushnumber(L, t->speeds[speed_class_arg(L, 2)]);
    return 1;
}
// The class and the number are both checked before the store, so a bad argument leaves the table
// unchanged.
int table_set_speed(lua_State* L) {
    auto* t = lua_self<Component192>(L, g_speed_table_class);
    const int32_t k = speed_class_arg(L, 2);
    t->speeds[k] = static_cast<float>(luaL_checknumber(L, 3));
    return 0;
}
constexpr LuaMethod kTableMethods[] = {{"speed", table_speed}, {"set_speed", lua_writes<table_set_speed>}};
// Both methods convert their argument through the SpeedClass enum, so its class is listed as a
// prerequisite of the table's class.
LuaBoundClass* const kTablePrerequisites[] = {&g_speed_class_enum};

// A block's size word is read-only: the search takes the block's extent from it.
void context_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* b = static_cast<MotionContextBlock*>(std::memset(object, 0, sizeof(MotionContextBlock)));
    // Must follow the clearing, which would wipe it. The value is 32, already a multiple of 16, so
    // reach_block_size returns it unchanged and the search's size check accepts a block made by a
    // script.
    b->byte_size = sizeof(MotionContextBlock);
}
void context_members(LuaClassBuilder& b) { b.field_readonly("byte_size", &MotionContextBlock::byte_size); }
void sized_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* b = static_cast<SizedBlock*>(std::memset(object, 0, sizeof(SizedBlock)));
    // Here the size word is the first int32 and holds 16, which also survives the rounding to 16
    // in reach_block_size.
    b->byte_size = sizeof(SizedBlock);
}
void sized_members(LuaClassBuilder& b) { b.field_readonly("byte_size", &SizedBlock::byte_size); }

// Scripts see this record under the name Component1920, while the C++ type is PathTuning. As in
// the specs below, size_of and construct must name the same type.
const LuaClassSpec kTuningSpec{.name = "Component1920", .bound = &g_path_tuning_class, .storage = kLuaStorageObject,
                               .alignment = 8, .size_of = lua_size_of<PathTuning>,
                               .construct = construct_zeroed<PathTuning>, .members = tuning_members,
                               .size_method = true};
const LuaClassSpec kRequestSpec{.name = "Component1120", .bound = &g_request_source_class,
                                .storage = kLuaStorageObject, .alignment = 8, .size_of = lua_size_of<Component1120>,
                                .construct = construct_zeroed<Component1120>, .members = request_members,
                                .size_method = true};
// The alignment repeats the alignas(16) of the struct; the two must be changed together.
const LuaClassSpec kTableSpec{.name = "Component192", .bound = &g_speed_table_class, .storage = kLuaStorageObject,
                              .alignment = 16, .size_of = lua_size_of<Component192>,
                              .construct = construct_zeroed<Component192>, .methods = kTableMethods,
                              .prerequisites = kTablePrerequisites, .size_method = true};
const LuaClassSpec kContextSpec{.name = "MotionContextBlock", .bound = &g_motion_context_block_class,
                                .storage = kLuaStorageObject, .alignment = 16,
                                .size_of = lua_size_of<MotionContextBlock>, .construct = context_construct,
                                .members = context_members, .size_method = true};
const LuaClassSpec kSizedSpec{.name = "SizedBlock", .bound = &g_sized_block_class, .storage = kLuaStorageObject,
                              .alignment = 16, .size_of = lua_size_of<SizedBlock>, .construct = sized_construct,
                              .members = sized_members, .size_method = true};
// These five specs are written by hand because each has members, methods or a constructor of its
// own. The whole records register themselves through the macro below.
LUA_REGISTER_CLASS(kTuningSpec);
LUA_REGISTER_CLASS(kRequestSpec);
LUA_REGISTER_CLASS(kTableSpec);
LUA_REGISTER_CLASS(kContextSpec);
LUA_REGISTER_CLASS(kSizedSpec);

// Defines a spec and its registration object for one record. No members are given, so scripts can
// create such a record and ask its size but get no named fields. Size is unused here: the size
// comes from the type, and the header asserts that the two agree.
#define REACH_WHOLE_RECORD_SPEC(Name, Size)                                                              \
    const LuaClassSpec k##Name##Spec{.name = #Name, .bound = &g_##Name##_class, .storage = kLuaStorageObject, \
                                     .alignment = 8, .size_of = lua_size_of<Name>,                        \
                                     .construct = construct_zeroed<Name>, .size_method = true};           \
    LuaClassRegistration s_register_##Name(&lua_registration_thunk<k##Name##Spec>, k##Name##Spec);
// A record added to the header's list gets its struct, class object, spec and registration from
// the same entry. The largest one clears 629,784 bytes each time a script constructs it.
REACH_WHOLE_RECORDS(REACH_WHOLE_RECORD_SPEC)
#undef REACH_WHOLE_RECORD_SPEC

}  // namespace
