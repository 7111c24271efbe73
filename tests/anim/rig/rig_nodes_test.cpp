// Creating the four node kinds from description tables, their evaluators and their drivers.
#include <cmath>

#include "tests/anim/rig/rig_kinds_fixture.h"

// The third code is the cross product of aim and up. For aim (-1, 0, 0) and up (0, 0, 1) the cross
// is (0, 1, 0), hence 0x0101. The signs of the first two codes are those of the described axes
// themselves.
TEST_F(RigKindsTest, AimAxisCodesFollowTheAimUpAndTheirRoundedCross) {
    const struct {
        const char* aim;
        const char* up;
        uint16_t codes[3];
    } cases[] = {{"1, 0, 0", "0, 1, 0", {0x0100, 0x0101, 0x0102}},
                 {"-1, 0, 0", "0, 0, 1", {0xFF00, 0x0102, 0x0101}},
                 {"0, 0, -1", "-1, 0, 0", {0xFF02, 0xFF00, 0x0101}}};
    for (const auto& c : cases) {
        RigNode* node;
        int32_t size = -1;
        ASSERT_EQ(create(rig_aim_node_type(&aim_pool),
                         std::string("{aim_joint = 'hand', origin_joint = 'arm', up_joint = 'head', aim_axis = Float4ValueA(") +
                             c.aim + ", 0), up_axis = Float4ValueA(" + c.up + ", 0)}",
                         &node, &size),
                  "");
        auto* aim = static_cast<RigAimNode*>(node);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(aim->codes[k], c.codes[k]) << c.aim << " / " << c.up << " " << k;
        // 48 bytes are twelve floats, the three rows of four that aim_basis fills in the basis
        // test below.
        EXPECT_EQ(size, 48);
        // The joint fields carry no role in their names: joint_a is the joint aimed at, joint_b
        // the origin and joint_d the up joint.
        EXPECT_EQ(aim->joint_a, kHand);
        EXPECT_EQ(aim->joint_b, kArm);
        EXPECT_EQ(aim->joint_d, kHead);
        free_node(node);
    }
}

// A description is refused as a whole: the error text names the cause, the node pointer stays
// null, and neither a pool node nor a joint chain is left behind.
TEST_F(RigKindsTest, BadDescriptionsAreScriptErrorsThatCreateNothing) {
    // One entry more than the 128 that a reader or channel node may hold. The cone node's limit is
    // 16 targets, so the table below stops at 17.
    const std::string entries129 = [] {
        std::string s = "{";
        for (int i = 0; i < 129; ++i) s += "{id = " + std::to_string(i) + "},";
        return s + "}";
    }();
    const std::string targets17 = [] {
        std::string s = "{";
        for (int i = 0; i < 17; ++i) s += "{id = " + std::to_string(i) + "},";
        return s + "}";
    }();
    // The context only has to exist here, since these tables fail at creation and nothing is
    // evaluated.
    RigConeContext ctx{};
    const struct {
        RigNodeType type;
        std::string table;
        const char* error;
    } cases[] = {
        {rig_aim_node_type(&aim_pool), "{aim_axis = Float4ValueA(1, 1, 0, 0), up_axis = Float4ValueA(0, 1, 0, 0)}", "unit axes"},
        {rig_aim_node_type(&aim_pool), "{aim_axis = Float4ValueA(0, 1, 0, 0), up_axis = Float4ValueA(0, -1, 0, 0)}", "unit axes"},
        {rig_aim_node_type(&aim_pool), "{up_axis = Float4ValueA(0, 1, 0, 0)}", "aim_axis"},
        {rig_aim_node_type(&aim_pool), "{aim_joint = 3, aim_axis = Float4ValueA(1, 0, 0, 0), up_axis = Float4ValueA(0, 1, 0, 0)}", "joint name"},
        {rig_cone_reader_node_type(&entry_pool), "{}", "entries"},
        {rig_cone_reader_node_type(&entry_pool), "{entries = {{width = 1}}}", "'id'"},
        {rig_cone_reader_node_type(&entry_pool), "{entries = " + entries129 + "}", "more than 128"},
        {rig_channel_node_type(&entry_pool), "{entries = " + entries129 + "}", "more than 128"},
        {rig_cone_node_type(&cone_pool, &ctx), "{entries = " + targets17 + "}", "more than 16"},
        {rig_cone_node_type(&cone_pool, &ctx), "{entries = {{id = 1, channels = {{id = 4}}}}}", "'value'"},
    };
    for (const auto& c : cases) {
        // Null beforehand, so the check after the call also shows that a failed creation did not
        // store a node.
        RigNode* node = nullptr;
        int32_t size = -1;
        const std::string e = create(c.type, c.table, &node, &size);
        // Matching part of the message pins the reason for the refusal while leaving its wording
        // free to change.
        EXPECT_NE(e.find(c.error), std::string::npos) << c.table << " -> " << e;
        EXPECT_EQ(node, nullptr);
        // Counted after each case rather than once at the end, so a leaked node is reported with
        // the table that leaked it.
        EXPECT_EQ(c.type.pool->live, 0) << c.table;
    }
    EXPECT_EQ(set.chains.count, 0);
}

// Two separate limits can stop a creation, the node pool and the chain set. The pool is emptied
// again between the two halves so that the second failure can come only from the chains.
TEST_F(RigKindsTest, ExhaustedPoolAndSixtyFifthChainAreScriptErrors) {
    RigConeContext ctx{};
    RigNodeType cone = rig_cone_node_type(&cone_pool, &ctx);
    RigNode* a;
    RigNode* b;
    RigNode* c;
    int32_t size;
    ASSERT_EQ(create(cone, "{entries = {}}", &a, &size), "");
    ASSERT_EQ(create(cone, "{entries = {}}", &b, &size), "");
    // The pool serves two cone nodes, so the third request fails. The refusal must leave both the
    // live count and the high-water mark at 2.
    EXPECT_NE(create(cone, "{entries = {}}", &c, &size).find("exhausted"), std::string::npos);
    EXPECT_EQ(cone_pool.live, 2);
    EXPECT_EQ(cone_pool.high_water, 2);
    free_node(a);
    free_node(b);

    // Category 0 builds chains; 64 are the most the set holds.
    cone.phase = kParamPhaseFirst;
    // Filling 63 places directly lets the next created node take the 64th and last one, without
    // needing 63 pool nodes.
    for (int i = 0; i < 63; ++i) set.chains.add_chain(nullptr, pose, kRoot);
    ASSERT_EQ(create(cone, "{origin_joint = 'arm', entries = {}}", &a, &size), "");
    EXPECT_EQ(set.chains.count, 64);
    EXPECT_NE(create(cone, "{origin_joint = 'arm', entries = {}}", &b, &size).find("joint chains"), std::string::npos);
    // The pool had room for the second node, with one of two in use, so the failure came after or
    // apart from the pool's own limit. A live count of 1 shows that no node stayed allocated for
    // it.
    EXPECT_EQ(cone_pool.live, 1);
    free_node(a);
}

// The node's channel list is the union of its targets' ids in the order they are first met. Ids 7
// and 9 appear in both targets but take two places, not four.
TEST_F(RigKindsTest, ConeNodeMergesChannelIdsAndRoundsItsOutputUp) {
    RigConeContext ctx{};
    RigNode* node;
    int32_t size = -1;
    ASSERT_EQ(create(rig_cone_node_type(&cone_pool, &ctx),
                     "{entries = {{id = 1, channels = {{id = 7, value = 0.5}, {id = 9, value = 0.25}}},"
                     "            {id = 2, channels = {{id = 9, value = 2}, {id = 7, value = 3}}},"
                     "            {id = 3}}}",
                     &node, &size),
              "");
    auto* n = static_cast<RigConeNode*>(node);
    ASSERT_EQ(n->channel_count, 2);
    EXPECT_EQ(n->channels[0], 7);
    EXPECT_EQ(n->channels[1], 9);
    // The second target keeps its own listing order.
    EXPECT_EQ(n->targets[1].values[0], 2.0f);
    EXPECT_EQ(n->targets[1].values[1], 3.0f);
    // A target without a channels table is valid and simply contributes no values.
    EXPECT_EQ(n->targets[2].value_count, 0);
    EXPECT_EQ(size, 32);  // 3 targets + 2 channels = 20 bytes, rounded up to 32
    free_node(node);
    ASSERT_EQ(create(rig_cone_node_type(&cone_pool, &ctx), "{entries = {}}", &node, &size), "");
    // Rounding up must not turn an empty node into a 16-byte output: zero stays zero.
    EXPECT_EQ(size, 0);
    free_node(node);
}

// With an identity frame the test isolates the falloff from joint transforms. The point's distance
// does not matter, just its direction: (2, 0, 0) counts as fully on the axis.
TEST_F(RigKindsTest, ConeWeightIsTheSquaredClampedFalloff) {
    const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float d[4] = {1, 0, 0, 0};
    // The expected weights fit clamp(1 - (1 - cos) / width) squared, with cos taken between the
    // axis and the point. At a right angle and width 2 this is (1 - 1/2)^2 = 0.25; at 45 degrees
    // and width 1 it is 0.7071^2 = 0.5. Width 0 is a case of its own: exactly on the axis gives 1
    // and the slightest deviation 0.
    const struct {
        float q[4];
        float width;
        float weight;
    } cases[] = {{{2, 0, 0, 1}, 1, 1},    {{0, 3, 0, 1}, 1, 0},    {{0, 3, 0, 1}, 2, 0.25f},
                 {{5, 0, 0, 1}, 0, 1},    {{5, 0.1f, 0, 1}, 0, 0}, {{1, 1, 0, 1}, 1, 0.5f}};
    for (const auto& c : cases) {
        float w = -1;
        ASSERT_TRUE(RigEval::cone_weight(frame, d, c.q, c.width, &w));
        EXPECT_NEAR(w, c.weight, 1e-5f) << c.q[0] << "," << c.q[1] << " width " << c.width;
    }
    float w = -1;
    const float origin[4] = {0, 0, 0, 1};
    // A point at the origin has no direction. The function reports false and leaves the caller's
    // weight alone, which the -1 set above makes visible.
    EXPECT_FALSE(RigEval::cone_weight(frame, d, origin, 1, &w));
    EXPECT_EQ(w, -1.0f);
}

// Runs the same falloff through a created node, so joint lookup, the target point and the table's
// directions take part as well. Table lengths are a hundred times the pose's units: 100 in
// target_point is one unit.
TEST_F(RigKindsTest, ConeReaderWeighsEntriesAlongTheTargetDirection) {
    RigNode* node;
    int32_t size;
    // Origin arm (1, 1, 0); target: hand's point (1, 2, 0) (one unit past hand) -> direction +x.
    ASSERT_EQ(create(rig_cone_reader_node_type(&entry_pool),
                     "{origin_joint = 'arm', target_joint = 'hand', target_point = Float4ValueA(100, 0, 0, 0),"
                     " entries = {{id = 4, width = 1, direction = Float4ValueA(100, 0, 0, 0)},"
                     "            {id = 5, width = 2, direction = Float4ValueA(0, 100, 0, 0)},"
                     "            {id = 6, width = 1, direction = Float4ValueA(0, 0, 0, 0)}}}",
                     &node, &size),
              "");
    // Three entries of one float each. Unlike the cone node's size, this one is not rounded up to
    // a multiple of 16.
    EXPECT_EQ(size, 12);
    float out[3] = {-1, -1, -1};
    RigEval::cone_reader_weights(pose, kParamPhaseSecond, node, nullptr, out);
    // The first entry lies along the direction and gets full weight; the second is at a right
    // angle with width 2, so (1 - 1/2)^2 = 0.25.
    EXPECT_NEAR(out[0], 1.0f, 1e-5f);
    EXPECT_NEAR(out[1], 0.25f, 1e-5f);
    EXPECT_EQ(out[2], -1.0f);  // its point is the origin itself: left as it was
    // Without the target joint nothing is read or written.
    static_cast<RigEntryNode*>(node)->joint_a = kInvalidJoint;
    float untouched[3] = {-1, -1, -1};
    RigEval::cone_reader_weights(pose, kParamPhaseSecond, node, nullptr, untouched);
    EXPECT_EQ(untouched[0], -1.0f);
    free_node(node);
}

// The output holds the target weights first, one float per target, followed by one sum per
// channel. With two targets and two channels, out[0] and out[1] are weights, out[2] and out[3]
// sums.
TEST_F(RigKindsTest, ConeNodeWritesNothingWhileDisabledAndSumsChannelsByWeight) {
    // The context supplies the point to aim at and the enabled flag, which starts at 0.
    RigConeContext ctx{{10, 0, 0, 1}, 0};
    RigNode* node;
    int32_t size;
    ASSERT_EQ(create(rig_cone_node_type(&cone_pool, &ctx),
                     "{entries = {{id = 1, width = 1, direction = Float4ValueA(100, 0, 0, 0),"
                     "              channels = {{id = 7, value = 0.5}, {id = 9, value = 4}}},"
                     "            {id = 2, width = 2, direction = Float4ValueA(0, 100, 0, 0),"
                     "              channels = {{id = 9, value = 8}}}}}",
                     &node, &size),
              "");
    // The table names no origin joint, so the root is set by hand to give the evaluator a frame to
    // measure in.
    static_cast<RigConeNode*>(node)->joint_b = kRoot;
    float out[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    RigEval::cone_weights(pose, kParamPhaseSecond, node, nullptr, out);
    for (float v : out) EXPECT_EQ(v, -1.0f);
    // The node was created with the context's address, so switching the flag here takes effect at
    // the next evaluation without creating the node again.
    ctx.enabled = 1;
    RigEval::cone_weights(pose, kParamPhaseSecond, node, nullptr, out);
    EXPECT_NEAR(out[0], 1.0f, 1e-5f);
    EXPECT_NEAR(out[1], 0.25f, 1e-5f);
    // Sums go by value position: a target's k-th listed value feeds the k-th channel of the node.
    EXPECT_NEAR(out[2], 0.5f + 0.25f * 8, 1e-5f);
    EXPECT_NEAR(out[3], 4.0f, 1e-5f);  // the second target lists one value only
    free_node(node);
}

// Turning the aim axis from +x to -x flips the first and third rows but not the second, since the
// up row does not depend on the aim's sign.
TEST_F(RigKindsTest, AimBasisWritesRowsAtTheirCodesAndMirrorsForMinusX) {
    // Origin arm (1, 1, 0), target hand (2, 1, 0), up head (0, 2, 0).
    for (const char* aim : {"1, 0, 0", "-1, 0, 0"}) {
        RigNode* node;
        int32_t size;
        ASSERT_EQ(create(rig_aim_node_type(&aim_pool),
                         std::string("{aim_joint = 'hand', origin_joint = 'arm', up_joint = 'head', aim_axis = Float4ValueA(") +
                             aim + ", 0), up_axis = Float4ValueA(0, 1, 0, 0)}",
                         &node, &size),
                  "");
        float rows[12] = {};
        RigEval::aim_basis(pose, kParamPhaseSecond, node, nullptr, rows);
        const bool mirrored = aim[0] == '-';
        const float s = mirrored ? -1.0f : 1.0f;
        // a = +x; v = (head - P) without its x part = (0, 1, 0) normalised, written negated; w = v x a = -z.
        const float a[3] = {s, 0, 0}, v[3] = {0, -1, 0}, w[3] = {0, 0, -s};
        // The third code is 0x0102 for +x and 0xFF02 for -x. The index drops the sign, so the
        // third vector lands in the row at offset 8 both times.
        const int third = rig_axis_index(static_cast<RigAimNode*>(node)->codes[2]);
        EXPECT_EQ(third, 2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(rows[k], a[k], 1e-5f) << aim << k;
            EXPECT_NEAR(rows[4 + k], v[k], 1e-5f) << aim << k;
            EXPECT_NEAR(rows[8 + k], w[k], 1e-5f) << aim << k;
        }
        free_node(node);
    }
}

// Evaluation copies the pose's channel values into the output and then applies the factor list on
// top.
TEST_F(RigKindsTest, ChannelNodeCopiesTheJointsChannelsAndScalesByPositiveFactors) {
    RigNode* node;
    int32_t size;
    ASSERT_EQ(create(rig_channel_node_type(&entry_pool), "{target_joint = 'root', entries = {{id = 1}, {id = 2}, {id = 3}, {id = 4}}}",
                     &node, &size),
              "");
    EXPECT_EQ(size, 16);
    const float values[4] = {1, 2, 3, 4};
    // Written straight into the pose: these first four values are the ones that the root's entries
    // 1 to 4 read.
    std::memcpy(pose->channel_values, values, sizeof(values));
    DynArray<8> factors;
    factors.init(-1);
    // A factor's first member is the position in the output, not an entry id. Factors of zero or
    // less are skipped: 1 x 10 = 10, 2 and 3 stay as copied, 4 x 0.5 = 2.
    for (FactorPair f : {FactorPair{0, 10.0f}, FactorPair{1, 0.0f}, FactorPair{2, -3.0f}, FactorPair{3, 0.5f}}) factors.push(f);
    float out[4] = {};
    RigEval::joint_channels(pose, kParamPhaseSecond, node, &factors, out);
    const float want[4] = {10, 2, 3, 2};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out[k], want[k]) << k;
    // The array's storage is given back by an explicit call, separately from the node's.
    factors.release();
    free_node(node);
}
