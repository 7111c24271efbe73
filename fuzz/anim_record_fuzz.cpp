// Clip records and skin meshes. Input: a selector byte (even: clip record, odd: skin mesh), then
// the record. A clip record its checker accepts is bound to a track map that check_map accepts and
// sampled at several times, looped and clamped; an accepted skin mesh is skinned whole.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "anim/clips/anim_clip.h"
#include "anim/skinning/skinning.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Aligned {
    unsigned char* p;
    explicit Aligned(size_t n) : p(static_cast<unsigned char*>(std::aligned_alloc(64, (n + 64) / 64 * 64))) {}
    ~Aligned() { std::free(p); }
};

void walk_clip(const unsigned char* b, size_t n) {
    if (!AnimClip::check(b, n)) return;
    const auto* clip = reinterpret_cast<const AnimClip*>(b);
    const int32_t entries = clip->animated_count + clip->constant_count;
    std::vector<int16_t> map(static_cast<size_t>(entries) + 1);
    for (int32_t i = 0; i < entries; ++i) map[i] = static_cast<int16_t>(i % 3 == 2 ? -1 : i % 48);
    if (!AnimClip::check_map(clip, map.data(), 64)) {
        for (int32_t i = 0; i < entries; ++i) map[i] = -1;
        if (!AnimClip::check_map(clip, map.data(), 64)) fuzz::fail("an unbound map was refused");
    }
    alignas(16) float out[64 * 4];
    for (float t : {0.0f, 0.37f, -1.5f, 1e9f, 3.0f})
        AnimClip::sample(clip, t, map.data(), out);
}

void walk_mesh(const unsigned char* b, size_t n) {
    if (!SkinMesh::check(b, n, 8)) return;
    const auto* mesh = reinterpret_cast<const SkinMesh*>(b);
    alignas(64) float palette[8 * 16] = {};
    for (int j = 0; j < 8; ++j) palette[16 * j] = palette[16 * j + 5] = palette[16 * j + 10] = palette[16 * j + 15] = 1.0f;
    Aligned out(32 * static_cast<size_t>(mesh->vertex_count()) + 32);
    int32_t counts[13];
    std::memcpy(counts, mesh->counts, sizeof counts);
    Float4 lo = Float4::zero(), hi = Float4::zero();
    Skinning::skin_vertices(out.p, counts, mesh, palette, &lo, &hi);
}

template <typename T>
void put(std::vector<uint8_t>& v, size_t at, T x) {
    if (v.size() < at + sizeof x) v.resize(at + sizeof x, 0);
    std::memcpy(v.data() + at, &x, sizeof x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size < 1) return 0;
    // Records come in aligned (the loaders keep them in 16-byte aligned blocks).
    Aligned copy(size);
    std::memcpy(copy.p, data + 1, size - 1);
    if ((data[0] & 1) == 0)
        walk_clip(copy.p, size - 1);
    else
        walk_mesh(copy.p, size - 1);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    // A looping clip of 4 keys: a 16-byte rotation, a 6-byte translation (cubic), 8-byte curves
    // and one constant.
    std::vector<uint8_t> c(1, 0);
    const size_t b = 1;
    put<float>(c, b + 0, 0.3f);
    put<uint16_t>(c, b + 4, 3);
    put<uint16_t>(c, b + 6, 1);
    put<uint16_t>(c, b + 8, 4);
    put<uint16_t>(c, b + 10, 30);
    c[b + 12] = 10;
    c[b + 14] = kClipLooping | kClipPeriodMode;
    put<int32_t>(c, b + 136, 224);
    put<int32_t>(c, b + 140, 208);
    put<int32_t>(c, b + 148, 160);
    const uint16_t types[3] = {kTrackRotation, kTrackTranslation, kTrackCurves};
    const uint8_t formats[3] = {16, 6, 8};
    const uint16_t offsets[3] = {0, 16, 22};
    for (int i = 0; i < 3; ++i) {
        const size_t r = b + 160 + 16 * i;
        if (types[i] == kTrackCurves) put<uint16_t>(c, r, 2);
        else put<float>(c, r, 1.0f);
        put<uint16_t>(c, r + 4, offsets[i]);
        put<uint16_t>(c, r + 8, types[i]);
        c[r + 10] = formats[i];
        c[r + 11] = i == 1 ? 0 : 0x40;
    }
    for (int k = 0; k < 4; ++k) {
        const size_t key = b + 224 + 30 * static_cast<size_t>(k);
        put<float>(c, key + 12, 1.0f);
        put<uint16_t>(c, key + 16, static_cast<uint16_t>(0x8000 | (k * 1000)));
        put<uint16_t>(c, key + 22, static_cast<uint16_t>(k * 20000));
    }
    c.resize(b + 224 + 4 * 30, 0);
    seeds.push_back({"clip_record.bin", c});
    // A skin mesh of one one-influence and one six-influence vertex.
    std::vector<uint8_t> m(1, 1);
    put<int32_t>(m, 1 + 0, 1);
    put<int32_t>(m, 1 + 4, 1);
    put<int32_t>(m, 1 + 8, 1);
    put<int32_t>(m, 1 + 8 + 20, 1);
    put<float>(m, 1 + 816, 1.0f);
    put<uint16_t>(m, 1 + 816 + 12, 0xFFFF);
    put<uint16_t>(m, 1 + 816 + 48 + 12, 30000);
    put<uint16_t>(m, 1 + 816 + 112 + 0, 3);
    put<uint16_t>(m, 1 + 816 + 112 + 10 + 2, 7);
    m.resize(1 + SkinMesh::size_for(1, 1), 0);
    seeds.push_back({"skin_mesh.bin", m});
    return seeds;
}
