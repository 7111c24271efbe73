// Tracking source blobs: any bytes either fail the whole-blob check or build records whose every
// read lies inside the blob; building twice and clearing frees every name and block.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/sim/plan/tracking_records.h"

namespace {

// Every clip is known, lies 1 m ahead and 0.5 m up per second and ends half a turn round.
struct FixedRig : TrackingPoser {
    // Only the first character counts, so the seed's "xmissing" takes the flagged path while its
    // other clip names do not.
    int32_t name_lookup_flag(const char* clip) const override { return clip[0] == 'x' ? 1 : 0; }
    // The time comes from the name's length, so it is repeatable and stays within 0 to 3: "c0"
    // gives 2 and "turn" gives 0.
    float key_time(const char* clip) const override { return static_cast<float>(std::strlen(clip) % 4); }
    // Succeeds for every name and time. At t = 2 the position is 0, 1, 2; the rotation is the same
    // at all times.
    bool pose_at(const char*, float t, float p[4], float q[4]) const override {
        p[0] = 0.0f, p[1] = 0.5f * t, p[2] = t, p[3] = 0.0f;
        q[0] = 0.0f, q[1] = 1.0f, q[2] = 0.0f, q[3] = 0.0f;
        return true;
    }
};

// Reports every id as present and keeps nothing, so no item pointer outlives the list through this
// map.
struct NoItems : TrackingItemMap {
    bool contains(uint32_t) const override { return true; }
    void insert(uint32_t, TrackingBlendItem*) override {}
};

// Writes the source layout; every offset is final as it is written.
struct Writer {
    std::vector<uint8_t> b = std::vector<uint8_t>(8, 0);  // index: one item
    // Appends four bytes in the machine's own byte order and returns where they start, which is
    // the offset other words refer to.
    uint32_t word(uint32_t v) {
        const size_t at = b.size();
        b.resize(at + 4);
        std::memcpy(&b[at], &v, 4);
        return static_cast<uint32_t>(at);
    }
    // Keeps the terminator and pads to four bytes, so the next word stays aligned: "Box" takes 4
    // bytes and "fast" takes 8.
    uint32_t text(const char* s) {
        const size_t at = b.size();
        b.insert(b.end(), s, s + std::strlen(s) + 1);
        while (b.size() % 4) b.push_back(0);
        return static_cast<uint32_t>(at);
    }
    // The count comes first and the returned offset points at it, with the words directly behind.
    uint32_t table(const std::vector<uint32_t>& words) {
        const uint32_t at = word(static_cast<uint32_t>(words.size()));
        for (uint32_t w : words) word(w);
        return at;
    }
    // The names are written before the record, because its own word, child count and child offsets
    // must be adjacent. A null name becomes offset 0, which no text can have since the index lies
    // there.
    uint32_t sample(const char* own, const std::vector<const char*>& children) {
        std::vector<uint32_t> names;
        for (const char* c : children) names.push_back(c ? text(c) : 0);
        const uint32_t own_at = own ? text(own) : 0;
        const uint32_t at = word(own_at);
        table(names);
        return at;
    }
    // Name, tag list and samples must exist before the six fixed words are written, as the sample
    // table has to follow those words directly, 24 bytes in.
    uint32_t sub_item(const char* name, const char* tag, const std::vector<uint32_t>& samples) {
        const uint32_t name_at = text(name);
        const uint32_t list = tag ? table({text(tag)}) : 0;
        const uint32_t at = word(name_at);
        word(0), word(list), word(0), word(0), word(0);
        table(samples);
        return at;
    }
};

}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    Writer w;
    std::vector<uint32_t> box;
    const char* const clips[9] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"};
    for (const char* c : clips) box.push_back(w.sample(c, {}));
    const uint32_t a = w.sub_item("Box", "fast", box);
    // Covers what the first sub-item lacks: no tag list, a sample without a name of its own, and a
    // null child between two named ones.
    const uint32_t b = w.sub_item("Pull", nullptr, {w.sample(nullptr, {"turn", nullptr, "xmissing"})});
    const uint32_t item = w.table({a, b});
    // The index is filled in last, once the item's offset is known: the item count first, then
    // that offset.
    const uint32_t one = 1;
    std::memcpy(&w.b[0], &one, 4);
    std::memcpy(&w.b[4], &item, 4);
    return {{"two.bin", w.b}, {"empty.bin", std::vector<uint8_t>(4, 0)}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    const FixedRig rig;
    NoItems items;
    TrackingRecordList list;
    list.grow_step = -1;
    // The second build runs on a list that already holds records, with no clear in between; a blob
    // that failed is not tried again.
    if (list.build(rig, &items, data, size)) list.build(rig, &items, data, size);
    const MotionSample m{{0.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, 0};
    const float target[4] = {0.0f, 0.5f, 0.5f, 0.0f};
    // Runs whatever the build returned, so records left by a failed one are read too.
    for (int32_t i = 0; i < list.count; ++i) {
        Component2896 c;
        Component2896::init(&c);
        fill_tracking_candidate(list.records[i], m, target, 1.0f, &c);
        test_tracking_candidate(list.records[i], 1.0f, &c);
        Component2896::release(&c);
    }
    // Comes after the loop, which still reads the records.
    list.clear();
    return 0;
}
