#include "anim/anim_graph_nodes.h"

#include <cmath>
#include <cstring>

#include "anim/anim_math.h"
#include "anim/clip_data.h"
#include "anim/clips/anim_clip.h"
#include "render/pose.h"

namespace {

int32_t source_input_count(const AnimNodeSource* s) {
    return s->input_count < 0 ? 0 : (s->input_count > AnimNodeSource::kMaxInputs ? AnimNodeSource::kMaxInputs : s->input_count);
}
AnimNodeSource* source_input(const AnimNodeSource* s, int32_t j) { return j >= 0 && j < source_input_count(s) ? s->inputs[j] : nullptr; }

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
        return v >= 0 && (v & 3) == 0 && static_cast<size_t>(v) + 4 <= size;
    };
    int64_t slots, channels, names;
    if (!field(12, &slots) || !field(16, &channels) || !field(20, &names)) return false;
    int32_t c, n, nn;
    std::memcpy(&c, blob + slots, 4);
    std::memcpy(&n, blob + channels, 4);
    std::memcpy(&nn, blob + names, 4);
    if (c < 0 || n < 0 || nn < 0) return false;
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
        const int64_t at = offsets_at + int64_t{2} * r.name_index;
        if (at + 2 > static_cast<int64_t>(size)) return false;
        uint16_t name_off;
        std::memcpy(&name_off, blob + at, 2);
        const int64_t text = names + name_off;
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

void AnimGraphContext::channel_slots(int32_t i, int32_t* rotation, int32_t* translation, int32_t* scale) const {
    *rotation = *translation = *scale = -1;
    const RigChannelRecord* r = channel(i);
    int32_t k = 0;
    auto take = [&](uint16_t bit, int32_t* out) {
        if ((r->flags & bit) && k < r->slot_count && k < RigChannelRecord::kMaxSlots) {
            const int32_t s = r->slots[k++];
            *out = s < slot_count ? s : -1;
        }
    };
    take(1, rotation);
    take(2, translation);
    take(4, scale);
}

float* AnimGraphNodeRecord::passthrough(void*, float* out, float* const* inputs, int32_t n, uintptr_t, AnimGraphContext*) {
    return n > 0 && inputs[0] ? inputs[0] : out;
}

namespace {
// out = the weight-normalised sum of the present inputs (component-wise; rotations are
// renormalised by the pose writer).
float* blend_weighted(float* out, float* const* inputs, const float* weights, int32_t n, AnimGraphContext* c) {
    float total = 0.0f;
    for (int32_t j = 0; j < n; ++j)
        if (inputs[j] && weights[j] > 0.0f) total += weights[j];
    if (total <= 0.0f) return out;
    const size_t floats = 4 * static_cast<size_t>(c->slot_count);
    bool first = true;
    for (int32_t j = 0; j < n; ++j) {
        if (!inputs[j] || !(weights[j] > 0.0f)) continue;
        const float w = weights[j] / total;
        for (size_t k = 0; k < floats; ++k) out[k] = first ? inputs[j][k] * w : out[k] + inputs[j][k] * w;
        first = false;
    }
    return out;
}
}  // namespace

float* AnimGraphNodeRecord::weighted_blend(void* params, float* out, float* const* inputs, int32_t n, uintptr_t, AnimGraphContext* c) {
    const float* weights = static_cast<AnimNodeSource*>(params)->param_float(8);
    return blend_weighted(out, inputs, weights, n > 6 ? 6 : n, c);
}
float* AnimGraphNodeRecord::blend2(void* params, float* out, float* const* inputs, int32_t n, uintptr_t z, AnimGraphContext* c) {
    return weighted_blend(params, out, inputs, n > 2 ? 2 : n, z, c);
}
float* AnimGraphNodeRecord::layer_blend(void* params, float* out, float* const* inputs, int32_t n, uintptr_t, AnimGraphContext* c) {
    auto* s = static_cast<AnimNodeSource*>(params);
    const float* array = static_cast<const float*>(*s->param_ptr(240));
    if (!array) return out;
    return blend_weighted(out, inputs, array + 2, n, c);
}

float* AnimGraphNodeRecord::sample_clip(void* params, float* out, float* const*, int32_t, uintptr_t, AnimGraphContext* c) {
    auto* s = static_cast<AnimNodeSource*>(params);
    const ClipData* clip = static_cast<const ClipData*>(*s->param_ptr(16));
    const float time = *s->param_float(24);
    // A keyed clip record (no sampler) with a track map at byte 32 is sampled straight into the
    // buffer; a map that names slots past the buffer writes nothing.
    const auto* map = static_cast<const int16_t*>(*s->param_ptr(32));
    if (clip && !clip->sampler && map) {
        const auto* record = reinterpret_cast<const AnimClip*>(clip);
        if (AnimClip::check_map(record, map, c->slot_count)) AnimClip::sample(record, time, map, out);
        return out;
    }
    for (int32_t i = 0; i < c->channel_count; ++i) {
        const int16_t j = c->joints[i];
        if (!c->pose || !c->pose->valid_joint(j)) continue;
        int32_t rs, ts, ss;
        c->channel_slots(i, &rs, &ts, &ss);
        const QuatTransform t = clip_sample_joint(clip, static_cast<uint32_t>(c->pose->joints()[j].name_hash), time);
        if (rs >= 0) std::memcpy(out + 4 * rs, t.rotation, 16);
        if (ts >= 0) std::memcpy(out + 4 * ts, t.translation, 16);
        if (ss >= 0) {
            const float sc[4] = {t.scale[0], t.scale[1], t.scale[2], 0.0f};
            std::memcpy(out + 4 * ss, sc, 16);
        }
    }
    return out;
}

float* AnimGraphNodeRecord::constant_pose(void* params, float* out, float* const*, int32_t, uintptr_t, AnimGraphContext* c) {
    const float* values = static_cast<const float*>(*static_cast<AnimNodeSource*>(params)->param_ptr(8));
    if (values) std::memcpy(out, values, 16 * static_cast<size_t>(c->slot_count));
    return out;
}

namespace {
void write_channels(const float* buffer, Pose* pose, AnimGraphContext* c) {
    if (!buffer || !pose) return;
    for (int32_t i = 0; i < c->channel_count; ++i) {
        const int16_t j = c->joints[i];
        if (!pose->valid_joint(j)) continue;
        int32_t rs, ts, ss;
        c->channel_slots(i, &rs, &ts, &ss);
        if (rs < 0 && ts < 0 && ss < 0) continue;
        float* m = pose->local_matrix(j);
        float q[4] = {0, 0, 0, 1}, t[4] = {m[12], m[13], m[14], 0};
        if (rs >= 0) {
            std::memcpy(q, buffer + 4 * rs, 16);
            const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            if (len > 0.0f)
                for (float& x : q) x /= len;
            else
                q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
        }
        if (ts >= 0) std::memcpy(t, buffer + 4 * ts, 16);
        float r[16];
        mat4_from_quat_translation(r, q, t);
        if (ss >= 0)
            for (int row = 0; row < 3; ++row)
                for (int k = 0; k < 3; ++k) r[row * 4 + k] *= buffer[4 * ss + row];
        std::memcpy(m, r, 64);
    }
    pose->world_dirty = 1;
}
}  // namespace

float* AnimGraphNodeRecord::write_pose(void*, float* out, float* const* inputs, int32_t n, uintptr_t, AnimGraphContext* c) {
    const float* in = n > 0 ? inputs[0] : nullptr;
    write_channels(in, c->pose, c);
    return in ? inputs[0] : out;
}
float* AnimGraphNodeRecord::write_matrices(void*, float* out, float* const* inputs, int32_t n, uintptr_t, AnimGraphContext* c) {
    const float* in = n > 0 ? inputs[0] : nullptr;
    write_channels(in, c->second_pose ? c->second_pose : c->pose, c);
    return in ? inputs[0] : out;
}

AnimGraphEvaluator AnimGraphNodeRecord::evaluator_for(uint8_t type) {
    static const AnimGraphEvaluator kTable[kAnimNodeTypeCount] = {passthrough, weighted_blend, weighted_blend, weighted_blend,
                                                                  weighted_blend, layer_blend, blend2, sample_clip,
                                                                  constant_pose, write_pose, write_matrices};
    return type < kAnimNodeTypeCount ? kTable[type] : nullptr;
}

