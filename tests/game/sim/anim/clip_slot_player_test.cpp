#include "game/sim/anim/clip_slot_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/sim/anim/anim_library.h"
#include "game/sim/anim/playback_snapshot.h"
#include "tests/support/script_fixture.h"

namespace {

int g_reports = 0;

// A library of a looping walk (2 s) and a one-shot wave (1.5 s), two players over it, a snapshot.
struct Player : ScriptFixture {
    void SetUp() override {
        ScriptFixture::SetUp();
        g_reports = 0;
        g_anim_report = [](const char*, uint32_t) { ++g_reports; };
        run("lib = AnimLibrary() walk = lib:add_clip('Walk', 2.0, true) wave = lib:add_clip('Wave', 1.5)"
            " a = ClipSlotPlayer(lib) b = ClipSlotPlayer(lib) s = TimedPlayback()");
    }
    void TearDown() override {
        g_anim_report = nullptr;
        set_snapshot_listener(nullptr);
        ScriptFixture::TearDown();
    }
};

TEST_F(Player, ScriptCaptureAndRestoreCarryTracksLayersAndTheClock) {
    run("a:set_track(3, 1, wave, 0.1) a:set_track(3, 5, wave, 0.75, 0.5) a:set_weight(3, 5, 0.25, 9) a:set_value(3, 2, 4.5)"
        " a:set_list_track(2, 1, walk, 1.25, 2.0) a:set_layer(5, 0.6, 3)"
        " a:add_clip_entry('Wave', {1, 2, 3, 4, 5, 6, 7, 8}) a:set_layer_entry(5, 'wave')"
        " a:set_clock(1.5, 100) s:capture(a, true)");
    // Slot 3 track 5 as captured: its clip, time, speed and weight record entries, no name.
    EXPECT_EQ(number("s.slots.length"), 4);
    run("t = s.slots:get(3).item:get(5)");
    EXPECT_EQ(number("t.clip_id"), number("wave"));
    EXPECT_FLOAT_EQ(number("t.time"), 0.75);
    EXPECT_FLOAT_EQ(number("t.speed"), 0.5);
    EXPECT_FLOAT_EQ(number("t.weight"), 0.25);
    EXPECT_EQ(number("t.aux"), 9);
    EXPECT_TRUE(truth("t:name_hash_opt() == nil"));
    // The list track: layer 5 is the first of list 2; its name hash is that of "wave" (FNV-1a).
    run("u = s.lists:get(2):get(1)");
    EXPECT_EQ(number("u.clip_id"), number("walk"));
    EXPECT_FLOAT_EQ(number("u.weight"), 0.6f);
    EXPECT_EQ(number("u:name_hash_opt()"), 0xa9f017d4u);
    EXPECT_EQ(number("s.lists:get(3).length"), 2);
    EXPECT_FALSE(truth("s.has_segment"));

    // Into a fresh player: tracks bound again, values 1 and 2 written, the layer's aux raised by
    // its list's first running index (5), its entry found by hash and its row copied.
    run("b:add_clip_entry('WAVE', {9, 9, 9, 9}) s:restore(b)");
    EXPECT_EQ(number("select(1, b:track(3, 5))"), number("wave"));
    EXPECT_FLOAT_EQ(number("select(2, b:track(3, 5))"), 0.75);
    EXPECT_FLOAT_EQ(number("select(3, b:track(3, 5))"), 0.5);
    EXPECT_FLOAT_EQ(number("b:value(3, 2)"), 4.5);
    EXPECT_FLOAT_EQ(number("b:value(3, 0)"), 1.5);  // the length of the slot's first clip
    EXPECT_FLOAT_EQ(number("b:value(1, 0)"), 0.0);   // no clip in slot 1
    EXPECT_EQ(number("select(2, b:layer(5))"), 3 + 5);
    EXPECT_EQ(text("select(3, b:layer(5))"), "WAVE");
    EXPECT_EQ(number("b:layer_row(5)[1]"), 9);
    EXPECT_EQ(number("b:layer_row(5)[5]"), 0);  // the rest of the row zeroed
    EXPECT_EQ(number("select(1, b:list_track(2, 1))"), number("walk"));
}

TEST_F(Player, SegmentsRoundTripAndEndWithTheClock) {
    // 2 s into the clock, a 1 s segment of which 0.25 s have passed: ticks 1750..2750.
    run("a:set_clock(2.0, 0) a:start_segment(1.0, 0.25, 3) s:capture(a, false)");
    EXPECT_TRUE(truth("s.has_segment"));
    EXPECT_EQ(number("s.segment.start_tick"), 1750);
    EXPECT_EQ(number("s.segment.end_tick"), 2750);
    EXPECT_EQ(number("s.progress"), -1);  // the running segment's progress 1 is stored as -1
    EXPECT_FLOAT_EQ(number("s:length_seconds()"), 1.0);
    EXPECT_FLOAT_EQ(number("s:elapsed_seconds()"), 0.25);

    run("b:set_clock(2.0, 0) s:restore(b)");
    EXPECT_EQ(number("select(1, b:segment())"), 1750);
    EXPECT_EQ(number("select(2, b:segment())"), 2750);
    EXPECT_EQ(number("select(4, b:segment())"), 300);  // the snapshot's whole entry room
    run("b:advance(0.74)");
    EXPECT_TRUE(truth("b:has_segment()"));
    run("b:advance(0.02)");
    EXPECT_FALSE(truth("b:has_segment()"));
    // A snapshot without a segment clears the player's.
    run("a:set_clock(0, 0) c = TimedPlayback() c:capture(ClipSlotPlayer(lib), false) c:restore(a)");
    EXPECT_FALSE(truth("a:has_segment()"));
}

TEST_F(Player, AdvanceFitsTrackTimesAndUnknownClipsStayUnbound) {
    run("a:set_track(1, 1, walk, 1.5, 1.0) a:set_track(1, 2, wave, 1.0, 1.0) a:advance(1.0)");
    EXPECT_FLOAT_EQ(number("select(2, a:track(1, 1))"), 0.5);  // looping: wrapped
    EXPECT_FLOAT_EQ(number("select(2, a:track(1, 2))"), 1.5);  // one-shot: clamped to its length
    run("a:set_track(2, 1, 77, 0.5)");
    EXPECT_EQ(number("select(1, a:track(2, 1))"), -1);
    EXPECT_EQ(g_reports, 1);
}

TEST_F(Player, ScriptArgumentsAreChecked) {
    EXPECT_NE(run_error("s:capture(lib, true)").find("ClipSlotPlayer"), std::string::npos);
    EXPECT_NE(run_error("a:set_track(5, 1, walk, 0)"), "");
    EXPECT_NE(run_error("a:list_track(3, 3)"), "");  // list 3 holds two tracks
    EXPECT_NE(run_error("a:layer(11)"), "");
    EXPECT_NE(run_error("a:set_value(1, 0, 2.0)"), "");  // value 0 belongs to the clip
    EXPECT_NE(run_error("a:start_segment(1, 0, 301)"), "");
    EXPECT_FALSE(truth("a:add_clip_entry('')"));
}

TEST(SnapshotListener, ToldOfCaptureAndRestoreAndFreedWhenReplaced) {
    struct Counting : SnapshotListener {
        int* captures;
        int* restores;
        bool* freed;
        Counting(int* c, int* r, bool* f) : captures(c), restores(r), freed(f) {}
        ~Counting() override { *freed = true; }
        void captured(const TimedPlayback&, const SnapshotPlayer&) override { ++*captures; }
        void restored(const TimedPlayback&, const SnapshotPlayer&) override { ++*restores; }
    };
    int captures = 0, restores = 0;
    bool freed = false;
    set_snapshot_listener(new Counting(&captures, &restores, &freed));
    ClipSlotPlayer player;
    auto snap = std::make_unique<TimedPlayback>();
    TimedPlayback::capture(snap.get(), &player, 0);
    TimedPlayback::restore(*snap, &player);
    player.restart_segment(1.0f, 0.0f, nullptr, 0);
    TimedPlayback::capture(snap.get(), &player, 0);
    TimedPlayback::restore(*snap, &player);
    EXPECT_EQ(captures, 2);
    EXPECT_EQ(restores, 2);
    EXPECT_FALSE(freed);
    set_snapshot_listener(nullptr);
    EXPECT_TRUE(freed);
    TimedPlayback::capture(snap.get(), &player, 0);
    EXPECT_EQ(captures, 2);
}

}  // namespace
