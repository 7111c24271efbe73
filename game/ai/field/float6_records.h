#pragma once
// Float6, six floats of the match AI read as a script value, and AiRecordValue, the gameplay
// holder of one Float6 record.
#include <cstdint>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_float6_class;
extern LuaBoundClass g_ai_record_value_class;
// Registered in the field records' order (field_record_registration.cpp).
extern const LuaClassSpec kFloat6Spec;
extern const LuaClassSpec kAiRecordValueSpec;

struct Float6 {
    float values[6] = {};
};
static_assert(sizeof(Float6) == 24 && alignof(Float6) == 4);

// A holder of one Float6 record for gameplay scripts (all zero when made).
struct AiRecordValue {
    Float6 record;
};
static_assert(sizeof(AiRecordValue) == 24);
