// Recorded cloth frames and appearance descriptor texts. Input: a selector byte; even: two cloth
// frame records (the second byte splits the rest into frame A and frame B) played back into a
// small table of hosts, directly and interpolated; odd: a descriptor text payload whose keys are
// tested and read.
#include <cstring>
#include <memory>
#include <vector>

#include "anim/appearance/appearance_text.h"
#include "anim/cloth/cloth_state_channels.h"
#include "fuzz/fuzz_support.h"
#include "records/record_database.h"

namespace {

// Entities 0 to 3: hosts of 1, 2, 0 and 1 components with 3, 2, 1 particles; entity 2 has no
// host and entity 4 no element.
struct World {
    ComponentTable* table = ComponentTable::create(8, 16, 8);
    std::vector<std::unique_ptr<ClothSystem>> cloths;
    ClothHost hosts[4];
    EntityList list = EntityList::make();

    World() {
        const int components[4] = {1, 2, 0, 1};
        for (int e = 0; e < 4; ++e) {
            for (int c = 0; c < components[e]; ++c) {
                cloths.push_back(std::make_unique<ClothSystem>());
                for (int p = 0; p < 3 - c; ++p) cloths.back()->add_particle()->position[0] = static_cast<float>(p);
                hosts[e].add_component(cloths.back().get());
            }
            *static_cast<ClothEntityElement*>(table->insert(static_cast<uint32_t>(e))) = {nullptr, e == 2 ? nullptr : &hosts[e]};
            list.push(static_cast<EntityIndex>(e));
        }
        list.push(4);
    }
    ~World() { ComponentTable::destroy(table); }
};

void play(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const size_t split = data[0] <= size - 1 ? data[0] : size - 1;
    const uint8_t* a = data + 1;
    const uint8_t* b = a + split;
    World w;
    ClothStatePlayer player(nullptr, nullptr);
    player.component_table = w.table;
    player.begin(&w.list);
    ClothStateReader ra{a, 0, static_cast<int32_t>(split), false};
    ClothStateReader rb{b, 0, static_cast<int32_t>(size - 1 - split), false};
    player.read(ra, 0, rb, 0, 0.5f);
    if (ra.position > ra.size || rb.position > rb.size) fuzz::fail("a reader ran past its frame");
    ClothStateReader again{a, 0, static_cast<int32_t>(split), false};
    player.read(again, 0, again, 0, 0.0f);
    player.end();
}

void read_text(const uint8_t* data, size_t size) {
    AppearanceText t;
    t.init();
    const size_t n = size < static_cast<size_t>(kAppearanceTextStorage) ? size : kAppearanceTextStorage;
    if (n) std::memcpy(t.bytes, data, n);
    t.length = static_cast<int32_t>(size);  // a length past the payload is clamped by the readers
    for (const char* key : {"a", "h", "model", "scale", ""}) {
        appearance_text_test_key(t, key);
        appearance_text_read_float(t, key, 0.0f);
        name_release(appearance_text_read_name(t, key));
    }
    AppearanceText copy;
    copy.init();
    copy.copy_from(t);
    if (!copy.equals(t) && t.length <= kAppearanceTextCapacity) fuzz::fail("a copy differs from its source");
    // Filtering keeps well-formed entries only: keeping every key never grows the text, and the
    // result filtered again is the same text.
    AppearanceText kept;
    kept.init();
    appearance_text_filter(t, [](const uint8_t*, uint32_t, const void*) { return true; }, nullptr, &kept);
    if (kept.length < 0 || kept.length > kAppearanceTextCapacity || (t.length >= 0 && kept.length > t.length))
        fuzz::fail("filtering grew the text");
    AppearanceText again;
    again.init();
    appearance_text_filter(kept, [](const uint8_t*, uint32_t, const void*) { return true; }, nullptr, &again);
    if (!again.equals(kept) || again.length != kept.length) fuzz::fail("a filtered text changes when filtered again");
    appearance_text_filter(t, [](const uint8_t* key, uint32_t n, const void*) { return n == 1 && key[0] == 'h'; }, nullptr, &kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size < 1) return 0;
    if ((data[0] & 1) == 0) play(data + 1, size - 1);
    else read_text(data + 1, size - 1);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    World w;
    ClothStateRecorder rec(nullptr, nullptr);
    rec.component_table = w.table;
    rec.begin(&w.list);
    ByteBuffer a, b;
    a.init();
    b.init();
    rec.write(a);
    w.hosts[3].active = 0;
    rec.write(b);
    std::vector<uint8_t> s{0, static_cast<uint8_t>(a.size)};
    s.insert(s.end(), a.data, a.data + a.size);
    s.insert(s.end(), b.data, b.data + b.size);
    seeds.push_back({"two_frames.bin", s});
    a.release();
    b.release();
    AppearanceText t;
    t.init();
    AppearanceTextWriter wr(t);
    wr.add_float("h", 1.5f);
    wr.add_name("model", "batter");
    std::vector<uint8_t> text{1};
    text.insert(text.end(), t.bytes, t.bytes + t.length);
    seeds.push_back({"text.bin", text});
    return seeds;
}
