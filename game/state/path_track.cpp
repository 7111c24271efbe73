/*
 * Stores timed path samples in a ring inside one flat memory block and answers queries about them.
 * A header holds the byte offsets of five parallel arrays, while first and last are running sample
 * indices that are masked only when a slot is accessed. Append keeps the times in non-decreasing
 * order, which the binary search in index_at depends on. Position and velocity go through bracket,
 * which finds the samples around a time; the window and time queries scan from an index that
 * index_at supplies.
 */
#include "game/state/path_track.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "script/binding/tick_time.h"

namespace {

// Seconds of a - b (double difference when the tick difference would overflow).
float seconds_of(int64_t a, int64_t b) {
    int64_t d;
    if (__builtin_sub_overflow(a, b, &d)) return static_cast<float>((static_cast<double>(a) - static_cast<double>(b)) * kSecondsPerTick);
    return static_cast<float>(static_cast<double>(d) * kSecondsPerTick);
}

// Reads element i of the array at the given byte offset. The mask turns a running index into a
// slot: with capacity 8 (mask 7), sample 10 sits in slot 2. T must be no wider than width.
template <class T>
T read_at(const PathTrack* t, int32_t offset, int32_t i, int32_t width) {
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(t) + offset + static_cast<size_t>(i & t->mask) * width, sizeof v);
    return v;
}

uint8_t* slot_at(PathTrack* t, int32_t offset, int32_t i, int32_t width) {
    return reinterpret_cast<uint8_t*>(t) + offset + static_cast<size_t>(i & t->mask) * width;
}

}  // namespace

// Returns 0 for a capacity it refuses. Only powers of two pass, since masking with capacity - 1
// replaces a modulo; 12 fails because 12 & 11 is 8. The upper limit keeps the sample bytes at 32
// MiB, well within int32_t.
int32_t PathTrack::size_for(int32_t capacity) {
    if (capacity < 1 || capacity > (1 << 20) || (capacity & (capacity - 1)) != 0) return 0;
    // times, keys (8 each), ground (8), height and flags (4 each): 32 bytes per sample.
    return kHeaderSize + capacity * 32;
}

// The caller provides at least size_for(capacity) bytes and keeps ownership; the returned track is
// that same memory.
PathTrack* PathTrack::construct(void* memory, int32_t capacity) {
    const int32_t size = size_for(capacity);
    if (!memory || size == 0) return nullptr;
    std::memset(memory, 0, static_cast<size_t>(size));
    auto* t = static_cast<PathTrack*>(memory);
    t->mask = capacity - 1;
    t->capacity = capacity;
    // The arrays lie back to back, the 8-byte ones first. For capacity 4 they start 0, 32, 64, 96
    // and 112 bytes after the header. valid() recomputes this same layout, so both must change
    // together.
    t->times_offset = kHeaderSize;
    t->keys_offset = t->times_offset + capacity * 8;
    t->ground_offset = t->keys_offset + capacity * 8;
    t->heights_offset = t->ground_offset + capacity * 8;
    t->flags_offset = t->heights_offset + capacity * 4;
    t->block_size = size;
    t->clear();
    return t;
}

bool PathTrack::valid(const void* bytes, int32_t size) {
    if (!bytes || size < kHeaderSize) return false;
    // Works on a copy of the header, so the bytes need not be aligned for a PathTrack.
    PathTrack h;
    std::memcpy(&h, bytes, sizeof h);
    const int32_t c = h.capacity;
    if (size_for(c) == 0 || h.block_size != size || size_for(c) != size || h.mask != c - 1) return false;
    if (h.times_offset != kHeaderSize || h.keys_offset != h.times_offset + c * 8 || h.ground_offset != h.keys_offset + c * 8 ||
        h.heights_offset != h.ground_offset + c * 8 || h.flags_offset != h.heights_offset + c * 4)
        return false;
    // Computed in 64 bits so that extreme indices cannot overflow. An empty track has last ==
    // first - 1, giving 0.
    const int64_t n = static_cast<int64_t>(h.last) - h.first + 1;
    return n >= 0 && n <= c;
}

bool PathTrack::append(int64_t time, int64_t key, float x, float z, float height, uint32_t flags) {
    // An equal time is accepted, an earlier one refused with the track unchanged.
    if (!empty() && time < time_of(last)) return false;
    // A full ring gives up its oldest sample: with capacity 4 and samples 0 to 3, first becomes 1
    // and new sample 4 takes slot 0.
    if (sample_count() >= capacity) ++first;
    const int32_t i = ++last;
    std::memcpy(slot_at(this, times_offset, i, 8), &time, 8);
    std::memcpy(slot_at(this, keys_offset, i, 8), &key, 8);
    const float g[2] = {x, z};
    std::memcpy(slot_at(this, ground_offset, i, 8), g, 8);
    std::memcpy(slot_at(this, heights_offset, i, 4), &height, 4);
    std::memcpy(slot_at(this, flags_offset, i, 4), &flags, 4);
    return true;
}

int64_t PathTrack::time_of(int32_t i) const { return read_at<int64_t>(this, times_offset, i, 8); }
int64_t PathTrack::key_of(int32_t i) const { return read_at<int64_t>(this, keys_offset, i, 8); }
// Points into the ring itself, so the pair changes once an append reuses the slot.
const float* PathTrack::ground_of(int32_t i) const {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(this) + ground_offset +
                                          static_cast<size_t>(i & mask) * 8);
}
float PathTrack::height_of(int32_t i) const { return read_at<float>(this, heights_offset, i, 4); }
uint32_t PathTrack::flags_of(int32_t i) const { return read_at<uint32_t>(this, flags_offset, i, 4); }

// Finds the last index in the range whose time is at most t. Times 10, 20, 20, 30 with t = 20 give
// index 2. If every time is later the result is still from, so callers must check the time where
// that matters.
int32_t PathTrack::index_at(int64_t t, int32_t from, int32_t to) const {
    int32_t lo = from, hi = to, found = from;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (time_of(mid) <= t) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

// Fails outside the recorded times and leaves the outputs untouched; it never extrapolates.
bool PathTrack::bracket(int64_t t, int32_t* a, int32_t* b, float* factor) const {
    if (empty() || t < time_of(first) || t > time_of(last)) return false;
    const int32_t k = index_at(t, first, last);
    // Stopping at last keeps k + 1 from reading past the newest sample. Otherwise samples at ticks
    // 100 and 200 with t = 150 give a factor of 0.5.
    if (k == last || time_of(k) == t) {
        *a = *b = k;
        *factor = 0.0f;
        return true;
    }
    const float span = seconds_of(time_of(k + 1), time_of(k));
    *a = k;
    *b = k + 1;
    *factor = span > 0.0f ? seconds_of(t, time_of(k)) / span : 0.0f;
    return true;
}

// Writes four floats: x, height, z and 0. The stored ground pair is x and z, hence its second
// element going to out[2].
bool PathTrack::position_at(const int64_t* t, float* out) const {
    int32_t a, b;
    float f;
    if (!bracket(*t, &a, &b, &f)) return false;
    const float* ga = ground_of(a);
    const float* gb = ground_of(b);
    out[0] = ga[0] + (gb[0] - ga[0]) * f;
    out[1] = height_of(a) + (height_of(b) - height_of(a)) * f;
    out[2] = ga[1] + (gb[1] - ga[1]) * f;
    out[3] = 0.0f;
    return true;
}

bool PathTrack::velocity_at(const int64_t* t, float* out) const {
    int32_t a, b;
    float f;
    if (!bracket(*t, &a, &b, &f)) return false;
    if (a == b) {  // at a sample: the segment that ends there, or the one that starts at the first
        if (sample_count() < 2) {
            out[0] = out[1] = out[2] = out[3] = 0.0f;
            return true;
        }
        if (a == first)
            b = a + 1;
        else
            a = b - 1;
    }
    const float s = seconds_of(time_of(b), time_of(a));
    // Samples with the same time yield zero velocity instead of a division by zero. Moving x from
    // 2 to 5 in 0.5 s gives 6 per second.
    const float inv = s > 0.0f ? 1.0f / s : 0.0f;
    out[0] = (ground_of(b)[0] - ground_of(a)[0]) * inv;
    out[1] = (height_of(b) - height_of(a)) * inv;
    out[2] = (ground_of(b)[1] - ground_of(a)[1]) * inv;
    out[3] = 0.0f;
    return true;
}

// Finds the time at which the path, taken as straight segments between samples from and to, comes
// closest to p in three dimensions. The index range is clipped to the samples still held.
bool PathTrack::nearest_to(int32_t from, int32_t to, const float* p, const float*, int64_t* out) const {
    if (empty() || from > to) return false;
    if (from < first) from = first;
    if (to > last) to = last;
    if (from > to) return false;
    float best = std::numeric_limits<float>::max();
    int64_t best_time = time_of(from);
    for (int32_t i = from; i <= to; ++i) {
        // The final sample is paired with itself, a zero-length segment with u = 0, so a range of
        // one sample also works.
        const int32_t j = i < to ? i + 1 : i;
        const float a[3] = {ground_of(i)[0], height_of(i), ground_of(i)[1]};
        const float b[3] = {ground_of(j)[0], height_of(j), ground_of(j)[1]};
        float d[3], w[3], dd = 0.0f, wd = 0.0f;
        for (int k = 0; k < 3; ++k) d[k] = b[k] - a[k], w[k] = p[k] - a[k], dd += d[k] * d[k], wd += w[k] * d[k];
        // Projects p onto the segment and clamps to its ends. For a = (0, 0, 0), b = (4, 0, 0) and
        // p = (1, 2, 0), u is 4 / 16 = 0.25, so times 100 and 200 give 125.
        float u = dd > 0.0f ? wd / dd : 0.0f;
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        float dist = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float e = a[k] + d[k] * u - p[k];
            dist += e * e;
        }
        // The strict comparison keeps the earliest segment when distances tie.
        if (dist < best) {
            best = dist;
            // Between the two samples (u in [0, 1]), in double precision so that no difference overflows.
            const double ti = static_cast<double>(time_of(i)), tj = static_cast<double>(time_of(j));
            best_time = u <= 0.0f ? time_of(i) : (u >= 1.0f ? time_of(j) : static_cast<int64_t>(ti + (tj - ti) * u));
        }
    }
    *out = best_time;
    return true;
}

// Considers sample times only, without interpolation, and compares ground distance, ignoring p[1].
// If no sample lies within the limits, *out keeps its value.
void PathTrack::closest_time(int64_t from, int64_t to, const float* p, int64_t* out) const {
    if (empty() || from > to) return;
    const int32_t i0 = index_at(from, first, last);
    const int32_t i1 = index_at(to, first, last);
    float best = std::numeric_limits<float>::max();
    for (int32_t i = i0; i <= i1; ++i) {
        const int64_t ti = time_of(i);
        // index_at may return a sample before from, which has to be skipped.
        if (ti < from || ti > to) continue;
        const float dx = ground_of(i)[0] - p[0], dz = ground_of(i)[1] - p[2];
        const float d = dx * dx + dz * dz;
        if (d < best) {
            best = d;
            *out = ti;
        }
    }
}

// Appends one window per run of consecutive samples whose height is inside the band, limits
// included. Heights 1, 3, 4, 1, 3 with band 2 to 5 give two windows: samples 1 to 2, and sample 4
// alone with equal ends.
void PathTrack::time_windows(int64_t from, int64_t to, float band_a, float band_b, void* out) const {
    auto* list = static_cast<TimeWindowList3*>(out);
    const float lo = band_a < band_b ? band_a : band_b, hi = band_a < band_b ? band_b : band_a;
    if (empty() || from > to) return;
    bool open = false;
    for (int32_t i = index_at(from, first, last); i <= last; ++i) {
        const int64_t ti = time_of(i);
        if (ti < from) continue;
        if (ti > to) break;
        const float h = height_of(i);
        const bool inside = h >= lo && h <= hi;
        if (inside && !open) {
            // When the list is full the scan ends, keeping the windows already written.
            if (list->count < 0 || list->count >= 3 || list->count >= list->capacity) return;
            list->windows[list->count].from = list->windows[list->count].to = ti;
            ++list->count;
            open = true;
        } else if (inside) {
            list->windows[list->count - 1].to = ti;
        } else {
            open = false;
        }
    }
}

// Gives the first sample time at or after the reference, or -1 if there is none below index limit,
// which is exclusive. Times 10, 20, 30 with reference 15 start at 10 and return 20.
void PathTrack::time_after(const int64_t* reference, int32_t limit, int64_t* out) const {
    *out = -1;
    if (empty()) return;
    for (int32_t i = index_at(*reference, first, last); i <= last && i < limit; ++i) {
        if (time_of(i) >= *reference) {
            *out = time_of(i);
            return;
        }
    }
}

void PathTrack::fallback_time(int64_t* out) const { *out = empty() ? -1 : time_of(last); }
