/*
 * Collects nodes in memory and turns them into words only in build(), which leaves the writer
 * unchanged. Callers name a node by the index that table() or vector() returned, and indexes stay
 * valid because nodes are only added. build() first fixes the place of each node, the dictionary
 * and each string, then writes the words, since a table refers to strings that lie after it.
 */
#pragma once
// A writer of packed table blobs for tests: tables with array values and keyed values, and vector
// nodes of three or four floats, laid out as the packed table reader expects (node offsets, the
// dictionary of key names sorted by their seeded MurmurHash2, the string area). The hash is
// computed here from its definition.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace packed_tree {

inline uint32_t murmur2(const std::string& s) {
    const uint32_t m = 0x5BD1E995u;
    uint32_t h = 0xDEADBEEFu ^ static_cast<uint32_t>(s.size());
    size_t i = 0, n = s.size();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (; n - i >= 4; i += 4) {
        // Bytes are joined lowest first, so the hash does not depend on the machine's byte order.
        uint32_t k = p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (static_cast<uint32_t>(p[i + 3]) << 24);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h = h * m ^ k;
    }
    // The cases fall through so that one to three left-over bytes are mixed in before a single
    // multiply. With no bytes left, no case runs.
    switch (n - i) {
        case 3: h ^= p[i + 2] << 16; [[fallthrough]];
        case 2: h ^= p[i + 1] << 8; [[fallthrough]];
        case 1: h ^= p[i]; h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

inline uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A value: a node reference, a float or an integer, or a key name's string (set by the writer).
struct Value {
    enum Kind { kNode, kFloat, kInt } kind;
    uint32_t payload;
    static Value node(int i) { return {kNode, static_cast<uint32_t>(i)}; }
    static Value number(float f) { return {kFloat, bits(f)}; }
    static Value integer(int32_t k) { return {kInt, static_cast<uint32_t>(k)}; }
};

class Writer {
public:
    // Node 0 is the root table.
    Writer() { table(); }
    int table() {
        nodes_.push_back({});
        return static_cast<int>(nodes_.size()) - 1;
    }
    // Expects three or four floats: build() reads at least three and takes any size other than 4
    // as three.
    int vector(std::vector<float> v) {
        Node n;
        n.is_table = false;
        n.floats = std::move(v);
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size()) - 1;
    }
    void push(int t, Value v) { nodes_[t].array.push_back(v); }
    void set(int t, const std::string& key, Value v) { nodes_[t].keyed.push_back({key, v}); }

    std::vector<uint32_t> build() const {
        std::vector<std::string> keys;
        for (const Node& n : nodes_)
            for (const auto& kv : n.keyed)
                if (std::find(keys.begin(), keys.end(), kv.first) == keys.end()) keys.push_back(kv.first);
        const uint32_t n = static_cast<uint32_t>(nodes_.size());
        // Three header words, then one offset word for each node. A lone root with one keyed value
        // "ab" starts at word 4 and takes 3 words, so the dictionary is at byte 28, the string at
        // byte 40, and the blob is 11 words long.
        uint32_t words = 3 + n;
        std::vector<uint32_t> offsets;
        for (const Node& node : nodes_) {
            offsets.push_back(words * 4);
            words += node.is_table ? 1 + static_cast<uint32_t>(node.array.size() + 2 * node.keyed.size())
                                   : static_cast<uint32_t>(node.floats.size() == 4 ? 4 : 3);
        }
        const uint32_t d = words * 4;
        uint32_t strings = d + 4 + 8 * static_cast<uint32_t>(keys.size());
        std::map<std::string, uint32_t> at;
        for (const std::string& k : keys) {
            at[k] = strings;
            strings += static_cast<uint32_t>(k.size()) + 1;
        }
        std::vector<uint32_t> w((strings + 3) / 4, 0);
        w[0] = 0;
        w[1] = n;
        w[2] = d;
        // The low bits mark the kind: node 3 becomes 28 and integer 5 becomes 22. A float has its
        // lowest bit set, so 1.0f is stored as 0x3F800001, and an integer loses its top two bits
        // in the shift.
        auto word_of = [&](const Value& v) -> uint32_t {
            switch (v.kind) {
                case Value::kNode: return (v.payload << 3) | 4u;
                case Value::kFloat: return v.payload | 1u;
                default: return (v.payload << 2) | 2u;
            }
        };
        for (uint32_t i = 0; i < n; ++i) {
            w[3 + i] = offsets[i];
            const Node& node = nodes_[i];
            uint32_t p = offsets[i] / 4;
            if (!node.is_table) {
                const bool four = node.floats.size() == 4;
                // The low two bits tell four floats (2) from three (1), at the cost of the float's
                // last two bits. The second word is marked as well only for three floats.
                w[p] = (bits(node.floats[0]) & ~3u) | (four ? 2u : 1u);
                w[p + 1] = four ? bits(node.floats[1]) : (bits(node.floats[1]) & ~3u) | 1u;
                w[p + 2] = bits(node.floats[2]);
                if (four) w[p + 3] = bits(node.floats[3]);
                continue;
            }
            // The array count starts at bit 17 and the keyed count at bit 2, so two array values
            // and one key give 0x40004. The keyed count must stay below 32768 or it runs into the
            // array count.
            w[p++] = (static_cast<uint32_t>(node.array.size()) << 17) | (static_cast<uint32_t>(node.keyed.size()) << 2);
            for (const Value& v : node.array) w[p++] = word_of(v);
            std::vector<std::pair<uint32_t, uint32_t>> pairs;
            for (const auto& kv : node.keyed) pairs.push_back({(at[kv.first] << 3) | 4u, word_of(kv.second)});
            // Orders the pairs by key word, which means by string offset, while the dictionary
            // below is ordered by hash.
            std::sort(pairs.begin(), pairs.end());
            for (const auto& [k, v] : pairs) w[p++] = k, w[p++] = v;
        }
        w[d / 4] = static_cast<uint32_t>(keys.size()) << 2;
        std::vector<std::pair<uint32_t, uint32_t>> dict;
        for (const std::string& k : keys) dict.push_back({murmur2(k), (at[k] << 3) | 4u});
        std::sort(dict.begin(), dict.end());
        for (size_t i = 0; i < dict.size(); ++i) w[d / 4 + 1 + 2 * i] = dict[i].first, w[d / 4 + 2 + 2 * i] = dict[i].second;
        auto* bytes = reinterpret_cast<char*>(w.data());
        // The extra byte copies the terminating zero, for which the string offsets left room.
        for (const std::string& k : keys) std::memcpy(bytes + at[k], k.c_str(), k.size() + 1);
        return w;
    }

private:
    struct Node {
        bool is_table = true;
        std::vector<Value> array;
        std::vector<std::pair<std::string, Value>> keyed;
        std::vector<float> floats;
    };
    std::vector<Node> nodes_;
};

}  // namespace packed_tree
