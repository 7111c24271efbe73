// The run planner.
#include "game/ai/field/run_options.h"

#include <cmath>
#include <cstring>

#include "game/ai/match_ai/match_ai.h"
#include "game/types/slots/pair_summary.h"

namespace {

// Ranks the ways a runner can reach either end of the pitch. build_options crosses legs, runs and
// ends into timed options, charges extra for leg 0 and for the farther end, and classifies each
// against a lead or base time; sort_options then orders them by run_option_before. plan runs both
// steps on the caller's list, best on a local one. The lookups scan from the front, so on a sorted
// list the first match is the best ranked.
float geometry_float(const float* geometry, int32_t index) {
    float v;
    std::memcpy(&v, geometry + index, sizeof v);
    return v;
}

float distance(float ax, float az, float bx, float bz) {
    const float dx = ax - bx, dz = az - bz;
    return std::sqrt(dx * dx + dz * dz);
}

// Ranks leg 1 above leg 0 and, within a leg, the second run above the first; run_option_before
// decides which end of this scale wins.
int32_t priority(const RunOption& o) {
    if (o.leg == 1 && o.run == 1) return 0;
    if (o.leg == 1 && o.run == 0) return 1;
    if (o.leg == 0 && o.run == 1) return 2;
    if (o.leg == 0 && o.run == 0) return 3;
    return 4;
}

// Stable insertion sort: at most eight options, and safe for any float times.
void sort_options(RunOptionList& list) {
    const int32_t n = list.size();
    for (int32_t i = 1; i < n; ++i) {
        const RunOption o = list.options[i];
        int32_t j = i;
        while (j > 0 && run_option_before(o, list.options[j - 1])) {
            list.options[j] = list.options[j - 1];
            --j;
        }
        list.options[j] = o;
    }
}

}  // namespace

bool run_option_before(const RunOption& x, const RunOption& y) {
    if (x.result != y.result) return x.result < y.result;
    const int32_t px = priority(x), py = priority(y);
    // Options that beat the lead prefer low numbers (leg 1, second run); the other classes reverse
    // the scale and prefer leg 0, first run. Time only breaks ties, so a slower option can sort
    // ahead of a faster one.
    if (px != py) return x.result == kRunBeforeLead ? px < py : px > py;
    return x.time < y.time;
}

const RunOption* RunOptionList::find_by_end(int32_t end) const {
    for (int32_t i = 0; i < size(); ++i)
        if (options[i].end == end && options[i].leg == 1) return &options[i];
    return size() > 0 ? &options[size() - 1] : nullptr;
}

const RunOption* RunOptionList::find_by_code(int32_t code) const {
    for (int32_t i = 0; i < size(); ++i)
        if (options[i].code == code) return &options[i];
    return size() > 0 ? &options[size() - 1] : nullptr;
}

// build_options turns options that beat their lead into second runs, so run 0 may be absent even
// from a full list; the caller then gets the last option, whose run differs.
const RunOption* RunOptionList::first_of_run(int32_t run) const {
    for (int32_t i = 0; i < size(); ++i)
        if (options[i].run == run) return &options[i];
    return size() > 0 ? &options[size() - 1] : nullptr;
}

float RunPlanner::speed_for_distance(const RunnerProfile& profile, const float* geometry, float d) {
    const float cap = geometry_float(geometry, kGeometryBandCapFloat);
    float b = d < cap ? d : cap;
    // The negated test also catches a NaN cap, which would otherwise fail both band tests and land
    // in the far band.
    if (!(b >= kUnitFactor)) b = kUnitFactor;
    if (b < profile.band_limits[1]) return profile.band_near[1];
    if (b < profile.band_limits[2]) return profile.band_mid[1];
    return profile.band_far[1];
}

void RunPlanner::build_options(const RunnerProfile& profile, const float* geometry, const PairSummary& summary,
                               int32_t a, const float* q, const float* p1, const float* p2, const float* v,
                               RunOptionList& list) {
    const float span = geometry_float(geometry, kGeometrySpanFloat);
    const float af = static_cast<float>(a);
    const float r1 = distance(q[0], q[1], 0.0f, af * span * kLengthRatioScale);
    const float r2 = distance(q[0], q[1], 0.0f, -af * span * kLengthRatioScale);
    const int32_t nearer = r2 <= r1 ? 2 : 1;

    for (int32_t leg = 0; leg < 2; ++leg)
        for (int32_t run = 0; run < 2; ++run)
            for (int32_t end = 1; end <= 2; ++end) {
                if (list.count < 0 || list.count >= RunOptionList::kCapacity) continue;  // no room
                RunOption& o = list.options[list.count++];
                o = RunOption{};
                o.code = leg == 0 ? (end == 1 ? 2 : 4) : (end == 1 ? 1 : 3);
                o.end = end;
                o.leg = leg;
                o.run = run;
                const int32_t sign = end == 1 ? a : -a;
                const float z = sign >= 0 ? span * kLengthRatioScale : span * kNegExtentScale;
                o.distance = distance(q[0], q[1], 0.0f, z);
                o.speed = speed_for_distance(profile, geometry, o.distance);
                // Distance 40 at speed 8 gives 5.4 on a first run and 5.8 on a second.
                o.time = o.distance / o.speed + (run == 0 ? kStartDelay : kTurnDelay);
            }

    const float base = summary.base_0 > summary.base_1 ? summary.base_0 : summary.base_1;
    // Covers options that were in the list beforehand as well, and their times take the additions
    // again, so start a plan from an init() list.
    for (int32_t i = 0; i < list.size(); ++i) {
        RunOption& o = list.options[i];
        const bool has_lead = o.end == 1 ? summary.has_a != 0 : summary.has_b != 0;
        const float lead = o.end == 1 ? summary.lead_a : summary.lead_b;
        float time = o.time;
        if (o.leg == 0) {
            const float d = o.code == 2 ? distance(v[0], v[1], p1[0], p1[1])
                                        : distance(v[0] * kLegScale, v[1] * kLegScale, p2[0], p2[1]);
            // Continuous at the free distance: 2 costs 0.3 either way, and 10 costs 0.3 + 8 * 0.05
            // = 0.7.
            time += d < kLegFreeDistance ? kLegBaseTime : kLegBaseTime + (d - kLegFreeDistance) * kLegTimePerDistance;
        }
        if (o.end != nearer) time += kTurnDelay;
        o.time = time;
        if (has_lead) {
            o.margin = time - lead;
            o.result = o.margin >= 0.0f ? kRunAfterLead : kRunBeforeLead;
            // The first-run delay is already in the time and stays; only the label changes, which
            // moves the option up in priority.
            if (o.result == kRunBeforeLead) o.run = 1;
        } else {
            o.margin = 0.0f;
            o.result = base <= time ? kRunAfterBase : kRunBeforeBase;
        }
    }
}

void RunPlanner::plan(const RunnerProfile& profile, const float* geometry, const PairSummary& summary, int32_t a,
                      const float* q, const float* p1, const float* p2, const float* v, RunOptionList& list) {
    build_options(profile, geometry, summary, a, q, p1, p2, v, list);
    sort_options(list);
}

RunOption RunPlanner::best(const RunnerProfile& profile, const float* geometry, const PairSummary& summary, int32_t a,
                           const float* q) {
    RunOptionList list;
    list.init();
    const float zero[2] = {0.0f, 0.0f};
    plan(profile, geometry, summary, a, q, zero, zero, zero, list);
    // A freshly initialised list has room for all eight, so the front option exists; it is
    // returned by value because the list is local.
    return list.options[0];
}
