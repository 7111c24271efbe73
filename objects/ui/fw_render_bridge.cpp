/*
 * Turns interface batches into draws on the immediate context in two stages. The constructor
 * builds long-lived state blocks, quads and constant-buffer pools in the bridge's own arena. Each
 * frame then runs begin_frame, set_render_target, map/unmap of the streams, draw_batch and
 * end_pass. draw_batch records a command in the frame arena and stores its pointer in `draws`;
 * flush replays these pointers in order. The recorder, `current_pass` and the pools' `current`
 * handles are shared by all recording methods, and a flush in mid-pass closes the recorder, which
 * then has to be reopened.
 */
#include "objects/ui/fw_render_bridge.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/shader_library.h"
#include "script/binding/engine_services.h"
#include "script/binding/fatal_error.h"

// The order matters: a selector reduced by fw_program_of_selector indexes this table, and
// kFwProgramTexture (1) and kFwProgramText (3) must keep landing on "ui_texture" and "ui_text".
const char* const kFwProgramNames[kFwProgramCount] = {
    "ui_solid", "ui_texture", "ui_texture_alpha", "ui_text", "ui_text_outline",
    "ui_mask",  "ui_gradient", "ui_image_srgb",   "ui_custom",
};
const char* const kFwVertexFormatName = "ui_vertex";
const char* const kFwConstantSourceProgram = "ui_solid";
// One name for each pool, in the order of `pools`, which is also the constant-buffer slot bound by
// draw_batch and the kind number used in update_constants.
const char* const kFwConstantBufferNames[4] = {"UiTransform", "UiColour", "UiTextureSize", "UiParameters"};
const char* const kFwQuadProgramNames[2] = {"ui_stencil_quad", "ui_copy_quad"};
const char* const kFwDefaultLayerName = "ui_all";

namespace {

// Sizes of the pool buffers when the library has no template for them.
constexpr uint32_t kFallbackPoolSizes[4] = {64, 64, 16, 16 + 4 * 64};

// Address modes (0-based: 0 wrap, 1 mirror, 2 clamp, 3 border) of the six rows, U then V.
constexpr int32_t kAddressRows[6][2] = {{2, 2}, {0, 0}, {1, 1}, {2, 0}, {0, 2}, {3, 3}};

// Compile-time map from a sampler key, which has gaps, to a dense column 0-35. With filter 1, mip
// 2 and address row 3 the key is 8 | 32 | 3 = 43 and the column is 2 * 12 + 1 * 6 + 3 = 33. Keys
// the loops never reach stay 0, the column of key 0.
struct SamplerSlots {
    uint8_t slot[64] = {};
    constexpr SamplerSlots() {
        for (uint32_t g = 0; g < 3; ++g)
            for (uint32_t d = 0; d < 2; ++d)
                for (uint32_t h = 0; h < 6; ++h) slot[fw_sampler_key(d, g, h)] = static_cast<uint8_t>(g * 12 + d * 6 + h);
    }
};
constexpr SamplerSlots kSamplerSlots;

// Copies at most 127 characters into a zeroed buffer, so the text handed to assign is terminated
// even when it had to be cut. Null gives an empty name.
FixedName128 fixed_name(const char* text) {
    FixedName128 n{};
    char cut[128] = {};
    if (text) std::strncpy(cut, text, 127);
    FixedName128::assign(&n, cut);
    return n;
}

// Two triangles over the unit square: position (x, y, z) and texture coordinates.
constexpr float kQuadVertices[2][30] = {
    {0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0},
    {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1},
};
// Six vertices of five floats make 6 * 20 = 120 bytes, the size and stride build_quads passes on.
// The two rows differ in the second texture coordinate: it is 1 - y in the first and y in the
// second.
static_assert(sizeof(kQuadVertices[0]) == 120);

// 2-D view parameters of the normalised rectangle (x, y, w, h): an orthographic matrix mapping it
// to clip space, its inverse scale and the rectangle itself, in a 240-byte record.
void make_ortho_rect(float* out60, float x, float y, float w, float h) {
    // Clears all 60 floats, since just the first 22 are filled below. `w` and `h` must not be zero
    // because both are divided by.
    std::memset(out60, 0, 240);
    float* m = out60;
    m[0] = 2.0f / w;
    m[5] = 2.0f / h;
    m[10] = 1.0f;
    // Shifts the left edge to -1: at position x the sum is 2x/w - 1 - 2x/w = -1, and at x + w it
    // is 1. The unit rectangle gives scale 2 and offset -1.
    m[12] = -1.0f - 2.0f * x / w;
    m[13] = -1.0f - 2.0f * y / h;
    m[15] = 1.0f;
    out60[16] = x;
    out60[17] = y;
    out60[18] = w;
    out60[19] = h;
    out60[20] = 1.0f / w;
    out60[21] = 1.0f / h;
}

// Takes the address of the recorder pointer rather than the recorder, so it can null it. Both
// flush and the arena's cleanup may call this for one recorder, and the null turns the second call
// into a no-op. The destructor is run by hand because the memory belongs to the arena.
void destroy_recorder(void* user) {
    auto* holder = static_cast<CommandList**>(user);
    if (*holder) {
        (*holder)->~CommandList();
        *holder = nullptr;
    }
}

}  // namespace

// Wraps instead of rejecting, so any byte is a valid table index: 12 gives 12 % 9 = 3.
uint8_t fw_program_of_selector(uint8_t selector) { return static_cast<uint8_t>(selector % kFwProgramCount); }
uint8_t fw_sampler_slot(uint8_t combination) { return combination < 64 ? kSamplerSlots.slot[combination] : 0; }

// ---- pools ----------------------------------------------------------------------------------------

void FwConstantBufferPool::recycle(uint32_t frame) {
    // Removes by moving the last entry into the hole. `i` therefore stays put after a removal, as
    // the entry just moved in has not been tested yet.
    for (int32_t i = 0; i < in_flight_count;) {
        if (in_flight[i].frame != frame) {
            if (free_count >= free_capacity) fatal_error("constant buffer pool: more buffers returned than the free list holds");
            free_handles[free_count++] = in_flight[i].handle;
            in_flight[i] = in_flight[--in_flight_count];
        } else {
            ++i;
        }
    }
}

// Pops the most recently freed buffer and makes it `current`, the one later draws bind. When
// nothing is free, `current` keeps its earlier value and the caller gets kNoConstantBuffer.
ConstantBufferHandle FwConstantBufferPool::take(uint32_t frame) {
    if (free_count <= 0 || in_flight_count >= in_flight_capacity) return kNoConstantBuffer;
    const ConstantBufferHandle h = free_handles[--free_count];
    in_flight[in_flight_count++] = {h, frame};
    current = h;
    return h;
}

// Takes back every in-flight buffer whatever its frame, which is valid just after the draws using
// them were submitted; upload flushes first for that reason. `current` is left alone, so a take
// has to follow before the next draw is recorded.
void FwConstantBufferPool::reclaim() {
    while (in_flight_count > 0 && free_count < free_capacity) free_handles[free_count++] = in_flight[--in_flight_count].handle;
}

// A pool's buffer sits in exactly one of the two lists, so walking both destroys each once. The
// template came from the library and is not destroyed here.
void FwConstantBufferPool::release(RenderDevice* device) {
    for (int32_t i = 0; i < in_flight_count; ++i) device->destroy_constant_buffer(in_flight[i].handle);
    for (int32_t i = 0; i < free_count; ++i) device->destroy_constant_buffer(free_handles[i]);
    in_flight_count = free_count = 0;
    current = template_handle;
}

// ---- construction ---------------------------------------------------------------------------------

FwType* FwRenderBridge::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwRenderBridge", fw_type_factory_class, fw_type_init_base_object);
}
// Calls type() during static initialisation, without waiting for the first bridge to be made.
static const FwTypeRegistration s_bridge_type([] { FwRenderBridge::type(); });

// The arena has to be started before the build steps, which allocate their blocks from it, and
// `back_buffer` has to be known before build_default_depth, which takes its size. Without a device
// the constructor stops early: the streams stay null and the drawing methods return without work.
FwRenderBridge::FwRenderBridge(RenderDevice* d) : device(d) {
    arena_region_.init(arena_storage_, sizeof(arena_storage_));
    arena_.begin(&arena_region_, 0);
    layer_name_ = StringPool::instance().intern(kFwDefaultLayerName);
    for (int32_t& r : program_records) r = -1;
    if (!device) return;
    vertex_stream = new DynamicGpuBuffer(device, fixed_name("ui_vertex_stream"), kBufferVertex, kFwVertexStreamBytes, 0);
    index_stream = new DynamicGpuBuffer(device, fixed_name("ui_index_stream"), kBufferIndex16, kFwIndexStreamBytes, 0);
    if (device->back_buffer) back_buffer = device->textures.handle_of(device->back_buffer);
    build_programs();
    build_quads();
    build_state_blocks();
    build_default_depth();
}

// Can be null, so callers test it and then fall back to technique index -1.
const ShaderLibrary* FwRenderBridge::library() const {
    return static_cast<const ShaderLibrary*>(g_render_system.shader_library);
}

void FwRenderBridge::build_programs() {
    const ShaderLibrary* lib = library();
    const uint32_t format = find_vertex_format(device, library_name_hash(kFwVertexFormatName));
    for (int32_t i = 0; i < kFwProgramCount; ++i) {
        const uint32_t hash = library_name_hash(kFwProgramNames[i]);
        program_records[i] = lib ? lib->find_technique_hash(hash) : -1;
        // Two separate lookups: the device's program reference goes into the recorded state, while
        // the library index above leads draw_batch to the technique's own state block.
        programs[i] = {device->find_program(hash), format};
    }
    // The pools: templates from the source program's layouts, then 128 buffers each.
    const int32_t source = lib ? lib->find_technique_hash(library_name_hash(kFwConstantSourceProgram)) : -1;
    for (int32_t k = 0; k < 4; ++k) {
        FwConstantBufferPool& pool = pools[k];
        const ConstantBufferLayout* layout =
            source >= 0 ? ShaderLibrary::find_constant_buffer(device, kFwConstantBufferNames[k], source, 0) : nullptr;
        // `lib` needs no test of its own here: a layout is found only when `source` is at least 0,
        // which already requires a library.
        pool.template_handle = layout ? lib->constant_buffer_handle(layout->buffer_index) : kNoConstantBuffer;
        pool.current = pool.template_handle;
        const ConstantBufferRecord* t = device->constant_buffer(pool.template_handle);
        pool.size = t && t->size ? t->size : kFallbackPoolSizes[k];
        alignas(16) uint8_t zeros[16 + 4 * 64] = {};
        // Each buffer starts with the template's contents, or zeros without one. This matters for
        // bytes no upload covers, such as the first 16 of the parameter buffers, because upload
        // writes parameters from offset 16.
        const void* contents = t ? static_cast<const void*>(const_cast<ConstantBufferRecord*>(t)->shadow()) : zeros;
        if (!t && pool.size > sizeof(zeros)) pool.size = sizeof(zeros);
        for (int32_t n = 0; n < kFwPoolSize; ++n) {
            const ConstantBufferHandle h =
                device->create_constant_buffer(fixed_name(kFwConstantBufferNames[k]), contents, pool.size, kFwPoolBufferFlags, kNoConstantBuffer);
            // Failed creations are skipped, so `free_count` is the number of real buffers. If it
            // ends at 0, upload later reports the pool and refuses.
            if (h) pool.free_handles[pool.free_count++] = h;
        }
    }
}

void FwRenderBridge::build_quads() {
    alignas(16) float view[60];
    make_ortho_rect(view, 0, 0, 1, 1);
    // Made before the loop because both quads bind its handle. The view maps the unit square to
    // the whole of clip space, so a quad covers the full target unless a scissor cuts it.
    view_constants = device->create_constant_buffer(fixed_name("ui_view"), view, 240, 0, kNoConstantBuffer);
    const ShaderLibrary* lib = library();
    for (int32_t q = 0; q < 2; ++q) {
        QuadSetup& s = quads[q];
        s.vertices = device->create_buffer(fixed_name(kFwQuadProgramNames[q]), kQuadVertices[q], 120, kBufferVertex, 4,
                                           BufferFormatDesc{2, 0, 20}, kNoBuffer);
        const uint32_t hash = library_name_hash(kFwQuadProgramNames[q]);
        s.technique = lib ? lib->find_technique_hash(hash) : -1;
        // A vertex input record is an 8-byte head followed by one stream entry: offset at byte 8,
        // buffer handle at 12, stride at 14. The fields are copied bytewise to keep that exact
        // layout. draw_batch builds the same record for batches.
        auto* vi = static_cast<uint8_t*>(arena_.allocate(sizeof(VertexInputDesc) + 8, 8));
        // The second field is the index buffer; it is 0 because the quads are drawn without
        // indices.
        VertexInputDesc head{find_vertex_format(device, library_name_hash(kFwVertexFormatName)), 0, 1, 0};
        std::memcpy(vi, &head, sizeof(head));
        const uint32_t offset = 0;
        const uint16_t handle = s.vertices.value;
        const uint8_t stride = 20;
        std::memcpy(vi + 8, &offset, 4);
        std::memcpy(vi + 12, &handle, 2);
        vi[14] = stride;
        RenderStateDesc desc{};
        desc.presence = kPresenceTechnique | kPresenceBindings;
        desc.technique_arg = static_cast<int32_t>(device->find_program(hash));
        draw_bindings_reset(desc.bindings);
        desc.bindings.vertex_input = reinterpret_cast<const VertexInputDesc*>(vi);
        desc.bindings.constant_buffer_mask = 0x1;
        desc.bindings.constant_buffers[0] = view_constants.value;
        s.block = RenderStateBlock::create_from_desc(&arena_, desc);
    }
}

void FwRenderBridge::build_state_blocks() {
    // These blocks live in the bridge's arena and are shared by the draws of all frames. Their
    // array positions are what draw_batch computes from the batch flags, so reordering them
    // changes what a flag means.
    RenderStateBuilder builder{&arena_, device, {}};
    rasterizer_blocks[0] = RenderStateBlock::create(&arena_, 0, 0, 0, builder.rasterizer_id(RasterizerDesc{2, 2, 0, 0, 0, 0}),
                                                    nullptr, nullptr, nullptr);
    rasterizer_blocks[1] = RenderStateBlock::create(&arena_, 0, 0, 0, builder.rasterizer_id(RasterizerDesc{2, 1, 0, 0, 0, 0}),
                                                    nullptr, nullptr, nullptr);
    BlendDesc opaque;
    BlendDesc premultiplied;
    premultiplied.blend_enable = 1;
    premultiplied.separate_alpha = 1;
    premultiplied.src_color = 1;
    premultiplied.dst_color = 5;
    premultiplied.src_alpha = 1;
    premultiplied.dst_alpha = 5;
    // Differs from the premultiplied state in the colour destination factor alone; the alpha
    // factors stay the same.
    BlendDesc dual = premultiplied;
    dual.dst_color = 14;
    // Turns off all four channels, for batches without kFwBatchColourWrites, which can then change
    // the stencil without touching the picture.
    BlendDesc none;
    none.write_red = none.write_green = none.write_blue = none.write_alpha = 0;
    const BlendDesc* blends[4] = {&opaque, &premultiplied, &dual, &none};
    for (int32_t i = 0; i < 4; ++i)
        blend_blocks[i] = RenderStateBlock::create(&arena_, 0, device->get_blend_state(*blends[i]), 0, 0, nullptr, nullptr, nullptr);

    // Front and back faces get the same function and operation, so the winding of a triangle does
    // not affect masking.
    auto stencil = [](uint32_t func, uint32_t pass) {
        DepthStencilDesc d{};
        d.stencil_enable = 1;
        d.stencil_read_mask = d.stencil_write_mask = 0xFF;
        d.front_func = d.back_func = func;
        d.front_pass_op = d.back_pass_op = pass;
        return d;
    };
    // Entries 0-3 follow the two stencil bits of a batch. Entry 4 lies beyond what two bits can
    // select and is used by set_clip_rect.
    const DepthStencilDesc descs[5] = {DepthStencilDesc{}, stencil(2, 0), stencil(2, 6), stencil(2, 7), stencil(7, 1)};
    for (int32_t i = 0; i < 5; ++i)
        depth_blocks[i] = RenderStateBlock::create(&arena_, 0, 0, builder.depth_stencil_id(descs[i]), 0, nullptr, nullptr, nullptr);

    for (uint32_t d = 0; d < 2; ++d)
        for (uint32_t g = 0; g < 3; ++g)
            for (uint32_t h = 0; h < 6; ++h) {
                SamplerDesc s{};
                s.min_filter = s.mag_filter = d == 1 ? 2 : 1;
                // Mip values 1 and 2 give the same sampler description, yet each keeps its own
                // columns, so both keys resolve.
                s.mip_filter = g > 0 ? 2 : 1;
                s.address_u = kAddressRows[h][0];
                s.address_v = kAddressRows[h][1];
                s.address_w = kAddressRows[h][0];
                s.max_anisotropy = 255;
                s.max_lod = 255;
                const uint32_t id = device->get_sampler_state(s);
                const uint8_t slot = fw_sampler_slot(fw_sampler_key(d, g, h));
                // Each block sets the sampler of one stage only. A draw can thus combine five
                // independent choices from 5 * 36 = 180 prepared blocks instead of needing a block
                // for every combination.
                for (uint32_t stage = 0; stage < 5; ++stage) {
                    DrawBindings b{};
                    draw_bindings_reset(b);
                    b.sampler_mask = static_cast<uint8_t>(1u << stage);
                    b.samplers[stage] = static_cast<uint16_t>(id);
                    sampler_grid[stage][slot] = RenderStateBlock::create(&arena_, 0, 0, 0, 0, nullptr, nullptr, &b);
                }
            }
}

void FwRenderBridge::build_default_depth() {
    const TextureInfo back = device->texture_info(back_buffer);
    // The depth target must match the back buffer it is paired with; the device's size stands in
    // for a dimension the texture info gives as 0.
    const uint32_t w = back.width ? back.width : device->width, h = back.height ? back.height : device->height;
    default_depth = device->create_texture(fixed_name("ui_default_depth"), 0x280, w, h, 1, 1, 29, nullptr, kNoTexture, nullptr);
    if (!default_depth || !device->immediate) return;
    // A short-lived arena on the stack holds the pass and the clear values. They are used by the
    // immediate context inside the inner braces, and the list is destroyed before scope.end()
    // gives up the memory beneath it.
    alignas(16) unsigned char region[1024];
    Arena a;
    a.init(region, sizeof(region));
    ArenaScope scope;
    scope.begin(&a, 0);
    {
        CommandList list(device, &scope);
        RenderPass* pass = list.begin_pass(0, nullptr, 0, nullptr, default_depth, nullptr, nullptr);
        ClearDesc c{};
        c.depth_op = 2;
        c.depth = 1.0f;
        c.stencil_op = 2;
        const ClearValues* clear = encode_clear_values(&scope, c);
        if (pass && clear) device->immediate->begin_pass(*pass, clear);
    }
    scope.end();
}

FwRenderBridge::~FwRenderBridge() {
    glyph_atlas.reset();  // its texture goes while the device is known to be there
    if (device) {
        // Destroys an open recorder without flushing, so draws still waiting are discarded, not
        // submitted.
        if (recorder_holder_ && recorder_holder_->list) destroy_recorder(&recorder_holder_->list);
        recorder = nullptr;
        for (FwConstantBufferPool& p : pools) p.release(device);
        device->destroy_texture(default_depth);
        device->destroy_constant_buffer(view_constants);
        for (QuadSetup& q : quads)
            if (q.vertices) device->destroy_buffer(q.vertices);
        draw_count = 0;
        delete index_stream;
        delete vertex_stream;
    }
    name_release_and_clear(layer_name_);
    // Last, because the state blocks and vertex input records live in this arena.
    arena_.end();
}

void FwRenderBridge::set_layer_name(const char* name) {
    // The new name is interned before the old one is released, so setting the same name again does
    // not drop its last reference in between.
    NameHandle* n = StringPool::instance().intern(name ? name : kFwDefaultLayerName);
    name_release(layer_name_);
    layer_name_ = n;
}

// ---- resources ------------------------------------------------------------------------------------

FwRenderTarget* FwRenderBridge::create_render_target(const char* name, int32_t width, int32_t height) {
    if (!device) return nullptr;
    const FixedName128 n = fixed_name(name);
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    const TextureHandle colour = device->create_texture(n, 0x83, w, h, 1, 1, 0, nullptr, kNoTexture, nullptr);
    const TextureHandle depth = device->create_texture(n, 0x282, w, h, 1, 1, 29, nullptr, kNoTexture, nullptr);
    // New textures have no defined contents, so they are cleared once here through a temporary
    // pass. If one of the two could not be made, the pass is begun with the other alone.
    if (device->immediate && (colour || depth)) {
        alignas(16) unsigned char region[1024];
        Arena a;
        a.init(region, sizeof(region));
        ArenaScope scope;
        scope.begin(&a, 0);
        {
            CommandList list(device, &scope);
            RenderPass* pass = list.begin_pass(0, nullptr, colour ? 1 : 0, &colour, depth, nullptr, nullptr);
            ClearDesc c{};
            c.colour_op = 2;
            c.depth_op = 2;
            c.depth = 1.0f;
            c.stencil_op = 2;
            const ClearValues* clear = encode_clear_values(&scope, c);
            if (pass && clear) device->immediate->begin_pass(*pass, clear);
        }
        scope.end();
    }
    // From here the proxies own the textures. The target holds its own references, so the releases
    // below drop those from creation; if no target was made, they free proxy and texture together.
    // A texture whose proxy failed has no owner and is destroyed directly.
    FwNamedProxy* cp = fw_new<FwNamedProxy>(n.chars, device, colour, uint8_t{0}, true);
    FwNamedProxy* dp = fw_new<FwNamedProxy>(n.chars, device, depth, uint8_t{0}, true);
    FwRenderTarget* target = (cp && dp) ? fw_new<FwRenderTarget>(cp, dp) : nullptr;
    if (cp) cp->release();
    else if (colour) device->destroy_texture(colour);
    if (dp) dp->release();
    else if (depth) device->destroy_texture(depth);
    return target;
}

FwRenderTarget* FwRenderBridge::create_render_target_over(const char* name, FwRenderTarget* like) {
    if (!device || !like) return nullptr;
    const TextureInfo info = device->texture_info(fw_proxy_handle(like->colour.get()));
    const FixedName128 n = fixed_name(name);
    // A depth or mip count of 0 in the description is raised to 1 for creation. Unlike in
    // create_render_target, the new colour texture is not cleared.
    const TextureHandle colour = device->create_texture(n, info.flags, info.width, info.height, info.depth ? info.depth : 1,
                                                        info.mips ? info.mips : 1, info.format, nullptr, kNoTexture, nullptr);
    FwNamedProxy* cp = fw_new<FwNamedProxy>(n.chars, device, colour, uint8_t{0}, true);
    if (!cp) {
        device->destroy_texture(colour);
        return nullptr;
    }
    FwRenderTarget* target = fw_new<FwRenderTarget>(cp, like->depth.get());
    cp->release();
    return target;
}

FwNamedProxy* FwRenderBridge::create_texture(const char* name, int32_t width, int32_t height, int32_t mips, bool alternate) {
    if (!device) return nullptr;
    const FixedName128 n = fixed_name(name);
    const TextureHandle h = device->create_texture(n, 0x10000002, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                   1, static_cast<uint32_t>(mips > 0 ? mips : 1), alternate ? 36 : 0,
                                                   nullptr, kNoTexture, nullptr);
    FwNamedProxy* p = fw_new<FwNamedProxy>(n.chars, device, h, uint8_t{0}, true);
    if (!p && h) device->destroy_texture(h);
    return p;
}

void FwRenderBridge::update_texture(FwNamedProxy* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                    const void* pixels) {
    if (!device || !texture || !pixels || width <= 0 || height <= 0 || !device->immediate) return;
    const TextureHandle dst = texture->texture_handle();
    const TextureInfo info = device->texture_info(dst);
    // An update reaching outside the texture is refused whole, not clipped: 10 pixels at x = 250
    // in a texture 256 wide end at 260, so nothing is copied.
    if (!dst || x < 0 || y < 0 || static_cast<uint32_t>(x + width) > info.width || static_cast<uint32_t>(y + height) > info.height)
        return;
    const TextureHandle tmp = device->create_texture(fixed_name("ui_upload"), 6, static_cast<uint32_t>(width),
                                                     static_cast<uint32_t>(height), 1, 1, info.format, pixels, kNoTexture, nullptr);
    if (!tmp) return;
    RenderContext& ctx = *device->immediate;
    // The copy goes to the immediate context now, ahead of draws still waiting in `draws`. Draws
    // recorded earlier in the open pass therefore see the new pixels when they are replayed.
    ctx.copy_texture_region(dst, 0, tmp, 0, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    // The temporary texture has to outlive the copy just recorded, so its release is queued; it is
    // destroyed at once only if the queue refuses it.
    if (!ctx.queue_release(tmp)) device->destroy_texture(tmp);
    ctx.work_recorded = 1;
}

// ---- frames and passes ----------------------------------------------------------------------------

void FwRenderBridge::begin_frame() {
    // Forgets which kinds were written, so that a key equal to last frame's still causes an
    // upload. Without this a draw would bind a buffer that the recycling below has put up for
    // reuse.
    written_kinds = 0;
    frame_number = device ? device->frame() : 0;
    for (FwConstantBufferPool& p : pools) p.recycle(frame_number);
}

// Does nothing when a recorder is open, so callers may use it before every draw. It needs both a
// frame arena and a pass.
bool FwRenderBridge::open_recorder() {
    if (recorder) return true;
    if (!frame_arena || !current_pass) return false;
    // The holder sits in the arena too, giving the cleanup a stable address to look at. After
    // flush has destroyed the recorder the holder remains with a null list, and the cleanup finds
    // nothing to do.
    auto* holder = static_cast<RecorderHolder*>(frame_arena->allocate(sizeof(RecorderHolder), 8));
    void* memory = frame_arena->allocate(sizeof(CommandList), alignof(CommandList));
    if (!holder || !memory) return false;
    holder->list = new (memory) CommandList(device, frame_arena);
    frame_arena->add_cleanup(&holder->list, destroy_recorder);
    recorder_holder_ = holder;
    recorder = holder->list;
    return true;
}

// Closes the recorder first, then replays the stored commands, which stay readable because they
// lie in the frame arena. `current_pass` is kept, so recording can resume in the same pass.
// Without a pass or an immediate context the waiting draws are dropped.
void FwRenderBridge::flush() {
    if (recorder) {
        recorder->finish_and_reset();
        destroy_recorder(&recorder_holder_->list);
        recorder = nullptr;
        recorder_holder_ = nullptr;
    }
    if (draw_count && current_pass && device && device->immediate) {
        // A pass may be submitted in several pieces, so it is entered again with values meant to
        // keep what the earlier pieces drew.
        static const ClearValues kKeepEverything{0, 0xFF, 0, 0};
        RenderContext& ctx = *device->immediate;
        ctx.begin_pass(*current_pass, &kKeepEverything);
        for (int32_t i = 0; i < draw_count; ++i)
            if (draws[i]) ctx.apply_state_key(draws[i]);
    }
    draw_count = 0;
}

void FwRenderBridge::set_render_target(FwRenderTarget* target) {
    // Must come before `current_pass` changes, or the waiting draws would be replayed into the new
    // target.
    flush();
    current_pass = nullptr;
    if (!device || !frame_arena) return;
    TextureHandle colour = back_buffer, depth = default_depth;
    if (target) {
        colour = fw_proxy_handle(target->colour.get());
        depth = fw_proxy_handle(target->depth.get());
    }
    bound_colour = colour;
    bound_depth = depth;
    PassViewport viewport{0, static_cast<uint16_t>(device->width), 0, static_cast<uint16_t>(device->height), 0.0f, 1.0f};
    const RenderContext* ctx = device->immediate;
    if (ctx && ctx->back_buffer_viewport_active) {
        // Going through a signed integer drops the fraction: 10.7 becomes 10.
        viewport.x = static_cast<uint16_t>(static_cast<int32_t>(ctx->back_buffer_viewport.top_left_x));
        viewport.width = static_cast<uint16_t>(static_cast<int32_t>(ctx->back_buffer_viewport.width));
        viewport.y = static_cast<uint16_t>(static_cast<int32_t>(ctx->back_buffer_viewport.top_left_y));
        viewport.height = static_cast<uint16_t>(static_cast<int32_t>(ctx->back_buffer_viewport.height));
    }
    CommandList list(device, frame_arena);
    // The viewport is passed for the back buffer alone; a render target gets null. The list is
    // needed just to build the pass, which must stay valid in the frame arena until the last flush
    // that uses it.
    current_pass = list.begin_pass(0, nullptr, colour ? 1 : 0, &colour, depth, target ? nullptr : &viewport, nullptr);
    open_recorder();
}

// The pass stays current, so a later batch reopens a recorder and continues in it. After
// end_pass_and_forget batches are dropped until set_render_target is called again.
void FwRenderBridge::end_pass() { flush(); }

void FwRenderBridge::end_pass_and_forget() {
    flush();
    current_pass = nullptr;
}

void FwRenderBridge::record(const uint8_t* command) {
    if (draw_count >= draw_capacity) {
        // A full pass is submitted and recording goes on in the same pass.
        flush();
        if (!open_recorder()) return;
    }
    // `command` was built before a possible flush above, by the recorder that flush destroyed. It
    // remains in the frame arena and becomes entry 0 of the next piece.
    draws[draw_count++] = command;
}

void FwRenderBridge::set_clip_rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t target_height) {
    if (!frame_arena) return;
    RenderStateDesc desc{};
    desc.presence = kPresenceScissor;
    // The edges are summed in 64 bits (a script sizes the boxes clips come from) and held to what
    // the 16-bit scissor words can say.
    const auto edge = [](int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, INT16_MIN, UINT16_MAX)); };
    // Order is left, top, right, bottom, with y turned to run downwards. For x 10, y 50, size 200
    // x 100 and target height 600 this gives 10, 450, 210, 550. A negative edge keeps its 16-bit
    // pattern, so -5 is stored as 65531.
    desc.scissor = ScissorRect{edge(x), edge(int64_t{target_height} - y - height), edge(int64_t{x} + width),
                               edge(int64_t{target_height} - y)};
    // Stays in force for the following batches until clear_scissor or the next clip, even if the
    // stencil reset below cannot be recorded.
    scissor_block = RenderStateBlock::create_from_desc(frame_arena, desc);
    if (!open_recorder()) {
        ++dropped_draws;
        return;
    }
    // Resets the stencil to 0 inside the rectangle: the first quad with always-pass, write-zero.
    const RenderStateBlock* blocks[3] = {quads[0].block, depth_blocks[4], scissor_block};
    // Two triangles with stencil reference 0. The quad spans the whole target and the scissor
    // block limits it to the clip, so masks built inside the rectangle are lost and must be drawn
    // again.
    DrawDesc draw{2, 0, 0, kNoBuffer, 0, 1, kDrawNonIndexed, kPrimitiveTriangleList};
    record(recorder->add_draw_blocks(draw, 3, blocks));
}

// Draws locate their data through the stream's `last_offset`, read while recording. Map, fill,
// unmap and draw_batch must therefore run in that order, before the next map; batches already
// recorded keep their offsets.
void* FwRenderBridge::map_vertices(uint32_t bytes) {
    if (!vertex_stream || !device->immediate) return nullptr;
    return vertex_stream->reserve(*device->immediate, bytes);
}
void FwRenderBridge::unmap_vertices() {
    if (vertex_stream && device->immediate) vertex_stream->unmap(*device->immediate);
}
void* FwRenderBridge::map_indices(uint32_t bytes) {
    if (!index_stream || !device->immediate) return nullptr;
    return index_stream->reserve(*device->immediate, bytes);
}
void FwRenderBridge::unmap_indices() {
    if (index_stream && device->immediate) index_stream->unmap(*device->immediate);
}

bool FwRenderBridge::upload(FwConstantBufferPool& pool, const void* data, uint32_t size, uint32_t offset) {
    ConstantBufferHandle h = pool.take(frame_number);
    if (!h) {
        // Every buffer of the pool was written this frame: the draws recorded so far are
        // submitted, after which no recorded draw reads the pool's buffers, and they are written
        // again (each upload maps its buffer anew, discarding what the device read).
        flush();
        // Only this pool is emptied. Buffers of other kinds just written for the same batch stay
        // in flight and cannot be handed out again under it.
        pool.reclaim();
        ++pool_flushes;
        h = pool.take(frame_number);
    }
    if (!h) {
        // A pool without buffers (the device made none): the rest of the frame is not drawn.
        if (!pool_reported) {
            pool_reported = true;
            // The subtraction yields the kind's index, so `pool` has to be an element of `pools`.
            engine_report_error("interface: the render bridge's %s constant buffers could not be made: nothing more "
                                "is drawn this frame", kFwConstantBufferNames[&pool - pools]);
        }
        return false;
    }
    ConstantBufferRecord* r = device->constant_buffer(h);
    if (!r) return true;
    // Cuts the write to what fits: 300 bytes at offset 16 of a 272-byte buffer copy 256. Bytes
    // outside the range keep what this buffer held at its last use.
    const uint32_t n = offset < r->size ? std::min(size, r->size - offset) : 0;
    if (n) std::memcpy(r->shadow() + offset, data, n);
    if (device->immediate) device->immediate->upload_constant_buffer(h);
    return true;
}

// Uploads the kinds whose key changed. Keys alone are compared, never the data, so a caller that
// alters values must also alter the key or the old constants stay bound.
bool FwRenderBridge::update_constants(const FwRenderBatch& b) {
    // A kind is written again at its first use in a frame: the buffer it was last written to went
    // back to the free stack when the frame began.
    auto changed = [&](int kind, uint32_t key, uint32_t& last) {
        const uint8_t bit = static_cast<uint8_t>(1u << kind);
        if ((written_kinds & bit) && key == last) return false;
        written_kinds |= bit;
        last = key;
        return true;
    };
    // In the lines below upload stands before `&& ok`, so a failure of one kind does not keep the
    // later kinds from being written.
    bool ok = true;
    if (b.transform && changed(0, b.transform_key, last_transform_key)) ok = upload(pools[0], b.transform, 64, 0) && ok;
    if (b.colour || b.colour_pair || b.int_parameter) {
        if (changed(1, b.colour_key ^ b.colour_pair_key ^ b.int_key, last_colour_key)) {
            // Parts the batch does not give keep their values from earlier batches. The complete
            // block is sent each time, because a buffer fresh from the pool does not hold them:
            // colour at byte 0, the pair at 16, the integer at 48.
            if (b.colour) std::memcpy(colour_values, b.colour, 16);
            if (b.colour_pair) std::memcpy(colour_values + 4, b.colour_pair, 32);
            if (b.int_parameter) int_value = *b.int_parameter;
            alignas(16) uint8_t block[52];
            std::memcpy(block, colour_values, 48);
            std::memcpy(block + 48, &int_value, 4);
            ok = upload(pools[1], block, sizeof(block), 0) && ok;
        }
    }
    // Texture 3 decides the size when present, otherwise texture 2; with neither, the size
    // constants stay as they were.
    const FwNamedProxy* sized = b.textures[3].proxy ? b.textures[3].proxy : b.textures[2].proxy;
    if (sized) {
        const int32_t w = sized->width(), h = sized->height();
        // The key packs both dimensions, width in the upper half: 256 x 128 gives 0x01000080.
        if (changed(2, (static_cast<uint32_t>(w) << 16) | static_cast<uint32_t>(h & 0xFFFF), last_size_key)) {
            const float v[4] = {static_cast<float>(w), static_cast<float>(h), w ? 1.0f / static_cast<float>(w) : 0.0f,
                                h ? 1.0f / static_cast<float>(h) : 0.0f};
            ok = upload(pools[2], v, 16, 0) && ok;
        }
    }
    // Each parameter takes 4 bytes after a 16-byte head, so 64 of them fill the fallback buffer of
    // 272 bytes.
    if (b.parameter_count && b.parameters && changed(3, b.parameter_key, last_parameter_key))
        ok = upload(pools[3], b.parameters, 4 * b.parameter_count, 16) && ok;
    return ok;
}

void FwRenderBridge::draw_batch(const FwRenderBatch& b) {
    if (!device || !open_recorder()) {
        ++dropped_draws;
        return;
    }
    // Constants that could not be written, or a pass submitted for want of buffers whose
    // recording cannot go on, leave the batch undrawn.
    if (!update_constants(b) || !open_recorder()) {
        ++dropped_draws;
        return;
    }

    const uint8_t selector = fw_program_of_selector(b.program);
    const ProgramEntry& program = programs[selector];
    auto* vi = static_cast<uint8_t*>(frame_arena->allocate(sizeof(VertexInputDesc) + 8, 8));
    if (!vi) {
        ++dropped_draws;
        return;
    }
    const VertexInputDesc head{program.vertex_format, (index_stream ? index_stream->buffer : kNoBuffer).value, 1, 0};
    std::memcpy(vi, &head, sizeof(head));
    // The batch's offset is relative to the last mapped range, so the stream's position is added
    // and frozen into the record.
    const uint32_t offset = (vertex_stream ? vertex_stream->last_offset : 0) + b.vertex_offset;
    const uint16_t handle = vertex_stream ? vertex_stream->buffer.value : uint16_t{0};
    std::memcpy(vi + 8, &offset, 4);
    std::memcpy(vi + 12, &handle, 2);
    vi[14] = static_cast<uint8_t>(kFwVertexStride);

    RenderStateDesc desc{};
    desc.presence = kPresenceTechnique | kPresenceBindings;
    desc.technique_arg = static_cast<int32_t>(program.program);
    draw_bindings_reset(desc.bindings);
    desc.bindings.vertex_input = reinterpret_cast<const VertexInputDesc*>(vi);
    desc.bindings.constant_buffer_mask = 0xF;
    // Binds all four kinds even when the batch supplied fewer; the others use the buffer last
    // taken, or the template before any was.
    for (int32_t k = 0; k < 4; ++k) desc.bindings.constant_buffers[k] = pools[k].current.value;
    uint32_t variant = 0;
    const FwNamedProxy* first = b.textures[0].proxy;
    if (back_buffer_blend) {
        const bool to_back = bound_colour == back_buffer;
        const bool srgb = first && first->srgb();
        // Bit 0x40 stands for drawing to the back buffer and bit 0x80 for an sRGB first texture,
        // so both together give 0xC0. With `back_buffer_blend` off the variant stays 0 and no
        // feature bits are sent.
        variant = to_back ? (srgb ? 0xC0u : 0x40u) : (srgb ? 0x80u : 0u);
    }
    if (variant) {
        desc.presence |= kPresenceFeatureBits;
        desc.feature_bits = {variant, variant};
    }
    for (uint32_t i = 0; i < 5; ++i) {
        if (!b.textures[i].proxy) continue;
        desc.bindings.resource_sets[i] = static_cast<uint16_t>(b.textures[i].proxy->texture_handle().value | 0x4000);
        desc.bindings.resource_set_mask |= static_cast<uint8_t>(1u << i);
    }
    const RenderStateBlock* state = RenderStateBlock::create_from_desc(frame_arena, desc);

    const uint32_t stencil_mode = (b.flags >> kFwBatchStencilShift) & 3u;
    const uint32_t blend_mode = (b.flags >> kFwBatchBlendShift) & 3u;
    // Room for exactly 11 blocks: state, rasterizer, blend, depth, five samplers, technique and
    // scissor. A new kind of block needs a larger array.
    const RenderStateBlock* blocks[11];
    uint32_t n = 0;
    blocks[n++] = state;
    blocks[n++] = rasterizer_blocks[(b.flags & kFwBatchWireframe) ? 1 : 0];
    // Blend value 3 is held to 2, because entry 3 is the no-writes state. Flags 0x16 pick colour
    // writes, blend 1 (premultiplied) and, in the next line, stencil 1 (equal).
    blocks[n++] = (b.flags & kFwBatchColourWrites) ? blend_blocks[std::min(blend_mode, 2u)] : blend_blocks[3];
    blocks[n++] = depth_blocks[stencil_mode];
    for (uint32_t stage = 0; stage < 5; ++stage)
        blocks[n++] = sampler_grid[stage][fw_sampler_slot(b.textures[stage].sampler_key)];
    const ShaderLibrary* lib = library();
    const int32_t record_index = program_records[selector];
    const ShaderTechnique* technique = lib && record_index >= 0 ? lib->technique(static_cast<uint32_t>(record_index)) : nullptr;
    blocks[n++] = technique ? technique->block() : nullptr;
    blocks[n++] = scissor_block;

    // The stream position is in bytes and indices take 2 each: position 600 with first index 6
    // starts at index 306. The count below is in whole triangles, so 7 indices draw 2.
    const uint32_t index_base = index_stream ? index_stream->last_offset / 2 : 0;
    DrawDesc draw{b.index_count / 3, 0, index_base + b.first_index, kNoBuffer, stencil_mode ? b.stencil_ref : uint8_t{0},
                  static_cast<uint8_t>(stencil_mode ? 1 : 0), kDrawIndexed, kPrimitiveTriangleList};
    // A batch whose program is missing records an empty entry, which the flush skips.
    record(recorder->add_draw_blocks(draw, n, blocks));
}
