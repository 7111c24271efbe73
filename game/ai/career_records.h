#pragma once
// Two small career records the interface lists show: each begins with its id and carries one
// number. Script classes of the same names.
#include <cstdint>

#include "script/binding/lua_class.h"

struct CareerRecordA {
    int32_t id = 0;
    int32_t number = 0;
};
struct CareerRecordB {
    int32_t id = 0;
    int32_t number = 0;
};
static_assert(sizeof(CareerRecordA) == 8 && sizeof(CareerRecordB) == 8);

extern LuaBoundClass g_career_record_a_class;
extern LuaBoundClass g_career_record_b_class;
