#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "game/sim/plan/plan_member.h"
#include "tests/game/sim/frames/frame_fixture.h"

using namespace frame_test;

namespace {

// Fixed raw blocks: 4 + 32 + 1,616 + 136 + 80 bytes.
constexpr int32_t kFixedRaw = 4 + 32 + 1616 + 136 + 80;
constexpr int32_t kTaggedRows = 23;
// Palette element sizes of the tagged rows in frame order.
constexpr int32_t kTaggedSizes[kTaggedRows] = {32, 8, 8, 32, 16, 32, 16, 144, 8, 1640, 32, 112, 4064, 38080, 3296, 5872, 2976,
                                               3184, 112, 560, 624, 8, 112};

int32_t variable_raw(const FrameWorld& w) { return PathTrack::size_for(16) + static_cast<int32_t>(w.shorts.size()); }

TEST(WorldFrame, EmptyListGivesTheBareSections) {
    FrameWorld w;
    const auto bytes = w.write(EntityList::make());
    // 10 bytes per tagged section, 2 untagged, 1 pose-pair, then the raw blocks.
    EXPECT_EQ(kTaggedRows * 10 + 2 + 1 + kFixedRaw, 2101);
    ASSERT_EQ(static_cast<int32_t>(bytes.size()), 2101 + variable_raw(w));
    // The first section: count 0, palette count 0, the tag, the element size 32.
    const uint8_t head[10] = {0, 0, 0x53, 0x57, 0x4D, 0x46, 32, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), head, 10), 0);
}

TEST(WorldFrame, EqualValuesShareOneEntryExceptTheNeverEqualRows) {
    FrameWorld w;
    w.add(1, 5);
    w.add(2, 5);
    const auto bytes = w.write(list_of({1, 2}));
    int32_t expected = variable_raw(w) + kFixedRaw;
    for (int32_t i = 0; i < kTaggedRows; ++i) {
        const int32_t size = kTaggedSizes[i];
        const bool never = size == 3184 || size == 560 || (i == 18);  // rows 22, 25 and 26
        expected += 1 + 2 * 2 + 1 + 8 + (never ? 2 : 1) * size;  // count, flags and indices, palette
    }
    expected += (1 + 2 + 1 + 4) + (1 + 2 * 128);  // untagged: 2 indices, 1 value; pose pairs: 2 entries
    EXPECT_EQ(static_cast<int32_t>(bytes.size()), expected);
    // Row 1: both entities present with index 0, one value.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[5], 1);
}

TEST(WorldFrame, NotANumberMatchesAnyFloat) {
    const struct {
        float first, second;
        bool shared;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 1.0f, true}, {1.0f, 1.0f, true}, {2.0f, 1.0f, false}};
    size_t base = 0;
    for (const auto& c : cases) {
        FrameWorld w;
        w.add(1, 5);
        w.add(2, 5);
        std::memcpy(w.element(17, 1) + 16, &c.first, 4);  // the 112-byte records compare floats 16 to 52
        std::memcpy(w.element(17, 2) + 16, &c.second, 4);
        const size_t n = w.write(list_of({1, 2})).size();
        if (!base) base = n;
        EXPECT_EQ(n, c.shared ? base : base + 112) << c.first;
    }
}

// Plan states share a palette value when their current members are equal as members: by time,
// tags, state and the optional extra, not by every byte.
TEST(WorldFrame, PlanStatesCompareTheirCurrentMembersAsMembers) {
    constexpr size_t kMember = 33888;
    struct Case {
        const char* change;
        size_t at;
        int32_t value;
        bool shared;
    };
    const Case cases[] = {
        {"position", offsetof(PlanMember, position), 7, true},
        {"key list count", offsetof(PlanMember, candidate_keys), 3, true},
        {"absent extra's value", offsetof(PlanMember, extra), 0x40400000, true},
        {"state", offsetof(PlanMember, state), 2, false},
        {"time", offsetof(PlanMember, time), 99, false},
        {"tags", offsetof(PlanMember, tags), 1, false},
    };
    size_t base = 0;
    for (const Case& c : cases) {
        FrameWorld w;
        w.add(1, 5);
        w.add(2, 5);
        for (int32_t e : {1, 2}) {
            const int32_t absent = 0;
            std::memcpy(w.element(18, e) + kMember + offsetof(PlanMember, extra_present), &absent, 4);
        }
        if (!base) base = w.write(list_of({1, 2})).size();
        std::memcpy(w.element(18, 2) + kMember + c.at, &c.value, 4);
        const size_t n = w.write(list_of({1, 2})).size();
        EXPECT_EQ(n, c.shared ? base : base + 38080) << c.change;
    }
}

TEST(WorldFrame, WriteReadWriteGivesEqualBytes) {
    FrameWorld source;
    for (int32_t e = 0; e < 5; ++e) source.add(e, static_cast<uint32_t>(e % 3 + 1));
    const EntityList list = list_of({0, 1, 2, 3, 4});
    const auto frame = source.write(list);
    ASSERT_FALSE(frame.empty());
    FrameWorld copy;
    for (int32_t e = 0; e < 5; ++e) copy.add(e, 40);
    for (int32_t e = 0; e < 5; ++e) {  // the live pose fields and the posed objects are the world's own
        std::memcpy(copy.pose(e), source.pose(e), sizeof(PoseTargets));
        copy.posed[e] = source.posed[e];
    }
    ASSERT_TRUE(copy.read(frame, frame, 0.5f, list));
    EXPECT_EQ(copy.write(list), frame);
    EXPECT_EQ(copy.pose(1)->targets[0].replayed_active, 1);
    EXPECT_EQ(copy.pose(1)->targets[0].replayed_position[0], 2.0f);
}

TEST(WorldFrame, PairwiseReadBlendsOptionChoicesFromBTowardsA) {
    FrameWorld w;
    w.add(1, 5);
    const EntityList list = list_of({1});
    Component5872* c = w.option(1);
    c->motion.position[0] = 0.0f, c->motion.time = 1000;
    w.pose(1)->targets[0].position[0] = 1.0f;
    w.element(2, 1)[0] = 0xAA;
    const auto a = w.write(list);
    c->motion.position[0] = 10.0f, c->motion.time = 2000;
    w.pose(1)->targets[0].position[0] = 2.0f;
    w.element(2, 1)[0] = 0xBB;
    const auto b = w.write(list);
    const struct {
        float t;
        float x;
        int64_t time;
        float pose_x;
    } cases[] = {{0.0f, 10.0f, 2000, 1.0f}, {0.5f, 5.0f, 1500, 1.0f}, {0.999f, 0.01f, 1001, 1.0f}, {1.0f, 0.0f, 1000, 2.0f}};
    for (const auto& k : cases) {
        FrameWorld r;
        r.add(1, 9);
        ASSERT_TRUE(r.read(b, a, k.t, list)) << k.t;
        EXPECT_NEAR(r.option(1)->motion.position[0], k.x, 1e-4f) << k.t;
        EXPECT_EQ(r.option(1)->motion.time, k.time) << k.t;
        EXPECT_EQ(r.pose(1)->targets[0].replayed_position[0], k.pose_x) << k.t;  // B's only at exactly 1
        EXPECT_EQ(r.element(2, 1)[0], 0xBB) << k.t;                             // B's wherever B holds it
    }
}

TEST(WorldFrame, ReaderStopsAtABadSectionKeepingTheOnesBefore) {
    FrameWorld w;
    w.add(1, 5);
    const EntityList list = list_of({1});
    const auto good = w.write(list);
    // The second section's tag: the first section stays applied, nothing after it is.
    auto bad = good;
    const size_t second = 1 + 2 + 1 + 8 + 32;
    bad[second + 4] ^= 0xFF;
    FrameWorld r;
    r.add(1, 9);
    const uint8_t before = r.element(3, 1)[0];
    EXPECT_FALSE(r.read(bad, bad, 0.0f, list));
    EXPECT_EQ(std::memcmp(r.element(1, 1), w.element(1, 1), 32), 0);
    EXPECT_EQ(r.element(3, 1)[0], before);
    // A frame cut short anywhere is refused without reading past its end.
    for (size_t cut : {size_t(0), size_t(5), good.size() / 2, good.size() - 1}) {
        std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        FrameWorld q;
        q.add(1, 9);
        EXPECT_FALSE(q.read(part, good, 0.0f, list)) << cut;
    }
    // An index past the palette.
    auto index = good;
    index[2] = 3;
    FrameWorld q;
    q.add(1, 9);
    EXPECT_FALSE(q.read(index, good, 0.0f, list));
}

TEST(WorldFrame, NullSlotsWriteAndReadNothing) {
    FrameWorld w;
    w.add(1, 5);
    const EntityList list = list_of({1});
    const auto frame = w.write(list);
    w.writer.slots[12] = nullptr;  // the pose links
    EXPECT_TRUE(w.write(list).empty());
    w.reader.slots[19] = nullptr;
    EXPECT_FALSE(w.read(frame, frame, 0.0f, list));
}

TEST(WorldFrame, ATableOfOtherElementsThanItsSectionsWritesAndReadsNothing) {
    FrameWorld w;
    w.add(1, 5);
    const EntityList list = list_of({1});
    const auto frame = w.write(list);
    ASSERT_FALSE(frame.empty());
    // The option choice table (5,872-byte elements) in the 2,976-byte slot, and the reverse.
    std::swap(w.writer.slots[19], w.writer.slots[20]);
    EXPECT_TRUE(w.write(list).empty());
    std::swap(w.reader.slots[18], w.reader.slots[19]);  // member slots (3,296) where option choices go
    EXPECT_FALSE(w.read(frame, frame, 0.0f, list));
}

TEST(WorldFrame, RawBlocksAdvanceByTheirStoredSizeAndCopyWhenTheyFit) {
    FrameWorld big(64);
    big.add(1, 5);
    auto* track = reinterpret_cast<PathTrack*>(big.track_bytes.data());
    for (int32_t i = 0; i < 40; ++i) track->append(10 * i, i, 1.0f * i, 0, 0, 0);
    big.block80[0] = 0x5C;
    const EntityList list = list_of({1});
    const auto frame = big.write(list);
    FrameWorld small(16);  // its track block is smaller than the stored one
    small.add(1, 9);
    ASSERT_TRUE(small.read(frame, frame, 0.0f, list));
    EXPECT_TRUE(reinterpret_cast<PathTrack*>(small.track_bytes.data())->empty());
    EXPECT_EQ(small.block80[0], 0x5C);  // later blocks are still read in step
    FrameWorld same(64);
    same.add(1, 9);
    ASSERT_TRUE(same.read(frame, frame, 0.0f, list));
    EXPECT_EQ(reinterpret_cast<PathTrack*>(same.track_bytes.data())->sample_count(), 40);
    // A stored track whose header does not describe its layout is refused, never copied.
    auto damaged = frame;
    const auto at = std::search(damaged.begin(), damaged.end(), big.track_bytes.begin(), big.track_bytes.begin() + 64);
    ASSERT_NE(at, damaged.end());
    at[4] = 0x7F;  // the index mask
    FrameWorld other(64);
    other.add(1, 9);
    EXPECT_FALSE(other.read(damaged, damaged, 0.0f, list));
    EXPECT_TRUE(reinterpret_cast<PathTrack*>(other.track_bytes.data())->empty());
    // Nor does the writer store a world block with such a header.
    big.track_bytes[4] = 0x7F;
    EXPECT_TRUE(big.write(list).empty());
}

}  // namespace

namespace {

TEST(WorldFrame, CandidateWeightsTravelInTheStoredValue) {
    FrameWorld w;
    w.add(1, 5);
    Component2896* near = &w.option(1)->near;
    for (int32_t key : {5, 6}) {
        bool found = false;
        const int32_t i = near->counts.find_or_insert(&key, &found);
        ASSERT_GE(i, 0);
        const int32_t entry[2] = {key, key * 10};
        std::memcpy(near->counts.slot(i), entry, 8);
    }
    const EntityList list = list_of({1});
    const auto frame = w.write(list);
    FrameWorld r;
    r.add(1, 9);
    ASSERT_TRUE(r.read(frame, frame, 0.0f, list));
    const Component2896& got = r.option(1)->near;
    for (int32_t key : {5, 6}) {
        const int32_t i = got.counts.find(key);
        ASSERT_LT(i, got.counts.capacity()) << key;
        int32_t value;
        std::memcpy(&value, got.counts.slot(i) + 4, 4);
        EXPECT_EQ(value, key * 10);
    }
    EXPECT_EQ(got.counts.find(7), got.counts.capacity());
}

}  // namespace
