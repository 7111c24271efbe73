// World frames: the input holds a split point (2 bytes) and two frames, A and B; the reader applies
// them to a small world with elements for entities 0 to 3 and must stay inside the bytes, check
// every section and never follow a stored pointer. A world read so is written out again.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/game/sim/frames/frame_fixture.h"

namespace {

frame_test::FrameWorld& world() {
    static frame_test::FrameWorld* w = [] {
        auto* x = new frame_test::FrameWorld(16, 8);
        for (int32_t e = 0; e < 4; ++e) x->add(e, static_cast<uint32_t>(e % 2 + 1));
        return x;
    }();
    return *w;
}

const EntityList& fuzz_list() {
    static const EntityList list = frame_test::list_of({0, 1, 2, 3, 5});
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size < 2 || size > (1u << 22)) return 0;
    const size_t split = 2 + (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) * 64;
    const size_t cut = split < size ? split : size;
    const std::vector<uint8_t> a(data + 2, data + cut);
    const std::vector<uint8_t> b(data + cut, data + size);
    frame_test::FrameWorld& w = world();
    for (float t : {0.0f, 0.5f, 1.0f}) w.read(b, a, t, fuzz_list());
    const std::vector<uint8_t> again = w.write(fuzz_list());
    if (again.empty()) fuzz::fail("a world read from a frame could not be written");
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    frame_test::FrameWorld& w = world();
    std::vector<FuzzSeed> seeds;
    for (const EntityList& list : {EntityList::make(), frame_test::list_of({1}), fuzz_list()}) {
        const std::vector<uint8_t> frame = w.write(list);
        const size_t units = (frame.size() + 63) / 64;
        std::vector<uint8_t> bytes = {static_cast<uint8_t>(units & 0xFF), static_cast<uint8_t>(units >> 8)};
        std::vector<uint8_t> padded = frame;
        padded.resize(units * 64, 0);
        bytes.insert(bytes.end(), padded.begin(), padded.end());
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        seeds.push_back({"frames_" + std::to_string(list.count) + ".bin", bytes});
    }
    return seeds;
}
