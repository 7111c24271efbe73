#pragma once
// The cone chooser: for a subject and a direction, the entity of the subject's side that best fits
// a cone ahead of the subject and a preferred distance, with positions predicted a lead time ahead.
#include <cstdint>

#include "game/types/orders/motion_plan.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

struct TravelProfile;

namespace cone_constants {
inline constexpr float kAngleScale = 57.29577951308232f;  // degrees per radian
inline constexpr float kCosineFloor = -1.0f;
}  // namespace cone_constants

struct ConeCandidate {
    uint8_t entity;
    uint8_t valid;
    uint8_t pad[2];
    float score;
};
static_assert(sizeof(ConeCandidate) == 8);

struct ConeChooser {
    const EntityList* entities;
    const ComponentTable* positions;   // elements start with the ground position
    const ComponentTable* velocities;  // elements start with the ground velocity
    const ComponentTable* sides;       // elements start with the side byte
    const TravelProfile* profile;
    const TravelProfile* second_profile;

    // Scores every listed entity into out (at most 128) and sorts it: valid entries first by
    // ascending score, NaN scores after the others; returns the count.
    int32_t evaluate(uint8_t subject, float x, PlanVec2 direction, const TravelProfile& p, ConeCandidate* out) const;
    // The best entity, or 128.
    uint8_t choose(uint8_t subject, float x, PlanVec2 direction, const TravelProfile& p) const;
};
static_assert(sizeof(ConeChooser) == 48);

extern LuaBoundClass g_cone_chooser_class;
extern LuaBoundClass g_side_table_class;
