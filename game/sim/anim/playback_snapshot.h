#pragma once
// Snapshots of an animated object's clip player: which clips its tracks play, at what time, speed
// and weight, and the timed segment it runs. Two snapshots blend into a third: clips present in
// both are interpolated, clips only in the older one fade out, clips only in the newer fade in.
// The records are plain values with fixed layouts (script classes bind them as they stand).
#include <cstddef>
#include <cstdint>

#include "script/binding/hash.h"

class AnimLibrary;
class SnapshotPlayer;

struct ClipTrackState {
    int32_t clip_id;
    float speed;
    float time;  // seconds into the clip
    float weight;
    int32_t aux;
    uint32_t name_hash;  // lower-case FNV-1a of the clip name; the basis means "no name"

    static ClipTrackState empty() { return ClipTrackState{-1, 1.0f, 0.0f, 0.0f, -127, kFnv32Basis}; }
    bool active() const { return clip_id >= 0 && weight > 0.0f; }
    // The name hash, or false when the track has no name.
    bool name_hash_opt(uint32_t* out) const {
        if (name_hash == kFnv32Basis) return false;
        *out = name_hash;
        return true;
    }
    // The state of a track that fades in, seen from the start of the fade.
    static void rewound(ClipTrackState* out, float a, float b, const AnimLibrary* library, const ClipTrackState& track);
    // A track that fades out.
    static void advanced(ClipTrackState* out, float a, float b, const AnimLibrary* library, const ClipTrackState& track);
    // The same clip in both snapshots; true when the two times are more than half the clip apart.
    static bool blend(ClipTrackState* out, float a, float b, const AnimLibrary* library, const ClipTrackState& from,
                      const ClipTrackState& to);
    // "clip 12 speed 1.00 time 0.50 name 0x1234abcd" (the name only when present).
    void describe(char* out, size_t size) const;
};
static_assert(sizeof(ClipTrackState) == 24);

struct TrackArray6 {
    ClipTrackState tracks[6];
    void init();
    // Copies a track into position i.
    void assign_at(int32_t i, const ClipTrackState& track) { tracks[i] = track; }
};
static_assert(sizeof(TrackArray6) == 144);

struct PlaybackSlot {
    TrackArray6 tracks;
    int32_t id;  // 0 = no slot
    float weight;
    int32_t order;  // -127 when empty
    uint8_t byte_value;  // 4 when empty
    int32_t value;       // 17 when empty

    static PlaybackSlot empty();
    bool active() const { return id != 0 && weight > 0.0f; }
    static int compare_order(const PlaybackSlot& a, const PlaybackSlot& b) {
        return a.order < b.order ? -1 : (a.order > b.order ? 1 : 0);
    }
    // Passes the six track weights through the player's weight routine.
    static void convert_weights(PlaybackSlot* slot);
    static void convert_weights(TrackArray6* tracks);
};
static_assert(sizeof(PlaybackSlot) == 164 && offsetof(PlaybackSlot, id) == 144 && offsetof(PlaybackSlot, order) == 152 &&
              offsetof(PlaybackSlot, byte_value) == 156 && offsetof(PlaybackSlot, value) == 160);

// The player's weight routine (six weights in, six out); identity when none is installed.
using SlotWeightFn = void (*)(const float in[6], float out[6]);
extern SlotWeightFn g_slot_weight_routine;

struct SlotList {
    static constexpr int32_t kCapacity = 4;
    int32_t count;
    int32_t capacity;
    uint64_t reserved;
    PlaybackSlot slots[kCapacity];

    void init() {
        count = 0;
        capacity = kCapacity;
        reserved = 0;
    }
    // Appends empty slots up to n, then sets the count to n (also when that shortens the list).
    void resize(int32_t n);
    // Opens a slot at i, moving the tail up; null when the list is full.
    PlaybackSlot* insert_at(int32_t i);
    bool append(const PlaybackSlot& slot);
    bool insert_copy_at(const PlaybackSlot& slot, int32_t i);
    // Copies the six tracks and the five header fields into slot i.
    void assign_at(int32_t i, const PlaybackSlot& slot) { slots[i] = slot; }
};
static_assert(sizeof(SlotList) == 672 && offsetof(SlotList, slots) == 16);

struct TrackList {
    static constexpr int32_t kCapacity = 6;
    int32_t count;
    int32_t capacity;
    uint64_t reserved;
    ClipTrackState tracks[kCapacity];

    void init() {
        count = 0;
        capacity = kCapacity;
        reserved = 0;
    }
    void resize(int32_t n);
    bool append(const ClipTrackState& track);
    bool insert_copy_at(const ClipTrackState& track, int32_t i);
    void assign_track_at(int32_t i, const ClipTrackState& track) { tracks[i] = track; }
};
static_assert(sizeof(TrackList) == 160 && offsetof(TrackList, tracks) == 16);

struct TrackListSet {
    TrackList lists[3];
    void init() {
        for (TrackList& l : lists) l.init();
    }
    // Copies a whole list (count and tracks) into list i.
    void assign_at(int32_t i, const TrackList& list) {
        lists[i].count = list.count;
        for (int32_t k = 0; k < TrackList::kCapacity; ++k) lists[i].tracks[k] = list.tracks[k];
    }
};
static_assert(sizeof(TrackListSet) == 480);

struct SlotPairing {
    int32_t from;
    int32_t to;  // -1 when absent
    int32_t mark;  // 1 only in to (fades in), 2 only in from (fades out), 3 in both
};
static_assert(sizeof(SlotPairing) == 12);

struct SlotPairingList {
    int32_t count;
    int32_t capacity;
    SlotPairing* items;
    bool append(const SlotPairing& p) {
        if (count >= capacity) return false;
        items[count++] = p;
        return true;
    }
};

inline constexpr int32_t kSegmentEntryCapacity = 300;
struct PlaybackSegment {
    int64_t start;
    int64_t end;
    uint8_t entries[kSegmentEntryCapacity][32];
};
static_assert(sizeof(PlaybackSegment) == 9616);

// The track counts of the three lists.
inline constexpr int32_t kListTrackCounts[3] = {4, 4, 2};

struct alignas(16) TimedPlayback {
    SlotList slots;
    TrackListSet lists;
    int64_t current_tick;
    uint8_t has_segment;
    PlaybackSegment segment;
    float progress;  // -1: the segment resumes from its elapsed time; [0, 1): a hand-over fraction

    TimedPlayback();
    // Segment length in seconds; elapsed seconds while the progress is negative, else 0 (NaN
    // included); seconds from the segment start to the whole ticks of a time in seconds.
    float length_seconds() const;
    float elapsed_seconds() const;
    float seconds_since_start(float seconds) const;

    // Fills the snapshot from the player (the flag does not change the result).
    static void capture(TimedPlayback* snapshot, SnapshotPlayer* player, uint8_t flag);
    // Writes the snapshot back into the player.
    static void restore(const TimedPlayback& snapshot, SnapshotPlayer* player);
    // Blends two snapshots with factor a over b seconds; true when any slot was copied or jumped.
    static bool blend(TimedPlayback* out, float a, float b, const AnimLibrary* library, const TimedPlayback& from,
                      const TimedPlayback& to);
};
static_assert(sizeof(TimedPlayback) == 10800 && alignof(TimedPlayback) == 16 && offsetof(TimedPlayback, lists) == 672 &&
              offsetof(TimedPlayback, current_tick) == 1152 && offsetof(TimedPlayback, has_segment) == 1160 &&
              offsetof(TimedPlayback, segment) == 1168 && offsetof(TimedPlayback, progress) == 10784);

// The snapshot module's listener: told after a snapshot was captured from or restored into a
// player (recorders and debug views hook in here). The module's own listener holds nothing but
// this interface and does nothing; the module owns whichever listener is installed and frees it
// when it is replaced or at exit.
class SnapshotListener {
public:
    virtual ~SnapshotListener() = default;
    virtual void captured(const TimedPlayback& snapshot, const SnapshotPlayer& player);
    virtual void restored(const TimedPlayback& snapshot, const SnapshotPlayer& player);
};
// Installs a listener (the module takes ownership; the previous one is freed); null puts the
// module's own listener back.
void set_snapshot_listener(SnapshotListener* listener);
SnapshotListener& snapshot_listener();

namespace PlaybackSnapshot {
// Pairs the active slots of two lists into out (one pairing per output slot); true when any slot
// faded out or in or was dropped.
bool pair_slots(SlotList* out, SlotPairingList* pairings, float x, const SlotList& from, const SlotList& to);
// Blends the six tracks of two paired slots; true when any track faded or was dropped, or a pair
// jumped.
bool blend_slot_tracks(TrackArray6* out, SlotPairingList* pairings, float x, float b, const AnimLibrary* library,
                       const TrackArray6& from, const TrackArray6& to);
bool blend_track_list(TrackList* out, SlotPairingList* pairings, float x, float b, const AnimLibrary* library,
                      const TrackList& from, const TrackList& to);
// Turns six output weights into stacked blend factors (factor 0 is 1).
void stack_weights(float w[6]);
}  // namespace PlaybackSnapshot
