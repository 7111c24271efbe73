#pragma once
// The tracked path of a moving object of the match world: one variable-size block, a header of
// byte offsets followed by a ring of time-stamped samples (time, key, ground point, height and a
// flag word per sample). Sample i lives at position i AND mask; the track holds the samples
// first..last and is empty when last = first - 1. World frames copy the block by its own size, and
// kernels check that size, so the block is self-describing and holds no pointers.
#include <cstddef>
#include <cstdint>

struct PathTrack {
    int32_t reserved_a;
    int32_t mask;  // capacity - 1, the capacity a power of two
    int32_t reserved_b;
    int32_t first;
    int32_t reserved_c;
    int32_t last;
    int32_t reserved_d;
    int32_t times_offset;    // int64 per sample
    int32_t keys_offset;     // int64 per sample
    int32_t ground_offset;   // float x, z per sample
    int32_t heights_offset;  // float per sample
    int32_t flags_offset;    // uint32 per sample
    int32_t capacity;
    int32_t block_size;  // the whole block's bytes
    int32_t reserved_e[2];

    static constexpr int32_t kHeaderSize = 64;

    // The byte size of a track of `capacity` samples (a power of two from 1 to 1 << 20; else 0).
    static int32_t size_for(int32_t capacity);
    // A new empty track in `memory` of at least size_for(capacity) bytes; null for a bad capacity.
    static PathTrack* construct(void* memory, int32_t capacity);

    // True when `size` bytes hold a track whose header matches its layout: a power-of-two
    // capacity, the offsets and size that construct gives it, and at most capacity samples.
    static bool valid(const void* bytes, int32_t size);

    bool empty() const { return last == first - 1; }
    int32_t sample_count() const { return last - first + 1; }
    // Appends a sample after the last; the first is dropped when the ring is full. Times must not
    // decrease (a sample earlier than the last is refused: false).
    bool append(int64_t time, int64_t key, float x, float z, float height, uint32_t flags);
    void clear() { first = 0, last = -1; }

    int64_t time_of(int32_t i) const;
    int64_t key_of(int32_t i) const;
    const float* ground_of(int32_t i) const;
    float height_of(int32_t i) const;
    uint32_t flags_of(int32_t i) const;

    // True with the samples around t (a = b at the last sample) and the factor between them;
    // false when the track does not cover t.
    bool bracket(int64_t t, int32_t* a, int32_t* b, float* factor) const;
    // (x, height, z, 0) at t; false (output untouched) when the track does not cover t.
    bool position_at(const int64_t* t, float* out) const;
    // The velocity (per second, height included) of the segment holding t; false outside.
    bool velocity_at(const int64_t* t, float* out) const;
    // The last sample index in [from, to] whose time is at most t (from when none is).
    int32_t index_at(int64_t t, int32_t from, int32_t to) const;
    // The time in samples from..to at which the track passes nearest to the point (segments taken
    // as straight in time); false for an empty range or track. The vector is not used.
    bool nearest_to(int32_t from, int32_t to, const float* point, const float* vector, int64_t* out) const;
    // The time in [from, to] at which the ground track passes closest to the point (x, _, z);
    // `out` keeps its value when the track has no sample in the range.
    void closest_time(int64_t from, int64_t to, const float* point, int64_t* out) const;
    // Up to three windows of [from, to] in which the height lies within [band_a, band_b] (either
    // order), bounded by the samples (no crossing interpolation); appended to `windows` as laid
    // out there (count, capacity 3, reserved word, {from, to} pairs).
    void time_windows(int64_t from, int64_t to, float band_a, float band_b, void* windows) const;
    // The time of the first sample before index `limit` whose time is at least the reference; -1
    // when there is none.
    void time_after(const int64_t* reference, int32_t limit, int64_t* out) const;
    // The last sample's time (-1 for an empty track).
    void fallback_time(int64_t* out) const;
    void sample_flags(int32_t i, uint32_t* out) const { *out = empty() ? 0 : flags_of(i); }
};
static_assert(offsetof(PathTrack, mask) == 4 && offsetof(PathTrack, first) == 12 && offsetof(PathTrack, last) == 20 &&
              offsetof(PathTrack, times_offset) == 28 && offsetof(PathTrack, keys_offset) == 32 &&
              offsetof(PathTrack, ground_offset) == 36 && offsetof(PathTrack, heights_offset) == 40 &&
              offsetof(PathTrack, block_size) == 52 && sizeof(PathTrack) == PathTrack::kHeaderSize);

// The size a kernel expects of a track reference: the block's own size field.
inline int32_t path_track_block_size(const void* block) { return static_cast<const PathTrack*>(block)->block_size; }

// The list of time windows inside records that hold them: count, capacity 3, a reserved word.
struct TimeWindowList3 {
    int32_t count;
    int32_t capacity;
    int64_t reserved;
    struct {
        int64_t from;
        int64_t to;
    } windows[3];
};
static_assert(sizeof(TimeWindowList3) == 64);
