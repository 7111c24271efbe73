#pragma once
// Helpers of the setup-graph tests: encoding into a byte vector, reading big-endian words back
// by hand, and writers of graph records of older versions built byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"

namespace graph_test {

inline std::vector<uint8_t> encode(const SetupGraph& g) {
    std::vector<uint8_t> bytes(g.encoded_size(), 0xEE);
    const uint32_t end = g.encode_be(bytes.data(), 0);
    EXPECT_EQ(end, bytes.size());
    return bytes;
}

inline RecordBlob blob_of(const std::vector<uint8_t>& bytes) {
    return RecordBlob{bytes.data(), static_cast<uint32_t>(bytes.size())};
}

inline uint32_t be32_at(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | uint32_t{b[at + 3]};
}
inline float bef_at(const std::vector<uint8_t>& b, size_t at) {
    const uint32_t bits = be32_at(b, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline uint32_t bits_of(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Appends big-endian values to a byte vector (independent of the codec under test).
struct BeWriter {
    std::vector<uint8_t> bytes;
    BeWriter& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    BeWriter& u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(v >> s));
        return *this;
    }
    BeWriter& f32(float v) { return u32(bits_of(v)); }
    BeWriter& raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), c, c + n);
        return *this;
    }
    BeWriter& zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

// A graph record of the given version without groups or items: options, parameters, the layer
// ids, then (by version) the named ids and the selections.
inline std::vector<uint8_t> old_graph_record(uint8_t version, uint8_t option_a, uint8_t option_b,
                                             const uint32_t layer_ids[4], const uint32_t named_ids[3],
                                             uint8_t selection_a, uint8_t selection_b) {
    BeWriter w;
    w.u8(version).u8(0).u8(2).u8(1).u8(option_a).u8(option_b).u32(0).u32(0);
    w.u32(7).u32(8).u32(9).u32(10);
    w.f32(0.5f).f32(1.5f).f32(2.5f).f32(3.5f);
    for (int i = 0; i < 4; ++i) w.u32(layer_ids[i]);
    if (version >= 1)
        for (int i = 0; i < 3; ++i) w.u32(named_ids[i]);
    if (version >= 3) w.u8(selection_a).u8(selection_b);
    return w.bytes;
}

inline QuatTransform transform(float rx, float ry, float rz, float rw, float tx, float ty, float tz) {
    QuatTransform t = QuatTransform::identity();
    const float r[4] = {rx, ry, rz, rw}, p[3] = {tx, ty, tz};
    for (int k = 0; k < 4; ++k) t.rotation[k] = r[k];
    for (int k = 0; k < 3; ++k) t.translation[k] = p[k];
    return t;
}

inline SetupItem* new_item(int32_t id, uint8_t kind, float x, float z) {
    auto* item = graph_new<SetupItem>();
    item->id = id;
    item->item_kind = kind;
    item->transform.translation[0] = x;
    item->transform.translation[2] = z;
    return item;
}

inline SetupGroup* new_group() {
    return graph_new<SetupGroup>();
}

}  // namespace graph_test
