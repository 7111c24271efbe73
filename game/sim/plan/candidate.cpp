/*
 * Sets up, empties and copies candidate records, whose weight map has slots of its own. init must
 * come first, because reset, assign and copy work on the map it prepares; release ends the
 * record's use by freeing that map. Both ways of copying enter the source's weights into the
 * destination's map, so the two records do not share slots.
 */
#include "game/sim/plan/candidate.h"

#include <cfloat>
#include <cstring>

// The sentinels matter to readers: a time of -1 means none was set, and a value_f of FLT_MAX never
// wins a less-than test between distances.
OptionalVecRecord* OptionalVecRecord::init(OptionalVecRecord* r) {
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->time_a = r->time_b = r->time_c = r->time_d = -1;
    r->value_a = r->value_b = r->value_c = -1.0f;
    r->value_f = FLT_MAX;
    return r;
}

void OptionalVecRecord::copy(OptionalVecRecord* dst, const OptionalVecRecord& src) {
    if (dst == &src) return;
    dst->time_a = src.time_a;
    dst->time_b = src.time_b;
    dst->value_a = src.value_a;
    dst->value_b = src.value_b;
    std::memcpy(dst->vectors, src.vectors, sizeof src.vectors);
    std::memcpy(dst->points, src.points, sizeof src.points);
    // Where a source part is absent, only the presence word is written and the old value stays
    // behind in dst, so test the presence word before reading a value.
    for (int i = 0; i < 6; ++i) {
        dst->optional_vectors[i].present = src.optional_vectors[i].present;
        if (src.optional_vectors[i].present)
            std::memcpy(dst->optional_vectors[i].value, src.optional_vectors[i].value, 16);
    }
    for (int i = 0; i < 4; ++i) {
        dst->optional_values[i].present = src.optional_values[i].present;
        if (src.optional_values[i].present) dst->optional_values[i].value = src.optional_values[i].value;
    }
    dst->value_c = src.value_c;
    dst->value_d = src.value_d;
    dst->value_e = src.value_e;
    dst->value_f = src.value_f;
    std::memcpy(dst->points_b, src.points_b, sizeof src.points_b);
    std::memcpy(dst->vectors_b, src.vectors_b, sizeof src.vectors_b);
    dst->time_c = src.time_c;
    dst->time_d = src.time_d;
}

int32_t Component2896::parts_in_use() const {
    int32_t room = part_capacity < kCandidatePartCapacity ? part_capacity : kCandidatePartCapacity;
    if (room < 0) room = 0;
    return part_count < 0 ? 0 : part_count > room ? room : part_count;
}

Component2896* Component2896::init(Component2896* c) {
    // This wipes the map's pointer too, so a record already in use must go through release first,
    // or storage its map had allocated is lost.
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->counts.init(-1, -1, 8);
    c->counts.reserve(4);
    c->part_capacity = kCandidatePartCapacity;
    reset(c);
    return c;
}

void Component2896::reset(Component2896* c) {
    std::memset(c->point_a, 0, 24);
    c->start_time = c->end_time = -1;
    std::memset(c->from, 0, 48);
    c->name_a = c->name_b = c->name_c = nullptr;
    c->distance = FLT_MAX;
    c->score = -1;
    c->weight = 1.0f;
    c->limit = FLT_MAX;
    c->counts.clear();
    c->part_count = 0;
    c->tags = Mask128{{0, 0}};
    c->valid = 0;
}

void Component2896::clear_map(Component2896* c) {
    c->counts.clear();
    c->part_count = 0;
}

namespace {
// The source's weight entries entered into dst's own map. The map's slots live in storage of
// their own, so a byte copy of the map would leave both records on one block of slots.
void copy_counts(Component2896* dst, const Component2896& src) {
    dst->counts.clear();
    for (int32_t i = 0; i < src.counts.capacity(); ++i) {
        if (!src.counts.is_live(i)) continue;
        bool found = false;
        const int32_t key = src.counts.key_at(i);
        // The key is entered anew because the two maps can differ in capacity, so a slot number of
        // the source means nothing in dst.
        const int32_t j = dst->counts.find_or_insert(&key, &found);
        if (j >= 0) std::memcpy(dst->counts.slot(j), src.counts.slot(i), 8);
    }
}
}  // namespace

void Component2896::assign(Component2896* dst, const Component2896& src) {
    if (dst == &src) return;
    // The 40 bytes take in the three ground pairs (24) and both times (16); the 48 after them are
    // from, to and vector.
    std::memcpy(dst->point_a, src.point_a, 40);
    std::memcpy(dst->from, src.from, 48);
    dst->name_a = src.name_a;
    dst->name_b = src.name_b;
    dst->name_c = src.name_c;
    dst->distance = src.distance;
    dst->score = src.score;
    dst->weight = src.weight;
    dst->limit = src.limit;
    copy_counts(dst, src);
    dst->tags = src.tags;
    dst->valid = src.valid;
    dst->part_count = 0;
    const int32_t n = src.parts_in_use();
    const int32_t room = dst->part_capacity < kCandidatePartCapacity ? dst->part_capacity : kCandidatePartCapacity;
    // dst keeps its own part_capacity: with 5 source parts and room for 3, the first 3 are copied.
    const int32_t take = n < room ? n : (room < 0 ? 0 : room);
    for (int32_t i = 0; i < take; ++i) OptionalVecRecord::copy(&dst->parts[i], src.parts[i]);
    dst->part_count = take;
}

void Component2896::copy(Component2896* dst, const Component2896& src) {
    if (dst == &src) return;
    // dst's map has to be saved before the byte copy puts the source's pointer over it. With
    // inline storage, the entry pointer is then set to dst's own bytes again.
    const bool own_inline = dst->counts.uses_inline_storage();
    const CandidateCountMap own = dst->counts;
    std::memcpy(static_cast<void*>(dst), &src, sizeof src);
    std::memcpy(static_cast<void*>(&dst->counts), &own, sizeof own);
    if (own_inline) dst->counts.entries = dst->counts.inline_storage.data();
    copy_counts(dst, src);
}

void Component2896::release(Component2896* c) {
    clear_map(c);
    c->counts.release();
}
