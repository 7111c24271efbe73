/*
 * Builds random skinning inputs and packs them into the binary layout the skinning code reads.
 * random_vertices produces descriptions in rising order of influence count, and write_skin_mesh
 * turns them into one byte block without sorting them, so hand-made lists must keep that order.
 * AlignedBytes supplies aligned storage for bindings and output windows, and random_palette fills
 * joint matrices. The generators depend on their seed alone, so a failing case can be repeated.
 */
#pragma once
// Writes skinning inputs for tests: skin meshes (vertices sorted by influence count, then their
// bone-index records), bindings and palettes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "anim/skinning/skinning.h"

// influences runs from 1 to 13. Only that many leading weights and bones count; the rest may hold
// garbage.
struct SkinVertexDesc {
    int influences;
    float position[3], normal[3], tangent[3];
    uint16_t weights[13];
    uint16_t bones[13];
    int16_t sign_word;
};

// 64-byte aligned storage.
struct AlignedBytes {
    unsigned char* data = nullptr;
    size_t size = 0;
    explicit AlignedBytes(size_t n) : size(n) {
        // aligned_alloc wants a size that is a multiple of the alignment. n is rounded up and 64
        // more bytes are added, so 100 becomes 192 and 0 still gives 64. Only the first n bytes
        // are zeroed.
        data = static_cast<unsigned char*>(std::aligned_alloc(64, (n + 63) / 64 * 64 + 64));
        std::memset(data, 0, n);
    }
    ~AlignedBytes() { std::free(data); }
    // A copy would hold the same pointer, and both destructors would free it.
    AlignedBytes(const AlignedBytes&) = delete;
    AlignedBytes& operator=(const AlignedBytes&) = delete;
};

inline std::vector<unsigned char> write_skin_mesh(const std::vector<SkinVertexDesc>& vs) {
    int32_t counts[13] = {};
    int32_t narrow = 0, wide = 0;
    for (const auto& v : vs) {
        counts[v.influences - 1]++;
        (v.influences <= 5 ? narrow : wide)++;
    }
    std::vector<unsigned char> b(SkinMesh::size_for(narrow, wide), 0);
    std::memcpy(b.data(), &narrow, 4);
    std::memcpy(b.data() + 4, &wide, 4);
    std::memcpy(b.data() + 8, counts, sizeof counts);
    // The vertices start at byte 816. The header fields above end at byte 60, and what lies
    // between stays zero.
    size_t at = 816;
    for (const auto& v : vs) {
        unsigned char* p = b.data() + at;
        std::memcpy(p, v.position, 12);
        std::memcpy(p + 16, v.normal, 12);
        std::memcpy(p + 32, v.tangent, 12);
        // The weights fill the gaps after the three 12-byte vectors, stepping over the sign word
        // at 46. The first five end at byte 46, so they fit a 48-byte record; the other eight take
        // bytes 48 to 63 of a wide one.
        const int weight_at[13] = {12, 14, 28, 30, 44, 48, 50, 52, 54, 56, 58, 60, 62};
        const int slots = v.influences <= 5 ? 5 : 13;
        for (int k = 0; k < slots; ++k) std::memcpy(p + weight_at[k], &v.weights[k], 2);
        std::memcpy(p + 46, &v.sign_word, 2);
        at += v.influences <= 5 ? 48 : 64;
    }
    // A second pass, because the bone records follow the last vertex. They take 10 bytes for a
    // narrow vertex and 26 for a wide one, unused slots included.
    for (const auto& v : vs) {
        const int slots = v.influences <= 5 ? 5 : 13;
        std::memcpy(b.data() + at, v.bones, 2 * slots);
        at += 2 * slots;
    }
    return b;
}

// Random vertices: `per_group[k]` vertices with k + 1 influences, weights summing near 65535 over
// the used slots and garbage in the others.
inline std::vector<SkinVertexDesc> random_vertices(const int (&per_group)[13], int bones, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<SkinVertexDesc> out;
    for (int k = 1; k <= 13; ++k)
        for (int i = 0; i < per_group[k - 1]; ++i) {
            SkinVertexDesc v{};
            v.influences = k;
            for (int c = 0; c < 3; ++c) {
                v.position[c] = u(rng) * 2.0f;
                v.normal[c] = u(rng);
                v.tangent[c] = u(rng) * 0.7f;
            }
            for (auto& w : v.weights) w = static_cast<uint16_t>(rng());  // garbage beyond k
            uint32_t left = 65535;
            for (int j = 0; j < k; ++j) {
                // Earlier influences draw at most half of what is left and the last takes the
                // remainder, so the sum is exactly 65535. With three: 20000, then 10000 of the
                // remaining 45535, then 35535.
                const uint32_t w = j + 1 == k ? left : static_cast<uint32_t>(rng() % (left / 2 + 1));
                v.weights[j] = static_cast<uint16_t>(w);
                left -= w;
            }
            // bones must be at least 1, or the remainder divides by zero.
            for (auto& b : v.bones) b = static_cast<uint16_t>(rng() % bones);
            v.sign_word = static_cast<int16_t>(rng());
            out.push_back(v);
        }
    return out;
}

// n random affine matrices (rows 0-2 w = 0, row 3 w = 1), 64-byte aligned.
inline void random_palette(float* m, int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // The caller provides room for 16 x n floats. Row 3 is the translation, spread over -3 to 3
    // where the other rows stay within -1 to 1.
    for (int j = 0; j < n; ++j)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m[16 * j + 4 * r + c] = c == 3 ? (r == 3 ? 1.0f : 0.0f) : u(rng) * (r == 3 ? 3.0f : 1.0f);
}
