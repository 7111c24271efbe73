#pragma once
// The cue codes of the input layer: a script enumeration of 31 values (0 to 30) held in 4 bytes.
#include <cstdint>

struct LuaBoundClass;
extern LuaBoundClass g_cue_code_enum;

constexpr int32_t kCueCodeCount = 31;
