#pragma once
// MarkerBlend: the weighted entries of a clip blend that an entity's markers are blended by (a
// count and the six weighted clip entries; each entry's clip index names the marker), as a bound
// value. Scripts read `count` and `item(i)` (1-based: the marker index and the weight).
#include <cstdint>

#include "anim/clip_blend.h"
#include "script/binding/lua_class.h"

struct MarkerBlend {
    static constexpr int32_t kItems = ClipWeightArray::kCount;
    int32_t count;
    ClipWeightArray items;

    // The entries below the count (clamped to 0..6).
    int32_t used() const { return count < 0 ? 0 : (count > kItems ? kItems : count); }
};
static_assert(sizeof(MarkerBlend) == 100);

extern LuaBoundClass g_marker_blend_class;
