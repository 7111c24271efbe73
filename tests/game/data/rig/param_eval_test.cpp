// The two evaluation passes: node outputs, slot application and the pose update.
#include <cmath>

#include "tests/game/data/rig/rig_fixture.h"

namespace {
constexpr float kHalfSqrt2 = 0.70710678f;

std::string quat_text(float x, float y, float z, float w) {
    char buf[128];
    std::snprintf(buf, sizeof(buf), "Float4ValueA(%.8f, %.8f, %.8f, %.8f)", x, y, z, w);
    return buf;
}

// A driven joint definition with neutral offsets.
std::string driven(const char* joint, const std::string& drivers, const char* extra = "") {
    return std::string("{joint = \"") + joint + "\", target = \"" + joint +
           "\", position = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0), " + extra +
           " drivers = " + drivers + "}";
}
}  // namespace

class RigEvalTest : public RigTest {
protected:
    void first_pass() {
        ParamBindingList::apply(pose, kParamPhaseFirst, target.factors, target.first_nodes,
                                static_cast<uint8_t*>(target.data.data));
        ParamSet::evaluate_pass(&target, pose, target.first_items, target.first_slots, target.first_driven,
                                kParamPhaseFirst);
    }
    void second_pass() {
        pose->update_world_transforms();
        ParamBindingList::apply(pose, kParamPhaseSecond, target.factors, target.second_nodes,
                                static_cast<uint8_t*>(target.data.data));
        set.apply_pose(pose);
    }
    const RigTransform& first_driven(int i) const { return target.first_driven.as<DrivenJoint>(i).transform; }
};

TEST_F(RigEvalTest, ChannelBoundNodesWriteIntoThePoseChannels) {
    ParamBindingList empty{0, ParamBindingList::kCapacity, {}};
    ParamBindingList::apply(pose, 0, nullptr, empty, nullptr);
    EXPECT_EQ(rig_test::g_probe_calls, 0);

    ASSERT_EQ(load(R"({source = {{type = "probe", name = "a", size = 8, value = 2.5},
                                 {type = "probe", name = "c", channel = 1, value = 7}}, driven = {}})"),
              "");
    ASSERT_EQ(node("c")->data_offset, 8);
    first_pass();
    EXPECT_EQ(rig_test::g_probe_calls, 2);
    float channel[4];
    std::memcpy(channel, pose->channel_values, sizeof(channel));
    // Channel 1 plus the node's 8-byte offset: channel 3.
    EXPECT_FLOAT_EQ(channel[3], 7.0f);
    EXPECT_FLOAT_EQ(channel[1], 0.0f);
    float data[3];
    std::memcpy(data, target.data.data, sizeof(data));
    EXPECT_FLOAT_EQ(data[0], 2.5f);
    EXPECT_FLOAT_EQ(data[1], 2.5f);
    EXPECT_FLOAT_EQ(data[2], 0.0f);  // c wrote nothing into the data block
}

TEST_F(RigEvalTest, SlotWeightsNormaliseAboveOneAndTheUnitPassSkipsWeightsAboveOne) {
    // kind 2 sums weights in (0, 1] and normalises only above a total of 1; kind 1 (mean) takes
    // any positive weight and always normalises; the driving weight is the node's output.
    const struct {
        int kind;
        float weight;
        float length;       // of the driven rotation's z and w over 1/sqrt(2)
        float translation;  // x
    } cases[] = {{2, 0.5f, 0.5f, 0.5f}, {2, 1.0f, 1.0f, 1.0f}, {2, 1.2f, 0.0f, 0.0f}, {1, 1.2f, 1.0f, 1.0f}};
    for (const auto& c : cases) {
        set.unload();
        const std::string items = "{{source = \"n\", rotation = " + quat_text(0, 0, kHalfSqrt2, kHalfSqrt2) +
                                  ", translation = Float4ValueA(1, 2, 3, 0)}}";
        ASSERT_EQ(load(R"({source = {{type = "probe", name = "n", kind = )" + std::to_string(c.kind) +
                       ", value = " + std::to_string(c.weight) + "}}, driven = {" + driven("arm", items) + "}}"),
                  "");
        first_pass();
        const RigTransform& e = first_driven(0);
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.weight);
        if (c.length == 0.0f) {  // nothing counted: the joint keeps the identity
            EXPECT_FLOAT_EQ(e.rotation[3], 1.0f);
            EXPECT_FLOAT_EQ(e.rotation[2], 0.0f);
        } else {
            EXPECT_NEAR(e.rotation[2], kHalfSqrt2 * c.length, 1e-4f);
            EXPECT_NEAR(e.rotation[3], kHalfSqrt2 * c.length, 1e-4f);
        }
        EXPECT_NEAR(e.translation[0], c.translation, 1e-5f);  // the mean divides by the total
    }
}

TEST_F(RigEvalTest, TwoAdditiveSlotsComposeInSlotOrder) {
    const std::string drivers = "{{source = \"z\", rotation = " + quat_text(0, 0, kHalfSqrt2, kHalfSqrt2) +
                                ", translation = Float4ValueA(1, 0, 0, 0), scale = Float4ValueA(2, 2, 2, 1)}," +
                                " {source = \"x\", rotation = " + quat_text(kHalfSqrt2, 0, 0, kHalfSqrt2) +
                                ", translation = Float4ValueA(0, 1, 0, 0), scale = Float4ValueA(3, 3, 3, 1)}}";
    ASSERT_EQ(load(R"({source = {{type = "probe", name = "z", kind = 2}, {type = "probe", name = "x", kind = 2}},
                       driven = {)" + driven("arm", drivers) + "}}"),
              "");
    first_pass();
    const RigTransform& e = first_driven(0);
    // (z quarter turn) x (x quarter turn) = (1/2, 1/2, 1/2, 1/2); the other order gives y = -1/2.
    const float expected[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(e.rotation[k], expected[k], 1e-5f) << k;
    EXPECT_FLOAT_EQ(e.translation[0], 1.0f);
    EXPECT_FLOAT_EQ(e.translation[1], 1.0f);
    EXPECT_FLOAT_EQ(e.scale[0], 3.0f);  // the later slot's scale
}

TEST_F(RigEvalTest, SecondPassMovesALeafAloneAndASubtreeTogether) {
    const std::string leaf = driven("finger", "{{source = \"set\", translation = Float4ValueA(1, 0, 0, 0)}}");
    const std::string branch = driven("arm", "{{source = \"set\", translation = Float4ValueA(0, 0, 2, 0)}}");
    const std::string inert = driven("head", "{{source = \"cone\"}}");
    ASSERT_EQ(load(R"({source = {{type = "probe", name = "set", kind = 2, phase = "later"},
                                 {type = "cone_weight_driver", name = "cone", joint = "head", phase = "later"}},
                       driven = {)" + leaf + ", " + branch + ", " + inert + "}}"),
              "");
    ASSERT_EQ(target.second_driven.count, 3);
    pose->update_world_transforms();
    float before[6][3];
    for (int j = 0; j < 6; ++j) std::memcpy(before[j], pose->world_matrix(j) + 12, 12);
    second_pass();
    // arm and everything below it move by the same delta: its new place is spine + (0, 0, 2).
    const float* arm = pose->world_matrix(kArm) + 12;
    EXPECT_NEAR(arm[0], before[kSpine][0], 1e-5f);
    EXPECT_NEAR(arm[1], before[kSpine][1], 1e-5f);
    EXPECT_NEAR(arm[2], before[kSpine][2] + 2.0f, 1e-5f);
    const float* hand = pose->world_matrix(kHand) + 12;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(hand[k] - before[kHand][k], arm[k] - before[kArm][k], 1e-5f) << k;
    // The finger was driven first, before its parent moved: replaced by hand's old world plus (1, 0, 0),
    // then carried along with the arm's subtree.
    const float* finger = pose->world_matrix(kFinger) + 12;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(finger[k], before[kHand][k] + (k == 0 ? 1.0f : 0.0f) + (arm[k] - before[kArm][k]), 1e-5f) << k;
    // A joint whose only slot is of kind 3 takes its parent's world matrix.
    const float* head = pose->world_matrix(kHead);
    const float* spine = pose->world_matrix(kSpine);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(head[i], spine[i], 1e-5f) << i;
}

TEST_F(RigEvalTest, ConeWeightIsOneOnTheAxisAndZeroOutsideTheCone) {
    ASSERT_EQ(load(R"({source = {{type = "cone_weight_driver", name = "up", joint = "arm", angle = 60},
        {type = "cone_weight_driver", name = "side", joint = "arm", axis = Float4ValueA(1, 0, 0, 0), angle = 60}},
        driven = {}})"),
              "");
    first_pass();
    float out[2];
    std::memcpy(out, target.data.data, sizeof(out));
    EXPECT_FLOAT_EQ(out[0], 1.0f);  // arm's y row is (0, 1, 0)
    EXPECT_FLOAT_EQ(out[1], 0.0f);
}
