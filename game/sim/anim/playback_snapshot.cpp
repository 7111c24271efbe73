/*
 * Captures the state of a clip player into a snapshot, blends two snapshots at a fraction of the
 * time between them, and writes a snapshot back to a player. Blending first pairs the entries of
 * both sides, marking each 1 for fading in, 2 for fading out or 3 for paired, and the mark decides
 * how weight and time are computed. Slots and list tracks are sorted by a stored key that each
 * blend renumbers. Capture and restore share the layer numbering and the meaning of a negative
 * progress, and both end by telling one process-wide listener.
 */
#include "game/sim/anim/playback_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "game/bindings/wrap_range.h"
#include "game/sim/anim/anim_library.h"
#include "script/binding/arena.h"
#include "script/binding/tick_time.h"

SlotWeightFn g_slot_weight_routine = nullptr;

void SnapshotListener::captured(const TimedPlayback&, const SnapshotPlayer&) {}
void SnapshotListener::restored(const TimedPlayback&, const SnapshotPlayer&) {}

namespace {
std::unique_ptr<SnapshotListener>& listener_slot() {
    static std::unique_ptr<SnapshotListener> listener = std::make_unique<SnapshotListener>();
    return listener;
}
}  // namespace

// Takes ownership: the previous listener is deleted here, which ends any reference obtained from
// snapshot_listener. The argument must come from new and must not be deleted by the caller; null
// puts the do-nothing listener back.
void set_snapshot_listener(SnapshotListener* listener) {
    listener_slot().reset(listener ? listener : new SnapshotListener());
}
SnapshotListener& snapshot_listener() { return *listener_slot(); }

namespace {

constexpr float kSnapWeight = 0.999f;  // a stacked factor above this ends the renormalisation

// The clip of a track, or null when the library does not hold its id (its time is then left as
// computed).
const AnimClip* clip_of(const AnimLibrary* library, int32_t clip_id) { return library ? library->clip(clip_id) : nullptr; }

float fit(const AnimLibrary* library, int32_t clip_id, float t) {
    const AnimClip* clip = clip_of(library, clip_id);
    if (!clip) return t;
    if (clip->looping()) return wrap_to_range(t, FloatRange{0.0f, clip->duration()});
    return std::clamp(t, 0.0f, std::max(clip->duration(), 0.0f));
}

// A slot or track reduced to its list position and sort key. Only these pairs are sorted, so
// pairing results still index the original lists.
struct Keyed {
    int32_t index;
    int32_t key;
};
int compare_keyed(const void* a, const void* b, void*) {
    const int32_t x = static_cast<const Keyed*>(a)->key, y = static_cast<const Keyed*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}
void swap_keyed(void* a, void* b, size_t, void*) { std::swap(*static_cast<Keyed*>(a), *static_cast<Keyed*>(b)); }
const SortSwap kKeyedSwap{swap_keyed};

void sort_keyed(Keyed* items, int32_t n) {
    if (n > 1) quicksort_with_swap(items, sizeof(Keyed), compare_keyed, &kKeyedSwap, 0, n - 1, nullptr);
}

// The longest run at the end of F that equals a run at the start of T is carried over; older
// entries fade out, newer ones fade in. Writes the outputs in order (fading out, paired, fading
// in) and returns their count; the oldest fading-out entries give way first when the capacity is
// short (then the newest fading-in ones).
template <class Match>
int32_t run_pairing(const Keyed* F, int32_t nf, const Keyed* T, int32_t nt, Match match, int32_t capacity,
                    SlotPairing* out, bool* changed) {
    int32_t run = nf;
    // Starting at nf - nt skips runs longer than T, and going upwards finds the longest run first.
    // With F = A B C and T = B C D, position 0 fails on A against B and position 1 matches B C, so
    // run is 1: A fades out, B and C are paired, D fades in. Without a match run stays nf and
    // nothing is paired.
    for (int32_t i = std::max(0, nf - nt); i <= nf - 1; ++i) {
        bool equal = true;
        for (int32_t k = 0; i + k < nf; ++k)
            if (!match(F[i + k].index, T[k].index)) {
                equal = false;
                break;
            }
        if (equal) {
            run = i;
            break;
        }
    }
    int32_t first_out = 0, fading_out = run, paired = nf - run, fading_in = nt - paired;
    if (fading_out > 0 || fading_in > 0) *changed = true;
    // In that example a capacity of 3 drops A by moving first_out to 1, which leaves B C D. Paired
    // entries are given up, from the end, only after both fading groups are empty.
    while (fading_out + paired + fading_in > capacity) {
        if (fading_out > 0) {
            ++first_out;
            --fading_out;
        } else if (fading_in > 0) {
            --fading_in;
        } else {
            --paired;
        }
        *changed = true;
    }
    int32_t n = 0;
    for (int32_t i = first_out; i < run; ++i) out[n++] = SlotPairing{F[i].index, -1, 2};
    for (int32_t k = 0; k < paired; ++k) out[n++] = SlotPairing{F[run + k].index, T[k].index, 3};
    for (int32_t k = paired; k < paired + fading_in; ++k) out[n++] = SlotPairing{-1, T[k].index, 1};
    return n;
}

bool write_tracks(ClipTrackState* out, const SlotPairing* p, int32_t n, float x, float b, const AnimLibrary* library,
                  const ClipTrackState* from, const ClipTrackState* to, SlotPairingList* pairings) {
    bool jumped = false;
    for (int32_t k = 0; k < n; ++k) {
        // The |= evaluates blend for each pair, which matters because blend also writes the output
        // track; || would skip it once a jump was seen.
        if (p[k].mark == 2)
            ClipTrackState::advanced(&out[k], x, b, library, from[p[k].from]);
        else if (p[k].mark == 3)
            jumped |= ClipTrackState::blend(&out[k], x, b, library, from[p[k].from], to[p[k].to]);
        else
            ClipTrackState::rewound(&out[k], x, b, library, to[p[k].to]);
        // The three helpers leave aux alone. Numbering it by position makes it the sort key for a
        // later blend_track_list.
        out[k].aux = k;
        if (pairings) pairings->append(p[k]);
    }
    return jumped;
}

}  // namespace

// Places an entering track before its captured time so that it arrives there at a = 1. With a =
// 0.25, b = 2 s, time 3.0 and speed 1 it is at 3.0 - 0.75 * 2 = 1.5, with a quarter of its weight.
void ClipTrackState::rewound(ClipTrackState* out, float a, float b, const AnimLibrary* library, const ClipTrackState& t) {
    out->time = fit(library, t.clip_id, t.time - (1.0f - a) * b * t.speed);
    out->weight = a * t.weight;
    out->clip_id = t.clip_id;
    out->speed = t.speed;
    out->name_hash = t.name_hash;
}

// The counterpart for a leaving track, which plays on from its captured time. The same numbers
// give 3.0 + 0.25 * 2 = 3.5 and three quarters of the weight.
void ClipTrackState::advanced(ClipTrackState* out, float a, float b, const AnimLibrary* library, const ClipTrackState& t) {
    out->time = fit(library, t.clip_id, t.time + a * b * t.speed);
    out->weight = (1.0f - a) * t.weight;
    out->clip_id = t.clip_id;
    out->speed = t.speed;
    out->name_hash = t.name_hash;
}

bool ClipTrackState::blend(ClipTrackState* out, float a, float b, const AnimLibrary* library, const ClipTrackState& from,
                           const ClipTrackState& to) {
    float f = from.time, g = to.time;
    // Different times are first brought to the same moment, `from` played forward and `to` played
    // back. Equal times are left as they are, so a track that stood still between the snapshots
    // does not move.
    if (f != g) {
        f = f + a * b * from.speed;
        g = g + (a - 1.0f) * b * to.speed;
    }
    const AnimClip* clip = clip_of(library, from.clip_id);
    bool jump = false;
    float time;
    if (!clip) {
        time = (g - f) * a + f;  // an unknown clip has no length to fit to
    } else {
        const float length = clip->duration();
        jump = std::fabs(g - f) > 0.5f * length;
        if (clip->looping()) {
            // Lifting the smaller time by one length makes the blend cross the loop end instead of
            // running back through the clip. With length 2, f = 1.9, g = 0.1 and a = 0.75, g
            // becomes 2.1, the mix 2.05 and the wrapped time 0.05.
            if (jump) (f < g ? f : g) += length;
            time = wrap_to_range((g - f) * a + f, FloatRange{0.0f, length});
        } else {
            const float hi = std::max(length, 0.0f);
            const float fc = std::clamp(f, 0.0f, hi), gc = std::clamp(g, 0.0f, hi);
            time = std::clamp((gc - fc) * a + fc, 0.0f, hi);
        }
    }
    out->time = time;
    out->clip_id = from.clip_id;
    out->name_hash = from.name_hash;
    out->speed = from.speed + (to.speed - from.speed) * a;
    out->weight = from.weight + (to.weight - from.weight) * a;
    return jump;
}

void ClipTrackState::describe(char* out, size_t size) const {
    int n = std::snprintf(out, size, "clip %d speed %.2f time %.2f", clip_id, static_cast<double>(speed),
                          static_cast<double>(time));
    // snprintf returns the length it wanted, so n >= size means the text was cut and no room is
    // left for the name. The basis value is what capture stores for slot tracks.
    if (name_hash != kFnv32Basis && n >= 0 && static_cast<size_t>(n) < size)
        std::snprintf(out + n, size - static_cast<size_t>(n), " name 0x%08x", name_hash);
}

void TrackArray6::init() {
    std::memset(this, 0, sizeof *this);
    for (ClipTrackState& t : tracks) t = ClipTrackState::empty();
}

PlaybackSlot PlaybackSlot::empty() {
    PlaybackSlot s;
    std::memset(&s, 0, sizeof s);
    s.tracks.init();
    s.id = 0;
    s.weight = 0.0f;
    s.order = -127;
    s.byte_value = 4;
    s.value = 17;
    return s;
}

void PlaybackSlot::convert_weights(TrackArray6* tracks) {
    float in[6], out[6];
    // `out` starts as a copy of `in`, so the weights stay as they are when no routine is
    // installed.
    for (int k = 0; k < 6; ++k) in[k] = out[k] = tracks->tracks[k].weight;
    if (g_slot_weight_routine) g_slot_weight_routine(in, out);
    for (int k = 0; k < 6; ++k) tracks->tracks[k].weight = out[k];
}

void PlaybackSlot::convert_weights(PlaybackSlot* slot) { convert_weights(&slot->tracks); }

void SlotList::resize(int32_t n) {
    n = std::clamp(n, 0, kCapacity);
    while (count < n) slots[count++] = PlaybackSlot::empty();
    count = n;
}

// Opens a gap at i, where i == count means the end. The returned slot still holds old contents, so
// the caller has to overwrite it; null means the list is full or i is out of range, and nothing
// has moved.
PlaybackSlot* SlotList::insert_at(int32_t i) {
    if (count >= kCapacity || i < 0 || i > count) return nullptr;
    for (int32_t k = count; k > i; --k) slots[k] = slots[k - 1];
    ++count;
    return &slots[i];
}

bool SlotList::append(const PlaybackSlot& slot) { return insert_copy_at(slot, count); }

bool SlotList::insert_copy_at(const PlaybackSlot& slot, int32_t i) {
    const PlaybackSlot copy = slot;  // the source may lie in this list
    PlaybackSlot* s = insert_at(i);
    if (!s) return false;
    *s = copy;
    return true;
}

void TrackList::resize(int32_t n) {
    // Growing writes an empty track into each new position; shrinking only lowers the count.
    n = std::clamp(n, 0, kCapacity);
    while (count < n) tracks[count++] = ClipTrackState::empty();
    count = n;
}

bool TrackList::append(const ClipTrackState& track) { return insert_copy_at(track, count); }

bool TrackList::insert_copy_at(const ClipTrackState& track, int32_t i) {
    if (count >= kCapacity || i < 0 || i > count) return false;
    const ClipTrackState copy = track;
    for (int32_t k = count; k > i; --k) tracks[k] = tracks[k - 1];
    tracks[i] = copy;
    ++count;
    return true;
}

TimedPlayback::TimedPlayback() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    slots.init();
    lists.init();
}

float TimedPlayback::length_seconds() const { return ticks_to_seconds(segment.end - segment.start); }
float TimedPlayback::elapsed_seconds() const {
    return progress < 0.0f ? ticks_to_seconds(current_tick - segment.start) : 0.0f;
}
float TimedPlayback::seconds_since_start(float seconds) const {
    // The time's whole ticks (truncated toward zero; saturated, NaN as 0) from the segment start.
    const float scaled = seconds * kTicksPerSecond;
    const int64_t ticks = scaled >= 9.2e18f    ? INT64_MAX
                          : scaled <= -9.2e18f ? INT64_MIN
                                               : (scaled == scaled ? static_cast<int64_t>(scaled) : 0);
    return ticks_to_seconds(ticks - segment.start);
}

namespace PlaybackSnapshot {

// Turns shares into factors for layering from track 0 upwards, where each later track covers the
// mix below it by its factor. Shares 1, 1, 2 sum to 4: track 2 gets 2 / 4 = 0.5, g becomes 2, and
// track 1 gets 2 * 1 / 4 = 0.5. Layered again, this yields 0.25, 0.25 and 0.5. Track 0 has factor
// 1 as the base, also when the sum is 0.
void stack_weights(float w[6]) {
    float e = 0.0f;
    for (int k = 0; k < 6; ++k) e += w[k];
    float factor[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    if (e > 0.0f) {
        float g = 1.0f;
        for (int k = 5; k >= 1; --k) {
            const float h = g * w[k] / e;
            factor[k] = std::clamp(h, 0.0f, 1.0f);
            // g is the inverse of what the tracks above leave uncovered. Near h = 1 the division
            // would blow up, so g then keeps its value.
            if (k > 1 && h < kSnapWeight) g = g / (1.0f - h);
        }
    }
    for (int k = 0; k < 6; ++k) w[k] = factor[k];
}

bool pair_slots(SlotList* out, SlotPairingList* pairings, float x, const SlotList& from, const SlotList& to) {
    // Going through count 0 replaces each kept slot by an empty one. The result has the length of
    // `from`, which is also the capacity for the pairing below. `out` has to be a different list
    // from both inputs, since it is cleared before they are read.
    out->count = 0;
    out->resize(from.count);
    Keyed f[SlotList::kCapacity], t[SlotList::kCapacity];
    int32_t nf = 0, nt = 0;
    for (int32_t i = 0; i < std::min(from.count, SlotList::kCapacity); ++i)
        if (from.slots[i].active()) f[nf++] = Keyed{i, from.slots[i].order};
    for (int32_t i = 0; i < std::min(to.count, SlotList::kCapacity); ++i)
        if (to.slots[i].active()) t[nt++] = Keyed{i, to.slots[i].order};
    sort_keyed(f, nf);
    sort_keyed(t, nt);
    SlotPairing p[2 * SlotList::kCapacity];
    bool changed = false;
    const int32_t n = run_pairing(
        f, nf, t, nt, [&](int32_t a, int32_t b) { return from.slots[a].id == to.slots[b].id; }, out->count, p, &changed);
    for (int32_t k = 0; k < n; ++k) {
        PlaybackSlot& s = out->slots[k];
        s.order = k;
        // An entering slot takes its header from `to`; a paired one keeps that of `from` and mixes
        // just the weight.
        const PlaybackSlot& src = p[k].mark == 1 ? to.slots[p[k].to] : from.slots[p[k].from];
        s.id = src.id;
        s.byte_value = src.byte_value;
        s.value = src.value;
        if (p[k].mark == 2)
            s.weight = (1.0f - x) * src.weight;
        else if (p[k].mark == 3)
            s.weight = src.weight + (to.slots[p[k].to].weight - src.weight) * x;
        else
            s.weight = x * src.weight;
        if (pairings) pairings->append(p[k]);
    }
    if (out->count > 0) out->slots[0].weight = 1.0f;
    return changed;
}

bool blend_slot_tracks(TrackArray6* out, SlotPairingList* pairings, float x, float b, const AnimLibrary* library,
                       const TrackArray6& from_in, const TrackArray6& to_in) {
    // The copies let the weights be converted without touching the inputs, and let `out` be one of
    // them, as it is cleared only after pairing.
    TrackArray6 from = from_in, to = to_in;
    PlaybackSlot::convert_weights(&from);
    PlaybackSlot::convert_weights(&to);
    // Each active from track pairs with the first active to track of its clip.
    SlotPairing outs[6], pairs[6], ins[6];
    int32_t no = 0, np = 0, ni = 0;
    for (int32_t i = 0; i < 6; ++i) {
        if (!from.tracks[i].active()) continue;
        int32_t match = -1;
        for (int32_t j = 0; j < 6 && match < 0; ++j)
            if (to.tracks[j].active() && to.tracks[j].clip_id == from.tracks[i].clip_id) match = j;
        if (match >= 0)
            pairs[np++] = SlotPairing{i, match, 3};
        else
            outs[no++] = SlotPairing{i, -1, 2};
    }
    for (int32_t j = 0; j < 6; ++j) {
        if (!to.tracks[j].active()) continue;
        bool paired = false;
        // Compared by clip, not by index: a second `to` track of an already paired clip does not
        // fade in.
        for (int32_t k = 0; k < np; ++k)
            if (from.tracks[pairs[k].from].clip_id == to.tracks[j].clip_id) paired = true;
        if (!paired) ins[ni++] = SlotPairing{-1, j, 1};
    }
    bool changed = no > 0 || ni > 0;
    int32_t first_out = 0;
    // With 2 leaving, 3 paired and 3 entering tracks, both leaving ones are dropped and 6 remain.
    // Entering tracks go, from the end, only after that; pairs number at most 6, so they are kept.
    while (no - first_out + np + ni > 6) {
        if (first_out < no)
            ++first_out;
        else
            --ni;
        changed = true;
    }
    SlotPairing p[6];
    int32_t n = 0;
    for (int32_t k = first_out; k < no; ++k) p[n++] = outs[k];
    for (int32_t k = 0; k < np; ++k) p[n++] = pairs[k];
    for (int32_t k = 0; k < ni; ++k) p[n++] = ins[k];
    out->init();
    const bool jumped = write_tracks(out->tracks, p, n, x, b, library, from.tracks, to.tracks, pairings);
    float w[6];
    for (int k = 0; k < 6; ++k) w[k] = out->tracks[k].weight;
    stack_weights(w);
    for (int k = 0; k < 6; ++k) out->tracks[k].weight = w[k];
    return changed || jumped;
}

// Works like pair_slots, but sorts by aux, matches by clip id and fills times and weights at once.
// The weights stay as mixed, without the stacking that blend_slot_tracks applies.
bool blend_track_list(TrackList* out, SlotPairingList* pairings, float x, float b, const AnimLibrary* library,
                      const TrackList& from, const TrackList& to) {
    out->count = 0;
    out->resize(from.count);
    Keyed f[TrackList::kCapacity], t[TrackList::kCapacity];
    int32_t nf = 0, nt = 0;
    for (int32_t i = 0; i < std::min(from.count, TrackList::kCapacity); ++i)
        if (from.tracks[i].active()) f[nf++] = Keyed{i, from.tracks[i].aux};
    for (int32_t i = 0; i < std::min(to.count, TrackList::kCapacity); ++i)
        if (to.tracks[i].active()) t[nt++] = Keyed{i, to.tracks[i].aux};
    sort_keyed(f, nf);
    sort_keyed(t, nt);
    SlotPairing p[2 * TrackList::kCapacity];
    bool changed = false;
    const int32_t n = run_pairing(
        f, nf, t, nt, [&](int32_t a, int32_t c) { return from.tracks[a].clip_id == to.tracks[c].clip_id; }, out->count, p,
        &changed);
    const bool jumped = write_tracks(out->tracks, p, n, x, b, library, from.tracks, to.tracks, pairings);
    return changed || jumped;
}

}  // namespace PlaybackSnapshot

bool TimedPlayback::blend(TimedPlayback* out, float a, float b, const AnimLibrary* library, const TimedPlayback& from,
                          const TimedPlayback& to) {
    // pair_slots appends in output order, so storage[i] describes output slot i. It yields no more
    // entries than the output has slots, which fit here.
    SlotPairing storage[SlotList::kCapacity];
    SlotPairingList pairings{0, SlotList::kCapacity, storage};
    bool result = false;
    PlaybackSnapshot::pair_slots(&out->slots, &pairings, a, from.slots, to.slots);
    for (int32_t i = 0; i < pairings.count; ++i) {
        const SlotPairing& p = storage[i];
        TrackArray6& tracks = out->slots.slots[i].tracks;
        if (p.mark == 1) {
            // A slot present on one side only has nothing to blend with, so its tracks are copied
            // without a time shift; pair_slots has already faded its weight.
            tracks = to.slots.slots[p.to].tracks;
            result = true;
        } else if (p.mark == 2) {
            tracks = from.slots.slots[p.from].tracks;
            result = true;
        } else {
            result |= PlaybackSnapshot::blend_slot_tracks(&tracks, nullptr, a, b, library, from.slots.slots[p.from].tracks,
                                                          to.slots.slots[p.to].tracks);
        }
    }
    for (int j = 0; j < 3; ++j)
        PlaybackSnapshot::blend_track_list(&out->lists.lists[j], nullptr, a, b, library, from.lists.lists[j],
                                           to.lists.lists[j]);
    const int64_t tick = saturating_add(saturating_cast<int64_t>(a * b * kTicksPerSecond), from.current_tick);
    out->current_tick = tick;
    // The segment of `from` is kept until its end, with progress -1 because no hand-over is under
    // way.
    if (from.has_segment && tick < from.segment.end) {
        out->has_segment = 1;
        out->segment = from.segment;
        out->progress = -1.0f;
    } else if (to.has_segment && tick < to.segment.end) {
        // The hand-over runs from the end of the old segment, or from the tick of `from` when it
        // has none, to the tick of `to`. With an old end at 100, tick 150 and `to` at 300,
        // progress is 50 / 200 = 0.25.
        const int64_t s = from.has_segment ? from.segment.end : from.current_tick;
        out->has_segment = 1;
        out->segment = to.segment;
        const float span = static_cast<float>(static_cast<double>(to.current_tick - s) * kSecondsPerTick);
        const float done = static_cast<float>(static_cast<double>(tick - s) * kSecondsPerTick);
        out->progress = span != 0.0f ? done / span : 0.0f;  // a zero hand-over span gives 0
    } else {
        out->has_segment = 0;
    }
    return result;
}

// Capture and restore. The three per-slot values occupy the three header words after a slot's
// tracks (its id, weight and order words), copied as raw 32-bit values.
#include "game/sim/anim/snapshot_player.h"

namespace {

void put_slot_value(PlaybackSlot* slot, int32_t k, float v) {
    unsigned char* words = reinterpret_cast<unsigned char*>(slot) + offsetof(PlaybackSlot, id);
    std::memcpy(words + 4 * k, &v, 4);
}
float slot_value(const PlaybackSlot& slot, int32_t k) {
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&slot) + offsetof(PlaybackSlot, id) + 4 * k, 4);
    return v;
}
// Layers are numbered across the lists from 1, so layer 0 belongs to none of them. If the first
// two lists held 4 and 2 tracks, the third would start at 1 + 4 + 2 = 7.
int32_t first_index_of_list(int32_t list) {
    int32_t g = 1;
    for (int32_t j = 0; j < list; ++j) g += kListTrackCounts[j];
    return g;
}

}  // namespace

void TimedPlayback::capture(TimedPlayback* snap, SnapshotPlayer* player, uint8_t) {
    snap->slots.resize(SlotList::kCapacity);
    for (int32_t i = 0; i < SlotList::kCapacity; ++i) {
        PlaybackSlot& slot = snap->slots.slots[i];
        for (int32_t k = 0; k < 3; ++k) put_slot_value(&slot, k, player->slot_value(i, k));
        const SlotWeightRecord* w = player->slot_weights(i);
        for (int32_t j = 0; j < 6; ++j) {
            const PlayerTrack* t = player->slot_track(i, j);
            ClipTrackState& out = slot.tracks.tracks[j];
            out.clip_id = t ? t->clip_id : -1;
            out.time = t ? t->time : 0.0f;
            out.speed = t ? t->speed : 1.0f;
            out.weight = w ? w->weights[j] : 0.0f;
            out.aux = w ? w->aux[j] : -127;
            out.name_hash = kFnv32Basis;
        }
    }
    for (int32_t j = 0; j < 3; ++j) {
        TrackList& list = snap->lists.lists[j];
        list.resize(kListTrackCounts[j]);
        for (int32_t k = 0; k < list.count; ++k) {
            ClipTrackState& out = list.tracks[k];
            if (const PlayerTrack* t = player->list_track(j, k)) {
                out.clip_id = t->clip_id;
                out.speed = t->speed;
                out.time = t->time;
            }
            const LayerState* layer = player->layer(first_index_of_list(j) + k);
            out.weight = layer ? layer->weight : 0.0f;
            out.aux = layer ? layer->aux : -127;
            // Hash 0 stands for a layer without a named entry; restore then leaves the layer's
            // entry and data row untouched.
            out.name_hash = layer && layer->entry && layer->entry->name ? hash_name_lower32(layer->entry->name) : 0u;
        }
    }
    snap->current_tick = saturating_add(saturating_cast<int64_t>(player->seconds() * kTicksPerSecond), player->base_tick());
    PlayerSegmentView view{};
    if (player->segment(&view)) {
        snap->has_segment = 1;
        const int32_t n = std::clamp(view.entry_count, 0, kSegmentEntryCapacity);  // at most 300 entries are kept
        if (n > 0 && view.entries) std::memcpy(snap->segment.entries, view.entries, static_cast<size_t>(n) * 32);
        snap->segment.start = view.start;
        snap->segment.end = view.end;
        // A completed hand-over is stored as -1, which elapsed_seconds and restore read as a
        // segment timed by its ticks. A progress of 0.4 is kept as it is.
        snap->progress = view.progress >= 1.0f ? -1.0f : view.progress;
    } else {
        snap->has_segment = 0;
    }
    snapshot_listener().captured(*snap, *player);
}

void TimedPlayback::restore(const TimedPlayback& snap, SnapshotPlayer* player) {
    const int32_t slots = std::min(snap.slots.count, SlotList::kCapacity);
    for (int32_t i = 0; i < slots; ++i) {
        const PlaybackSlot& slot = snap.slots.slots[i];
        player->set_slot_value(i, 1, slot_value(slot, 1));
        player->set_slot_value(i, 2, slot_value(slot, 2));
        SlotWeightRecord* w = player->slot_weights(i);
        for (int32_t j = 0; j < 6; ++j) {
            const ClipTrackState& t = slot.tracks.tracks[j];
            if (PlayerTrack* p = player->slot_track(i, j)) {
                // Binding comes first so that the captured time and speed replace anything it may
                // set.
                player->bind_track(p, t.clip_id);
                p->time = t.time;
                p->speed = t.speed;
            }
            if (w) {
                w->weights[j] = t.weight;
                w->aux[j] = t.aux;
            }
        }
    }
    for (int32_t j = 0; j < 3; ++j) {
        const TrackList& list = snap.lists.lists[j];
        const int32_t first = first_index_of_list(j);
        for (int32_t k = 0; k < std::min(list.count, TrackList::kCapacity); ++k) {
            const ClipTrackState& t = list.tracks[k];
            if (LayerState* layer = player->layer(first + k)) {
                layer->weight = t.weight;
                layer->aux = t.aux + first;
                if (t.name_hash != 0) {
                    const LayerClipEntry* entry = player->find_clip_entry(t.name_hash);
                    layer->entry = entry;
                    if (layer->data_row && layer->row_joints > 0) {
                        // Rows take 16 bytes per joint and are cleared in full before the copy, so
                        // joints the entry lacks end as zero: a 60-joint row with a 40-joint entry
                        // gets 640 bytes copied and 320 left zero. An unknown name gives a null
                        // entry and a row of zeros.
                        const int32_t joints = entry ? std::min(entry->joint_count, layer->row_joints) : 0;
                        std::memset(layer->data_row, 0, static_cast<size_t>(layer->row_joints) * 16);
                        if (entry && entry->joint_block && joints > 0)
                            std::memcpy(layer->data_row, entry->joint_block, static_cast<size_t>(joints) * 16);
                    }
                }
            }
            if (PlayerTrack* p = player->list_track(j, k)) {
                player->bind_track(p, t.clip_id);
                p->time = t.time;
                p->speed = t.speed;
            }
        }
    }
    if (!snap.has_segment) {
        player->clear_segment();
        snapshot_listener().restored(snap, *player);
        return;
    }
    const float length = static_cast<float>(static_cast<double>(snap.segment.end - snap.segment.start) * kSecondsPerTick);
    // A completed segment continues at its elapsed time with full progress; one still in hand-over
    // starts at 0 and takes its captured progress. Progress is set after the restart, so it has
    // the last word.
    if (snap.progress < 0.0f) {
        const float elapsed = static_cast<float>(static_cast<double>(snap.current_tick - snap.segment.start) * kSecondsPerTick);
        player->restart_segment(length, elapsed, snap.segment.entries, kSegmentEntryCapacity);
        player->set_segment_progress(1.0f);
    } else {
        player->restart_segment(length, 0.0f, snap.segment.entries, kSegmentEntryCapacity);
        player->set_segment_progress(snap.progress);
    }
    snapshot_listener().restored(snap, *player);
}
