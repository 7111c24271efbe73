// Clip banks: the bytes are a bank file of the data. A bank the clip set accepts is played as the
// engine plays it: each of its first clips goes into a timed segment list of each kind (as a clip
// playback and as a motion request, through the set's animation context), whose windows and
// samples are read at, across and far past the clip with the set's root motion; and each clip is
// posed into a tracking sample through pooled playbacks of the set, which packs the pose into
// bytes. A number of the bank that no conversion holds (a NaN or infinite length or key, a length
// past every tick count) must be refused with the bank or saturate.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "anim/clips/anim_clip.h"
#include "anim/engine_clip_set.h"
#include "fuzz/fuzz_support.h"
#include "game/sim/plan/tracking_records.h"
#include "script/binding/heap.h"
#include "script/hosting/clip_queue.h"
#include "script/hosting/timed_segment_list.h"
#include "script/modules/clip_tables.h"

namespace {

constexpr int32_t kClipsPlayed = 9;

void play(EngineClipSet* set, const char* name, int32_t mode) {
    TimedSegmentList list;
    ClipQueue queue;
    queue.attach(&list, mode);
    PooledClip* clip = mode == 1 ? queue.play(name, set->context(), nullptr, false, set)
                                 : queue.play_definition(name, set->context(), nullptr, false, set);
    constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
    for (int64_t tick : {int64_t{0}, int64_t{1}, int64_t{500}, int64_t{1000}, int64_t{1} << 20, int64_t{1} << 40, kLast / 2,
                         kLast - 1, kLast}) {
        float out[4];
        fuzz::consume(static_cast<uint64_t>(list.active_index(tick) + 1));
        if (list.sample(set, 1.0f, tick, out)) fuzz::consume(static_cast<uint64_t>(out[0] > out[1]));
    }
    for (int32_t i = 0; i < list.count; ++i) fuzz::consume(static_cast<uint64_t>(list.window_end(i)));
    fuzz::consume(static_cast<uint64_t>(list.end_tick));
    if (clip) clip_release(clip);
    queue.clear();
}

// Little-endian words and floats into a growing file.
struct Writer {
    std::vector<uint8_t> b;
    size_t add(size_t n) {
        const size_t at = b.size();
        b.resize(at + n, 0);
        return at;
    }
    template <typename T>
    void put(size_t at, T v) {
        std::memcpy(b.data() + at, &v, sizeof v);
    }
    size_t text(const char* s) {
        const size_t at = add(std::strlen(s) + 1);
        std::memcpy(b.data() + at, s, std::strlen(s));
        return at;
    }
};

// A tracking source of one record, "Step", with a sample of each clip (at most nine, the record's
// room; nine make its box volume): the item index, the item, the sub-item (its name, five empty
// name lists, the sample entries) and the sample entries (a clip name, no children).
std::vector<uint8_t> tracking_source(const std::vector<const char*>& clips) {
    Writer f;
    f.add(8);
    f.put<uint32_t>(0, 1);
    const size_t item = f.add(8);
    f.put(4, static_cast<uint32_t>(item));
    f.put<uint32_t>(item, 1);
    const size_t sub = f.add(7 * 4 + 4 * clips.size());
    f.put(item + 4, static_cast<uint32_t>(sub));
    f.put(sub + 24, static_cast<uint32_t>(clips.size()));
    for (size_t k = 0; k < clips.size(); ++k) {
        const size_t sample = f.add(8);
        f.put(sub + 28 + 4 * k, static_cast<uint32_t>(sample));
        f.put(sample, static_cast<uint32_t>(f.text(clips[k])));
    }
    f.put(sub, static_cast<uint32_t>(f.text("Step")));
    return f.b;
}

// The clips posed through pooled playbacks of the set: each sample packs its clip's pose, the
// record its averages and its volume.
void pose(EngineClipSet* set, const std::vector<const char*>& clips) {
    const PooledPlaybackPoser poser(set, set->groups(), set->table(), "root", QuatTransform::identity());
    const std::vector<uint8_t> source = tracking_source(clips);
    TrackingRecordList list;
    list.grow_step = -1;
    list.build(poser, nullptr, source.data(), source.size());
    for (int32_t i = 0; i < list.count; ++i)
        for (int32_t k = 0; k < tracking_sample_count(list.records[i]); ++k) {
            const TrackingSample s = tracking_sample(list.records[i], k);
            fuzz::consume(uint64_t{s.key_time_code} + s.packed_offsets + s.packed_angle + s.packed_position);
        }
    list.clear();
}

// A bank of one clip of `length` seconds named "walk", marked as carrying root motion: the root's
// translation from (0, 0, 0) to (0, 0, 2), its rotation the identity and its scale from 1 to 3
// (three linear tracks of two raw keys, one a second), its time mark at 0.5 s. The layout: 'CLBK',
// version 1, the size; a clip table of one slot; the clip record at a 16-byte boundary (its
// 152-byte header, three track records, the keys); the track targets and the joint's name.
std::vector<uint8_t> walk_bank(float length) {
    Writer f;
    f.add(28);
    std::memcpy(f.b.data(), "CLBK", 4);
    f.put<uint32_t>(4, 1);
    f.put<uint32_t>(12, 1);
    const size_t pairs = f.add(8);
    f.put(16, static_cast<int32_t>(pairs));
    f.put(pairs, clip_name_hash("walk"));
    f.add(4);
    const size_t records = f.add(32);
    f.put(20, static_cast<int32_t>(records));
    f.put(records, 0.5f);
    const size_t names = f.add(12);
    f.put(24, static_cast<int32_t>(names));
    f.put<int32_t>(names, 1);
    f.put(names + 8, static_cast<int32_t>(f.text("walk") - names));
    while (f.b.size() % 16) f.add(1);
    const size_t clip = f.add(152 + 3 * 16 + 2 * 48);
    f.put(clip, length);
    f.put<uint16_t>(clip + 4, 3);
    f.put<uint16_t>(clip + 8, 2);
    f.put<uint16_t>(clip + 10, 48);
    f.b[clip + 12] = 1;
    f.b[clip + 14] = kClipRootMotion;
    f.put<int32_t>(clip + 136, 152 + 48);
    f.put<int32_t>(clip + 140, 152 + 48);
    f.put<int32_t>(clip + 148, 152);
    const uint16_t types[3] = {kTrackTranslation, kTrackRotation, kTrackScale};
    for (int t = 0; t < 3; ++t) {
        const size_t track = clip + 152 + 16 * static_cast<size_t>(t);
        f.put<uint16_t>(track + 4, static_cast<uint16_t>(16 * t));
        f.put<uint16_t>(track + 8, types[t]);
        f.b[track + 10] = 16;
        f.b[track + 11] = kTrackLinear;
    }
    const size_t keys = clip + 200;
    f.put(keys + 28, 1.0f);
    for (int k = 0; k < 3; ++k) f.put(keys + 32 + 4 * static_cast<size_t>(k), 1.0f);
    f.put(keys + 56, 2.0f);
    f.put(keys + 76, 1.0f);
    for (int k = 0; k < 3; ++k) f.put(keys + 80 + 4 * static_cast<size_t>(k), 3.0f);
    const size_t targets = f.add(28);
    const size_t joint = f.text("root");
    f.put<uint32_t>(targets, 3);
    for (int t = 0; t < 3; ++t) {
        f.put(targets + 4 + 8 * static_cast<size_t>(t), static_cast<uint32_t>(joint));
        f.put<uint32_t>(targets + 8 + 8 * static_cast<size_t>(t), types[t]);
    }
    f.put(records + 24, static_cast<int32_t>(clip));
    f.put(records + 28, static_cast<int32_t>(targets));
    f.put(8, static_cast<uint32_t>(f.b.size()));
    return f.b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size > EngineClipSet::kLargestBankFile) return 0;
    // The bank as the data files hand it over: a 16-byte aligned engine heap block.
    auto* bytes = static_cast<uint8_t*>(engine_heap().allocate(size + 1, 16));
    if (!bytes) return 0;
    if (size) std::memcpy(bytes, data, size);
    EngineClipSet* set = EngineClipSet::from_bytes("fuzz.bank", bytes, static_cast<uint32_t>(size));
    if (!set) return 0;
    std::vector<const char*> clips;
    for (int32_t i = 0; i < set->clip_count() && i < kClipsPlayed; ++i) {
        const char* name = set->table()->name_of(i);
        if (!name) continue;
        play(set, name, 0);
        play(set, name, 1);
        clips.push_back(name);
    }
    pose(set, clips);
    fuzz::expect(set->live_clips() == 0, "a played clip was not given back");
    delete set;
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    return {{"walk.bank", walk_bank(1.0f)}, {"long_walk.bank", walk_bank(3e38f)}};
}
