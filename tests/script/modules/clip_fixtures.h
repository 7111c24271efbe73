/*
 * Packs each table into one zero-filled byte vector: a first pass adds up sizes and offsets, the
 * vector is allocated once, and a second pass writes through those offsets. The samplers answer
 * with simple formulas of time, so a test can work out expected numbers by hand. Each sampler's
 * ClipData points back at the sampler object, and table records are made to point at that
 * ClipData. Samplers must therefore outlive the tables that use them and stay at the address where
 * they were built.
 */
#pragma once
// Blobs and scripted clips for the animation module tests: clip tables and group tables built in
// memory, and clip samplers whose answers the tests choose.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "script/modules/clip_tables.h"

// A 32-byte header comes first, then 8-byte pairs, 32-byte records and the name section, whose
// text offsets count from its own start. For "idle" and "run" in 5 slots, pairs lie at 32, records
// at 72 and names at 136; the texts start at 20 and 25 within the names, and the blob is 165 bytes
// long.
struct ClipTableBlob {
    std::vector<unsigned char> bytes;

    // pairs: {slot, {hash, record}}; names give the record count.
    ClipTableBlob(const std::vector<std::pair<int, ClipPair>>& pairs, uint32_t slots, const std::vector<std::string>& names) {
        const size_t n = names.size();
        const size_t pairs_at = 32, records_at = (pairs_at + 8 * slots + 7) & ~size_t{7};
        const size_t names_at = records_at + 32 * n;
        // A 4-byte count and two arrays of n 4-byte values precede the text; the first array stays
        // zero and the second takes the text offsets.
        size_t text_at = 4 + 8 * n;
        std::vector<int32_t> offsets;
        for (const std::string& s : names) {
            offsets.push_back(static_cast<int32_t>(text_at));
            text_at += s.size() + 1;
        }
        bytes.assign(names_at + text_at, 0);
        ClipTable* t = table();
        t->slot_count = slots;
        t->pairs_offset = static_cast<int32_t>(pairs_at);
        t->records_offset = static_cast<int32_t>(records_at);
        t->names_offset = static_cast<int32_t>(names_at);
        // A slot must be below `slots`, or the copy lands outside the pair area. Slots not listed
        // stay zero.
        for (const auto& [slot, pair] : pairs) std::memcpy(bytes.data() + pairs_at + 8 * slot, &pair, 8);
        const int32_t count = static_cast<int32_t>(n);
        std::memcpy(bytes.data() + names_at, &count, 4);
        for (size_t i = 0; i < n; ++i) {
            std::memcpy(bytes.data() + names_at + 4 + 4 * n + 4 * i, &offsets[i], 4);
            std::memcpy(bytes.data() + names_at + offsets[i], names[i].c_str(), names[i].size() + 1);
        }
    }
    // Every name placed by its hash, in 2n + 1 slots.
    static ClipTableBlob named(const std::vector<std::string>& names) {
        // With more slots than names, the probe below is sure to meet a free one. With 5 slots and
        // home slot 4 taken, the pair wraps to slot 0.
        const uint32_t slots = static_cast<uint32_t>(2 * names.size() + 1);
        std::vector<int> used(slots, 0);
        std::vector<std::pair<int, ClipPair>> pairs;
        for (size_t i = 0; i < names.size(); ++i) {
            const uint32_t h = clip_name_hash(names[i].c_str());
            uint32_t s = h % slots;
            while (used[s]) s = (s + 1) % slots;
            used[s] = 1;
            pairs.push_back({static_cast<int>(s), ClipPair{h, static_cast<int32_t>(i)}});
        }
        return ClipTableBlob(pairs, slots, names);
    }
    // The pointer goes into `bytes`, so it holds as long as the vector is neither resized nor
    // destroyed.
    ClipTable* table() { return reinterpret_cast<ClipTable*>(bytes.data()); }
};

struct GroupSpec {
    std::string name;
    bool has_variants;
    std::vector<std::pair<int16_t, uint16_t>> variants;  // {key, clip field}
};

// A 16-byte header, the name hashes and the group offsets (counted from the blob's start) precede
// the groups, which take 8 bytes plus 20 per variant. Two groups with two and zero variants lie at
// 32 and 80 in an 88-byte blob. Groups keep the caller's order, so their index is their position
// in the list.
struct GroupBlob {
    std::vector<unsigned char> bytes;
    explicit GroupBlob(const std::vector<GroupSpec>& groups) {
        const int32_t count = static_cast<int32_t>(groups.size());
        const size_t hashes_at = 16, offsets_at = hashes_at + 4 * groups.size();
        size_t at = offsets_at + 4 * groups.size();
        std::vector<int32_t> offsets;
        for (const GroupSpec& g : groups) {
            offsets.push_back(static_cast<int32_t>(at));
            at += 8 + 20 * g.variants.size();
        }
        bytes.assign(at, 0);
        auto* t = reinterpret_cast<ClipGroupTable*>(bytes.data());
        t->count = count;
        t->hashes_offset = static_cast<int32_t>(hashes_at);
        t->groups_offset = static_cast<int32_t>(offsets_at);
        for (size_t i = 0; i < groups.size(); ++i) {
            const uint32_t h = clip_name_hash(groups[i].name.c_str());
            std::memcpy(bytes.data() + hashes_at + 4 * i, &h, 4);
            std::memcpy(bytes.data() + offsets_at + 4 * i, &offsets[i], 4);
            auto* g = reinterpret_cast<ClipGroup*>(bytes.data() + offsets[i]);
            g->has_variants = groups[i].has_variants ? 1 : 0;
            g->variant_count = static_cast<int16_t>(groups[i].variants.size());
            for (size_t v = 0; v < groups[i].variants.size(); ++v) {
                auto* var = reinterpret_cast<ClipVariant*>(bytes.data() + offsets[i] + 8 + 20 * v);
                var->key = groups[i].variants[v].first;
                var->clip = groups[i].variants[v].second;
            }
        }
    }
    const ClipGroupTable* table() const { return reinterpret_cast<const ClipGroupTable*>(bytes.data()); }
};

// A root that moves at a constant planar velocity and turns at a constant rate.
struct LinearRootClip : ClipSampler {
    ClipData data{};
    float vx, vy, rate, start;
    LinearRootClip(std::pair<float, float> v, float turn_rate, float start_angle, uint8_t flags)
        : vx(v.first), vy(v.second), rate(turn_rate), start(start_angle) {
        // A copy of this object would still carry the first object's address here, so use `data`
        // from the object that was built.
        data.sampler = this;
        data.flags = flags;
    }
    QuatTransform sample_joint(uint32_t, float) const override { return QuatTransform::identity(); }
    void sample_root(float t, float p[4], float o[4]) const override {
        p[0] = vx * t;
        p[1] = vy * t;
        p[2] = 0;
        // This is the turn since time 0, without the start angle, which the orientation below
        // includes. Velocity (1, 2), rate 0.5 and time 3 give p = (3, 6, 0, 1.5).
        p[3] = rate * t;
        const float a = start + rate * t;
        o[0] = std::cos(a);
        o[1] = std::sin(a);
        o[2] = o[3] = 0;
    }
    void sample_vector(int, uint32_t, float, float out[4]) const override { std::memset(out, 0, 16); }
};

// A clip whose every joint translates along x by `scale` x time (and, for vectors, gives
// (kind + 1) x scale x time in x); events as given.
struct ScriptedClip : ClipSampler {
    std::vector<unsigned char> storage;
    float scale;
    ScriptedClip(float s, const std::vector<std::pair<float, std::string>>& events = {}, uint8_t samples = 0) : scale(s) {
        // The event table follows ClipData in the same allocation because `event_offset` counts
        // from the ClipData's start. With no events the table is still there, with count 0.
        storage.assign(sizeof(ClipData) + 32 + 8 * events.size(), 0);
        ClipData* d = data();
        d->sampler = this;
        d->samples_per_unit = samples;
        d->event_offset = static_cast<int32_t>(sizeof(ClipData));
        auto* table = reinterpret_cast<ClipEventTable*>(storage.data() + sizeof(ClipData));
        table->count = static_cast<int32_t>(events.size());
        for (size_t i = 0; i < events.size(); ++i) {
            const ClipEvent e{events[i].first, clip_name_hash(events[i].second.c_str())};
            std::memcpy(storage.data() + sizeof(ClipData) + 32 + 8 * i, &e, 8);
        }
    }
    ClipData* data() { return reinterpret_cast<ClipData*>(storage.data()); }
    // Mutable because sampling is const. Queries pile up over the object's life.
    mutable std::vector<std::pair<uint32_t, float>> joint_queries;
    QuatTransform sample_joint(uint32_t joint, float t) const override {
        joint_queries.push_back({joint, t});
        QuatTransform q = QuatTransform::identity();
        q.translation[0] = scale * t;
        return q;
    }
    void sample_root(float, float p[4], float o[4]) const override {
        std::memset(p, 0, 16);
        o[0] = 1;
        o[1] = o[2] = o[3] = 0;
    }
    void sample_vector(int kind, uint32_t, float t, float out[4]) const override {
        out[0] = static_cast<float>(kind + 1) * scale * t;
        out[1] = out[2] = out[3] = 0;
    }
};
