#pragma once
// The clip player of an animated character: four blend slots of six tracks (each slot with its
// weight record and two values of its own), three lists of layer tracks whose layers (weight, aux
// value, an entry of the character's clip name table and a per-joint data row) form one table
// numbered from 1, the clock, and the timed segment the player runs. Snapshots capture and
// restore it through the SnapshotPlayer interface; game code and scripts drive it directly.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/sim/anim/playback_snapshot.h"
#include "game/sim/anim/snapshot_player.h"

class AnimLibrary;

class ClipSlotPlayer final : public SnapshotPlayer {
public:
    static constexpr int32_t kSlots = 4;
    static constexpr int32_t kTracks = 6;
    static constexpr int32_t kLayers = kListTrackCounts[0] + kListTrackCounts[1] + kListTrackCounts[2];
    static constexpr int32_t kRowJoints = 8;  // joints of a layer's data row
    static constexpr int32_t kMaxClipEntries = 64;

    explicit ClipSlotPlayer(const AnimLibrary* library = nullptr);
    ClipSlotPlayer(const ClipSlotPlayer&) = delete;
    ClipSlotPlayer& operator=(const ClipSlotPlayer&) = delete;

    const AnimLibrary* library() const { return library_; }

    // Adds a clip entry to the name table (its per-joint block of joint_count x 4 floats is
    // copied, at most kRowJoints joints). A name already present is replaced; false when the
    // table is full or the name is empty.
    bool add_clip_entry(const char* name, const float* joint_block, int32_t joint_count);
    // Points layer g at the entry of the name and copies its block into the layer's row; an
    // unknown name clears the entry and zeroes the row. False for g outside 1..kLayers.
    bool set_layer_entry(int32_t g, const char* name);

    void set_clock(float seconds, int64_t base_tick) {
        seconds_ = seconds;
        base_tick_ = base_tick;
    }
    int64_t current_tick() const;
    // Moves the clock and every bound track on by dt seconds (times fitted to their clips), and
    // ends the timed segment once the clock passes its end.
    void advance(float dt);

    // SnapshotPlayer. Slot value 0 is the length of the clip bound to the slot's first track
    // (0 without one); values 1 and 2 are the player's own. Out-of-range indices give null or 0.
    float slot_value(int32_t slot, int32_t k) const override;
    void set_slot_value(int32_t slot, int32_t k, float value) override;
    SlotWeightRecord* slot_weights(int32_t slot) override;
    PlayerTrack* slot_track(int32_t slot, int32_t j) override;
    PlayerTrack* list_track(int32_t list, int32_t k) override;
    LayerState* layer(int32_t g) override;
    const LayerClipEntry* find_clip_entry(uint32_t name_hash) const override;
    // A clip id the library does not hold leaves the track unbound (-1), reported.
    void bind_track(PlayerTrack* track, int32_t clip_id) override;
    float seconds() const override { return seconds_; }
    int64_t base_tick() const override { return base_tick_; }
    bool segment(PlayerSegmentView* out) const override;
    void clear_segment() override;
    // Starts a segment of `length` seconds of which `elapsed` have passed, keeping at most
    // kSegmentEntryCapacity entries.
    void restart_segment(float length, float elapsed, const uint8_t (*entries)[32], int32_t count) override;
    void set_segment_progress(float progress) override { segment_progress_ = progress; }

private:
    struct ClipEntry {
        std::string name;
        uint32_t hash;
        std::array<float, kRowJoints * 4> block;
        LayerClipEntry view;
    };

    const AnimLibrary* library_;
    float values_[kSlots][2] = {};
    SlotWeightRecord weights_[kSlots] = {};
    PlayerTrack slot_tracks_[kSlots][kTracks];
    PlayerTrack list_tracks_[3][6];
    LayerState layers_[kLayers] = {};
    float rows_[kLayers][kRowJoints * 4] = {};
    std::vector<ClipEntry> entries_;  // reserved to kMaxClipEntries: views stay valid
    float seconds_ = 0.0f;
    int64_t base_tick_ = 0;
    bool segment_running_ = false;
    int64_t segment_start_ = 0;
    int64_t segment_end_ = 0;
    float segment_progress_ = 0.0f;
    std::vector<std::array<uint8_t, 32>> segment_entries_;
};

struct LuaBoundClass;
extern LuaBoundClass g_clip_slot_player_class;
