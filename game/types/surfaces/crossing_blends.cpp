// Crossing blends: each crossing located in its group's mesh, its corners' samples and weights,
// the earliest lead start and the nearest corner; then the choice of one crossing by score.
#include <cmath>

#include "game/state/jobs/job_record.h"
#include "game/types/services/match_context.h"
#include "game/types/surfaces/path_crossings.h"
#include "game/types/surfaces/surface_groups.h"
#include "game/types/surfaces/surface_meshes.h"
#include "script/binding/hash.h"
#include "vector/value_pair.h"

using namespace crossing_constants;

// Turns path crossings into blends and picks the crossing with the lowest score for one entity.
// The job copies the input set to its output, looks up the group and mesh of each crossing by
// name, and lets blend_one fill a scratch blend that is stored under that name. A second pass
// scores the stored blends and writes the choice. Each job handles the single entity selected by
// its context argument, and entities missing from the required lists get no new blends. Reset has
// to precede each fill, because the scratch blend is reused and unused corners must read -1.
void CrossingBlend::reset() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    for (int k = 0; k < 3; ++k) sample_index[k] = vertex[k] = -1;
    crossing_time = static_cast<int64_t>(0xC000000000000000ull);
}

// The clear comes before the two map constructors, as it would wipe whatever they set up.
void PathCrossingSet::construct() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    crossings.construct();
    blends.construct();
}

// Empties each map first and then zeroes its counters, so the set reports no slots or entries
// afterwards.
void PathCrossingSet::destruct() {
    blends.clear();
    blends.slot_count = blends.limit = blends.count = 0;
    crossings.clear();
    crossings.slot_count = crossings.limit = crossings.count = 0;
}

namespace {

// A null list counts as empty, so a missing input makes the caller's membership test fail without
// a separate null check.
bool list_contains(const EntityList* list, EntityIndex e) {
    if (!list) return false;
    for (int32_t i = 0; i < list->size(); ++i)
        if (list->entities[i] == e) return true;
    return false;
}

void blend_one(const PathCrossing& c, const SurfaceGroup& g, const TriMesh2D& mesh, CrossingBlend& b) {
    IntHashMap32 weights;
    tri_weight_map_init(weights);
    const float uv[2] = {c.u, c.v};
    float used[2] = {c.u, c.v};
    mesh.accumulate_weights(uv, weights, kHullNearest, used);
    b.reset();
    b.flagged = c.flagged;
    b.soon = c.soon;
    // A crossing marked soon is never counted as inside, and the mesh search is skipped for it.
    // For the others, -1 from the search means the point lies in no triangle.
    const bool inside = !c.soon && mesh.locate_in_bounds(uv) != -1;
    b.inside = inside ? 1 : 0;
    b.priority = c.priority;
    b.crossing_time = c.time;
    // Starting from the crossing time means lead_start can only move earlier, and it equals the
    // crossing time when no corner has a lead.
    int64_t lead_start = c.time;
    float distance = kLargeDistance;
    int32_t k = 0;
    // Walks the raw slots of the weight map, so free slots have to be skipped. k counts accepted
    // corners only and stops at 3, the length of the blend's corner arrays.
    for (int32_t i = 0; i < weights.fields.capacity && k < 3; ++i) {
        const auto* w = reinterpret_cast<const TriWeight*>(weights.slot(i));
        if (w->key == weights.fields.empty_key) continue;
        // The key indexes the group's points, so a mesh vertex without a matching point is dropped
        // here, before the array access.
        if (w->key < 0 || w->key >= g.point_count) continue;
        const SurfacePoint& q = g.points[w->key];
        int32_t lead = q.lead_steps;
        // Soon crossings get a shorter lead, with a floor of 0: a lead of kSoonLeadCut or less
        // starts at the crossing time and never after it.
        if (c.soon) lead = lead - kSoonLeadCut > 0 ? lead - kSoonLeadCut : 0;
        // The lead is widened to 64 bits before the multiplication, so a long lead cannot overflow
        // 32-bit arithmetic.
        const int64_t start = c.time - static_cast<int64_t>(lead) * kTicksPerLeadStep;
        if (start < lead_start) lead_start = start;
        const float du = q.u - c.u, dv = q.v - c.v;
        const float d = std::sqrt(du * du + dv * dv);
        if (d < distance) distance = d;
        b.sample_index[k] = q.sample_index;
        // Stored one higher than the key, so point 0 becomes 1, while -1 still marks an unused
        // corner.
        b.vertex[k] = w->key + 1;
        // Outside the mesh a corner may weigh below zero: clamped.
        b.weight[k] = !inside && w->weight < 0.0f ? 0.0f : w->weight;
        // Overwritten at each corner, so the blend ends up with the codes of the last corner
        // accepted.
        b.code_a = q.code_a;
        b.code_b = q.code_b;
        ++k;
    }
    // Still kLargeDistance when no corner was accepted, which makes such a blend score very poorly
    // in the choice.
    b.distance = distance;
    b.lead_start = lead_start;
}

}  // namespace

void system_blend_crossings(float, EntityContext* context, const ComponentRef* inputs, void*, ComponentRef* outputs) {
    kernel_check_size(inputs[0], sizeof(EntityList));
    kernel_check_size(inputs[1], sizeof(EntityList));
    kernel_check_size(inputs[2], sizeof(PathCrossingSet));
    kernel_check_size(inputs[3], sizeof(SurfaceGroupSet));
    kernel_check_size(inputs[4], sizeof(SurfaceMeshSet));
    kernel_check_size(inputs[5], 16);
    kernel_check_size(inputs[7], sizeof(MatchContext));
    kernel_check_size(outputs[0], sizeof(PathCrossingSet));
    kernel_check_size(outputs[1], sizeof(CrossingChoice));
    auto* pair = inputs[6].as<ValuePair>();
    if (pair) kernel_check_size(inputs[6], ValuePair::byte_size(pair));
    auto* set = outputs[0].as<PathCrossingSet>();
    if (!set) return;
    // The copy comes before the early returns, so an entity that is filtered out still passes its
    // crossings on. Later steps edit only the output set.
    kernel_copy_output(inputs[2], outputs[0]);
    const int32_t side = context_side(inputs[7].as<const MatchContext>(), context_keys::kSideNumber);
    const auto* list = inputs[0].as<const EntityList>();
    const int32_t p = context->argument32();
    if (!list || p < 0 || p >= list->size()) return;
    const EntityIndex e = list->entities[p];
    auto* choice = outputs[1].as<CrossingChoice>();
    if (choice) std::memset(static_cast<void*>(choice), 0, sizeof *choice);
    if (!list_contains(inputs[1].as<const EntityList>(), e)) return;
    // Sides 1 and 2 use elements 0 and 1 of the pair and require the entity in that list. Any
    // other side number skips this test.
    if (side == 1 || side == 2) {
        if (!pair || !list_contains(static_cast<const EntityList*>(ValuePair::element_at(pair, side - 1)), e)) return;
    }
    const auto* groups = inputs[3].as<SurfaceGroupSet>();
    const auto* meshes = inputs[4].as<SurfaceMeshSet>();
    // The blend under construction lives on this job's stack and is reused for every crossing.
    CrossingBlend b;
    // Insertions go into the blends map and not the crossings map being walked, so the iteration
    // is not disturbed.
    set->crossings.for_each([&](NameHandle* name, PathCrossing& c) {
        const SurfaceGroup* g = groups ? groups->groups.find_value(name) : nullptr;
        const TriMesh2D* mesh = meshes ? meshes->meshes.find_value(name) : nullptr;
        if (!g || !mesh) return;  // a crossing without group or mesh makes no blend
        blend_one(c, *g, *mesh, b);
        bool found = false;
        const int32_t i = set->blends.find_or_insert(name, &found);
        // A newly inserted slot gets its key written here; an existing one keeps its key and has
        // only its value replaced.
        if (!found) set->blends.slots[i].key = name;
        set->blends.slots[i].value = b;
    });
    if (!choice) return;
    // Without a time input now is 0, and the choice then carries the absolute lead start.
    const int64_t now = inputs[5].data ? *inputs[5].as<const int64_t>() : 0;
    float best = kLargeDistance;
    set->blends.for_each([&](NameHandle* name, CrossingBlend& blend) {
        // Lower is better: priority 2 at distance 1.5 scores 3.5 before the inside adjustment.
        float score = static_cast<float>(blend.priority) + blend.distance;
        if (blend.inside) score += kInsideAdjust;
        // With <=, equal scores go to the crossing visited last, so ties depend on map order.
        if (score <= best) {
            // The second value is the time left until the lead start and turns negative once it
            // has passed: a start of 1000 at time 1200 gives -200.
            best = score;
            *choice = CrossingChoice{blend.crossing_time, blend.lead_start - now, name, blend.inside, blend.soon};
        }
    });
}

namespace {
// The descriptor is defined before the registration object that receives it, since objects in one
// file are initialised in order of definition.
const JobTypeDescriptor g_blend_crossings_job_type = make_job_type(system_blend_crossings, hash_name32("system_blend_crossings"));
const JobTypeRegistration s_blend_job(g_blend_crossings_job_type);
}  // namespace
