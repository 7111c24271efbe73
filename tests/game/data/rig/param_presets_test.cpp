// Joint-offset and factor presets.
#include "tests/game/data/rig/rig_fixture.h"

class RigPresetTest : public RigTest {
protected:
    void SetUp() override {
        RigTest::SetUp();
        active.init(16, -1);
        out.init(-1);
        // Reference 100 units (1 pose unit) along x for arm and hand; "reach" 300 along x for arm
        // and 100 along y for hand; "lift" 500 along y for arm; "spare" names a joint the
        // reference lacks.
        ASSERT_EQ(load_presets(R"({
            {label = "reference", offsets = {{bone = "arm", offset = Float4ValueA(100, 0, 0, 0)},
                                             {bone = "hand", offset = Float4ValueA(100, 0, 0, 0)}}},
            {label = "reach", offsets = {{bone = "arm", offset = Float4ValueA(300, 0, 0, 0)},
                                         {bone = "hand", offset = Float4ValueA(100, 100, 0, 0)}},
             factors = {{id = 9, value = 0.5}, {id = 2, value = 0.25}}},
            {label = "lift", offsets = {{bone = "arm", offset = Float4ValueA(100, 500, 0, 0)}},
             factors = {{id = 2, value = 0.75}, {id = 5, value = 0.9}}},
            {label = "spare", offsets = {{bone = "head", offset = Float4ValueA(900, 0, 0, 0)},
                                         {bone = "nothing", offset = Float4ValueA(900, 0, 0, 0)}}}})"),
                  "");
        for (int j = 0; j < 6; ++j) std::memcpy(before[j], pose->local_matrix(j) + 12, 16);
    }
    void TearDown() override {
        active.release();
        active.destroy();
        out.release();
        RigTest::TearDown();
    }
    void activate(const char* name, float weight) {
        bool found = false;
        const int32_t slot = active.find_or_insert(NameArg(name), &found);
        ASSERT_GE(slot, 0);
        if (!found) active.key_at(slot) = StringPool::instance().intern(name);
        std::memcpy(active.value_at(slot), &weight, 4);
    }
    void apply() { set.presets.apply(pose, set.socket_offsets, active, out); }
    float moved(int joint, int axis) const { return pose->local_matrix(joint)[12 + axis] - before[joint][axis]; }

    NameHashMap active{};
    DynArray<80> out{};
    float before[6][4];
};

TEST_F(RigPresetTest, WeightScalesTheShiftFromTheReference) {
    const struct {
        float weight;
        float arm_x;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 2.0f}, {0.5f, 1.0f}};
    for (const auto& c : cases) {
        for (int j = 0; j < 6; ++j) std::memcpy(pose->local_matrix(j) + 12, before[j], 16);
        out.count = 0;
        pose->world_dirty = 0;
        activate("reach", c.weight);
        apply();
        EXPECT_NEAR(moved(kArm, 0), c.arm_x, 1e-6f) << c.weight;
        EXPECT_NEAR(moved(kHand, 1), c.weight, 1e-6f) << c.weight;
        EXPECT_FLOAT_EQ(pose->local_matrix(kArm)[15], before[kArm][3]);  // w kept
        // Touched joints are reported (and the pose marked) even with weight 0.
        ASSERT_EQ(out.count, 2) << c.weight;
        EXPECT_EQ(out.as<TouchedJoint>(0).joint, kArm);
        EXPECT_FLOAT_EQ(out.as<TouchedJoint>(0).local[12], pose->local_matrix(kArm)[12]);
        EXPECT_EQ(pose->world_dirty, 1);
    }
}

TEST_F(RigPresetTest, TwoPresetsOnOneJointAddAndReportItOnce) {
    activate("reach", 1.0f);
    activate("lift", 1.0f);
    activate("spare", 1.0f);    // its joints are not in the reference: unchanged
    activate("missing", 1.0f);  // neither kind of preset: ignored
    apply();
    EXPECT_NEAR(moved(kArm, 0), 2.0f, 1e-6f);
    EXPECT_NEAR(moved(kArm, 1), 5.0f, 1e-6f);
    EXPECT_FLOAT_EQ(moved(kHead, 0), 0.0f);
    int arms = 0;
    for (int i = 0; i < out.count; ++i) arms += out.as<TouchedJoint>(i).joint == kArm;
    EXPECT_EQ(arms, 1);
    EXPECT_EQ(out.count, 2);
}

TEST_F(RigPresetTest, FactorsTakeTheSmallestWeightedValueInIdOrder) {
    activate("lift", 1.0f);
    activate("reach", 0.0f);
    apply();
    // lift at weight 1 gives its values; reach at weight 0 gives 1 (no change); the smaller wins.
    ASSERT_EQ(set.presets.factors.count, 3);
    const FactorPair expected[] = {{2, 0.75f}, {5, 0.9f}, {9, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(set.presets.factors.as<FactorPair>(i).id, expected[i].id);
        EXPECT_NEAR(set.presets.factors.as<FactorPair>(i).value, expected[i].value, 1e-6f);
    }
    // A later apply only lowers what is there.
    active.clear();
    activate("reach", 1.0f);
    apply();
    EXPECT_NEAR(set.presets.factor(2), 0.25f, 1e-6f);
    EXPECT_NEAR(set.presets.factor(9), 0.5f, 1e-6f);
    EXPECT_NEAR(set.presets.factor(5), 0.9f, 1e-6f);
    EXPECT_EQ(set.presets.factors.as<FactorPair>(0).id, 2);
}

TEST_F(RigPresetTest, ReloadingANameReplacesItsListsAndUnloadEmptiesThem) {
    ASSERT_EQ(load_presets(R"({{label = "reach", offsets = {{bone = "hand", offset = Float4ValueA(100, 0, 700, 0)}}}})"), "");
    EXPECT_EQ(set.presets.offsets.count, 4);
    activate("reach", 1.0f);
    apply();
    EXPECT_FLOAT_EQ(moved(kArm, 0), 0.0f);  // the first load's arm offset is gone
    EXPECT_NEAR(moved(kHand, 2), 7.0f, 1e-6f);
    EXPECT_EQ(set.presets.factors.count, 2);  // the first load's factor list stays under the name
    set.unload();
    EXPECT_EQ(set.presets.loaded, 0);
    EXPECT_EQ(set.presets.offsets.count, 0);
    EXPECT_EQ(set.presets.factors.count, 0);
}

TEST_F(RigPresetTest, TooManyOffsetPresetsIsAScriptErrorThatChangesNothing) {
    std::string many = "{";
    for (int i = 0; i < 252; ++i) many += "{label = \"p" + std::to_string(i) + "\", offsets = {}},";
    ASSERT_EQ(load_presets(many + "}"), "");  // 4 + 252: the map is full
    EXPECT_EQ(set.presets.offsets.count, 256);
    const std::string e = load_presets(R"({{label = "reach", offsets = {}}, {label = "one more", offsets = {}}})");
    EXPECT_NE(e.find("offset presets"), std::string::npos) << e;
    EXPECT_EQ(set.presets.offsets.count, 256);
    activate("reach", 1.0f);
    apply();
    EXPECT_NEAR(moved(kArm, 0), 2.0f, 1e-6f);  // "reach" was not reloaded
}

// The list is read whole before the presets change: a refusal anywhere in it leaves every preset
// as it was, and labels are read once however their metamethods answer the next time.
TEST_F(RigPresetTest, ARefusedPresetListChangesNoPreset) {
    const char* const reloads_reach = R"({label = "reach", offsets = {{bone = "hand", offset = Float4ValueA(0, 0, 900, 0)}}})";
    const struct {
        const char* bad;
        const char* error;
    } cases[] = {
        {R"({label = "bad", offsets = {{bone = 5, offset = Float4ValueA(0, 0, 0, 0)}}})", "bone: string expected"},
        {R"({label = "bad", offsets = {{bone = "arm"}}})", "offset: Float4ValueA expected"},
        {R"({offsets = {}})", "label"},
        {R"({label = "", offsets = {}})", "label"},
        {R"({label = "bad", offsets = {}, factors = {{id = "x", value = 1}}})", "id: integer expected"},
        {"7", "preset table expected"},
    };
    for (const auto& c : cases) {
        const std::string e = load_presets(std::string("{") + reloads_reach + ", " + c.bad + "}");
        EXPECT_NE(e.find(c.error), std::string::npos) << c.bad << ": " << e;
        EXPECT_EQ(set.presets.offsets.count, 4) << c.bad;
    }
    activate("reach", 1.0f);
    apply();
    EXPECT_NEAR(moved(kArm, 0), 2.0f, 1e-6f);  // "reach" was not reloaded
    EXPECT_FLOAT_EQ(moved(kHand, 2), 0.0f);
    // 253 presets whose label is "same" at its first read and its own name at any later one: one name.
    std::string labels = "local n = {} for i = 1, 253 do n[i] = setmetatable({offsets = {}}, {__index = function(t, k) "
                         "  if k ~= 'label' then return nil end rawset(t, 'reads', (rawget(t, 'reads') or 0) + 1) "
                         "  return rawget(t, 'reads') == 1 and 'same' or 'p' .. i end}) end return n";
    run("labelled = (function() " + labels + " end)()");
    ASSERT_EQ(load_presets("labelled"), "");
    EXPECT_EQ(set.presets.offsets.count, 5);
    EXPECT_TRUE(truth("labelled[1].reads == 1 and labelled[253].reads == 1"));
}

