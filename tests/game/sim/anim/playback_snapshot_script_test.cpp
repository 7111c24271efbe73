#include <gtest/gtest.h>

#include "tests/support/script_array_contract.h"
#include "tests/support/script_fixture.h"

namespace {

using SnapshotScript = ScriptFixture;

TEST_F(SnapshotScript, SizesOfTheClasses) {
    EXPECT_EQ(number("TrackArray6.instance_size()"), 144);
    EXPECT_EQ(number("TrackList.instance_size()"), 160);
    EXPECT_EQ(number("SlotList.instance_size()"), 672);
    EXPECT_EQ(number("TrackListSet.instance_size()"), 480);
    EXPECT_EQ(number("TimedPlayback.instance_size()"), 10800);
}

TEST_F(SnapshotScript, ContainersCountIterateAndEdit) {
    run("a = TrackArray6() l = TrackList() s = TrackListSet()");
    EXPECT_EQ(number("#a"), 6);
    EXPECT_EQ(number("#s"), 3);
    EXPECT_EQ(number("a:get(6).clip_id"), -1);
    EXPECT_EQ(number("a:get(1).aux"), -127);
    // An empty list iterates nothing.
    EXPECT_EQ(number("(function() local n = 0 for _ in l:items() do n = n + 1 end return n end)()"), 0);
    run("t = ClipTrackState() t.clip_id = 4 t.weight = 0.5 "
        "ok1 = l:push(t) t.clip_id = 9 ok2 = l:insert(t, 1) a:set(2, t)");
    EXPECT_TRUE(truth("ok1 and ok2"));
    EXPECT_EQ(number("#l"), 2);
    EXPECT_EQ(number("l:get(1).clip_id"), 9);
    EXPECT_EQ(number("l:get(2).clip_id"), 4);
    EXPECT_EQ(number("a:at(2).clip_id"), 9);
    EXPECT_EQ(number("(function() local sum = 0 for i, t in l:items() do sum = sum + i * t.clip_id end return sum end)()"),
              9 + 2 * 4);
    EXPECT_EQ(number("#l.to_table"), 2);
    // The set copies a whole list into its place.
    run("s:set(3, l)");
    EXPECT_EQ(number("#s:get(3)"), 2);
    EXPECT_EQ(number("s:get(3):get(2).clip_id"), 4);
    run("l:clear()");
    EXPECT_EQ(number("#l"), 0);
    EXPECT_EQ(number("#s:get(3)"), 2);
}

TEST_F(SnapshotScript, IndexOutsideTheCountIsAnArgumentError) {
    run("l = TrackList() sl = SlotList() a = TrackArray6()");
    EXPECT_NE(run_error("return l:get(1)").find("outside"), std::string::npos);
    EXPECT_NE(run_error("return a:get(7)").find("outside"), std::string::npos);
    EXPECT_NE(run_error("sl:set(0, PlaybackSlot())").find("outside"), std::string::npos);
    // A wrong class is a type error naming the expected one.
    EXPECT_NE(run_error("l:push(PlaybackSlot())").find("ClipTrackState expected, got LabelledItem"), std::string::npos);
    // A full list refuses with false.
    run("for i = 1, 4 do assert(sl:push(PlaybackSlot())) end");
    EXPECT_FALSE(truth("sl:push(PlaybackSlot())"));
    EXPECT_FALSE(truth("sl:insert(PlaybackSlot(), 1)"));
}

// The exact errors: positions are argument errors naming the range, insert reads its element before
// its position, and the fixed containers have no edits but answer # and ipairs.
TEST_F(SnapshotScript, ContainerErrorsAndArgumentOrder) {
    run("l = TrackList() a = TrackArray6() s = TrackListSet() t = ClipTrackState() l:push(t)");
    expect_array_errors([&](const std::string& code) { return run_error(code); },
                        {{.array = "l",
                          .count = 1,
                          .position = "index",
                          .element = "t",
                          .element_type = "ClipTrackState",
                          .wrong = "5",
                          .wrong_type = "number",
                          .class_name = "TrackList",
                          .other = "a",
                          .other_class = "TrackArray6"}},
                        {
                            {"l:insert(5, 9)", "test:1: bad argument #1 to 'insert' (ClipTrackState expected, got number)"},
                            {"a:get(7)", "test:1: bad argument #1 to 'get' (index 7 outside 1..6)"},
                            {"s:set(4, l)", "test:1: bad argument #1 to 'set' (index 4 outside 1..3)"},
                        });
    EXPECT_NE(run_error("a:push(t)").find("push"), std::string::npos);
    EXPECT_NE(run_error("s:clear()").find("clear"), std::string::npos);
    // The step past the end gives one nil; ipairs walks the iterate triple.
    EXPECT_TRUE(truth("select('#', select(1, l:items())(l, 1)) == 1 and select(1, l:items())(l, 1) == nil"));
    EXPECT_TRUE(truth("select('#', select(1, a:items())(a, -1)) == 1"));
    EXPECT_EQ(number("(function() local n = 0 for i in ipairs(a) do n = n + i end return n end)()"), 21);
    EXPECT_EQ(number("(function() local n = 0 for i in ipairs(s) do n = n + i end return n end)()"), 6);
    EXPECT_EQ(number("#a.to_table + #s.to_table + l.length + a.length"), 6 + 3 + 1 + 6);
    // A list of six tracks refuses further pushes and inserts with false, and clear empties it.
    run("for i = 2, 6 do assert(l:push(t)) end");
    EXPECT_TRUE(truth("not l:push(t) and not l:insert(t, 1) and #l == 6"));
    run("l:clear()");
    EXPECT_EQ(number("#l"), 0);
}

TEST_F(SnapshotScript, TrackTextsAndSnapshotMembers) {
    run("t = ClipTrackState()");
    EXPECT_TRUE(truth("t:name_hash_opt() == nil"));
    run("t.name_hash = 0 t.clip_id = 3");
    EXPECT_EQ(number("t:name_hash_opt()"), 0);
    EXPECT_EQ(text("t:describe()"), "clip 3 speed 1.00 time 0.00 name 0x00000000");
    run("p = TimedPlayback()");
    EXPECT_EQ(number("#p.slots"), 0);
    EXPECT_EQ(number("#p.lists"), 3);
    EXPECT_FALSE(truth("p.has_segment"));
    EXPECT_EQ(number("p.segment.end_tick"), 0);
    EXPECT_EQ(number("p:length_seconds()"), 0);
    // Members are read-only.
    run_error("p.progress = 2");
    // Slots are reached in place through the snapshot.
    run("p.slots:push(PlaybackSlot())");
    EXPECT_EQ(number("#p.slots"), 1);
    EXPECT_EQ(number("p.slots:get(1).index_value"), -127);
    EXPECT_EQ(number("p.slots:get(1).item:get(1).clip_id"), -1);
}

}  // namespace
