/*
 * Captures a playback snapshot from one fake player, restores it into a second and compares what
 * arrived. The fake keeps slots, tracks, layers and a segment in plain members, so the test can
 * set what TimedPlayback reads and inspect what it writes through the SnapshotPlayer interface.
 * Clip names travel as hashes that the receiving player looks up again, and the segment's timing
 * as ticks. The same snapshot is then altered and restored twice more to take the other segment
 * branches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/sim/anim/playback_snapshot.h"
#include "game/sim/anim/snapshot_player.h"
#include "script/binding/hash.h"

namespace {

struct FakePlayer : SnapshotPlayer {
    float values[4][3] = {};
    SlotWeightRecord weights[4] = {};
    PlayerTrack slot_tracks[4][6] = {};
    PlayerTrack list_tracks[3][6] = {};
    LayerState layers[16] = {};
    float rows[16][8] = {};  // two joints per layer row
    LayerClipEntry entry{"Wave", 1, nullptr};
    float entry_block[4] = {1, 2, 3, 4};
    std::vector<int32_t> bound;
    float clock = 0.0f;
    int64_t base = 0;
    bool running = false;
    PlayerSegmentView view{};
    // The start values differ from what the restores below should pass in, so a missing call shows
    // up.
    float restarted_length = -1, restarted_elapsed = -1, progress = -2;
    bool cleared = false;

    // Layers and entry point into this object's own arrays, so a copied FakePlayer would still
    // refer to the original's.
    FakePlayer() {
        entry.joint_block = entry_block;
        for (int g = 0; g < 16; ++g) layers[g].data_row = rows[g], layers[g].row_joints = 2;
    }
    float slot_value(int32_t slot, int32_t k) const override { return values[slot][k]; }
    void set_slot_value(int32_t slot, int32_t k, float v) override { values[slot][k] = v; }
    SlotWeightRecord* slot_weights(int32_t slot) override { return &weights[slot]; }
    PlayerTrack* slot_track(int32_t slot, int32_t j) override { return &slot_tracks[slot][j]; }
    PlayerTrack* list_track(int32_t list, int32_t k) override { return &list_tracks[list][k]; }
    LayerState* layer(int32_t g) override { return g >= 0 && g < 16 ? &layers[g] : nullptr; }
    const LayerClipEntry* find_clip_entry(uint32_t h) const override {
        return h == hash_name_lower32("wave") ? &entry : nullptr;
    }
    void bind_track(PlayerTrack* t, int32_t clip_id) override {
        t->clip_id = clip_id;
        bound.push_back(clip_id);
    }
    float seconds() const override { return clock; }
    int64_t base_tick() const override { return base; }
    bool segment(PlayerSegmentView* out) const override {
        // out stays untouched when nothing runs, so a caller must test the result before reading
        // it.
        if (running) *out = view;
        return running;
    }
    void clear_segment() override { cleared = true; }
    void restart_segment(float length, float elapsed, const uint8_t (*)[32], int32_t) override {
        restarted_length = length, restarted_elapsed = elapsed;
    }
    void set_segment_progress(float p) override { progress = p; }
};

TEST(SnapshotCapture, CaptureThenRestoreRoundTrips) {
    FakePlayer p;
    p.values[2][0] = 1.5f, p.values[2][1] = 2.5f, p.values[2][2] = 3.5f;
    p.slot_tracks[2][4] = PlayerTrack{7, 0.25f, 2.0f};
    p.weights[2].weights[4] = 0.75f;
    p.weights[2].aux[4] = 9;
    p.list_tracks[1][0] = PlayerTrack{3, 0.5f, 1.0f};
    const int32_t g = 1 + kListTrackCounts[0];  // the first track of list 1
    p.layers[g].weight = 0.5f;
    p.layers[g].aux = 2;
    p.layers[g].entry = &p.entry;
    // Ticks are milliseconds here: 10000 + 1.25 * 1000 = 11250. The segment from 9000 to 12000 is
    // then 3 s long with 2.25 s elapsed.
    p.clock = 1.25f;
    p.base = 10000;
    p.running = true;
    uint8_t entries[2][32] = {{0xAA}, {0xBB}};
    p.view = PlayerSegmentView{2, 9000, 12000, entries, 1.0f};

    auto snap = std::make_unique<TimedPlayback>();
    TimedPlayback::capture(snap.get(), &p, 0);
    ASSERT_EQ(snap->slots.count, 4);
    const ClipTrackState& t = snap->slots.slots[2].tracks.tracks[4];
    EXPECT_EQ(t.clip_id, 7);
    EXPECT_EQ(t.speed, 2.0f);
    EXPECT_EQ(t.weight, 0.75f);
    EXPECT_EQ(t.aux, 9);
    EXPECT_EQ(t.name_hash, 0x811c9dc5u);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(snap->lists.lists[j].count, kListTrackCounts[j]);
    EXPECT_EQ(snap->lists.lists[1].tracks[0].name_hash, hash_name_lower32("wave"));
    EXPECT_EQ(snap->lists.lists[1].tracks[1].name_hash, 0u);  // a layer without an entry
    EXPECT_EQ(snap->current_tick, 11250);
    EXPECT_EQ(snap->has_segment, 1);
    EXPECT_EQ(snap->segment.entries[1][0], 0xBB);
    EXPECT_EQ(snap->progress, -1.0f);  // a progress of 1 resumes from the elapsed time

    FakePlayer q;
    TimedPlayback::restore(*snap, &q);
    EXPECT_EQ(q.values[2][1], 2.5f);
    EXPECT_EQ(q.values[2][2], 3.5f);
    EXPECT_EQ(q.slot_tracks[2][4].clip_id, 7);
    EXPECT_EQ(q.slot_tracks[2][4].time, 0.25f);
    EXPECT_EQ(q.weights[2].aux[4], 9);
    // A layer's aux value grows by the running index of its list's first track.
    EXPECT_EQ(q.layers[g].aux, 2 + g);
    // The entry is looked up by name hash on the receiving player, so the pointer must be q's own
    // and not the one captured from p.
    EXPECT_EQ(q.layers[g].entry, &q.entry);
    // A joint takes four floats and the entry has one joint, so the row begins with the block 1,
    // 2, 3, 4 and the second joint's floats start at index 4.
    EXPECT_EQ(q.rows[g][2], 3.0f);
    EXPECT_EQ(q.rows[g][4], 0.0f);  // the row beyond the entry's joints is zeroed
    EXPECT_EQ(q.list_tracks[1][0].clip_id, 3);
    EXPECT_FLOAT_EQ(q.restarted_length, 3.0f);
    // q's own clock reads 0, so the elapsed time has to come from the tick stored in the snapshot.
    EXPECT_FLOAT_EQ(q.restarted_elapsed, 2.25f);
    EXPECT_EQ(q.progress, 1.0f);

    // A snapshot without a segment clears the player's; a hand-over fraction restarts at 0.
    snap->has_segment = 0;
    TimedPlayback::restore(*snap, &q);
    EXPECT_TRUE(q.cleared);
    snap->has_segment = 1;
    snap->progress = 0.25f;
    TimedPlayback::restore(*snap, &q);
    // 0.25 is not the -1 marker, so the elapsed time is dropped and the fraction itself is handed
    // to the player.
    EXPECT_EQ(q.restarted_elapsed, 0.0f);
    EXPECT_EQ(q.progress, 0.25f);
}

}  // namespace
