/*
 * Walks the node sources of a graph and validates and reads the name and channel tables of a rig
 * blob. Every known node type shares one operation row, and gather looks that row up again for
 * each input, so a type could be given its own row without changing the walk. RigBlob::check has
 * to accept the bytes before RigBlob::name is used, because name follows the stored offsets
 * without testing them.
 */
#include "anim/anim_graph_nodes.h"

#include <cstring>

namespace {

// Clamps the stored count to the array: 20 reads as 13 and -1 as 0.
int32_t source_input_count(const AnimNodeSource* s) {
    return s->input_count < 0 ? 0 : (s->input_count > AnimNodeSource::kMaxInputs ? AnimNodeSource::kMaxInputs : s->input_count);
}
AnimNodeSource* source_input(const AnimNodeSource* s, int32_t j) { return j >= 0 && j < source_input_count(s) ? s->inputs[j] : nullptr; }

// Depth first: if A uses B and C, and both use D, the list becomes D, B, C, A. On failure the
// entries placed so far stay in the list.
bool source_gather(AnimNodeSource* s, AnimNodeSource** list, int32_t* count, int32_t capacity, const Pose* pose) {
    for (int32_t j = 0; j < source_input_count(s); ++j) {
        AnimNodeSource* in = s->inputs[j];
        if (!in) continue;
        bool placed = false;
        for (int32_t i = 0; i < *count; ++i) placed = placed || list[i] == in;
        if (placed) continue;  // a shared input is placed once, before its first user
        const AnimGraphNodeSourceOps* ops = anim_node_source_ops(in->type);
        if (!ops || !ops->gather(in, list, count, capacity, pose)) return false;
    }
    if (*count >= capacity) return false;
    list[(*count)++] = s;
    return true;
}
void source_prepare(AnimNodeSource*) {}
void source_bind(AnimNodeSource*, const RigAsset*) {}

const AnimGraphNodeSourceOps kGenericOps{source_gather, source_input_count, source_input, nullptr, source_prepare, source_bind, nullptr};

}  // namespace

const AnimGraphNodeSourceOps* anim_node_source_ops(uint32_t type) { return type < kAnimNodeTypeCount ? &kGenericOps : nullptr; }

bool RigBlob::check(const unsigned char* blob, size_t size) {
    if (!blob || size < 24) return false;
    auto field = [&](int at, int64_t* out) {
        int32_t v;
        std::memcpy(&v, blob + at, 4);
        *out = v;
        // The offset must be a multiple of four with room for the count word that is read there
        // next.
        return v >= 0 && (v & 3) == 0 && static_cast<size_t>(v) + 4 <= size;
    };
    int64_t slots, channels, names;
    if (!field(12, &slots) || !field(16, &channels) || !field(20, &names)) return false;
    int32_t c, n, nn;
    std::memcpy(&c, blob + slots, 4);
    std::memcpy(&n, blob + channels, 4);
    std::memcpy(&nn, blob + names, 4);
    if (c < 0 || n < 0 || nn < 0) return false;
    // Summed in 64 bits so that a large count cannot wrap: 600,000,000 slots need 4.8 billion
    // bytes.
    if (slots + 4 + int64_t{8} * c > static_cast<int64_t>(size)) return false;
    if (channels + 4 + int64_t{72} * n > static_cast<int64_t>(size)) return false;
    const int64_t offsets_at = names + 4 + int64_t{4} * nn;
    if (offsets_at > static_cast<int64_t>(size)) return false;
    for (int32_t i = 0; i < n; ++i) {
        RigChannelRecord r;
        std::memcpy(&r, blob + channels + 4 + 72 * static_cast<size_t>(i), 72);
        if (r.slot_count > RigChannelRecord::kMaxSlots || r.name_index < 0) return false;
        for (int32_t k = 0; k < r.slot_count; ++k)
            if (r.slots[k] >= c) return false;
        // With names at 100, nn = 3 and name_index 2, the offsets begin at 116 and this one is at
        // 120.
        const int64_t at = offsets_at + int64_t{2} * r.name_index;
        if (at + 2 > static_cast<int64_t>(size)) return false;
        uint16_t name_off;
        std::memcpy(&name_off, blob + at, 2);
        const int64_t text = names + name_off;
        // The terminator must lie inside the blob, since name hands the text out as a C string.
        if (text >= static_cast<int64_t>(size) || !std::memchr(blob + text, 0, size - static_cast<size_t>(text))) return false;
    }
    return true;
}

const char* RigBlob::name(int32_t index) const {
    const unsigned char* table = at_offset(20);
    int32_t nn;
    std::memcpy(&nn, table, 4);
    uint16_t off;
    std::memcpy(&off, table + 4 + 4 * static_cast<size_t>(nn) + 2 * static_cast<size_t>(index), 2);
    return reinterpret_cast<const char*>(table + off);
}
