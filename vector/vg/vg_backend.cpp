/*
 * Records vector-graphics fills and strokes into growing arrays, then draws the fills through the
 * render device when the frame is flushed. Each record callback appends one call plus its path
 * records, vertices and uniform blocks, and a call refers to these by offset because the arrays
 * can move when they grow. The flush uploads vertices in pieces, rebases the offsets and draws
 * convex fills directly and other fills in two steps through the stencil. VgBackend owns the
 * recorded arrays, while VgTarget holds the device objects and is released separately. The create
 * callback must succeed before anything is recorded.
 */
#include "vector/vg/vg_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/render_context.h"
#include "script/binding/arena.h"
#include "render/shader_library.h"
#include "script/binding/heap.h"

namespace {

// Resizes an array to `wanted` elements. On failure neither the pointer nor the capacity is
// changed, so the caller can still use and later free what it had. After success the block may
// have moved, so element pointers taken earlier must not be used.
template <typename T>
bool grow_to(T*& array, int32_t& capacity, int32_t wanted) {
    void* p = engine_heap().reallocate(array, sizeof(T) * static_cast<size_t>(wanted));
    if (!p) return false;
    array = static_cast<T*>(p);
    capacity = wanted;
    return true;
}

// Gives raw, 16-byte aligned memory with no elements constructed or cleared; the code that fills a
// record has to set all of it. Null when the heap has no room.
template <typename T>
T* allocate_array(int32_t n) {
    return static_cast<T*>(engine_heap().allocate(sizeof(T) * static_cast<size_t>(n), 16));
}

FixedName128 object_name(const char* text) {
    FixedName128 n;
    FixedName128::assign(&n, text);
    return n;
}

// Rows (a, b, 0, 0), (c, d, 0, 0), (e, f, 1, 0), (0, 0, 0, 0).
void matrix_rows(float* out, const float* t) {
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = t[0];
    out[1] = t[1];
    out[4] = t[2];
    out[5] = t[3];
    out[8] = t[4];
    out[9] = t[5];
    out[10] = 1.0f;
}

// Engine codes (0-based in the device's order): comparison always 7, not-equal 5; operations
// keep 0, zero 1, increment with wrap 6, decrement with wrap 7; blend factors one 1, inverse
// source alpha 5; blend operation minimum 3.
constexpr uint32_t kAlways = 7, kNotEqual = 5;
constexpr uint32_t kKeep = 0, kZero = 1, kIncrementWrap = 6, kDecrementWrap = 7;
constexpr int32_t kOne = 1, kInverseSourceAlpha = 5, kMinimum = 3;
constexpr uint32_t kCullBack = 0, kCullNone = 2, kSolid = 2;

// Builds the fixed state for one kind of draw: blend, depth-stencil and rasterizer, but no program
// or buffers, which call_block supplies for each draw. The block is made without an arena and so
// outlives a frame; VgTarget::release gives it back to the engine heap.
RenderStateBlock* pipeline_block(RenderDevice* device, int32_t which) {
    RenderStateBuilder builder{nullptr, device, {}};
    DepthStencilDesc ds{};
    BlendDesc blend;
    uint32_t cull = kCullNone;
    switch (which) {
    // Counts winding: front-facing triangles add one and back-facing ones subtract one, with
    // wrapping so that the order of triangles does not matter. A point covered by one of each ends
    // at 0 and counts as outside. Colour and alpha writes are off, since this step only prepares
    // the stencil.
    case kVgPipelineStencil:
        ds.stencil_enable = 1;
        ds.separate_back_face = 1;
        ds.stencil_read_mask = ds.stencil_write_mask = 0xFF;
        ds.front_func = ds.back_func = kAlways;
        ds.front_pass_op = kIncrementWrap;
        ds.back_pass_op = kDecrementWrap;
        ds.front_fail_op = ds.front_depth_fail_op = ds.back_fail_op = ds.back_depth_fail_op = kKeep;
        blend.write_red = blend.write_green = blend.write_blue = blend.write_alpha = 0;
        break;
    case kVgPipelineCover:
    case kVgPipelineConvex:
        if (which == kVgPipelineCover) {
            ds.stencil_enable = 1;
            ds.separate_back_face = 1;
            ds.stencil_read_mask = ds.stencil_write_mask = 0xFF;
            // The quad colours only pixels whose stencil value differs from the reference. Every
            // outcome, pass or fail, writes zero, so the counts are wiped as the quad is drawn.
            ds.front_func = ds.back_func = kNotEqual;
            ds.front_pass_op = ds.front_fail_op = ds.front_depth_fail_op = kZero;
            ds.back_pass_op = ds.back_fail_op = ds.back_depth_fail_op = kZero;
        } else {
            cull = kCullBack;
        }
        // Source factor one with inverse source alpha expects colours already multiplied by alpha,
        // which is how convert_paint writes them. Changing one side without the other gives wrong
        // edges and dark or bright translucency.
        blend.blend_enable = 1;
        blend.src_color = blend.src_alpha = kOne;
        blend.dst_color = blend.dst_alpha = kInverseSourceAlpha;
        break;
    case kVgPipelineMask:
    default:
        // Writes alpha only and keeps the smaller of the new and the stored value, so a mask can
        // lower the target's alpha but never raise it. With 0.7 stored, drawing 0.4 leaves 0.4 and
        // drawing 0.9 leaves 0.7.
        cull = kCullBack;
        blend.write_red = blend.write_green = blend.write_blue = 0;
        blend.write_alpha = 1;
        blend.blend_enable = 1;
        blend.separate_alpha = 1;
        blend.src_alpha = blend.dst_alpha = kOne;
        blend.alpha_op = kMinimum;
        break;
    }
    // The presence bits name the three state groups this block sets; program and bindings are left
    // to the per-draw block that is combined with it.
    RenderStateDesc desc{};
    desc.presence = kPresenceBlend | kPresenceDepthStencil | kPresenceRasterizer;
    desc.blend_id = device->get_blend_state(blend);
    desc.depth_stencil_id = builder.depth_stencil_id(ds);
    desc.rasterizer_id = builder.rasterizer_id(RasterizerDesc{cull, kSolid, 0, 0, 0, 0});
    return RenderStateBlock::create_from_desc(nullptr, desc);
}

// A half-open span of vertices: `end` is one past the last.
struct VertexRange {
    int32_t begin, end;
};

// Finds the span covering everything a call recorded, which flush uses to size an upload. For a
// fill with a quad at 100 to 106, fill vertices at 40 to 70 and fringe at 70 to 100, the result is
// 40 to 106.
VertexRange call_vertices(const VgBackend& b, const VgCall& c) {
    VertexRange r{c.triangle_offset, c.triangle_offset + c.triangle_count};
    for (int32_t i = 0; i < c.path_count; ++i) {
        const VgCallPath& p = b.paths[c.path_offset + i];
        // An empty part keeps the offset 0 it was cleared to, so taking it into account would
        // wrongly stretch the span back to vertex 0.
        if (p.fill_count) {
            r.begin = std::min(r.begin, p.fill_offset);
            r.end = std::max(r.end, p.fill_offset + p.fill_count);
        }
        if (p.fringe_count) {
            r.begin = std::min(r.begin, p.fringe_offset);
            r.end = std::max(r.end, p.fringe_offset + p.fringe_count);
        }
    }
    return r;
}

// The counts a call's recording starts from, taken once the call itself is appended. A recording
// that runs out of room calls it to drop the call and everything reserved for it, so no half
// recorded call reaches the draw.
class CallRollback {
public:
    // Must be constructed after add_call and before paths, vertices or uniforms are taken: it
    // undoes the call by decrementing the count, but restores the other three to the values seen
    // here.
    explicit CallRollback(VgBackend& backend)
        : backend_(backend),
          paths_(backend.path_count),
          vertices_(backend.vertex_count),
          uniforms_(backend.uniform_count) {}
    // Only counts go back. Arrays that grew meanwhile keep their larger capacity, and the
    // abandoned entries are overwritten by the next recording.
    void operator()() const {
        --backend_.call_count;
        backend_.path_count = paths_;
        backend_.vertex_count = vertices_;
        backend_.uniform_count = uniforms_;
    }

private:
    VgBackend& backend_;
    int32_t paths_, vertices_, uniforms_;
};

// Appends a zeroed call of the given type and image; null when the call list cannot grow.
VgCall* add_call(VgBackend& b, int32_t type, int32_t image) {
    // Grows by half the old capacity on top of what is needed, so repeated appends do not
    // reallocate each time. With 256 calls full, the next one asks for 257 + 128 = 385.
    if (b.call_count + 1 > b.call_capacity &&
        !grow_to(b.calls, b.call_capacity, std::max(b.call_count + 1, 128) + b.call_capacity / 2))
        return nullptr;
    // The reference handed out stays valid while the call is being recorded, because only another
    // add_call can move the call array.
    VgCall& call = b.calls[b.call_count++];
    std::memset(&call, 0, sizeof call);
    call.type = type;
    call.image = image;
    return &call;
}

// Gives the call n path records after the ones recorded; false when they cannot grow.
bool add_call_paths(VgBackend& b, VgCall& call, int32_t n) {
    if (b.path_count + n > b.path_capacity &&
        !grow_to(b.paths, b.path_capacity, std::max(b.path_count + n, 128) + b.path_capacity / 2))
        return false;
    // The records are reserved but not cleared; the recorder clears each one before filling it.
    call.path_offset = b.path_count;
    call.path_count = n;
    b.path_count += n;
    return true;
}

// Takes `wanted` vertices after the ones recorded and returns the first; -1 when there are too
// many for a draw or the vertex array cannot grow.
int32_t take_vertices(VgBackend& b, int64_t wanted) {
    // The total arrives as 64 bits so this limit is tested before narrowing to int32. A refusal
    // makes the recorder roll the whole call back.
    if (wanted > 0x7FFFFFF) return -1;
    const int32_t count = static_cast<int32_t>(wanted);
    // With 262144 vertices full and 10 more wanted, the new capacity is 262154 + 131072 = 393226.
    if (b.vertex_count + count > b.vertex_capacity &&
        !grow_to(b.vertices, b.vertex_capacity, std::max(b.vertex_count + count, 4096) + b.vertex_capacity / 2))
        return -1;
    const int32_t first = b.vertex_count;
    b.vertex_count += count;
    return first;
}

// Gives the call `blocks` uniform blocks after the ones recorded; false when they cannot grow.
bool take_uniforms(VgBackend& b, VgCall& call, int32_t blocks) {
    if (b.uniform_count + blocks > b.uniform_capacity) {
        // Does not use grow_to because a block's size is the run-time stride, not the size of the
        // array's byte type. Capacity is counted in blocks.
        const int32_t cap = std::max(b.uniform_count + blocks, 128) + b.uniform_capacity / 2;
        void* p = engine_heap().reallocate(b.uniforms, static_cast<size_t>(cap) * static_cast<size_t>(b.uniform_stride));
        if (!p) return false;
        b.uniforms = static_cast<uint8_t*>(p);
        b.uniform_capacity = cap;
    }
    // This offset is in bytes, unlike the path and vertex offsets, which count elements. If 3
    // blocks are already recorded, the call starts at 3 * uniform_stride.
    call.uniform_offset = b.uniform_count * b.uniform_stride;
    b.uniform_count += blocks;
    return true;
}

}  // namespace

// Destroys the buffers through the device and frees the pipeline blocks. Handles and pointers are
// reset afterwards, so a second release finds nothing left to destroy.
void VgTarget::release() {
    if (device) {
        if (vertex_buffer) device->destroy_buffer(vertex_buffer);
        if (fan_indices) device->destroy_buffer(fan_indices);
        if (view_block) device->destroy_constant_buffer(view_block);
        if (uniform_block) device->destroy_constant_buffer(uniform_block);
    }
    vertex_buffer = fan_indices = kNoBuffer;
    view_block = uniform_block = kNoConstantBuffer;
    for (RenderStateBlock*& p : pipelines) {
        if (p) engine_heap().free(p);
        p = nullptr;
    }
}

// Allocates a backend with every field zeroed, then sets the few that must not be zero. The arrays
// stay null until the create callback runs. The target is only pointed to, and destroy does not
// free it.
VgBackend* VgBackend::make(VgTarget* target, int32_t flags) {
    auto* b = static_cast<VgBackend*>(engine_heap().allocate(sizeof(VgBackend)));
    if (!b) return nullptr;
    std::memset(b, 0, sizeof *b);
    b->uniform_stride = static_cast<int32_t>(sizeof(VgUniforms));
    b->flags = flags;
    b->max_vertices = kVgMaxVertices;
    b->target = target;
    // Ids start at 1 because 0 marks a free texture slot and is rejected by the lookups.
    b->next_texture_id = 1;
    return b;
}

// Bundles the static callbacks with this backend as their user pointer, so the backend must live
// as long as the returned parameters are in use.
VgParams VgBackend::params(int32_t antialias) {
    VgParams p{};
    p.user_data = this;
    p.antialias_edges = antialias;
    p.backend_create = create;
    p.backend_create_texture = create_texture;
    p.backend_delete_texture = delete_texture;
    p.backend_update_texture = update_texture;
    p.backend_texture_size = texture_size;
    p.backend_viewport = viewport;
    p.backend_cancel = cancel;
    p.backend_flush = flush;
    p.backend_fill = record_fill;
    p.backend_stroke = record_stroke;
    p.backend_triangles = triangles;
    p.backend_delete = destroy;
    return p;
}

// Makes the device objects when there is a target with a device, then the recording arrays in
// either case, so recording works without a device and flush merely discards the result. Returns 1
// on success and 0 when memory runs out; arrays obtained before a failure remain in the backend
// for destroy to free.
int32_t VgBackend::create(void* user) {
    auto* b = static_cast<VgBackend*>(user);
    VgTarget* t = b->target;
    if (t && t->device) {
        RenderDevice* d = t->device;
        t->context = d->immediate;
        t->program = d->find_program(library_name_hash(kVgProgramName));
        if (!t->program)
            std::fprintf(stderr, "vector graphics: program \"%s\" is not loaded; fills draw nothing\n", kVgProgramName);
        t->vertex_buffer = d->create_buffer(object_name("vector vertices"), nullptr, kVgVertexBufferBytes, kBufferVertex,
                                            0x14, BufferFormatDesc{0, 0, 0}, kNoBuffer);
        // (0, 1, 2), (0, 2, 3) ... so that a fan drawn from a path's first vertex is a list.
        auto* fan = allocate_array<uint16_t>(kVgMaxVertices);
        if (!fan) return 0;
        // Written a triangle at a time: no division per index, and no partial triangle is left over.
        static_assert(kVgMaxVertices % 3 == 0);
        int32_t i = 0;
        for (uint16_t tri = 0; i + 3 <= kVgMaxVertices; i += 3, ++tri) {
            // Triangle k uses indices (0, k + 1, k + 2), so a path of 5 vertices takes the first 9
            // indices: 0 1 2, 0 2 3, 0 3 4.
            fan[i] = 0;
            fan[i + 1] = static_cast<uint16_t>(tri + 1);
            fan[i + 2] = static_cast<uint16_t>(tri + 2);
        }
        t->fan_indices = d->create_buffer(object_name("vector fan indices"), fan, kVgMaxVertices * 2, kBufferIndex16, 0,
                                          BufferFormatDesc{0, 0, 0}, kNoBuffer);
        engine_heap().free(fan);
        t->view_block = d->create_constant_buffer(object_name("vector view"), nullptr, kVgViewBlockBytes, 0x85, kNoConstantBuffer);
        t->uniform_block = d->create_constant_buffer(object_name("vector paint"), nullptr, sizeof(VgUniforms), 0x85, kNoConstantBuffer);
        // The slot number is the same value that selects the case in pipeline_block, so the
        // drawing code can index the array by the pipeline constants.
        for (int32_t i = 0; i < 4; ++i) t->pipelines[i] = pipeline_block(d, i);
    }
    b->calls = allocate_array<VgCall>(256);
    b->paths = allocate_array<VgCallPath>(32768);
    b->vertices = allocate_array<VgVertex>(262144);
    b->uniforms = allocate_array<uint8_t>(256 * b->uniform_stride);
    if (!b->calls || !b->paths || !b->vertices || !b->uniforms) return 0;
    // Capacities are set only once all four arrays exist, and must match the sizes allocated
    // above, since the append helpers trust them when deciding whether to grow.
    b->call_capacity = 256;
    b->path_capacity = 32768;
    b->vertex_capacity = 262144;
    b->uniform_capacity = 256;
    return 1;
}

// Notes a texture's size, kind and flags under a new id; the pixels are not read. A slot with id 0
// is taken first, otherwise one is appended. The first append asks for 4 slots, and a full list of
// 4 grows to 5 + 2 = 7.
int32_t VgBackend::create_texture(void* user, int32_t kind, int32_t width, int32_t height, int32_t flags, const uint8_t*) {
    auto* b = static_cast<VgBackend*>(user);
    VgTextureSlot* slot = nullptr;
    for (int32_t i = 0; i < b->texture_count; ++i)
        if (b->textures[i].id == 0) {
            slot = &b->textures[i];
            break;
        }
    if (!slot) {
        if (b->texture_count + 1 > b->texture_capacity &&
            !grow_to(b->textures, b->texture_capacity, std::max(b->texture_count + 1, 4) + b->texture_capacity / 2))
            return 0;
        slot = &b->textures[b->texture_count++];
    }
    *slot = VgTextureSlot{b->next_texture_id++, width, height, kind, flags};
    return 1;
}

int32_t VgBackend::delete_texture(void* user, int32_t id) {
    auto* b = static_cast<VgBackend*>(user);
    for (int32_t i = 0; i < b->texture_count; ++i)
        if (id && b->textures[i].id == id) return 1;
    return 0;
}

int32_t VgBackend::update_texture(void* user, int32_t id, int32_t, int32_t, int32_t, int32_t, const uint8_t*) {
    return delete_texture(user, id);
}

// Returns 0 and leaves both outputs untouched when the id is 0 or unknown.
int32_t VgBackend::texture_size(void* user, int32_t id, int32_t* width, int32_t* height) {
    auto* b = static_cast<VgBackend*>(user);
    for (int32_t i = 0; i < b->texture_count; ++i)
        if (id && b->textures[i].id == id) {
            *width = b->textures[i].width;
            *height = b->textures[i].height;
            return 1;
        }
    return 0;
}

// Fills the view block with 18 floats: 16 zeros, then width and height in the last two. Does
// nothing until create has made the context and the block.
void VgBackend::viewport(void* user, float width, float height) {
    auto* b = static_cast<VgBackend*>(user);
    VgTarget* t = b->target;
    if (!t || !t->context || !t->view_block) return;
    float view[18] = {};
    view[16] = width;
    view[17] = height;
    t->context->update_constant_buffer(t->view_block, view, sizeof view);
}

// Drops everything recorded since the last flush by zeroing the counts; the arrays are kept for
// the next frame.
void VgBackend::cancel(void* user) {
    auto* b = static_cast<VgBackend*>(user);
    b->call_count = b->path_count = b->vertex_count = b->uniform_count = 0;
}

// Translates a paint and scissor into one uniform block. `fringe` is a divisor here and must not
// be zero.
void VgBackend::convert_paint(VgUniforms* u, const VgPaint& paint, const VgScissor& scissor, float width, float fringe,
                              float stroke_threshold) {
    std::memset(u, 0, sizeof *u);
    const float ia = paint.inner_colour[3], oa = paint.outer_colour[3];
    for (int i = 0; i < 3; ++i) {
        // Colours are multiplied by their alpha to suit the blend factors of the fill pipelines:
        // red 0.8 at alpha 0.5 is stored as 0.4.
        u->inner_colour[i] = paint.inner_colour[i] * ia;
        u->outer_colour[i] = paint.outer_colour[i] * oa;
    }
    u->inner_colour[3] = ia;
    u->outer_colour[3] = oa;
    // A negative extent means no scissor. The matrix then stays all zero from the clear above, so
    // every point maps to the origin, which lies inside an extent of 1.
    if (scissor.extent[0] < -0.5f || scissor.extent[1] < -0.5f) {
        u->scissor_extent[0] = u->scissor_extent[1] = 1.0f;
        u->scissor_scale[0] = u->scissor_scale[1] = 1.0f;
    } else {
        float inverse[6];
        vg_transform_inverse(inverse, scissor.transform);
        matrix_rows(u->scissor_matrix, inverse);
        u->scissor_extent[0] = scissor.extent[0];
        u->scissor_extent[1] = scissor.extent[1];
        const float* t = scissor.transform;
        // The scale is the length of each transformed axis in units of the fringe width. A
        // transform that scales by 2 with a fringe of 0.5 gives 4 on both axes.
        u->scissor_scale[0] = std::sqrt(t[0] * t[0] + t[2] * t[2]) / fringe;
        u->scissor_scale[1] = std::sqrt(t[1] * t[1] + t[3] * t[3]) / fringe;
    }
    u->paint_extent[0] = paint.extent[0];
    u->paint_extent[1] = paint.extent[1];
    // Half the width plus half a fringe, measured in fringes: width 3 with fringe 1 gives 2. Fills
    // pass the fringe as the width, which gives exactly 1.
    u->stroke_multiplier = (width * 0.5f + fringe * 0.5f) / fringe;
    u->stroke_threshold = stroke_threshold;
    // Only the low 16 bits say whether there is an image, so a value such as 0x10000 still counts
    // as a gradient or plain colour and gets its matrix, radius and feather.
    if ((paint.image & 0xFFFF) == 0) {
        float inverse[6];
        vg_transform_inverse(inverse, paint.transform);
        matrix_rows(u->paint_matrix, inverse);
        u->radius[0] = paint.radius;
        u->feather[0] = paint.feather;
    }
}

// Appends a fill in the order call, paths, vertices, uniforms, and rolls back all of it if any
// step runs out of room. A single convex path becomes a convex fill; several paths, or one that is
// not convex, need the stencil method.
void VgBackend::record_fill(void* user, const VgPaint* paint, const VgScissor* scissor, float fringe, const float* bounds,
                            const VgPath* paths, int32_t n) {
    auto* b = static_cast<VgBackend*>(user);
    VgCall* added = add_call(*b, (n == 1 && paths[0].convex) ? kVgCallConvexFill : kVgCallFill, paint->image);
    if (!added) return;
    VgCall& call = *added;

    const CallRollback roll_back(*b);
    if (!add_call_paths(*b, call, n)) return roll_back();

    // Starts at 6 for the quad recorded after the path vertices. Two paths with 10 fill and 20
    // fringe vertices each take 66 in one reservation.
    int64_t wanted = 6;
    for (int32_t i = 0; i < n; ++i) wanted += paths[i].fill_count + paths[i].fringe_count;
    int32_t offset = take_vertices(*b, wanted);
    if (offset < 0) return roll_back();
    for (int32_t i = 0; i < n; ++i) {
        const VgPath& p = paths[i];
        VgCallPath& cp = b->paths[call.path_offset + i];
        // The memory may be fresh or left from an earlier frame, so the record is cleared to give
        // empty parts a count and offset of 0.
        std::memset(&cp, 0, sizeof cp);
        if (p.fill_count) {
            cp.fill_offset = offset;
            cp.fill_count = p.fill_count;
            std::memcpy(b->vertices + offset, p.fill, sizeof(VgVertex) * static_cast<size_t>(p.fill_count));
            offset += p.fill_count;
        }
        if (p.fringe_count) {
            cp.fringe_offset = offset;
            cp.fringe_count = p.fringe_count;
            std::memcpy(b->vertices + offset, p.fringe, sizeof(VgVertex) * static_cast<size_t>(p.fringe_count));
            offset += p.fringe_count;
        }
    }
    // The cover quad over the bounds.
    call.triangle_offset = offset;
    call.triangle_count = 6;
    const float x0 = bounds[0], y0 = bounds[1], x1 = bounds[2], y1 = bounds[3];
    // Two triangles sharing the diagonal from (x0, y1) to (x1, y0). Bounds of 10, 20, 30, 40 give
    // (10, 40), (30, 40), (30, 20) and then (10, 40), (30, 20), (10, 20).
    const VgVertex quad[6] = {{x0, y1, 0.5f, 1}, {x1, y1, 0.5f, 1}, {x1, y0, 0.5f, 1},
                              {x0, y1, 0.5f, 1}, {x1, y0, 0.5f, 1}, {x0, y0, 0.5f, 1}};
    std::memcpy(b->vertices + offset, quad, sizeof quad);

    // A stencil fill needs two blocks in this order: a blank one with threshold -1 for the winding
    // step, then the real paint for the quad. stencil_fill uploads them by the same positions. A
    // convex fill draws once and needs only the paint.
    const int32_t blocks = call.type == kVgCallFill ? 2 : 1;
    if (!take_uniforms(*b, call, blocks)) return roll_back();
    if (call.type == kVgCallFill) {
        // Block addresses are looked up only after take_uniforms, as growing the array may have
        // moved it.
        VgUniforms* first = b->uniform_at(call.uniform_offset);
        std::memset(first, 0, sizeof *first);
        first->stroke_threshold = -1.0f;
        convert_paint(b->uniform_at(call.uniform_offset + b->uniform_stride), *paint, *scissor, fringe, fringe, -1.0f);
    } else {
        convert_paint(b->uniform_at(call.uniform_offset), *paint, *scissor, fringe, fringe, -1.0f);
    }
}

// Records a stroke in the same order and with the same rollback as a fill, but copies only the
// fringe vertices, leaving the fill part of each path empty, and adds no quad.
void VgBackend::record_stroke(void* user, const VgPaint* paint, const VgScissor* scissor, float fringe, float width,
                              const VgPath* paths, int32_t n) {
    auto* b = static_cast<VgBackend*>(user);
    VgCall* added = add_call(*b, kVgCallStroke, paint->image);
    if (!added) return;
    VgCall& call = *added;
    const CallRollback roll_back(*b);
    if (!add_call_paths(*b, call, n)) return roll_back();
    int64_t wanted = 0;
    for (int32_t i = 0; i < n; ++i) wanted += paths[i].fringe_count;
    int32_t offset = take_vertices(*b, wanted);
    if (offset < 0) return roll_back();
    for (int32_t i = 0; i < n; ++i) {
        VgCallPath& cp = b->paths[call.path_offset + i];
        std::memset(&cp, 0, sizeof cp);
        if (paths[i].fringe_count) {
            cp.fringe_offset = offset;
            cp.fringe_count = paths[i].fringe_count;
            std::memcpy(b->vertices + offset, paths[i].fringe, sizeof(VgVertex) * static_cast<size_t>(cp.fringe_count));
            offset += cp.fringe_count;
        }
    }
    // Flag bit 2 asks for a second uniform block. The first has threshold -1 and the second 1 -
    // 0.5 / 255, about 0.998, which is half an 8-bit step below full.
    const int32_t blocks = (b->flags & 2) ? 2 : 1;
    if (!take_uniforms(*b, call, blocks)) return roll_back();
    for (int32_t k = 0; k < blocks; ++k)
        convert_paint(b->uniform_at(call.uniform_offset + k * b->uniform_stride), *paint, *scissor, width, fringe,
                      k == 0 ? -1.0f : 1.0f - 0.5f / 255.0f);
}

void VgBackend::triangles(void*, const VgPaint*, const VgScissor*, const VgVertex*, int32_t) {}

// Frees the arrays and then the backend itself, so the user pointer is dead afterwards. A null
// pointer is accepted, and arrays a failed create never obtained are skipped.
void VgBackend::destroy(void* user) {
    auto* b = static_cast<VgBackend*>(user);
    if (!b) return;
    if (b->textures) engine_heap().free(b->textures);
    if (b->calls) engine_heap().free(b->calls);
    if (b->paths) engine_heap().free(b->paths);
    if (b->vertices) engine_heap().free(b->vertices);
    if (b->uniforms) engine_heap().free(b->uniforms);
    engine_heap().free(b);
}

// ---- Drawing ----

void VgBackend::upload_uniforms(int32_t byte_offset) {
    VgTarget* t = target;
    t->context->update_constant_buffer(t->uniform_block, uniforms + byte_offset, sizeof(VgUniforms));
}

// Builds the per-draw state in the target's arena: program, vertex stream and the two constant
// buffers. It reads base_offset, so flush has to set that for the current piece first. The result
// can be null, which callers treat as nothing to draw.
RenderStateBlock* VgBackend::call_block(bool indexed) {
    VgTarget* t = target;
    alignas(8) uint8_t vertex_input[sizeof(VertexInputDesc) + 8] = {};
    auto* vi = reinterpret_cast<VertexInputDesc*>(vertex_input);
    vi->index_buffer = indexed ? t->fan_indices.value : uint16_t{0};
    vi->stream_count = 1;
    // One stream record follows the descriptor directly: 4 bytes of byte offset, 2 bytes of buffer
    // handle and 1 byte of stride. The array is 8 bytes longer than the descriptor to hold it, and
    // the vertex size must fit in one byte.
    std::memcpy(vertex_input + sizeof(VertexInputDesc), &t->base_offset, 4);
    std::memcpy(vertex_input + sizeof(VertexInputDesc) + 4, &t->vertex_buffer, 2);
    vertex_input[sizeof(VertexInputDesc) + 6] = sizeof(VgVertex);
    RenderStateDesc desc{};
    desc.presence = kPresenceTechnique | kPresenceBindings;
    desc.technique_arg = static_cast<int32_t>(t->program);
    draw_bindings_reset(desc.bindings);
    desc.bindings.vertex_input = vi;
    // Bits 0 and 1 announce the two constant buffers set below: the view in slot 0 and the paint
    // in slot 1.
    desc.bindings.constant_buffer_mask = 0x3;
    desc.bindings.constant_buffers[0] = t->view_block.value;
    desc.bindings.constant_buffers[1] = t->uniform_block.value;
    return RenderStateBlock::create_from_desc(t->arena, desc);
}

// Opens a pass on the target's colour and depth-stencil and submits one command in it. A null
// `clear` asks for no clearing, and a missing colour target gives a pass with no colours.
void VgBackend::execute(const uint8_t* command, const ClearValues* clear) {
    VgTarget* t = target;
    CommandList list(t->device, t->arena);
    const TextureHandle colours[1] = {t->colour};
    RenderPass* pass = list.begin_pass(0, nullptr, t->colour ? 1 : 0, colours, t->depth_stencil,
                                       t->has_viewport ? &t->viewport : nullptr, nullptr);
    if (!pass) return;
    t->context->begin_pass(*pass, clear);
    t->context->apply_state_key(command);
}

// Draws the fan of every path short enough for the fan index buffer, each as a pass of its own.
void VgBackend::draw_fan_paths(const VgCall& call, const RenderStateBlock* pipeline, bool first_clears) {
    VgTarget* t = target;
    RenderStateBlock* block = call_block(true);
    if (!block) return;
    const RenderStateBlock* blocks[3] = {block, pipeline, g_render_system.common_2d_block};
    // The shared 2-D block may be absent. It stands last in the array, so lowering the count
    // leaves it out.
    const uint32_t n = g_render_system.common_2d_block ? 3 : 2;
    bool first = first_clears;
    for (int32_t i = 0; i < call.path_count; ++i) {
        const VgCallPath& p = paths[call.path_offset + i];
        // Fewer than 3 vertices form no triangle, and a fan whose indices would reach the end of
        // the index buffer is left out. A path of 6 vertices needs 3 * 4 = 12 indices.
        if (p.fill_count <= 2 || 3 * (p.fill_count - 2) >= kVgMaxVertices) continue;
        CommandList list(t->device, t->arena);
        // The triangle count comes first, then the path's first vertex. A path of 6 vertices at
        // offset 40 draws 4 triangles, the first on vertices 40, 41 and 42.
        const DrawDesc draw{static_cast<uint32_t>(p.fill_count - 2), static_cast<uint32_t>(p.fill_offset), 0, kNoBuffer, 0, 0,
                            kDrawIndexed, kPrimitiveTriangleList};
        const uint8_t* command = list.add_draw_blocks(draw, n, blocks);
        if (!command) continue;
        const ClearValues* clear = nullptr;
        // The clear goes with the first path that actually produced a command, so skipped paths do
        // not use it up. Later paths must not clear, or they would erase the winding counted so
        // far.
        if (first) {
            // The stencil method needs the stencil at 0 where a fill starts.
            ClearDesc c{};
            c.depth_op = 2;
            c.depth = 1.0f;
            c.stencil_op = 2;
            c.stencil = 0;
            clear = encode_clear_values(t->arena, c);
            first = false;
        }
        execute(command, clear);
    }
}

// Draws a fill of any shape in two steps: all paths count winding into the stencil, then the
// bounds quad is painted where the count is not zero. Each step uploads its own uniform block
// first, and the order cannot be swapped.
void VgBackend::stencil_fill(const VgCall& call) {
    VgTarget* t = target;
    upload_uniforms(call.uniform_offset);
    draw_fan_paths(call, t->pipelines[kVgPipelineStencil], true);
    upload_uniforms(call.uniform_offset + uniform_stride);
    // A second block is needed because the quad is drawn without the fan index buffer.
    RenderStateBlock* block = call_block(false);
    if (!block) return;
    const RenderStateBlock* blocks[3] = {block, t->pipelines[kVgPipelineCover], g_render_system.common_2d_block};
    CommandList list(t->device, t->arena);
    // Two triangles, starting at the quad's first vertex in the uploaded piece.
    const DrawDesc draw{2, static_cast<uint32_t>(call.triangle_offset), 0, kNoBuffer, 0, 0, kDrawNonIndexed,
                        kPrimitiveTriangleList};
    if (const uint8_t* command = list.add_draw_blocks(draw, g_render_system.common_2d_block ? 3 : 2, blocks))
        execute(command, nullptr);
}

// A single convex path has no overlaps to resolve, so its fan is painted directly with no stencil
// and no clear. The mask flag in the image value selects the pipeline that lowers the target's
// alpha in place of the one that blends colour.
void VgBackend::convex_fill(const VgCall& call) {
    upload_uniforms(call.uniform_offset);
    const int32_t which = (call.image & kVgImageMaskFlag) ? kVgPipelineMask : kVgPipelineConvex;
    draw_fan_paths(call, target->pipelines[which], false);
}

// Draws what was recorded and then empties the lists, which also happens when the target is not
// ready to draw, so a frame that cannot be shown does not pile up.
void VgBackend::flush(void* user) {
    auto* b = static_cast<VgBackend*>(user);
    VgTarget* t = b->target;
    const bool drawable = t && t->context && t->vertex_buffer && t->arena;
    // Calls are drawn in pieces whose vertices fit one upload; the vertex indices of a piece are
    // made relative to its first vertex, so no draw reads vertices another piece left behind.
    int32_t i = 0;
    while (drawable && i < b->call_count) {
        // Calls are recorded in vertex order, so the first call gives the start of a piece and the
        // last its end. If a piece could hold 100 vertices, calls spanning 0 to 60, 60 to 90 and
        // 90 to 130 would go out as 0 to 90 and 90 to 130.
        const int32_t begin = call_vertices(*b, b->calls[i]).begin;
        int32_t j = i;
        while (j < b->call_count && call_vertices(*b, b->calls[j]).end - begin <= b->max_vertices) ++j;
        // No call was added, so this one alone is too large. Stepping past it keeps the loop from
        // standing still.
        if (j == i) {
            std::fprintf(stderr, "vector graphics: a fill of %d vertices exceeds one upload and is skipped\n",
                         call_vertices(*b, b->calls[i]).end - begin);
            ++b->skipped_flushes;
            ++i;
            continue;
        }
        const int32_t end = call_vertices(*b, b->calls[j - 1]).end;
        const uint32_t bytes = static_cast<uint32_t>(end - begin) * sizeof(VgVertex);
        uint32_t offset = t->vertex_write_offset;
        uint32_t kind = 4;  // no overwrite
        // Pieces are appended one after another in the vertex buffer, leaving earlier ones intact
        // for draws still pending. When the next would not fit, writing restarts at 0 with fresh
        // storage: in a buffer of 1000 bytes, 300 bytes at offset 800 would end at 1100, so they
        // go to 0.
        if (offset + bytes > kVgVertexBufferBytes) {
            offset = 0;
            kind = 3;  // discard
        }
        MapRange range{};
        // If mapping fails the piece is not drawn, the write offset stays where it was and the
        // loop moves on to the next piece.
        if (void* p = t->context->map_buffer(&range, kind, t->vertex_buffer, offset, bytes)) {
            std::memcpy(p, b->vertices + begin, bytes);
            t->context->unmap_buffer(&range, t->vertex_buffer);
            // Has to be set before the draws below, since call_block puts it into the vertex
            // stream.
            t->base_offset = offset;
            t->vertex_write_offset = offset + bytes;
            // Rebase the piece's offsets on its first vertex.
            for (int32_t k = i; k < j; ++k) {
                // The call is a copy, but its path records are changed in place. Vertex spans must
                // therefore be worked out before this loop, and each call may be rebased only
                // once. With a piece starting at 90, a fill offset of 95 becomes 5.
                VgCall c = b->calls[k];
                c.triangle_offset -= begin;
                if (c.type == kVgCallFill || c.type == kVgCallConvexFill) {
                    for (int32_t q = 0; q < c.path_count; ++q) {
                        // An empty part may end up with a negative offset here; draw_fan_paths
                        // tests the fill count before it uses the offset.
                        b->paths[c.path_offset + q].fill_offset -= begin;
                        b->paths[c.path_offset + q].fringe_offset -= begin;
                    }
                    if (t->program) {
                        if (c.type == kVgCallFill)
                            b->stencil_fill(c);
                        else
                            b->convex_fill(c);
                    }
                }
            }
        }
        i = j;
    }
    // The arrays keep their memory, so the next frame records into them without allocating until
    // it outgrows them.
    b->call_count = b->path_count = b->vertex_count = b->uniform_count = 0;
}
