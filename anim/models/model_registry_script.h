#pragma once
// Script classes of the model registry: ModelFileSlot, one data-file slot that a script gives a
// loader and starts reading a named file into, and ModelRegistryScript, the method-less handle
// of a model registry.
#include "anim/models/model_registry.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_model_file_slot_class;
extern LuaBoundClass g_model_registry_class;

// The value a ModelRegistryScript holds.
struct ScriptModelRegistry {
    ModelRegistry* registry;
};
