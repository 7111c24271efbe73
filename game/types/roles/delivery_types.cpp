// Delivery-type table and the placement range rules.
#include "game/types/roles/delivery_types.h"

#include <cstring>

#include "game/types/gameplay_constants.h"

// Names other than the two spin bases and the extensions of entries 0 to 11 are game content; the
// entries here hold placeholders of the content's name lengths.
const DeliveryTypeEntry DeliveryTypeNames::kEntries[kCount] = {
    {"Pa00", true, 1.0f},
    {"Pace01__________", true, 1.25f},
    {"Pace02________", true, 1.5f},
    {"Pace03____", true, 1.75f},
    {"Pace04________________", true, 2.0f},
    {"Pace05______________", true, 2.25f},
    {"Pace06", true, 2.5f},
    {"Pace07____________", true, 2.75f},
    {"Pace08__________", true, 3.0f},
    {"LegSpin", false, 0.5f},
    {"Spin10_____________", false, 0.75f},
    {"Spin11___________", false, 1.0f},
    {"OffSpin", false, 0.0f},
    {"Spin13_____________", false, 0.0f},
    {"Spin14___________", false, 0.0f},
};

namespace {
// The match is exact and case-sensitive; a null or unknown name gives null, which both callers
// below handle.
const DeliveryTypeEntry* find_entry(const char* name) {
    if (!name) return nullptr;
    for (const DeliveryTypeEntry& e : DeliveryTypeNames::kEntries)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}
}  // namespace

// An unknown name extends nothing, and neither do the table entries whose extension is 0.
float DeliveryTypeNames::range_extension(const char* name) {
    const DeliveryTypeEntry* e = find_entry(name);
    return e ? e->range_extension : 0.0f;
}

// A null or unknown name counts as not pace.
bool DeliveryTypeNames::is_pace(const char* name) {
    const DeliveryTypeEntry* e = find_entry(name);
    return e && e->pace;
}

// The name only moves the second value: t 10, o 0.5 and LegSpin (0.5) give 10.5 and 11. The range
// functions share one parameter list and leave the parameters they ignore unnamed.
PlacementRange range_from_depth(float t, float, float, float, const char* name, float, float o) {
    return {t + o, t + o + DeliveryTypeNames::range_extension(name), 1.0f};
}
PlacementRange range_point_at_depth(float t, float, float, float, const char*, float, float o) {
    return {t + o, 0.0f, 1.0f};
}
// Only the third value depends on the type: w for pace, kUnit for the rest, unknown names
// included.
PlacementRange range_behind_by_type(float, float, float, float, const char* name, float w, float o) {
    return {-o, -o, DeliveryTypeNames::is_pace(name) ? w : gameplay_constants::kUnit};
}
// t runs from outer at 0 to edge at 1. With outer 60, edge 70, t 0.5, o 1 and Pa00 (1.0), base is
// 65 and the range 66 to 68.
PlacementRange range_between_outer_rings(float t, float, float outer, float edge, const char* name, float, float o) {
    const float base = outer + (edge - outer) * t;
    return {base + o, base + 2.0f * o + DeliveryTypeNames::range_extension(name), 1.0f};
}
PlacementRange range_between_inner_rings(float t, float inner, float outer, float, const char* name, float, float o) {
    const float base = inner + (outer - inner) * t;
    return {base, base + o + DeliveryTypeNames::range_extension(name), 1.0f};
}
PlacementRange range_behind(float, float, float, float, const char*, float, float o) { return {-o, -o, 1.0f}; }
