#pragma once
// The classes registered into the current script state, in order of registration: a base class
// comes before every class derived from it, and each class appears once.
#include <cstdint>

struct LuaClassDescriptor;

namespace LuaBinding {
// Null outside 0 to registered_class_count() - 1.
LuaClassDescriptor* registered_class(int32_t index);
}  // namespace LuaBinding
