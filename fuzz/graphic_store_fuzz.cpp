// The graphic store's loader. The input is placed three times into the arena of a saved blob
// behind a real header: its first third over the directory, its second over the id map and its
// last over the data region, so entries, pairs and blocks can all be shaped. The raw input is
// also loaded as a whole blob (a foreign or damaged header). After each load the store is edited
// and saved again; every item must keep a block inside the data region.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vector/graphics/graphic_store.h"

namespace {

GraphicStore& store() {
    static GraphicStore* s = new GraphicStore();
    return *s;
}

const std::vector<uint8_t>& header() {
    static const std::vector<uint8_t> h = [] {
        auto s = std::make_unique<GraphicStore>();
        ByteBuffer b;
        b.init();
        s->build_blob(b);
        std::vector<uint8_t> v(b.data, b.data + (b.size - GraphicStore::kArenaSize));
        b.release();
        return v;
    }();
    return h;
}

void check(GraphicStore& s) {
    const uint8_t* region = s.data_region();
    for (int32_t i = 0; i < s.count; ++i) {
        const GraphicItem& it = s.item(i);
        fuzz::expect(it.data != nullptr, "an item without data survived the load");
        const auto* at = reinterpret_cast<const uint8_t*>(it.data);
        fuzz::expect(at >= region && at + 8 + it.data->capacity <= region + GraphicStore::kDataRegionSize,
                     "a block leaves the data region");
        fuzz::consume(it.data->used);
    }
    fuzz::expect(s.next_id >= GraphicStore::kFirstId, "next id below the user range");
}

void exercise(GraphicStore& s) {
    check(s);
    const int32_t id = s.add("fuzz");
    if (id && s.count > 1) {
        GraphicItem& first = s.item(0);
        if (first.data && first.data->used <= 8192) s.set_data(*s.find_by_id(id), *first.data);
        s.duplicate(first.id);
    }
    if (s.count > 0) s.remove(s.item(s.count - 1).id);
    check(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    GraphicStore& s = store();
    s.load(data, static_cast<uint32_t>(size));
    exercise(s);

    // The blob ends after the last byte placed: the store reads a short arena as one whose rest
    // is zero, so the 41 MB arena need not be built for every input.
    static std::vector<uint8_t> blob;
    blob = header();
    const size_t head = blob.size();
    const size_t third = size / 3;
    const size_t data_bytes = std::min<size_t>(size - 2 * third, GraphicStore::kDataRegionSize);
    blob.resize(head + GraphicStore::kDataStart + data_bytes, 0);
    const uint32_t places[3] = {0, GraphicStore::kIdMapStart, GraphicStore::kDataStart};
    for (int k = 0; k < 3; ++k) {
        const size_t n = k < 2 ? third : size - 2 * third;
        const size_t room = (k < 2 ? places[k + 1] - places[k] : GraphicStore::kDataRegionSize);
        std::memcpy(blob.data() + head + places[k], data + k * third, n < room ? n : room);
    }
    s.load(blob.data(), static_cast<uint32_t>(blob.size()));
    exercise(s);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    // One entry, one pair and one block in each third.
    auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    };
    auto three = [&](int entries, bool twin) {
        std::vector<uint8_t> dir(97 * entries, 0), pairs(8 * entries, 0), blocks;
        for (int j = 0; j < entries; ++j) {
            const uint32_t id = twin ? 1500 : 1500 + j;
            put32(dir, j * 97, id);
            std::memcpy(dir.data() + j * 97 + 4, "graphic", 7);
            put32(dir, j * 97 + 72, 0xFFFFFFFFu);
            put32(pairs, j * 8, id);
            put32(pairs, j * 8 + 4, static_cast<uint32_t>(blocks.size()));
            const uint8_t block[15] = {7, 0, 0, 0, 7, 0, 0, 0, 0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x01};
            blocks.insert(blocks.end(), block, block + 15);
        }
        // Equal thirds: pad the shorter parts.
        const size_t n = std::max({dir.size(), pairs.size(), blocks.size()});
        dir.resize(n, 0);
        pairs.resize(n, 0);
        blocks.resize(n, 0);
        std::vector<uint8_t> out = dir;
        out.insert(out.end(), pairs.begin(), pairs.end());
        out.insert(out.end(), blocks.begin(), blocks.end());
        return out;
    };
    return {{"one_graphic", three(1, false)}, {"three_graphics", three(3, false)}, {"twins", three(2, true)},
            {"header_only", header()}};
}
