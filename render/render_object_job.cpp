// The scene's frame jobs: pose copies, pose world updates and render-object visibility.
#include "render/render_object_job.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/material.h"
#include "render/render_views.h"
#include "script/binding/dyn_array.h"
#include "script/binding/fatal_error.h"
#include "script/binding/kernel_chunk.h"
#include "script/binding/registries.h"
#include "script/binding/transforms.h"
#include "script/binding/vector_math.h"
#include "script/hosting/component_table.h"

// Finds which views see a render object and at which level of detail, then appends its cached
// draws to the passes of the model's table. The kernel checks the input blocks and calls run,
// which picks the level, refreshes the boxes, tests them against the views, writes matrices,
// queues constant buffers and submits; a later step reads what an earlier one stored in the object
// or its joint mask. Appends are gathered per thread and reserve room in the shared counts with
// atomic adds, so several workers can fill one table and one batch. The pose jobs update the world
// matrices that visibility reads, so they must finish first if the frame is to use them. Skinned
// objects need g_skin_model and draw nothing while it is null.
SkinModelFn g_skin_model = nullptr;

namespace {

// Start value of an inverted box: the minimum begins at +3e38 and the maximum at -3e38, so the
// first point grown into the box replaces both. A box that receives no point stays inverted.
constexpr float kEmptyBoxMin = 3.0e38f;
// Joints that run can mark as written, one bit per joint in sixteen 32-bit words. Joints numbered
// 512 or higher are not tracked.
constexpr int32_t kJointBits = 512;

Float4 f4(const float* v) { return {v[0], v[1], v[2], v[3]}; }

// The matrix record: current world matrix, then the previous one.
void push_matrix(float* record, const float* m) {
    if (!record) return;
    // The old matrix must move to the second half before the first is overwritten. The second half
    // therefore holds the matrix of the last push, which is older than one frame if the object was
    // culled in between.
    std::memcpy(record + 16, record, 64);
    std::memcpy(record, m, 64);
}

// Widens the box to take in one point; a whole box is added by passing its two corners. The fourth
// component is left alone.
void grow(float* lo, float* hi, const float* p) {
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
    }
}

// Tests the box against the view's own planes when it has them, otherwise against the clip volume
// of its view-projection matrix. Both helpers return zero for a box that is not rejected.
bool box_visible(const CullView& v, const float* lo, const float* hi) {
    const Float4 a{lo[0], lo[1], lo[2], 0}, b{hi[0], hi[1], hi[2], 0};
    if (v.use_planes) {
        Float4 planes[8];
        // Clamped because the count comes from the view record, while both plane arrays hold
        // eight.
        const uint32_t n = static_cast<uint32_t>(std::clamp(v.plane_count, 0, 8));
        for (uint32_t i = 0; i < n; ++i) planes[i] = f4(v.planes[i]);
        return box_positive_side_of_any_plane(a, b, planes, n) == 0;
    }
    const float* m = v.view_projection;
    return box_outside_clip(a, b, f4(m), f4(m + 4), f4(m + 8), f4(m + 12)) == 0;
}

// Bit pattern of the float, used as an integer sort key. For values of zero or more, the unsigned
// order of the bits is the numeric order: 1.0 gives 0x3F800000 and 2.0 gives 0x40000000. Negative
// values have the top bit set and would sort above all positive ones.
uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Visibility

int32_t RenderObjectJob::select_lod(RenderObject& o, RenderPassTable& table, int32_t view, const int32_t* forced, float* size) {
    const int32_t levels = o.max_subparts;
    *size = 0.0f;
    // The last level is the fallback for a missing view, a missing or empty pose, or an object
    // wholly behind the camera; the size is then 0.
    int32_t level = levels - 1;
    if (view >= 0 && view < kPassTableViews && o.pose && o.pose->joint_count > 0) {
        PassView& v = table.views[view];
        const float* root = o.pose->world_matrix(0) + 12;
        float depth = 0;
        // Distance of the root joint from the camera along the view direction; negative means
        // behind it.
        for (int k = 0; k < 3; ++k) depth += v.direction[k] * (root[k] - v.camera[k]);
        const float r = 2.0f * o.bounding_radius;
        if (depth + r > 0.0f) {
            float up[4];
            v.first_matrix_row(1, up);
            float p[4];
            // The probe keeps the object's depth but sits on the view axis, so moving the object
            // sideways on screen does not change its level.
            for (int k = 0; k < 3; ++k) p[k] = v.camera[k] + depth * v.direction[k] + r * up[k];
            p[3] = 1.0f;
            float vp[16];
            v.view_projection_matrix(vp);
            float c[4];
            for (int j = 0; j < 4; ++j) c[j] = p[0] * vp[j] + p[1] * vp[4 + j] + p[2] * vp[8 + j] + p[3] * vp[12 + j];
            *size = c[3] > 0.0f ? kLodUnit / c[3] * std::sqrt(c[0] * c[0] + c[1] * c[1]) : o.lod_thresholds[0];
            // Level 4 stands for a size below all four thresholds. With thresholds 400, 200, 100
            // and 50, a size of 150 gives level 2 and a size of 20 gives level 4; an object with
            // three levels then has the 4 clamped to 2.
            level = 4;
            for (int g = 0; g < 4; ++g)
                if (*size >= o.lod_thresholds[g]) {
                    level = g;
                    break;
                }
            if (levels < 2) level = levels - 1;
        }
    }
    // A negative forced level means no override. The clamp below also covers forced levels beyond
    // the last one and returns 0 for an object without levels.
    if (forced && *forced >= 0) level = *forced;
    return std::clamp(level, 0, std::max(levels - 1, 0));
}

// Rebuilds the object's box and the world boxes in the joint mask that view_mask and submit_items
// read, so it has to run before them. With skin data and a pose the box encloses joint positions;
// otherwise it is the union of the groups' transformed boxes.
void RenderObjectJob::update_bounds(RenderObject& o) {
    float lo[4] = {kEmptyBoxMin, kEmptyBoxMin, kEmptyBoxMin, 0}, hi[4] = {-kEmptyBoxMin, -kEmptyBoxMin, -kEmptyBoxMin, 0};
    JointMask* mask = o.joint_mask;
    Pose* pose = o.pose;
    if (o.skin_data && pose) {
        const uint8_t* flags = pose->joint_flags();
        for (int32_t j = kFirstJoint; j < pose->joint_count; ++j)
            if (flags[j] & kJointBoundsFlag) grow(lo, hi, pose->world_matrix(j) + 12);
        for (int k = 0; k < 3; ++k) {
            lo[k] -= o.box_margin;
            hi[k] += o.box_margin;
        }
        // Skinned groups have no boxes of their own here, so each one gets the object's box. Flag
        // bit 1 makes culling test the object's box directly, so the copies are skipped.
        if (!(o.cull_flags & 2) && mask)
            for (int32_t g = 0; g < o.group_count && g < mask->count; ++g) {
                float* box = mask->world_box(g);
                std::memcpy(box, lo, 16);
                std::memcpy(box + 4, hi, 16);
            }
    } else if (mask) {
        for (int32_t g = 0; g < o.group_count; ++g) {
            const RenderGroup& group = o.groups[g];
            if (group.mask_index >= mask->count) continue;
            const float* local = mask->local_box(group.mask_index);
            static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            // A group without a valid joint is placed by the identity, which leaves its local box
            // as its world box.
            const float* m = pose && pose->valid_joint(group.joint) ? pose->world_matrix(group.joint) : kIdentity;
            float c[3], e[3], wc[3], we[3];
            for (int k = 0; k < 3; ++k) {
                c[k] = 0.5f * (local[k] + local[4 + k]);
                e[k] = 0.5f * (local[4 + k] - local[k]);
            }
            for (int k = 0; k < 3; ++k) {
                wc[k] = c[0] * m[k] + c[1] * m[4 + k] + c[2] * m[8 + k] + m[12 + k];
                // The absolute values keep the half sizes positive under rotation. For half sizes
                // (2, 1, 0) and a quarter turn about z, the rows (0, 1, 0) and (-1, 0, 0) give (1,
                // 2, 0); with signs kept, the first would be -1 and the box would be inverted.
                we[k] = e[0] * std::fabs(m[k]) + e[1] * std::fabs(m[4 + k]) + e[2] * std::fabs(m[8 + k]);
            }
            float* box = mask->world_box(group.mask_index);
            for (int k = 0; k < 3; ++k) {
                box[k] = wc[k] - we[k];
                box[4 + k] = wc[k] + we[k];
            }
            box[3] = box[7] = 0;
            grow(lo, hi, box);
            grow(lo, hi, box + 4);
        }
    }
    std::memcpy(o.bounds_min, lo, 16);
    std::memcpy(o.bounds_max, hi, 16);
}

// Returns one bit per view that sees the object. Without a table or views all bits are set. When
// neither cull flag applies, the groups are tested one by one and their own masks are stored in
// the joint mask for run and submit_items.
uint32_t RenderObjectJob::view_mask(RenderObject& o, const CullingTable* table) {
    // At most 31 views, the size of the table's array. This also keeps the shifts by n and i below
    // the width of the 32-bit mask.
    const int32_t n = table ? std::min<int32_t>(table->view_count(), 31) : 0;
    if (n == 0) return 0xFFFFFFFFu;
    if (!table->active()) return kViewMaskDone;
    // One bit for each view without any test; three views give 7.
    if (o.cull_flags & 1) return (1u << n) - 1;
    if (o.cull_flags & 2) {
        uint32_t mask = kViewMaskDone;
        for (int32_t i = 0; i < n; ++i) {
            const CullView& v = table->views[i];
            // A view counts when it is enabled, shares a layer bit with the object and does not
            // reject the box. The box test comes last because it costs the most.
            if (v.enabled && (v.layer_mask & o.layer_mask) && box_visible(v, o.bounds_min, o.bounds_max)) mask |= 1u << i;
        }
        return mask;
    }
    uint32_t all = kViewMaskDone;
    JointMask* jm = o.joint_mask;
    for (int32_t g = 0; g < o.group_count; ++g) {
        const RenderGroup& group = o.groups[g];
        if (!jm || group.mask_index >= jm->count) continue;
        const float* box = jm->world_box(group.mask_index);
        uint32_t m = kViewMaskDone;
        for (int32_t i = 0; i < n; ++i) {
            const CullView& v = table->views[i];
            if (v.enabled && (v.layer_mask & o.layer_mask) && box_visible(v, box, box + 4)) m |= 1u << i;
        }
        // Kept per mask entry, so that a pass can later skip a group which its views do not see
        // although another group of the object is seen.
        jm->values()[group.mask_index] = m;
        all |= m;
    }
    return all;
}

namespace {

// The fields of a pass that the appends read, taken once per pass: the record's cache line also
// holds the count that the other workers add to.
struct PassFields {
    RenderPassRecord* record;
    int32_t kind;
    int32_t layer_slot;
    uint32_t view_mask;
    uint8_t sort_view;
    explicit PassFields(RenderPassRecord& p)
        : record(&p), kind(p.pass_kind), layer_slot(p.layer_slot), view_mask(p.view_mask), sort_view(p.sort_view) {}
};

// Builds the key by which sort_pass orders the draw in ascending order, from the box centre and
// the pass kind. The upper bits of the draw's own key move down and decide between draws that are
// equally placed.
uint64_t sort_key_for(const PassFields& pass, const RenderPassTable& table, uint64_t k, const float* lo, const float* hi) {
    const int32_t mode = pass.kind;
    if (mode < 0 || mode > 2) return k;
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = 0.5f * (lo[i] + hi[i]);
    // Height takes the upper 32 bits. The bias is added before the bits are taken because their
    // integer order follows the numeric order only for values that are not negative.
    if (mode == 2) return (k >> 32) | (uint64_t{float_bits(c[1] + kSortHeightBias)} << 32);
    // Depth modes read the sort view's camera: without one the draw keeps its key.
    if (pass.sort_view >= kPassTableViews) return k;
    const PassView& v = table.views[pass.sort_view];
    if (mode == 0) {
        float d2 = 0;
        for (int i = 0; i < 3; ++i) d2 += (c[i] - v.camera[i]) * (c[i] - v.camera[i]);
        // Squared distances are compared with the squared far distance, which avoids a square
        // root; a far distance of zero puts everything in bucket 0.
        const float far2 = v.far_distance * v.far_distance;
        const float scaled = far2 > 0.0f ? d2 / far2 * kSortBucketScale : 0.0f;
        const uint64_t bucket = static_cast<uint64_t>(std::clamp(static_cast<int64_t>(scaled), int64_t{0}, int64_t{15}));
        // The bucket fills the top four bits and the key loses its lowest four. A scaled distance
        // of 7.9 gives bucket 7, and one of 40 is clamped to 15. Nearer buckets come first, and
        // inside a bucket the draw's own key decides.
        return (k >> 4) | (bucket << 60);
    }
    float depth = 0;
    for (int i = 0; i < 3; ++i) depth += v.direction[i] * (c[i] - v.camera[i]);
    // Inverting the bits reverses the order, so that farther draws come first: depth 2 gives
    // 0xBFFFFFFF, which is below the 0xC07FFFFF of depth 1.
    return (k >> 32) | (uint64_t{~float_bits(depth)} << 32);
}

// Entries bound for one pass, appended with one atomic add per batch: the pass's count grows by
// the batch, and what does not fit its slice is dropped with the count given back. Boxes are
// copied in, so that a batch may outlive the job that filled it.
struct PassAppender {
    static constexpr int32_t kBatch = 32;
    RenderPassTable* table = nullptr;
    RenderPassRecord* pass = nullptr;
    int32_t n = 0;
    PassParameter entries[kBatch];
    float boxes[kBatch][8];
    // False for entries added without a box; their row of boxes is then not set and must not be
    // read.
    bool boxed[kBatch];
    uint32_t args[kBatch];

    // Must be called before add. Entries still held belong to the previous pass, so they are
    // flushed before the target changes.
    void start(RenderPassTable& t, RenderPassRecord& p) {
        if (pass != &p || table != &t) flush();
        table = &t;
        pass = &p;
    }
    void add(const CachedDraw& d, uint64_t key, const float* box) {
        entries[n] = {key, d.command};
        boxed[n] = box != nullptr;
        if (box) std::memcpy(boxes[n], box, 32);
        args[n] = d.args_offset;
        if (++n == kBatch) flush();
    }
    void flush() {
        // The zero count is tested first: after a flush the pass pointer remains set and may
        // outlive its table, but with no entries it is never followed.
        if (n == 0 || !pass) {
            n = 0;
            return;
        }
        RenderPassRecord& p = *pass;
        // The old count is the start of this batch's private range, so no two workers write the
        // same vector. Relaxed order suffices to hand out ranges but does not publish the entries;
        // a reader must synchronise with the end of the jobs by other means.
        const int32_t first = p.count().fetch_add(n, std::memory_order_relaxed);
        // A pass without a slice (first -1) or one reaching past the table's vectors gets what fits.
        const int32_t room = p.parameter_first < 0 ? 0 : std::min(p.parameter_capacity, table->parameter_total - p.parameter_first);
        // With room for 100 and a count of 90, a batch of 32 fits 10 and gives back 22. If another
        // worker has already pushed the count past the room, the difference is negative and
        // nothing fits.
        const int32_t fit = std::clamp(room - first, 0, n);
        if (fit < n) p.count().fetch_sub(n - fit, std::memory_order_relaxed);  // full: the rest is dropped
        PassParameter* vectors = table->parameters();
        for (int32_t i = 0; i < fit; ++i) vectors[p.parameter_first + first + i] = entries[i];
        if (PassSideArray* side = p.side_array) {
            int32_t with_box = 0;
            for (int32_t i = 0; i < fit; ++i) with_box += boxed[i];
            if (with_box) {
                // The side array has its own count and capacity. When it is full only the box
                // record is lost; the draw itself stays in the pass.
                const int32_t s0 = side->count.fetch_add(with_box, std::memory_order_relaxed);
                const int32_t sfit = std::clamp(side->capacity - s0, 0, with_box);
                if (sfit < with_box) side->count.fetch_sub(with_box - sfit, std::memory_order_relaxed);
                // i walks the entries and k the reserved records, so that unboxed entries leave no
                // gaps: boxed entries 0 and 2 go to records s0 and s0 + 1.
                for (int32_t i = 0, k = 0; i < fit && k < sfit; ++i) {
                    if (!boxed[i]) continue;
                    PassSideRecord& r = side->records[s0 + k++];
                    std::memcpy(r.box, boxes[i], 32);
                    r.args_offset = args[i];
                    r.zero[0] = r.zero[1] = r.zero[2] = 0;
                }
            }
        }
        n = 0;
    }
};

// Constant buffers bound for one upload batch, queued with one atomic add per batch of handles;
// those beyond the batch's capacity are dropped, as single pushes would drop them.
struct HandleQueue {
    static constexpr int32_t kBatch = 64;
    ConstantUploadBatch* batch = nullptr;
    int32_t n = 0;
    ConstantBufferHandle handles[kBatch];

    // Handles for different batches are never mixed: a change of batch flushes those held for the
    // old one.
    void push(ConstantUploadBatch& b, ConstantBufferHandle h) {
        if (batch != &b) flush();
        batch = &b;
        handles[n] = h;
        if (++n == kBatch) flush();
    }
    void flush() {
        if (n > 0 && batch) batch->push_many(handles, n);
        n = 0;
    }
};

// Where one thread's visibility jobs put their appends. A job run directly flushes its own at its
// end; jobs run in a chunk of the job system share the thread's and flush once after the chunk,
// so that the shared counts take one add per chunk and a chunk's entries lie together.
struct FrameSinks {
    PassAppender passes;
    HandleQueue handles;
    void flush() {
        passes.flush();
        handles.flush();
    }
};

// Holds appends across the objects of a chunk, and with them pointers to their table and batch.
// Both must therefore stay alive until the chunk's flush has run.
thread_local FrameSinks t_chunk_sinks;

void flush_chunk_sinks(void* sinks) { static_cast<FrameSinks*>(sinks)->flush(); }

// The sinks of the job running on this thread: set by the kernel while it runs an object.
thread_local FrameSinks* t_job_sinks = nullptr;

// A local set of sinks flushed when it goes out of scope, or the kernel's when one is set.
class SinkScope {
public:
    // With no shared sinks set, nested scopes have separate local ones: the draws of submit_items
    // are flushed when it returns and the handles of run when run returns.
    SinkScope() : sinks_(t_job_sinks ? t_job_sinks : &local_) {}
    ~SinkScope() {
        if (sinks_ == &local_) local_.flush();
    }
    FrameSinks& operator*() { return *sinks_; }
    FrameSinks* operator->() { return sinks_; }

private:
    FrameSinks local_;
    FrameSinks* sinks_;
};

// The index must lie within the records in use and also within the fixed maximum; a negative index
// means the group has no record.
bool instance_record(const SkinnedMeshBuffers* b, const RenderGroup& g) {
    return b && g.skin_index >= 0 && g.skin_index < b->record_count && g.skin_index < SkinnedMeshBuffers::kMaxRecords;
}

// The group's indirect arguments, box, instance slot and material index, once per frame.
void write_instance_record(SkinnedMeshBuffers& b, const RenderGroup& g, const float* box) {
    const int32_t i = g.skin_index;
    // The first group to claim the record fills it and later calls leave it alone, so the instance
    // count written is the one read at that moment.
    if (!b.claim(i)) return;
    const SkinDrawRecord& r = b.records[i];
    const int32_t counted = r.instances.load(std::memory_order_relaxed);
    // The counter includes the group itself; an uncounted record draws no instances.
    b.outputs[i] = {r.index_count, static_cast<uint32_t>(counted > 1 ? counted - 1 : 0), r.start_index, r.base_vertex,
                    static_cast<uint32_t>(i)};
    std::memcpy(b.boxes[i], box, 32);
    b.instance_slots[i] = g.instance_slot + b.instance_base;
    // The user index is stored less one, and a group without a material gets -1.
    b.material_indices[i] = g.material ? static_cast<int32_t>(g.material->user_index) - 1 : -1;
}

// Appends the draws of one group that belong to the pass's layer slot at the chosen level. A group
// with fewer levels than that draws nothing.
void submit_group(PassAppender& out, RenderPassTable& table, const PassFields& pass, const RenderGroup& group, int32_t lod,
                  const float* box, SkinnedMeshBuffers* instances) {
    if (lod >= group.subpart_count || !group.subparts) return;
    const RenderSubpart& sp = group.subparts[lod];
    out.start(table, *pass.record);
    for (int32_t i = 0; i < sp.cached_count && i < kSubpartMaxDraws; ++i) {
        const CachedDraw& d = sp.draws[i];
        if (d.layer_slot != pass.layer_slot || d.disabled) continue;
        if (instances) {
            // An instanced draw passes no box, so it gets no side record; its box goes into the
            // instance record instead.
            out.add(d, sort_key_for(pass, table, d.sort_key, box, box + 4), nullptr);
            write_instance_record(*instances, group, box);
        } else {
            out.add(d, sort_key_for(pass, table, d.sort_key, box, box + 4), box);
        }
    }
}

}  // namespace

// Walks the object's pass keys and then, with flag bit 2, its groups' own keys. The level, the
// boxes and the view masks must already be those of this frame.
void RenderObjectJob::submit_items(RenderObject& o, RenderPassTable& table, uint32_t mask, int32_t main_view, int32_t lod,
                                   SkinnedMeshBuffers* instances) {
    // With either cull flag the object is drawn or skipped as a whole, and the groups' stored view
    // masks are not consulted.
    const bool whole = (o.cull_flags & 3) != 0;
    JointMask* jm = o.joint_mask;
    float object_box[8];
    std::memcpy(object_box, o.bounds_min, 16);
    std::memcpy(object_box + 4, o.bounds_max, 16);
    // Stays zero for a main view outside 0 to 30, in which case the instance counters are not
    // changed.
    const uint32_t main_bit = main_view >= 0 && main_view < 31 ? 1u << main_view : 0;
    SinkScope sinks;
    PassAppender& out = sinks->passes;
    for (int32_t k = 0; k < o.key_count && k < kRenderObjectMaxKeys; ++k) {
        const int16_t key = o.keys[k];
        if (key < 0 || key >= kPassKeyCount) continue;  // not a pass of the table
        const PassFields pass(table.passes[key]);
        if (whole && !(pass.view_mask & mask)) continue;
        const bool counts = o.instanced && (pass.view_mask & main_bit);
        for (int32_t g = 0; g < o.group_count; ++g) {
            RenderGroup& group = o.groups[g];
            if (!jm || group.mask_index >= jm->count) continue;
            SkinnedMeshBuffers* inst = o.instanced && instance_record(instances, group) ? instances : nullptr;
            const bool takes_part = jm->enabled()[group.mask_index] && (whole || (pass.view_mask & jm->values()[group.mask_index]));
            if (!takes_part) {
                // A group that drops out gives its count back.
                if (inst && counts && group.counted) {
                    inst->records[group.skin_index].instances.fetch_sub(1, std::memory_order_relaxed);
                    group.counted = 0;
                }
                continue;
            }
            // The counted flag makes a group add itself once, however many passes of the main view
            // take it and for as long as it stays visible.
            if (inst && counts && !group.counted) {
                inst->records[group.skin_index].instances.fetch_add(1, std::memory_order_relaxed);
                group.counted = 1;
            }
            submit_group(out, table, pass, group, lod, (o.cull_flags & 2) ? object_box : jm->world_box(group.mask_index), inst);
        }
    }
    if (o.flags & 4) {
        for (int32_t g = 0; g < o.group_count; ++g) {
            const RenderGroup& group = o.groups[g];
            if (!jm || group.mask_index >= jm->count || !jm->enabled()[group.mask_index]) continue;
            for (int32_t k = 0; k < group.group_key_count && k < 4; ++k) {
                const int16_t key = group.group_keys[k];
                if (key < 0 || key >= kPassKeyCount) continue;
                const PassFields pass(table.passes[key]);
                // Group keys are checked against the object's mask rather than the group's own,
                // and their draws are never instanced.
                if (!(pass.view_mask & mask)) continue;
                submit_group(out, table, pass, group, lod, jm->world_box(group.mask_index), nullptr);
            }
        }
    }
}

// Runs one object for the frame. Each return after the level is chosen first stores the projected
// size, whose sign tells whether the main view sees the object.
void RenderObjectJob::run(RenderObject& o, RenderPassTable& table, const CullingTable* culling, ConstantUploadBatch& batch,
                          const int32_t* forced_lod, int32_t lod_view, int32_t main_view, void* skinning_context,
                          void* skinning_argument, SkinnedMeshBuffers* instances) {
    JointMask* jm = o.joint_mask;
    if (!jm) return;
    jm->frame_selected = jm->selected;
    // Objects without levels of detail have nothing to draw.
    if (!jm->selected || o.max_subparts == 0) {
        jm->projected_size = 0.0f;
        return;
    }
    float size = 0.0f;
    const int32_t lod = select_lod(o, table, lod_view, forced_lod, &size);
    update_bounds(o);
    const uint32_t mask = view_mask(o, culling);
    // A negative size means that the main view is out of range or does not see the object; the
    // magnitude is still the measured size.
    if (main_view < 0 || main_view >= 31 || !(mask & (1u << main_view))) size = -size;
    // Leaving here means no matrix is pushed and no buffer is queued for an object that no view
    // sees.
    if (mask == 0) {
        jm->projected_size = size;
        return;
    }
    Pose* pose = o.pose;
    SinkScope sinks;
    HandleQueue& queue = sinks->handles;
    if (o.skin_data) {
        if (!g_skin_model || !pose || !g_skin_model(skinning_context, pose, o.skin_data, jm, &o, lod, skinning_argument)) {
            jm->projected_size = size;
            return;
        }
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Only the position of the first joint enters the matrix; its rotation and scale are left
        // out.
        std::memcpy(m + 12, pose->world_matrix(kFirstJoint) + 12, 12);
        push_matrix(o.matrix_record, m);
        queue.push(batch, o.cb_override);
        o.frame_word = 0;
    } else if (o.cull_flags & 3) {
        // One constant buffer serves the whole object, so one matrix is enough. Without it, each
        // group that owns a buffer follows its own joint.
        if (o.cb_override) {
            if (pose && pose->joint_count > 0) push_matrix(o.matrix_record, pose->world_matrix(kFirstJoint));
            queue.push(batch, o.cb_override);
            o.frame_word = 0;
        } else {
            for (int32_t g = 0; g < o.group_count; ++g) {
                RenderGroup& group = o.groups[g];
                if (group.owns_cb()) {
                    if (pose && pose->valid_joint(group.joint)) push_matrix(group.matrix_record, pose->world_matrix(group.joint));
                    queue.push(batch, group.cb);
                }
                group.frame_word = 0;
            }
        }
    } else if (pose) {
        // Each joint's matrix is written and queued once per frame however many groups follow it.
        uint32_t done[kJointBits / 32] = {};
        for (int32_t g = 0; g < o.group_count; ++g) {
            RenderGroup& group = o.groups[g];
            if (group.mask_index >= jm->count || jm->values()[group.mask_index] == 0) continue;
            const int32_t j = group.joint;
            if (pose->valid_joint(j)) {
                const bool tracked = j < kJointBits;
                // Joint 37 uses bit 5 of word 1. The first visible group on a joint writes its
                // record and queues its buffer for the others. If they share that record, a second
                // push would copy the current matrix over the previous one.
                if (!tracked || !(done[j >> 5] & (1u << (j & 31)))) {
                    if (tracked) done[j >> 5] |= 1u << (j & 31);
                    push_matrix(group.matrix_record, pose->world_matrix(j));
                    queue.push(batch, group.cb);
                }
                if (o.instanced && instances) {
                    // The frame's next instance matrix; a full array leaves the group without one.
                    const int32_t n = instances->instance_count.fetch_add(1, std::memory_order_relaxed);
                    if (n < instances->instance_capacity) {
                        std::memcpy(instances->instance_matrices[n], pose->world_matrix(j), 64);
                        // Slots count from 1, so that 0 can mean no matrix: the first matrix taken
                        // gives slot 1.
                        group.instance_slot = n + 1;
                    } else {
                        instances->instance_count.fetch_sub(1, std::memory_order_relaxed);
                        group.instance_slot = 0;
                    }
                }
            }
            group.frame_word = 0;
        }
    }
    // Has to follow the matrix step, because instance records are filled from the instance slots
    // assigned there.
    submit_items(o, table, mask, main_view, lod, instances);
    jm->projected_size = size;
}

void RenderObjectJob::kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef*) {
    kernel_check_size(in[kJobObject], sizeof(RenderObject));
    // The upload batch and the pass table come as whole blocks: their sizes follow from their
    // capacities.
    const auto* batch_block = in[kJobUploadBatch].as<ConstantUploadBatch>();
    const uint64_t batch_bytes = static_cast<uint64_t>(in[kJobUploadBatch].size);
    // The block must be large enough to hold the capacity before it is read. A negative capacity
    // needs its own test because bytes_for treats it as 0, so a bare 64-byte header would pass. A
    // capacity of 100 requires 13,064 bytes.
    if (batch_block && (batch_bytes < sizeof(ConstantUploadBatch) || batch_block->capacity < 0 ||
                        batch_bytes != ConstantUploadBatch::bytes_for(batch_block->capacity)))
        fatal_error("render object job: a constant upload batch of the wrong size");
    const auto* table_block = in[kJobPassTable].as<RenderPassTable>();
    const uint64_t table_bytes = static_cast<uint64_t>(in[kJobPassTable].size);
    // The same checks for the table: 1,000 parameter vectors require 35,552 bytes.
    if (table_block && (table_bytes < sizeof(RenderPassTable) || table_block->parameter_total < 0 ||
                        table_bytes != RenderPassTable::bytes_for(table_block->parameter_total)))
        fatal_error("render object job: a pass table of the wrong size");
    kernel_check_size(in[kJobForcedLod], 4);
    kernel_check_size(in[kJobSkinnedMeshBuffers], sizeof(SkinnedMeshBuffers));
    auto* object = in[kJobObject].as<RenderObject>();
    auto* batch = in[kJobUploadBatch].as<ConstantUploadBatch>();
    auto* table = in[kJobPassTable].as<RenderPassTable>();
    const auto* culling = in[kJobCullingTable].as<const CullingTable>();
    // The first 16 bytes must be present before the view count in them is read. Four views need at
    // least 976 bytes, and a larger block is accepted.
    if (culling && (in[kJobCullingTable].size < 16 || in[kJobCullingTable].size < 16 + 240 * int64_t{std::min<uint8_t>(culling->view_count(), 31)}))
        fatal_error("render object job: a culling table of the wrong size");
    if (!object || !batch || !table) return;
    // The argument packs two signed 16-bit view numbers, the level-of-detail view in the low half
    // and the main view above it. 0x00020001 means views 1 and 2, and 0xFFFF in either half means
    // -1. Without a context both are view 0.
    const int64_t arg = context ? context->argument : 0;
    // In a chunk of the job system the appends wait for the chunk's end.
    struct JobSinks {
        FrameSinks* const outer = t_job_sinks;
        JobSinks() {
            // When the flush cannot be deferred the pointer stays as it was; if that is null, run
            // and submit_items use local sinks and flush them on return.
            if (defer_to_chunk_end(flush_chunk_sinks, &t_chunk_sinks)) t_job_sinks = &t_chunk_sinks;
        }
        ~JobSinks() { t_job_sinks = outer; }
    } job_sinks;
    run(*object, *table, culling, *batch, in[kJobForcedLod].as<const int32_t>(), static_cast<int16_t>(arg & 0xFFFF),
        static_cast<int16_t>((arg >> 16) & 0xFFFF), in[kJobSkinningContext].data, in[kJobSkinningArgument].data,
        in[kJobSkinnedMeshBuffers].as<SkinnedMeshBuffers>());
}

// ---------------------------------------------------------------------------------------------
// Pose jobs

void PoseCopyJob::run(const PoseJob& slot, int64_t now) {
    Pose* driven = slot.driven_pose;
    const Pose* anchor = slot.anchor_pose;
    if (!driven || !anchor) return;
    // The slot's sizes tie it to the blocks it was filled for.
    if (driven->block_size() != slot.driven_size || anchor->block_size() != slot.anchor_size) fatal_error("render object job: a pose block of the wrong size");
    if (!anchor->valid_joint(slot.anchor_joint) || !driven->valid_joint(kAttachJoint)) return;
    QuatTransform t = QuatTransform::from_matrix(anchor->world_matrix(slot.anchor_joint));
    // Scale and rotation of the anchor are kept only if their flags are set; the position is
    // always taken. This comes before compose, so the offset is not turned or scaled by the parts
    // that were dropped.
    if (!slot.flag_a) t.set_uniform_scale(1.0f);
    if (!slot.flag_b) {
        t.rotation[0] = t.rotation[1] = t.rotation[2] = 0.0f;
        t.rotation[3] = 1.0f;
    }
    t = QuatTransform::compose(t, slot.offset);
    if (slot.blender) {
        // The blender writes to a separate result because it still reads t as its target.
        QuatTransform blended;
        slot.blender->evaluate(blended, driven, t, now);
        t = blended;
    }
    float m[16];
    mat4_from_quat_translation(m, t.rotation, t.translation);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m[r * 4 + k] *= t.scale[r];
    driven->set_local_transform(kAttachJoint, m);
    // The new local transform must reach the world matrices here, since later readers of the
    // driven pose use those.
    driven->update_world_transforms();
}

void PoseCopyJob::kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef*) {
    if (in[0].data && in[0].size != sizeof(PoseJob)) fatal_error("render object job: a pose job of the wrong size");
    if (in[1].data && in[1].size != 16) fatal_error("render object job: an input of the wrong size");
    if (!in[0].data) return;
    int64_t now = 0;
    // The time is the first 8 of the input's 16 bytes; without the input it is 0.
    if (in[1].data) std::memcpy(&now, in[1].data, 8);
    run(*in[0].as<const PoseJob>(), now);
}

void PoseWorldJob::kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef*) {
    kernel_check_size(in[0], sizeof(DynArray<8>));
    const auto* list = in[0].as<const DynArray<8>>();
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i) {
        Pose* pose = list->as<Pose*>(i);
        // Null, empty and already current poses are skipped, so a pose that was updated earlier
        // costs nothing more.
        if (pose && pose->world_count != 0 && pose->world_dirty) pose->update_world_transforms();
    }
}

const JobTypeDescriptor kPoseCopyJobType = make_job_type(PoseCopyJob::kernel, 0x5C3E0001);
const JobTypeDescriptor kPoseWorldJobType = make_job_type(PoseWorldJob::kernel, 0x5C3E0002);
const JobTypeDescriptor kRenderObjectJobType = make_job_type(RenderObjectJob::kernel, 0x5C3E0003);

namespace {
// These must stay below the descriptors they refer to, because objects in one source file are
// initialised in the order of their definitions.
const JobTypeRegistration s_pose_copy_job(kPoseCopyJobType);
const JobTypeRegistration s_pose_world_job(kPoseWorldJobType);
const JobTypeRegistration s_render_object_job(kRenderObjectJobType);
}  // namespace
