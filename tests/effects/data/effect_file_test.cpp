// Effect files read into effect data and node trees: the byte layout of the header, lists and
// records, every version gate, magnification and mirroring, and damaged images.
#include <gtest/gtest.h>

#include <algorithm>

#include "effects/data/effect_data.h"
#include "effects/data/effect_node.h"
#include "script/binding/heap.h"
#include "tests/effects/data/effect_fakes.h"
#include "tests/effects/data/effect_file_writer.h"

using namespace effect_test;

namespace {

// Hand-assembled little-endian words, independent of the writer.
std::vector<uint8_t> words(std::initializer_list<uint32_t> ws) {
    // Shifting by 0, 8, 16 and 24 puts the lowest byte first whatever the host's byte order:
    // 0xFFFFFFFD becomes FD FF FF FF.
    std::vector<uint8_t> out;
    for (uint32_t w : ws)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

// Returns null when the image is refused. On success the caller holds a reference and must call
// release, or the data outlives the test.
EffectData* create(const std::vector<uint8_t>& bytes, EffectManagerInterface* owner = nullptr) {
    return EffectData::create(owner, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Unsigned, so that it fits the uint32_t lists given to words() without a narrowing conversion.
const uint32_t kMagic = static_cast<uint32_t>(kEffectFileMagic);

}  // namespace

// Pins the smallest accepted images byte by byte. Because the writer takes no part, a mistake
// shared by writer and reader cannot hide here.
TEST(EffectFileLayout, HandWrittenVersionZeroImages) {
    // magic, version 0, colour list of -3 (one word), root -1 with no children: 20 bytes.
    const std::vector<uint8_t> smallest = words({kMagic, 0, 0xFFFFFFFDu, 0xFFFFFFFFu, 0});
    EffectData* e = create(smallest);
    ASSERT_NE(e, nullptr);
    // The stored count of -3 reads as an empty list, not as damage. The sound list is absent from
    // version 0 and so is empty too.
    EXPECT_EQ(e->get_texture_count(), 0);
    EXPECT_EQ(e->get_sound_count(), 0);
    // Version 0 carries neither a magnification nor a seed, so these are the defaults: a factor of
    // 1 and a seed of -1.
    EXPECT_FLOAT_EQ(e->get_magnification(), 1.0f);
    EXPECT_EQ(e->random_seed, -1);
    ASSERT_NE(e->get_root(), nullptr);
    EXPECT_EQ(e->get_root()->get_type(), kEffectNodeRoot);
    EXPECT_EQ(e->get_root()->get_child_count(), 0);
    EXPECT_EQ(e->get_root()->translation.kind, kEffectParamNone);
    EXPECT_EQ(e->get_root()->rotation.kind, kEffectParamNone);
    EXPECT_EQ(e->get_root()->scale.kind, kEffectParamNone);
    e->release();

    // The root record is exactly eight bytes: one byte fewer fails.
    std::vector<uint8_t> cut = smallest;
    // Leaves 19 bytes, so the root's child count lacks its last byte. The three bytes left are
    // zero, yet a partial word must not pass for a count of 0.
    cut.pop_back();
    EXPECT_EQ(create(cut), nullptr);

    // A one-letter path: n = 2, units 'a', 0.
    std::vector<uint8_t> path = words({kMagic, 0, 1, 2});
    for (uint8_t b : {0x61, 0x00, 0x00, 0x00}) path.push_back(b);
    for (uint8_t b : words({0xFFFFFFFFu, 0})) path.push_back(b);
    e = create(path);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->get_texture_count(), 1);
    EXPECT_STREQ(e->resource_name(kEffectListColourTextures, 0), "a");
    e->release();

    // Apart from the magic this image is well formed, so the refusal can only come from the magic
    // check.
    EXPECT_EQ(create(words({kMagic + 1, 0, 0, 0xFFFFFFFFu, 0})), nullptr);
    // A size of 0 is refused even with a valid pointer, and a null pointer is refused even with a
    // plausible size.
    EXPECT_EQ(EffectData::create(nullptr, smallest.data(), 0), nullptr);
    EXPECT_EQ(EffectData::create(nullptr, nullptr, 20), nullptr);
}

// Paths are stored as 16-bit units and handed back as bytes. Conversion ends once at least 253
// bytes are written, so the last unit may overshoot the limit but is never split. An overlong path
// is shortened this way, not refused.
TEST(EffectFileLayout, PathsConvertToUtf8AndStopAt253Bytes) {
    struct Case {
        std::u16string path;
        std::string expected;
    };
    const Case cases[] = {
        {u"Ab/c", "Ab/c"},
        {u"\u00e9", "\xc3\xa9"},
        {u"\u4e2d", "\xe4\xb8\xad"},
        {u"\xd83d\xde00", "\xed\xa0\xbd\xed\xb8\x80"},  // surrogates converted one by one
        {std::u16string(300, u'x'), std::string(253, 'x')},
        // 84 three-byte units make 252 bytes; the 85th reaches 255 and is the last.
        {std::u16string(100, u'\u4e2d'), [] {
             std::string s;
             for (int i = 0; i < 85; ++i) s += "\xe4\xb8\xad";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        FileDesc f;
        // Version 0 carries just the colour texture list, so that list alone decides the outcome.
        f.version = 0;
        f.lists[0] = {c.path};
        EffectData* e = create(write_effect_file(f));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::string(e->resource_name(kEffectListColourTextures, 0)), c.expected);
        e->release();
    }
}

// Every version from 0 to one past the newest: header values, lists and the gates of the node
// records, checked on the tree of one node of each kind.
TEST(EffectFileVersions, EveryVersionReadsWhatItCarries) {
    // Running one past the newest version shows that a newer number is accepted and read with the
    // newest layout, not refused.
    for (int32_t v = 0; v <= kEffectNewestVersion + 1; ++v) {
        SCOPED_TRACE(v);
        FakeManager manager;
        FileDesc f = full_file(v);
        // Hides the first sprite so that the visibility gate shows: from version 10 the stored 0
        // is read, while before that the node stays visible.
        f.root.children[0].visible = 0;
        EffectData* e = create(write_effect_file(f), &manager);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->get_version(), v);
        EXPECT_EQ(e->get_texture_count(), 2);
        EXPECT_EQ(e->get_secondary_texture_count(), v >= 9 ? 1 : 0);
        EXPECT_EQ(e->get_distortion_texture_count(), v >= 9 ? 1 : 0);
        EXPECT_EQ(e->get_sound_count(), v >= 1 ? 1 : 0);
        EXPECT_EQ(e->get_model_count(), v >= 6 ? 1 : 0);
        EXPECT_STREQ(e->resource_name(kEffectListColourTextures, 1), "Texture/Smoke.png");
        if (v >= 9) {
            EXPECT_STREQ(e->resource_name(kEffectListDistortionTextures, 0), "Texture/Wave.png");
        }
        if (v >= 1) {
            EXPECT_STREQ(e->resource_name(kEffectListSounds, 0), "sound/boom.wav");
        }
        if (v >= 6) {
            EXPECT_STREQ(e->resource_name(kEffectListModels, 0), "model/rock.mdl");
        }
        EXPECT_EQ(e->node_count, v >= 13 ? 5 : 0);
        EXPECT_EQ(e->back_node_count, v >= 13 ? 2 : 0);
        // The factor 2 is stored from version 2 on; older files use 1.
        const float m = v >= 2 ? 2.0f : 1.0f;
        EXPECT_FLOAT_EQ(e->get_magnification(), m);
        EXPECT_EQ(e->random_seed, v >= 11 ? 1234 : -1);
        EXPECT_EQ(e->culling_shape, v >= 9 ? 1 : 0);
        EXPECT_FLOAT_EQ(e->culling_radius, v >= 9 ? 10.0f : 0.0f);

        EffectNode* root = e->get_root();
        ASSERT_EQ(root->get_child_count(), 6);
        const int32_t types[] = {2, 3, 4, 5, 6, 0};
        for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(root->get_child(i)->get_type(), types[i]);
        EXPECT_EQ(root->get_child(6), nullptr);

        // Magnification is known from version 2 but applied to most node values only from version
        // 8. Versions 2 to 7 therefore report a factor of 2 while k is 1: the z of 3 below stays 3
        // in version 7 and becomes 6 in version 8. Below version 2 the factor is 1, so scaling
        // changes nothing.
        const bool magnify = v >= 8 || v < 2;
        const float k = magnify ? m : 1.0f;
        auto* sprite = static_cast<EffectNodeSprite*>(root->get_child(0));
        EXPECT_EQ(sprite->visible, v < 10);
        EXPECT_EQ(sprite->draw_index, v >= 13 ? 0 : -1);
        EXPECT_EQ(sprite->common.max_generation, 3);
        EXPECT_EQ(sprite->common.life.max, 30);
        EXPECT_EQ(sprite->common.life.min, 20);
        EXPECT_FLOAT_EQ(sprite->common.generation_interval.max, 4.0f);
        // The range has its own minimum from version 9. Before that the minimum equals the
        // maximum, 4.
        EXPECT_FLOAT_EQ(sprite->common.generation_interval.min, v >= 9 ? 2.0f : 4.0f);
        EXPECT_FLOAT_EQ(sprite->common.generation_offset.min, v >= 9 ? 5.0f : 6.0f);
        EXPECT_EQ(sprite->translation.kind, 0);
        EXPECT_FLOAT_EQ(sprite->translation.fixed.z, 3.0f * k);
        EXPECT_FLOAT_EQ(sprite->force.values[1], -9.0f * k);
        EXPECT_FLOAT_EQ(sprite->rotation.fixed.y, 0.2f);  // rotations are never magnified
        EXPECT_FLOAT_EQ(sprite->scale.fixed.x, 2.0f);
        EXPECT_FLOAT_EQ(sprite->generation_location.point.min.y, -2.0f * k);
        // This field first appears in version 12, after scaling began, so it needs m and not k:
        // 1.5 * 2 = 3, or 0 when absent.
        EXPECT_FLOAT_EQ(sprite->view_offset, v >= 12 ? 1.5f * m : 0.0f);
        EXPECT_EQ(sprite->sort_mode, v >= 13 ? 2 : 0);
        EXPECT_EQ(sprite->view_extra_int, v >= 13 ? 77 : 0);
        EXPECT_FLOAT_EQ(sprite->view_extra_float, v >= 12 ? 2.5f * m : 0.0f);

        const EffectRendererCommon& rc = sprite->renderer_common;
        // The block of common renderer settings exists from version 3. Sprite, ribbon, ring and
        // the others must still get a texture and blend from older files, so those come from a
        // different place and hold different values here, 2 and 3 in place of 1 and 2.
        EXPECT_EQ(rc.texture_index, v >= 3 ? 1 : 2);  // before version 3 the sprite writes its own
        EXPECT_EQ(rc.blend, v >= 3 ? 2 : 3);
        EXPECT_EQ(rc.depth_test, v >= 3 && v < 5);  // older blocks default to true; no block is all zeros
        EXPECT_EQ(rc.depth_write, v >= 5);
        EXPECT_EQ(rc.uv.kind, v >= 3 ? 2 : 0);
        EXPECT_EQ(rc.uv.animation.start_cell.max, v >= 10 ? 3 : 0);
        EXPECT_EQ(rc.colour_binding, v >= 10 ? 2 : 0);
        EXPECT_EQ(rc.distortion, v >= 9);
        EXPECT_EQ(sprite->draw_order, 1);
        EXPECT_EQ(sprite->colour.fixed, 0x80402010u);
        EXPECT_EQ(sprite->vertex_colours[3], 4u);
        EXPECT_FLOAT_EQ(sprite->vertex_positions[1].x, 1.0f * k);
        EXPECT_EQ(sprite->sound.kind, v >= 1 ? 1 : 0);
        EXPECT_FLOAT_EQ(sprite->sound.distance, v >= 1 ? 40.0f : 0.0f);
        EXPECT_EQ(sprite->sound.delay.min, v >= 1 ? 2 : 0);

        auto* ribbon = static_cast<EffectNodeRibbon*>(root->get_child(1));
        EXPECT_EQ(ribbon->view_aligned, 1);
        EXPECT_EQ(ribbon->right_colour, 6u);
        // Gives the same result as k: scaled to 4 from version 8, and 2 in all older versions.
        EXPECT_FLOAT_EQ(ribbon->right_offset, v >= 8 ? 2.0f * m : 2.0f);
        EXPECT_EQ(ribbon->spline_division, v >= 13 ? 4 : 1);
        EXPECT_EQ(ribbon->blend, v >= 3 ? 2 : 3);
        EXPECT_EQ(ribbon->renderer_common.blend, v >= 3 ? 2 : 0);  // the ribbon keeps its own

        auto* ring = static_cast<EffectNodeRing*>(root->get_child(2));
        EXPECT_EQ(ring->segments, 16);
        // Angles and ratios are not lengths, so the view angle and the centre ratio are expected
        // unscaled in every version.
        EXPECT_FLOAT_EQ(ring->view_angle.fixed, 360.0f);
        EXPECT_FLOAT_EQ(ring->edge1.motion.acceleration.min.y, v >= 8 ? 12.0f * m : 12.0f);
        EXPECT_FLOAT_EQ(ring->edge2.fixed.x, v >= 8 ? 2.0f * m : 2.0f);
        EXPECT_FLOAT_EQ(ring->centre_ratio.random.min, 0.25f);
        EXPECT_EQ(ring->texture_index, v >= 3 ? 1 : 2);

        auto* model = static_cast<EffectNodeModel*>(root->get_child(3));
        EXPECT_EQ(model->model_value_a, 7);
        EXPECT_EQ(model->model_cull, v >= 12 ? 1 : 2);
        EXPECT_TRUE(model->get_model_flag());
        EXPECT_EQ(model->model_value_b, 9);
        EXPECT_FALSE(sprite->get_model_flag());

        auto* track = static_cast<EffectNodeTrack*>(root->get_child(4));
        EXPECT_FLOAT_EQ(track->size_middle.value, v >= 8 ? 2.0f * m : 2.0f);
        EXPECT_EQ(track->size_back.kind, 1);
        EXPECT_EQ(track->spline_division, v >= 13 ? 4 : 1);

        // The last child has type 0 and carries the motion, easing and circle forms that its
        // siblings lack. Its own child, reached below, carries the curve forms.
        EffectNode* holder = root->get_child(5);
        EXPECT_EQ(holder->translation.kind, 1);
        EXPECT_FLOAT_EQ(holder->translation.motion.acceleration.min.z, 18.0f * k);
        EXPECT_EQ(holder->rotation.kind, 3);
        EXPECT_EQ(holder->scale.kind, 3);
        EXPECT_EQ(holder->generation_location.circle.division, 8);
        // The axis and the angle noise are stored from version 10. Older files give axis 2 and no
        // noise.
        EXPECT_EQ(holder->generation_location.circle.axis, v >= 10 ? 1 : 2);
        EXPECT_FLOAT_EQ(holder->generation_location.circle.angle_noise.max, v >= 10 ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(holder->generation_location.circle.radius.max, 3.0f * k);
        ASSERT_EQ(holder->get_child_count(), 1);
        auto* inner = static_cast<EffectNodeSprite*>(holder->get_child(0));
        // Curves sit behind pointers that are set only for the curve kinds, so each pointer is
        // asserted before it is followed.
        ASSERT_NE(inner->translation.curves, nullptr);
        // Magnification reaches into the keys themselves: a stored 20 reads as 40 from version 8.
        EXPECT_FLOAT_EQ(inner->translation.curves->curves[2].key(2), 20.0f * k);
        ASSERT_NE(inner->scale.curves, nullptr);
        EXPECT_FLOAT_EQ(inner->scale.curves->curves[0].default_value, 1.0f);
        ASSERT_NE(inner->colour.curves, nullptr);
        EXPECT_FLOAT_EQ(inner->colour.curves->curves[3].default_value, 255.0f);
        EXPECT_EQ(inner->generation_location.line.division, 4);
        EXPECT_FLOAT_EQ(inner->generation_location.line.line_end.min.x, 6.0f * k);
        EXPECT_EQ(inner->renderer_common.uv.position_curves != nullptr, v >= 3);
        // Released inside the loop because the manager passed to create is a local of this pass
        // and must outlive the data.
        e->release();
    }
}

// A fixed translation or rotation of all zeros, or a scale of all ones, changes nothing and is
// reduced to kEffectParamNone. One differing component is enough to keep the parameter fixed,
// which the second node checks through z alone.
TEST(EffectFileNodes, FixedValuesThatDoNothingAndModeBytes) {
    FileDesc f = full_file(13);
    NodeDesc& a = f.root.children[0];
    a.translation_fixed = {0, 0, 0};
    a.rotation_fixed = {0, 0, 0};
    a.scale_fixed = {1, 1, 1};
    NodeDesc& b = f.root.children[1];
    b.translation_fixed = {0, 0, 0.5f};
    b.scale_fixed = {1, 1, 0.5f};
    // Kind 2 is the easing form. It carries separate modes for its start and its end colour, and
    // the differing values 0 and 1 below show that the two are not swapped.
    b.colour.kind = 2;
    f.root.children[2].ring_colours[1].kind = 1;
    EffectData* e = create(write_effect_file(f));
    ASSERT_NE(e, nullptr);
    EffectNode* n0 = e->get_root()->get_child(0);
    EXPECT_EQ(n0->translation.kind, kEffectParamNone);
    EXPECT_EQ(n0->rotation.kind, kEffectParamNone);
    EXPECT_EQ(n0->scale.kind, kEffectParamNone);
    auto* ribbon = static_cast<EffectNodeRibbon*>(e->get_root()->get_child(1));
    EXPECT_EQ(ribbon->translation.kind, 0);
    // The stored 0.5 times the magnification of 2.
    EXPECT_FLOAT_EQ(ribbon->translation.fixed.z, 1.0f);
    EXPECT_EQ(ribbon->scale.kind, 0);
    EXPECT_EQ(ribbon->colour.start_mode, 0);
    EXPECT_EQ(ribbon->colour.end_mode, 1);
    EXPECT_EQ(ribbon->colour.end.min, 0x44444444u);
    EXPECT_FLOAT_EQ(ribbon->colour.easing.c, 3.0f);
    auto* ring = static_cast<EffectNodeRing*>(e->get_root()->get_child(2));
    // The ring's second stored colour, index 1, belongs to the centre.
    EXPECT_EQ(ring->centre_colour.random_mode, 1);
    EXPECT_EQ(ring->centre_colour.random.min, 0x01020304u);
    e->release();
}

// Writes corner kind 0 for a sprite and a ribbon. The sprite comes back as kind 1 in each version
// listed, with corners at 0.5 before version 8. The ribbon becomes kind 1 only in version 8; in
// versions 1 and 7 it keeps kind 0 and an offset of 0.
TEST(EffectFileNodes, SpriteAndRibbonCornersByVersion) {
    struct Case {
        int32_t version;
        float corner_x;  // lower right corner after loading, magnification 2 from version 2 on
        int32_t ribbon_kind;
        float ribbon_right;
    };
    // Version 1 has magnification 1 but is multiplied by the caller's scale rule anyway.
    const Case cases[] = {{1, 0.5f, 0, 0.0f}, {7, 0.5f, 0, 0.0f}, {8, 2.0f, 1, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        FileDesc f = full_file(c.version);
        f.root.children[0].vertex_position_kind = 0;
        f.root.children[1].vertex_position_kind = 0;
        EffectData* e = create(write_effect_file(f));
        ASSERT_NE(e, nullptr);
        auto* sprite = static_cast<EffectNodeSprite*>(e->get_root()->get_child(0));
        EXPECT_EQ(sprite->vertex_position_kind, 1);
        EXPECT_FLOAT_EQ(sprite->vertex_positions[1].x, c.corner_x);
        EXPECT_FLOAT_EQ(sprite->vertex_positions[2].y, c.version >= 8 ? 2.0f : 0.5f);
        auto* ribbon = static_cast<EffectNodeRibbon*>(e->get_root()->get_child(1));
        EXPECT_EQ(ribbon->vertex_position_kind, c.ribbon_kind);
        EXPECT_FLOAT_EQ(ribbon->right_offset, c.ribbon_right);
        e->release();
    }
}

TEST(EffectFileNodes, TrackColoursGoToTheirSlots) {
    FileDesc f = full_file(13);
    // Gives each colour its own value, so that a wrong slot reveals which stored colour landed in
    // it.
    for (int i = 0; i < 6; ++i) f.root.children[4].track_colours[i].fixed = 0x100u + static_cast<uint32_t>(i);
    EffectData* e = create(write_effect_file(f));
    ASSERT_NE(e, nullptr);
    auto* track = static_cast<EffectNodeTrack*>(e->get_root()->get_child(4));
    // File order i lands in slot {0, 3, 1, 4, 2, 5}[i].
    const uint32_t expected[6] = {0x100, 0x102, 0x104, 0x101, 0x103, 0x105};
    for (int s = 0; s < 6; ++s) EXPECT_EQ(track->colours[s].fixed, expected[s]) << s;
    e->release();
}

// Mirroring flips z of positions, and x and y of rotations, while rotation z keeps its sign. It
// happens during loading, so the mode must be set before create is called. The default mode of the
// fake manager leaves signs alone, which the version test relies on.
TEST(EffectFileNodes, CoordinateModeZeroMirrors) {
    FakeManager manager;
    manager.setting.coordinate_mode = 0;
    FileDesc f = full_file(13);
    // Kind 1 selects the sphere here, and on the next line the motion form of rotation, so that
    // both have values to mirror.
    f.root.children[0].location_kind = 1;
    f.root.children[0].rotation_kind = 1;
    EffectData* e = create(write_effect_file(f), &manager);
    ASSERT_NE(e, nullptr);
    auto* sprite = e->get_root()->get_child(0);
    EXPECT_FLOAT_EQ(sprite->translation.fixed.z, -6.0f);  // magnified, then mirrored
    EXPECT_FLOAT_EQ(sprite->translation.fixed.x, 2.0f);
    EXPECT_FLOAT_EQ(sprite->rotation.motion.value.max.x, -1.0f);
    EXPECT_FLOAT_EQ(sprite->rotation.motion.value.max.z, 3.0f);
    EXPECT_FLOAT_EQ(sprite->generation_location.sphere.angle_x.max, -0.5f);
    EXPECT_FLOAT_EQ(sprite->generation_location.sphere.angle_y.min, -1.25f);
    // A radius has no direction: it is magnified from 5 to 10 but keeps its sign, unlike the two
    // angles above.
    EXPECT_FLOAT_EQ(sprite->generation_location.sphere.radius.max, 10.0f);
    auto* ring = static_cast<EffectNodeRing*>(e->get_root()->get_child(2));
    // Ring edges are two-dimensional and flip y, their second component: 2 is magnified to 4, then
    // negated.
    EXPECT_FLOAT_EQ(ring->edge1.motion.value.max.y, -4.0f);
    EXPECT_FLOAT_EQ(ring->edge1.motion.value.max.x, 2.0f);
    EXPECT_FLOAT_EQ(ring->edge2.fixed.y, -1.0f);
    EffectNode* inner = e->get_root()->get_child(5)->get_child(0);
    // Rotation keys follow the same rule as plain rotations: the x curve is negated, the z curve
    // is not, and neither is magnified.
    EXPECT_FLOAT_EQ(inner->rotation.curves->curves[0].key(1), -10.0f);
    EXPECT_FLOAT_EQ(inner->rotation.curves->curves[2].key(1), 10.0f);
    EXPECT_FLOAT_EQ(inner->translation.curves->curves[2].key(1), 20.0f);  // curves are not mirrored
    e->release();
}

// Every prefix of a sound file is refused, and nothing it allocated is kept.
TEST(EffectFileDamage, EveryCutCopyIsRefused) {
    for (int32_t v : {0, 8, 13}) {
        const std::vector<uint8_t> bytes = write_effect_file(full_file(v));
        // Counted once before all the cuts, so a block leaked by any single refusal shifts the
        // total checked after the loop.
        const int64_t blocks = engine_heap().live_blocks();
        for (size_t n = 1; n < bytes.size(); ++n) {
            // The buffer stays whole and only the stated size shrinks. A reader that strayed past
            // n would find good bytes and succeed, which the null check exposes.
            EffectData* e = EffectData::create(nullptr, bytes.data(), static_cast<int32_t>(n));
            ASSERT_EQ(e, nullptr) << "version " << v << " cut at " << n;
        }
        EXPECT_EQ(engine_heap().live_blocks(), blocks);
        // Loading the full image shows that the cuts failed because of their length and not
        // because the image was bad.
        EffectData* whole = create(bytes);
        ASSERT_NE(whole, nullptr);
        whole->release();
    }
}

// Each case damages one thing in a good version 13 description, and the load must return null and
// leave no block behind. Most edits are made before writing; the override fields make the writer
// store a count or size that disagrees with the real contents.
TEST(EffectFileDamage, CorruptedRecordsAreRefused) {
    struct Case {
        const char* what;
        void (*edit)(FileDesc&);
    };
    const Case cases[] = {
        {"node type 1", [](FileDesc& f) { f.root.children[0].type = 1; }},
        {"node type -2", [](FileDesc& f) { f.root.children[0].type = -2; }},
        {"node type 7", [](FileDesc& f) { f.root.children[5].children[0].type = 7; }},
        {"path of 0 units", [](FileDesc& f) { f.lists[0][0].clear(); }},  // n = 1 is fine; see below
        {"path of 513 units", [](FileDesc& f) { f.lists[3][0] = std::u16string(512, u'p'); }},
        {"common block longer than its record", [](FileDesc& f) { f.root.children[1].common_size_override = 56; }},
        {"child count past the bytes", [](FileDesc& f) { f.root.child_count_override = 1000000; }},
        {"negative child count", [](FileDesc& f) { f.root.children[5].child_count_override = -1; }},
        {"ribbon colour kind 3", [](FileDesc& f) { f.root.children[1].colour.kind = 3; }},
        {"ring colour kind 3", [](FileDesc& f) { f.root.children[2].ring_colours[2].kind = 3; }},
        {"negative key count", [](FileDesc& f) { f.root.children[5].children[0].translation_curves[1].key_count_override = -2; }},
        {"keys with length 0", [](FileDesc& f) { f.root.children[5].children[0].scale_curves[0].length = 0; }},
        {"keys with step 0", [](FileDesc& f) { f.root.children[5].children[0].rotation_curves[2].step = 0; }},
        {"pre mode 3", [](FileDesc& f) { f.root.children[5].children[0].colour.curves[1].pre_mode = 3; }},
        {"post mode -1", [](FileDesc& f) { f.root.children[5].children[0].uv_curves[3].post_mode = -1; }},
        {"deep nesting", [](FileDesc& f) {
             // Built from the inside out: each turn wraps the chain so far in a new parent. With a
             // limit of 4 this makes 6 parents and the innermost node, 7 levels below the root.
             NodeDesc chain;
             for (int i = 0; i < kEffectMaxNodeDepth + 2; ++i) {
                 NodeDesc parent;
                 parent.children.push_back(chain);
                 chain = parent;
             }
             f.root.children.push_back(chain);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileDesc f = full_file(13);
        c.edit(f);
        std::vector<uint8_t> bytes = write_effect_file(f);
        // Clearing the string still writes n = 1 for the terminator, so a count of 0 has to be
        // patched into the bytes. Wrapping the name in std::string compares the text and not the
        // pointers.
        if (std::string(c.what) == "path of 0 units") {
            // The first path's n sits right after magic, version and count: write 0 there.
            const int32_t zero = 0;
            std::memcpy(bytes.data() + 12, &zero, 4);
        }
        // Taken after the image is built, so the comparison covers the load alone.
        const int64_t blocks = engine_heap().live_blocks();
        EXPECT_EQ(create(bytes), nullptr);
        EXPECT_EQ(engine_heap().live_blocks(), blocks);
    }
    // A chain just inside the depth limit loads.
    FileDesc f = full_file(13);
    NodeDesc chain;
    // One turn fewer than the limit. With a limit of 4 this makes 3 parents and the innermost
    // node, 4 levels below the root, which still loads.
    for (int i = 0; i < kEffectMaxNodeDepth - 1; ++i) {
        NodeDesc parent;
        parent.children.push_back(chain);
        chain = parent;
    }
    f.root.children.push_back(chain);
    EffectData* e = create(write_effect_file(f));
    ASSERT_NE(e, nullptr);
    e->release();
}

// Every kind of every parameter, a few at a time, read back to a value that only that kind holds.
TEST(EffectFileNodes, EveryParameterKindReadsItsData) {
    // Version 4 has the renderer block but no scaling, version 9 adds scaling, and version 13 has
    // all the gates open.
    for (int32_t v : {4, 9, 13}) {
        for (int32_t k = 0; k <= 6; ++k) {
            SCOPED_TRACE(testing::Message() << "version " << v << " kind " << k);
            FileDesc f = full_file(v);
            // Touches the root's direct children only; the sprite nested under the last child
            // keeps its curve kinds.
            for (NodeDesc& n : f.root.children) {
                n.translation_kind = k;
                n.rotation_kind = k;
                n.scale_kind = k;
                n.force_kind = k;
                n.location_kind = k;
                n.uv_kind = k;
                // Ribbon and ring colours refuse kinds above 2, as the damage test shows, so they
                // are capped: k = 5 becomes 2. Track and sprite colours take k as it is.
                n.colour.kind = n.type == kEffectNodeRibbon ? std::min(k, 2) : k;
                n.view_angle.kind = k;
                n.edge1.kind = k;
                n.centre_ratio.kind = k;
                for (ColourDesc& c : n.ring_colours) c.kind = std::min(k, 2);
                for (ColourDesc& c : n.track_colours) c.kind = k;
                n.track_sizes[0].kind = k;
                n.fade_in_kind = k;
                n.sound_kind = k;
                n.vertex_colour_kind = k;
            }
            const std::vector<uint8_t> bytes = write_effect_file(f);
            EffectData* e = create(bytes);
            ASSERT_NE(e, nullptr);
            const float m = 2.0f;
            // Scale expected for lengths: 1 in version 4, 2 in versions 9 and 13. A stored
            // velocity of 7 therefore reads as 7 or 14.
            const float d = v >= 8 ? m : 1.0f;
            auto* sprite = static_cast<EffectNodeSprite*>(e->get_root()->get_child(0));
            const int32_t expected_translation = k == 0 ? 0 : k;
            // Kinds 4 to 6 have no check on translation data, but the file must still load and the
            // number must be kept. The fixed kind stays 0 because its value is not all zeros.
            EXPECT_EQ(sprite->translation.kind, expected_translation);
            if (k == 1) {
                EXPECT_FLOAT_EQ(sprite->translation.motion.velocity.max.x, 7.0f * d);
            }
            if (k == 2) {
                EXPECT_FLOAT_EQ(sprite->translation.easing.easing.b, 0.25f);
            }
            if (k == 3) {
                EXPECT_FLOAT_EQ(sprite->translation.curves->curves[1].key(2), 20.0f * d);
            }
            if (k == 2) {
                EXPECT_FLOAT_EQ(sprite->force.values[3], 4.0f * d);
            }
            if (k == 3) {
                // Axis rotation and uniform scale are compared without d, since magnification
                // applies to neither.
                EXPECT_FLOAT_EQ(sprite->rotation.axis_motion.acceleration.max, 3.0f);
            }
            if (k == 4) {
                EXPECT_FLOAT_EQ(sprite->rotation.axis_easing.end.min, 1.0f);
            }
            if (k == 5) {
                EXPECT_FLOAT_EQ(sprite->rotation.curves->curves[0].key(1), 10.0f);
            }
            if (k == 3) {
                EXPECT_FLOAT_EQ(sprite->scale.uniform_motion.velocity.min, 0.25f);
            }
            if (k == 4) {
                EXPECT_FLOAT_EQ(sprite->scale.uniform_easing.end.max, 3.0f);
            }
            if (k == 1) {
                EXPECT_FLOAT_EQ(sprite->generation_location.sphere.radius.min, 4.0f * d);
            }
            if (k == 2) {
                EXPECT_EQ(sprite->generation_location.model.sampling, 1);
            }
            if (k == 1 && v >= 3) {
                EXPECT_FLOAT_EQ(sprite->renderer_common.uv.fixed[2], 0.5f);
            }
            if (k == 3 && v >= 3) {
                EXPECT_FLOAT_EQ(sprite->renderer_common.uv.scroll.speed.min.x, v >= 10 ? 0.25f : 0.5f);
            }
            if (k == 4 && v >= 3) {
                EXPECT_EQ(sprite->renderer_common.uv.size_curves->curves[1].key_count(), 3);
            }
            if (k == 1) {
                EXPECT_EQ(sprite->colour.random.max, 0xFFFFFFFFu);
            }
            if (k == 1) {
                EXPECT_EQ(sprite->colour.random_mode, v >= 4 ? 1 : 0);
            }
            // Kind 1 alone reads the four stored corner colours; any other kind leaves them opaque
            // white.
            EXPECT_EQ(sprite->vertex_colours[0], k == 1 ? 1u : 0xFFFFFFFFu);
            EXPECT_EQ(sprite->sound.kind, k);
            auto* ring = static_cast<EffectNodeRing*>(e->get_root()->get_child(2));
            if (k == 1) {
                EXPECT_FLOAT_EQ(ring->view_angle.random.max, 0.0f);
            }
            if (k == 2) {
                EXPECT_FLOAT_EQ(ring->edge1.easing.start.max.x, 0.0f);
            }
            if (k == 0) {
                EXPECT_FLOAT_EQ(ring->centre_ratio.fixed, 0.0f);
            }
            auto* track = static_cast<EffectNodeTrack*>(e->get_root()->get_child(4));
            // The size is read for the fixed kind only. Other kinds leave 0, and the load still
            // has to find the right place for the records that follow.
            EXPECT_FLOAT_EQ(track->size_front.value, k == 0 ? 1.0f * d : 0.0f);
            if (k == 2) {
                EXPECT_EQ(track->colours[0].end.min, 0x44444444u);
            }
            e->release();
        }
    }
}
