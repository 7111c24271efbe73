#pragma once
// The player side of an animated object as snapshots capture and restore it: four slots of six
// tracks with their per-slot values and weight records, three lists of layer tracks with the
// layer table and the clip entries found by name hash, the clock and the timed segment.
#include <cstdint>

struct PlaybackSegment;

struct PlayerTrack {
    int32_t clip_id;
    float time;
    float speed;
};

struct SlotWeightRecord {
    float weights[6];
    int32_t aux[6];
};

// A clip entry of the object's name table: the clip's name and its per-joint block.
struct LayerClipEntry {
    const char* name;
    int32_t joint_count;
    const float* joint_block;  // joint_count x 4 floats
};

struct LayerState {
    float weight;
    int32_t aux;
    const LayerClipEntry* entry;
    float* data_row;  // room for row_joints x 4 floats
    int32_t row_joints;
};

struct PlayerSegmentView {
    int32_t entry_count;
    int64_t start;
    int64_t end;
    const uint8_t (*entries)[32];
    float progress;
};

class SnapshotPlayer {
public:
    virtual ~SnapshotPlayer() = default;
    // Value 0 is taken from the slot's clip record (0 without one); values 1 and 2 are the
    // player's own.
    virtual float slot_value(int32_t slot, int32_t k) const = 0;
    virtual void set_slot_value(int32_t slot, int32_t k, float value) = 0;
    virtual SlotWeightRecord* slot_weights(int32_t slot) = 0;
    virtual PlayerTrack* slot_track(int32_t slot, int32_t j) = 0;
    virtual PlayerTrack* list_track(int32_t list, int32_t k) = 0;
    // Layer g of the layer table (1-based running index over the three lists).
    virtual LayerState* layer(int32_t g) = 0;
    virtual const LayerClipEntry* find_clip_entry(uint32_t name_hash) const = 0;
    virtual void bind_track(PlayerTrack* track, int32_t clip_id) = 0;
    virtual float seconds() const = 0;
    virtual int64_t base_tick() const = 0;
    // False when the player runs no timed segment.
    virtual bool segment(PlayerSegmentView* out) const = 0;
    virtual void clear_segment() = 0;
    virtual void restart_segment(float length, float elapsed, const uint8_t (*entries)[32], int32_t count) = 0;
    virtual void set_segment_progress(float progress) = 0;
};
