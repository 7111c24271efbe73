#pragma once
// Node trails: eight trail points per entity follow chosen joints of its pose; low joints that
// slide horizontally add contact amounts into per-entity totals, which the contact-wear controller
// reads and resets. One job per entity runs node_trail_kernel on the job system.
#include <cstdint>

#include "game/state/jobs/job_producer.h"
#include "ui/controls/node_trail_params.h"

namespace node_trail_constants {
inline constexpr float kSpeed = 2.0f;  // horizontal speed threshold (units per second), also the largest slide that counts
inline constexpr float kCarry = 0.5f;  // carry of totals 0 and 1 into totals 2 and 3
inline constexpr float kNumerator[4] = {1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr float kAxisWeights[4] = {0.0f, 1.0f, 0.0f, 0.0f};
}  // namespace node_trail_constants

struct alignas(16) NodeTrail {
    float points[8][4];    // x, y, z, w of each trail point
    int32_t reposition;    // non-zero: the next run puts every point on its joint; cleared by the kernel
    uint8_t reserved[60];

    static NodeTrail make_default() {
        NodeTrail t{};
        t.reposition = 1;
        return t;
    }
};
static_assert(sizeof(NodeTrail) == 192 && offsetof(NodeTrail, reposition) == 128);

struct alignas(16) NodeTrailStats {
    float ground[9][2];  // (x, z) of points 0 to 5; 6, 7 and 8 all of point 6
    float totals[9];
    uint8_t reset;       // non-zero: the next run zeroes the record first
};
static_assert(sizeof(NodeTrailStats) == 112 && offsetof(NodeTrailStats, totals) == 72 &&
              offsetof(NodeTrailStats, reset) == 108);

// Inputs: 0 params (40), 1 joints (16), 2 stats (112), 3 trail (192), 4 pose (its computed size).
// Outputs: 0 stats, 1 trail. Does nothing on argument 0, and skips an entity whose values are
// absent or whose joints are not in its pose.
void node_trail_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                       ComponentRef* outputs);

extern const JobTypeDescriptor g_node_trail_job_type;
extern const JobKind g_node_trail_job_kind;

// The owner of the node-trail jobs of a set of entities.
struct NodeTrailJobs {
    JobSystem* system;  // the job system last handed to build
    NodeTrailParams params;
    ComponentTable* stats_table;  // NodeTrailStats
    ComponentTable* node_table;   // NodeIndexSet
    ComponentTable* trail_table;  // NodeTrail
    ComponentTable* pose_table;   // ModelLink
    uint8_t reposition_all;       // taken into the snap flag at the next dispatch
    float pending_step;
    JobProducer producer;

    NodeTrailJobs();
    ~NodeTrailJobs();
    NodeTrailJobs(const NodeTrailJobs&) = delete;
    NodeTrailJobs& operator=(const NodeTrailJobs&) = delete;

    bool build(JobSystem* job_system, const EntityList& list);
    // Nothing for an empty list; otherwise builds, claims a worker (fatal when none is free),
    // writes the step and the snap flag, and submits. A submission still running is waited for.
    void dispatch(const EntityList& list, float step, JobSystem* job_system);
    void wait() { producer.wait(); }
    void request_reposition_all() { reposition_all = 1; }
    // Waits for a running submission and frees the records.
    void release() { producer.release(); }
};
