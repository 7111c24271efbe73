#pragma once
// The enumeration whose values select one of the six columns of the byte grid.
#include <cstdint>

struct LuaBoundClass;
extern LuaBoundClass g_byte_grid_column_enum;

constexpr int32_t kByteGridColumns = 6;
