#pragma once
// MarkerBlend: a weighted blend of up to six markers of an entity's animation (a count and six
// items of a marker index and a weight), as a bound value. Scripts read `count` and `item(i)`
// (1-based: the marker index and the weight).
#include <cstdint>

#include "script/binding/lua_class.h"

struct MarkerBlendItem {
    int16_t marker;
    int16_t reserved;
    float weight;
};
struct MarkerBlend {
    static constexpr int32_t kItems = 6;
    int32_t count;
    MarkerBlendItem items[kItems];
};
static_assert(sizeof(MarkerBlendItem) == 8 && sizeof(MarkerBlend) == 52);

extern LuaBoundClass g_marker_blend_class;
