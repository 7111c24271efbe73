#pragma once
// A number and a yes/no flag that scripts create, read and write as a value.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;
struct JobTypeDescriptor;
extern LuaBoundClass g_float_flag_class;
extern const JobTypeDescriptor g_float_flag_job_type;

struct FloatFlag {
    float number = 0.0f;  // a new value starts at zero
    uint8_t flag = 0;
    uint8_t unused[3] = {};
};
static_assert(sizeof(FloatFlag) == 8 && alignof(FloatFlag) == 4 && offsetof(FloatFlag, flag) == 4);
