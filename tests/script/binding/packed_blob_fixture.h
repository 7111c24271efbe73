#pragma once
// A packed table blob assembled by hand, word by word, and an assembler for expression blobs.
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace packed_fixture {

// Layout (byte offsets):
//   0   state 1, N = 3, D = 112, node offsets 24, 72, 96
//   24  node 0, table A = 3, P = 4: [10, 2.5, node 1]
//       {7 -> 1.5, "name" -> "alpha", "sub" -> node 1, "vec" -> node 2}
//   72  node 1, table A = 3, P = 1: [1, nil, 2] {"name" -> "beta"}
//   96  node 2, four floats (kind 2): 1, 2, 3, 4
//   112 dictionary, E = 3, sorted by MurmurHash2 (seed 0xDEADBEEF):
//       "sub" 0x0329EA21, "vec" 0x16AE9224, "name" 0x88DFE06C
//   140 strings: "name" 140, "sub" 145, "vec" 149, "beta" 153, "alpha" 158; 164 bytes in all
// String references are offset * 8 + 4: name 1124, sub 1164, vec 1196, beta 1228, alpha 1268.
constexpr uint32_t kRefName = 1124, kRefSub = 1164, kRefVec = 1196, kRefBeta = 1228, kRefAlpha = 1268;
constexpr uint32_t kNode1 = 12, kNode2 = 20;
constexpr size_t kTableBytes = 164;

inline std::vector<uint32_t> table_blob() {
    std::vector<uint32_t> w = {
        1, 3, 112, 24, 72, 96,
        // node 0
        0x00060010u, 42, 0x40200001u, kNode1,
        30, 0x3FC00001u, kRefName, kRefAlpha, kRefSub, kNode1, kRefVec, kNode2,
        // node 1
        0x00060004u, 6, 0, 10, kRefName, kRefBeta,
        // node 2
        0x3F800002u, 0x40000000u, 0x40400000u, 0x40800000u,
        // dictionary
        12, 0x0329EA21u, kRefSub, 0x16AE9224u, kRefVec, 0x88DFE06Cu, kRefName,
    };
    static const char strings[] = "name\0sub\0vec\0beta\0alpha";  // 24 bytes with the final zero
    static_assert(sizeof strings == 24);
    w.resize(kTableBytes / 4, 0);
    std::memcpy(reinterpret_cast<char*>(w.data()) + 140, strings, sizeof strings);
    return w;
}

// An expression blob: words, where a string item becomes the byte offset of that text, placed
// after all the words.
using Item = std::variant<uint32_t, std::string>;
struct Blob {
    std::vector<uint32_t> storage;
    size_t size;
    const uint32_t* data() const { return storage.data(); }
};
inline Blob assemble(const std::vector<Item>& items) {
    std::vector<uint32_t> words;
    std::string texts;
    const uint32_t text_base = static_cast<uint32_t>(items.size() * 4);
    for (const Item& item : items) {
        if (const uint32_t* w = std::get_if<uint32_t>(&item)) {
            words.push_back(*w);
        } else {
            words.push_back(text_base + static_cast<uint32_t>(texts.size()));
            texts += std::get<std::string>(item);
            texts.push_back('\0');
        }
    }
    Blob b;
    b.size = words.size() * 4 + texts.size();
    b.storage.assign((b.size + 3) / 4, 0);
    std::memcpy(b.storage.data(), words.data(), words.size() * 4);
    std::memcpy(reinterpret_cast<char*>(b.storage.data()) + words.size() * 4, texts.data(), texts.size());
    return b;
}

inline uint32_t float_word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

}  // namespace packed_fixture
