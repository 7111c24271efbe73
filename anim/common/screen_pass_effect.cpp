/*
 * Derives seven shader constants from a view, records one full-screen draw for each of three
 * passes, then replays the draws while rewriting a shared input set between them. The program,
 * constant block and input set that draw binds are looked up by create, so create has to run
 * first; draw returns at once while there is no device. The recorded commands and the state block
 * last for one draw call only. The last part exposes a plain settings struct to scripts.
 */
#include "anim/common/screen_pass_effect.h"

#include <cmath>
#include <cstddef>

#include "render/command_list.h"
#include "render/render_context.h"
#include "render/render_state.h"
#include "render/shader_library.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"

// A target 1080 high with a field of view of pi/2 gives s = 0.5 x 1080 / tan(pi/4) = 540, so
// out[4] is 135 and out[6] is 1/540. Width, height and the two projection terms are divisors and
// must not be zero.
void ScreenPassEffect::compute_constants(const ScreenPassView& view, uint16_t width, uint16_t height, float out[7]) {
    const float s = kK2 * static_cast<float>(height) / std::tan(view_fov(view) * kK1);
    out[0] = 1.0f / view.projection.m[0];
    out[1] = 1.0f / view.projection.m[5];
    out[2] = 1.0f / static_cast<float>(width);
    out[3] = 1.0f / static_cast<float>(height);
    out[4] = s * kK3;
    out[5] = 4.0f;
    out[6] = 1.0f / s;
}

// Releasing first lets create be called again without losing the earlier block and input set; on a
// fresh effect the null device turns that call into a no-op.
void ScreenPassEffect::create(RenderDevice* d, TextureHandle intermediate_texture) {
    release();
    device = d;
    intermediate = intermediate_texture;
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    technique = lib ? lib->find_technique(kTechnique) : -1;
    library_slot = -1;
    // The program reference built in draw names the library by its slot in the device, so the
    // pointer is turned into a slot index here. It stays -1 when no slot holds the library.
    if (lib)
        for (uint32_t s = 0; s < device->shader_libraries.pool.capacity; ++s)
            if (shader_library_in_slot(device, s) == lib) library_slot = static_cast<int32_t>(s);
    // Without the technique neither the constant block nor the input set is created, which is why
    // draw tests their handles before writing through them.
    if (technique < 0) return;
    constants.create(device, ShaderLibrary::find_constant_buffer(device, kConstants, technique, 0), 0, nullptr);
    inputs.init(device, ShaderLibrary::find_resource_slot(kInputs, technique, 0));
}

// The device pointer stays set; technique -1 is what keeps a later draw from building a state
// block.
void ScreenPassEffect::release() {
    if (!device) return;
    constants.release(device);
    inputs.release(device);
    technique = -1;
}

void ScreenPassEffect::draw(RenderContext& ctx, const ScreenPassView& view, TextureHandle target, TextureHandle source,
                            const ConstantBlock* view_constants, uint16_t target_width, uint16_t target_height) {
    if (!device) return;
    compute_constants(view, target_width, target_height, values);
    if (constants.handle) {
        ctx.update_constant_buffer(constants.handle, values, sizeof values);
        ctx.upload_constant_buffer(constants.handle);
    }
    // Bindings: both constant blocks at their slots, the input set at its group.
    DrawBindings bindings{};
    for (const ConstantBlock* b : {static_cast<const ConstantBlock*>(&constants), view_constants})
        if (b && b->handle) b->bind_to(bindings);
    inputs.bind_to(bindings);
    // Both lookups must have succeeded. Otherwise block stays null, no commands are recorded, and
    // the three passes begin with nothing drawn in them.
    RenderStateBlock* block =
        technique >= 0 && library_slot >= 0
            ? RenderStateBlock::create(nullptr,
                                       static_cast<int32_t>(render_program_ref(static_cast<uint32_t>(library_slot),
                                                                               static_cast<uint32_t>(technique))),
                                       0, 0, 0, nullptr, nullptr, &bindings)
            : nullptr;
    // Three passes in one list: into the target, into the intermediate, into the target.
    const TextureHandle targets[3] = {target, intermediate, target};
    uint8_t* commands[3] = {};
    CommandList list(device, nullptr);
    const DrawDesc full_screen{1, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList};
    const RenderStateBlock* blocks[] = {block};
    for (uint32_t p = 0; p < 3; ++p) {
        list.pass_index = p;
        commands[p] = block ? list.add_draw_blocks(full_screen, 1, blocks) : nullptr;
    }
    FinishedStreamList* streams = list.finish();
    // Inputs per pass: the source, then each pass's output.
    const int32_t slot_of_pass[3] = {0, 1, 1};
    // Pass 0 reads slot 0 and the later passes read slot 1, so the source stays in slot 0 while
    // slot 1 changes from the target to the intermediate.
    const TextureHandle input_of_pass[3] = {source, target, intermediate};
    for (uint32_t p = 0; p < 3; ++p) {
        if (inputs.handles && static_cast<uint32_t>(slot_of_pass[p]) < inputs.count) {
            // One set serves all three passes, so its new content has to be uploaded before the
            // pass that reads it begins.
            inputs.handles[slot_of_pass[p]] = resource_slot(input_of_pass[p]);
            ctx.update_resource_set(inputs.set, inputs.count, inputs.handles);
        }
        RenderPass pass{};
        pass.bindings = device->default_state;
        pass.kind = 3;
        pass.depth_format = 255;
        if (targets[p]) {  // 0: no colour target
            pass.colour_count = pass.colour_count_again = 1;
            pass.colours[0] = targets[p];
            const TextureEntry* e = device->texture(targets[p]);
            pass.colour_formats[0] = e ? static_cast<uint8_t>(e->format) : 0;
        }
        pass.has_viewport = 1;
        pass.viewport_width = target_width;
        pass.viewport_height = target_height;
        pass.max_depth = 1.0f;
        ctx.begin_pass(pass, nullptr);
        if (commands[p]) ctx.apply_state_key(commands[p]);
    }
    for (uint8_t* c : commands)
        if (c) engine_heap().free(c);
    CommandList::free_finished(streams);
    engine_heap().free(block);
}

// There is no bounds check: index must lie inside the array.
Float4* vec4_array_get(const Float4* array, Float4* out, int32_t index) {
    *out = array[index];
    return out;
}

// ---- script class ----

LuaBoundClass g_screen_pass_settings_class;

namespace {

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) ScreenPassSettings(); }
// Nothing to undo, since the settings hold only numbers and a flag.
void destruct(LuaClassDescriptor*, void*) {}

void settings_members(LuaClassBuilder& b) {
    b.add_member("factor_a", &ScreenPassSettings::factor_a, set_float_field, push_float_field);
    b.add_member("factor_b", &ScreenPassSettings::factor_b, set_float_field, push_float_field);
    b.add_member("factor_c", &ScreenPassSettings::factor_c, set_float_field, push_float_field);
    b.add_member("level", &ScreenPassSettings::level, set_int32_field, push_int32_field);
    b.field("option", &ScreenPassSettings::option);
}

const LuaClassSpec kSettingsSpec{.name = "ScreenPassSettings",
                                 .bound = &g_screen_pass_settings_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<ScreenPassSettings>,
                                 .construct = construct,
                                 .destruct = destruct,
                                 .members = settings_members};
LUA_REGISTER_CLASS(kSettingsSpec);

}  // namespace
