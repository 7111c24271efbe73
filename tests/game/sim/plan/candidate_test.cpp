/*
 * Checks the lifetime and copying of plan candidates and of the sample records inside them. A
 * candidate must be initialised before use and released before it is deleted, since its map of
 * counts owns separate storage. Reset returns it to a state with the worst score and distance, and
 * both ways of copying must leave the two candidates with maps of their own.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>

#include "game/sim/plan/candidate.h"

namespace {

// Deleting alone would leak the map's storage, so release comes first. Tests that stop early on a
// failed assertion are covered too.
struct ReleaseCandidate {
    void operator()(Component2896* c) const {
        Component2896::release(c);
        delete c;
    }
};
using CandidatePtr = std::unique_ptr<Component2896, ReleaseCandidate>;

CandidatePtr fresh() {
    CandidatePtr c(new Component2896);
    std::memset(static_cast<void*>(c.get()), 0x77, sizeof *c);  // construction must not rely on zeroed memory
    Component2896::init(c.get());
    return c;
}

// A map entry is a 4-byte key followed by a 4-byte value. The map only finds the slot, so both
// halves are written here. A failed ASSERT leaves just this helper, and the calling test goes on.
void put_count(Component2896* c, int32_t key, int32_t value) {
    bool found = false;
    const int32_t i = c->counts.find_or_insert(&key, &found);
    ASSERT_GE(i, 0);
    std::memcpy(c->counts.slot(i), &key, 4);
    std::memcpy(c->counts.slot(i) + 4, &value, 4);
}

TEST(Candidate, OptionalVecRecordInitialState) {
    OptionalVecRecord r;
    std::memset(&r, 0x33, sizeof r);
    OptionalVecRecord::init(&r);
    EXPECT_EQ(r.time_a, -1);
    EXPECT_EQ(r.time_d, -1);
    EXPECT_EQ(r.value_a, -1.0f);
    EXPECT_EQ(r.value_c, -1.0f);
    EXPECT_EQ(r.value_d, 0.0f);
    // Starting at the largest float lets any smaller distance replace it.
    EXPECT_EQ(r.value_f, FLT_MAX);
    for (const auto& o : r.optional_vectors) EXPECT_EQ(o.present, 0);
    for (const auto& o : r.optional_values) EXPECT_EQ(o.present, 0);
}

TEST(Candidate, OptionalPartsCopyOnlyWhenPresent) {
    OptionalVecRecord src, dst;
    OptionalVecRecord::init(&src);
    OptionalVecRecord::init(&dst);
    // The initialiser gives the value first and the present flag second.
    src.optional_values[1] = {2.5f, 1};
    src.optional_values[2].value = 9.0f;  // absent: its value is not carried
    dst.optional_values[2].value = 4.0f;
    src.time_c = 77;
    OptionalVecRecord::copy(&dst, src);
    EXPECT_EQ(dst.optional_values[1].present, 1);
    EXPECT_EQ(dst.optional_values[1].value, 2.5f);
    // An absent optional leaves the target's old value alone, so a reader has to check present
    // before using it. Plain fields such as time_c are copied regardless.
    EXPECT_EQ(dst.optional_values[2].value, 4.0f);
    EXPECT_EQ(dst.time_c, 77);
}

TEST(Candidate, ResetStateLosesToAnyScoredCandidate) {
    auto c = fresh();
    EXPECT_EQ(c->score, -1);
    EXPECT_EQ(c->distance, FLT_MAX);
    EXPECT_EQ(c->limit, FLT_MAX);
    EXPECT_EQ(c->weight, 1.0f);
    EXPECT_EQ(c->start_time, -1);
    EXPECT_EQ(c->end_time, -1);
    EXPECT_EQ(c->part_count, 0);
    EXPECT_EQ(c->part_capacity, 5);
    EXPECT_EQ(c->name_b, nullptr);
    EXPECT_EQ(c->valid, 0);
    EXPECT_EQ(c->counts.count(), 0);
    EXPECT_GE(c->counts.capacity(), 4);
    put_count(c.get(), 3, 1);
    c->part_count = 2;
    Component2896::reset(c.get());
    EXPECT_EQ(c->counts.count(), 0);
    // find reports a missing key by returning capacity(), one past the last slot, and not a
    // negative index. The checks below rely on the same convention.
    EXPECT_EQ(c->counts.find(3), c->counts.capacity());
    EXPECT_EQ(c->part_count, 0);
}

TEST(Candidate, AssignCopiesThePartsAndOwnsItsMap) {
    auto src = fresh();
    auto dst = fresh();
    src->score = 9;
    src->end_time = 1200;
    src->tags = Mask128{{6, 1}};
    src->valid = 1;
    put_count(src.get(), 4, 40);
    src->part_count = 2;
    OptionalVecRecord::init(&src->parts[0]);
    OptionalVecRecord::init(&src->parts[1]);
    src->parts[1].time_a = 500;
    dst->part_count = 4;  // parts beyond src's count stop being counted
    // The target has been initialised already, so assign works on a candidate that has a map and
    // old parts of its own.
    Component2896::assign(dst.get(), *src);
    EXPECT_EQ(dst->score, 9);
    EXPECT_EQ(dst->end_time, 1200);
    EXPECT_EQ(dst->tags, (Mask128{{6, 1}}));
    EXPECT_EQ(dst->valid, 1);
    EXPECT_EQ(dst->part_count, 2);
    EXPECT_EQ(dst->parts[1].time_a, 500);
    // The copied map has its own slots: a change to it leaves src's alone.
    ASSERT_LT(dst->counts.find(4), dst->counts.capacity());
    EXPECT_NE(dst->counts.entries, src->counts.entries);
    // Adding key 5 to the copy would also show up in the source if the two shared slots.
    put_count(dst.get(), 5, 50);
    EXPECT_EQ(src->counts.find(5), src->counts.capacity());
    EXPECT_EQ(src->counts.count(), 1);

    // The full copy carries the map's entries into dst's own storage too.
    auto third = fresh();
    Component2896::copy(third.get(), *src);
    EXPECT_NE(third->counts.entries, src->counts.entries);
    EXPECT_LT(third->counts.find(4), third->counts.capacity());
    EXPECT_EQ(third->part_count, 2);

    // Self-assignment keeps everything, the parts included.
    Component2896::assign(dst.get(), *dst);
    EXPECT_EQ(dst->part_count, 2);
    EXPECT_EQ(dst->parts[1].time_a, 500);

    // A damaged part count in the source never copies past the five parts.
    src->part_count = 1000;
    // The count is limited along with the copying: 1000 arrives as 5, so later loops over the
    // target's parts stay inside the array.
    Component2896::assign(dst.get(), *src);
    EXPECT_EQ(dst->part_count, 5);
}

}  // namespace
