#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/data/tags/tag_registry.h"
#include "game/sim/anim/anim_library.h"
#include "game/sim/plan/tracking_records.h"
#include "game/bindings/clip_ref.h"
#include "geometry/tet_mesh.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "tests/anim/clips/clip_writer.h"
#include "tests/support/script_fixture.h"

namespace {

// A scripted rig: each clip starts at the origin facing +z and ends at its key time at its own
// position, facing along its own heading (a turn about +y).
struct ScriptedClip {
    float position[3];
    float key_time;
    float yaw;  // radians, 0 = +z
};

struct ScriptedPoser : TrackingPoser {
    std::map<std::string, ScriptedClip> clips;
    mutable int poses = 0;

    int32_t name_lookup_flag(const char* clip) const override { return clips.count(clip) ? 0 : 1; }
    float key_time(const char* clip) const override {
        auto it = clips.find(clip);
        return it == clips.end() ? 0.0f : it->second.key_time;
    }
    bool pose_at(const char* clip, float t, float p[4], float q[4]) const override {
        auto it = clips.find(clip);
        if (it == clips.end()) return false;
        ++poses;
        const ScriptedClip& c = it->second;
        const float f = c.key_time > 0.0f ? t / c.key_time : 1.0f;
        for (int k = 0; k < 3; ++k) p[k] = c.position[k] * f;
        p[3] = 0.0f;
        const float half = 0.5f * c.yaw * f;
        q[0] = 0.0f, q[1] = std::sin(half), q[2] = 0.0f, q[3] = std::cos(half);
        return true;
    }
};

struct ItemMap : TrackingItemMap {
    std::map<uint32_t, TrackingBlendItem*> items;
    ~ItemMap() override {
        for (auto& [hash, it] : items) {
            name_release(it->name);
            engine_heap().free(it);
        }
    }
    bool contains(uint32_t hash) const override { return items.count(hash) != 0; }
    void insert(uint32_t hash, TrackingBlendItem* item) override { items[hash] = item; }
};

// Writes the source layout, appending each record and returning its offset.
struct BlobWriter {
    std::vector<uint8_t> bytes;
    size_t word() {
        bytes.resize(bytes.size() + 4, 0);
        return bytes.size() - 4;
    }
    void set(size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    uint32_t text(const char* s) {
        const size_t at = bytes.size();
        bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
        while (bytes.size() % 4) bytes.push_back(0);
        return static_cast<uint32_t>(at);
    }
    uint32_t table(const std::vector<uint32_t>& words) {
        const size_t at = word();
        set(at, static_cast<uint32_t>(words.size()));
        for (uint32_t w : words) set(word(), w);
        return static_cast<uint32_t>(at);
    }
    // A sample entry: own clip (nullptr = none) and children (nullptr entries = unnamed).
    uint32_t sample(const char* own, const std::vector<const char*>& children = {}) {
        std::vector<uint32_t> names;
        for (const char* c : children) names.push_back(c ? text(c) : 0);
        const uint32_t own_at = own ? text(own) : 0;
        const size_t at = word();
        set(at, own_at);
        table(names);  // the child table follows the clip word directly
        return static_cast<uint32_t>(at);
    }
    uint32_t sub_item(const char* name, const std::vector<std::vector<const char*>>& lists,
                      const std::vector<uint32_t>& samples) {
        const uint32_t name_at = text(name);
        uint32_t list_at[5] = {0, 0, 0, 0, 0};
        for (size_t k = 0; k < lists.size() && k < 5; ++k) {
            std::vector<uint32_t> names;
            for (const char* n : lists[k]) names.push_back(text(n));
            list_at[k] = table(names);
        }
        const size_t at = word();
        set(at, name_at);
        for (uint32_t l : list_at) set(word(), l);
        table(samples);
        return static_cast<uint32_t>(at);
    }
};

// A blob whose item index (sized for item_count) starts the body, so every offset is final as
// it is written.
struct Source {
    BlobWriter body;
    size_t index_bytes;
    explicit Source(size_t item_count) : index_bytes(4 * (1 + item_count)) { body.bytes.resize(index_bytes, 0); }
    std::vector<uint8_t> finish(const std::vector<std::vector<uint32_t>>& items) {
        body.set(0, static_cast<uint32_t>(items.size()));
        for (size_t i = 0; i < items.size(); ++i) body.set(4 + 4 * i, body.table(items[i]));
        return body.bytes;
    }
};

// Box of nine clips around (0, 1, 2), half size 1: the centre, then the lower and upper corners.
const float kBox[9][3] = {{0, 0, 0},  {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1},
                          {-1, 1, -1}, {1, 1, -1},   {1, 1, 1},   {-1, 1, 1}};
const char* const kBoxClips[9] = {"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8"};

// Cover: the nine box clips, a tag in its second list; Pull: one entry with three children;
// Empty: no samples.
std::vector<uint8_t> two_records() {
    Source s(1);
    std::vector<uint32_t> box;
    for (const char* c : kBoxClips) box.push_back(s.body.sample(c));
    const uint32_t a = s.body.sub_item("Cover", {{}, {"trackingtestmask"}}, box);
    // One entry with children: a clip, an unnamed child, a clip the library lacks.
    const uint32_t b = s.body.sub_item("Pull", {}, {s.body.sample(nullptr, {"Turn", nullptr, "Missing"})});
    const uint32_t c = s.body.sub_item("Empty", {}, {});
    return s.finish({{a, b, c}});
}

struct TrackingFixture : ::testing::Test {
    ScriptedPoser poser;
    ItemMap items;
    TrackingRecordList list;
    std::vector<std::string> reports;
    AnimReportFn saved = g_anim_report;
    static inline std::vector<std::string>* sink = nullptr;

    void SetUp() override {
        sink = &reports;
        g_anim_report = [](const char* what, uint32_t) { sink->push_back(what); };
        for (int i = 0; i < 9; ++i)
            poser.clips[kBoxClips[i]] = {{kBox[i][0], 1.0f + kBox[i][1], 2.0f + kBox[i][2]}, 1.0f, 0.0f};
        poser.clips["Turn"] = {{2.0f, 0.0f, 0.0f}, 1.0f, 1.5707963f};  // 2 m along +x, ends facing +x
        TagRegistry::clear();
        TagRegistry::add("trackingtestmask", 100);
    }
    void TearDown() override {
        list.clear();
        TagRegistry::clear();
        TagRegistry::register_tag_names();
        g_anim_report = saved;
        sink = nullptr;
    }

};

TEST_F(TrackingFixture, BuildsRecordsSamplesAndBlendItemsFromTheBlob) {
    const std::vector<uint8_t> blob = two_records();
    ASSERT_EQ(validate_tracking_blob(blob.data(), blob.size()), 3);
    ASSERT_TRUE(list.build(poser, &items, blob.data(), blob.size()));
    ASSERT_EQ(list.count, 3);
    const TrackingRecord* cover = list.find("Cover");
    const TrackingRecord* pull = list.find("Pull");
    ASSERT_NE(cover, nullptr);
    ASSERT_NE(pull, nullptr);
    EXPECT_EQ(list.find("cover"), nullptr);  // names match by their text
    EXPECT_EQ(list.find("Nothing"), nullptr);

    // Masks: the second list names the registered tag (bit 100), the others are empty.
    Mask128 masks[5];
    std::memcpy(masks, cover->block, sizeof masks);
    EXPECT_TRUE(masks[1].test_bit(100));
    EXPECT_EQ(Mask128::bit_count(masks[0]) + Mask128::bit_count(masks[2]), 0);

    ASSERT_EQ(tracking_sample_count(*cover), 9);
    for (int i = 0; i < 9; ++i) {
        const Float4 p = tracking_sample_position(tracking_sample(*cover, i));
        EXPECT_NEAR(p.x, kBox[i][0], 0.01f) << i;
        EXPECT_NEAR(p.y, 1.0f + kBox[i][1], 0.01f) << i;
        EXPECT_NEAR(p.z, 2.0f + kBox[i][2], 0.01f) << i;
    }
    const Float4 mean = tracking_average(*cover, 0);
    EXPECT_NEAR(mean.y, 1.0f, 0.01f);
    EXPECT_NEAR(mean.z, 2.0f, 0.01f);
    EXPECT_FLOAT_EQ(cover->value, 1.0f);  // the longest key time

    // The children: Turn, an unnamed child and a clip the library lacks give three samples, the
    // last two without clip.
    ASSERT_EQ(tracking_sample_count(*pull), 3);
    const TrackingSample turn = tracking_sample(*pull, 0);
    ASSERT_NE(turn.clip, nullptr);
    EXPECT_STREQ(turn.clip->c_str(), "Turn");
    EXPECT_EQ(tracking_sample(*pull, 1).clip, nullptr);
    EXPECT_EQ(tracking_sample(*pull, 2).clip, nullptr);
    EXPECT_EQ(turn.key_time_code, 127);  // trunc(clamp(1 s x 0.5) x 255)
    // The clip moves 2 m along +x while starting towards +z: along 0, across +2 (local +x), the
    // bytes trunc(0.5 x 255) and trunc(0.75 x 255).
    EXPECT_EQ(turn.packed_offsets, (127 << 8) | 191);
    EXPECT_NEAR(turn_code_angle(turn.packed_angle), -1.5707963f, 0.001f);  // a quarter turn to +x

    // Blend items: one per record with samples, tagged, with the clip hashes in order.
    ASSERT_EQ(items.items.size(), 2u);
    ASSERT_EQ(items.contains(hash_name_lower32("empty")), false);
    const TrackingBlendItem* it = items.items.at(hash_name_lower32("PULL"));
    EXPECT_EQ(it->type_tag, 0xC0F24FA6u);
    EXPECT_EQ(it->fixed_a, 127);
    EXPECT_EQ(it->fixed_b, 256);
    EXPECT_EQ(it->clip_count, 3);
    EXPECT_EQ(static_cast<uint32_t>(it->clip_hashes[0]), hash_name_lower32("turn"));
    EXPECT_EQ(it->clip_hashes[1], 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(TrackingFixture, ClipHashIsLowerCaseFnv1a) {
    poser.clips["A"] = {{0, 0, 0}, 0.0f, 0.0f};
    TrackingRecord r;
    TrackingRecord::init(&r);
    ASSERT_TRUE(make_tracking_sample(poser, "A", &r));
    EXPECT_EQ(static_cast<uint32_t>(tracking_sample(r, 0).clip_hash), 0xE40C292Cu);  // FNV-1a of "a"
    name_release(const_cast<NameHandle*>(tracking_sample(r, 0).clip));
}

TEST_F(TrackingFixture, AnExistingBlendItemIsKeptAndAnEmptyBlobBuildsNothing) {
    items.items[hash_name_lower32("cover")] = nullptr;
    const std::vector<uint8_t> blob = two_records();
    ASSERT_TRUE(list.build(poser, &items, blob.data(), blob.size()));
    EXPECT_EQ(items.items.at(hash_name_lower32("cover")), nullptr);
    items.items.erase(hash_name_lower32("cover"));

    TrackingRecordList empty;
    const uint32_t none = 0;
    EXPECT_TRUE(empty.build(poser, nullptr, reinterpret_cast<const uint8_t*>(&none), 4));
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.records, nullptr);
}

TEST_F(TrackingFixture, MalformedBlobsAreRefusedWithTheListUnchanged) {
    const std::vector<uint8_t> good = two_records();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 5)});
    cases.push_back({"no index", {}});
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    cases.push_back({"item count past the size", patched(0, 0x40000000u)});
    cases.push_back({"item offset past the end", patched(4, static_cast<uint32_t>(good.size()))});
    // A name at the very end of the blob without its zero.
    Source s(1);
    const uint32_t sub = s.body.sub_item("Tail", {}, {});
    std::vector<uint8_t> tail = s.finish({{sub}});
    const uint32_t name_at = static_cast<uint32_t>(tail.size());
    tail.push_back('z');
    std::memcpy(&tail[sub], &name_at, 4);
    cases.push_back({"unterminated name", tail});

    for (const Case& c : cases) {
        TrackingRecordList l;
        reports.clear();
        EXPECT_EQ(validate_tracking_blob(c.bytes.data(), c.bytes.size()), -1) << c.what;
        EXPECT_FALSE(l.build(poser, &items, c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(l.count, 0) << c.what;
        EXPECT_EQ(l.records, nullptr) << c.what;
        EXPECT_EQ(reports.size(), 1u) << c.what;
    }
    EXPECT_TRUE(items.items.empty());
}

struct FailingHeap : Heap {
    void* allocate(size_t, size_t) override { return nullptr; }
};

TEST_F(TrackingFixture, ReserveKeepsRecordsAndFailsWithoutChange) {
    list.grow_step = -1;
    for (int i = 0; i < 3; ++i) ASSERT_NE(list.append(), nullptr);
    EXPECT_EQ(list.capacity, 4);  // 1, 2, 4
    list.records[1].value = 7.5f;
    TrackingRecord* before = list.records;

    EXPECT_FALSE(list.reserve(kTrackingRecordLimit + 1));
    Heap* saved_heap = engine_context().heap;
    FailingHeap failing;
    engine_context().heap = &failing;
    const bool grew = list.reserve(16);
    engine_context().heap = saved_heap;
    EXPECT_FALSE(grew);
    EXPECT_EQ(list.records, before);
    EXPECT_EQ(list.capacity, 4);

    ASSERT_TRUE(list.reserve(16));
    EXPECT_EQ(list.capacity, 16);
    EXPECT_EQ(list.count, 3);
    EXPECT_FLOAT_EQ(list.records[1].value, 7.5f);

    TrackingRecordList fixed;  // grow step 0 with no room takes nothing
    EXPECT_EQ(fixed.append(), nullptr);
}

TEST_F(TrackingFixture, OnlyTargetsInsideTheVolumeGiveCandidates) {
    const std::vector<uint8_t> blob = two_records();
    ASSERT_TRUE(list.build(poser, nullptr, blob.data(), blob.size()));
    const TrackingRecord& cover = *list.find("Cover");
    const TrackingRecord& pull = *list.find("Pull");

    // A motion at (10, 5) facing +x, at tick 2000: the record's frame turns +z onto +x.
    const MotionSample m{{10.0f, 5.0f}, {1.0f, 0.0f}, {3.0f, 0.0f}, 2000};
    auto world = [&](float lx, float ly, float lz) {
        return std::vector<float>{10.0f + lz, ly, 5.0f - lx, 0.0f};
    };
    auto c = std::make_unique<Component2896>();
    Component2896::init(c.get());

    const std::vector<float> inside = world(0.3f, 1.2f, 2.4f);
    fill_tracking_candidate(cover, m, inside.data(), 1.0f, c.get());
    EXPECT_EQ(c->start_time, 2000);
    EXPECT_EQ(c->end_time, 3000);  // one second of record duration
    EXPECT_EQ(c->name_c, cover.name);
    EXPECT_NEAR(c->from[0], 12.0f, 0.02f);  // the anchor (0, 1, 2) in the motion's frame
    EXPECT_NEAR(c->from[1], 1.0f, 0.02f);
    EXPECT_NEAR(c->from[2], 5.0f, 0.02f);
    EXPECT_NEAR(c->limit, std::sqrt(0.09f + 0.04f + 0.16f), 0.02f);
    ASSERT_TRUE(test_tracking_candidate(cover, 1.0f, c.get()));
    float sum = 0.0f;
    int live = 0;
    for (int32_t i = 0; i < c->counts.capacity(); ++i) {
        if (!c->counts.is_live(i)) continue;
        TetWeight e;
        std::memcpy(&e, c->counts.slot(i), sizeof e);
        EXPECT_GE(e.key, 0);
        EXPECT_LT(e.key, 9);
        sum += e.weight;
        ++live;
    }
    EXPECT_GT(live, 0);
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    EXPECT_NEAR(c->from[0], inside[0], 0.02f);  // inside: the target point is the tracked one
    EXPECT_NEAR(c->from[2], inside[2], 0.02f);

    const std::vector<float> outside = world(0.0f, 1.0f, 4.0f);  // 2 m past the box's far face
    fill_tracking_candidate(cover, m, outside.data(), 1.0f, c.get());
    EXPECT_FALSE(test_tracking_candidate(cover, 1.0f, c.get()));

    // A record without a volume (three samples) never holds the point; nor does a cleared key.
    fill_tracking_candidate(pull, m, inside.data(), 1.0f, c.get());
    EXPECT_FALSE(test_tracking_candidate(pull, 1.0f, c.get()));
    fill_tracking_candidate(cover, m, inside.data(), 1.0f, c.get());
    c->name_c = nullptr;
    EXPECT_FALSE(test_tracking_candidate(cover, 1.0f, c.get()));
    Component2896::release(c.get());
}

// A clip record whose root moves from the origin to `to` and turns `yaw` radians about +y over
// one second (raw linear keys, 10 per second).
std::vector<unsigned char> root_clip(const float to[3], float yaw) {
    ClipWriter w;
    w.period = 1.0f;
    w.flags = kClipRootMotion;
    w.key_count = 11;
    ClipTrackDesc position{kTrackTranslation, 16, true, 1.0f, 2, {}};
    ClipTrackDesc rotation{kTrackRotation, 16, true, 1.0f, 2, {}};
    for (int k = 0; k < 11; ++k) {
        const float f = k / 10.0f;
        position.keys.push_back({to[0] * f, to[1] * f, to[2] * f, 0.0f});
        rotation.keys.push_back({0.0f, std::sin(0.5f * yaw * f), 0.0f, std::cos(0.5f * yaw * f)});
    }
    w.tracks = {position, rotation};
    return w.build();
}

// The fixture's scripted clips as library records with their key events at 1 s.
void fill_library(AnimLibrary& library, const ScriptedPoser& poser) {
    for (const auto& [name, c] : poser.clips) {
        ASSERT_GE(library.add_clip(name.c_str(), root_clip(c.position, c.yaw)), 0) << name;
        ASSERT_TRUE(library.set_event(name.c_str(), kTrackingKeyEvent, c.key_time));
    }
}

TEST_F(TrackingFixture, LibraryRigPosesTheClipsRootAndItsMarker) {
    AnimLibrary library;
    fill_library(library, poser);
    EXPECT_FALSE(library.set_event("Missing", kTrackingKeyEvent, 1.0f));
    const std::vector<uint8_t> blob = two_records();
    // With the marker on the root, the records are the scripted rig's: same packed samples.
    const LibraryRigPoser rig(&library, QuatTransform::identity());
    TrackingRecordList from_library;
    // The library lacks Pull's clip "Missing": every record is built, and the build names it.
    std::vector<TrackingUnposed> unposed;
    EXPECT_FALSE(from_library.build(rig, nullptr, blob.data(), blob.size(), &unposed));
    ASSERT_EQ(unposed.size(), 1u);
    EXPECT_EQ(unposed[0].record, "Pull");
    EXPECT_EQ(unposed[0].clip, "Missing");
    ASSERT_TRUE(list.build(poser, nullptr, blob.data(), blob.size()));
    ASSERT_EQ(from_library.count, list.count);
    for (const char* name : {"Cover", "Pull"}) {
        const TrackingRecord* a = from_library.find(name);
        const TrackingRecord* b = list.find(name);
        ASSERT_TRUE(a && b);
        const int32_t n = std::string(name) == "Cover" ? 9 : 1;  // Pull: the Turn child
        for (int32_t i = 0; i < n; ++i) {
            const TrackingSample x = tracking_sample(*a, i), y = tracking_sample(*b, i);
            EXPECT_EQ(x.clip_hash, y.clip_hash) << name << i;
            EXPECT_EQ(x.packed_position, y.packed_position) << name << i;
            EXPECT_EQ(x.packed_rotation, y.packed_rotation) << name << i;
            EXPECT_EQ(x.packed_offsets, y.packed_offsets) << name << i;
            EXPECT_EQ(x.packed_angle, y.packed_angle) << name << i;
            EXPECT_EQ(x.key_time, 1.0f) << name << i;
        }
    }
    from_library.clear();
    // A marker 0.5 above the root lifts every key-time position by 0.5 (the box clips do not turn).
    QuatTransform marker = QuatTransform::identity();
    marker.translation[1] = 0.5f;
    const LibraryRigPoser lifted(&library, marker);
    float p[4], q[4];
    ASSERT_TRUE(lifted.pose_at("B3", 1.0f, p, q));
    EXPECT_NEAR(p[0], 1.0f, 1e-5f);
    EXPECT_NEAR(p[1], 0.5f, 1e-5f);  // B3 ends at y = 1 + (-1)
    EXPECT_NEAR(p[2], 3.0f, 1e-5f);
    // On the turning clip the marker turns with the root: at the end (+x facing) a marker 1 ahead
    // (+z) of the root sits 1 further along +x.
    marker = QuatTransform::identity();
    marker.translation[2] = 1.0f;
    const LibraryRigPoser ahead(&library, marker);
    ASSERT_TRUE(ahead.pose_at("Turn", 1.0f, p, q));
    EXPECT_NEAR(p[0], 3.0f, 1e-4f);
    EXPECT_NEAR(p[2], 0.0f, 1e-4f);
    EXPECT_NEAR(q[1], std::sin(0.7853982f), 1e-4f);
    EXPECT_FALSE(ahead.pose_at("Missing", 1.0f, p, q));
    EXPECT_EQ(ahead.key_time("Missing"), 0.0f);
    EXPECT_EQ(ahead.name_lookup_flag("B0"), 0);
}

class TrackingScript : public ScriptFixture {};

TEST_F(TrackingScript, BuildsFromARigTableAndReturnsOnlyCandidatesInside) {
    const std::vector<uint8_t> blob = two_records();
    lua_pushlstring(L, reinterpret_cast<const char*>(blob.data()), blob.size());
    lua_setglobal(L, "blob");
    const MotionSample m{{0.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, 0};  // at the origin facing +z
    g_motion_sample_class.descriptor.push(L, &g_motion_sample_class.descriptor, &m);
    lua_setglobal(L, "motion");
    run(R"(
        local box = {{0,0,0},{-1,-1,-1},{1,-1,-1},{1,-1,1},{-1,-1,1},{-1,1,-1},{1,1,-1},{1,1,1},{-1,1,1}}
        local clips = {Turn = {2, 0, 0}}
        for i, b in ipairs(box) do clips["B" .. (i - 1)] = {b[1], 1 + b[2], 2 + b[3]} end
        rig = {
            lookup = function(name) return clips[name] and 0 or 1 end,
            key_time = function(name) return 1 end,
            pose = function(name, t)
                local c = clips[name]
                if not c then return nil end
                return c[1] * t, c[2] * t, c[3] * t, 0, 0, 0, 1
            end,
        }
        list = TrackingRecordList()
        built = list:build(blob, rig)
        bad = list:build("xyz", rig)
        names = {}
        for i, r in list:records() do names[#names + 1] = r.name end
        tuning = TunablesRecord()
        inside = ActionEval.evaluate_tracking(tuning, list, motion, Float4ValueA(0.3, 1.2, 2.4, 0), 1)
        outside = ActionEval.evaluate_tracking(tuning, list, motion, Float4ValueA(0, 1, 5, 0), 1)
    )");
    EXPECT_TRUE(truth("built"));
    EXPECT_FALSE(truth("bad"));
    EXPECT_EQ(number("list:count()"), 3);
    EXPECT_EQ(text("table.concat(names, ',')"), "Cover,Pull,Empty");
    EXPECT_EQ(number("list:find('Pull').value"), 1);
    EXPECT_TRUE(truth("list:find('Nobody') == nil"));
    EXPECT_EQ(number("#inside"), 1);  // only Cover has a volume that holds the point
    EXPECT_EQ(number("#outside"), 0);
    EXPECT_EQ(number("list:instance_size()"), static_cast<double>(sizeof(TrackingRecordList)));
    run("list:clear()");
    EXPECT_EQ(number("list:count()"), 0);
    EXPECT_NE(run_error("ActionEval.evaluate_tracking(TunablesRecord(), 5, motion, Float4ValueA(0, 0, 0, 0), 1)"), "");
    // A library stands in for the rig table; its events give the key times.
    run(R"(
        lib = AnimLibrary()
        unknown_event = lib:set_event("B0", "key", 1)
        lib:add_clip("B0", 1)
        known_event = lib:set_event("B0", "key", 1)
        other = TrackingRecordList()
    )");
    EXPECT_FALSE(truth("unknown_event"));
    EXPECT_TRUE(truth("known_event"));
    EXPECT_NE(run_error("other:build(blob, 5)").find("AnimLibrary"), std::string::npos);
    EXPECT_NE(run_error("other:build(blob, lib, 5)").find("QuatTransform"), std::string::npos);
    run("other:build(blob, lib, QuatTransform(Float4ValueA(0, 0, 0, 1), Float4ValueA(0, 1, 0, 0))) other:clear()");
    run("inside, outside, list, other, lib = nil, nil, nil, nil, nil");
    collect();
}

}  // namespace
