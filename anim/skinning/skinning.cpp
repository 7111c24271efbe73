/*
 * Skins meshes on the CPU: vertices are blended with a palette of joint matrices, packed to 32
 * bytes and written into a range reserved from a shared output buffer. An object enters through
 * the hook installed at static initialisation, which picks a level and a scratch arena; skin_model
 * then builds the palette, reserves room per mesh and hands each part to skin_mesh. That checks
 * the bone indices, runs one kernel per influence count and records bounds. The palette is
 * relative to a reference joint's position, so vertices and relative boxes are too, and absolute
 * boxes get that position added back. Collision meshes take the same path with the sixth part of a
 * block.
 */
#include "anim/skinning/skinning.h"

#include <atomic>
#include <cfloat>
#include <cstring>

#include "render/pose.h"
#include "render/render_object_job.h"
#include "script/binding/arena.h"
#include "script/binding/thread_scratch.h"

namespace {

// Byte offset of weight k inside the input vertex.
constexpr int kWeightAt[13] = {12, 14, 28, 30, 44, 48, 50, 52, 54, 56, 58, 60, 62};
// Weights are 16-bit fractions: 65535 becomes 1.0 and 13107 becomes 0.2.
constexpr float kWeightScale = 1.0f / 65535.0f;

// The copy through memcpy reads the value without needing alignment or breaking aliasing rules.
inline uint16_t read_u16(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// K is the number of influences, Stream selects non-temporal stores. Up to five weights fit in a
// 48-byte vertex (the fifth sits at byte 44); from the sixth on they start at byte 48, so the
// vertex grows to 64 bytes. The index record grows likewise from 5 to 13 16-bit values.
template <int K, bool Stream>
void skin_kernel(int32_t n, unsigned char* out, const unsigned char* vertices, const unsigned char* bones,
                 const float* palette, Float4* box_min, Float4* box_max) {
    constexpr size_t kStride = K <= 5 ? 48 : 64;
    constexpr size_t kIndexStride = K <= 5 ? 10 : 26;
    // The box is read in and written back at the end, so successive calls for the groups of one
    // mesh extend the same box.
    Float4 lo = *box_min, hi = *box_max;
    const Float4 scale = Float4::splat(kSkinTangentScale), half = Float4::splat(0.5f);
    for (int32_t i = 0; i < n; ++i) {
        const unsigned char* v = vertices + kStride * static_cast<size_t>(i);
        const unsigned char* b = bones + kIndexStride * static_cast<size_t>(i);
        // The index is not range-checked here; skin_mesh runs bones_below first. The aligned loads
        // also need a palette on a 16-byte boundary.
        const float* r = palette + 16 * static_cast<size_t>(read_u16(b));
        Float4 m0 = Float4::load_aligned(r), m1 = Float4::load_aligned(r + 4), m2 = Float4::load_aligned(r + 8),
              m3 = Float4::load_aligned(r + 12);
        // With one influence the matrix is used as it is and no weight is read. Otherwise the
        // matrices are blended first and the vertex is transformed once. Weights are not
        // renormalised: a sum below 65535 shrinks the result, translation included.
        if constexpr (K > 1) {
            const Float4 w0 = Float4::splat(static_cast<float>(read_u16(v + kWeightAt[0])) * kWeightScale);
            m0 = m0 * w0, m1 = m1 * w0, m2 = m2 * w0, m3 = m3 * w0;
            for (int k = 1; k < K; ++k) {
                const float* rk = palette + 16 * static_cast<size_t>(read_u16(b + 2 * k));
                const Float4 w = Float4::splat(static_cast<float>(read_u16(v + kWeightAt[k])) * kWeightScale);
                m0 = simd_madd(Float4::load_aligned(rk), w, m0);
                m1 = simd_madd(Float4::load_aligned(rk + 4), w, m1);
                m2 = simd_madd(Float4::load_aligned(rk + 8), w, m2);
                m3 = simd_madd(Float4::load_aligned(rk + 12), w, m3);
            }
        }
        // These loads take 16 bytes although the vectors have 12. The fourth lane holds weight
        // bits (bytes 12, 28 and 44 on), so just lanes 0 to 2 may be used below.
        const Float4 pin = Float4::load(reinterpret_cast<const float*>(v));
        const Float4 nin = Float4::load(reinterpret_cast<const float*>(v + 16));
        const Float4 tin = Float4::load(reinterpret_cast<const float*>(v + 32));
        // Row-vector convention: x*m0 + y*m1 + z*m2 + m3. The normal and tangent leave out m3
        // because directions must not be translated.
        const Float4 p = simd_madd(pin.splat_lane<0>(), m0, simd_madd(pin.splat_lane<1>(), m1, simd_madd(pin.splat_lane<2>(), m2, m3)));
        const Float4 nn = simd_madd(nin.splat_lane<0>(), m0, simd_madd(nin.splat_lane<1>(), m1, nin.splat_lane<2>() * m2));
        const Float4 t = simd_madd(tin.splat_lane<0>(), m0, simd_madd(tin.splat_lane<1>(), m1, tin.splat_lane<2>() * m2));
        lo = simd_min(lo, p);
        hi = simd_max(hi, p);
        // The pack saturates, so an out-of-range tangent clamps to the 16-bit limits instead of
        // wrapping. Lane 3 holds nothing useful at this point and is replaced by the vertex's 16
        // bits at byte 46, passed through unchanged.
        __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(simd_madd(t, scale, half).m128()), _mm_setzero_si128());
        packed = _mm_insert_epi16(packed, read_u16(v + 46), 3);
        const __m128 t1 = _mm_shuffle_ps(p.m128(), nn.m128(), _MM_SHUFFLE(0, 0, 2, 2));  // pz pz nx nx
        const __m128 first = _mm_shuffle_ps(p.m128(), t1, _MM_SHUFFLE(2, 0, 1, 0));   // px py pz nx
        const __m128 nyz = _mm_shuffle_ps(nn.m128(), nn.m128(), _MM_SHUFFLE(3, 3, 2, 1));  // ny nz
        const __m128 second = _mm_movelh_ps(nyz, _mm_castsi128_ps(packed));
        // Output layout: position at byte 0, normal at 12, four 16-bit values (tangent and the
        // passed-through one) at 24.
        float* o = reinterpret_cast<float*>(out + 32 * static_cast<size_t>(i));
        // Streaming stores fault on an address that is not 16-byte aligned; the 32-byte step keeps
        // an aligned start aligned. They are weakly ordered, hence the fence in skin_mesh.
        if constexpr (Stream) {
            _mm_stream_ps(o, first);
            _mm_stream_ps(o + 4, second);
        } else {
            _mm_storeu_ps(o, first);
            _mm_storeu_ps(o + 4, second);
        }
    }
    // The box ignores the w lanes (1 for positions).
    *box_min = lo;
    *box_max = hi;
}

// Tests the alignment once per run of vertices, so the inner loop carries no branch for it.
template <int K>
void kernel_entry(int32_t n, unsigned char* out, const unsigned char* v, const unsigned char* b, const float* palette,
                  Float4* lo, Float4* hi) {
    if ((reinterpret_cast<uintptr_t>(out) & 15u) == 0)
        skin_kernel<K, true>(n, out, v, b, palette, lo, hi);
    else
        skin_kernel<K, false>(n, out, v, b, palette, lo, hi);
}

// Indexed by influences minus one, which is also the group number in SkinMesh::counts.
constexpr SkinKernel kKernels[13] = {kernel_entry<1>, kernel_entry<2>,  kernel_entry<3>,  kernel_entry<4>, kernel_entry<5>,
                                     kernel_entry<6>, kernel_entry<7>,  kernel_entry<8>,  kernel_entry<9>, kernel_entry<10>,
                                     kernel_entry<11>, kernel_entry<12>, kernel_entry<13>};

// Both arrays of the box must be 16-byte aligned for these stores.
void box_store(SkinBox* box, Float4 lo, Float4 hi) {
    lo.store_aligned(box->min);
    hi.store_aligned(box->max);
}

}  // namespace

// The atomic add gives concurrent callers disjoint ranges. The counter advances even when the
// request is refused: with capacity 1000 and counter 960, a request for 64 returns -1 and leaves
// 1024, so a later request for 32 is refused as well. The sum is taken in 64 bits so that it
// cannot overflow.
int32_t VertexReservation::reserve(int32_t size) {
    const int32_t old = __atomic_fetch_add(counter, size, __ATOMIC_RELAXED);
    if (!address || static_cast<int64_t>(old) + size > static_cast<int64_t>(capacity)) return -1;
    return old;
}

// An inverted box: the first min/max against it yields the point itself, and merging it into
// another box changes nothing.
void SkinBox::set_empty() {
    for (int k = 0; k < 4; ++k) {
        min[k] = FLT_MAX;
        max[k] = -FLT_MAX;
    }
}

// Vertices are sorted by influence count, group g having g + 1 influences. The walk skips empty
// groups and tests just the indices the kernel will read: with counts {2, 0, 3}, vertices 0 and 1
// have one index tested and vertices 2 to 4 have three.
bool SkinMesh::bones_below(int32_t joint_count) const {
    const unsigned char* b = bone_indices();
    int32_t group = 0, left = counts[0];
    const int32_t total = vertex_count();
    for (int32_t i = 0; i < total; ++i) {
        while (left == 0 && group + 1 < kGroups) left = counts[++group];
        const int32_t k = group + 1;
        // The record size follows narrow_count, while the kernels go by group; check() makes sure
        // the two agree.
        const size_t stride = i < narrow_count ? 10 : 26;
        for (int32_t j = 0; j < k; ++j)
            if (read_u16(b + 2 * j) >= joint_count) return false;
        b += stride;
        --left;
    }
    return true;
}

// The order matters: the header is read once the size covers it, and the bone indices once the
// counts are known to be consistent and the arrays to fit in the record. Sums are 64-bit so that
// large counts cannot wrap into a match.
bool SkinMesh::check(const void* record, size_t size, int32_t joint_count) {
    if (!record || size < sizeof(SkinMesh)) return false;
    const auto* m = static_cast<const SkinMesh*>(record);
    if (m->narrow_count < 0 || m->wide_count < 0) return false;
    int64_t narrow = 0, all = 0;
    for (int k = 0; k < kGroups; ++k) {
        if (m->counts[k] < 0) return false;
        all += m->counts[k];
        // Groups 0 to 4 (one to five influences) use the narrow 48-byte vertex.
        if (k < 5) narrow += m->counts[k];
    }
    if (narrow != m->narrow_count || all != int64_t{m->narrow_count} + m->wide_count) return false;
    if (size_for(m->narrow_count, m->wide_count) > size) return false;
    return m->bones_below(joint_count);
}

SkinKernel Skinning::kernel(int32_t influences) { return influences >= 1 && influences <= 13 ? kKernels[influences - 1] : nullptr; }

// Computes bind * world for each listed joint. Input matrices go by position in the binding,
// output by joint number: with joints {7, 2}, bind matrix 0 lands in palette slot 7. Slots of
// unlisted joints are left untouched, so the caller fills them beforehand; if a joint is listed
// twice, the later entry wins.
void Skinning::build_palette(float* palette, const float* world, const float* bind, const int16_t* joints, int32_t count,
                             const float* offset, int32_t joint_count) {
    const Float4 off = simd_with_w(Float4::load(offset), 0.0f);
    for (int32_t i = 0; i < count; ++i) {
        const int16_t j = joints[i];
        if (j < 0 || j >= joint_count) continue;  // not a joint of the pose
        const float* w = world + 16 * static_cast<size_t>(j);
        const Float4 w0 = Float4::load(w), w1 = Float4::load(w + 4), w2 = Float4::load(w + 8), w3 = Float4::load(w + 12);
        float* out = palette + 16 * static_cast<size_t>(j);
        for (int r = 0; r < 4; ++r) {
            const Float4 b = Float4::load(bind + 16 * static_cast<size_t>(i) + 4 * r);
            Float4 row = simd_madd(b.splat_lane<0>(), w0, simd_madd(b.splat_lane<1>(), w1, simd_madd(b.splat_lane<2>(), w2, b.splat_lane<3>() * w3)));
            // Row 3 is the translation, so the offset moves the result without affecting rotation
            // or scale.
            if (r == 3) row = row + off;
            row.store_aligned(out + 4 * r);
        }
    }
}

// Runs the groups in order and packs their output without gaps. The counts are used up as it goes,
// so the caller passes a working copy.
void Skinning::skin_vertices(unsigned char* out, int32_t* counts, const SkinMesh* mesh, const float* palette, Float4* box_min,
                             Float4* box_max) {
    int32_t remaining = mesh->narrow_count + mesh->wide_count;
    if (remaining <= 0) return;
    const unsigned char* v = mesh->vertex_data();
    const unsigned char* b = mesh->bone_indices();
    size_t stride = 48, index_stride = 10;
    for (int32_t k = 0; k < SkinMesh::kGroups && remaining > 0; ++k) {
        // Has to switch at the same group as the strides inside skin_kernel, or the next group
        // would start at the wrong vertex.
        if (k >= 5) stride = 64, index_stride = 26;
        if (counts[k] <= 0) continue;
        const int32_t n = counts[k] < remaining ? counts[k] : remaining;
        kKernels[k](n, out, v, b, palette, box_min, box_max);
        v += n * stride;
        b += n * index_stride;
        out += 32 * static_cast<size_t>(n);
        counts[k] -= n;
        remaining -= n;
    }
}

// `out` needs 32 bytes for each vertex of the mesh. If the mesh is absent or names a joint outside
// the palette, its box stays inverted and so does not enlarge the model's box.
void Skinning::skin_mesh(const SkinPart* part, SkinBounds* bounds, int32_t mesh_index, const float* palette,
                         int32_t palette_joints, const float* root_translation, SkinBox* model_box, unsigned char* out) {
    SkinBox box;
    box.set_empty();
    const SkinMesh* mesh = part->mesh;
    if (mesh && mesh->bones_below(palette_joints)) {
        int32_t counts[SkinMesh::kGroups];
        std::memcpy(counts, mesh->counts, sizeof counts);
        Float4 lo = Float4::load_aligned(box.min), hi = Float4::load_aligned(box.max);
        skin_vertices(out, counts, mesh, palette, &lo, &hi);
        // Orders the streaming stores before whatever this thread stores later, so a reader told
        // that the vertices are ready does not see old bytes.
        _mm_sfence();
        box_store(&box, simd_with_w(lo, 0.0f), simd_with_w(hi, 0.0f));
    } else {
        // No stale or out-of-palette results: the reserved range reads as zeros.
        std::memset(out, 0, 32 * static_cast<size_t>(part->vertex_count > 0 ? part->vertex_count : 0));
    }
    // Without a bounds entry for this mesh, the model box is not extended either.
    if (bounds && mesh_index < bounds->mesh_count) {
        const Float4 t = simd_with_w(Float4::load(root_translation), 0.0f);
        bounds->relative[mesh_index] = box;
        // Adds the reference position back: a relative minimum of -1 with the root at 100 gives
        // 99. An inverted box stays inverted, as a translation of ordinary size is lost next to
        // FLT_MAX.
        SkinBox abs;
        box_store(&abs, Float4::load_aligned(box.min) + t, Float4::load_aligned(box.max) + t);
        bounds->absolute[mesh_index] = abs;
        if (model_box)
            box_store(model_box, simd_min(Float4::load_aligned(model_box->min), Float4::load_aligned(abs.min)),
                      simd_max(Float4::load_aligned(model_box->max), Float4::load_aligned(abs.max)));
    }
}

// Turns weighted deltas into blocks of 128 floats, 512 bytes each. The table starts with an entry
// count, and 32-byte entries follow from byte 8; offsets inside them count from the start of the
// table.
void Skinning::accumulate_deltas(VertexReservation* delta_out, const float* weights, const SkinDeltaSource* sources,
                                 int32_t source_count, int32_t lod) {
    if (!delta_out || !sources || lod < 0 || lod > 5) return;
    for (int32_t s = 0; s < source_count; ++s) {
        const SkinDeltaSource& src = sources[s];
        if (!src.active || !*src.active || !src.mesh || !src.mesh->table) continue;
        const unsigned char* table = src.mesh->table;
        int32_t entries;
        std::memcpy(&entries, table, 4);
        for (int32_t e = 0; e < entries; ++e) {
            const unsigned char* entry = table + 8 + 32 * static_cast<size_t>(e);
            int32_t count_at, list_at;
            std::memcpy(&count_at, entry, 4);
            // One list offset per level, at bytes 8 to 28 of the entry; level 5 takes the last
            // four of the 32 bytes, hence the limit on lod above. A negative offset marks a level
            // without a list.
            std::memcpy(&list_at, entry + 8 + 4 * lod, 4);
            if (list_at < 0) continue;
            int32_t groups;
            std::memcpy(&groups, table + count_at, 4);
            const unsigned char* g = table + list_at;
            for (int32_t gi = 0; gi < groups; ++gi) {
                int32_t per_block, blocks;
                std::memcpy(&per_block, g, 4);
                std::memcpy(&blocks, g + 4, 4);
                g += 8;
                for (int32_t bi = 0; bi < blocks; ++bi) {
                    // When no room is left the block is still parsed without being written,
                    // because rows vary in length and the next block is found by walking over this
                    // one.
                    const int32_t at = delta_out->reserve(512);
                    float* block = at >= 0 ? reinterpret_cast<float*>(delta_out->address + at) : nullptr;
                    if (block) std::memset(block, 0, 512);
                    for (int32_t r = 0; r < per_block; ++r) {
                        int32_t weight_index;
                        std::memcpy(&weight_index, g, 4);
                        const uint8_t pairs = g[4];
                        g += 8;
                        const float w = weights[weight_index];
                        for (int32_t p = 0; p < pairs; ++p, g += 8) {
                            if (!block) continue;
                            float value;
                            int32_t slot;
                            std::memcpy(&value, g, 4);
                            std::memcpy(&slot, g + 4, 4);
                            if (slot < 0 || slot >= 128) continue;  // outside the block
                            const float x = w * value;
                            // Contributions to a slot are not summed; the largest wins. Weight 0.5
                            // with value 0.8 gives 0.4, and a later 0.3 leaves it. Blocks start at
                            // zero, so negative products leave no trace.
                            if (x > block[slot]) block[slot] = x;
                        }
                    }
                }
            }
        }
    }
}

namespace {

// Opens the nested scope and builds the palette; root translation into `root`.
float* begin_palette(ArenaScope& local, ArenaScope* scope, const Pose* pose, const SkinBinding* binding, float root[4]) {
    // The palette lives in `local`, which the caller must end after its last use. At least one
    // matrix is requested, so a pose without joints does not ask for zero bytes.
    local.begin_nested(scope, 0);
    const int32_t joints = pose->joint_count;
    float* palette = static_cast<float*>(local.allocate(64 * static_cast<size_t>(joints > 0 ? joints : 1), 64));
    root[0] = root[1] = root[2] = root[3] = 0.0f;
    // Floats 12 to 14 of the matrix are its translation. If the pose lacks the reference joint,
    // the root stays zero and the vertices keep the pose's own origin.
    if (pose->valid_joint(kSkinReferenceJoint)) std::memcpy(root, pose->world_matrix(kSkinReferenceJoint) + 12, 12);
    const float offset[4] = {-root[0], -root[1], -root[2], 0.0f};
    if (palette) {
        // Joints the binding does not list read as the identity.
        for (int32_t j = 0; j < joints; ++j) {
            float* m = palette + 16 * static_cast<size_t>(j);
            std::memset(m, 0, 64);
            m[0] = m[5] = m[10] = m[15] = 1.0f;
        }
        // Must follow the identity fill, which would otherwise overwrite the result. The world
        // matrices are read as one contiguous array starting at joint 0.
        Skinning::build_palette(palette, pose->world_matrix(0), binding->bind_matrices(), binding->joints(), binding->count,
                                offset, joints);
    }
    return palette;
}

}  // namespace

// Returns false when the palette cannot be allocated or the vertex buffer is full. Meshes handled
// before that keep their new offsets, but model->box keeps its old value.
bool Skinning::skin_model(ArenaScope* scope, VertexReservation* vertex_out, const Pose* pose, const SkinBinding* binding,
                          SkinBounds* bounds, SkinnedModelFields* model, int32_t lod, VertexReservation* delta_out) {
    ArenaScope local;
    float root[4];
    float* palette = begin_palette(local, scope, pose, binding, root);
    // Compared before the stored values are overwritten. After a change of stamp or level the old
    // offset does not belong to the same vertices, so it must not serve as the previous position.
    const bool changed = model->stamp != model->last_stamp || lod != model->last_lod;
    model->last_stamp = model->stamp;
    model->last_lod = lod;
    accumulate_deltas(delta_out, model->delta_weights, model->delta_sources, model->mesh_count, lod);
    SkinBox box;
    box.set_empty();
    bool ok = palette != nullptr;
    for (int32_t i = 0; ok && i < model->mesh_count; ++i) {
        SkinMeshBlock& block = model->blocks[i];
        if (lod >= block.part_count) continue;
        SkinPart& part = block.parts[lod];
        if (part.item_count <= 0 || !part.items) continue;
        const int32_t size = 32 * part.vertex_count;
        const int32_t old = vertex_out->reserve(size);
        if (old < 0) {
            ok = false;
            break;
        }
        // `old` counts from the mapped address, `off` from the start of the whole buffer: with
        // offset 4096 and old 640, off is 4736 and first_vertex is 148. The offset must be a
        // multiple of 32 for that division to be exact.
        const int32_t off = vertex_out->offset + old;
        int32_t previous = off;
        // Read before the loop below overwrites offsets[0]. If the last call wrote at 6400 and
        // this one at 9600, the items get {9600, 6400}; after a change they get 9600 twice, which
        // means no movement.
        if (!changed)
            for (int32_t d = 0; d < part.item_count; ++d)
                if (part.items[d].offsets) {
                    previous = part.items[d].offsets[0];
                    break;
                }
        for (int32_t d = 0; d < part.item_count; ++d) {
            SkinDrawItem& item = part.items[d];
            if (item.offsets) {
                item.offsets[1] = previous;
                item.offsets[0] = off;
            }
            if (item.stamps) item.stamps[0] = item.stamps[1] = model->stamp;
            item.first_vertex = off / 32;
        }
        part.stamp = model->stamp;
        part.byte_offset = off;
        skin_mesh(&part, bounds, i, palette, pose->joint_count, root, &box, vertex_out->address + old);
    }
    if (ok) model->box = box;
    local.end();
    return ok;
}

// Skins part 5 of the blocks that have one, and lists the results. Entries point straight into the
// vertex buffer and at the part's index data, so they are valid just as long as both are.
bool Skinning::skin_collision_meshes(ArenaScope* scope, VertexReservation* vertex_out, const Pose* pose,
                                     const SkinBinding* binding, SkinBounds* bounds, SkinnedModelFields* model,
                                     CollisionMeshList* list) {
    ArenaScope local;
    float root[4];
    float* palette = begin_palette(local, scope, pose, binding, root);
    list->count = 0;
    vertex_out->busy = 1;
    bool ok = palette != nullptr;
    bool full = false;
    for (int32_t i = 0; ok && i < model->mesh_count; ++i) {
        // A full list ends the loop but is not a failure: the call still returns true, with busy
        // left at 1. Busy returns to 0 when the loop has gone through the whole model.
        if (list->count >= list->capacity) {
            full = true;
            break;
        }
        SkinMeshBlock& block = model->blocks[i];
        if (block.part_count < 6) continue;
        SkinPart& part = block.parts[5];
        const int32_t old = vertex_out->reserve(32 * part.vertex_count);
        if (old < 0) {
            ok = false;
            break;
        }
        unsigned char* out = vertex_out->address + old;
        // The null box leaves the model's own box alone; the per-mesh bounds are still updated.
        skin_mesh(&part, bounds, i, palette, pose->joint_count, root, nullptr, out);
        list->entries[list->count++] = {static_cast<uint16_t>(i), part.vertex_count, reinterpret_cast<const SkinnedVertex*>(out),
                                        part.index_data, part.index_count};
    }
    if (ok && !full) vertex_out->busy = 0;
    local.end();
    return ok;
}

// ---- The visibility job's skinning ----

namespace {

// Plain statistics that order no other memory, so relaxed access is enough.
std::atomic<int64_t> g_skinned{0};
std::atomic<int64_t> g_refused{0};

// Palettes of up to 64 joints fit the thread's region; larger ones take heap chunks for the call.
constexpr size_t kPaletteRegion = 64 * 64 + 64;

// The assignment to the hook is the purpose; the constant just gives the initialiser something to
// run for.
[[maybe_unused]] const bool g_installed = [] {
    g_skin_model = Skinning::skin_render_object;
    return true;
}();

}  // namespace

// Entry point behind the hook. Missing inputs count as refused, as does a failure inside
// skin_model.
bool Skinning::skin_render_object(void* skinning_context, Pose* pose, void* skin_data, JointMask*, RenderObject*, int32_t lod,
                                  void*) {
    auto* context = static_cast<SkinningContext*>(skinning_context);
    auto* data = static_cast<SkinnedObjectData*>(skin_data);
    if (!context || !data || !pose || !data->binding) {
        g_refused.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // The level is clamped, not rejected: with 3 levels, 5 becomes 2 and -1 becomes 0. A lod_count
    // of zero is taken as one level.
    const int32_t levels = data->fields.lod_count > 0 ? data->fields.lod_count : 1;
    const int32_t level = lod < 0 ? 0 : (lod >= levels ? levels - 1 : lod);
    // The alignment matches the 64 bytes that begin_palette asks for.
    struct alignas(64) Region {
        unsigned char bytes[kPaletteRegion];
    };
    // The region is reused by later calls on this thread, so no pointer into it may be kept after
    // returning.
    Region& region = thread_scratch<Region>();
    Arena base;
    base.init(region.bytes, sizeof region.bytes);
    ArenaScope scope;
    scope.begin(&base, 0);
    // Without a mapped delta buffer a null is passed, and accumulate_deltas returns at once.
    VertexReservation* deltas = context->deltas.address ? &context->deltas : nullptr;
    const bool ok = skin_model(&scope, &context->vertices, pose, data->binding, &data->bounds, &data->fields, level, deltas);
    scope.end();
    (ok ? g_skinned : g_refused).fetch_add(1, std::memory_order_relaxed);
    return ok;
}

int64_t Skinning::objects_skinned() { return g_skinned.load(std::memory_order_relaxed); }
int64_t Skinning::objects_refused() { return g_refused.load(std::memory_order_relaxed); }
