// Clip tables, clip group tables and rig blobs. Input: a selector byte (mod 3: clip table, group
// table, rig blob), then the blob. A blob its checker accepts is walked whole: every pair and
// record name of a clip table, every group and variant of a group table (with nearest-key
// collection), every channel name and slot of a rig blob.
#include <cstring>
#include <vector>

#include "anim/anim_graph_nodes.h"
#include "fuzz/fuzz_support.h"
#include "script/modules/clip_tables.h"

namespace {

void walk_clip_table(const unsigned char* b, size_t n) {
    if (!ClipTable::check(b, n)) return;
    const auto* t = reinterpret_cast<const ClipTable*>(b);
    for (uint32_t i = 0; i < t->slot_count; ++i) {
        const ClipPair& p = t->pairs()[i];
        if (p.hash == 0) continue;
        const int32_t slot = t->find_pair(p.hash);
        if (slot < 0) fuzz::fail("a registered pair is not found");
        (void)t->record(t->pairs()[slot].record);
    }
    for (int32_t r = 0; r < t->record_count(); ++r) {
        const char* name = t->name_of(r);
        if (!name) fuzz::fail("a record has no name");
        ClipInstance copy;
        t->find_by_name(name, &copy);
    }
}

void walk_groups(const unsigned char* b, size_t n) {
    if (!ClipGroupTable::check(b, n)) return;
    const auto* g = reinterpret_cast<const ClipGroupTable*>(b);
    const uint32_t* hashes = reinterpret_cast<const uint32_t*>(b + g->hashes_offset);
    std::vector<unsigned char> storage(16 + 64 * 4);
    auto* list = reinterpret_cast<ClipCandidateList*>(storage.data());
    for (int32_t i = 0; i < g->count; ++i) {
        for (int32_t v = -1; v < 4; ++v) g->find_variant(hashes[i], v);
        list->count = 0;
        list->capacity = 4;
        g->group_at(i)->collect_nearest(nullptr, 0.0f, list);
    }
}

void walk_rig(const unsigned char* b, size_t n) {
    if (!RigBlob::check(b, n)) return;
    const RigBlob rig{b, n};
    for (int32_t i = 0; i < rig.channel_count(); ++i) {
        const RigChannelRecord* r = rig.channel(i);
        (void)std::strlen(rig.name(r->name_index));
        for (int32_t k = 0; k < r->slot_count; ++k)
            if (r->slots[k] >= rig.slot_count()) fuzz::fail("a slot index past the slot table");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size < 1) return 0;
    // An aligned copy: blobs are read with their natural alignment.
    std::vector<uint64_t> aligned((size - 1 + 7) / 8 + 1, 0);
    std::memcpy(aligned.data(), data + 1, size - 1);
    const auto* b = reinterpret_cast<const unsigned char*>(aligned.data());
    switch (data[0] % 3) {
        case 0: walk_clip_table(b, size - 1); break;
        case 1: walk_groups(b, size - 1); break;
        default: walk_rig(b, size - 1); break;
    }
    return 0;
}

namespace {
template <typename T>
void put(std::vector<uint8_t>& v, size_t at, T x) {
    if (v.size() < at + sizeof x) v.resize(at + sizeof x, 0);
    std::memcpy(v.data() + at, &x, sizeof x);
}
}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    // A clip table of two records in five slots.
    std::vector<uint8_t> t(1, 0);
    const size_t base = 1;
    put<uint32_t>(t, base + 12, 5);
    put<int32_t>(t, base + 16, 32);
    put<int32_t>(t, base + 20, 72);
    put<int32_t>(t, base + 24, 136);
    const char* names[2] = {"walk", "run"};
    for (int i = 0; i < 2; ++i) {
        const uint32_t h = clip_name_hash(names[i]);
        uint32_t s = h % 5;
        uint32_t used;
        std::memcpy(&used, t.data() + base + 32 + 8 * s, 4);
        if (used) s = (s + 1) % 5;
        put<uint32_t>(t, base + 32 + 8 * s, h);
        put<int32_t>(t, base + 32 + 8 * s + 4, i);
    }
    put<int32_t>(t, base + 136, 2);
    put<int32_t>(t, base + 136 + 12, 20);
    put<int32_t>(t, base + 136 + 16, 25);
    std::memcpy(t.data() + base + 136 + 20, "walk", 5);
    t.resize(base + 136 + 25 + 4, 0);
    std::memcpy(t.data() + base + 136 + 25, "run", 4);
    seeds.push_back({"clip_table.bin", t});
    // A group table of one group with two variants.
    std::vector<uint8_t> g(1, 1);
    put<int32_t>(g, 1 + 4, 1);
    put<int32_t>(g, 1 + 8, 16);
    put<int32_t>(g, 1 + 12, 20);
    put<uint32_t>(g, 1 + 16, clip_name_hash("attack"));
    put<int32_t>(g, 1 + 20, 24);
    put<uint8_t>(g, 1 + 24 + 5, 1);
    put<int16_t>(g, 1 + 24 + 6, 2);
    put<int16_t>(g, 1 + 24 + 8 + 4, 10);
    put<uint16_t>(g, 1 + 24 + 8 + 10, 0x8001);
    put<int16_t>(g, 1 + 24 + 28 + 4, 20);
    g.resize(1 + 24 + 48, 0);
    seeds.push_back({"group_table.bin", g});
    // A rig blob of one channel with two slots.
    std::vector<uint8_t> r(1, 2);
    put<int32_t>(r, 1 + 12, 32);
    put<int32_t>(r, 1 + 16, 52);
    put<int32_t>(r, 1 + 20, 128);
    put<int32_t>(r, 1 + 32, 2);
    put<int32_t>(r, 1 + 52, 1);
    put<int32_t>(r, 1 + 56, 0);
    put<uint16_t>(r, 1 + 60, 3);
    put<uint16_t>(r, 1 + 62, 2);
    put<uint16_t>(r, 1 + 64, 0);
    put<uint16_t>(r, 1 + 66, 1);
    put<int32_t>(r, 1 + 128, 0);
    put<uint16_t>(r, 1 + 132, 6);
    r.resize(1 + 128 + 6 + 5, 0);
    std::memcpy(r.data() + 1 + 128 + 6, "head", 5);
    seeds.push_back({"rig_blob.bin", r});
    std::vector<uint8_t> damaged = r;
    damaged.resize(damaged.size() - 3);
    seeds.push_back({"rig_cut.bin", damaged});
    return seeds;
}
