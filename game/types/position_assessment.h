#pragma once
// Position assessment: how close the subject stands to the origin of the ground plane, how clear
// the way from it to the origin is of other-side entities, and whether the way to the goal point
// is clear; with the parameters that steer the two cone tests.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

struct alignas(16) PositionAssessment {
    int32_t code_a;  // 8 by default, 9 once assessed
    int32_t code_b;  // 6 by default, 7 once assessed
    float weight;
    float closeness;
    float clearance;
    float extra;
    uint8_t within_radius_b;
    uint8_t within_radius_a;
    uint8_t within_radius_c;
    uint8_t goal_line_clear;
    uint8_t pad[4];

    static void init_default(PositionAssessment* a);
};
static_assert(sizeof(PositionAssessment) == 32 && offsetof(PositionAssessment, within_radius_b) == 24);

struct AssessVec2 {
    float x, y;
};

struct alignas(16) AssessmentParams {
    float unread_a[3];
    float radius_a, radius_b, radius_c;
    float closeness_range;
    float unread_b;
    float vectors[8][4];
    float goal_half_width;
    AssessVec2 goal_point;
    float clearance_angle_offset;
    float clearance_min_angle;
    float clearance_half_width;
    uint8_t pad[8];

    // 1 - the summed closeness of other-side entities inside the cone from s toward o, or 1 at
    // once when one stands on s.
    static float clearance_score(AssessVec2 d, AssessVec2 s, AssessVec2 o, const EntityList* list,
                                 const ComponentTable* positions, const AssessmentParams& p);
    // Whether no other-side entity stands in the cone from s toward the goal point.
    static bool goal_line_clear(AssessVec2 d, AssessVec2 s, AssessVec2 o, const EntityList* list,
                                const ComponentTable* positions, const AssessmentParams& p);
};
static_assert(sizeof(AssessmentParams) == 192 && offsetof(AssessmentParams, vectors) == 32 &&
              offsetof(AssessmentParams, goal_half_width) == 160 && offsetof(AssessmentParams, goal_point) == 164 &&
              offsetof(AssessmentParams, clearance_half_width) == 180);

namespace assessment_constants {
inline constexpr float kRepelMinDistance = 1.0e-3f;
inline constexpr float kAngleScale = 57.29577951f;  // degrees per radian
inline constexpr float kCosFloor = -1.0f;
inline constexpr float kBehindCos = 0.0f;  // entities beyond the origin, seen from the subject
inline constexpr float kAheadCos = 0.0f;   // entities behind the subject
inline constexpr float kBeyondCos = 0.0f;
inline constexpr float kGoalMinAngle = 0.0f;  // degrees
inline constexpr float kGoalAngleOffset = 0.0f;
inline constexpr float kAssessScale = 0.5f;
inline constexpr int32_t kCodeADefault = 8, kCodeAAssessed = 9;
inline constexpr int32_t kCodeBDefault = 6, kCodeBAssessed = 7;
}  // namespace assessment_constants

// Inputs: 0 presence record (144, through entity_present), 1 positions table, 2 side byte,
// 3 table (size only), 4 SidePair of EntityLists, 5 AssessmentParams, 6 Component32 (size only).
// Output 0: the subject's PositionAssessment.
void position_assessment_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused,
                                ComponentRef* out);
extern const JobTypeDescriptor g_position_assessment_job_type;

extern LuaBoundClass g_position_assessment_class;
extern LuaBoundClass g_assessment_params_class;
extern LuaBoundClass g_assessment_code_a_enum;
extern LuaBoundClass g_assessment_code_b_enum;
