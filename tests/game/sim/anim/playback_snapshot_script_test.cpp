#include <gtest/gtest.h>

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
    EXPECT_NE(run_error("l:push(PlaybackSlot())").find("ClipTrackState"), std::string::npos);
    // A full list refuses with false.
    run("for i = 1, 4 do assert(sl:push(PlaybackSlot())) end");
    EXPECT_FALSE(truth("sl:push(PlaybackSlot())"));
    EXPECT_FALSE(truth("sl:insert(PlaybackSlot(), 1)"));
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
    EXPECT_EQ(number("p.slots:get(1).order"), -127);
    EXPECT_EQ(number("p.slots:get(1).tracks:get(1).clip_id"), -1);
}

}  // namespace
