// The pair summary kernel: its gate, the best of four candidates, the empty-choice rule, side
// values, lead and total figures, and the pose block's size rule.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/data/defs/match_progress.h"
#include "game/types/slots/pair_summary.h"
#include "script/binding/modules/pose_match.h"
#include "tests/support/script_fixture.h"

namespace {

// Drives the pair summary kernel on hand-built inputs and then reads a summary from a script. The
// fixture starts from inputs that pass the kernel's gate: two filled slots, an estimate for each
// of their entities, seven named candidates and a pose block of matching size. A test changes what
// it needs, calls run and looks at out. The fixture does not clear out between runs, so values
// from before a run show which fields the kernel leaves alone.
struct SummaryInputs {
    std::vector<uint8_t> r629784 = std::vector<uint8_t>(629784), r2124256 = std::vector<uint8_t>(2124256);
    std::unique_ptr<uint8_t[]> progress = std::make_unique<uint8_t[]>(sizeof(MatchProgress));
    uint8_t r16[16] = {};
    SlotPair pair;
    ComponentTable* estimates = ComponentTable::create(16, sizeof(SideGapEstimate), 8);
    ComponentTable* other = ComponentTable::create(4, 4, 2);
    alignas(16) uint8_t sized[32] = {};
    std::vector<uint8_t> pose;
    PairCandidate cand[7] = {};
    PairSummary out{};

    SummaryInputs() {
        pair.reset();
        // Slot 0 holds entity 3 and slot 1 entity 4, so est(3) and est(4) are the estimates of
        // those slots.
        pair.assign(0, 3, 0);
        pair.assign(1, 4, 0);
        // The block states its own size in its first word; 20 rounded up to a multiple of 16 gives
        // the 32 that run passes.
        int32_t own = 20;  // aligned up to 32
        std::memcpy(sized, &own, 4);
        set_pose(2, 0);
        for (uint8_t e : {3, 4}) std::memset(estimates->insert(e), 0, sizeof(SideGapEstimate));
        const char* names[7] = {"c1", "c2", "c3", "c4", "c5", "c6", "c7"};
        // Distinct names let a test see which candidate was copied to an output.
        for (int i = 0; i < 7; ++i) cand[i].name = NameArg(StringPool::instance().intern(names[i]));
    }
    ~SummaryInputs() {
        ComponentTable::destroy(estimates);
        ComponentTable::destroy(other);
    }
    void set_pose(int32_t n, int32_t flag) {
        // For n = 3 this is 325 bytes without the flag and 517 with it.
        pose.assign(static_cast<size_t>(flag ? 87 * n + 64 * (n + 1) : 87 * n + 64), 0);
        std::memcpy(pose.data(), &n, 4);
        std::memcpy(pose.data() + 4, &flag, 4);
    }
    SideGapEstimate* est(uint8_t e) { return static_cast<SideGapEstimate*>(estimates->element(e)); }
    void run() {
        auto table_ref = [](ComponentTable* t) { return ComponentRef{static_cast<int64_t>(t->byte_size()), t}; };
        ComponentRef in[18] = {{16, r16},
                               {sizeof(MatchProgress), progress.get()},
                               {136, &pair},
                               table_ref(estimates),
                               table_ref(other),
                               {32, sized},
                               {},
                               {629784, r629784.data()},
                               {static_cast<int64_t>(pose.size()), pose.data()},
                               {2124256, r2124256.data()},
                               table_ref(other)};
        // The candidates follow the eleven inputs above, at positions 11 to 17.
        for (int i = 0; i < 7; ++i) in[11 + i] = ComponentRef{sizeof(PairCandidate), &cand[i]};
        ComponentRef o[1] = {{sizeof out, &out}};
        EntityContext ctx{};
        pair_summary_kernel(0, &ctx, in, nullptr, o);
    }
};

TEST(PairSummary, BestCandidateAndEmptyChoice) {
    SummaryInputs s;
    // The lowest key wins and a tie keeps the earlier candidate, so 3, 3, 2, 2 picks index 2,
    // named c3. value_3 holds the index and shows that the figures came along with the name.
    const float keys[4] = {3, 3, 2, 2};
    for (int i = 0; i < 4; ++i) s.cand[i].order_key = keys[i], s.cand[i].value_3 = static_cast<float>(i);
    // Candidates 0 to 3 compete for best, while 4, 5 and 6 have outputs of their own: fixed,
    // named_b and named_c.
    s.cand[5].name = NameArg(pair_empty_choice_name());
    s.cand[5].value_1 = 9.0f;
    s.cand[6].option_present = 1;
    s.cand[6].option[0] = 0x42;
    s.cand[4].value_3 = 7.0f;
    s.run();
    EXPECT_STREQ(s.out.best.name.c_str(), "c3");
    EXPECT_EQ(s.out.best.value_3, 2.0f);
    EXPECT_EQ(s.out.named_b.name.handle, pair_empty_choice_name());
    EXPECT_NE(s.out.named_b.value_1, 9.0f) << "an empty choice copies its name only";
    EXPECT_TRUE(s.out.named_c.option_present);
    EXPECT_EQ(s.out.named_c.option[0], 0x42);
    EXPECT_STREQ(s.out.fixed.name.c_str(), "c5");
}

// One missing piece is enough to stop the kernel: no side on slot 1, or no entity in slot 0.
TEST(PairSummary, NoSideOrNoEntityOnlyReinitialises) {
    for (int variant = 0; variant < 2; ++variant) {
        SummaryInputs s;
        if (variant == 0) {
            s.pair.slots[1].side_a = 0;
        } else {
            s.pair.slots[0].entity = kSlotNoEntity;
        }
        s.out.lead_a = 5.0f;
        s.run();
        // The candidates are all named, so a null name shows that none was copied.
        EXPECT_EQ(s.out.best.name.c_str(), nullptr);
        EXPECT_EQ(s.out.lead_a, 5.0f) << "floats are kept";
    }
}

TEST(PairSummary, LeadTotalsAndSideValues) {
    SummaryInputs s;
    // Slot 0 (side_a 2) and slot 1 (side_a 1), both phase 0 with the top target equal to the counts.
    s.est(3)->span_ratio = 2.0f;
    s.est(4)->span_ratio = 3.0f;
    s.run();
    EXPECT_EQ(s.out.lead_a, 0.0f);
    EXPECT_EQ(s.out.lead_b, 0.0f);
    // The a figures belong to side_a 1 and the b figures to side_a 2, so the ratios come out
    // crossed: slot 1 gives total_a 3 and slot 0 gives total_b 2.
    EXPECT_EQ(s.out.total_a, 3.0f);
    EXPECT_EQ(s.out.total_b, 2.0f);
    EXPECT_FALSE(s.out.has_a || s.out.has_b);
    EXPECT_EQ(s.out.base_0, 2.0f);
    // Both side_a 1; slot 0 in phase 2 with its own time, slot 1 in phase 1 with the other.
    s.pair.slots[0].side_a = 1;
    s.pair.slots[0].phase = 2;
    s.pair.slots[1].phase = 1;
    s.est(3)->nearer_side = 1, s.est(3)->time_1 = 4.0f;
    s.est(4)->nearer_side = 1, s.est(4)->time_2 = 6.0f;
    s.est(4)->offset_2 = 1.0f;
    // The target now lies above the counts, which any_below_target reports.
    s.pair.set_target(0, 5);
    s.run();
    // Neither slot has side_a 2 any more, so the b figures must be written back to 0; total_b
    // still held 2 from the first run.
    EXPECT_EQ(s.out.lead_b, 0.0f);
    EXPECT_EQ(s.out.total_b, 0.0f);
    // Slot 1's time_2 of 6 is above slot 0's time_1 of 4, and 6 plus its span ratio 3 makes the
    // total of 9.
    EXPECT_EQ(s.out.lead_a, 6.0f);
    EXPECT_EQ(s.out.total_a, 9.0f);
    EXPECT_TRUE(s.out.any_below_target);
    // Slot 0 has side_c 1 and is moving: value_a its time_1; slot 1's side_c 2 with offset_2 > 0.
    EXPECT_TRUE(s.out.has_a);
    EXPECT_EQ(s.out.value_a, 4.0f);
    // value_a and value_b go by side_c, not side_a: both slots have side_a 1, yet b is filled.
    EXPECT_TRUE(s.out.has_b);
    EXPECT_EQ(s.out.value_b, 6.0f);
}

void run_pose(int32_t n, int32_t flag, size_t size) {
    SummaryInputs s;
    s.set_pose(n, flag);
    // Resizing after set_pose keeps the count and flag words, so the block's length can disagree
    // with them.
    s.pose.resize(size);
    s.run();
}
TEST(PairSummaryDeath, PoseBlockSizeFollowsItsFlagWord) {
    run_pose(3, 1, 87 * 3 + 64 * 4);
    run_pose(3, 0, 87 * 3 + 64);
    // Both failing calls use the size that is right for the other flag, so the count alone cannot
    // settle the length.
    EXPECT_DEATH(run_pose(3, 1, 87 * 3 + 64), "");
    EXPECT_DEATH(run_pose(3, 0, 87 * 3 + 64 * 4), "");
}

class PairSummaryScript : public ScriptFixture {};
TEST_F(PairSummaryScript, ReadOnlyMembers) {
    run("s = PairSummary()");
    EXPECT_EQ(number("s:instance_size()"), 1040);
    EXPECT_TRUE(truth("s.best_name == nil and s.has_a == false"));
    run_error("s.lead_a = 1");
}

// The candidates' blocks come out as pose records copied from the summary, the option of the
// third named candidate as a four-float value (nil when absent); none of them can be written.
TEST_F(PairSummaryScript, BlocksAndTheOptionAreCopiedOut) {
    auto summary = std::make_unique<PairSummary>();
    // Gives any field that init does not write a known value of zero.
    std::memset(static_cast<void*>(summary.get()), 0, sizeof *summary);
    summary->init();
    // The marks sit in different parts of the two blocks, so an incomplete copy would show.
    summary->best.block.word = 77;
    summary->best.block.vectors[8].w = 1.5f;
    summary->spare_block.extra[1] = 9;
    // The script object refers to this summary instead of copying it: the option set natively
    // further down becomes visible through s. The summary must therefore outlive its use in the
    // script.
    LuaBinding::push_object(L, &g_pair_summary_class.descriptor, summary.get());
    lua_setglobal(L, "s");
    EXPECT_TRUE(truth("s.named_c_option == nil and s.fixed_block:instance_size() == 160"));
    const float option[4] = {2.5f, 0, 0, 0};
    std::memcpy(summary->named_c.option, option, 16);
    // The bytes alone are not enough; the option reads as nil until this flag is set.
    summary->named_c.option_present = 1;
    EXPECT_EQ(number("s.named_c_option.x"), 2.5);
    run("b = s.best_block spare = s.spare_block");
    summary->best.block.word = 0;  // the script holds a copy
    // Leaves two results on the stack, b at -2 and spare at -1, and they stay there until the
    // native pointers have been read.
    run("return b, spare", 2);
    const auto* b = static_cast<const Block160*>(LuaBinding::to_native(L, &g_pose_record_class.descriptor, -2, nullptr));
    const auto* spare = static_cast<const Block160*>(LuaBinding::to_native(L, &g_pose_record_class.descriptor, -1, nullptr));
    EXPECT_EQ(b->word, 77u);
    EXPECT_EQ(b->vectors[8].w, 1.5f);
    EXPECT_EQ(spare->extra[1], 9u);
    lua_pop(L, 2);
    // Both values have a fitting type, so the errors come from the members being read-only.
    for (const char* code : {"s.best_block = b", "s.named_c_option = Float4ValueA(1, 2, 3, 4)"})
        EXPECT_FALSE(run_error(code).empty()) << code;
}

}  // namespace
