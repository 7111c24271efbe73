// Surface group fitting: groups gathered from the samples, a normal estimated from random point
// triples, the plane moved up to the highest point, then the extent and the plane coordinates.
#include "game/types/surfaces/surface_groups.h"

#include <cmath>

#include "game/state/jobs/job_record.h"
#include "geometry/random.h"
#include "script/binding/hash.h"
#include "script/binding/vector_math.h"

using namespace surface_constants;

namespace {

// The cross product with its fourth lane cleared.
void cross3(const float* a, const float* b, float* out) {
    // The fourth lane is cleared because the axes and normals are stored as four floats.
    vec3_cross(out, a, b);
    out[3] = 0.0f;
}
// Unit vector; a vector of (nearly) zero length stays as it is.
void normalise(float* v) {
    const float sq = vec3_dot(v, v);
    if (sq <= kTinySquared) return;
    const float inv = 1.0f / std::sqrt(sq);
    v[0] *= inv, v[1] *= inv, v[2] *= inv;
}

// The set of ordered point triples already tried: 133 slots keyed by three int32 (empty -1).
struct TripleSet {
    // 133 is 100 * 100 / 75 in whole numbers, the same three-quarters load that
    // InlineNameMap::reserve works with.
    static constexpr int32_t kSlots = 133;  // reserved for 100 triples
    int32_t keys[kSlots][4];

    TripleSet() {
        for (auto& k : keys) k[0] = k[1] = k[2] = -1, k[3] = 0;
    }
    // True when the triple is new (it is added).
    bool add(int32_t k, int32_t l, int32_t m) {
        // The order of the three indices counts: (0, 1, 2) starts at slot 86 and (2, 1, 0) at slot
        // 129, so orderings of the same points are separate entries. Point indices are zero or
        // more and cannot be taken for the empty mark.
        uint32_t i = (static_cast<uint32_t>(l) * 571u + static_cast<uint32_t>(m) * 1021u + static_cast<uint32_t>(k) * 311u) %
                     static_cast<uint32_t>(kSlots);
        // Probing moves on one slot at a time and wraps at the end. After 133 probes without a
        // match or a gap the table is full and the process ends.
        for (int32_t probes = 0; probes < kSlots; ++probes) {
            int32_t* s = keys[i];
            if (s[0] == -1 && s[1] == -1 && s[2] == -1) {
                s[0] = k, s[1] = l, s[2] = m;
                return true;
            }
            if (s[0] == k && s[1] == l && s[2] == m) return false;
            i = i + 1 == kSlots ? 0 : i + 1;
        }
        fatal_error("surface groups: the inline table is full");
    }
};

// Averages the unit normals of random point triples and rebuilds both in-plane axes from the
// result. On entry g.normal holds the samples' hint, which starts the sum, steers the sign of the
// first triples and stays as the answer when no triple is usable.
void estimate_normal(SurfaceGroup& g, int32_t& rng) {
    const int32_t h = g.point_count;
    float hint[4] = {g.normal[0], g.normal[1], g.normal[2], 0.0f};
    float s[4] = {hint[0], hint[1], hint[2], 0.0f};
    int32_t c = 1;
    // Fewer than three points have no triple; three points have only six ordered ones. Trials
    // stop once every ordered triple was tried rather than drawing for ever.
    const int32_t distinct = h >= 3 ? h * (h - 1) * (h - 2) : 0;
    // For 3 points 3 * 4 = 12 trials are cut to the 6 ordered triples; for 4 points 4 * 5 = 20
    // stays below the 24 there are. Without the cut the drawing loop below would never find a
    // seventh new triple.
    int32_t trials = h * (h + 1) < kMaxTrials ? h * (h + 1) : kMaxTrials;
    if (trials > distinct) trials = distinct;
    TripleSet tried;
    for (int32_t t = 0; t < trials; ++t) {
        int32_t k, l, m;
        do {
            k = lcg31_next_below(rng, h);
            do l = lcg31_next_below(rng, h);
            while (l == k);
            do m = lcg31_next_below(rng, h);
            while (m == k || m == l);
        } while (!tried.add(k, l, m));
        const float* pk = g.points[k].position;
        float e1[4], e2[4], n[4];
        for (int j = 0; j < 3; ++j) e1[j] = g.points[l].position[j] - pk[j], e2[j] = g.points[m].position[j] - pk[j];
        cross3(e1, e2, n);
        // A collinear triple spans no plane: rejected.
        if (vec3_dot(n, n) <= kTinySquared) continue;
        // First the normal is turned to agree with the sum so far, since the order of the points
        // decides its sign. The test on its y part comes second and has the last word.
        if (vec3_dot(s, n) < 0.0f) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
        if (n[1] < kNormalUpThreshold) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
        normalise(n);
        if (std::fabs(std::sqrt(vec3_dot(n, n)) - 1.0f) < kUnitTolerance) {
            for (int j = 0; j < 3; ++j) s[j] += n[j];
            ++c;
        }
    }
    // Once a triple was accepted the hint has done its work and leaves the average: with 5
    // accepted triples c is 6 and drops back to 5. With none, c stays 1 and the hint itself is
    // divided by 1.
    if (c > 1) {
        for (int j = 0; j < 3; ++j) s[j] -= hint[j];
        --c;
    }
    for (int j = 0; j < 3; ++j) g.normal[j] = s[j] / static_cast<float>(c);
    g.normal[3] = 0.0f;
    normalise(g.normal);
    // The order matters: axis_a comes from the finished normal, and axis_b from the normal and
    // axis_a, so both lie in the plane at right angles to each other.
    cross3(kReferenceDirection, g.normal, g.axis_a);
    normalise(g.axis_a);
    cross3(g.normal, g.axis_a, g.axis_b);
    normalise(g.axis_b);
}

}  // namespace

void SurfaceGroupSet::clear() {
    // The point counts go first because for_each reaches only live entries; after groups.clear()
    // these would no longer be visited.
    groups.for_each([](NameHandle*, SurfaceGroup& g) { g.point_count = 0; });
    groups.clear();
}

// Rebuilds the set in passes that depend on each other: gather points by group name, average them
// into centres, estimate normals, then raise each plane and measure its extent. Null settings are
// allowed, and with no samples the set ends up empty.
void SurfaceGroupSet::fit(const SurfaceSample* samples, int32_t sample_count, const SurfaceSettingsMap* settings,
                          int32_t seed) {
    clear();
    const SurfaceGroupSettings fallback = SurfaceGroupSettings::defaults();
    for (int32_t i = 0; i < sample_count; ++i) {
        const SurfaceSample& smp = samples[i];
        const float lead = static_cast<float>(smp.lead_steps) * kLeadStepSeconds;
        bool found = false;
        const int32_t slot = groups.find_or_insert(smp.group, &found);
        SurfaceGroup& g = groups.slots[slot].value;
        if (!found) {
            groups.slots[slot].key = smp.group;
            // The slot may still hold a group from an earlier fit, as clearing resets only its
            // point count and key. Only the first sample of a group supplies the normal hint;
            // later hints are not read.
            std::memset(static_cast<void*>(&g), 0, sizeof g);
            g.point_capacity = SurfaceGroup::kPointCapacity;
            std::memcpy(g.normal, smp.normal_hint, sizeof g.normal);
            const SurfaceGroupSettings* f = settings ? settings->find_value(smp.group) : nullptr;
            if (!f) f = &fallback;  // a group without settings takes the defaults
            g.flags = f->flags;
            g.minimum_elapsed = f->minimum_elapsed;
            g.priority = f->priority;
            std::memcpy(g.skip_flags, f->skip_flags, sizeof g.skip_flags);
            g.lead_time = lead;
        } else if (lead < g.lead_time) {
            // The group keeps the shortest lead of its samples. This runs before the capacity
            // test, so a sample whose point is dropped can still lower it.
            g.lead_time = lead;
        }
        if (g.point_count >= SurfaceGroup::kPointCapacity) continue;  // a 13th point is dropped
        SurfacePoint& p = g.points[g.point_count++];
        std::memset(static_cast<void*>(&p), 0, sizeof p);
        for (int j = 0; j < 4; ++j) p.position[j] = smp.position[j] * scale - smp.offset[j];
        p.lead_steps = smp.lead_steps;
        p.code_a = smp.code_a;
        p.code_b = smp.code_b;
        p.sample_index = i;
        p.tag = smp.tag;
    }
    groups.for_each([](NameHandle*, SurfaceGroup& g) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int32_t k = 0; k < g.point_count; ++k) sum += g.points[k].position[j];
            g.centre[j] = g.point_count ? sum / static_cast<float>(g.point_count) : 0.0f;
        }
    });
    // One generator state runs through all groups, so the triples drawn for a group depend on the
    // seed and on the groups visited before it.
    int32_t rng = seed;
    groups.for_each([&rng](NameHandle*, SurfaceGroup& g) { estimate_normal(g, rng); });
    groups.for_each([settings, &fallback](NameHandle* key, SurfaceGroup& g) {
        float rel[4];
        float d = 0.0f;
        for (int32_t k = 0; k < g.point_count; ++k) {
            for (int j = 0; j < 3; ++j) rel[j] = g.points[k].position[j] - g.centre[j];
            const float h = vec3_dot(g.normal, rel);
            // Heights are measured from the mean, so they sum to about zero and the highest is not
            // below it. Heights -1, -1 and 2 raise the centre by 2, and the points then lie 3, 3
            // and 0 below the plane.
            if (h > d) d = h;
        }
        for (int j = 0; j < 3; ++j) g.centre[j] += g.normal[j] * d;
        float r = 0.0f;
        for (int32_t k = 0; k < g.point_count; ++k) {
            SurfacePoint& p = g.points[k];
            for (int j = 0; j < 3; ++j) rel[j] = p.position[j] - g.centre[j];
            const float h = vec3_dot(g.normal, rel);
            // h is now zero or negative apart from rounding, so subtracting it moves the point up
            // along the normal onto the plane. The fourth lane is copied as it is.
            for (int j = 0; j < 4; ++j) p.projected[j] = p.position[j] - (j < 3 ? g.normal[j] * h : 0.0f);
            float q[3];
            for (int j = 0; j < 3; ++j) q[j] = p.projected[j] - g.centre[j];
            const float sq = vec3_dot(q, q);
            const float dist = sq <= kTinySquared ? 0.0f : std::sqrt(sq);
            if (dist > r) r = dist;
            p.u = -vec3_dot(g.axis_a, q);
            p.v = vec3_dot(g.axis_b, q);
        }
        const SurfaceGroupSettings* f = settings ? settings->find_value(key) : nullptr;
        if (!f) f = &fallback;
        // The extent is the largest of three values. With r = 2, a factor of 1.5, a margin of 0.5
        // and a minimum of 1, it is the larger of 3, 2.5 and 1, so 3. The margin and the minimum
        // keep small groups from shrinking to a point.
        float e = r * f->extent_factor;
        if (r + f->extent_margin > e) e = r + f->extent_margin;
        if (f->minimum_extent > e) e = f->minimum_extent;
        g.extent = e;
    });
}

void system_fit_surface_groups(float, EntityContext* context, const ComponentRef* inputs, void*, ComponentRef* outputs) {
    constexpr int32_t kSetSize = static_cast<int32_t>(sizeof(SurfaceGroupSet));
    kernel_check_size(inputs[2], kSetSize);
    kernel_check_size(outputs[0], kSetSize);
    auto* set = outputs[0].as<SurfaceGroupSet>();
    if (!set) return;
    // The copy has to come before fit, which works in place on the output and would otherwise have
    // its result overwritten.
    kernel_copy_output(inputs[2], outputs[0]);
    const auto* samples = inputs[0].as<const SurfaceSample>();
    // The count comes from the byte size and is rounded down, so a trailing partial sample is not
    // read.
    const int32_t count = samples ? static_cast<int32_t>(static_cast<uint64_t>(inputs[0].size) / sizeof(SurfaceSample)) : 0;
    set->fit(samples, count, inputs[1].as<const SurfaceSettingsMap>(), context ? context->argument32() : 0);
}

namespace {
const JobTypeRegistration s_fit_job(g_fit_surface_groups_job_type);
}  // namespace
const JobTypeDescriptor g_fit_surface_groups_job_type =
    make_job_type(system_fit_surface_groups, hash_name32("system_fit_surface_groups"));
