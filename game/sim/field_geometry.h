#pragma once
// The 224-byte field-geometry component: the convex outline of the field first (a polygon whose
// points the component owns), then the floats the gameplay code reads by position: the span (the
// distance scale of the pitch ends) at float 44, the position at float 46 and the cap of the band
// distance at float 50. Its script class is Component224 (field_geometry_script.cpp).
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/polygons.h"

struct alignas(16) FieldGeometry {
    static constexpr int32_t kSpanFloat = 44;
    static constexpr int32_t kPositionFloat = 46;
    static constexpr int32_t kBandCapFloat = 50;

    Polygon2 outline;
    uint8_t rest[224 - sizeof(Polygon2)];

    float* float_at(int32_t index) { return reinterpret_cast<float*>(this) + index; }
    const float* float_at(int32_t index) const { return reinterpret_cast<const float*>(this) + index; }
};
static_assert(sizeof(FieldGeometry) == 224 && offsetof(FieldGeometry, outline) == 0);
static_assert(sizeof(Polygon2) <= FieldGeometry::kSpanFloat * sizeof(float), "the outline ends before the span");

// The outline from a script table of coordinates {x1, z1, x2, z2, ...} (an odd last number is
// left out); a script error for a number that is not one.
void field_outline_from_table(lua_State* L, int table, Polygon2* outline);

extern LuaBoundClass g_field_geometry_class;
