/*
 * Draws a full-screen pass that is recorded once and needs only fresh data each frame. init looks
 * up the technique, makes a constant block and a resource set, and turns them into a stored draw,
 * a finished list and a pass description; run writes the alpha and the source's slot, then begins
 * the pass and applies the draw. The destructor frees only the recorded memory; release gives back
 * what needs a device and has to be called separately.
 */
#include "render/tinted_pass.h"

#include <cstring>

#include "script/binding/heap.h"

TintedFullscreenPass::TintedFullscreenPass() {
    constants.clear();
    resources = ResourceSetBinding{nullptr, nullptr, kNoResourceSet, 0};
    list = nullptr;
    draw = nullptr;
    pass = nullptr;
    source = kNoTexture;
}

TintedFullscreenPass::~TintedFullscreenPass() {
    if (draw) engine_heap().free(draw);
    if (pass) engine_heap().free(pass);
    CommandList::free_finished(list);
}

void TintedFullscreenPass::release(RenderDevice* device) {
    constants.release(device);
    resources.release(device);
}

void TintedFullscreenPass::init(RenderDevice* device, TextureHandle target, TextureHandle source_texture) {
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    const int32_t technique = lib ? lib->find_technique(kTechniqueName) : -1;
    const ShaderTechnique* t = technique >= 0 ? lib->technique(static_cast<uint32_t>(technique)) : nullptr;
    const uint64_t technique_key = t && t->block() ? t->block()->key : 0;
    resources.init(device, ShaderLibrary::find_resource_slot(kResourceGroupName, technique, 0));
    constants.create(device, ShaderLibrary::find_constant_buffer(device, kConstantBufferName, technique, 0), 0, nullptr);
    source = source_texture;

    // The technique's state plus one constant buffer and one resource set.
    DrawBindings b{};
    constants.bind_to(b);
    resources.bind_to(b);
    // The block is only input to the recording below and is freed at the end of init; draw and
    // list stay for later runs.
    RenderStateBlock* block = RenderStateBlock::create(nullptr, static_cast<int32_t>(kKeyProgram.get(technique_key)), 0, 0, 0,
                                                       nullptr, nullptr, &b);

    pass = CommandList::alloc_pass(nullptr);
    if (pass) {
        pass->bindings = device->default_state;
        pass->kind = 3;
        // Without a target the pass has no colour output: both counts and the format entry are 0.
        pass->colour_count = pass->colour_count_again = target ? 1 : 0;
        pass->depth_format = 255;
        pass->colours[0] = target;
        const TextureEntry* e = target ? device->texture(target) : nullptr;
        pass->colour_formats[0] = e ? static_cast<uint8_t>(e->format) : 0;
    }

    CommandList recording(device, nullptr);
    const RenderStateBlock* blocks[] = {block};
    const DrawDesc full_screen{1, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList};
    draw = block ? recording.add_draw_blocks(full_screen, 1, blocks) : nullptr;
    list = recording.finish();
    engine_heap().free(block);
}

void TintedFullscreenPass::run(RenderContext& ctx, float alpha) {
    // The tint is four floats, 16 bytes, so a smaller block is neither written nor uploaded.
    if (constants.data && constants.size >= 16) {
        const float tint[4] = {1.0f, 1.0f, 1.0f, alpha};
        std::memcpy(constants.data, tint, sizeof(tint));
        ctx.upload_constant_buffer(constants.handle);
    }
    if (resources.handles && resources.count) {
        // The slot is looked up on each run, so a change to source takes effect at the next one.
        resources.handles[0] = resource_slot(source);
        ctx.update_resource_set(resources.set, resources.count, resources.handles);
    }
    if (pass) ctx.begin_pass(*pass, nullptr);
    if (draw) ctx.apply_state_key(draw);
}
