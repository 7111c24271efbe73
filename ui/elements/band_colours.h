#pragma once
// The process-wide colours of banded values: one single colour and four band colours (entry 0 the
// lowest band, entry 3 the highest). Panels pick a band colour by their own thresholds; scripts
// read and replace both through the `BandColours` class.
#include "platform/text/ui_values.h"
#include "script/binding/lua_class.h"

struct alignas(16) Vec4Array4 {
    static constexpr int32_t kCount = 4;
    Vec4 entries[kCount];
};
static_assert(sizeof(Vec4Array4) == 64 && alignof(Vec4Array4) == 16);

extern Vec4 g_band_colour;
extern Vec4Array4 g_band_colours;

extern LuaBoundClass g_vec4_array4_class;
extern LuaBoundClass g_band_colours_class;
