/*
 * Checks how two playback snapshots are blended, from single tracks up to whole TimedPlayback
 * objects. The small builders make tracks and slots with known values, and the fixture registers
 * two clips of two seconds, one looping and one not, whose ids the tests put into tracks. Track
 * blending comes first, then the pairing of slots and tracks, the weight stacking applied to
 * paired tracks, list editing, and finally a full blend that uses these steps together. The blend
 * calls take a fraction from the first input to the second, and those that move time also take a
 * span in seconds.
 */
#include "game/sim/anim/playback_snapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/sim/anim/anim_library.h"

namespace {

// Aux defaults to 0, so tests that pair by aux order must pass it themselves. The name hash is the
// FNV basis, the value that name_hash_opt reports as no name.
ClipTrackState track(int32_t clip, float time, float weight, float speed = 1.0f, int32_t aux = 0) {
    return ClipTrackState{clip, speed, time, weight, aux, kFnv32Basis};
}

// The header values derive from the id so that a result shows which input it came from: id 7 gives
// byte_value 7 and value 70. The tracks stay empty unless a test fills them.
PlaybackSlot slot(int32_t id, float weight, int32_t order) {
    PlaybackSlot s = PlaybackSlot::empty();
    s.id = id;
    s.weight = weight;
    s.order = order;
    s.byte_value = static_cast<uint8_t>(id);
    s.value = id * 10;
    return s;
}

// The result of append is ignored, and a SlotList holds four, so a fifth slot passed here would be
// dropped without a failure.
SlotList slot_list(std::initializer_list<PlaybackSlot> slots) {
    SlotList l;
    l.init();
    for (const PlaybackSlot& s : slots) l.append(s);
    return l;
}

// The library is built anew for each test, so ids from add_clip must be read from loop2 and once2
// and not assumed.
struct Snapshot : ::testing::Test {
    AnimLibrary library;
    int32_t loop2 = 0, once2 = 0;
    void SetUp() override {
        loop2 = library.add_clip("loop2", write_trackless_clip(2.0f, kClipLooping, 0, nullptr, 0));
        once2 = library.add_clip("once2", write_trackless_clip(2.0f, 0, 0, nullptr, 0));
    }
};

TEST_F(Snapshot, EmptyTrackAndNameHash) {
    const ClipTrackState e = ClipTrackState::empty();
    EXPECT_EQ(e.clip_id, -1);
    EXPECT_EQ(e.speed, 1.0f);
    EXPECT_EQ(e.time, 0.0f);
    EXPECT_EQ(e.weight, 0.0f);
    EXPECT_EQ(e.aux, -127);
    EXPECT_EQ(e.name_hash, 0x811c9dc5u);
    uint32_t h = 7;
    // The basis value means there is no name, so the call returns false. A hash of 0 is a real
    // name, which is why the next check expects true and an h overwritten from 7 to 0.
    EXPECT_FALSE(e.name_hash_opt(&h));
    ClipTrackState zero = e;
    zero.name_hash = 0;
    ASSERT_TRUE(zero.name_hash_opt(&h));
    EXPECT_EQ(h, 0u);
    char text[261];
    zero.clip_id = 12;
    zero.time = 0.5f;
    zero.describe(text, sizeof text);
    EXPECT_STREQ(text, "clip 12 speed 1.00 time 0.50 name 0x00000000");
    e.describe(text, sizeof text);
    // Without a name the text ends after the time; the name part is left out, not printed as the
    // basis value.
    EXPECT_STREQ(text, "clip -1 speed 1.00 time 0.00");
}

TEST_F(Snapshot, LoopingBlendAcrossTheEndJumpsAndWraps) {
    ClipTrackState out = ClipTrackState::empty();
    // In a two-second loop the way forward from 1.9 to 0.1 is 0.2 seconds, so halfway is 1.9 +
    // 0.1, the loop end. A plain mean would give 1.0, the middle of the clip. The true result
    // reports that the loop end was crossed.
    const bool jump = ClipTrackState::blend(&out, 0.5f, 1.0f, &library, track(loop2, 1.9f, 1.0f, 0.0f),
                                            track(loop2, 0.1f, 0.0f, 0.0f));
    EXPECT_TRUE(jump);
    EXPECT_NEAR(out.time, 0.0f, 1e-5f);  // 2.0 wrapped
    EXPECT_FLOAT_EQ(out.weight, 0.5f);
    // Equal times are not shifted by the speeds.
    ClipTrackState same = ClipTrackState::empty();
    EXPECT_FALSE(ClipTrackState::blend(&same, 0.3f, 1.0f, &library, track(once2, 0.7f, 1.0f, 2.0f),
                                       track(once2, 0.7f, 1.0f, 4.0f)));
    EXPECT_FLOAT_EQ(same.time, 0.7f);
    // Speed is still mixed although the time stands still: 2 + 0.3 * (4 - 2) = 2.6.
    EXPECT_FLOAT_EQ(same.speed, 2.6f);
    // A clip that does not loop is clamped.
    ClipTrackState clamped = ClipTrackState::empty();
    // The target time 3.5 is clamped to the clip end at 2.0 before mixing, so the result is
    // halfway from 1.9 to 2.0. Clamping only the mixed 2.7 would give 2.0 instead.
    ClipTrackState::blend(&clamped, 0.5f, 1.0f, &library, track(once2, 1.9f, 1.0f, 0.0f), track(once2, 3.5f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(clamped.time, 1.95f);
}

TEST_F(Snapshot, FadingTracksMoveAlongTheirClips) {
    ClipTrackState out = ClipTrackState::empty();
    // A track that is fading out runs on by fraction times span, 0.25 * 2 = 0.5 seconds at speed
    // 1, and keeps 1 - 0.25 of its weight: 0.8 * 0.75 = 0.6.
    ClipTrackState::advanced(&out, 0.25f, 2.0f, &library, track(loop2, 1.8f, 0.8f));
    EXPECT_NEAR(out.time, 0.3f, 1e-5f);  // 1.8 + 0.5 wrapped
    EXPECT_FLOAT_EQ(out.weight, 0.6f);
    // A track that is fading in is placed where it would have been before the target: back by (1 -
    // 0.25) * 2 = 1.5 seconds, with weight 0.8 * 0.25 = 0.2.
    ClipTrackState::rewound(&out, 0.25f, 2.0f, &library, track(once2, 1.0f, 0.8f));
    EXPECT_FLOAT_EQ(out.time, 0.0f);  // 1.0 - 1.5 clamped
    EXPECT_FLOAT_EQ(out.weight, 0.2f);
    // An id the library does not hold leaves the time unfitted.
    ClipTrackState::advanced(&out, 0.5f, 2.0f, &library, track(99, 1.8f, 1.0f));
    EXPECT_FLOAT_EQ(out.time, 2.8f);
}

// A run is a tail of the from list that equals a head of the to list, and only its members pair.
// Mark 3 means present on both sides, 2 only in from, 1 only in to, with -1 as the index of the
// absent side. Outputs are ordered fading out, carried over, fading in.
TEST_F(Snapshot, SlotPairingCases) {
    constexpr int A = 1, B = 2, C = 3, D = 4;
    struct Case {
        const char* name;
        std::vector<int> from, to;
        std::vector<SlotPairing> expected;  // indices into the lists, in output order
        bool changed;
    } cases[] = {
        {"identical", {A, B}, {A, B}, {{0, 0, 3}, {1, 1, 3}}, false},
        {"run carried over", {A, B, C}, {B, C, D}, {{0, -1, 2}, {1, 0, 3}, {2, 1, 3}, {-1, 2, 1}}, true},
        {"equal ids outside the run", {A, B}, {A, C}, {{0, -1, 2}, {1, -1, 2}, {-1, 0, 1}, {-1, 1, 1}}, true},
        // Disjoint and too many: the oldest fading-out entries give way.
        {"disjoint", {A, B, C}, {D}, {{1, -1, 2}, {2, -1, 2}, {-1, 0, 1}}, true},
    };
    for (const Case& c : cases) {
        SlotList from, to, out;
        from.init(), to.init(), out.init();
        for (size_t i = 0; i < c.from.size(); ++i) from.append(slot(c.from[i], 0.5f, static_cast<int32_t>(i)));
        for (size_t i = 0; i < c.to.size(); ++i) to.append(slot(c.to[i], 1.0f, static_cast<int32_t>(i)));
        // Room for four outputs: the "equal ids" case needs all four.
        from.resize(std::max<int32_t>(from.count, static_cast<int32_t>(c.expected.size())));
        // The pairing storage is larger than a SlotList can ever need, so the number of pairs is
        // limited by the lists and not by this array.
        SlotPairing storage[8];
        SlotPairingList pairings{0, 8, storage};
        // The result is true as soon as a slot enters or leaves; only the identical lists give
        // false.
        EXPECT_EQ(PlaybackSnapshot::pair_slots(&out, &pairings, 0.5f, from, to), c.changed) << c.name;
        ASSERT_EQ(pairings.count, static_cast<int32_t>(c.expected.size())) << c.name;
        for (int32_t k = 0; k < pairings.count; ++k) {
            EXPECT_EQ(storage[k].from, c.expected[k].from) << c.name << " " << k;
            EXPECT_EQ(storage[k].to, c.expected[k].to) << c.name << " " << k;
            EXPECT_EQ(storage[k].mark, c.expected[k].mark) << c.name << " " << k;
            // Order is renumbered from 0 in output order, so the orders of the inputs do not
            // survive.
            EXPECT_EQ(out.slots[k].order, k);
        }
        EXPECT_EQ(out.slots[0].weight, 1.0f) << c.name;
    }
}

TEST_F(Snapshot, PairedSlotWeightsAndHeaders) {
    // The list is out of order on purpose: pairing must go by the order field, not by position,
    // and must skip slot 9 because its weight is 0.
    SlotList from = slot_list({slot(7, 0.4f, 2), slot(5, 0.8f, 1), slot(9, 0.0f, 0)});  // 9 inactive
    SlotList to = slot_list({slot(7, 1.0f, 0)});
    from.slots[1].byte_value = 42;
    SlotList out;
    out.init();
    SlotPairing storage[4];
    SlotPairingList pairings{0, 4, storage};
    EXPECT_TRUE(PlaybackSnapshot::pair_slots(&out, &pairings, 0.25f, from, to));
    // The count is 3 although only two pairs are made, so the last slot is counted but empty.
    ASSERT_EQ(out.count, 3);
    // Sorted by order: 5 (order 1) then 7 (order 2); 5 fades out, 7 pairs.
    EXPECT_EQ(out.slots[0].id, 5);
    EXPECT_EQ(out.slots[0].byte_value, 42);
    EXPECT_EQ(out.slots[0].weight, 1.0f);  // slot 0 is always full
    EXPECT_EQ(out.slots[1].id, 7);
    // A paired slot moves from its own weight towards the target: 0.4 + (1.0 - 0.4) * 0.25 = 0.55.
    EXPECT_FLOAT_EQ(out.slots[1].weight, 0.4f + 0.6f * 0.25f);
    EXPECT_EQ(out.slots[2].id, 0);  // the rest stays empty
    EXPECT_EQ(out.slots[2].order, -127);
}

TEST_F(Snapshot, StackedWeightsGiveEachTrackItsShare) {
    float w[6] = {1.0f, 2.0f, 0.0f, 3.0f, 0.0f, 4.0f};
    const float e = 10.0f;
    const float expected[6] = {1.0f / e, 2.0f / e, 0.0f, 3.0f / e, 0.0f, 4.0f / e};
    // Shares become overlay factors: each weight is divided by the running total up to and
    // including it. The totals 1, 3, 3, 6, 6, 10 give the factors 1, 2/3, 0, 1/2, 0, 2/5.
    PlaybackSnapshot::stack_weights(w);
    EXPECT_EQ(w[0], 1.0f);
    // Lay each track over the result from the bottom up and read back its share.
    float share[6];
    for (int k = 0; k < 6; ++k) {
        // A track's share is its own factor times what every track above it lets through. For
        // index 3 that is 0.5 * (1 - 0) * (1 - 0.4) = 0.3.
        float s = w[k];
        for (int j = k + 1; j < 6; ++j) s *= 1.0f - w[j];
        share[k] = s;
    }
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(share[k], expected[k], 1e-5f) << k;
    float zero[6] = {};
    PlaybackSnapshot::stack_weights(zero);
    // With no weight at all the bottom track still gets factor 1, and the zero total must not turn
    // the others into NaN.
    EXPECT_EQ(zero[0], 1.0f);
    for (int k = 1; k < 6; ++k) EXPECT_EQ(zero[k], 0.0f);
}

TEST_F(Snapshot, SlotTracksPairByClipAndFadeTheRest) {
    TrackArray6 from, to, out;
    from.init(), to.init();
    from.tracks[0] = track(loop2, 0.5f, 1.0f);
    from.tracks[1] = track(once2, 1.0f, 1.0f);
    to.tracks[0] = track(loop2, 0.5f, 1.0f);
    // The gap at indices 1 and 2 holds empty tracks, which make no pairs, so this track ends up
    // directly after the others at output index 2.
    to.tracks[3] = track(7, 0.0f, 1.0f);
    SlotPairing storage[6];
    SlotPairingList pairings{0, 6, storage};
    EXPECT_TRUE(PlaybackSnapshot::blend_slot_tracks(&out, &pairings, 0.5f, 0.2f, &library, from, to));
    ASSERT_EQ(pairings.count, 3);
    EXPECT_EQ(storage[0].mark, 2);  // once2 fades out first
    EXPECT_EQ(out.tracks[0].clip_id, once2);
    EXPECT_EQ(storage[1].mark, 3);
    EXPECT_EQ(out.tracks[1].clip_id, loop2);
    EXPECT_EQ(storage[2].mark, 1);
    EXPECT_EQ(out.tracks[2].clip_id, 7);
    // Aux is rewritten to the output position, whatever the inputs carried.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out.tracks[k].aux, k);
    // Weights 0.5, 1, 0.5 become factors 1, 2/3 / ..., the top track its quarter share.
    EXPECT_EQ(out.tracks[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(out.tracks[2].weight, 0.25f);
    EXPECT_FLOAT_EQ(out.tracks[1].weight * (1.0f - out.tracks[2].weight), 0.5f);
}

TEST_F(Snapshot, TrackListsPairByRunOfAuxOrder) {
    TrackList from, to, out;
    from.init(), to.init(), out.init();
    // The two tracks are appended against their aux order, so the run is found only if the list is
    // sorted first.
    from.append(track(loop2, 0.2f, 1.0f, 1.0f, 1));
    from.append(track(once2, 0.2f, 1.0f, 1.0f, 0));
    to.append(track(loop2, 0.4f, 1.0f, 1.0f, 0));
    // Sorted by aux: from [once2, loop2], to [loop2]: loop2 carried over, once2 fades out.
    EXPECT_TRUE(PlaybackSnapshot::blend_track_list(&out, nullptr, 0.5f, 0.0f, &library, from, to));
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(out.tracks[0].clip_id, once2);
    // Unlike slot tracks, a list keeps plain weights: the bottom track stays at 0.5 and is not
    // raised to 1.
    EXPECT_FLOAT_EQ(out.tracks[0].weight, 0.5f);
    EXPECT_EQ(out.tracks[1].clip_id, loop2);
    EXPECT_FLOAT_EQ(out.tracks[1].time, 0.3f);
    EXPECT_EQ(out.tracks[1].aux, 1);
}

TEST_F(Snapshot, ListMaintenance) {
    SlotList l = slot_list({slot(1, 1, 0), slot(2, 1, 1), slot(3, 1, 2)});
    // Making room shifts the source element, so its value has to be taken before the shift. The
    // ids go from 1, 2, 3 to 3, 1, 2, 3.
    ASSERT_TRUE(l.insert_copy_at(l.slots[2], 0));  // a copy of its own element
    EXPECT_EQ(l.slots[0].id, 3);
    EXPECT_EQ(l.slots[3].id, 3);
    EXPECT_EQ(l.insert_at(1), nullptr);  // full
    EXPECT_FALSE(l.append(slot(5, 1, 0)));
    l.resize(1);
    EXPECT_EQ(l.count, 1);
    // Shrinking only lowers the count. Code that reads past the count sees old slots, not empty
    // ones.
    EXPECT_EQ(l.slots[1].id, 1);  // shortened, contents kept
    TrackList t;
    t.init();
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(t.append(track(i, 0, 1)));
    EXPECT_FALSE(t.insert_copy_at(track(9, 0, 1), 0));
    TrackListSet set;
    set.init();
    set.assign_at(2, t);
    EXPECT_EQ(set.lists[2].count, 6);
    EXPECT_EQ(set.lists[2].tracks[5].clip_id, 5);
    // Assigning copies the tracks and the count, and the list in the set keeps room for six.
    EXPECT_EQ(set.lists[2].capacity, 6);
}

TEST_F(Snapshot, SnapshotBlendPairsSlotsListsAndHandsOverTheSegment) {
    auto from = std::make_unique<TimedPlayback>();
    auto to = std::make_unique<TimedPlayback>();
    auto out = std::make_unique<TimedPlayback>();
    from->slots.append(slot(1, 1.0f, 0));
    from->slots.slots[0].tracks.tracks[0] = track(loop2, 1.9f, 1.0f, 0.0f);
    to->slots.append(slot(1, 1.0f, 0));
    to->slots.slots[0].tracks.tracks[0] = track(loop2, 0.1f, 1.0f, 0.0f);
    from->current_tick = 1000;
    to->current_tick = 2000;
    to->has_segment = 1;
    to->segment.start = 1500;
    to->segment.end = 3000;
    to->segment.entries[0][0] = 0xAB;
    // Jump in the shared slot; the tick is a x b seconds past from's.
    EXPECT_TRUE(TimedPlayback::blend(out.get(), 0.5f, 1.0f, &library, *from, *to));
    // The fraction 0.5 of a one-second span is 500 ticks at 1,000 ticks per second, added to 1000.
    // The tick of the to snapshot does not enter this sum.
    EXPECT_EQ(out->current_tick, 1500);
    EXPECT_NEAR(out->slots.slots[0].tracks.tracks[0].time, 0.0f, 1e-5f);
    ASSERT_EQ(out->has_segment, 1);
    // From has no segment here, so the one of the to snapshot is handed over with its entries.
    EXPECT_EQ(out->segment.entries[0][0], 0xAB);
    EXPECT_FLOAT_EQ(out->progress, 0.5f);  // 500 of the 1,000 ticks from from's tick to to's
    // A zero hand-over span gives 0.
    to->current_tick = 1000;
    TimedPlayback::blend(out.get(), 0.0f, 1.0f, &library, *from, *to);
    EXPECT_EQ(out->progress, 0.0f);
    // From's own segment is kept, resuming.
    from->has_segment = 1;
    from->segment.start = 0;
    from->segment.end = 5000;
    TimedPlayback::blend(out.get(), 0.5f, 1.0f, &library, *from, *to);
    EXPECT_EQ(out->segment.end, 5000);
    // A progress of -1 marks a segment that continues from the from snapshot, as opposed to the 0
    // to 1 of a hand-over. The segment of from wins although to has one too.
    EXPECT_EQ(out->progress, -1.0f);
}

}  // namespace
