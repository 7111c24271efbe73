/*
 * Checks how a set of entity rows is filled, measured and placed on the ground plane, first
 * through direct calls and then through Lua. The direct tests cover the planar transforms, the
 * fixed-capacity row lists, origin and parent-child placement, marker blending and clip
 * measurement. The script tests build on one fixture that creates the options, set and validity
 * globals; derived fixtures add component tables or replace the global placement services. A read
 * takes pending entities into rows, measures their clips through animation objects, then places
 * root rows and the rows whose labels lead back to them. The clip registry and the services
 * pointer are shared state, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "anim/model_object.h"
#include "game/state/placement/placement_options.h"
#include "game/state/placement/placement_set.h"
#include "script/hosting/component_table_script.h"
#include "script/modules/clip_tables.h"
#include "tests/script/modules/clip_fixtures.h"
#include "tests/support/script_fixture.h"

namespace {

// The second planar coordinate is stored as y but runs along the ground's z axis, hence the
// parameter name. Sine and cosine are compared directly, so no angle has to be unwrapped.
void expect_transform(const Transform2D& t, float x, float z, float s, float c, float eps = 1e-5f) {
    EXPECT_NEAR(t.x, x, eps);
    EXPECT_NEAR(t.y, z, eps);
    EXPECT_NEAR(t.sin, s, eps);
    EXPECT_NEAR(t.cos, c, eps);
}
Transform2D compose(const Transform2D& a, const Transform2D& b) {
    Transform2D r;
    Transform2D::compose(r, a, b);
    return r;
}

TEST(PlanarTransforms, ComposeInverseAndTurns) {
    const float h = 0.6f;
    const Transform2D t{2.5f, -1.0f, std::sin(h), std::cos(h)};
    expect_transform(compose(t, Transform2D::identity()), t.x, t.y, t.sin, t.cos);
    expect_transform(compose(Transform2D::identity(), t), t.x, t.y, t.sin, t.cos);
    Transform2D inv;
    Transform2D::inverse(inv, t);
    expect_transform(compose(t, inv), 0, 0, 0, 1);
    expect_transform(compose(inv, t), 0, 0, 0, 1);
    // Two quarter turns make a half turn: the sine is 1 x 0 + 0 x 1 = 0 and the cosine 0 x 0 - 1 x
    // 1 = -1.
    const Transform2D quarter{0, 0, 1, 0};
    expect_transform(compose(quarter, quarter), 0, 0, 0, -1);
}

TEST(PlanarTransforms, InterpolateEndsAndHeading) {
    const Transform2D a{1, 2, 0, 1}, b{5, -2, 1, 0};
    expect_transform(transform2d_interpolate(0.0f, a, b), 1, 2, 0, 1);
    expect_transform(transform2d_interpolate(1.0f, a, b), 5, -2, 1, 0);
    // Halfway between headings of 0 and 90 degrees is 45, with sine and cosine both about 0.707.
    // Averaging the components without restoring unit length would give 0.5 for each.
    const Transform2D mid = transform2d_interpolate(0.5f, a, b);
    expect_transform(mid, 3, 0, std::sqrt(0.5f), std::sqrt(0.5f));

    // Quaternions are ordered x, y, z, w. The heading comes out as the (x, z) direction the +z
    // axis is turned to, so the identity gives (0, 1).
    float d[2];
    const float identity[4] = {0, 0, 0, 1};
    heading_from_quaternion(identity, d);
    EXPECT_FLOAT_EQ(d[0], 0.0f);
    EXPECT_FLOAT_EQ(d[1], 1.0f);
    // A quarter turn about the vertical axis takes +z to +x.
    const float quarter[4] = {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};
    heading_from_quaternion(quarter, d);
    EXPECT_NEAR(d[0], 1.0f, 1e-6f);
    EXPECT_NEAR(d[1], 0.0f, 1e-6f);
}

// The scale and the rotation are inverted, but the translation is only turned back and negated. A
// full inverse would also divide by the scale and give -2 where this one gives -4, so the result
// does not undo a scaled transform.
TEST(PlanarTransforms, QuatInverseKeepsTranslationUnscaled) {
    QuatTransform a = QuatTransform::identity();
    a.rotation[1] = std::sqrt(0.5f);
    a.rotation[3] = std::sqrt(0.5f);  // quarter turn: x -> -z
    a.translation[0] = 4.0f;
    a.set_uniform_scale(2.0f);
    const QuatTransform r = quat_transform_inverse_unscaled(a);
    EXPECT_NEAR(r.scale[0], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(r.rotation[1], -std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(r.rotation[3], std::sqrt(0.5f));
    // (4, 0, 0) turned back by a quarter turn is (0, 0, 4); negated, and not halved.
    EXPECT_NEAR(r.translation[0], 0.0f, 1e-5f);
    EXPECT_NEAR(r.translation[2], -4.0f, 1e-5f);
}

TEST(PlanarTransforms, FloatRangeClamp) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN yields the low end. With reversed ends the low test comes first and ends the clamp: for
    // {3, 1}, 0 is below 3 and gives 3, while 5 passes that test, exceeds 1 and gives 1. Writing
    // it as min(max(v, low), high) would turn the 0 into 1.
    struct Case {
        FloatRange range;
        float v, expected;
    } cases[] = {{{1, 3}, nan, 1}, {{1, 3}, 0, 1}, {{1, 3}, 4, 3}, {{1, 3}, 2, 2}, {{3, 1}, 0, 3}, {{3, 1}, 5, 1}};
    for (const Case& c : cases) EXPECT_EQ(float_range_clamp(c.range, c.v), c.expected) << c.v;
}

// The row starts zeroed and at most size - 1 characters are copied, so the name stays terminated
// even when it is cut.
PlacedEntity make_row(int8_t entity, const char* name) {
    PlacedEntity r{};
    r.entity = entity;
    std::strncpy(r.name, name, sizeof r.name - 1);
    return r;
}

TEST(PlacedEntityRows, CopyKeepsOverrideWhenSourceHasNone) {
    PlacedEntity destination = make_row(1, "old");
    destination.has_reach_override = true;
    destination.reach_override = 7.5f;
    PlacedEntity source = make_row(9, "new");
    source.reach_override = 99.0f;  // not flagged: must not be copied
    source.reach = 2.0f;
    source.weight = 0.25f;
    // Assignment copies the cleared flag but leaves the old 7.5 in place. The stale value does no
    // harm to the effective reach, which falls back to the copied reach of 2 while the flag is
    // off.
    PlacedEntity::assign(destination, source);
    EXPECT_EQ(destination.entity, 9);
    EXPECT_STREQ(destination.name, "new");
    EXPECT_FALSE(destination.has_reach_override);
    EXPECT_EQ(destination.reach_override, 7.5f);
    EXPECT_EQ(destination.effective_reach(), 2.0f);
    EXPECT_EQ(destination.weight, 0.25f);
}

TEST(PlacedEntityRows, FullListsRefuseAndSelfAssignKeeps) {
    EntityPlacementSet set;
    set.init();
    for (int i = 0; i < kPlacementListCapacity; ++i) ASSERT_TRUE(set.entities.append_copy(make_row(int8_t(i), "r")));
    // A full list refuses in three ways: append_copy returns false, insert_copy changes nothing,
    // not even by pushing the last row out, and append_new returns null, which callers must test
    // before writing.
    EXPECT_FALSE(set.entities.append_copy(make_row(100, "x")));
    set.entities.insert_copy(make_row(100, "x"), 0);
    EXPECT_EQ(set.entities.count, 64);
    EXPECT_EQ(set.entities.rows[0].entity, 0);
    EXPECT_EQ(set.entities.append_new(), nullptr);

    set.origin = {1, 2, 0, 1};
    set.flag = 1;
    // Assigning a set to itself must not empty the destination before reading the source, or all
    // 64 rows would be lost.
    EntityPlacementSet::assign(set, set);
    EXPECT_EQ(set.entities.count, 64);
    EXPECT_EQ(set.entities.rows[63].entity, 63);

    EntityPlacementSet other;
    other.init();
    EntityPlacementSet::assign(other, set);
    EXPECT_EQ(other.entities.count, 64);
    EXPECT_EQ(other.entities.rows[63].entity, 63);
    EXPECT_EQ(other.origin.x, 1.0f);
    EXPECT_EQ(other.flag, 1);
}

TEST(PlacedEntityRows, FindByNameFoldsCaseOnly) {
    PlacedEntityList list;
    list.init();
    list.append_copy(make_row(3, "Keeper"));
    list.append_copy(make_row(4, "keeper"));
    // The first match in list order wins, so \"Keeper\" with entity 3 is found although the second
    // row matches the case exactly. A trailing space is not trimmed, and a null name finds
    // nothing.
    EXPECT_EQ(list.find_entity_by_name("keeper"), 3);
    EXPECT_EQ(list.find_entity_by_name("KEEPER"), 3);
    EXPECT_EQ(list.find_entity_by_name("keeper "), kNoEntity);
    EXPECT_EQ(list.find_entity_by_name(nullptr), kNoEntity);
}

TEST(PlacementQueries, StampSelectors) {
    EntityPlacementSet set;
    set.init();
    set.entities.append_copy(make_row(5, "a"));
    set.entities.append_copy(make_row(static_cast<int8_t>(kNoEntity), "b"));
    // Entity 5 shifted up by 13 is 0xA000, and bits 6 to 11 (0xFC0) are set in every stamped row
    // here, giving 0xAFC0. The row without an entity keeps zero in the entity bits.
    set.stamp_selectors(0);
    EXPECT_EQ(set.entities.rows[0].selector, 0xAFC0u);
    EXPECT_EQ(set.entities.rows[1].selector, 0xFC0u);
    // Kept bits of the given selector survive; bits 13 to 19 are replaced.
    set.stamp_selectors(~0ull);
    EXPECT_EQ(set.entities.rows[0].selector, (~0ull & ~(0x7Full << 13)) | (5ull << 13));
}

// A child is placed by its parent's motion sampled up to the child's own time: with motion of one
// unit per second along x, unit reaches, a parent at 2 s with weight 2 and a child at 5 s with
// weight 1, the child lands at x = 2 x 5 - 5 + 5 - 5 = 5 (sampling to the parent's time gives 2).
TEST(PlacementQueries, ChildrenSampleTheParentsMotionToTheChildsTime) {
    // Root motion equal to the length of the sampled span makes the x of a placed child show
    // exactly which times were sampled; identity markers add no offset of their own.
    struct Linear : PlacedEntityAnimation {
        Transform2D blend_markers(const MarkerBlend&) const override { return Transform2D::identity(); }
        void root_motion(const MarkerBlend&, float from, float to, float, float out[2], float* heading) const override {
            out[0] = to - from;
            out[1] = 0.0f;
            *heading = 0.0f;
        }
    } motion;
    EntityPlacementSet set;
    set.init();
    PlacedEntity parent = make_row(1, "bowler");
    parent.placement = Transform2D::identity();
    parent.reach = 1.0f;
    parent.value = 2.0f;
    parent.weight = 2.0f;
    PlacedEntity child = make_row(2, "");
    // A child is tied to its parent by text: its label has to equal the parent's name.
    std::strncpy(child.label, "bowler", sizeof child.label - 1);
    child.placement = Transform2D::identity();
    child.reach = 1.0f;
    child.value = 5.0f;
    child.weight = 1.0f;
    set.entities.append_copy(parent);
    set.entities.append_copy(child);
    set.attach_children(set.entities.rows[0], motion, motion);
    ASSERT_TRUE(set.entities.rows[1].selected);
    EXPECT_FLOAT_EQ(set.entities.rows[1].placement.x, 5.0f);
    EXPECT_FLOAT_EQ(set.entities.rows[1].placement.y, 0.0f);
}

TEST(PlacementQueries, OriginModes) {
    EntityPlacementSet set;
    set.init();
    const float xs[3] = {0, 3, 6};
    for (float x : xs) {
        PlacedEntity r = make_row(1, "e");
        r.placement = {x, 0, 0, 1};
        set.entities.append_copy(r);
    }
    PlacementOptions options;
    options.init();
    options.origin_mode = 2;
    // Mode 2 gives 9 / 2 = 4.5 for the three rows at 0, 3 and 6, not their plain mean of 3.
    expect_transform(set.compute_origin(options), 4.5f, 0, 0, 1);
    options.origin_mode = 0;
    expect_transform(set.compute_origin(options), 0, 0, 0, 1);
    options.origin_mode = 3;
    expect_transform(set.compute_origin(options), 0, 0, 0, 1);
    options.origin_mode = 4;
    options.origin = {7, 8, 1, 0};
    expect_transform(set.compute_origin(options), 7, 8, 1, 0);
    // Mode 1 turns the first entity to face the ground origin.
    set.entities.rows[0].placement = {3, 4, 0, 1};
    // From (3, 4) the direction to the ground origin is (-3, -4) / 5. Its x part becomes the sine,
    // -0.6, and its z part the cosine, -0.8.
    options.origin_mode = 1;
    expect_transform(set.compute_origin(options), 3, 4, -0.6f, -0.8f);
    // With no rows, mode 2 has nothing to average and falls back to the identity.
    set.entities.count = 0;
    options.origin_mode = 2;
    expect_transform(set.compute_origin(options), 0, 0, 0, 1);
}

TEST(MarkerBlending, SlerpsRotationsAndLerpsPositionsByTheWeights) {
    const float h = std::sqrt(0.5f);
    const MarkerPose still{{0, 0, 0, 1}, {0, 0, 0, 1}};
    const MarkerPose turned{{2, 0, 4, 1}, {0, h, 0, h}};  // a quarter turn about the vertical axis
    const MarkerPose upright{{0, 0, 0, 1}, {h, 0, 0, h}};  // the heading axis turned to the vertical
    // The table finds its pose pointers by a byte offset from its own address, so table and array
    // have to stay in one object. A copy of the table alone would look for the poses in unrelated
    // memory.
    struct {
        MarkerTable table;
        const MarkerPose* poses[4];
    } asset{{static_cast<int32_t>(offsetof(decltype(asset), poses)), 4}, {&still, &turned, nullptr, &upright}};
    // The marker index travels in the clip_index field. The count goes up only in the second
    // statement, so index and weight land in the same entry.
    auto blend = [](std::initializer_list<std::pair<int, float>> items) {
        MarkerBlend b{};
        for (const auto& [marker, weight] : items) {
            b.items.entries[b.count].clip_index = static_cast<int16_t>(marker);
            b.items.entries[b.count++].weight = weight;
        }
        return b;
    };
    // Blending runs in item order: the first item sets the pose and each later one pulls the
    // result toward its own by its weight. A later item with a null pose (2) or an index past the
    // four slots (7) is skipped, but a first item without a pose gives the identity even if a
    // later one has weight 1. An upright axis has no ground direction, so the heading stays
    // unturned.
    struct Case {
        const char* what;
        MarkerBlend blend;
        Transform2D expected;
    } cases[] = {
        {"first marker alone, its weight unread", blend({{1, 0.0f}}), {2, 4, 1, 0}},
        {"half way", blend({{0, 0.0f}, {1, 0.5f}}), {1, 2, h, h}},
        {"all the way", blend({{0, 0.0f}, {1, 1.0f}}), {2, 4, 1, 0}},
        {"items without a pose are left out", blend({{1, 0.0f}, {2, 0.5f}, {7, 0.5f}}), {2, 4, 1, 0}},
        {"no first marker", blend({{2, 0.0f}, {1, 1.0f}}), {0, 0, 0, 1}},
        {"no items", blend({}), {0, 0, 0, 1}},
        {"upright axis keeps the unturned heading", blend({{3, 0.0f}}), {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from 9s shows that the identity cases are really written and not just left
        // over.
        Transform2D out{9, 9, 9, 9};
        blend_markers_to_transform2d(c.blend, out, &asset.table);
        expect_transform(out, c.expected.x, c.expected.y, c.expected.sin, c.expected.cos);
    }
    Transform2D out{9, 9, 9, 9};
    blend_markers_to_transform2d(blend({{1, 0.0f}}), out, nullptr);
    expect_transform(out, 0, 0, 0, 1);
    // The animation objects over the table place by the same blend.
    const MarkerTableAnimation animation(&asset.table);
    expect_transform(animation.blend_markers(blend({{0, 0.0f}, {1, 0.5f}})), 1, 2, h, h);
}

// A library of one clip, "run", whose prepare fills the player's blend (duration 3, clip flag 4,
// one entry, the record's length as the reach override) and records what it was given; its
// attach would spoil the measurement, so a measurement that still attached shows.
struct RunClip : ClipObject {
    float rate = 0.0f;
    uint8_t mode = 0;
    int prepared = 0;
    RigAsset* rig = nullptr;
    ModelObject* model = nullptr;
    const MarkerTable* markers = nullptr;
    // Tells three outcomes apart: -1 means prepare never ran, -2 that it got no record, and 0 or
    // more is the length of the record it got. An expected 0 therefore proves that an empty record
    // was passed, not a null one.
    float record_length = -1.0f;
    uint32_t clip_at_prepare = 0;
    const char* resolve_name(const char* name, const ClipStartOptions&) override { return name; }
    bool start(const char*, ClipPlayer*, uintptr_t, const ClipStartOptions& options, float r) override {
        rate = r;
        mode = options.mode;
        return true;
    }
    void attach(RigAsset*, const ClipGroupTable*, const ClipTable*, void*, ClipPlayer* player, uintptr_t) override {
        player->blend.duration = -100.0f;
    }
    void prepare(ModelObject* m, RigAsset* target, const MarkerTable* table, const ClipRecord* record, ClipPlayer* player,
                 uintptr_t) override {
        ++prepared;
        rig = target;
        model = m;
        markers = table;
        record_length = record ? record->length : -2.0f;
        clip_at_prepare = player->clip_hash;
        player->blend.count = 1;
        player->blend.duration = 3.0f;
        player->blend.clip_flag = 4;
        if (record && record->length > 0.0f) {
            player->blend.override_set = 1;
            player->blend.duration_override = record->length;
        }
    }
};
struct RunLibrary : ClipLibrary {
    RunClip run;
    // Lookup is by name hash; any other clip gets null, which is how the test with \"walk\"
    // reaches the path without a source.
    ClipObject* clip_for(uint32_t hash) override { return hash == clip_name_hash("run") ? &run : nullptr; }
};
// Resolves nothing. The measurement tests only compare the address that reaches prepare or need a
// rig to be present.
struct NoRig : RigAsset {
    int32_t name_to_key(uint32_t) const override { return -1; }
    void* key_to_object(int32_t) const override { return nullptr; }
    const unsigned char* blob() const override { return nullptr; }
};

TEST(ModelBindingMeasurement, StartsTheClipByNameAndLetsItsSourcePrepareThePlayer) {
    RunLibrary library;
    NoRig rig;
    MarkerTable markers{};
    ModelObject model;
    const ModelBinding binding{&model, &markers, &rig, &library};
    const ModelBindingAnimation animation(binding);
    // The model keeps no record of "run": the source is prepared against an empty record.
    ClipPlayer state;
    // The weight argument becomes the start rate, so 2 must arrive as the clip's rate, and the
    // player's default options supply mode 2.
    animation.measure_clip("run", 2.0f, state);
    EXPECT_EQ(library.run.rate, 2.0f);
    EXPECT_EQ(library.run.mode, 2);
    EXPECT_EQ(library.run.prepared, 1);
    EXPECT_EQ(library.run.rig, &rig);
    EXPECT_EQ(library.run.model, &model);
    EXPECT_EQ(library.run.markers, &markers);
    EXPECT_EQ(library.run.record_length, 0.0f);
    EXPECT_EQ(library.run.clip_at_prepare, clip_name_hash("run"));
    PlacedEntity row{};
    // A preset 9 shows that copying an unflagged measurement clears the flag but leaves the
    // override value alone.
    row.reach_override = 9.0f;
    copy_clip_measurement(state, row);
    EXPECT_EQ(row.reach, 3.0f);
    EXPECT_EQ(row.flags, 4);
    EXPECT_EQ(row.footprint.count, 1);
    EXPECT_FALSE(row.has_reach_override);
    EXPECT_EQ(row.reach_override, 9.0f);
    // With a record under the clip's index the source sees it.
    ClipRecord record{};
    record.length = 1.5f;
    // Records are stored under the clip's name hash. A positive length makes RunClip flag an
    // override, so the row now takes 1.5 where it kept 9 before.
    ASSERT_TRUE(model.clips.put(clip_name_hash("run"), record));
    ClipPlayer recorded;
    animation.measure_clip("run", 1.0f, recorded);
    EXPECT_EQ(library.run.record_length, 1.5f);
    copy_clip_measurement(recorded, row);
    EXPECT_TRUE(row.has_reach_override);
    EXPECT_EQ(row.reach_override, 1.5f);
    // A clip the library does not know measures nothing; a binding without a library neither.
    ClipPlayer unknown;
    animation.measure_clip("walk", 2.0f, unknown);
    EXPECT_EQ(unknown.blend.count, 0);
    EXPECT_EQ(unknown.blend.duration, 0.0f);
    ClipPlayer bare;
    ModelBindingAnimation(ModelBinding{&model, nullptr, &rig, nullptr}).measure_clip("run", 1.0f, bare);
    EXPECT_EQ(bare.blend.count, 0);
    // Still 2: neither the unknown clip nor the binding without a library reached prepare.
    EXPECT_EQ(library.run.prepared, 2);
    // A binding without a model object measures against an empty record.
    ClipPlayer modelless;
    ModelBindingAnimation(ModelBinding{nullptr, nullptr, &rig, &library}).measure_clip("run", 1.0f, modelless);
    EXPECT_EQ(library.run.model, nullptr);
    EXPECT_EQ(library.run.record_length, 0.0f);
}

TEST(ModelBindingMeasurement, RootMotionBlendsTheFootprintOverItsClipTable) {
    // "run": the root moves (1, 2) and turns 0.5 radians per second; its footprint entry lasts 2 s.
    ClipTableBlob blob = ClipTableBlob::named({"idle", "run"});
    LinearRootClip run({1.0f, 2.0f}, 0.5f, 0.0f, kClipPlanarRoot);
    blob.table()->set_clip_data(clip_name_hash("run"), &run.data);
    // The registry is shared by the whole process, so it is emptied first; otherwise a table left
    // by another test could answer for \"run\".
    ClipTableRegistry::clear();
    ClipTableRegistry::add_table(blob.table());
    const ModelBindingAnimation animation(ModelBinding{nullptr, nullptr, nullptr, nullptr});
    MarkerBlend footprint{};
    footprint.count = 1;
    // The last two values are the entry's blend weight and its duration in seconds. The duration
    // turns phases into time, so phase 0.5 of 2 seconds is one second.
    footprint.items.entries[0] = ClipWeight{clip_name_hash("run"), 1, 1, 1.0f, 2.0f};
    float d[2], heading = 0.0f;
    // Phases 0 to 0.5 of a 2-second entry: one second of motion, scaled by the extra factor 3.
    animation.root_motion(footprint, 0.0f, 0.5f, 3.0f, d, &heading);
    // One second moves the root by (1, 2), and the factor 3 makes that (3, 6). The heading stays
    // at 0.5 because the factor applies to the translation only.
    EXPECT_NEAR(d[0], 3.0f, 1e-5f);
    EXPECT_NEAR(d[1], 6.0f, 1e-5f);
    EXPECT_NEAR(heading, 0.5f, 1e-5f);
    // A second entry pulls the motion toward its own (the idle clip has no data: toward zero).
    footprint.count = 2;
    footprint.items.entries[1] = ClipWeight{clip_name_hash("idle"), 0, 1, 0.25f, 2.0f};
    animation.root_motion(footprint, 0.0f, 0.5f, 1.0f, d, &heading);
    // The idle entry pulls by 0.25 toward zero: 1 x 0.75 = 0.75 for x and 0.5 x 0.75 = 0.375 for
    // the heading.
    EXPECT_NEAR(d[0], 0.75f, 1e-5f);
    EXPECT_NEAR(heading, 0.375f, 1e-5f);
    // A footprint whose first clip no registered table holds, or an empty one, does not move.
    footprint.items.entries[0].clip_hash = clip_name_hash("swim");
    // The outputs still hold the values of the call before, so the zeros expected next must have
    // been written by this call.
    animation.root_motion(footprint, 0.0f, 0.5f, 1.0f, d, &heading);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(heading, 0.0f);
    footprint.count = 0;
    animation.root_motion(footprint, 0.0f, 0.5f, 1.0f, d, &heading);
    EXPECT_EQ(d[1], 0.0f);
    ClipTableRegistry::clear();
}

// ---- Script-driven behaviour.

struct PlacementScript : ScriptFixture {
    // The base fixture comes first because run needs its Lua state. Derived fixtures call this
    // before their own setup and rely on the three globals made here.
    void SetUp() override {
        ScriptFixture::SetUp();
        run("options = PlacementOptions() set = EntityPlacementSet() valid = PlacementValidity()");
    }
};

TEST_F(PlacementScript, LinksReaderFillsRowsFromPendingEntities) {
    // Each row uses up one pending number, so five entity records with three numbers give three
    // rows. The number -3 means no entity and reads back as nil, while 300 is cut to its low byte,
    // 300 - 256 = 44.
    run(R"(set:read_links({entities = {
            {name = "Bowler", asset = "run_up", label = "", value = 2},
            {asset = "b"}, {name = "c"}, {name = "d"}, {name = "e"}},
          links = {{asset = "clip_a", joint = "hand", target = "Bowler"},
                   {asset = "clip_b", bone = "head", target = "nobody"}, {asset = "clip_c"}}},
        {7, -3, 300}, options, {}))");
    EXPECT_EQ(number("set.entities.count"), 3);
    EXPECT_EQ(number("set.entities:get(1).entity"), 7);
    EXPECT_TRUE(truth("set.entities:get(2).entity == nil"));
    EXPECT_EQ(number("set.entities:get(3).entity"), 44);
    EXPECT_EQ(text("set.entities:get(1).name"), "Bowler");
    EXPECT_EQ(text("set.entities:get(2).name"), kPlacementDefaultName);
    EXPECT_EQ(text("set.entities:get(1).asset"), "run_up");
    EXPECT_EQ(number("set.entities:get(1).value"), 2);
    EXPECT_EQ(number("set.entities:get(2).value"), 0);
    EXPECT_EQ(text("set.entities:get(2).label"), "");
    EXPECT_EQ(number("set.entities:get(1).weight"), 1);
    EXPECT_EQ(number("set.links.count"), 3);
    // Slots count from 0 although get counts from 1, so the first row is slot 0. An unknown target
    // and a missing one both give -1. The second link names its joint under the key bone, which is
    // read as well.
    EXPECT_EQ(number("set.links:get(1).entity_slot"), 0);
    EXPECT_EQ(text("set.links:get(2).joint"), "head");
    EXPECT_EQ(number("set.links:get(2).entity_slot"), -1);
    EXPECT_EQ(number("set.links:get(3).entity_slot"), -1);
    // Without pending entities no row is added.
    run("set:read_links({entities = {{name = 'a'}}}, {}, options, {})");
    EXPECT_EQ(number("set.entities.count"), 0);
    EXPECT_NE(run_error("set:read_links({}, {'x'}, options, {})").find("number"), std::string::npos);
}

// A row without a weight of its own starts at 1 and is clamped into the range: {2, 3} raises it to
// 2, {0.2, 0.5} lowers it to 0.5. For the reversed {3, 0.5} the low end is tested first and gives
// 3. Without a range it stays 1.
TEST_F(PlacementScript, WeightRangeRule) {
    struct Case {
        float low, high, expected;
    } cases[] = {{2, 3, 2}, {0.2f, 0.5f, 0.5f}, {0.5f, 2, 1}, {3, 0.5f, 3}};
    for (const Case& c : cases) {
        run("options.weight_range = FloatRange(" + std::to_string(c.low) + ", " + std::to_string(c.high) + ")");
        run("set:read_links({entities = {{name = 'a'}}}, {1}, options, {})");
        EXPECT_NEAR(number("set.entities:get(1).weight"), c.expected, 1e-6) << c.low << " " << c.high;
    }
    run("options.weight_range = nil set:read_links({entities = {{name = 'a'}}}, {1}, options, {})");
    EXPECT_EQ(number("set.entities:get(1).weight"), 1);
}

TEST_F(PlacementScript, PairsMetamethodGivesTheOrder) {
    // The iterator yields index 2 before 1, so the single pending entity goes to \"second\".
    // Reading by integer index instead of through __pairs would pick \"first\", or nothing, since
    // the proxy tables are empty.
    run(R"(local rows = {{name = "first"}, {name = "second"}}
        local ordered = setmetatable({}, {__pairs = function(t)
            local i = 3
            return function() i = i - 1 if i > 0 then return i, rows[i] end end, t, nil end})
        set:read_links({entities = ordered}, setmetatable({}, {__pairs = function(t)
            local done = false
            return function() if not done then done = true return 1, 9 end end, t, nil end}), options, {}))");
    EXPECT_EQ(number("set.entities.count"), 1);
    EXPECT_EQ(text("set.entities:get(1).name"), "second");
    EXPECT_EQ(number("set.entities:get(1).entity"), 9);
}

TEST_F(PlacementScript, RootsAndChildrenArePlacedOrphansAreNot) {
    // The child is listed before its parent, so placement cannot be done in one pass in list
    // order. The label \"ROOT\" starts a tree at the given origin (5, 1); a row whose label
    // matches no name stays unselected.
    run(R"(options.origin_mode = PlacementOptionMode.Given
        options.origin = Transform2D(Float2ValueA(5, 1), Float2ValueA(0, 1))
        set:read_links({entities = {{name = "child", label = "parent"}, {name = "parent", label = "ROOT"},
                                    {name = "orphan", label = "nobody"}}}, {1, 2, 3}, options, {}))");
    EXPECT_TRUE(truth("set.entities:get(2).selected"));
    EXPECT_EQ(number("set.entities:get(2).placement.position.x"), 5);
    EXPECT_TRUE(truth("set.entities:get(1).selected"));
    EXPECT_EQ(number("set.entities:get(1).placement.position.y"), 1);
    EXPECT_FALSE(truth("set.entities:get(3).selected"));
    EXPECT_EQ(number("set.origin.position.x"), 5);
}

// Component tables of the match world as scripts receive them: placements (Transform2D), weights
// (float) and sides (one byte).
struct RoleMatching : PlacementScript {
    ComponentTable* placements = nullptr;
    ComponentTable* weights = nullptr;
    ComponentTable* sides = nullptr;
    ComponentTable* narrow = nullptr;

    void SetUp() override {
        PlacementScript::SetUp();
        placements = ComponentTable::create(16, 16, 8);
        weights = ComponentTable::create(4, 4, 8);
        sides = ComponentTable::create(4, 4, 8);
        narrow = ComponentTable::create(4, 4, 8);
        ASSERT_TRUE(placements && weights && sides && narrow);
        // Indexed by entity, with slot 0 unused: entities 1 and 4 are on side 2, entities 2 and 3
        // on side 1. The role cases below depend on this layout.
        const uint8_t side_of[5] = {0, 2, 1, 1, 2};
        for (uint32_t e = 1; e <= 4; ++e) *static_cast<uint32_t*>(sides->insert(e)) = side_of[e];
        *static_cast<float*>(weights->insert(2)) = 4.0f;
        *static_cast<Transform2D*>(placements->insert(3)) = Transform2D{3, 4, 0.6f, 0.8f};
        // The new table stays on top of the stack while push_table fills it; lua_setglobal then
        // pops it, which leaves the stack balanced.
        lua_newtable(L);
        push_table("placements", placements);
        push_table("weights", weights);
        push_table("sides", sides);
        lua_setglobal(L, "tables");
        run("tables.placement_validity = PlacementValidity()");
        LuaBinding::push_object(L, &g_component_table_class.descriptor, narrow);
        lua_setglobal(L, "narrow");
    }
    void TearDown() override {
        // The script state is torn down before the component tables are destroyed, because its
        // globals still refer to them.
        PlacementScript::TearDown();
        for (ComponentTable* t : {placements, weights, sides, narrow}) ComponentTable::destroy(t);
    }
    // Expects the target Lua table on top of the stack. The pushed object moves it to -2, and
    // lua_setfield pops the object again, so the table is back on top for the next call.
    void push_table(const char* key, ComponentTable* t) {
        LuaBinding::push_object(L, &g_component_table_class.descriptor, t);
        lua_setfield(L, -2, key);
    }
};

TEST_F(RoleMatching, RowsTakeTheFirstFittingPendingEntity) {
    // Roster records carry the class bits; the side comes from the side table.
    run(R"(roster = {[1] = {flags = 0x0A}, [2] = {flags = 0x06}, [3] = {flags = 0x22}, [4] = {flags = 0x12}}
        roles = {striker = 3, fielder_a = 2}
        function read(rows, pending)
            set:read_entities({entities = rows}, pending, tables, nil, roster, options, roles)
            local out = {}
            for _, row in set:each_entity() do out[#out + 1] = tostring(row.entity) end
            return table.concat(out, ",")
        end)");
    // The expected text lists the entities in row order. A row that nothing fits leaves no entry,
    // and an entity once taken is gone: two rows for side 1 take 2 and 3, and the open row then
    // gets 1.
    struct Case {
        const char* rows;
        const char* expected;
    } cases[] = {
        {"{{}}", "1"},
        {"{{select = {side = 1}}}", "2"},
        {"{{select = {side = 'other'}}}", "2"},  // options side 2: the other side is 1
        {"{{select = {side = 'own', class = 'official'}}}", "4"},
        {"{{select = {token = 'striker'}}}", "3"},
        {"{{select = {token = 'non_striker'}}}", "3"},  // F2 inherits F1
        {"{{select = {token = 'other'}}}", "1"},          // none of F5 to F8 (entity 2 is F5)
        {"{{select = {token = 'nothing_known'}}}", "1"},
        {"{{select = {class = 'fielder', side = 2}}, {}}", "1"},  // no fit: skipped, pending kept
        {"{{select = {side = 1}}, {select = {side = 1}}, {}}", "2,3,1"},
    };
    // Makes side 2 the own side, so 'own' means entities 1 and 4 and 'other' means 2 and 3.
    run("options.side = 2");
    for (const Case& c : cases)
        EXPECT_EQ(text(std::string("read(") + c.rows + ", {1, 2, 3, 4})"), c.expected) << c.rows;
    // A roster object with the same records matches the same entities.
    run(R"(roster = PlacementRoster()
        for e, flags in pairs({[1] = 0x0A, [2] = 0x06, [3] = 0x22, [4] = 0x12}) do roster:set(e, flags) end)");
    for (const Case& c : cases)
        EXPECT_EQ(text(std::string("read(") + c.rows + ", {1, 2, 3, 4})"), c.expected) << "object roster " << c.rows;
    // Entity 4 was the only one matching the official class; without its record the row finds no
    // fit and is dropped.
    run("roster:clear(4)");
    EXPECT_EQ(text("read({{select = {class = 'official'}}}, {1, 2, 3, 4})"), "");
    run("roster = {[1] = {flags = 0x0A}, [2] = {flags = 0x06}, [3] = {flags = 0x22}, [4] = {flags = 0x12}}");
    // An entity without a side element fits no side.
    EXPECT_EQ(text("read({{select = {side = 0}}}, {5, 1})"), "");
    // With no role keys every role is 128: a role keyword accepts only entity 128.
    run("roles = {}");
    // The pending -1 stands for no entity, whose value 128 equals the missing role. The row
    // therefore passes over entity 1 and takes the -1, which prints as nil.
    EXPECT_EQ(text("read({{select = {token = 'bowler'}}}, {1, -1})"), "nil");
    // A fixed row keeps the placement table's value; entities without one keep the identity.
    run("read({{fixed = true}, {fixed = true}}, {3, 1})");
    // Entity 3 has a stored placement of (3, 4) with cosine 0.8, read here as rotation.y. Entity 1
    // has none, so its row shows the identity's cosine of 1.
    EXPECT_EQ(number("set.entities:get(1).placement.position.x"), 3);
    EXPECT_NEAR(number("set.entities:get(1).placement.rotation.y"), 0.8, 1e-6);
    EXPECT_EQ(number("set.entities:get(2).placement.position.x"), 0);
    EXPECT_EQ(number("set.entities:get(2).placement.rotation.y"), 1);
    // A row's own weight stands; otherwise the table's weight (unit without one) clamped into the range.
    run("options.weight_range = FloatRange(0.5, 2)");
    run("read({{weight = 9}, {}, {}}, {1, 2, 3})");
    // The row's own 9 stands although it lies outside 0.5 to 2. Entity 2 has 4 in the weight
    // table, clamped to 2; entity 3 has no table weight and gets 1, which is already in range.
    EXPECT_EQ(number("set.entities:get(1).weight"), 9);
    EXPECT_EQ(number("set.entities:get(2).weight"), 2);
    EXPECT_EQ(number("set.entities:get(3).weight"), 1);
    EXPECT_NE(run_error("read({{tag = 'x'}}, {1})").find("number"), std::string::npos);
}

TEST_F(RoleMatching, RosterRecordsAndArgumentsAreChecked) {
    run("r = PlacementRoster() r:set(0, 255) r:set(127, 0x06)");
    EXPECT_EQ(number("r:flags(0)"), 255);
    EXPECT_EQ(number("r:flags(127)"), 6);
    // A record that was never set reads as nil, which keeps it distinct from one set to zero.
    // Entities run from 0 to 127 and flags from 0 to 255; anything beyond raises an error instead
    // of wrapping.
    EXPECT_TRUE(truth("r:flags(5) == nil"));
    run("r:set(127, 1)");
    EXPECT_EQ(number("r:flags(127)"), 1);
    for (const char* bad : {"r:set(128, 1)", "r:set(-1, 1)", "r:set(1, 256)", "r:set(1, -1)", "r:flags(128)", "r:clear(-1)"})
        EXPECT_NE(run_error(bad).find("out of range"), std::string::npos) << bad;
    // The roster argument is a roster object, a table of records or nil; anything else is refused
    // before the set changes.
    run("set:read_entities({entities = {{name = 'kept'}}}, {1}, tables, nil, r, options, {})");
    ASSERT_EQ(number("set.entities.count"), 1);
    // Each refused call offers two rows, so a count still at 1 shows that the argument was checked
    // before the set was cleared or filled.
    for (const char* bad : {"5", "'roster'", "options"})
        EXPECT_NE(run_error(std::string("set:read_entities({entities = {{}, {}}}, {1, 2}, tables, nil, ") + bad + ", options, {})")
                      .find("PlacementRoster"),
                  std::string::npos)
            << bad;
    EXPECT_EQ(number("set.entities.count"), 1);
}

TEST_F(RoleMatching, ComponentTablesAreChecked) {
    run("roster = {}");
    // A plain Lua table under a component key is refused: the entries have to be real
    // ComponentTable objects.
    EXPECT_NE(run_error("set:read_entities({}, {}, {sides = {}, placement_validity = valid}, nil, roster, options, {})")
                  .find("ComponentTable"),
              std::string::npos);
    // The validation object is required and of its class; a refused read leaves the set alone.
    run("roster = {[1] = {flags = 0x0A}} set:read_entities({entities = {{name = 'kept'}}}, {1}, tables, nil, roster, options, {})");
    ASSERT_EQ(number("set.entities.count"), 1);
    // Covers a missing validity object, a value of the wrong type and an object of another class.
    // The row name checked afterwards shows that the old contents survived, not merely the count.
    for (const char* c : {"{}", "{placement_validity = 5}", "{placement_validity = options}"})
        EXPECT_NE(run_error(std::string("set:read_entities({entities = {{name = 'x'}}}, {2}, ") + c +
                            ", nil, roster, options, {})")
                      .find("PlacementValidity"),
                  std::string::npos)
            << c;
    EXPECT_EQ(number("set.entities.count"), 1);
    EXPECT_EQ(text("set.entities:get(1).name"), "kept");
    // A weight table of 4-byte elements cannot hold placements.
    EXPECT_NE(run_error("set:read_entities({}, {}, {placements = narrow}, nil, roster, options, {})").find("placements"),
              std::string::npos);
}

// Animation objects that measure every clip but "unknown" (duration 2, clip flag 5, one entry of
// marker 3; clips named "long..." give a duration override of 7) and place their markers at
// (offset, 0).
struct MeasuredAnimation : PlacedEntityAnimation {
    float offset = 0.0f;
    // Must be set before the first measurement, since measure_clip writes through it without a
    // null test; the Measuring fixture does this in SetUp.
    std::vector<std::string>* log = nullptr;
    Transform2D blend_markers(const MarkerBlend&) const override { return {offset, 0, 0, 1}; }
    void measure_clip(const char* clip, float weight, ClipPlayer& state) const override {
        // A fresh player every time: no clip yet, empty parameter lists of capacity 12, mode 2, rate 1.
        const bool fresh = state.clip_hash == 0 && state.clip_index == -1 && state.keys.capacity == 12 &&
                           state.values.capacity == 12 && state.keys.count == 0 && state.rate == 1.0f &&
                           state.options.mode == 2 && state.blend.count == 0 && state.blend.duration == 0 &&
                           !state.blend.override_set;
        // Logs clip and weight as \"run@3\", with the weight cut to an integer. A reused player
        // adds \" stale\", which breaks the comparison in the test that reads the log.
        log->push_back(std::string(clip) + "@" + std::to_string(static_cast<int>(weight)) + (fresh ? "" : " stale"));
        // Returns after logging, so the call is visible in the log while the row keeps zero reach
        // and flags.
        if (std::string(clip) == "unknown") return;
        state.blend.duration = 2.0f;
        state.blend.clip_flag = 5;
        state.blend.count = 1;
        state.blend.entries.entries[0].clip_index = 3;
        state.blend.entries.entries[0].weight = 0.75f;
        state.rate = 9.0f;  // dirties the player: the next entity must get a fresh one
        if (std::strncmp(clip, "long", 4) == 0) {
            state.blend.override_set = 1;
            state.blend.duration_override = 7.0f;
        }
    }
};
struct MeasuringServices : PlacementServices {
    MeasuredAnimation models[8];
    const PlacedEntityAnimation* model_of_entity(lua_State*, int, EntityIndex e) const override {
        return e < 8 ? &models[e] : nullptr;
    }
    const PlacedEntityAnimation* model_from_value(lua_State* L, int index) const override {
        // lua_tointeger gives 0 for a value that is not a number, so such a value selects model 0;
        // only numbers outside 0 to 7 give null.
        const lua_Integer i = lua_tointeger(L, index);
        return i >= 0 && i < 8 ? &models[i] : nullptr;
    }
};
struct Measuring : PlacementScript {
    MeasuringServices services;
    std::vector<std::string> log;
    const PlacementServices* saved = nullptr;
    void SetUp() override {
        PlacementScript::SetUp();
        // All models share one log, so it shows the order of measurements across entities. The
        // different offsets, 1 and 10, reveal whose model placed a row.
        for (int i = 0; i < 8; ++i) services.models[i].log = &log;
        services.models[1].offset = 1.0f;
        services.models[2].offset = 10.0f;
        // The global is about to point into this fixture, so the old pointer is kept; TearDown
        // must restore it before the fixture's services go away.
        saved = g_placement_services;
        g_placement_services = &services;
        run(R"(rows = {{name = "lead", asset = "run", weight = 3}, {name = "follow", label = "lead", asset = "long_run"},
                       {asset = "unknown"}})");
    }
    void TearDown() override {
        g_placement_services = saved;
        PlacementScript::TearDown();
    }
    // Empties the log as it joins it, so each check sees only the measurements made since the one
    // before.
    std::string joined() {
        std::string out;
        for (const std::string& entry : log) out += (out.empty() ? "" : ",") + entry;
        log.clear();
        return out;
    }
};

TEST(ClipMeasurementCopy, OverrideOnlyWhenFlagged) {
    ClipPlayer state;
    state.blend.duration = 2.5f;
    state.blend.clip_flag = 9;
    state.blend.count = 2;
    state.blend.entries.entries[1].clip_index = 4;
    state.blend.duration_override = 6.0f;  // not flagged: never copied
    PlacedEntity row{};
    // Both values are preset, so the copy must actively clear the flag and yet leave the 9 alone.
    row.reach_override = 9.0f;
    row.has_reach_override = true;
    copy_clip_measurement(state, row);
    EXPECT_FALSE(row.has_reach_override);
    EXPECT_EQ(row.reach_override, 9.0f);
    EXPECT_EQ(row.reach, 2.5f);
    EXPECT_EQ(row.flags, 9);
    EXPECT_EQ(row.footprint.count, 2);
    EXPECT_EQ(row.footprint.items.entries[1].clip_index, 4);
    state.blend.override_set = 1;
    state.blend.duration_override = 4.0f;
    copy_clip_measurement(state, row);
    EXPECT_TRUE(row.has_reach_override);
    EXPECT_EQ(row.effective_reach(), 4.0f);
}

TEST(ClipMeasurementCopy, ThirdPassSuffixNeedsBothClassBits) {
    // Room for 260 characters and the terminator.
    char out[261];
    third_pass_clip_name("run", 0x06, out);
    EXPECT_EQ(std::string(out), std::string("run") + kPlacementAltClipSuffix);
    // Either bit alone, or neither, leaves the name as it is; only 0x02 and 0x04 together add the
    // suffix.
    for (uint8_t flags : {0x02, 0x04, 0x00}) {
        third_pass_clip_name("run", flags, out);
        EXPECT_EQ(std::string(out), "run") << int(flags);
    }
    // The name never grows beyond 260 characters.
    const std::string full(260, 'a');
    third_pass_clip_name(full.c_str(), 0x06, out);
    EXPECT_EQ(std::string(out), full);
}

TEST_F(Measuring, EntitiesAreMeasuredInPassesAndPlacedWithTheirOwnModels) {
    run("roster = {[2] = {flags = 0x06}}");
    run("set:read_entities({entities = rows}, {1, 2, 3}, {markers = {}, placement_validity = valid}, nil, roster, options, {})");
    // A row's weight reaches the measurement, so \"lead\" shows 3, and the rows without one show
    // the default 1. The order is that of the rows.
    EXPECT_EQ(joined(), "run@3,long_run@1,unknown@1");
    EXPECT_EQ(number("set.entities:get(1).reach"), 2);
    EXPECT_EQ(number("set.entities:get(1).flags"), 5);
    // The footprint reaches scripts as a marker blend.
    EXPECT_EQ(number("set.entities:get(1).footprint.count"), 1);
    // The item returns the marker index and its weight. In a concatenation each select is cut to
    // one value, so the two calls pick out the first and the second.
    EXPECT_EQ(text("select(1, set.entities:get(1).footprint:item(1)) .. ' ' .. select(2, set.entities:get(1).footprint:item(1))"), "3 0.75");
    EXPECT_NE(run_error("set.entities:get(1).footprint:item(2)").find("out of range"), std::string::npos);
    EXPECT_TRUE(truth("set.entities:get(2).has_reach_override"));
    EXPECT_EQ(number("set.entities:get(2).reach_override"), 7);
    EXPECT_EQ(number("set.entities:get(3).reach"), 0);  // an unknown clip measures nothing
    EXPECT_EQ(number("set.entities:get(3).flags"), 0);
    // The root at its markers; the child at its own markers, not its parent's.
    EXPECT_EQ(number("set.entities:get(1).placement.position.x"), 1);
    EXPECT_EQ(number("set.entities:get(2).placement.position.x"), 10);
    EXPECT_TRUE(truth("set.entities:get(2).selected"));
    // The second pass measures the same clips again; the third adds the suffix for class bits 0x06.
    run("set:read_entities({entities = rows, measure_again = true}, {1, 2, 3}, {markers = {}, placement_validity = valid}, nil, roster, options, {})");
    EXPECT_EQ(joined(), "run@3,long_run@1,unknown@1,run@3,long_run@1,unknown@1");
    // This read does not ask for measure_again, so the log holds two rounds and not three: the
    // first pass and the suffixed one. Only entity 2 has the roster bits for the suffix.
    run("options.third_pass = true");
    run("set:read_entities({entities = rows}, {1, 2, 3}, {markers = {}, placement_validity = valid}, nil, roster, options, {})");
    EXPECT_EQ(joined(), std::string("run@3,long_run@1,unknown@1,run@3,long_run") + kPlacementAltClipSuffix + "@1,unknown@1");
    // Without a marker table the entities have no animation objects: nothing is measured.
    run("options.third_pass = false set:read_entities({entities = rows}, {1, 2, 3}, {placement_validity = valid}, nil, roster, options, {})");
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(number("set.entities:get(2).placement.position.x"), 0);
}

TEST_F(Measuring, LinkSetsMeasureOnceAndPlaceDescendantsWithTheRootModel) {
    // The model numbers go through model_from_value instead of an entity lookup. Link reads ignore
    // a row's own weight, so \"lead\" is measured at 1 here and not at 3.
    run("set:read_links({entities = rows}, {1, 2, 3}, options, {[1] = {model = 1}, [2] = {model = 2}})");
    EXPECT_EQ(joined(), "run@1,long_run@1");  // entity 3 has no per-entity table
    EXPECT_EQ(number("set.entities:get(2).reach_override"), 7);
    EXPECT_EQ(number("set.entities:get(1).placement.position.x"), 1);
    // The child stands at 1, the offset of the root's model; its own model would have put it at
    // 10, as in the entity read.
    EXPECT_EQ(number("set.entities:get(2).placement.position.x"), 1);
}

TEST_F(PlacementScript, DefaultServicesMeasureAndPlaceThroughModelBindingTables) {
    RunLibrary library;
    NoRig rig;
    const float h = std::sqrt(0.5f);
    const MarkerPose turned{{2, 0, 4, 1}, {0, h, 0, h}};
    struct {
        MarkerTable table;
        const MarkerPose* poses[1];
    } asset{{static_cast<int32_t>(offsetof(decltype(asset), poses)), 1}, {&turned}};
    // Holds native binding records, so the stock services run the whole path from table to binding
    // to clip library with no test service in between.
    ComponentTable* bindings = ComponentTable::create(8, sizeof(ModelBinding), 4);
    ASSERT_NE(bindings, nullptr);
    *static_cast<ModelBinding*>(bindings->insert(1)) = ModelBinding{nullptr, &asset.table, &rig, &library};
    record_table_element_class(bindings, &g_model_binding_record.descriptor);  // the engine's table of bindings
    LuaBinding::push_object(L, &g_component_table_class.descriptor, bindings);
    lua_setglobal(L, "bindings");
    // Entity 1 has a binding: its clip is measured and it stands at its marker; entity 2 has none.
    run(R"(set:read_entities({entities = {{name = "a", asset = "run"}, {name = "b", asset = "run"}}}, {1, 2},
                             {markers = bindings, placement_validity = valid}, nil, {}, options, {}))");
    // The reach of 3 and the flag 4 come from RunClip's prepare, and the position (2, 4) with sine
    // 1 from the marker's quarter turn. Entity 2 shows that a missing binding leaves the row
    // unmeasured at the identity.
    EXPECT_EQ(number("set.entities:get(1).reach"), 3);
    EXPECT_EQ(number("set.entities:get(1).flags"), 4);
    EXPECT_EQ(number("set.entities:get(1).placement.position.x"), 2);
    EXPECT_EQ(number("set.entities:get(1).placement.position.y"), 4);
    EXPECT_NEAR(number("set.entities:get(1).placement.rotation.x"), 1, 1e-6);
    EXPECT_EQ(number("set.entities:get(2).reach"), 0);
    EXPECT_EQ(number("set.entities:get(2).placement.position.x"), 0);
    EXPECT_EQ(library.run.rate, 1.0f);
    ComponentTable::destroy(bindings);
}

TEST_F(PlacementScript, ListMethodsAndReferences) {
    run("set:read_links({entities = {{name = 'a'}, {name = 'b'}, {name = 'c'}}}, {1, 2, 3}, options, {})");
    run(R"(seen = {}
        for i, row in set.entities:iterate() do seen[#seen + 1] = i .. row.name end
        seen = table.concat(seen, " "))");
    EXPECT_EQ(text("seen"), "1a 2b 3c");
    // Rows are pushed by reference: a later set of the slot shows through.
    run("held = set.entities:get(1) set.entities:set(1, set.entities:at(3))");
    EXPECT_EQ(text("held.name"), "c");
    // The inserted row lives in the same list that is being shifted, so its contents have to
    // survive the move. The rows c, b, c become b, c, b, c.
    run("set.entities:insert(set.entities:get(2), 1)");
    EXPECT_EQ(text("set.entities:get(1).name"), "b");
    EXPECT_EQ(number("#set.entities.items"), 4);
    EXPECT_TRUE(truth("set.entities:append(set.entities:get(1))"));
    // Positions start at 1. After the append there are five rows, so 0 and 6 both lie just
    // outside.
    EXPECT_NE(run_error("return set.entities:get(0)").find("range"), std::string::npos);
    EXPECT_NE(run_error("return set.entities:get(6)").find("range"), std::string::npos);
    EXPECT_NE(run_error("set.entities:insert(set.entities:get(1), 8)").find("range"), std::string::npos);
    run("set.entities:clear()");
    EXPECT_EQ(number("#set.entities.items"), 0);
    // On an empty set the call returns no value at all, which select('#') tells apart from a
    // returned nil.
    EXPECT_EQ(number("select('#', set:first_entity())"), 0);
    EXPECT_TRUE(truth("set.entities:iterate()(set.entities, 0) == nil"));
}

TEST_F(PlacementScript, SetQueries) {
    run("set:read_links({entities = {{name = 'a'}, {name = 'b'}}}, {5, -1}, options, {})");
    // Asking for nil matches a row without an entity; the pending -1 produced one here.
    EXPECT_TRUE(truth("set:has_entity(nil)"));
    EXPECT_TRUE(truth("set:has_entity(5)"));
    EXPECT_FALSE(truth("set:has_entity(6)"));
    EXPECT_NE(run_error("set:has_entity('five')").find("number"), std::string::npos);
    run("set:stamp_selector(Int64Value(0))");
    EXPECT_EQ(text("tostring(set:first_entity().selector)"), "0x000000000000afc0");
    EXPECT_EQ(number("set:first_entity().selector:entity()"), 5);
    // A selector value, a number and decimal text all stamp; anything else names the class.
    run("set:stamp_selector(PackedSelector('18446744073709551615'))");
    // From all ones, bits 13 to 19 are cleared and set to 5, turning the low 20 bits from 0xfffff
    // into 0x0bfff. The full 64 bits survive because the value is passed as text, not as a Lua
    // number.
    EXPECT_EQ(text("set:first_entity().selector:to_string()"), "0xfffffffffff0bfff");
    run("set:stamp_selector(4096)");
    // 4096 is bit 12, just below the entity bits, and is kept: 0x1000 + 0xA000 + 0xFC0 = 0xBFC0.
    EXPECT_TRUE(truth("set:first_entity().selector == PackedSelector(0xBFC0)"));
    EXPECT_FALSE(truth("set:first_entity().selector == PackedSelector(0xAFC0)"));
    EXPECT_NE(run_error("set:stamp_selector({})").find("PackedSelector"), std::string::npos);
    EXPECT_TRUE(truth("PackedSelector('0x10') == PackedSelector(16)"));
    // Covers a value of 2 to the 64th, one past the largest, then a sign and a trailing letter;
    // none of them is wrapped or read in part.
    for (const char* bad : {"'18446744073709551616'", "'-1'", "'12x'"})
        EXPECT_NE(run_error(std::string("PackedSelector(") + bad + ")").find("selector text"), std::string::npos) << bad;
    // Entity 127 is the largest that fits the seven bits: 127 shifted by 13 is 0xFE000, plus
    // 0xFC0.
    EXPECT_EQ(text("PackedSelector(0):stamped(128 - 1):to_string()"), "0x00000000000fefc0");
    EXPECT_NE(run_error("PackedSelector(0):stamped(128)").find("range"), std::string::npos);
    // Translations add up to (3, 3) and move the origin along with the rows. Both rows then stand
    // on one point, so the lower and upper bounds coincide.
    run("set:translate(Float2ValueA(2, 3)) set:translate(Float2ValueA(1, 0))");
    EXPECT_EQ(number("set:first_entity().placement.position.x"), 3);
    EXPECT_EQ(number("set.origin.position.y"), 3);
    run("lo, hi = set:bounds()");
    EXPECT_EQ(number("lo.x"), 3);
    EXPECT_EQ(number("hi.y"), 3);
}

TEST_F(PlacementScript, HolderCopiesAndResets) {
    run(R"(set:read_links({entities = {{name = 'a'}, {name = 'b'}}}, {5, 6}, options, {})
        holder = PlacementSetHolder()
        holder.counter = -1 holder.flag_0 = true holder.mode = 2
        holder.set = set
        holder:reset())");
    // Reset clears the counter, the mode and the flag but leaves the stored set in place.
    EXPECT_EQ(number("holder.set.entities.count"), 2);
    EXPECT_EQ(number("holder.set.entities:get(2).entity"), 6);
    EXPECT_EQ(number("holder.counter"), 0);
    EXPECT_EQ(number("holder.mode"), 0);
    EXPECT_FALSE(truth("holder.flag_0"));
    run("holder.counter = -1");
    // The counter is an unsigned 32-bit value, so -1 reads back as 2 to the 32nd minus 1.
    EXPECT_EQ(number("holder.counter"), 4294967295.0);
    // The holder owns a copy: changing the source leaves it.
    run("set.entities:clear()");
    EXPECT_EQ(number("holder.set.entities.count"), 2);
}

TEST_F(PlacementScript, OptionsAndModeFlags) {
    run("options.side = 200");
    // An out-of-range value raises an error that names the field, and the earlier 200 stays.
    EXPECT_NE(run_error("options.side = 300").find("side: integer from 0 to 255 expected, got 300"), std::string::npos);
    EXPECT_EQ(number("options.side"), 200);
    run("options.origin = Transform2D(Float2ValueA(1, 2), Float2ValueA(0, 1))");
    EXPECT_EQ(number("options.origin.position.y"), 2);
    run("options.origin = nil");
    EXPECT_TRUE(truth("options.origin == nil"));
    EXPECT_TRUE(truth("options.weight_range == nil"));
    // A number is accepted for a boolean option and reads back as true.
    run("options.third_pass = 1");
    EXPECT_TRUE(truth("options.third_pass"));

    run("flags = ModeFlags()");
    EXPECT_EQ(number("flags.primary:value()"), 6);
    EXPECT_EQ(number("flags.secondary:value()"), 4);
    run("flags:set(ModeFlagsPrimary.Run, ModeFlagsSecondary.High, true, true, true, true, true) flags.latched = true");
    EXPECT_EQ(number("flags.primary:value()"), 2);
    run("flags:reset()");
    EXPECT_EQ(number("flags.primary:value()"), 6);
    EXPECT_FALSE(truth("flags.flag_a"));
    // Reset restores both the modes and flag_a, but flag_d, flag_e and latched outlive it. The
    // latch falls only to clear_latched, and the copy taken before that call keeps its own.
    EXPECT_TRUE(truth("flags.flag_d and flags.flag_e and flags.latched"));
    run("other = ModeFlags() other:copy_from(flags) flags:clear_latched()");
    EXPECT_TRUE(truth("other.latched and other.flag_e"));
    EXPECT_FALSE(truth("flags.latched"));
}

}  // namespace
