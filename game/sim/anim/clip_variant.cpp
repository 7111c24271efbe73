/*
 * Picks a clip from a set by narrowing a candidate list and then drawing by weight from a seeded
 * generator. choose_variant filters by category, by direction and tag, and by pose clusters; a
 * category or direction stage that would leave nothing is undone. choose_spread_variants runs it
 * for six seeds and four slots and keeps the seed whose clips clash least with nearby elements of
 * the spread table. Equal inputs give equal choices, because the only randomness is the seed in
 * the request.
 */
#include "game/sim/anim/clip_variant.h"

#include <cmath>
#include <cstring>

#include "game/state/ground_position.h"
#include "geometry/random.h"
#include "script/hosting/component_table.h"
#include "script/modules/key_joints.h"

namespace {

// Compared with the squared distance, so points closer than about 1e-6 count as coincident.
constexpr float kDistanceEpsilon = 1e-12f;

const ClipSet* set_by_name(const ClipRegistry& registry, const NameHandle* name) {
    if (!name) return nullptr;
    return registry.find_set(registry_name_hash(name->c_str(), name->length()));
}

const float* centre(const ClipSet& set, int channel, int32_t index) {
    // An index outside the channel's points gives null, which planar_distance turns into a cost of
    // 0.
    if (index < 0 || index >= set.points[channel].count) return nullptr;
    return reinterpret_cast<const float*>(set.points[channel].at(index));
}

float planar_distance(const float* p, const float* c) {
    if (!c) return 0.0f;
    // All three leading components count towards the distance; the fourth float of a pose row is
    // not read.
    const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
    const float sq = dx * dx + dy * dy + dz * dz;
    return sq > kDistanceEpsilon ? std::sqrt(sq) : 0.0f;
}

// Keeps the candidates of the distinct cluster value with the smallest cost; nothing with fewer
// than two distinct values. At most 16 distinct values are looked at.
template <class Value, class Cost>
void filter_by_cluster(ClipCandidates* list, Value value_of, Cost cost_of) {
    int32_t distinct[16];
    int32_t n = 0;
    for (int32_t i = 0; i < list->count; ++i) {
        const int32_t v = value_of(*list->items[i]);
        bool seen = false;
        for (int32_t j = 0; j < n; ++j) seen |= distinct[j] == v;
        // Values after the sixteenth are never costed, so they cannot win, and their candidates
        // are dropped once a best value is chosen.
        if (!seen && n < 16) distinct[n++] = v;
    }
    if (n < 2) return;
    int32_t best = distinct[0];
    float best_cost = cost_of(distinct[0]);
    for (int32_t j = 1; j < n; ++j) {
        const float c = cost_of(distinct[j]);
        // The strict comparison lets the value met first in the list win a tie.
        if (c < best_cost) best = distinct[j], best_cost = c;
    }
    int32_t kept = 0;
    // Compacts in place and keeps the order; kept never runs ahead of i. The best value came from
    // the list itself, so at least one candidate remains.
    for (int32_t i = 0; i < list->count; ++i)
        if (value_of(*list->items[i]) == best) list->items[kept++] = list->items[i];
    list->count = kept;
}

}  // namespace

namespace ClipChoice {

void filter_channels_2_3(ClipCandidates* list, const float pose[5][4], const ClipSet& set) {
    filter_by_cluster(
        list, [](const ClipEntry& e) { return e.cluster_23; },
        [&](int32_t v) {
            // One int packs two point indices: 0x00020005 means point 5 of channel 3 and point 2
            // of channel 2. The cost is the sum of both distances.
            return planar_distance(pose[3], centre(set, 3, v & 0xFFFF)) +
                   planar_distance(pose[2], centre(set, 2, (v >> 16) & 0xFFFF));
        });
}

void filter_channel_4(ClipCandidates* list, const float pose[5][4], const ClipSet& set) {
    filter_by_cluster(
        list, [](const ClipEntry& e) { return static_cast<int32_t>(e.cluster_4); },
        [&](int32_t v) {
            const float d = planar_distance(pose[4], centre(set, 4, v));
            // Squaring does not change which value is nearest, as distances are not negative.
            return d * d;
        });
}

void filter_channels_0_1(ClipCandidates* list, const float pose[5][4], const ClipSet& set) {
    filter_by_cluster(
        list, [](const ClipEntry& e) { return e.cluster_01; },
        [&](int32_t v) {
            // Packed like the other pair: the low half indexes channel 1, the high half channel 0.
            return planar_distance(pose[1], centre(set, 1, v & 0xFFFF)) +
                   planar_distance(pose[0], centre(set, 0, (v >> 16) & 0xFFFF));
        });
}

const ClipEntry* choose_variant(const ClipRequest& request, const ClipRegistry& registry, int32_t slot,
                                const ClipFilter& filter) {
    const ClipSet* set = registry.find_set(request.set_hash);
    // Slots above 0 use the linked set when one is named. If that name is not registered, set
    // becomes null and the call returns null below.
    if (set && slot > 0 && set->linked_set) set = set_by_name(registry, set->linked_set);
    int32_t state = request.seed;
    // Each slot starts further along the seed's sequence: slot 3 takes three steps first. Adding
    // or removing a step anywhere here changes every later draw for the same seed.
    for (int32_t i = 0; i < (slot & 31); ++i) state = lcg31_step(state);
    if (set && (slot & 1) && set->alternatives.count > 0) {
        state = lcg31_step(state);
        set = set_by_name(registry, set->alternatives.names[state % set->alternatives.count]);
    }
    if (!set || set->clip_count() == 0) return nullptr;

    ClipCandidates list;
    for (int32_t i = 0; i < set->clip_count() && list.count < ClipCandidates::kCapacity; ++i)
        list.items[list.count++] = &set->clip(i);
    // The copy is what a failed stage falls back to. It moves forward after a successful category
    // filter, so the direction stage cannot bring back clips of another category.
    ClipCandidates copy = list;
    // Category.
    if (filter.use_category) {
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count; ++i)
            if (list.items[i]->category == filter.category) list.items[kept++] = list.items[i];
        list.count = kept;
        if (kept == 0)
            list = copy;
        else
            copy = list;
    }
    // Direction window and tag.
    float px_pz[2];
    decode_ground_position(px_pz, request.stored_position, g_position_quantizer);
    // The direction runs from the stored position towards the origin, hence the negation.
    float dx = -px_pz[0], dz = -px_pz[1];
    const float f = ValueQuantizer::value_of(request.facing_index, g_facing_quantizer) * kFacingScale;
    const float hx = -std::sin(f), hz = std::cos(f);
    const float sq = dx * dx + dz * dz;
    if (sq >= kHeadingEpsilon) {
        const float inv = 1.0f / std::sqrt(sq);
        dx *= inv, dz *= inv;
    } else {
        // At the origin there is no direction to normalise, so the heading stands in and the angle
        // becomes 0.
        dx = hx, dz = hz;
    }
    // Signed angle from heading to direction in degrees. With f = 0 the heading is (0, 1); a
    // position of (-1, 0) gives direction (1, 0) and an angle of -90.
    const float angle = std::atan2(hx * dz - hz * dx, hz * dz + hx * dx) * kDegreesPerRadian;
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        const ClipEntry& e = *list.items[i];
        // The window's ends in 64 bits: a clip table's centre and half width are any int32.
        const int64_t centre = e.angle_centre;
        // Both ends are inclusive: centre 90 with half width 45 accepts 45 to 135. An entry
        // without an angle passes this test.
        if (e.has_angle && !(static_cast<float>(centre - e.angle_half_width) <= angle &&
                             angle <= static_cast<float>(centre + e.angle_half_width)))
            continue;
        if (e.has_tag && e.tag != request.tag) continue;
        list.items[kept++] = list.items[i];
    }
    list.count = kept;
    if (kept == 0) list = copy;
    // Pose clusters.
    if (filter.use_pose) {
        float pose[5][4];
        PackedKeyJoints{{filter.pose[0], filter.pose[1], filter.pose[2], filter.pose[3], filter.pose[4]}}.decode(pose);
        // The order matters, since each filter sees only what the one before it kept.
        filter_channels_2_3(&list, pose, *set);
        filter_channel_4(&list, pose, *set);
        filter_channels_0_1(&list, pose, *set);
    }
    // The weighted draw.
    float running[ClipCandidates::kCapacity];
    float total = 0.0f;
    for (int32_t i = 0; i < list.count; ++i) running[i] = total += list.items[i]->weight;
    // Written as a negation so that a NaN total is rejected along with zero and negative ones.
    if (!(total > 0.0f)) return nullptr;
    // Weights 1 and 3 give running sums 1 and 4; a unit draw of 0.5 makes x = 2 and picks the
    // second clip.
    const float x = lcg31_unit_of(lcg31_step(state)) * total;
    for (int32_t i = 0; i < list.count; ++i)
        if (x <= running[i]) return list.items[i];
    // Covers an x that no running sum reached.
    return list.items[list.count - 1];
}

void choose_spread_variants(uint64_t owner, const ClipRegistry& registry, const ClipRequest& request_template,
                            uint32_t set_hash, const ClipFilter& filter, uint32_t entity, ComponentTable* spread,
                            ClipRequest* out) {
    int32_t states[7];
    states[0] = request_template.seed;
    // The template's own seed only starts the chain; the candidates use the six states after it.
    for (int k = 1; k <= 6; ++k) states[k] = lcg31_step(states[k - 1]);
    ClipRequest best{};
    uint8_t best_codes[4] = {kNoClipCode, kNoClipCode, kNoClipCode, kNoClipCode};
    float best_score = 0.0f;
    for (int k = 0; k < 6; ++k) {
        ClipRequest c = request_template;
        c.valid = 1;
        c.owner = owner;
        c.set_hash = set_hash;
        c.seed = states[k + 1];
        int32_t codes[4];
        for (int i = 0; i < 4; ++i) {
            const ClipEntry* e = choose_variant(c, registry, i, filter);
            // -1 marks a slot without a clip, which the scoring below skips.
            codes[i] = e ? e->code : -1;
        }
        float score = 0.0f;
        if (spread) {
            float mine[2];
            decode_ground_position(mine, c.stored_position, g_position_quantizer);
            for (int32_t s = 0; s < spread->count; ++s) {
                SpreadElement other;
                std::memcpy(&other, spread->slot_element(s), sizeof other);
                float theirs[2];
                decode_ground_position(theirs, other.stored_position, g_position_quantizer);
                const float dist = std::hypot(mine[0] - theirs[0], mine[1] - theirs[1]);
                if (!(dist > 0.0f && dist < kSpreadRadius)) continue;  // the own element is at distance 0
                for (int i = 0; i < 4; ++i)
                    if (codes[i] >= 0 && codes[i] == other.codes[i]) score -= kSpreadRadius - dist;
            }
        }
        // The first candidate is always taken, and a later one must be strictly better. Without a
        // spread table all scores are 0, so the first seed wins.
        if (k == 0 || score > best_score) {
            best = c;
            best_score = score;
            for (int i = 0; i < 4; ++i) best_codes[i] = codes[i] >= 0 ? static_cast<uint8_t>(codes[i]) : kNoClipCode;
        }
    }
    *out = best;
    // The choice is written back so that later calls score against it; an entity without an
    // element is not given one.
    if (spread)
        if (void* element = spread->element(entity)) {
            SpreadElement mine;
            // Read, change and write back the whole element, so its other fields keep their
            // values.
            std::memcpy(&mine, element, sizeof mine);
            std::memcpy(mine.stored_position, best.stored_position, 16);
            std::memcpy(mine.codes, best_codes, 4);
            std::memcpy(element, &mine, sizeof mine);
        }
}

}  // namespace ClipChoice
