/*
 * Measures how eight joints of an entity move near the ground and adds the results to running
 * totals. A dispatch first parks its step in the jobs object; a callback then moves it into the
 * parameter block shared by all kernels. Each kernel compares the joints' world positions with the
 * trail points stored earlier, turns low, fast enough movement into amounts and moves the points
 * along. The amounts feed nine totals, each with a ground position beside it. Statistics and trail
 * are read and written in the same tables, so values needed from the input are read before they
 * are overwritten.
 */
#include "game/state/jobs/node_trail.h"

#include <cmath>
#include <cstring>

#include "anim/model_link.h"
#include "game/state/constants.h"
#include "render/pose.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"

using namespace node_trail_constants;

namespace {

constexpr int32_t kParamsSize = sizeof(NodeTrailParams);
constexpr int32_t kJointsSize = sizeof(NodeIndexSet);
constexpr int32_t kStatsSize = sizeof(NodeTrailStats);
constexpr int32_t kTrailSize = sizeof(NodeTrail);

int32_t pose_block_size(const void* block) { return static_cast<const Pose*>(block)->block_size(); }

// The parameters come from the jobs object itself and are shared by all entities, while the other
// slots are looked up per entity. The kernel relies on this order.
const JobRef kInputs[] = {
    {JobRefSource::kOwnerValue, offsetof(NodeTrailJobs, params), kParamsSize, 0, nullptr},
    {JobRefSource::kTableElement, offsetof(NodeTrailJobs, node_table), kJointsSize, 0, nullptr},
    {JobRefSource::kTableElement, offsetof(NodeTrailJobs, stats_table), kStatsSize, 0, nullptr},
    {JobRefSource::kTableElement, offsetof(NodeTrailJobs, trail_table), kTrailSize, 0, nullptr},
    {JobRefSource::kElementPointer, offsetof(NodeTrailJobs, pose_table), 0, offsetof(ModelLink, pose), pose_block_size},
};
const JobRef kOutputs[] = {
    {JobRefSource::kTableElement, offsetof(NodeTrailJobs, stats_table), kStatsSize, 0, nullptr},
    {JobRefSource::kTableElement, offsetof(NodeTrailJobs, trail_table), kTrailSize, 0, nullptr},
};

const char kCompletionTag[] = "node trails";

// The per-dispatch values are stored only when they change: the kernels on the workers read the
// parameter block, and a rewritten line, even with the same bytes, would have to move back to
// them before the first kernel could start.
template <class T>
void store_if_changed(T& field, const T& value) {
    // The comparison is by bytes, so 0.0 and -0.0 count as different and an identical NaN is not
    // stored again.
    if (std::memcmp(&field, &value, sizeof value) != 0) field = value;
}

// The snap request is copied before it is cleared, so it holds for one dispatch; the next one
// finds 0 and switches snapping off.
void prepare_dispatch(void* owner) {
    auto* jobs = static_cast<NodeTrailJobs*>(owner);
    store_if_changed(jobs->params.step, jobs->pending_step);
    store_if_changed(jobs->params.snap, jobs->reposition_all);
    store_if_changed(jobs->reposition_all, uint8_t{0});
}

void copy_point(float* out, const float* in) { std::memcpy(out, in, 4 * sizeof(float)); }

// (V1 / |r|) x r x V, summed over x, y and z.
float axis_sum(const float* r) {
    // Dividing by the length makes the result independent of the row's scale, and the row must not
    // be zero. For r = (3, 4, 0) the length is 5, so the first two terms are weighted by 0.6 and
    // 0.8.
    const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) sum += kNumerator[i] / length * r[i] * kAxisWeights[i];
    return sum;
}

const JobTypeRegistration g_register_node_trail_job(g_node_trail_job_type);

}  // namespace

const JobTypeDescriptor g_node_trail_job_type = make_job_type(node_trail_kernel, hash_name32("node_trail_kernel"));
const JobKind g_node_trail_job_kind{&g_node_trail_job_type, JobArgument::kConstant, 8, kInputs, 5, kOutputs, 2,
                                    kCompletionTag};

void node_trail_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef* out) {
    if (context->argument32() == 0) return;
    const auto* pose = in[4].as<const Pose>();
    if (pose && pose->block_size() != in[4].size32()) fatal_error("node trail: a pose reference of the wrong size");
    kernel_check_size(in[0], kParamsSize);
    kernel_check_size(in[1], kJointsSize);
    kernel_check_size(in[2], kStatsSize);
    kernel_check_size(in[3], kTrailSize);
    kernel_check_size(out[0], kStatsSize);
    kernel_check_size(out[1], kTrailSize);
    const auto* params = in[0].as<const NodeTrailParams>();
    const auto* joints = in[1].as<const NodeIndexSet>();
    const auto* trail_in = in[3].as<const NodeTrail>();
    auto* stats = out[0].as<NodeTrailStats>();
    auto* trail = out[1].as<NodeTrail>();
    // An entity lacking any of its values, or whose joints are not in its pose, is skipped.
    if (!pose || !params || !joints || !in[2].data || !trail_in || !stats || !trail) return;
    // All joints are tested before the first write, so a skipped entity keeps its outputs
    // untouched.
    for (int16_t j : joints->joints)
        if (!pose->valid_joint(j)) return;

    // Read before the flag is cleared below, since input and output refer to the same table
    // element.
    const int32_t reposition = trail_in->reposition;
    kernel_copy_output(in[2], out[0]);
    kernel_copy_output(in[3], out[1]);
    trail->reposition = 0;

    const float* h = params->height_threshold;
    // Each height serves two neighbouring joints: joints 0 and 1 use the first, joints 6 and 7 the
    // last.
    const float threshold[8] = {h[0], h[0], h[1], h[1], h[2], h[2], h[3], h[3]};
    const float dt = params->step;
    const bool snap = params->snap != 0;
    const float scale = params->orientation_scale;
    // This also clears the reset flag, so a reset happens once. It comes before the reposition
    // branch and therefore takes effect there too.
    if (stats->reset) std::memset(stats, 0, sizeof *stats);

    if (reposition) {
        // The points jump to the joints without adding any amount, so a moved entity does not
        // count the jump as movement. The ground positions are not refreshed on this path.
        for (int j = 0; j < 8; ++j) copy_point(trail->points[j], pose->world(joints->joints[j]) + 12);
        return;
    }
    float amount[8] = {};
    for (int j = 0; j < 8; ++j) {
        const float* w = pose->world(joints->joints[j]) + 12;
        const float* u = trail_in->points[j];
        // Only horizontal distance counts. It is measured from the last stored point, so slow
        // movement adds up over several calls until it passes the limit.
        const float dx = w[0] - u[0], dz = w[2] - u[2];
        const float d = std::sqrt(dx * dx + dz * dz);
        if (dt > 0.0f && d > dt * kSpeed) {
            // A joint at height 0.05 under a threshold of 0.15 that moved 0.2 gives 0.1 * 0.2 =
            // 0.02, if 0.2 lies within both limits. Distances of kSpeed or more add nothing,
            // though the point still follows.
            if (!snap && w[1] <= threshold[j] && d < kSpeed) amount[j] = std::fmax((threshold[j] - w[1]) * d, 0.0f);
            copy_point(trail->points[j], w);
        } else if (snap) {
            copy_point(trail->points[j], w);
        }  // otherwise the point stays as copied from the input
    }
    // The totals are summed in locals and stored once, the carried ones from the values in
    // registers: reading back a total just stored would wait for the store each time.
    float totals[9];
    std::memcpy(totals, stats->totals, sizeof totals);
    const float carried0 = totals[0] + amount[0];
    const float carried1 = totals[1] + amount[1];
    totals[0] = carried0;
    totals[1] = carried1;
    // The share is taken from the whole running total of joint 0, not just from this call's
    // amount, so this total can grow while joint 2 rests. Joint 1 feeds the next total in the same
    // way.
    totals[2] = carried0 * kCarry + (totals[2] + amount[2]);
    totals[3] = carried1 * kCarry + (totals[3] + amount[3]);
    totals[4] += amount[4];
    totals[5] += amount[5];
    for (int k = 0; k < 6; ++k) {
        stats->ground[k][0] = trail->points[k][0];
        stats->ground[k][1] = trail->points[k][2];
    }

    // Joints 6 and 7 must both have an amount; the smaller one counts, and if either is 0 the last
    // three totals stay as they are.
    const float q = std::fmin(amount[6], amount[7]);
    if (q > 0.0f) {
        const float* m = pose->world(joints->joints[7]);
        const float dot1 = axis_sum(m + 4);
        const float o = scale * axis_sum(m + 8);
        const float b = state_constants::kUnit - std::fabs(o);
        // With o at or above 0, the sign of dot1 picks one of two totals, and a dot1 of exactly 0
        // adds to neither. A negative o goes to the last total instead: o = -0.5 and q = 0.02 add
        // 0.01.
        if (dot1 < 0.0f && o >= 0.0f) totals[6] += b * q;
        if (dot1 > 0.0f && o >= 0.0f) totals[7] += b * q;
        if (o < 0.0f) totals[8] += -(o * q);
    }
    std::memcpy(stats->totals, totals, sizeof totals);
    // The last three totals share the position of point 6, although joint 7 supplies the
    // orientation.
    for (int k = 6; k < 9; ++k) {
        stats->ground[k][0] = trail->points[6][0];
        stats->ground[k][1] = trail->points[6][2];
    }
}

NodeTrailJobs::NodeTrailJobs()
    : system(nullptr), params{}, stats_table(nullptr), node_table(nullptr), trail_table(nullptr),
      pose_table(nullptr), reposition_all(1), pending_step(0.0f), producer(&g_node_trail_job_kind) {
    for (float& h : params.height_threshold) h = 0.15f;
    params.orientation_scale = 1.0f;
}

NodeTrailJobs::~NodeTrailJobs() { producer.release(); }

// Sets up the jobs without touching the step or the snap request, which wait for a dispatch.
bool NodeTrailJobs::build(JobSystem* job_system, const EntityList& list) {
    system = job_system;
    return producer.build(job_system, this, list);
}

void NodeTrailJobs::dispatch(const EntityList& list, float step, JobSystem* job_system) {
    // An empty list returns before anything is stored, so a pending snap request survives until a
    // dispatch that has entities.
    if (list.count <= 0) return;
    store_if_changed(system, job_system);
    store_if_changed(pending_step, step);
    producer.dispatch(job_system, this, list, prepare_dispatch);
}
