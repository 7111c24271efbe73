/*
 * Two GPU texture jobs built on one helper that records and runs a single draw of a strip. Cutting
 * a region first maps script coordinates to texels, then either copies the whole resource or
 * resamples into a temporary render target that is copied into the result and destroyed. The pass
 * into a target samples one or two sources, with optional rectangle, scissor, blending and clear.
 * A null scope puts the recorded objects on the engine heap, to be freed here once the draw has
 * run, while a scope keeps them for the caller.
 */
#include "game/data/rig/texture_region.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/fullscreen_resources.h"
#include "render/render_views.h"
#include "render/shader_library.h"
#include "script/binding/heap.h"
#include "script/binding/saturating_cast.h"

namespace {

// Or'ed into a texture handle to form a resource_sets entry. Entries are 16 bits wide, so the
// handle and this bit have to fit together in them.
constexpr uint16_t kSingleResource = 0x4000;

// A strip of two triangles over the target (the program makes the corners from the vertex ids).
constexpr DrawDesc kQuadDraw{2, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleStrip};

FixedName128 fixed_name(const char* text) {
    FixedName128 n;
    FixedName128::assign(&n, text);
    return n;
}

// Records the one draw of `blocks` into a pass on `colour` and runs it on the context. Returns the
// pass record when it lives on in the scope, else null.
RenderPass* run_single_draw(RenderContext& context, ArenaScope* scope, uint8_t kind, TextureHandle colour,
                     const PassViewport* viewport, uint32_t count, const RenderStateBlock* const* blocks,
                     const ClearValues* clear) {
    // With a null scope the command and the pass come from the engine heap, which is why they are
    // freed below. A pass that could not be made skips the command too, as there is nothing to
    // draw into.
    CommandList recording(context.owner, scope);
    RenderPass* pass = recording.begin_pass(kind, nullptr, colour ? 1 : 0, &colour, kNoTexture, viewport, nullptr);
    uint8_t* command = recording.add_draw_blocks(kQuadDraw, count, blocks);
    if (pass) {
        context.begin_pass(*pass, clear);
        if (command) context.apply_state_key(command);
    }
    // The stream records the command points to live until the recording is finished and freed.
    CommandList::free_finished(recording.finish());
    // This has to follow the free of the finished recording, and the context must be done with
    // both objects. Nothing is left to hand back, so a caller without a scope gets null even when
    // the draw ran.
    if (!scope) {
        engine_heap().free(command);
        engine_heap().free(pass);
        return nullptr;
    }
    return pass;
}

}  // namespace

// Scales inclusive corners from the reference size rw by rh to the texture's w by h, adding a half
// to round. With w = rw = 512, corners 100 and 199 stay as they are and give a width of 199 - 100
// + 1 = 100. The function divides by rw and rh unchecked, so the caller rules out zero first.
TextureRegionPixels texture_region_pixels(uint32_t w, uint32_t h, int32_t rw, int32_t rh, int32_t x0, int32_t x1,
                                          int32_t y0, int32_t y1) {
    const float sx = static_cast<float>(w) / static_cast<float>(rw);
    const float sy = static_cast<float>(h) / static_cast<float>(rh);
    const float k = TextureRegionTools::kRoundingConstant;
    // A script's region may lie anywhere in the int range: its scaled corners and its sizes
    // saturate (the copy refuses sizes past 65,535 and below 1).
    TextureRegionPixels p;
    p.x0 = saturating_cast<int32_t>(static_cast<float>(x0) * sx + k);
    p.y0 = saturating_cast<int32_t>(static_cast<float>(y0) * sy + k);
    p.x1 = saturating_cast<int32_t>(static_cast<float>(x1) * sx + k);
    p.y1 = saturating_cast<int32_t>(static_cast<float>(y1) * sy + k);
    // The size is worked out in 64 bits because saturated corners can lie 4,294,967,295 apart, and
    // adding 1 to that overflows 32 bits. The clamp turns it into 2,147,483,647, which the copy
    // then refuses as too large.
    const int64_t width = int64_t{p.x1} - p.x0 + 1, height = int64_t{p.y1} - p.y0 + 1;
    p.width = static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
    p.height = static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
    return p;
}

void copy_texture_region(TextureCopyRef* out, RenderContext& context, TextureHandle texture, int32_t rw, int32_t rh,
                         int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t dw, int32_t dh) {
    RenderDevice* device = context.owner;
    *out = TextureCopyRef{device, kNoTexture, device->release_frame(), 0};
    const TextureInfo info = device->texture_info(texture);
    // Guards the divisions in the mapping and in the constants below. The result was filled in
    // before this test, so each early return from here leaves a valid device and frame stamp
    // behind.
    if (info.width == 0 || info.height == 0 || rw <= 0 || rh <= 0) return;
    const TextureRegionPixels p = texture_region_pixels(info.width, info.height, rw, rh, x0, x1, y0, y1);
    if (p.width <= 0 || p.height <= 0 || p.width > 0xFFFF || p.height > 0xFFFF) return;
    const uint32_t w = static_cast<uint32_t>(p.width), v = static_cast<uint32_t>(p.height);
    const TextureHandle a = device->create_texture(fixed_name(TextureRegionTools::kCopyName), TextureRegionTools::kCopyFlags,
                                                   w, v, 1, 1, info.format, nullptr, kNoTexture, nullptr);
    if (!a) return;
    out->handle = a;
    // The resource copy moves whole textures, so it serves only when the region starts at the
    // origin, covers the full size and asks for no change from the reference size.
    if (p.x0 == 0 && p.y0 == 0 && dw == rw && dh == rh && w == info.width && v == info.height) {
        context.copy_resource(a, texture);
        return;
    }
    const TextureHandle b =
        device->create_texture(fixed_name(TextureRegionTools::kStageName), kTextureRenderTarget, w, v, 1, 1, 0, nullptr, kNoTexture, nullptr);
    if (!b) return;
    const float fw = static_cast<float>(info.width), fh = static_cast<float>(info.height);
    const float e = TextureRegionTools::kEdgeConstant;
    // The first four floats are the region's origin and size as fractions of the texture, the next
    // four the scale and limit, and the rest stay zero. For a texture 1024 wide, a region at 256
    // that is 512 wide gives 0.25 and 0.5.
    float region[TextureRegionTools::kRegionBufferSize / 4] = {};
    const float r[4] = {static_cast<float>(p.x0) / fw, static_cast<float>(p.y0) / fh, static_cast<float>(w) / fw,
                        static_cast<float>(v) / fh};
    const float whole[4] = {1, 1, 1, 1};
    // The last two values are the centre of the final texel, for a width of 1024 it is 1 - 0.5 /
    // 1024, about 0.9995. They are used only when the requested size differs from the reference
    // size.
    const float clamp[4] = {static_cast<float>(dw) / fw, static_cast<float>(dh) / fh, 1 - e / fw, 1 - e / fh};
    std::memcpy(region, r, 16);
    std::memcpy(region + 4, dw == rw && dh == rh ? whole : clamp, 16);
    const ConstantBufferHandle cb = device->create_constant_buffer(fixed_name(TextureRegionTools::kResampleProgram), region,
                                                                   TextureRegionTools::kRegionBufferSize, 4, kNoConstantBuffer);
    RenderStateBuilder builder{nullptr, device, {}};
    DepthStencilDesc depth{};
    depth.depth_func = 7;  // always; test and writes off
    DrawBindings bindings{};
    draw_bindings_reset(bindings);
    bindings.resource_set_mask = 1;
    bindings.resource_sets[0] = static_cast<uint16_t>(texture.value | kSingleResource);
    if (cb) {
        bindings.constant_buffer_mask = 1;
        bindings.constant_buffers[0] = cb.value;
    }
    RenderStateBlock* block = RenderStateBlock::create(
        nullptr, static_cast<int32_t>(device->find_program(library_name_hash(TextureRegionTools::kResampleProgram))), 0,
        builder.depth_stencil_id(depth), builder.rasterizer_id(RasterizerDesc{2, 2, 0, 0, 0, 0}), nullptr, nullptr, &bindings);
    if (block) {
        const RenderStateBlock* blocks[1] = {block};
        run_single_draw(context, nullptr, 0, b, nullptr, 1, blocks, nullptr);
        engine_heap().free(block);
    }
    context.copy_resource(a, b);
    device->destroy_texture(b);
    if (cb) device->destroy_constant_buffer(cb);
}

RenderPass* render_pass_to_texture(RenderContext& context, ArenaScope* scope, TextureHandle target, TextureHandle source,
                            TextureHandle second, const BlendDesc& blend, const ClearDesc* clear, const PassRect* rect,
                            const PassViewport* viewport, const ScissorRect* scissor, uint8_t flag) {
    RenderDevice* device = context.owner;
    const TextureInfo info = device->texture_info(source);
    // One number serves as both pass kind and source slot. The second texture sits in slot 2, so
    // it collides with neither choice: a depth source with a second texture gives the mask 2 | 4 =
    // 6.
    const uint8_t slot = texture_region_depth_format(info.format) ? 1 : 0;
    RenderStateDesc desc{};
    desc.presence = kPresenceBlend | kPresenceBindings;
    desc.blend_id = device->get_blend_state(blend);
    draw_bindings_reset(desc.bindings);
    desc.bindings.resource_set_mask = static_cast<uint8_t>(1u << slot);
    desc.bindings.resource_sets[slot] = static_cast<uint16_t>(source.value | kSingleResource);
    if (scissor) {
        desc.presence |= kPresenceScissor;
        desc.scissor = *scissor;
    }
    if (second) {
        desc.bindings.resource_set_mask |= 1u << 2;
        desc.bindings.resource_sets[2] = static_cast<uint16_t>(second.value | kSingleResource);
    }
    const FullscreenResources* shared = g_fullscreen_state;
    if (rect && info.width && info.height) {
        const float w = static_cast<float>(info.width), h = static_cast<float>(info.height);
        ViewParams view;
        // The rectangle counts y from the top and the view from the bottom, so y is flipped. In a
        // source 100 high, y 10 with height 30 starts at 1 - (0.1 + 0.3) = 0.6 and reaches 0.9.
        ViewParams::make_ortho_rect(&view, rect->x / w, 1.0f - (rect->y / h + rect->height / h), rect->width / w,
                                    rect->height / h);
        const float c = TextureRegionTools::kRoundingConstant, d = TextureRegionTools::kEdgeConstant;
        const float bounds[4] = {c / w, c / h, (rect->x + rect->width - d) / w, (rect->y + rect->height - d) / h};
        // Overwrites bytes 192 to 207 of the view, so it must come after the view is made and
        // before the upload.
        std::memcpy(reinterpret_cast<uint8_t*>(&view) + 192, bounds, 16);
        if (shared && shared->view) {
            context.update_constant_buffer(shared->view, &view, sizeof(view));
            desc.bindings.constant_buffer_mask = 1;
            desc.bindings.constant_buffers[0] = shared->view.value;
        }
    }
    // Bits add up by case: blending with flag 0, a second texture and a rectangle give 16 + 4 + 2
    // = 22. With no bit set, the feature part is left out of the block altogether.
    uint32_t m = 0;
    if (blend.blend_enable && flag == 0) m |= 16;
    if (second) m |= 4;
    if (rect) m |= 2;
    if (m) {
        desc.presence |= kPresenceFeatureBits;
        desc.feature_bits = FeatureBits{m, m};
    }
    RenderStateBlock* block = RenderStateBlock::create_from_desc(scope, desc);
    if (!block) return nullptr;
    // The draw's own block comes first, then the shared state and the global default where they
    // exist, so n is 1 to 3.
    const RenderStateBlock* blocks[3];
    uint32_t n = 0;
    blocks[n++] = block;
    if (shared && shared->state) blocks[n++] = shared->state;
    if (g_render_system.global_default_block) blocks[n++] = g_render_system.global_default_block;
    const ClearValues* clear_values = clear ? encode_clear_values(scope, *clear) : nullptr;
    RenderPass* pass = run_single_draw(context, scope, slot, target, viewport, n, blocks, clear_values);
    if (!scope) {
        engine_heap().free(block);
        engine_heap().free(const_cast<ClearValues*>(clear_values));
    }
    return pass;
}
