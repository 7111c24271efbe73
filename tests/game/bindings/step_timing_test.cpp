// Clip sequence step timing and clip picks.
#include "game/bindings/step_timing.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "game/bindings/move_schedule.h"
#include "geometry/random.h"
#include "tests/support/script_fixture.h"

namespace {

// Entries by step: step i plays entries[i] (the last one for later steps).
struct StepEntries {
    std::vector<ClipEntry> entries;
    // The library passes its context pointer back, which is how a static callback reaches the
    // test's list. The empty check comes first because `size() - 1` would wrap on an empty list.
    static const ClipEntry* choose(const ClipSequenceLibrary& library, const void*, int32_t step, uint32_t) {
        const auto* self = static_cast<const StepEntries*>(library.context);
        if (self->entries.empty()) return nullptr;
        const size_t i = static_cast<size_t>(step) < self->entries.size() ? static_cast<size_t>(step) : self->entries.size() - 1;
        return &self->entries[i];
    }
};

ClipEntry entry(float length, int32_t repeats = 1, bool random_offset = false, bool looping = false, uint8_t flag = 0) {
    ClipEntry e{};
    e.duration = length;
    e.max_repeats = repeats;
    e.random_start = random_offset ? 1 : 0;
    e.looping = looping ? 1 : 0;
    e.code = flag;
    return e;
}

// Gives the generator state after n draws, so a test can state how many draws it expects before a
// value.
int32_t advanced(int32_t s, int n) {
    for (int i = 0; i < n; ++i) s = lcg31_step(s);
    return s;
}

struct StepResult {
    const ClipEntry* chosen;
    // The starting values are markers: a test that still finds them after a call knows the output
    // was never written.
    uint8_t flag = 0xEE;
    float elapsed = -1, blend = -1;
    int64_t end = -1;
};

class StepTiming : public testing::Test {
protected:
    // `SetUp` hands the library a pointer to this member, so a test can replace `steps.entries` at
    // any time without wiring the library again.
    StepEntries steps;
    ClipSequenceLibrary library;
    ClipSequenceTables tables;
    ClipSequenceState state{};

    void SetUp() override {
        library.seed = 12345;
        library.choose_variant = StepEntries::choose;
        library.context = &steps;
        tables.blend_time = 0.25f;
    }
    StepResult evaluate(int64_t now) {
        StepResult r;
        r.chosen = state.evaluate_step(library, tables, now, nullptr, &r.flag, &r.elapsed, &r.end, &r.blend);
        return r;
    }
};

TEST_F(StepTiming, RepeatsAndOffsetDrawFromTheSeedAdvancedByTheStep) {
    state.step = 33;  // 33 AND 31: the seed is advanced once for the step
    // Entry 34 must exist as a separate element. With 34 entries, step 34 would fall back to entry
    // 33 and the blend would be 0.
    steps.entries.assign(35, entry(1.0f));
    steps.entries[33] = entry(2.0f, 3, true, false, 7);
    state.started_at = 1000;
    const StepResult r = evaluate(1000);
    ASSERT_EQ(r.chosen, &steps.entries[33]);
    const int32_t s1 = advanced(12345, 2);  // one for the step, one for the repeats
    const int32_t repeats = 1 + s1 % 3;
    const int32_t s2 = lcg31_step(s1);
    // The factor is 2 to the power -31, which turns the state into a fraction of the 2 second
    // entry.
    const float offset = static_cast<float>(static_cast<double>(s2) * (1.0 / 2147483648.0)) * 2.0f;
    EXPECT_EQ(r.flag, 7);
    EXPECT_FLOAT_EQ(r.blend, 0.25f);  // the next step plays another entry
    EXPECT_FLOAT_EQ(r.elapsed, offset);
    // The random start and the blend both shorten the step. With 2 repeats and an offset of 0.5,
    // it lasts 4 - 0.5 - 0.25 = 3.25 seconds and ends at 4250.
    const float duration = static_cast<float>(repeats) * 2.0f - offset - 0.25f;
    EXPECT_EQ(r.end, 1000 + static_cast<int64_t>(duration * 1000.0f));
    const StepResult again = evaluate(1000);  // the seed is a local copy: the same result
    EXPECT_EQ(again.end, r.end);
    EXPECT_FLOAT_EQ(again.elapsed, r.elapsed);
}

TEST_F(StepTiming, SingleRepeatTakesNoRandomStepAndTheSameNextEntryNoBlend) {
    steps.entries = {entry(3.0f, 1, true)};  // every step plays this entry
    state.step = 2;
    const StepResult r = evaluate(0);
    // Three draws: two for step 2 and one for the offset. A repeat draw would make it four and
    // change the offset.
    const float offset = static_cast<float>(static_cast<double>(advanced(12345, 3)) * (1.0 / 2147483648.0)) * 3.0f;
    EXPECT_FLOAT_EQ(r.elapsed, offset);
    EXPECT_FLOAT_EQ(r.blend, 0.0f);
    // With no blend, only the offset is taken from the 3 seconds.
    EXPECT_EQ(r.end, static_cast<int64_t>((3.0f - offset) * 1000.0f));
}

TEST_F(StepTiming, ElapsedWrapsForLoopsAndClampsOtherwise) {
    struct Case {
        bool looping;
        int64_t now;
        float elapsed;
    } cases[] = {{true, 5500, 1.5f}, {false, 5500, 2.0f}, {false, -700, 0.0f}, {true, 1000, 1.0f}};
    for (const Case& c : cases) {
        steps.entries = {entry(2.0f, 1, false, c.looping), entry(9.0f)};
        const StepResult r = evaluate(c.now);
        EXPECT_FLOAT_EQ(r.elapsed, c.elapsed) << c.looping << " " << c.now;
    }
}

TEST_F(StepTiming, ShortOrNanDurationIsRaisedToTheDueWindow) {
    // Taking the 0.25 blend from 0.1 would put the end before the start. NaN needs its own care
    // because every ordered comparison with it is false, so a simple "less than" check lets it
    // through.
    for (float length : {0.1f, std::nanf("")}) {
        steps.entries = {entry(length), entry(1.0f)};
        state.started_at = 200;
        const StepResult r = evaluate(200);
        EXPECT_EQ(r.end, 200 + static_cast<int64_t>(kDueWindow * 1000.0f));
    }
}

TEST_F(StepTiming, EndOfAnEndlessStepSaturates) {
    // Infinity stays infinite when scaled to milliseconds, and converting it to an integer is
    // undefined, so the limit has to apply before the conversion.
    steps.entries = {entry(INFINITY), entry(1.0f)};
    state.started_at = 10;
    EXPECT_EQ(evaluate(10).end, INT64_MAX);
}

TEST_F(StepTiming, NoEntryLeavesTheOutputs) {
    steps.entries.clear();
    const StepResult r = evaluate(10);
    EXPECT_EQ(r.chosen, nullptr);
    EXPECT_EQ(r.end, -1);
    EXPECT_EQ(r.flag, 0xEE);
}

TEST(ClipPicks, FieldsOfAPick) {
    ClipChooser chooser;
    chooser.flag = 3;
    chooser.state = 99;
    ClipPick pick{};
    const float pair[2] = {0.0f, 0.0f}, direction[2] = {1.0f, 0.0f};
    ClipChooser::make_pick(&chooser, &pick, 0xABCDEF0123ull, pair, direction);
    EXPECT_EQ(pick.id, 0xABCDEF0123ull);
    EXPECT_EQ(pick.quantised[0], 800u);  // 0 in [-200, 200] by 0.25
    EXPECT_EQ(pick.quantised[1], 800u);
    // The bucket counts whole degrees up from -180, so -90 gives 90.
    EXPECT_EQ(pick.angle_bucket, 90u);  // -90 degrees in [-180, 180] by 1
    EXPECT_EQ(pick.chooser_flag, 3);
    // The pick carries the state after one draw, and the chooser keeps that same state for the
    // next pick.
    EXPECT_EQ(pick.random_state, lcg31_step(99));
    EXPECT_EQ(chooser.state, pick.random_state);
}

TEST(ClipPicks, ConcurrentPicksNeverShareAState) {
    ClipChooser chooser;
    chooser.state = 7;
    constexpr int kThreads = 4, kPicks = 500;
    // Sized before the threads start, so each thread appends to its own inner vector and no lock
    // is needed.
    std::vector<std::vector<int32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const float pair[2] = {1.0f, 2.0f}, direction[2] = {0.0f, 1.0f};
            for (int i = 0; i < kPicks; ++i) {
                ClipPick pick{};
                ClipChooser::make_pick(&chooser, &pick, static_cast<uint64_t>(t), pair, direction);
                seen[static_cast<size_t>(t)].push_back(pick.random_state);
            }
        });
    for (std::thread& th : threads) th.join();
    std::set<int32_t> all;
    for (const auto& v : seen) all.insert(v.begin(), v.end());
    // Two threads that read the same state would record the same successor, and the set would hold
    // fewer than 2000 values.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPicks));
    // The order of the threads doesn't matter: 2000 picks advance the state 2000 times, and a lost
    // update would leave it short.
    EXPECT_EQ(chooser.state, advanced(7, kThreads * kPicks));
}

class StepTimingScript : public ScriptFixture {};

TEST_F(StepTimingScript, RecordsStartZeroedAndReadOnly) {
    EXPECT_TRUE(truth("ClipSequenceState().step == 0 and ClipSequenceState().clip_set == 0"));
    EXPECT_EQ(number("ClipSequenceState():" + std::string(kLuaClassSizeKey) + "()"), 48);
    EXPECT_TRUE(truth("ClipPickRecord().pick.chooser_flag == 0"));
    // `run_error` returns the message, so an empty string would mean the write was accepted.
    EXPECT_FALSE(run_error("local s = ClipSequenceState() s.step = 3").empty());
}

}  // namespace
