/*
 * Evaluates the nodes of an animation graph over buffers that hold one slot of four floats per
 * track. An evaluator gets its node data, an output buffer and the buffers of its inputs, and
 * returns the buffer that holds the result. That can be an input itself when nothing has to be
 * mixed, so a caller must go on with the returned pointer and not with the output buffer. The
 * track type decides how a slot is mixed, and the two write nodes turn slots into local joint
 * matrices of a pose. The table at the end picks the evaluator by node type.
 */
#include "anim/clips/graph_eval.h"

#include <cmath>
#include <cstring>

#include "render/pose.h"
#include "script/binding/vector_math.h"

namespace {

// zero_scale chooses between the two neutral scales: 0 when a node has no active input, 1 when a
// track group is reset. A slot of any other type is not written.
void set_default(uint16_t type, float* slot, bool zero_scale) {
    static const float kZero[4] = {0, 0, 0, 0}, kRotation[4] = {0, 0, 0, 1}, kScale[4] = {1, 1, 1, 1};
    const float* d = type == kTrackRotation ? kRotation : (type == kTrackScale && !zero_scale ? kScale : kZero);
    if (type == kTrackRotation || type == kTrackTranslation || type == kTrackScale || type == kTrackCurves)
        std::memcpy(slot, d, 16);
}

void slerp_into(float* out, const float* a, const float* b, float w) {
    // The result is built apart because the blends pass the same slot as out and a, and quat_slerp
    // should not overwrite an operand it is still reading.
    float r[4];
    quat_slerp(r, a, b, w);
    std::memcpy(out, r, 16);
}
void lerp_into(float* out, const float* a, const float* b, float w) {
    // Each component is read before it is written, so out may be a. With a = 2, b = 6 and w = 0.25
    // the result is 3.
    for (int k = 0; k < 4; ++k) out[k] = a[k] + (b[k] - a[k]) * w;
}
// out := blend of a toward b by w for one slot of the type; other types are left unwritten.
void blend_slot(uint16_t type, float* out, const float* a, const float* b, float w) {
    if (type == kTrackRotation) slerp_into(out, a, b, w);
    else if (type == kTrackTranslation || type == kTrackScale || type == kTrackCurves) lerp_into(out, a, b, w);
}

bool active(float w) { return w > kGraphActiveWeight; }  // false for NaN

// Active inputs ordered by priority, ascending; equal priorities keep input order.
int32_t order_active(const float* weights, const int32_t* priorities, int32_t n, int32_t order[kGraphMaxInputs]) {
    int32_t count = 0;
    for (int32_t i = 0; i < n && i < kGraphMaxInputs; ++i) {
        if (!active(weights[i])) continue;
        int32_t at = count;
        // Insertion sort with a strict comparison, which is what keeps equal priorities in input
        // order. Active inputs with priorities 5, 2, 5 come out as 1, 0, 2: input 1 moves ahead of
        // input 0, and input 2 stays behind its equal.
        while (at > 0 && priorities[order[at - 1]] > priorities[i]) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = i;
        ++count;
    }
    return count;
}

// No active input: identity rotations and zero translations, scales and curve values.
float* fill_inactive(float* out, const GraphEvalContext* c) {
    for (int32_t i = 0; i < c->track_count; ++i) set_default(c->track(i).type, out + 4 * i, true);
    return out;
}

// The lowest active priority is the base, and each later input is blended over the result so far
// by its own weight, so higher priorities have the last word. Values 0, 10 and 20 with 0.5 for the
// last two give 5 and then 12.5. Weights are not normalised, and that of the base only decides
// whether it is active.
template <int N>
float* priority_blend(void* data, float* out, float* const* inputs, int32_t n, const GraphEvalContext* c) {
    const auto* d = static_cast<const PriorityBlendData<N>*>(data);
    int32_t order[kGraphMaxInputs];
    const int32_t count = order_active(d->weights, d->priorities, n < N ? n : N, order);
    if (count == 0) return fill_inactive(out, c);
    // A lone input is handed on without a copy and at full strength, whatever its weight.
    if (count == 1) return inputs[order[0]];
    const float* first = inputs[order[0]];
    if (first) std::memcpy(out, first, 16 * static_cast<size_t>(c->track_count));
    for (int32_t k = 1; k < count; ++k) {
        const float* in = inputs[order[k]];
        if (!in) continue;
        const float w = d->weights[order[k]];
        for (int32_t i = 0; i < c->track_count; ++i) blend_slot(c->track(i).type, out + 4 * i, out + 4 * i, in + 4 * i, w);
    }
    return out;
}

// The local matrix of joint j from the binding's slots of `buffer` (and its extra channels). A
// slot number outside the buffer's tracks counts as absent.
void write_binding(const float* buffer, int32_t tracks, const AnimBinding& b, Pose* pose, int16_t j, bool extra) {
    int32_t at = 0;
    // Slot numbers are packed: only a set flag uses up an entry. With flags 5, rotation takes
    // slots[0] and scale slots[1], while translation and extra channels are absent. The four calls
    // below must therefore stay in the order 1, 2, 4, 8.
    auto slot = [&](uint16_t flag) -> const float* {
        if (!(b.flags & flag)) return nullptr;
        const uint16_t s = b.slots[at++];
        return s < tracks ? buffer + 4 * static_cast<size_t>(s) : nullptr;
    };
    const float* q = slot(1);
    const float* t = slot(2);
    const float* s = slot(4);
    const float* x = slot(8);
    if (extra && x && pose->channel_values) {
        const PoseChannelRange r = pose->channel_ranges()[j];
        // Both ends checked: the values inside the buffer, the channels inside the pose's array.
        const bool in_buffer = (x - buffer) + r.channel_count <= 4 * static_cast<ptrdiff_t>(tracks);
        if (r.channel_count && in_buffer && r.first_channel + r.channel_count <= pose->channel_value_count)
            std::memcpy(pose->channel_values + r.first_channel, x, 4 * static_cast<size_t>(r.channel_count));
    }
    // Starting from identity gives every absent part its neutral value. Rotation has to come
    // before scale, since it overwrites the same three rows that scale then multiplies;
    // translation goes into the last row, which neither of them touches.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (q) {
        float rows[3][3];
        mat3_rows_from_unit_quat(rows, q, 1.0f);
        for (int r = 0; r < 3; ++r) std::memcpy(m + 4 * r, rows[r], 12);
    }
    if (s)
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) m[4 * r + k] *= s[r];
    if (t) m[12] = t[0], m[13] = t[1], m[14] = t[2];
    std::memcpy(pose->local_matrix(j), m, 64);
}

void write_bindings(const float* buffer, Pose* pose, const GraphEvalContext* c, bool extra) {
    if (!buffer || !pose) return;
    for (int32_t i = 0; i < c->binding_count; ++i) {
        const int16_t j = c->joints[i];
        if (j == kInvalidJoint || !pose->valid_joint(j)) continue;
        write_binding(buffer, c->track_count, c->bindings[i], pose, j, extra);
    }
    // Only local matrices were written, so the world matrices no longer match them. The flag is
    // set once after the loop, even if every joint was skipped.
    pose->world_dirty = 1;
}

}  // namespace

namespace GraphEval {

// Resets the tracks of one group to their defaults, with unit scale, and copies the other tracks
// from the first input.
float* passthrough(void* data, float* out, float* const* inputs, int32_t n, uintptr_t, const GraphEvalContext* c) {
    const uint32_t group = static_cast<const GroupResetData*>(data)->group;
    const float* in = n > 0 ? inputs[0] : nullptr;
    for (int32_t i = 0; i < c->track_count; ++i) {
        const AnimTrackDesc& d = c->track(i);
        if (d.group != group) {
            if (in) std::memcpy(out + 4 * i, in + 4 * i, 16);
        } else {
            set_default(d.type, out + 4 * i, false);
        }
    }
    return out;
}

// The wrappers fix N and give the template the signature the evaluator table needs. N has to match
// the data struct of the node type, because the data arrives as an untyped pointer.
float* priority_blend2(void* d, float* o, float* const* in, int32_t n, uintptr_t, const GraphEvalContext* c) {
    return priority_blend<2>(d, o, in, n, c);
}
float* priority_blend3(void* d, float* o, float* const* in, int32_t n, uintptr_t, const GraphEvalContext* c) {
    return priority_blend<3>(d, o, in, n, c);
}
float* priority_blend4(void* d, float* o, float* const* in, int32_t n, uintptr_t, const GraphEvalContext* c) {
    return priority_blend<4>(d, o, in, n, c);
}
float* priority_blend6(void* d, float* o, float* const* in, int32_t n, uintptr_t, const GraphEvalContext* c) {
    return priority_blend<6>(d, o, in, n, c);
}

// The active layer of lowest priority is copied whole as the base, without its mode, mask or
// weight. The others are applied in ascending priority: mode 0 blends toward the layer, the other
// modes add or multiply it on top.
float* layer_blend(void* data, float* out, float* const* inputs, int32_t n, uintptr_t, const GraphEvalContext* c) {
    const AnimLayerTable* t = static_cast<const LayerBlendData*>(data)->table;
    if (!t) return fill_inactive(out, c);
    int32_t order[kGraphMaxInputs];
    const int32_t count = order_active(t->weights, t->priorities, n, order);
    if (count == 0) return fill_inactive(out, c);
    if (count == 1) return inputs[order[0]];
    const float* first = inputs[order[0]];
    if (first) std::memcpy(out, first, 16 * static_cast<size_t>(c->track_count));
    static const float kIdentity[4] = {0, 0, 0, 1};
    for (int32_t k = 1; k < count; ++k) {
        const int32_t layer = order[k];
        const float* in = inputs[layer];
        const float f = t->weights[layer];
        if (!in || !(f > 0.0f)) continue;
        const int32_t mode = t->modes[layer];
        const float* mask = t->mask(layer);
        for (int32_t i = 0; i < c->track_count; ++i) {
            const AnimTrackDesc& d = c->track(i);
            float* o = out + 4 * i;
            const float* l = in + 4 * i;
            if (mode == 0) {
                // The mask is read only in mode 0 and scales the layer weight per track: 0.8 with
                // a mask of 0.5 gives 0.4. A product of exactly 1 copies the slot, and zero or
                // less leaves the track as it is.
                const float w = f * mask[d.weight_index];
                if (w == 1.0f) {
                    if (d.type == kTrackRotation || d.type == kTrackTranslation || d.type == kTrackScale || d.type == kTrackCurves)
                        std::memcpy(o, l, 16);
                } else if (w > 0.0f) {
                    blend_slot(d.type, o, o, l, w);
                }
                continue;
            }
            if (d.type == kTrackRotation) {
                float r[4];
                // Scales the layer's rotation by f, measured from identity, so a 90 degree turn at
                // 0.5 adds 45 degrees. Quaternion products depend on order: mode 1 puts the
                // addition on the right, the other modes on the left.
                quat_slerp(r, kIdentity, l, f);
                if (mode == 1) quat_mul(o, o, r);
                else quat_mul(o, r, o);
            } else if (d.type == kTrackTranslation || (d.type == kTrackScale && mode != 1)) {
                for (int q = 0; q < 4; ++q) o[q] += l[q] * f;
            } else if (d.type == kTrackScale) {
                // Scale in mode 1 multiplies by a factor pulled toward 1: a layer scale of 2 at
                // weight 0.5 gives 1.5, and a layer scale of 1 changes nothing.
                for (int q = 0; q < 4; ++q) o[q] *= 1.0f + (l[q] - 1.0f) * f;
            } else if (d.type == kTrackCurves && mode == 1) {
                for (int q = 0; q < 4; ++q) o[q] *= l[q] * f;
            }
        }
    }
    return out;
}

// Both inputs must have an entry in the array, though either may be null. A missing weight table
// or a NaN weight counts as 0. If either side has no weight or no buffer the other is returned
// uncopied, and input 0 wins when both weights are 0.
float* blend2(void* data, float* out, float* const* inputs, int32_t, uintptr_t, const GraphEvalContext* c) {
    const float* ab = static_cast<const Blend2Data*>(data)->weights;
    const float a = ab && !std::isnan(ab[0]) ? ab[0] : 0.0f;
    const float b = ab && !std::isnan(ab[1]) ? ab[1] : 0.0f;
    if (b == 0.0f || !inputs[1]) return inputs[0];
    if (a == 0.0f || !inputs[0]) return inputs[1];
    // Only the ratio counts: weights 1 and 3 give 0.75, the same as 0.25 and 0.75.
    const float w = b / (a + b);
    for (int32_t i = 0; i < c->track_count; ++i)
        blend_slot(c->track(i).type, out + 4 * i, inputs[0] + 4 * i, inputs[1] + 4 * i, w);
    return out;
}

float* sample_clip(void* data, float* out, float* const*, int32_t, uintptr_t, const GraphEvalContext*) {
    const auto* d = static_cast<const SampleClipData*>(data);
    if (d->record && d->map) AnimClip::sample(d->record, d->time, d->map, out);
    return out;
}

float* stored_tracks(void* data, float* out, float* const*, int32_t, uintptr_t, const GraphEvalContext* c) {
    const float* tracks = static_cast<const StoredTracksData*>(data)->tracks;
    // The stored buffer must hold at least one 16-byte slot for each track of the context.
    if (tracks) std::memcpy(out, tracks, 16 * static_cast<size_t>(c->track_count));
    return out;
}

// The result of this node is the change to the context's pose, extra channels included; the
// returned buffer is not filled here.
float* write_pose(void*, float* out, float* const* inputs, int32_t n, uintptr_t, const GraphEvalContext* c) {
    write_bindings(n > 0 ? inputs[0] : nullptr, c->pose, c, true);
    return out;
}

float* write_matrices(void*, float* out, float* const* inputs, int32_t n, uintptr_t, const GraphEvalContext* c) {
    const float* in = n > 0 ? inputs[0] : nullptr;
    write_bindings(in, c->second_pose, c, false);
    // The input is passed on unchanged, so this node can sit in the middle of a graph and further
    // nodes can still use the tracks.
    return in ? inputs[0] : out;
}

}  // namespace GraphEval

// The position in this list is the node type value, so the order must follow the type numbering.
// Two swapped entries would still compile, but each would read its node data as the wrong struct.
const GraphEvaluator kGraphEvaluators[kGraphNodeTypeCount] = {
    GraphEval::passthrough,   GraphEval::priority_blend2, GraphEval::priority_blend3, GraphEval::priority_blend4,
    GraphEval::priority_blend6, GraphEval::layer_blend,   GraphEval::blend2,          GraphEval::sample_clip,
    GraphEval::stored_tracks, GraphEval::write_pose,      GraphEval::write_matrices};
