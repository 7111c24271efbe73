/*
 * Turns one entity's predicted trajectory into a short list of timed samples and a yes-or-no
 * answer on whether an entity of the chosen side can reach it. ground_path_kernel lends a stack
 * arena to ground_path_run, which resets the output, finds the pass times, and then builds a
 * linked list of nodes between a start and an end time. That list is split until its gaps are
 * small enough, then copied in time order into the path with speed flags. The exit time and the
 * reach test read those copied samples, so they come last. GroundPathJobs owns the inputs, and the
 * kInputs table maps them to the kernel's argument slots.
 */
#include "game/types/ground_path.h"

#include <cmath>
#include <cstring>

#include "game/types/gameplay_constants.h"
#include "game/types/services/ring_queries.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/saturating_cast.h"

using namespace ground_path_constants;
using gameplay_constants::kUnit;

// A time of -1 means none and an index pair of -1 means no range, so both are set after the
// memset, which leaves the count, flags and keys at zero.
void GroundPath::init(GroundPath* p) {
    std::memset(p, 0, sizeof *p);
    p->capacity = kMaxSamples;
    p->exit_time = p->pass_time = p->entity_pass_time = -1;
    p->pairs[0] = p->pairs[1] = IndexPair{-1, -1};
}

namespace {

// The product is formed in double and narrowed only at the end, because a float cannot hold large
// tick counts exactly.
float seconds(int64_t ticks) { return static_cast<float>(static_cast<double>(ticks) * kSecondsPerTick); }

struct Dir {
    float x, z;
};
// (x, z) scaled to unit length, or the fallback when too short.
Dir normalised(float x, float z, Dir fallback) {
    // The threshold applies to the squared length, so 1e-6 rejects vectors shorter than about
    // 0.001 units and also keeps the division below away from zero.
    const float sq = x * x + z * z;
    if (sq < kDirEpsilon) return fallback;
    const float inv = kUnit / std::sqrt(sq);
    return {x * inv, z * inv};
}

// Height is left out on purpose of the measure: a steep climb over one spot counts as no distance,
// which is why the trough gets a node of its own.
float xz_distance(const GroundPathNode* a, const GroundPathNode* b) {
    const float dx = b->x - a->x, dz = b->z - a->z;
    return std::sqrt(dx * dx + dz * dz);
}

// Both neighbours store the same distance and gap, so any insertion has to relink both of its
// sides. Pass the earlier node first, or the gap turns negative.
void link(GroundPathNode* a, GroundPathNode* b) {
    a->next = b;
    b->prev = a;
    a->next_distance = b->prev_distance = xz_distance(a, b);
    a->next_gap = b->prev_gap = b->time - a->time;
}

// Takes the next array slot without a capacity check, so callers test for room first. Array order
// is creation order; only the links give time order.
GroundPathNode* new_node(GroundPathNodes* nodes, const TimeSampleRing* ring, int64_t t) {
    GroundPathNode* n = &nodes->nodes[nodes->count++];
    std::memset(n, 0, sizeof *n);
    n->time = t;
    RingVec4 p;
    ring_queries::position_at(ring, t, &p);
    n->position[0] = p.x;
    n->position[1] = p.y;
    n->position[2] = p.z;
    n->position[3] = p.w;
    n->x = p.x;
    n->z = p.z;
    return n;
}

// After the last node whose time is not after t and whose next node's time is not before it.
void insert_node_at(GroundPathNodes* nodes, const TimeSampleRing* ring, int64_t t) {
    if (nodes->count >= nodes->capacity) return;
    GroundPathNode* after = nullptr;
    for (GroundPathNode* n = &nodes->nodes[0]; n && n->next; n = n->next)
        if (n->time <= t && n->next->time >= t) after = n;
    if (!after) return;
    // Saved before linking, since the first link overwrites after->next.
    GroundPathNode* next = after->next;
    GroundPathNode* fresh = new_node(nodes, ring, t);
    link(after, fresh);
    link(fresh, next);
}

// Each round rescans the list, halves one segment and stops when no segment exceeds a limit or the
// node array is full. It expects at least two linked nodes with slot 0 as the head.
void subdivide(GroundPathNodes* nodes, const TimeSampleRing* ring, const PathTuning* tuning) {
    while (nodes->count < nodes->capacity) {
        GroundPathNode* g = nullptr;
        GroundPathNode* d = nullptr;
        for (GroundPathNode* n = &nodes->nodes[0]; n->next; n = n->next) {
            // The strict comparison keeps the earliest segment on ties. Distance is tracked apart
            // from time because the longest segment in space need not be the longest in time.
            if (!g || n->next_gap > g->next_gap) g = n;
            if (!d || n->next_distance > d->next_distance) d = n;
        }
        if (!g) return;
        GroundPathNode* split;
        // Time gaps take priority: distance is looked at only once the largest gap is within
        // split_time.
        if (seconds(g->next_gap) > tuning->split_time) split = g;
        else if (!(d->next_distance > tuning->split_distance)) return;
        else split = d;
        GroundPathNode* m = split->next;
        // Adding the seconds and multiplying by 500 gives the midpoint in ticks: 2000 and 3000
        // ticks become 2 + 3 = 5, then 2500.
        const int64_t t = saturating_cast<int64_t>((seconds(m->time) + seconds(split->time)) * kMidpointScale);
        GroundPathNode* fresh = new_node(nodes, ring, t);
        link(split, fresh);
        link(fresh, m);
    }
}

}  // namespace

namespace ground_path_steps {

// Two scans in a row: the first finds the last sample before the height falls, the second the last
// sample before it rises again. If the searches give 0 and 5 and heights 1 to 5 are 1, 3, 2, 1, 2,
// the peak is 2 and the trough 4. Equal heights end neither scan, so a flat bottom reports its
// last sample.
bool find_trough(const TimeSampleRing* ring, int64_t v, int64_t w, int32_t* trough) {
    const int32_t iw = ring_search(ring, w, ring->first, ring->last);
    const int32_t end = iw + 1;
    int32_t s = ring_search(ring, v, ring->first, ring->last);
    // Covers a search result before the first sample; the step after it then starts at the second
    // sample.
    if (s < ring->first) s = ring->first;
    s += 1;
    // With no sample left before end, the height at iw stands in, so nothing past iw is read.
    float h = s >= end ? ring->height(iw) : ring->height(s);
    int32_t peak = end;
    for (int32_t j = s + 1; j < end; ++j) {
        if (ring->height(j) < h) {
            peak = j - 1;
            break;
        }
        h = ring->height(j);
    }
    // If the height never fell, peak is still end, the second scan has no iterations and the
    // result is false.
    const int32_t k = peak + 1;
    h = k >= end ? ring->height(iw) : ring->height(k);
    for (int32_t j = k + 1; j < end; ++j) {
        if (ring->height(j) > h) {
            const int32_t t = j - 1;
            if (t < end && ring->time(t) < w) {
                *trough = t;
                return true;
            }
            return false;
        }
        h = ring->height(j);
    }
    return false;
}

}  // namespace ground_path_steps

namespace {

// Only the first segment that meets the polygon counts, and only the first hit on it. Without a
// boundary or a hit, exit_time keeps its -1.
void find_exit_time(GroundPath* path, const Boundary224* boundary) {
    if (!boundary) return;
    for (int32_t i = 1; i < path->count; ++i) {
        const GroundPathSample& a = path->samples[i - 1];
        const GroundPathSample& b = path->samples[i];
        const Point2 pa{a.position[0], a.position[2]}, pb{b.position[0], b.position[2]};
        const FixedArray8<2> hits = boundary->polygon.intersect_segment(pa, pb);
        if (hits.count <= 0) continue;
        Point2 x;
        std::memcpy(&x, hits.elements, sizeof x);
        const float ab = vec2_distance(pa, pb);
        // The share of the segment covered before the hit; a zero-length segment gives 0 instead
        // of a division by zero, and the clamp below absorbs rounding. A hit a quarter of the way
        // from 2000 to 3000 ticks gives 2250.
        float f = ab > 0.0f ? vec2_distance(pa, x) / ab : 0.0f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        path->exit_time = saturating_add(a.time, saturating_cast<int64_t>(f * seconds(b.time - a.time) * kTicksPerSecond));
        return;
    }
}

// Runs before any slot is cast, and its indices must keep the order of kInputs and kOutputs. The
// ring has its own check because its size varies.
void check_inputs(const ComponentRef* in, const ComponentRef* out) {
    kernel_check_size(in[0], sizeof(PathTuning));
    kernel_check_size(in[1], sizeof(Boundary224));
    kernel_check_size(in[2], sizeof(Word16));
    kernel_check_size(in[3], sizeof(Component448));
    kernel_check_size(in[4], sizeof(MatchContext));
    kernel_check_size(in[5], sizeof(Word16));
    TimeSampleRing::check_size(in[6].data, in[6].size);
    kernel_check_size(in[7], sizeof(Record11280));
    check_side_pair<EntityList>(in[8]);
    check_table(in[9]);
    kernel_check_size(in[10], sizeof(GroundPath));
    kernel_check_size(out[0], sizeof(GroundPath));
}

void clear_node_count(void* nodes) { static_cast<GroundPathNodes*>(nodes)->count = 0; }

}  // namespace

namespace ground_path_steps {

// The caller must preset *result: several paths return true without writing it, meaning no pass is
// predicted. Returning false makes the run stop.
bool compute_pass_time(int64_t* result, const Component448* subject, const TimeSampleRing* ring, int64_t v,
                       const Boundary224* boundary, const MatchContext* context, int64_t w, const GroundPath* other) {
    if (!subject->end_choice.present || subject->end_choice.value == 0) return true;
    if (ring->empty()) return false;
    RingVec4 p0, vel;
    ring_queries::position_at(ring, v, &p0);
    if (!ring_queries::velocity_at(ring, v, &vel)) return false;
    double gd = 0.0;
    context_number(context, context_keys::kEndSign, &gd);
    const float g = static_cast<float>(gd);
    // Without a boundary the distance is 0, which puts the target at the origin.
    const float m = boundary ? boundary->distance : 0.0f;
    float tz;
    // With m = 50 and g = 1, value 1 aims at z = 50 and value 2 at z = -50. At g = 0 both aim at
    // 50, because one test includes zero and the other does not.
    if (subject->end_choice.value == 1) tz = m * (g >= 0.0f ? kEndScaleA : kEndScaleB);
    else if (subject->end_choice.value == 2) tz = m * (g > kSideThreshold ? kEndScaleB : kEndScaleA);
    else return true;  // no target for other modes
    const RingVec4 target{0.0f, 0.0f, tz, 0.0f};
    const Dir u = normalised(target.x - p0.x, target.z - p0.z, {0.0f, kUnit});
    const float vsq = vel.x * vel.x + vel.z * vel.z;
    const Dir d = vsq < kDirEpsilon ? Dir{-u.x, -u.z} : normalised(vel.x, vel.z, {-u.x, -u.z});
    // Requires a squared ground speed of at least 1 and a heading within about 84 degrees of the
    // target, the cosine limit being 0.1.
    if (vsq < kUnit || u.x * d.x + u.z * d.z < kHeadingMin) return true;
    const int32_t i0 = ring_queries::find_index(ring, v, ring->first, ring->last);
    const int32_t i1 = ring_queries::find_index(ring, w, ring->first, ring->last);
    const int32_t stop = i1 + 1 < ring->last ? i1 + 1 : ring->last;
    int64_t t;
    // The plane passes through the target and faces against the motion. When no crossing is found,
    // the other path's pass time is carried over.
    if (ring_queries::plane_crossing_time(ring, i0, stop, target, RingVec4{-d.x, 0.0f, -d.z, 0.0f}, &t)) *result = t;
    else *result = other ? other->pass_time : -1;
    return true;
}

}  // namespace ground_path_steps

// The output is reset before the first early return, so each of those leaves a defined path. Since
// the reset also clears pass_time, in[10] must be a different record from out[0], or the fallback
// time would be lost.
void ground_path_run(ArenaScope* scope, const ComponentRef* in, ComponentRef* out) {
    check_inputs(in, out);
    auto* path = out[0].as<GroundPath>();
    if (!path) return;
    GroundPath::init(path);
    path->aux_time = -1;

    const auto* tuning = in[0].as<const PathTuning>();
    const auto* boundary = in[1].as<const Boundary224>();
    const int64_t now = in[2].data ? in[2].as<const Word16>()->time : 0;
    const auto* subject = in[3].as<const Component448>();
    const auto* context = in[4].as<const MatchContext>();
    const auto* enable = in[5].as<const uint8_t>();
    const auto* ring = in[6].as<const TimeSampleRing>();
    const auto* play = in[7].as<const Record11280>();
    const auto* sides = in[8].as<const SidePair<EntityList>>();
    const auto* other = in[10].as<const GroundPath>();

    const bool build = tuning && subject && ring && enable && *enable != 0 && subject->owner_key.bits != 0 &&
                       subject->owner.bits != 0 && subject->status != kSubjectStatusExcluded;
    // A trajectory without samples predicts nothing to reach: the run ends with the output reset.
    if (build && ring->empty()) return;
    if (build) {
        path->source_key = subject->owner;
        auto* nodes = static_cast<GroundPathNodes*>(scope->allocate(sizeof(GroundPathNodes), 16));
        scope->add_cleanup(nodes, clear_node_count);
        nodes->count = 0;
        nodes->capacity = kMaxSamples;
        nodes->reserved = 0;

        const int64_t first_time = ring->time(ring->first);
        // Sampling starts at the present, or at the first sample when the trajectory begins later.
        const int64_t v = first_time > now ? first_time : now;
        const int64_t w = ring->time(ring->last);
        // When the trajectory ended before now, nothing is built, and the reach test below sees
        // zero samples.
        if (!(seconds(w - v) < 0.0f)) {
            int64_t pass = -1;
            if (!ground_path_steps::compute_pass_time(&pass, subject, ring, v, boundary, context, w, other)) return;
            path->pass_time = pass;

            path->entity_pass_time = -1;
            const EntityIndex target = subject->lead_entities[3];
            const auto* f = static_cast<const float*>(table_element(in[9], target));
            // Tried only when no pass time was found, with the entity's ground position as the
            // target.
            if (path->pass_time == -1 && target != kNoEntity && f) {
                const Dir u = normalised(f[0] - subject->position[0], f[1] - subject->position[1], {kUnit, 0.0f});
                RingVec4 vel;
                ring_queries::velocity_at(ring, v, &vel);
                const float vsq = vel.x * vel.x + vel.z * vel.z;
                // Below the speed threshold the heading is set opposite to the target, so the dot
                // product is -1 and the test below fails.
                const Dir d = vsq < kDirEpsilon ? Dir{-u.x, -u.z} : normalised(vel.x, vel.z, {-u.x, -u.z});
                if (u.x * d.x + u.z * d.z >= kHeadingMin) {
                    const int32_t i0 = ring_search(ring, v, ring->first, ring->last);
                    const int32_t i1 = ring_search(ring, w, ring->first, ring->last);
                    const int32_t stop = i1 + 1 < ring->last ? i1 + 1 : ring->last;
                    int64_t t;
                    if (ring_queries::plane_crossing_time(ring, i0, stop, RingVec4{f[0], 0.0f, f[1], 0.0f},
                                                          RingVec4{-vel.x, 0.0f, -vel.z, 0.0f}, &t))
                        path->entity_pass_time = t;
                }
            }

            // The start node must be created first: it takes slot 0, later nodes are inserted
            // after an existing one, and the walks begin at that slot.
            GroundPathNode* a = new_node(nodes, ring, v);
            GroundPathNode* b = new_node(nodes, ring, w);
            link(a, b);
            int32_t trough;
            // Inserted before subdividing, which looks only at time and ground distance and could
            // step over the lowest point.
            if (ground_path_steps::find_trough(ring, v, w, &trough)) insert_node_at(nodes, ring, ring->time(trough));
            subdivide(nodes, ring, tuning);

            for (GroundPathNode* n = &nodes->nodes[0]; n; n = n->next) {
                RingVec4 vel;
                const bool known = ring_queries::velocity_at(ring, n->time, &vel);
                const float speed = std::sqrt(vel.x * vel.x + vel.z * vel.z);
                uint8_t flags = 0;
                // The slow flags need a known speed, while an unknown one counts as fast. The slow
                // and slower tests are independent, so one sample can carry both.
                if (known && speed < tuning->speed_low) flags |= kPathFlagSlow;
                if (known && speed < tuning->speed_lower) flags |= kPathFlagSlower;
                if (!known || speed > tuning->speed_high) flags |= kPathFlagFast;
                if (play && play->value == 0) flags |= kPathFlagNoPlay;
                if (path->count >= path->capacity) break;
                GroundPathSample& s = path->samples[path->count++];
                std::memcpy(s.position, n->position, sizeof s.position);
                s.time = n->time;
                s.flags = flags;
            }
            if (path->count > 1) find_exit_time(path, boundary);
        }
    }

    // Reachability.
    const int32_t side = context_side(context, context_keys::kSideNumber);
    if (side == 0) return;
    // Fewer than five samples count as reachable, including the zero samples of a path that was
    // not built.
    if (path->count < 5) {
        path->reachable = 1;
        return;
    }
    const EntityList* list = sides ? sides->side(side) : nullptr;
    if (!list) return;
    // An exit time of -1 converts to a negative number of seconds, so it reads as unknown and no
    // sample is cut off.
    const bool exit_known = seconds(path->exit_time) > 0.0f;
    for (int32_t k = 0; k < list->size(); ++k) {
        const auto* p = static_cast<const float*>(table_element(in[9], list->entities[k]));
        if (!p) continue;
        for (int32_t i = 0; i < path->count; ++i) {
            const GroundPathSample& s = path->samples[i];
            if (exit_known && s.time > path->exit_time) continue;
            if (s.position[1] > kReachHeight) continue;
            const float dx = s.position[0] - p[0], dz = s.position[2] - p[1];
            const float dist = std::sqrt(dx * dx + dz * dz);
            const float lead = seconds(s.time - now);
            // At 7 units per second, a sample 2 seconds ahead is reachable from up to 14 units
            // away. Within 1.5 units the lead does not matter. One match of entity and sample
            // settles the result.
            if (lead * kReachSpeed >= dist || dist < kReachRadius) {
                path->reachable = 1;
                return;
            }
        }
    }
}

// The buffer holds the one node block plus 256 spare bytes. The scope ends here and not in
// ground_path_run, so its early returns are covered too.
void ground_path_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    alignas(16) unsigned char frame[sizeof(GroundPathNodes) + 256];
    Arena arena;
    arena.init(frame, sizeof frame);
    ArenaScope scope;
    scope.begin(&arena, 0);
    ground_path_run(&scope, in, out);
    scope.end();
}

namespace {

// Rings vary in length, so the size comes from the block's own header field, and the table entry
// for rings gives 0.
int32_t ring_block_size(const void* block) { return static_cast<const TimeSampleRing*>(block)->byte_size; }

// The position in this array is the index used as in[n] by check_inputs and ground_path_run, so
// entries can't be reordered alone.
const JobRef kInputs[] = {
    {JobRefSource::kOwnerValue, offsetof(GroundPathJobs, tuning), sizeof(PathTuning), 0, nullptr},
    {JobRefSource::kOwnerValue, offsetof(GroundPathJobs, boundary), sizeof(Boundary224), 0, nullptr},
    {JobRefSource::kOwnerValue, offsetof(GroundPathJobs, now), sizeof(Word16), 0, nullptr},
    {JobRefSource::kTableElement, offsetof(GroundPathJobs, subjects), sizeof(Component448), 0, nullptr},
    {JobRefSource::kOwnerValue, offsetof(GroundPathJobs, context), sizeof(MatchContext), 0, nullptr},
    {JobRefSource::kOwnerValue, offsetof(GroundPathJobs, enable), sizeof(Word16), 0, nullptr},
    {JobRefSource::kElementPointer, offsetof(GroundPathJobs, rings), 0, 0, ring_block_size},
    {JobRefSource::kOwnerValue, offsetof(GroundPathJobs, play), sizeof(Record11280), 0, nullptr},
    {JobRefSource::kOwnerValue, offsetof(GroundPathJobs, sides), sizeof(SidePair<EntityList>), 0, nullptr},
    {JobRefSource::kWholeTable, offsetof(GroundPathJobs, positions), 0, 0, nullptr},
    {JobRefSource::kTableElement, offsetof(GroundPathJobs, previous), sizeof(GroundPath), 0, nullptr},
};
const JobRef kOutputs[] = {
    {JobRefSource::kTableElement, offsetof(GroundPathJobs, paths), sizeof(GroundPath), 0, nullptr},
};
const char kCompletionTag[] = "ground paths";

const JobTypeRegistration s_ground_path_job(g_ground_path_job_type);

}  // namespace

const JobTypeDescriptor g_ground_path_job_type = make_job_type(ground_path_kernel, hash_name32("ground_path_kernel"));
// The 11 and the 1 are the lengths of the two arrays and must change with them.
const JobKind g_ground_path_job_kind{&g_ground_path_job_type, JobArgument::kEntity, 0, kInputs, 11, kOutputs, 1,
                                     kCompletionTag};

GroundPathJobs::GroundPathJobs() {
    std::memset(&tuning, 0, sizeof tuning);
    std::memset(&boundary, 0, sizeof boundary);
    // Has to follow the memset, which would otherwise wipe the polygon's initial state.
    boundary.polygon.init();
    now = {};
    context.clear();
    enable = {};
    std::memset(&play, 0, sizeof play);
    sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
}

GroundPathJobs::~GroundPathJobs() {
    // Goes first because the job inputs are described as offsets into this object, the boundary
    // included.
    producer.release();
    boundary.polygon.release();
}
