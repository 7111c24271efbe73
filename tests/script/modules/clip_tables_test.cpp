#include "script/modules/clip_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/script/modules/clip_fixtures.h"

namespace {

// FNV-1a, case-folded, worked out independently for "a": (0x811c9dc5 ^ 0x61) * 16777619.
TEST(ClipTables, NameHashFoldsCase) {
    EXPECT_EQ(clip_name_hash("a"), 0xE40C292Cu);
    EXPECT_EQ(clip_name_hash("A"), 0xE40C292Cu);
    EXPECT_EQ(clip_name_hash("Walk"), clip_name_hash("wALK"));
}

TEST(ClipTables, PairBeforeItsStartSlotIsFoundByWrapping) {
    // Three slots; the clip's home slot is 2 but its pair lies in slot 0 (slot 2 holds another).
    const uint32_t h = 3 * 1000 + 2;  // h mod 3 == 2
    ClipTableBlob t({{0, {h, 1}}, {2, {7 * 3 + 2, 0}}}, 3, {"other", "wanted"});
    EXPECT_EQ(t.table()->find_pair(h), 0);
    EXPECT_EQ(t.table()->find_pair(12345), -1);
    ClipInstance copy{};
    EXPECT_EQ(t.table()->find_by_name("nothing", &copy), -1);
}

TEST(ClipTables, FindByNameCopiesTheRecordAndSetClipDataFills) {
    ClipTableBlob t = ClipTableBlob::named({"idle", "run"});
    t.table()->records()[1].speed_a = 42;
    ClipInstance copy{};
    EXPECT_EQ(t.table()->find_by_name("RUN", &copy), 1);
    EXPECT_EQ(copy.speed_a, 42);
    ClipData data{};
    t.table()->set_clip_data(clip_name_hash("run"), &data);
    EXPECT_EQ(t.table()->records()[1].data, &data);
    EXPECT_EQ(t.table()->records()[0].data, nullptr);
    EXPECT_TRUE(ClipTable::check(t.bytes.data(), t.bytes.size()));
}

TEST(ClipTables, CheckRefusesDamagedBlobs) {
    ClipTableBlob t = ClipTableBlob::named({"idle", "run"});
    EXPECT_FALSE(ClipTable::check(t.bytes.data(), t.bytes.size() - 1));  // the last name loses its terminator
    ClipTableBlob bad = ClipTableBlob::named({"idle"});
    reinterpret_cast<ClipPair*>(bad.bytes.data() + bad.table()->pairs_offset)[0] = {clip_name_hash("x"), 5};
    EXPECT_FALSE(ClipTable::check(bad.bytes.data(), bad.bytes.size()));  // pair index past the records
    EXPECT_FALSE(ClipTable::check(t.bytes.data(), 10));
}

TEST(ClipTables, ZeroSlotTableFindsNothing) {
    ClipTableBlob t({}, 0, {"x"});
    EXPECT_EQ(t.table()->find_pair(5), -1);
}

class Registry : public testing::Test {
protected:
    void SetUp() override { ClipTableRegistry::clear(); }
    void TearDown() override { ClipTableRegistry::clear(); }
};

TEST_F(Registry, HoldsAtMostTheLimitInItsFixedSlots) {
    // max(65,537, 65,536 x 100 / 75) = 87,381 slots of 16 bytes.
    EXPECT_EQ(ClipTableRegistry::kCapacity, 87381);
    EXPECT_EQ(sizeof(ClipTableRegistry::Entry) * ClipTableRegistry::kCapacity, 1398096u);
}

TEST_F(Registry, HashZeroIsNeverRegisteredAndRemovalKeepsLaterOwners) {
    ClipTableBlob a({{0, {0, 0}}, {1, {clip_name_hash("walk"), 0}}, {2, {clip_name_hash("jog"), 1}}}, 3, {"walk", "jog"});
    ClipTableBlob b = ClipTableBlob::named({"jog", "sprint"});
    ClipTableRegistry::add_table(a.table());
    EXPECT_EQ(ClipTableRegistry::count(), 2);
    EXPECT_EQ(ClipTableRegistry::find(0), nullptr);
    ClipTableRegistry::add_table(b.table());
    EXPECT_EQ(ClipTableRegistry::count(), 3);
    EXPECT_EQ(ClipTableRegistry::find(clip_name_hash("jog")), b.table());
    ClipTableRegistry::remove_table(a.table());
    EXPECT_EQ(ClipTableRegistry::find(clip_name_hash("walk")), nullptr);
    EXPECT_EQ(ClipTableRegistry::find(clip_name_hash("jog")), b.table());  // b took it over
    EXPECT_EQ(ClipTableRegistry::count(), 2);
}

TEST_F(Registry, ErasureKeepsCollidingEntriesReachable) {
    // Many names: removing one table in the middle must leave every other hash findable
    // (backward-shift deletion keeps probe chains whole).
    std::vector<std::string> names_a, names_b;
    for (int i = 0; i < 300; ++i) (i % 2 ? names_a : names_b).push_back("clip_" + std::to_string(i));
    ClipTableBlob a = ClipTableBlob::named(names_a), b = ClipTableBlob::named(names_b);
    ClipTableRegistry::add_table(a.table());
    ClipTableRegistry::add_table(b.table());
    ClipTableRegistry::remove_table(a.table());
    for (const std::string& n : names_b) EXPECT_EQ(ClipTableRegistry::find(clip_name_hash(n.c_str())), b.table()) << n;
    for (const std::string& n : names_a) EXPECT_EQ(ClipTableRegistry::find(clip_name_hash(n.c_str())), nullptr) << n;
}

TEST_F(Registry, HolderReplacesAndReleasesItsTable) {
    ClipTableBlob a = ClipTableBlob::named({"walk"}), b = ClipTableBlob::named({"run"});
    {
        ClipTableHolder holder;
        ClipTableRegistry::replace(&holder, a.table());
        EXPECT_EQ(ClipTableRegistry::find(clip_name_hash("walk")), a.table());
        ClipTableRegistry::replace(&holder, b.table());
        EXPECT_EQ(ClipTableRegistry::find(clip_name_hash("walk")), nullptr);
        EXPECT_EQ(ClipTableRegistry::find(clip_name_hash("run")), b.table());
    }
    EXPECT_EQ(ClipTableRegistry::count(), 0);
}

TEST_F(Registry, ClipRefDescribesIndexNameAndHash) {
    ClipTableBlob a = ClipTableBlob::named({"walk", "run"});
    ClipTableRegistry::add_table(a.table());
    const ClipRef known{clip_name_hash("run"), 1, {}};
    EXPECT_STREQ(known.name(), "run");
    NameHandle* d = known.describe();
    const std::string text = d->c_str();
    name_release(d);
    EXPECT_NE(text.find("run"), std::string::npos);
    EXPECT_NE(text.find("#1"), std::string::npos);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", clip_name_hash("run"));
    EXPECT_NE(text.find(hex), std::string::npos);
    EXPECT_STREQ((ClipRef{12345, 0, {}}).name(), kUnknownClipName);
    EXPECT_STREQ((ClipRef{0, 0, {}}).name(), "");
}

TEST(ClipGroups, VariantSelection) {
    GroupBlob g({{"attack", true, {{1, 4}, {2, 5}, {3, 0x8006}}}, {"idle", false, {}}, {"empty", true, {}}});
    const ClipGroupTable* t = g.table();
    ASSERT_TRUE(ClipGroupTable::check(g.bytes.data(), g.bytes.size()));
    struct Case {
        const char* name;
        int32_t variant;
        int32_t expected;
    } cases[] = {
        {"attack", 0, 4}, {"attack", 5, 6},  // 5 mod 3 = 2; bit 15 of the clip field is not part of the index
        {"attack", -1, 0}, {"idle", 3, 1}, {"missing", 0, -1}, {"empty", 2, -1}, {"empty", -1, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(t->find_variant_by_name(c.name, c.variant), c.expected) << c.name << " " << c.variant;
    EXPECT_EQ(t->group_by_name("idle"), t->group_at(1));
    const NameVariantTable* names = t;  // the same table under its other name
    EXPECT_EQ(names->resolve(clip_name_hash("attack"), 4), 5);
    EXPECT_EQ(t->group_by_name("nope"), nullptr);
}

TEST(ClipGroups, NearestKeysCollectEveryTie) {
    ClipTableBlob clips = ClipTableBlob::named({"a", "b", "c", "d"});
    clips.table()->records()[2].speed_b = 9;
    GroupBlob g({{"g", true, {{10, 1}, {20, 2}, {20, 3}, {20, 0x8003}}}});
    std::vector<unsigned char> storage(16 + 64 * 8);
    auto* list = reinterpret_cast<ClipCandidateList*>(storage.data());
    list->capacity = 8;
    g.table()->group_at(0)->collect_nearest(clips.table(), 16.0f, list);
    ASSERT_EQ(list->count, 3);  // the masked 0x8003 names record 3 as well
    EXPECT_EQ(list->items()[0].clip_index, 2);
    EXPECT_EQ(list->items()[0].record.speed_b, 9);
    EXPECT_EQ(list->items()[1].clip_index, 3);
    EXPECT_EQ(list->items()[2].clip_index, 3);
    list->count = 0;
    list->capacity = 1;
    g.table()->group_at(0)->collect_nearest(clips.table(), 16.0f, list);
    EXPECT_EQ(list->count, 1);  // appending stops when the list is full
    list->count = 0;
    list->capacity = 8;
    g.table()->group_at(0)->collect_nearest(clips.table(), 15.0f, list);  // equally near: the earliest key wins
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->items()[0].clip_index, 1);
}

TEST(ClipRecords, RootMotionAndSteering) {
    ClipInstance none{};
    float d[2] = {1, 1}, heading = 5;
    none.root_motion_delta(0, 1, 2, d, &heading);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 0.0f);
    EXPECT_EQ(heading, 0.0f);

    LinearRootClip planar(/*velocity*/ {1, 2}, /*turn rate*/ 0.5f, /*start angle*/ 0.0f, kClipPlanarRoot);
    ClipInstance r{};
    r.data = &planar.data;
    r.root_motion_delta(1, 3, 0.5f, d, &heading);
    EXPECT_FLOAT_EQ(d[0], 1.0f);  // (2 x 1) x 0.5
    EXPECT_FLOAT_EQ(d[1], 2.0f);
    EXPECT_FLOAT_EQ(heading, 1.0f);
    r.root_motion_delta(1, 3, 1, d, nullptr);  // the heading is optional

    // A root turned a quarter turn at its start: the displacement is taken in that frame.
    LinearRootClip turned({1, 0}, 0.0f, 1.5707963f, 0);
    r.data = &turned.data;
    r.root_motion_delta(0, 1, 1, d, &heading);
    EXPECT_NEAR(d[0], 0.0f, 1e-5f);
    EXPECT_NEAR(d[1], -1.0f, 1e-5f);

    // Steering: no turn left once the time mark has passed, and a turn smaller than what remains
    // is spent; with direction B at angle 0 (code = offset / scale) and no root turn the vector
    // is unchanged.
    LinearRootClip still({0, 0}, 0.0f, 0.0f, kClipPlanarRoot);
    ClipInstance s{};
    s.data = &still.data;
    s.direction_b = 32768;
    s.time_mark = 2.0f;
    const float v[2] = {1, 0};
    float out[2];
    s.steer_delta(1.0f, v, 0.5f, 1.0f, out);  // remaining 1 x rate 1 > turn 0.5: no turn
    EXPECT_NEAR(out[0], 1.0f, 1e-5f);
    EXPECT_NEAR(out[1], 0.0f, 1e-5f);
    s.steer_delta(2.0f, v, 1.5707963f, 1.0f, out);  // nothing remains: the full quarter turn
    EXPECT_NEAR(out[0], 0.0f, 1e-5f);
    EXPECT_NEAR(out[1], 1.0f, 1e-5f);
}

TEST(ClipRecords, BinarySearchComparesUnsigned) {
    struct Rec {
        uint32_t key;
        uint32_t value;
    } recs[] = {{1, 0}, {5, 0}, {0x7FFFFFFF, 0}, {0x80000000u, 0}, {0xFFFFFFF0u, 0}};
    EXPECT_EQ(binary_search_stride(recs, 5, 0x80000000u, 8), 3);
    EXPECT_EQ(binary_search_stride(recs, 5, 0xFFFFFFF0u, 8), 4);
    EXPECT_EQ(binary_search_stride(recs, 5, 1, 8), 0);
    EXPECT_EQ(binary_search_stride(recs, 5, 2, 8), -1);
    EXPECT_EQ(binary_search_stride(recs, 0, 1, 8), -1);
}

}  // namespace
