#pragma once
// Evaluation of an action definition for one actor against the tracked path of another moving
// object. The result is a Component2896 candidate: when the action would end, where the tracked
// object would then be, whether its path crosses the action volume (up to five samples, one per
// rate offset of the tuning), how close it passes the action's target point, the corner weights
// of the volume's tetrahedron that holds it, and the tag score of the member's tags.
#include <cstdint>

#include "game/bindings/tunables_record.h"
#include "game/sim/plan/action_def.h"
#include "game/sim/plan/candidate.h"
#include "game/sim/plan/option_choice.h"
#include "game/sim/plan/plan_member.h"
#include "game/state/path_track.h"

// What the option choice passes along: the lead flag, a sign and a threshold on the tracked z.
struct ActionEvalContext {
    uint8_t lead;
    uint8_t reserved[3];
    float sign;
    float threshold;
};
static_assert(sizeof(ActionEvalContext) == 12);

namespace action_eval {
inline constexpr float kElapsedBlendLimit = 0.5f;
inline constexpr float kWindowStartFactor = -0.5f;
inline constexpr float kEntryWindowScale = 1.0f / 1000.0f;  // seconds per tick
// The two ground points (x, z) a target must not lie beyond, seen from the reference position.
inline constexpr float kRefPoints[2][2] = {{0.0f, 10.06f}, {0.0f, -10.06f}};
inline constexpr float kRefPointSlack = 0.0f;
// The tracked position stored when the end tick lies off the track.
inline constexpr float kNoTrackPosition[4] = {0.0f, -10000.0f, 0.0f, 0.0f};
inline constexpr float kTrackingDefaultPosition[4] = {0.0f, -10000.0f, 0.0f, 0.0f};
inline constexpr float kCloseEnough = 0.05f;
inline constexpr int64_t kSampleLeadTicks = 0;
inline constexpr int64_t kStartLeadTicks = 0;
inline constexpr float kApproachEpsilon = 1e-8f;
inline constexpr float kMinTetWeight = 1e-4f;
inline constexpr float kMinWeightSum = 1e-6f;
inline constexpr float kTinyLengthSquared = 1e-12f;
}  // namespace action_eval

// Points p + u t and q + v t: the distance at the time t of their closest approach (t = 0 when
// they move alike); t is written.
float closest_approach(const float p[4], const float u[4], const float q[4], const float v[4], float* t);

// The inputs of one evaluation.
struct ActionEvalInput {
    const TunablesRecord* tuning;
    const ActionDef* def;  // null: evaluated as none
    const PathTrack* track;
    const MotionSample* motion;
    const PlanMember* member;
    const ActionEvalContext* context;
    float scale;      // the scale record's first float: scales the anchor and the volume
    float elapsed;    // seconds since the entry tick
    int64_t entry;    // the entry tick; now = entry + ticks(elapsed)
};

struct ActionEval {
    // The header from the motion, the end tick and the anchor, then one sample per rate offset.
    static void build_samples(const ActionEvalInput& in, Component2896* c);
    // Takes the samples that pass closer than the header holds.
    static void choose_sample(const ActionEvalInput& in, Component2896* c);
    // The volume's corner weights at the tracked position; true when it lies inside the volume.
    static bool fit_weights(const ActionEvalInput& in, Component2896* c);
    // Distance and tag score of a candidate with a target.
    static void score(const ActionEvalInput& in, Component2896* c);
};

// The corner weights of the volume's tetrahedron that holds the candidate's tracked position
// (`to`), seen from its motion frame (`point_a`, `point_b`) at the scale: indices at or above
// item_count fold back by item_count, tiny weights are left out, the rest normalised to sum 1
// unless their sum is tiny; inside, `from` becomes the volume point in world space. True when the
// position lies inside the volume.
bool fit_volume_weights(const SetupRecord& block, int32_t item_count, float scale, Component2896* c);

// The whole evaluation into `candidate` (which is reset first). True when the tracked object moves
// faster than the least tracked speed and the target point lies within the accepted distances.
// A missing definition leaves the reset candidate and gives false.
bool evaluate_action_def(const ActionEvalInput& in, Component2896* candidate);
