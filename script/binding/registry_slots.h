#pragma once
// Where each LuaClassRegistry slot came from: the module group (source folder) of the
// registration it holds, for the boot report and the tests that walk the registry.
#include <cstdint>

// The group of the slot's registration (`length` characters, not zero-terminated); null, length
// 0, for a slot not in use.
const char* lua_class_registry_group(int32_t slot, int32_t* length);
