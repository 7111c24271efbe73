#pragma once
// Classes whose instances are plain bytes: numbers only, with no pointer, handle, name or owned
// member, so any bytes copied over an instance leave a value the class can read and free. Byte
// copies between script objects (ComponentCopyList:add_raw) take only these. A class says so next
// to its registration with a static LuaPlainBytesClass; a derived class says so for itself.
#include "script/binding/lua_class.h"

struct LuaPlainBytesClass {
    explicit LuaPlainBytesClass(LuaBoundClass& bound);
};

// Whether d itself was declared plain bytes (a base's declaration does not pass to derived classes).
bool lua_plain_bytes(const LuaClassDescriptor* d);
