/*
 * Tracks the targets, rectangle and clear of the next render pass, with the render system's main
 * pass as the fallback. set_targets turns references into handles and arms a default clear;
 * begin_pass and take_clear then turn that state into a pass and its clear values. apply_clear
 * does both at once on a temporary command list and unbinds the targets. The public methods call
 * resolve first, so the main pass may appear after the binding was made.
 */
#include "platform/render/render_target_binding.h"

#include <cstring>

#include "anim/named_resource.h"
#include "script/binding/arena.h"

TextureHandle texture_image_handle(const TextureImage* image) {
    const TextureImageOwner* owner = image->owner;
    // A nonzero cached handle is not enough: the device must still have an entry with a resource
    // for it. Otherwise the lookup goes on to the owner's table, where the default index of -1
    // gives no texture.
    if (image->cached && owner && owner->device) {
        const TextureEntry* e = owner->device->texture(image->cached);
        if (e && e->resource) return image->cached;
    }
    if (!owner || !owner->resources || image->resource_index < 0 || image->resource_index >= owner->resource_count)
        return kNoTexture;
    const NamedResource* resource = owner->resources[image->resource_index];
    if (!resource) return kNoTexture;
    TextureHandle h = kNoTexture;
    return *resource_handle_of(resource, &h);
}

TextureRefHandle texture_ref_handle(const TextureRef& ref) {
    // An image whose texture cannot be found still counts as present, with handle 0, which is why
    // set_targets tests both fields.
    if (!ref.set || !ref.image) return {kNoTexture, 0};
    return {texture_image_handle(ref.image), 1};
}

void RenderTargetBinding::resolve() {
    // The render system is asked only until it has a main pass; from then on this binding keeps
    // that pass, its first colour handle and its size.
    if (main_pass) return;
    main_pass = g_render_system.main_pass;
    if (!main_pass) return;
    main_handle = main_pass->colour_count ? main_pass->colours[0] : kNoTexture;
    const RenderDevice* device = g_render_system.device;
    const TextureInfo info = device && main_handle ? device->texture_info(main_handle) : TextureInfo{};
    full = {0, 0, static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)};
}

void RenderTargetBinding::set_targets(RenderDevice* device, const TextureRef& colour_ref, const TextureRef& depth_ref) {
    // Comes before the sizes below are written, since a resolve that finds the main pass
    // overwrites full.
    resolve();
    const TextureRefHandle c = texture_ref_handle(colour_ref);
    const TextureRefHandle d = texture_ref_handle(depth_ref);
    // A reference whose texture is missing binds no target: the binding then falls back to the
    // main pass instead of making a pass over handle 0.
    colour = c.handle;
    colour_set = c.present && c.handle;
    depth = d.handle;
    depth_set = d.present && d.handle;
    rect_set = 0;
    saved_rect_set = 0;
    // The size comes from the colour target, then the depth target, then the main target. With no
    // texture or no device it is 0 by 0.
    TextureHandle sized = colour_set ? colour : depth;
    if (!sized) sized = main_handle;
    const TextureInfo info = sized && device ? device->texture_info(sized) : TextureInfo{};
    full.width = static_cast<int32_t>(info.width);
    full.height = static_cast<int32_t>(info.height);
    // Arms a clear of colour, depth and stencil to zero, which the next take_clear hands out.
    clear = RenderTargetClear{2, {0, 0, 0, 0}, 2, 0.0f, 1, 2, 0, 1};
}

void RenderTargetBinding::set_rect(int32_t x, int32_t y, int32_t width, int32_t height) {
    resolve();
    // A rectangle equal to the whole target counts as none: on a 256 by 128 target, (0, 0, 256,
    // 128) resets rect_set and begin_pass passes no viewport, while (0, 0, 128, 128) is kept.
    if (x == full.x && y == full.y && width == full.width && height == full.height) {
        rect_set = 0;
        return;
    }
    rect = {x, y, width, height};
    rect_set = 1;
}

RenderPass* RenderTargetBinding::begin_pass(ArenaScope* arena, CommandList* list) {
    resolve();
    (void)arena;  // the pass is allocated in the list's own scope
    if (!colour_set && !depth_set) return main_pass;
    PassViewport viewport{};
    // The viewport lists x, width, y, height, unlike the rectangle's x, y, width, height. Each is
    // narrowed to 16 bits, so values must lie between 0 and 65535.
    if (rect_set)
        viewport = {static_cast<uint16_t>(rect.x), static_cast<uint16_t>(rect.width), static_cast<uint16_t>(rect.y),
                    static_cast<uint16_t>(rect.height), 0.0f, 1.0f};
    const TextureHandle colours[1] = {colour};
    const BindingPair* bindings = main_pass ? static_cast<const BindingPair*>(main_pass->bindings) : nullptr;
    return list->begin_pass(0, bindings, colour_set ? 1 : 0, colours, depth_set ? depth : kNoTexture, rect_set ? &viewport : nullptr,
                            nullptr);
}

ClearValues* RenderTargetBinding::take_clear(ArenaScope* arena) {
    resolve();
    if (!clear.pending) return nullptr;
    ClearDesc d{};
    d.colour_op = static_cast<uint32_t>(clear.colour_kind);
    std::memcpy(d.colour, clear.colour, sizeof(d.colour));
    d.depth_op = static_cast<uint32_t>(clear.depth_kind);
    d.depth = clear.depth;
    d.target_binding = clear.depth_flag;
    d.stencil_op = static_cast<uint32_t>(clear.stencil_kind);
    d.stencil = clear.stencil;
    // One arming gives one clear; later calls return null until set_targets or clear_colour arms
    // it again.
    clear.pending = 0;
    return encode_clear_values(arena, d);
}

void RenderTargetBinding::apply_clear(RenderDevice* renderer) {
    resolve();
    // With no target bound the clear stays pending and nothing is drawn.
    if (!colour_set && !depth_set) return;
    if (clear.pending && renderer && renderer->immediate) {
        alignas(16) unsigned char region[512];
        Arena arena;
        arena.init(region, sizeof(region));
        ArenaScope scope;
        scope.begin(&arena, 0);
        {
            // The inner block destroys the command list before the scope that its allocations come
            // from ends.
            CommandList list(renderer, &scope);
            ClearValues* values = take_clear(&scope);
            RenderPass* pass = begin_pass(&scope, &list);
            if (pass) renderer->immediate->begin_pass(*pass, values);
        }
        scope.end();
    }
    colour_set = 0;
    depth_set = 0;
}

void RenderTargetBinding::clear_colour(RenderDevice* renderer, float red, float green, float blue, float alpha) {
    resolve();
    // With no clear pending, depth and stencil get kind 0, so only colour has the clearing kind 2.
    // A clear already armed by set_targets keeps its depth and stencil parts and changes only its
    // colour.
    if (!clear.pending) {
        clear.depth_kind = 0;
        clear.depth = 0.0f;
        clear.depth_flag = 1;
        clear.stencil_kind = 0;
        clear.stencil = 0;
    }
    clear.colour_kind = 2;
    clear.colour[0] = red;
    clear.colour[1] = green;
    clear.colour[2] = blue;
    clear.colour[3] = alpha;
    clear.pending = 1;
    apply_clear(renderer);
}
