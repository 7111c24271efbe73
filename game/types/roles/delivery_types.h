#pragma once
// The bowling delivery types by name, with their pace flag and range extension, and the range
// rules that turn the placement model's inputs into two distances and a y scale.
#include <cstdint>

struct DeliveryTypeEntry {
    char name[30];
    bool pace;
    float range_extension;
};

struct DeliveryTypeNames {
    static constexpr int32_t kCount = 15;
    static const DeliveryTypeEntry kEntries[kCount];
    // Exact, case-sensitive match; an unknown or null name gives 0.0 and false.
    static float range_extension(const char* name);
    static bool is_pace(const char* name);
};

struct PlacementRange {
    float a, b, k;
};
using PlacementRangeRule = PlacementRange (*)(float t, float inner, float outer, float edge, const char* name,
                                              float w, float o);

PlacementRange range_from_depth(float t, float inner, float outer, float edge, const char* name, float w, float o);
PlacementRange range_point_at_depth(float t, float inner, float outer, float edge, const char* name, float w, float o);
PlacementRange range_behind_by_type(float t, float inner, float outer, float edge, const char* name, float w, float o);
PlacementRange range_between_outer_rings(float t, float inner, float outer, float edge, const char* name, float w,
                                         float o);
PlacementRange range_between_inner_rings(float t, float inner, float outer, float edge, const char* name, float w,
                                         float o);
PlacementRange range_behind(float t, float inner, float outer, float edge, const char* name, float w, float o);
