// Effect replay frames. Input: a 4-byte little-endian length L, then the previous frame (L bytes)
// and the next frame (the rest). Both are read into a host whose cache holds one effect, blended
// by a factor taken from the input's last byte; playback then ends and must leave no slot taken.
#include <cstring>

#include "effects/data/effect_loaders.h"
#include "effects/integration/effect_attachments.h"
#include "effects/integration/effect_replay.h"
#include "effects/runtime/effect_host.h"
#include "fuzz/fuzz_support.h"
#include "records/record_database.h"
#include "render/resource_registry.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"
#include "tests/vector/support/memory_files.h"

namespace {

// The registry takes the address of `reads` in its initialiser, so `reads` has to be declared
// before it. The host is handed pointers to `files` and `registry`, which live exactly as long as
// it does.
struct Rig {
    MemoryFileReadService reads;
    MemoryFiles files;
    ResourceRegistry registry{&reads};
    EffectHost host;
    EffectAttachmentSystem* system = nullptr;

    Rig() {
        const std::vector<uint8_t> bytes =
            effect_test::write_effect_file(effect_test::plain_file({effect_test::plain_node(kEffectNodeSprite, 50)}));
        // The host gets both the file map and the registry over `reads`, so the same bytes go into
        // both under the same path.
        reads.add_file(std::string(kEffectEnginePathPrefix) + "spark.effect", bytes);
        files.files[std::string(kEffectEnginePathPrefix) + "spark.effect"] = bytes;
        host.create(nullptr, nullptr, &files, nullptr, &registry, &registry, nullptr);
        host.request_effect("spark");
        host.load_pending_effects();
        system = host.attachments();
    }
};

// One rig serves every input and the seed writer, and is never deleted. A slot left taken by one
// caller would still be counted in the next input's checks.
Rig& rig() {
    static Rig* r = new Rig;
    return *r;
}

// The length of the first frame, then both frames as the buffer holds them.
std::vector<uint8_t> pair_input(uint32_t first_size, const ByteBuffer& both) {
    // Only the first length is stored, because the second frame is whatever follows it: frames of
    // 20 and 30 bytes give 54 bytes that start with the number 20.
    std::vector<uint8_t> out(4 + static_cast<size_t>(both.size));
    std::memcpy(out.data(), &first_size, 4);
    // An empty buffer may have a null pointer, which memcpy must not be given even for zero bytes.
    if (both.size) std::memcpy(out.data() + 4, both.data, both.size);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // Four bytes are needed for the length, and the upper bound of 4 MiB keeps the later casts to
    // 32-bit sizes exact.
    if (size < 4 || size > (1u << 22)) return 0;
    uint32_t first = 0;
    std::memcpy(&first, data, 4);
    const uint32_t rest = static_cast<uint32_t>(size - 4);
    // A length past the end is clamped instead of rejected: 10 input bytes with L = 100 give a
    // first frame of 6 bytes and an empty second one.
    if (first > rest) first = rest;
    Rig& r = rig();
    EffectReplayReader reader(nullptr, name_add_ref(StringPool::instance().empty()));
    reader.set_system(r.system);
    reader.begin_playback();
    ByteReader p{data + 4, 0, static_cast<int32_t>(first)};
    ByteReader n{data + 4 + first, 0, static_cast<int32_t>(rest - first)};
    // The factor's byte is also the last byte of the next frame, or of L when both frames are
    // empty. 0 gives 0.0, 51 gives 0.2 and 255 gives 1.0.
    const float t = static_cast<float>(data[size - 1]) / 255.0f;
    reader.read_frames(&p, nullptr, &n, nullptr, t);
    fuzz::expect(p.position <= p.end && n.position <= n.end, "a frame reader ran past its data");
    // This has to be compared before end_playback, while the reader still holds its slots.
    fuzz::expect(reader.mapped_count() == r.host.active_slot_count(), "a mapped slot is not taken or a taken one is not mapped");
    reader.end_playback();
    fuzz::expect(r.host.active_slot_count() == 0, "playback kept a slot");
    fuzz::expect(r.host.update_enabled(), "playback left the host's update off");
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    Rig& r = rig();
    std::vector<FuzzSeed> seeds;
    ByteBuffer b;
    b.init();
    effect_write_frame(&r.host, &b);
    // Both frames are appended to one buffer, so its size after the first write is where the
    // second begins.
    const uint32_t empty = b.size;
    effect_write_frame(&r.host, &b);
    seeds.push_back({"empty_pair.bin", pair_input(empty, b)});
    b.release();
    EffectSlot* a = r.host.acquire_slot("spark");
    EffectSlot* c = r.host.acquire_slot("spark");
    a->play();
    c->play();
    r.host.manager()->update(1.0f);
    const float p[4] = {1, 2, 3, 0};
    a->set_position(p);
    effect_write_frame(&r.host, &b);
    const uint32_t one = b.size;
    // Stopping one slot between the two writes gives the pair a slot whose state changes, beside
    // one that keeps playing.
    c->stop();
    r.host.manager()->update(1.0f);
    r.host.manager()->update(1.0f);
    effect_write_frame(&r.host, &b);
    seeds.push_back({"two_slots.bin", pair_input(one, b)});
    std::vector<uint8_t> cut = pair_input(one, b);
    // The stored length is left alone, so only the tail of the frames goes missing.
    cut.resize(cut.size() - 100);
    seeds.push_back({"cut.bin", cut});
    b.release();
    // The rig is shared with the target, which expects no active slot after playback, so both
    // slots go back.
    r.host.release_slot(a);
    r.host.release_slot(c);
    return seeds;
}
