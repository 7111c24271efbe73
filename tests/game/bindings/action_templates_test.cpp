// Clip references, rotation and angle packing, tag-mask relations and the action template loader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/clips/anim_clip.h"
#include "game/bindings/action_templates.h"
#include "game/bindings/clip_ref.h"
#include "game/bindings/template_relation.h"
#include "game/sim/anim/shape_volume.h"
#include "game/bindings/tunables_record.h"
#include "game/data/tags/shared_name_sets.h"
#include "game/data/tags/tag_number.h"
#include "game/sim/anim/clip_set_registry.h"
#include "game/sim/anim/sim_nodes.h"
#include "game/types/int_hash_set.h"
#include "script/modules/key_joints.h"
#include "script/hosting/data_blob.h"
#include "script/modules/clip_player.h"
#include "tests/support/script_fixture.h"
#include "tests/game/bindings/template_fixtures.h"

namespace {

// Checks how an action template blob becomes a list of templates, from the packing of single
// values up to use from Lua. The first tests pin the rotation and angle codes, name hashes and
// tag-mask relations that the loading tests then meet again in finished templates. Loading reads
// clips from a scripted library and weights from a statistics table, appends to the list, and
// registers a node under the template's key when it has end clips. Refused blobs leave list and
// registry empty, while unsupported items are skipped and counted in a report. The list must be
// constructed before a load and cleared afterwards.
void set4(float* out, float x, float y, float z, float w) {
    out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

uint32_t pack(float x, float y, float z, float w) {
    const float q[4] = {x, y, z, w};
    uint32_t out = 0;
    pack_rotation32(q, &out);
    return out;
}

// The words hold four sign bits on top (x in bit 31, w in bit 28) and three 9-bit angles below: A
// from bit 18, B from bit 9, C from bit 0. For no rotation, A is 0 and B and C are 511, so the low
// part is 511 << 9 | 511 = 0x3FFFF, and four set signs make it 0xF003FFFF.
TEST(RotationPacking, HandComputedWords) {
    const float s = std::sqrt(0.5f);
    struct Case {
        float q[4];
        uint32_t word;
    } cases[] = {
        {{0, 0, 0, 1}, 0xF003FFFFu},          // A 0; B, C the default (511); all four signs set
        {{-0.0f, -0.0f, -0.0f, 1}, 0xF003FFFFu},  // -0.0 counts as >= 0
        {{0, 0, 0, -1}, 0xE003FFFFu},         // w negative: bit 28 clear
        {{0, 0, s, s}, 0xF7FC01FFu},          // quarter turn about z: A 511, B 0, C default
        // Quarter turn about -x: A 511 (half of the right angle, truncated), B and C the default
        // (z and y vanish); the x sign clear: 0x70000000 | 511 << 18 | 511 << 9 | 511.
        {{-s, 0, 0, s}, 0x77FFFFFFu},
        // A NaN component packs its angle as 0 and its sign as negative (no undefined conversion).
        {{std::nanf(""), 0, 0, 1}, 0x7003FFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(pack(c.q[0], c.q[1], c.q[2], c.q[3]), c.word) << c.q[0] << " " << c.q[3];
}

// Compares component by component, so a decoder that returned -q would fail although it is the
// same rotation. The rows therefore mix signs, including a negative w.
TEST(RotationPacking, DecoderReadsThePackedRotationBack) {
    const float cases[][4] = {{0.1f, 0.2f, 0.3f, 0.927f}, {-0.5f, 0.5f, -0.5f, 0.5f}, {0.7f, -0.1f, 0.1f, -0.7f}, {0, 0.6f, 0.8f, 0}};
    for (const auto& raw : cases) {
        float n = 0;
        for (float v : raw) n += v * v;
        float q[4];
        // The rows are only roughly of unit length, so each is normalised before packing;
        // otherwise the length error would count against the 0.01 tolerance.
        for (int c = 0; c < 4; ++c) q[c] = raw[c] / std::sqrt(n);
        uint32_t w = 0;
        pack_rotation32(q, &w);
        float back[4];
        quat_unpack32(w).store(back);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(back[c], q[c], 0.01f) << "component " << c << " of " << raw[0];
    }
}

// The expected codes fit (angle + pi) / (2 pi) * 65535, truncated: angle 0 gives 32767.5, stored
// as 32767, and -pi / 2 gives 16383.75, stored as 16383. The second value sets the size of the
// angle, while the first decides only its sign.
TEST(PairAngle, CodesOfTheEdgeDirections) {
    struct Case {
        float p[2];
        uint32_t code;
    } cases[] = {
        {{-1, 1}, 32767},   // angle 0
        {{-1, -1}, 65535},  // pi (x < 0)
        {{0, -1}, 0},       // -pi (x >= 0)
        {{1, 0}, 16383},    // -pi / 2
        {{-1, 3}, 32767},   // y clamped to 1
    };
    for (const Case& c : cases) EXPECT_EQ(pack_pair_angle(c.p), c.code) << c.p[0] << "," << c.p[1];
}

TEST(ClipRefRecord, NameHashesAreCaseFoldedWithTheBasisForNoName) {
    ActionDefPart part{};
    clip_ref::set_clip_name(part, nullptr);
    // With no name, the hash is the FNV-1a starting value, not 0, so a hash of 0 does not stand
    // for a missing name.
    EXPECT_EQ(clip_ref::clip_hash(part), 0x811C9DC5u);
    clip_ref::set_clip_name(part, StringPool::instance().intern("A"));
    EXPECT_EQ(clip_ref::clip_hash(part), 0xE40C292Cu);  // FNV-1a of "a"
    // Only the hash is case-folded; the stored name keeps its capital.
    EXPECT_STREQ(clip_ref::clip_name(part)->c_str(), "A");
    clip_ref::release_names(part);
    EXPECT_EQ(clip_ref::clip_name(part), nullptr);
}

// ---- Relations.

ActionDef* new_def() {
    // Raw 16-byte aligned storage, with the object then built in place by construct. It has to go
    // back through free_def, because aligned new needs the delete with the same alignment.
    auto* d = static_cast<ActionDef*>(::operator new(sizeof(ActionDef), std::align_val_t{16}));
    return ActionDef::construct(d);
}
// Returns the storage without running any cleanup on the definition, so it suits definitions that
// were given masks only, not names or clips.
void free_def(ActionDef* d) { ::operator delete(d, std::align_val_t{16}); }

// Code 3 means no mask was hit. A hit on B gives 2 even when A is hit too, A without B gives 1,
// and C alone gives 2 again. The any3 result is true only in the row whose own tags match; a match
// in required or preferred alone leaves it false.
TEST(TemplateRelation, MaskBWinsThenAThenC) {
    TunablesRecord record;  // masks: A bit 1, B bits 8-11, C bit 31
    ActionDef* def = new_def();
    struct Case {
        Mask128 own, required, preferred, penalised;
        int32_t code;
        bool any3;
    } cases[] = {
        {Mask128{}, Mask128{}, Mask128{}, Mask128{}, 3, false},
        {Mask128::bit(1) | Mask128::bit(9), Mask128{}, Mask128{}, Mask128{}, 2, true},  // A and B: B first
        {Mask128{}, Mask128{}, Mask128::bit(31), Mask128{}, 2, false},               // only C
        {Mask128{}, Mask128::bit(1), Mask128{}, Mask128{}, 1, false},                // only A
        {Mask128{}, Mask128{}, Mask128{}, Mask128::bit(8) | Mask128::bit(1), 3, false},  // mask 3 takes no part
    };
    // One definition serves every row, so all four masks are rewritten each time and nothing
    // carries over from the row before.
    for (const Case& c : cases) {
        def->own_tags = c.own;
        def->required = c.required;
        def->preferred = c.preferred;
        def->penalised = c.penalised;
        EXPECT_EQ(classify_by_masks(record, *def), c.code);
        EXPECT_EQ(intersects_any3(record, *def), c.any3);
    }
    free_def(def);
}

// ---- Loading.

class TemplateLoad : public testing::Test {
protected:
    TunablesRecord tunables;
    // Registered nodes keep a pointer to this library as their context. Being declared before the
    // registry, it is destroyed after it.
    ScriptedClipLibrary library;
    ClipSetRegistry registry;
    ClipStatTable stats;
    TemplateLoadOptions options;
    ActionTemplateList list;
    TemplateLoadReport report;

    void SetUp() override {
        list.construct();
        stats.clear();
        // The options hold only a pointer, so the statistics added further down are seen by the
        // loader.
        options.clip_stats = &stats;
        ScriptedTemplateClip& run = library.add("run_in", 2.0f);
        // Over the clip's 2 seconds this root motion adds up to a displacement of (2, 4) and a
        // turn of 0.5 radians, the figures behind the motion codes checked later.
        run.vx = 1.0f, run.vy = 2.0f, run.turn = 0.25f;
        ScriptedTemplateClip& a = library.add("end_a", 1.0f);
        set4(a.end_position, 1, 0, 2, 0);
        set4(a.alt_position, 0, 1, 0, 0);
        ScriptedTemplateClip& f = library.add("finish", 1.5f);
        set4(f.end_position, 3, 0, 0, 0);
        set4(f.alt_position, 0, 3, 0, 0);
        const float s = std::sqrt(0.5f);
        // The same quarter turn about z as in the packing test, so the loaded part must hold the
        // same word, 0xF7FC01FF.
        set4(f.end_rotation, 0, 0, s, s);
        library.add("end_b", 0.75f, 1);  // the library record's flag: an alternate clip
        // Statistics are keyed by the lower-case name hash. The two values average 102, and 102 /
        // 255 gives a weight of 0.4.
        stats.set(fnv1a_lower("end_a"), 51);
        stats.set(fnv1a_lower("finish"), 153);
    }
    // Runs after each test, including one that an ASSERT ended early, so the list's contents are
    // given back either way.
    void TearDown() override { list.clear(); }

    // One item covering three kinds of clip. The first tag list ends up in own_tags and the third
    // in preferred, and the second is left empty. "finish" also carries two leaf clips, one plain
    // and one flagged as an alternate, so that main and alternate clips get paired.
    static std::vector<TestBlobEntry> swing_items() {
        return {template_item("swing",
                              {sub_item("a0", kClipKindNames[0]), sub_item("run_in", kClipKindNames[1]),
                               sub_item("finish", kClipKindNames[4], {leaf("end_a"), leaf("end_b")})},
                              {{TAG_TEXT(Bowler), "not_a_tag"}, {}, {TAG_TEXT(High)}})};
    }
    bool load(const TemplateBlob& blob) {
        return list.load_from_bytes(options, tunables, library, registry, blob.data(), blob.size(), &report);
    }
};

void expect_decoded(uint32_t word, float x, float y, float z) {
    float v[4];
    decode_anchor_word(word, v);
    EXPECT_NEAR(v[0], x, 8.0f / 511);
    EXPECT_NEAR(v[1], y, 8.0f / 1023);
    EXPECT_NEAR(v[2], z, 8.0f / 1023);
}

// Follows one item through the whole load: tags, clip buckets, the codes of each kind, the
// template's averages, and the registered node.
TEST_F(TemplateLoad, ItemBecomesTemplateWithBucketsCodesEndOffsetsAndNode) {
    TemplateBlob blob(swing_items());
    ASSERT_TRUE(load(blob));
    ASSERT_EQ(list.count, 1);
    ActionDef& t = list.items[0];
    EXPECT_STREQ(t.key->c_str(), "swing");
    EXPECT_EQ(list.find(StringPool::instance().intern("swing")), &t);
    EXPECT_TRUE(t.own_tags.test_bit(1));
    EXPECT_EQ(t.own_tags.words[0], 2u);  // the unknown name adds nothing
    EXPECT_TRUE(t.preferred.test_bit(20));
    EXPECT_EQ(t.buckets[0].count, 1);
    EXPECT_EQ(t.buckets[1].count, 1);
    ASSERT_EQ(t.buckets[4].count, 2);

    // Kind 0: only the name and its hash.
    const ActionDefPart& a0 = t.buckets[0].parts[0];
    EXPECT_EQ(clip_ref::clip_hash(a0), fnv1a_lower("a0"));
    EXPECT_EQ(clip_ref::get<uint16_t>(a0, clip_ref::kDisplacement2), 0);

    // Kind 1: the motion codes of a root moving (1, 2) per second and turning 0.25 per second.
    const ActionDefPart& run = t.buckets[1].parts[0];
    EXPECT_EQ(run.kind(), 1);
    EXPECT_FLOAT_EQ(clip_ref::clip_length(run), 2.0f);
    EXPECT_EQ(clip_ref::get<uint16_t>(run, clip_ref::kDisplacement1), 0x7F7F);  // no displacement
    EXPECT_EQ(clip_ref::get<uint16_t>(run, clip_ref::kTurn1), 32767);          // no turn
    // The high byte holds the 4 and stops at 255. The low byte holds the 2 as 0xBF = 191, which is
    // 64 above the 127 that stands for no displacement.
    EXPECT_EQ(clip_ref::get<uint16_t>(run, clip_ref::kDisplacement2), 0xFFBF);  // a = 4 clamped, b = 2
    // (0.5 + pi) / (2 pi) * 65535 is about 37982.6, truncated, the same scale as the pair angles.
    EXPECT_EQ(clip_ref::get<uint16_t>(run, clip_ref::kTurn2), 37982);          // +0.5 rad
    EXPECT_EQ(clip_ref::get<uint8_t>(run, clip_ref::kLengthCode), 63);

    // Kind 4: end_a as main; end_b is an alternate clip, so "finish" is main and end_b alternate.
    const ActionDefPart& e0 = t.buckets[4].parts[0];
    const ActionDefPart& e1 = t.buckets[4].parts[1];
    EXPECT_STREQ(clip_ref::clip_name(e0)->c_str(), "end_a");
    EXPECT_EQ(clip_ref::alternate_name(e0), nullptr);
    EXPECT_STREQ(clip_ref::clip_name(e1)->c_str(), "finish");
    EXPECT_STREQ(clip_ref::alternate_name(e1)->c_str(), "end_b");
    EXPECT_FLOAT_EQ(clip_ref::alternate_length(e1), 0.75f);
    expect_decoded(clip_ref::get<uint32_t>(e0, clip_ref::kEndOffset), 1, 0, 2);
    expect_decoded(clip_ref::get<uint32_t>(e1, clip_ref::kEndOffset), 3, 0, 0);
    EXPECT_EQ(clip_ref::get<uint32_t>(e1, clip_ref::kEndRotation), 0xF7FC01FFu);
    EXPECT_EQ(library.clips["finish"].joint_times.front(), 1.5f);  // sampled at the clip's length
    // The length is read by its byte offset in the template; copying the bytes avoids reading a
    // float through a pointer of another type.
    float kind4_length;
    std::memcpy(&kind4_length, reinterpret_cast<const unsigned char*>(&t) + kKind4LengthOffset, 4);
    EXPECT_FLOAT_EQ(kind4_length, 0.75f);  // the latest kind-4 clip's alternate
    // (1, 0, 2) and (3, 0, 0) average to (2, 0, 1). The sum is divided by two, so the alternate
    // clip end_b does not count as a third position.
    expect_decoded(t.reference_word, 2, 0, 1);  // mean of the plain end positions
    expect_decoded(t.anchor_word, 0, 2, 0);     // mean of the alternate ones
    // Only the two main end clips enter the mean: (51 + 153) / 2 = 102.
    EXPECT_NEAR(t.weight, (51 + 153) / 2.0f / 255.0f, 1e-6f);

    // The node is found by the hash of the template's key, not by a clip name.
    SampleClipNode* node = registry.find(fnv1a_lower("swing"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type_id(), 0xC0F24FA6u);
    EXPECT_STREQ(node->name->c_str(), "swing");
    EXPECT_EQ(node->context, &library);
    EXPECT_EQ(node->priority, 127);
    EXPECT_EQ(node->layers.sample_hashes[0], fnv1a_lower("end_a"));
    EXPECT_EQ(node->layers.sample_hashes[1], fnv1a_lower("finish"));
    // The samples are the main end clips in bucket order. The alternate end_b gets no slot, so the
    // third stays 0.
    EXPECT_EQ(node->layers.sample_hashes[2], 0u);
    // Neither run_in nor end_b has an entry in the statistics, yet nothing is reported: here only
    // the main end clips are looked up.
    EXPECT_EQ(report.missing_stats, 0);
    // Record mask A (tag 1 by default) shares the template's own tag 1 and mask B (tags 8-11) none:
    // relation 1, so the shape builder extrudes the two end positions both ways.
    EXPECT_EQ(SetupMesh::point_count(t.setup), 4);
}

// Clips of kind 0 contribute just their names, even when the library and the statistics know them,
// as they do end_a.
TEST_F(TemplateLoad, OnlyKindZeroGivesNoCodesNoOffsetsNoNode) {
    TemplateBlob blob({template_item("idle", {sub_item("run_in", kClipKindNames[0]), sub_item("end_a", kClipKindNames[0])})});
    ASSERT_TRUE(load(blob));
    ASSERT_EQ(list.count, 1);
    const ActionDef& t = list.items[0];
    EXPECT_EQ(t.buckets[0].count, 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(clip_ref::get<uint32_t>(t.buckets[0].parts[i], clip_ref::kEndOffset), 0u);
        EXPECT_FLOAT_EQ(clip_ref::clip_length(t.buckets[0].parts[i]), 0.0f);
    }
    const float zero[4] = {0, 0, 0, 0};
    // The template's words hold the encoded zero vector, so they are compared with that encoding
    // and not with a literal 0.
    EXPECT_EQ(t.reference_word, PackedVector::encode(zero, kEndOffsetScale));
    EXPECT_EQ(t.anchor_word, t.reference_word);
    // With no clip to average the weight must be a plain 0; dividing 0 by 0 would give NaN and
    // fail this comparison.
    EXPECT_EQ(t.weight, 0.0f);  // no clip counted
    EXPECT_EQ(registry.count(), 0);
}

// One faulty entry must not cost the rest of the item: each problem raises its own counter, and
// the usable clips are still loaded.
TEST_F(TemplateLoad, UnsupportedItemsAreSkippedAndReported) {
    std::vector<TestBlobEntry> many;
    // Ten clips for a bucket that keeps nine, so the tenth is dropped and reported once as a full
    // bucket.
    for (int i = 0; i < 10; ++i) many.push_back(sub_item("k" + std::to_string(i), kClipKindNames[0]));
    many.push_back(sub_item("no_kind", ""));
    many.push_back(sub_item("odd", "Sideways"));
    many.push_back(sub_item("unlisted", kClipKindNames[2]));  // a counted clip the statistics lack
    // An item with an empty name is dropped together with its clips, which is why only "crowded"
    // reaches the list.
    TemplateBlob blob({template_item("", {sub_item("x", kClipKindNames[0])}), template_item("crowded", many)});
    ASSERT_TRUE(load(blob));
    ASSERT_EQ(list.count, 1);
    EXPECT_STREQ(list.items[0].key->c_str(), "crowded");
    EXPECT_EQ(list.items[0].buckets[0].count, 9);
    EXPECT_EQ(list.items[0].buckets[2].count, 1);
    EXPECT_EQ(report.unnamed_items, 1);
    EXPECT_EQ(report.full_buckets, 1);
    EXPECT_EQ(report.missing_kinds, 1);
    EXPECT_EQ(report.unknown_kinds, 1);
    EXPECT_EQ(report.missing_stats, 1);
    EXPECT_EQ(list.items[0].weight, 0.0f);
}

// Tries a blob cut to half its size and a full-size one with a damaged header. Both must be
// refused before anything is added to the list or the registry.
TEST_F(TemplateLoad, BadBlobIsRefusedWhole) {
    TemplateBlob blob(swing_items());
    EXPECT_FALSE(list.load_from_bytes(options, tunables, library, registry, blob.data(), blob.size() / 2, &report));
    // Damage goes into a copy, and 64-bit words keep the data aligned as the loader receives it
    // elsewhere.
    std::vector<uint64_t> broken(blob.aligned->words);
    // Close to the largest 32-bit value, so a bounds check that added a size to this offset in
    // signed 32-bit arithmetic could overflow and let it through.
    reinterpret_cast<int32_t*>(broken.data())[5] = 0x7FFFFFF0;  // entry table far outside
    EXPECT_FALSE(list.load_from_bytes(options, tunables, library, registry, broken.data(), blob.size(), &report));
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(registry.count(), 0);
}

// Loading appends: one template plus two gives three, even though "swing" occurs twice. The
// registry works the other way and keeps the node it already has for a name.
TEST_F(TemplateLoad, SecondLoadKeepsTheFirstAndTheRegisteredNode) {
    TemplateBlob first(swing_items());
    ASSERT_TRUE(load(first));
    SampleClipNode* node = registry.find(fnv1a_lower("swing"));
    TemplateBlob second({template_item("swing", {sub_item("end_b", kClipKindNames[4])}),
                         template_item("other", {sub_item("run_in", kClipKindNames[1])})});
    ASSERT_TRUE(load(second));
    ASSERT_EQ(list.count, 3);
    EXPECT_GE(list.capacity, 3);
    EXPECT_EQ(list.items[0].buckets[4].count, 2);  // the first template survived the reserve
    EXPECT_STREQ(list.items[2].key->c_str(), "other");
    EXPECT_EQ(registry.find(fnv1a_lower("swing")), node);
    // "other" has no end clip and so gets no node, and the second "swing" reuses the first one's,
    // which leaves one.
    EXPECT_EQ(registry.count(), 1);
    // With two templates under the same key, find returns the earlier one.
    EXPECT_EQ(list.find(StringPool::instance().intern("swing")), &list.items[0]);
}

// An empty blob counts as a successful load, and the list must not even reserve storage for it.
TEST_F(TemplateLoad, EmptyBlobLeavesTheListUnchanged) {
    TemplateBlob blob({});
    ASSERT_TRUE(load(blob));
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
}

// ---- Script classes.

class TemplateScript : public ScriptFixture {};

// Runs the same load from Lua, with the library and blob handed over as native objects and the
// rest created by the script.
TEST_F(TemplateScript, LoadFindIterateAndClear) {
    ScriptedClipLibrary library;
    library.add("end_a", 1.0f);
    TemplateBlob blob({template_item("swing", {sub_item("end_a", kClipKindNames[4])}), template_item("walk", {})});
    // The script receives the blob as a bare pointer with no size, so it is checked here, where
    // the size is still known.
    ASSERT_TRUE(data_blob_validate(blob.data(), blob.size()));
    LuaBinding::push_object(L, &g_clip_library_class.descriptor, &library);
    lua_setglobal(L, "library");
    LuaBinding::push_object(L, &g_data_blob_class.descriptor, blob.data());
    lua_setglobal(L, "blob");
    // The statistics are set under 'END_A' while the clip is called "end_a"; the weight of 10 /
    // 255 below shows that case does not matter.
    run("list = ActionTemplateList() registry = ClipSetRegistry() stats = ClipStatTable() stats:set('END_A', 10)"
        " list:load({clip_stats = stats}, TunablesRecord(), library, registry, nil, blob)");
    EXPECT_EQ(number("list:length()"), 2);
    // A missing name and a nil name both answer nil instead of raising an error.
    EXPECT_TRUE(truth("list:find('swing').key == 'swing' and list:find('nothing') == nil and list:find(nil) == nil"));
    EXPECT_TRUE(truth("registry:contains('SWING') and registry.count == 1"));
    EXPECT_NEAR(number("list:find('swing').weight"), 10.0 / 255.0, 1e-6);
    // Iteration counts from 1 as Lua does and follows load order; "walk" has no clips but is still
    // a template.
    run("names = '' for i, t in list:iterate() do names = names .. i .. t.key end");
    EXPECT_EQ(text("names"), "1swing2walk");
    EXPECT_EQ(number("list:" + std::string(kLuaClassSizeKey) + "()"), 24);
    run("list:clear()");
    EXPECT_EQ(number("list:length()"), 0);
    // A wrong argument must raise an error that names the expected type.
    EXPECT_NE(run_error("list:load({}, 1, library, registry, nil, blob)").find("TunablesRecord"), std::string::npos);
}

TEST_F(TemplateScript, ClipRefViewAndIntegerSet) {
    ActionDefPart part{};
    part.bytes[clip_ref::kKind] = 4;
    clip_ref::set_clip_name(part, StringPool::instance().intern("end_a"));
    const float pos[4] = {1, 0, 2, 0};
    clip_ref::put(part, clip_ref::kEndOffset, PackedVector::encode(pos, kEndOffsetScale));
    // This is the word for no rotation from the packing test, so w must read back as about 1.
    clip_ref::put(part, clip_ref::kEndRotation, 0xF003FFFFu);
    push_clip_ref(L, &part);
    lua_setglobal(L, "r");
    EXPECT_EQ(text("r.clip_name"), "end_a");
    EXPECT_TRUE(truth("r.kind == ActionKind." TAG_TEXT(Bowler)));
    EXPECT_NEAR(number("r.end_offset.z"), 2.0, 0.01);
    EXPECT_NEAR(number("r.end_rotation.w"), 1.0, 0.01);
    // The clip name can be read from a script but not assigned.
    EXPECT_NE(run_error("r.clip_name = 'x'").size(), 0u);
    clip_ref::release_names(part);

    IntHashSet set;
    set.construct();
    EXPECT_TRUE(set.insert(7));
    // Pushing a set gives the script a copy of its own, so the native address must differ while
    // the contents match.
    g_int_hash_set_class.descriptor.push(L, &g_int_hash_set_class.descriptor, &set);
    auto* copy = static_cast<IntHashSet*>(LuaBinding::to_native(L, &g_int_hash_set_class.descriptor, -1, nullptr));
    EXPECT_NE(copy, &set);
    EXPECT_TRUE(copy->contains(7));
    lua_pop(L, 1);
    // Pushing a null set leaves nil on the stack, which still has to be popped.
    g_int_hash_set_class.descriptor.push(L, &g_int_hash_set_class.descriptor, nullptr);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    // The second argument asks for one result to be left on the stack; it is read below and popped
    // at the end.
    run("return IntHashSet()", 1);
    const auto* made = static_cast<IntHashSet*>(LuaBinding::to_native(L, &g_int_hash_set_class.descriptor, -1, nullptr));
    EXPECT_EQ(made->empty_key, -1);
    EXPECT_EQ(made->capacity, 5);
    EXPECT_EQ(made->count, 0);
    lua_pop(L, 1);
}

}  // namespace
