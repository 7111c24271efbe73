/*
 * Checks clip blending, playback start and the script bindings against values worked out by hand.
 * A blend folds its entries in order, moving a running value towards an entry's value by that
 * entry's weight; samples are taken at phase x entry duration x direction. The C++ tests fill the
 * entries directly, while the script tests reach the same types through Lua. The clip table
 * registry is static, so the test that fills it clears it before and after.
 */
#include "script/modules/clip_player.h"

#include <gtest/gtest.h>

#include <string>

#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "tests/script/modules/clip_fixtures.h"
#include "tests/support/script_fixture.h"

namespace {

// Four clips in a table; clip i's joints translate by (i + 1) x time along x.
struct ClipSet {
    // Name order fixes the record index: walk 0, run 1, turn 2, stop 3. The event tests rely on
    // "turn" having no events.
    ClipTableBlob table = ClipTableBlob::named({"walk", "run", "turn", "stop"});
    // The clips are built in place in the array, so the `this` they store is their final address.
    // A copied ClipSet would still point at the first set's clips.
    ScriptedClip clips[4] = {ScriptedClip(1, {{0.5f, "step"}, {1.5f, "step"}}, 10), ScriptedClip(2, {{0.25f, "step"}}),
                             ScriptedClip(3), ScriptedClip(4, {{3.0f, "step"}})};
    ClipSet() {
        for (int i = 0; i < 4; ++i) table.table()->records()[i].data = clips[i].data();
    }
    const ClipTable* t() { return table.table(); }
};

// Leaves `blend.count` alone, so a test can place entries beyond the count. The clip hash becomes
// 0 and is filled in afterwards where a name is needed.
void set_entry(ClipPlayer& p, int i, int16_t clip, int16_t direction, float weight, float duration) {
    p.blend.entries.entries[i] = ClipWeight{0, clip, direction, weight, duration};
}

TEST(ClipPlayer, NewPlayerIsEmpty) {
    ClipPlayer p;
    EXPECT_EQ(p.clip_index, -1);
    EXPECT_EQ(p.rate, 1.0f);
    EXPECT_EQ(p.options.mode, 2);
    EXPECT_EQ(p.options.variant, 0);
    EXPECT_EQ(p.blend.count, 0);
    EXPECT_EQ(p.keys.count, 0);
    EXPECT_EQ(p.keys.capacity, 12);
    EXPECT_EQ(p.values.count, 0);
    ClipSet s;
    const QuatTransform id = p.sample_joint(s.t(), "hand", 0.5f);
    EXPECT_EQ(id.rotation[3], 1.0f);
    EXPECT_EQ(id.translation[0], 0.0f);
    EXPECT_EQ(id.scale[0], 1.0f);
}

TEST(ClipPlayer, ParameterKeysCompareUnsigned) {
    ClipPlayer p;
    const uint32_t high = 0x80000001u;
    ASSERT_TRUE(p.add_param_key(high));
    ASSERT_TRUE(p.add_param_key(5));
    ASSERT_TRUE(p.add_param_key(7));
    EXPECT_EQ(p.keys.slots[0], 5u);
    EXPECT_EQ(p.keys.slots[2], high);  // the top bit set sorts after small keys
    p.set_param_float(high, 2.5f);
    p.set_param_int(7, -3);
    p.set_param_float(6, 9.0f);  // absent: ignored
    EXPECT_EQ(p.get_param_float(high), 2.5f);
    EXPECT_EQ(p.get_param_int(7), -3);
    EXPECT_EQ(p.find_param(6), -1);
    EXPECT_EQ(p.keys.count, 3);
    // Three keys are in, and these nine make 12. Key 1 is new, so its refusal comes from the full
    // array, not from a duplicate.
    for (uint32_t k = 100; k < 109; ++k) EXPECT_TRUE(p.add_param_key(k));
    EXPECT_FALSE(p.add_param_key(1));  // twelve is the capacity
}

TEST(ClipPlayer, JointSampleFoldsEntriesByWeightAtTheirOwnTimes) {
    ClipSet s;
    ClipPlayer p;
    p.blend.count = 2;
    set_entry(p, 0, 0, 1, 1.0f, 2.0f);   // clip 0 at 0.5 x 2 = 1: x = 1
    set_entry(p, 1, 1, -1, 0.25f, 4.0f);  // clip 1 at 0.5 x 4 x -1 = -2: x = -4
    set_entry(p, 2, 2, 1, 1.0f, 1.0f);   // beyond the count: left out
    const QuatTransform t = p.sample_joint(s.t(), "Hand", 0.5f);
    // The running value is 1 after entry 0 and moves a quarter of the way to -4, which gives
    // -0.25.
    EXPECT_FLOAT_EQ(t.translation[0], 1.0f + (-4.0f - 1.0f) * 0.25f);
    ASSERT_FALSE(s.clips[0].joint_queries.empty());
    EXPECT_EQ(s.clips[0].joint_queries.back().first, pose_joint_hash("hand"));
    EXPECT_TRUE(s.clips[2].joint_queries.empty());

    // An entry naming no record is skipped rather than read.
    set_entry(p, 1, 99, 1, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(p.sample_joint(s.t(), "hand", 0.5f).translation[0], 1.0f);
}

TEST(ClipPlayer, VectorFoldRunsOverAllSixEntries) {
    ClipSet s;
    ClipPlayer p;
    p.blend.count = 1;
    set_entry(p, 0, 0, 1, 0.5f, 2.0f);  // kind A of clip 0 at time 1: x = 1; folded from zero by 0.5
    set_entry(p, 3, 2, 1, 1.0f, 1.0f);  // an unused entry still folds: clip 2 at time 1, kind B: x = 6
    float v[4];
    // Kind 1 doubles the values. Entry 0 samples time 1 x 2 = 2 and gives 4, folded from zero by
    // half to 2; entry 3 at weight 1 then replaces that with 2 x 3 x 1 = 6, although the count is
    // 1.
    p.sample_vector(1, s.t(), "hand", 1.0f, v);
    EXPECT_FLOAT_EQ(v[0], 6.0f);
    set_entry(p, 3, 2, 1, 0.0f, 1.0f);  // weight 0 leaves the value
    p.sample_vector(0, s.t(), "hand", 1.0f, v);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
}

TEST(ClipPlayer, MotionSpeed) {
    ClipSet s;
    ClipInstance* r = s.table.table()->records();
    r[0].speed_a = 30;
    r[0].direction_a = 32768;  // angle 0: (0, 1)
    r[1].speed_a = 10;
    r[1].direction_a = 32768 + 16384;  // a quarter turn: (-1, 0)
    ClipPlayer p;
    p.blend.count = 1;
    set_entry(p, 0, 0, 1, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(p.motion_speed(0, s.t()), 30 * kClipSpeedUnit);
    p.blend.count = 2;
    set_entry(p, 1, 1, 1, 0.5f, 1.0f);
    // m = (0, 3) folded half way to (-1, 0): (-0.5, 1.5).
    EXPECT_NEAR(p.motion_speed(0, s.t()), std::sqrt(0.25f + 2.25f), 1e-5f);
    p.blend.count = 0;
    EXPECT_NEAR(p.motion_speed(0, s.t()), 3.0f, 1e-5f);  // an empty blend yields entry 0's vector
}

TEST(ClipPlayer, EventPhaseReusesTheEarlierTimeWhenALaterClipLacksTheEvent) {
    ClipSet s;
    ClipPlayer p;
    p.blend.count = 3;
    set_entry(p, 0, 0, 1, 1.0f, 2.0f);  // "step" at 0.5: phase 0.25
    set_entry(p, 1, 2, 1, 0.5f, 4.0f);  // no event: w stays 0.5, 0.5 / 4 = 0.125
    set_entry(p, 2, 1, 1, 1.0f, 1.0f);  // "step" at 0.25: 0.25
    float phase = 0;
    ASSERT_TRUE(p.event_phase(s.t(), "STEP", nullptr, &phase));
    EXPECT_FLOAT_EQ(phase, 0.25f);
    p.blend.count = 2;
    ASSERT_TRUE(p.event_phase(s.t(), "step", nullptr, &phase));
    EXPECT_FLOAT_EQ(phase, 0.25f + (0.125f - 0.25f) * 0.5f);
    // `from` is a phase of entry 0, so 0.5 x duration 2 starts the search past the step at 0.5.
    const float from = 0.5f;  // from 1 s into clip 0: the second step, 1.5 / 2
    p.blend.count = 1;
    ASSERT_TRUE(p.event_phase(s.t(), "step", &from, &phase));
    EXPECT_FLOAT_EQ(phase, 0.75f);
    EXPECT_FALSE(p.event_phase(s.t(), "jump", nullptr, &phase));
    // With no earlier time to fall back on, a missing event in entry 0 fails the whole query,
    // unlike the same gap in entry 1 above.
    set_entry(p, 0, 2, 1, 1.0f, 1.0f);
    EXPECT_FALSE(p.event_phase(s.t(), "step", nullptr, &phase));  // entry 0's clip lacks it
}

TEST(ClipPlayer, SweepSamplesEvenlyAndIsCapped) {
    ClipSet s;
    const char* names[] = {"root", "hand"};
    const int16_t parents[] = {-1, 0};
    Pose* pose = Pose::create(NameArg("p"), 2, names, parents, nullptr, false);
    ClipPlayer p;
    p.blend.count = 1;
    // The blend's duration sets the number of samples, while entry 0's duration of 2 sets the clip
    // times. Sample i lies at phase i / 5, so sample 1 reads time 0.4.
    p.blend.duration = 0.5f;
    set_entry(p, 0, 0, 1, 1.0f, 2.0f);
    QuatTransform out[8];
    EXPECT_EQ(p.sweep_joint(s.t(), "hand", pose, out, 8), 5);  // 10 samples per unit x 0.5
    EXPECT_FLOAT_EQ(out[1].translation[0], 0.2f * 2.0f);
    p.blend.override_set = 1;
    // The override replaces the duration while the flag is set. 1e9 x 10 samples is beyond a
    // 32-bit int, so the count has to be capped.
    p.blend.duration_override = 1e9f;
    EXPECT_EQ(p.sweep_joint(s.t(), "hand", pose, out, 8), kMaxSweepSamples);
    // Zero is a real override while the flag is set: it yields no samples rather than falling back
    // to 0.5.
    p.blend.duration_override = 0.0f;
    EXPECT_EQ(p.sweep_joint(s.t(), "hand", pose, out, 8), 0);
    Pose::free(pose);
}

// A library whose one clip object resolves every name to "<name>_v<variant>" and records calls.
struct TestClipObject : ClipObject {
    // `resolved` has to be a member because `resolve_name` returns a pointer into it, which holds
    // until the string is changed or destroyed.
    std::string resolved, started, attached_rig_object;
    ClipStartOptions seen{};
    const char* resolve_name(const char* name, const ClipStartOptions& o) override {
        seen = o;
        resolved = std::string(name) + "_alt";
        return resolved.c_str();
    }
    bool start(const char* r, ClipPlayer* player, uintptr_t, const ClipStartOptions&, float) override {
        started = r;
        // Leaves a key behind, which shows that the player empties its keys before this call and
        // not after it.
        player->add_param_key(3);
        return true;
    }
    void attach(RigAsset*, const ClipGroupTable*, const ClipTable*, void* rig_object, ClipPlayer*, uintptr_t) override {
        attached_rig_object = rig_object ? static_cast<const char*>(rig_object) : "";
    }
};
struct TestLibrary : ClipLibrary {
    TestClipObject object;
    ClipObject* clip_for(uint32_t) override { return &object; }
};
struct TestRig : RigAsset {
    mutable uint32_t asked = 0;
    // Gives key 7 for any hash, and `key_to_object` answers null for other keys, so "rig object"
    // reaching `attach` shows that the key was passed on.
    int32_t name_to_key(uint32_t hash) const override {
        asked = hash;
        return 7;
    }
    void* key_to_object(int32_t key) const override { return key == 7 ? const_cast<char*>("rig object") : nullptr; }
    const unsigned char* blob() const override { return nullptr; }
};

TEST(ClipPlayer, StartResolvesTheNameAndAttachesThroughTheRig) {
    TestLibrary library;
    TestRig rig;
    GroupBlob groups({{"other", false, {}}, {"jog_alt", false, {}}});
    ClipPlayer p;
    p.add_param_key(1);
    // "Jog" becomes "Jog_alt", whose case-folded hash matches the second group; with "other"
    // first, the expected index 1 differs from the first position.
    ASSERT_TRUE(p.start("Jog", &library, &rig, groups.table(), nullptr, 1.5f));
    EXPECT_EQ(library.object.started, "Jog_alt");
    EXPECT_EQ(p.clip_hash, clip_name_hash("jog_alt"));
    EXPECT_EQ(p.clip_index, 1);  // the group position (no variants)
    EXPECT_EQ(p.rate, 1.5f);
    EXPECT_EQ(library.object.seen.mode, 2);
    EXPECT_EQ(p.keys.count, 1);  // emptied, then filled by the clip's start
    EXPECT_EQ(p.keys.slots[0], 3u);
    EXPECT_EQ(rig.asked, clip_name_hash("jog_alt"));
    EXPECT_EQ(library.object.attached_rig_object, "rig object");
}

class ClipPlayerScript : public ScriptFixture {};

TEST_F(ClipPlayerScript, WeightArrayIteratesSixEntries) {
    run(R"(
        local a = ClipWeightArray()
        assert(a.count == 6)
        local n = 0
        for i, w in a:iterate() do n = n + 1; assert(i == n and w.weight == 0) end
        assert(n == 6)
        assert(#a.values == 6)
        local p = ClipPlayer()
        assert(p.count == 0 and p.first == nil and p.duration == 0)
        p:set_param_float(5, 1)
        assert(p:get_param_float(5) == 0)
    )");
    EXPECT_NE(run_error("ClipWeightArray():get(7)").find("index 1 to 6"), std::string::npos);
    EXPECT_NE(run_error("ClipPlayer():sample_joint(ClipWeightArray(), 'x', 0)").find("ClipTable"), std::string::npos);
}

// The first line of a script error: the message, without the stack traceback.
std::string first_line(const std::string& error) { return error.substr(0, error.find('\n')); }

// The weight array's script vocabulary: six positions, each checked before the weight is read;
// weights go in and come out as copies; the step past the end gives nil.
TEST_F(ClipPlayerScript, WeightArrayPositionsErrorsAndCopies) {
    run("a = ClipWeightArray() w = ClipWeight() w.direction = 3");
    // In a colon call the argument numbers leave out the receiver, so the position is #1; in the
    // dot call the receiver itself is #1. The iterator is called without a name, which Lua reports
    // as '?'.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"a:get(0)", "test:1: bad argument #1 to 'get' (index 1 to 6 expected)"},
        {"a:at(7)", "test:1: bad argument #1 to 'at' (index 1 to 6 expected)"},
        {"a:get('x')", "test:1: bad argument #1 to 'get' (number expected, got string)"},
        {"a:set(7, w)", "test:1: bad argument #1 to 'set' (index 1 to 6 expected)"},
        {"a:set(7, 5)", "test:1: bad argument #1 to 'set' (index 1 to 6 expected)"},
        {"a:set(1, 5)", "test:1: bad argument #2 to 'set' (ClipWeight expected, got number)"},
        {"ClipWeightArray.get(w, 1)", "test:1: bad argument #1 to 'get' (ClipWeightArray expected, got ClipWeight)"},
        {"select(1, a:iterate())(a, 'x')", "test:1: bad argument #2 to '?' (number expected, got string)"},
    };
    for (const auto& k : cases) EXPECT_EQ(first_line(run_error(k.code)), k.error) << k.code;
    // Position 2 keeps direction 3: changing `w` afterwards touches the script's own object, and
    // the 5 goes into a copy that `get` returned.
    run("a:set(2, w) w.direction = 4 a:get(2).direction = 5");
    // The step function takes the previous position and gives the next one with its weight, so 1
    // leads to 2. After 6 it gives a single nil; -1 leads to 0, outside the array, and gives nil
    // rather than an error.
    const struct {
        const char* expression;
        const char* value;
    } values[] = {
        {"a:get(2).direction", "3"},
        {"a.values[2].direction", "3"},
        {"a:get(1).direction", "0"},
        {"a.count", "6"},
        {"#a.values", "6"},
        {"select('#', select(1, a:iterate())(a, 6))", "1"},
        {"select(1, a:iterate())(a, 6)", "nil"},
        {"select(1, a:iterate())(a, -1)", "nil"},
        {"select(1, a:iterate())(a, 1)", "2"},
        {"select(2, select(1, a:iterate())(a, 1)).direction", "3"},
        {"type(a.append)", "nil"},
        {"type(a.insert)", "nil"},
        {"type(a.clear)", "nil"},
    };
    for (const auto& v : values) EXPECT_EQ(text(v.expression), v.value) << v.expression;
}

TEST_F(ClipPlayerScript, PlayerEntriesAndTableQueriesFromScripts) {
    ClipSet s;
    ClipTableRegistry::clear();
    ClipTableRegistry::add_table(s.t());
    ClipPlayer player;
    player.blend.count = 2;
    set_entry(player, 0, 0, 1, 1.0f, 2.0f);
    // `set_entry` wrote hash 0, but `clip_name` depends on the hash, which the registry turns into
    // a name through the table added above.
    player.blend.entries.entries[0].clip_hash = clip_name_hash("walk");
    set_entry(player, 1, 1, -1, 0.5f, 4.0f);
    LuaBinding::push_object(L, &g_clip_player_class.descriptor, &player);
    lua_setglobal(L, "player");
    LuaBinding::push_object(L, &g_clip_table_class.descriptor, s.t());
    lua_setglobal(L, "clips");
    // The step phases 0.5 / 2 = 0.25 and 0.25 / 4 = 0.0625 fold by 0.5 to 0.15625; binary floats
    // hold these exactly, so == works. The speed is 0 because the blob's records start zeroed.
    run(R"(
        assert(player.count == 2)
        assert(player.first.clip_name == "walk", player.first.clip_name)
        assert(player.second.direction == -1)
        assert(player.third == nil)
        assert(player:event_phase("step", clips) == 0.15625)
        assert(player:event_phase("jump", clips) == nil)
        assert(player:motion_speed_a(clips) == 0)
    )");
    EXPECT_NE(text("player.first:describe()").find("walk"), std::string::npos);
    // The registry would otherwise keep a pointer to the table, which dies with `s` at the end of
    // the test.
    ClipTableRegistry::clear();
}

}  // namespace

namespace {

TEST_F(ClipPlayerScript, GroupIndexPicksVariantsByName) {
    GroupBlob g({{"attack", true, {{1, 4}, {2, 5}}}, {"idle", false, {}}});
    LuaBinding::push_object(L, &g_clip_group_table_class.descriptor, g.table());
    lua_setglobal(L, "groups");
    // Variant 3 of "attack" wraps: 3 mod 2 = 1 picks the second variant, clip 5. "idle" has no
    // variants, so its group position 1 is the result. Writing 7 and 2 in between means that -1
    // can't be left over from an earlier step.
    run(R"(
        local i = ClipGroupIndex()
        assert(i.index == -1)
        assert(i:set(groups, 3, "ATTACK") and i.index == 5)
        assert(i:set(groups, 0, "idle") and i.index == 1)
        assert(not i:set(groups, 0, "missing") and i.index == -1)
        i.index = 7
        assert(not i:set(groups, 0, "") and i.index == -1)
        i.index = 2
        i:clear()
        assert(i.index == -1)
    )");
    EXPECT_NE(run_error("ClipGroupIndex():set(ClipWeightArray(), 0, 'x')").find("ClipGroupTable"), std::string::npos);
}

}  // namespace
