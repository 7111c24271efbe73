#pragma once
// A handle on one value of a script stack.
#include <cstdint>

extern "C" {
#include <lua.h>
}

struct LuaStackRef {
    lua_State* state;
    int32_t index;

    // The value's length: a userdata's length metamethod when it has one (so bound containers
    // report their element count), else the raw length.
    int32_t length() const;
    // Reads a number field of the referenced table into out; a missing field leaves out unchanged.
    void get_float_field(const char* name, float* out) const;
};
