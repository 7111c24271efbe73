/*
 * Describes the one-flag class to the script binding through a constant spec, with a constructor
 * that clears the flag.
 */
#include "game/types/flag_value.h"


namespace {

void construct_flag(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<FlagValue*>(object)->flag = false;
}
// The offset is 0 because the flag is the struct's only member; a field added before it would need
// offsetof here.
void flag_members(LuaClassBuilder& b) { b.add_bool_field("flag", 0); }

}  // namespace

constinit const LuaClassSpec kFlagValueSpec{.name = "FlagValue",
                                            .bound = &g_flag_value_class,
                                            .storage = kLuaStorageObject,
                                            .alignment = 1,
                                            .size_of = lua_size_of<FlagValue>,
                                            .construct = construct_flag,
                                            .members = flag_members,
                                            .size_method = true};
