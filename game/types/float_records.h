#pragma once
// Bound records of N floats that start at one default each, with members "value_0" .. "value_<N-1>".
#include <cstdint>

#include "script/binding/lua_class.h"

namespace float_records {

// "value_<i>" for i below 32, kept for the life of the program.
const char* member_name(int32_t i);

template <int N>
struct Floats {
    float values[N];
};

template <int N>
void add_members(LuaClassBuilder& b) {
    for (int32_t i = 0; i < N; ++i) b.add_float_field(member_name(i), i * 4);
}

}  // namespace float_records
