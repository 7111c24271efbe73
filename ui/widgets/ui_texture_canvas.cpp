// The texture canvas: its target and view, its drawing into the target and its script class.
#include "ui/widgets/ui_texture_canvas.h"

#include <new>

#include "platform/ui/draw_buffer.h"
#include "render/render_state.h"
#include "render/render_views.h"
#include "render/texture_resource.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

// Renders a node's subtree into a texture through a draw buffer the canvas owns. set_target takes
// a reference to the texture and builds an orthographic view in a constant buffer, plus a state
// block that binds it; draw then sends the children through the canvas's own buffer with that
// block as its base. The target, view and block live and die together in release_target, which
// set_target also uses to back out of a failure. Because a child's handler may dispose the canvas
// in mid-draw, a count of draws under way postpones the release until the outermost one ends.
LuaBoundClass g_ui_texture_canvas_class;
extern LuaBoundClass g_texture_resource_class;

namespace {

void release_texture(TextureResource* texture) {
    if (!texture) return;
    if (texture->owner)
        texture->owner->release(texture);
    else
        --texture->references;
}

}  // namespace

UiTextureCanvas::UiTextureCanvas(UiEnvironment* environment) : UiNode(environment, 0, 0) {
    draw_buffer = new DrawBuffer("texture canvas", kCanvasDrawBlock);
    if (!draw_buffer->has_block()) {
        // The node's own destructor runs as the constructor leaves; the buffer is this one's.
        delete draw_buffer;
        draw_buffer = nullptr;
        throw std::bad_alloc();
    }
}

UiTextureCanvas::~UiTextureCanvas() {
    // Goes before the buffer is deleted, because device() may fall back on the buffer's renderer
    // to destroy the view constants.
    release_target();
    delete draw_buffer;
}

// The target's own device comes first; the draw buffer's renderer serves when the target has no
// owner or its owner has no device. Null when neither exists.
RenderDevice* UiTextureCanvas::device() const {
    if (target && target->owner && target->owner->device) return target->owner->device;
    return draw_buffer ? draw_buffer->renderer : nullptr;
}

void UiTextureCanvas::release_target() {
    if (view_constants) {
        // Must run while target is still set, since device() looks there first for the device that
        // holds the constants.
        if (RenderDevice* d = device()) d->destroy_constant_buffer(view_constants);
        view_constants = kNoConstantBuffer;
    }
    engine_heap().free(view_binding);
    view_binding = nullptr;
    release_texture(target);
    target = nullptr;
    image_ = {};
}

bool UiTextureCanvas::set_target(TextureResource* texture, bool upright) {
    release_target();
    if (!texture) return false;
    ++texture->references;
    // Stored before device() is asked, so that the texture's own device is the one found.
    target = texture;
    RenderDevice* d = device();
    const TextureHandle handle = texture_resource_handle(texture);
    const TextureInfo info = d && handle ? d->texture_info(handle) : TextureInfo{};
    if (!d || info.width == 0 || info.height == 0) {
        release_target();
        return false;
    }
    const float w = static_cast<float>(info.width), h = static_cast<float>(info.height);
    alignas(16) ViewParams view;
    // The last four arguments are left, top, width and height. For a 256 by 128 texture, upright
    // passes 0, 0, 256, 128 and flipped passes 0, 128, 256, -128, so y runs the other way.
    ViewParams::make_ortho_rect(&view, 0.0f, upright ? 0.0f : h, w, upright ? h : -h);

    FixedName128 label;
    FixedName128::assign(&label, "texture canvas view");
    const ConstantBufferHandle cb = d->create_constant_buffer(label, &view, kCanvasViewBytes, kCanvasViewFlags, kNoConstantBuffer);
    ConstantBufferRecord* record = cb ? d->constant_buffer(cb) : nullptr;
    if (!record || !record->buffer) {
        // A record without its GPU buffer would bind nothing: drop both.
        if (cb) d->destroy_constant_buffer(cb);
        release_target();
        return false;
    }
    // Recorded before the state block is built, so that a failure there lets release_target
    // destroy the constants too.
    view_constants = cb;
    RenderStateDesc desc{};
    desc.presence = kPresenceBindings;
    // Bit 0 of the mask marks slot 0 as bound, matching the entry filled below.
    desc.bindings.constant_buffer_mask = 0x1;
    desc.bindings.constant_buffers[0] = cb.value;
    view_binding = RenderStateBlock::create_from_desc(nullptr, desc);
    if (!view_binding) {
        release_target();
        return false;
    }
    image_owner_.device = d;
    // The image points at image_owner_ inside this canvas, so it is valid only as long as the
    // canvas stays at its address.
    image_ = TextureImage{handle, -1, &image_owner_};
    invalidate();
    return true;
}

void UiTextureCanvas::draw(ScissorStack* scissor, DrawBuffer*) {
    // The parent's buffer is never drawn into: without a target there is nowhere to draw.
    if (!draw_buffer || !target || !view_binding || !image_.cached) return;
    // The handle is fetched again for each draw rather than kept from set_target, and a null one
    // ends the draw.
    image_.cached = texture_resource_handle(target);
    if (!image_.cached) return;
    DrawBuffer* buffer = draw_buffer;
    buffer->fill(&image_);
    // Set on each draw, because set_target frees the old block and makes a new one.
    buffer->base_block = view_binding;
    // A handler below may dispose the canvas: the buffer and the view stay until the draw ends.
    add_ref();
    ++drawing_;
    struct DrawEnd {
        UiTextureCanvas* canvas;
        ~DrawEnd() {
            // With nested draws the count goes 2, 1, 0, and only the step to 0 may free what the
            // outer draw still uses.
            if (--canvas->drawing_ == 0 && canvas->dispose_pending_) {
                canvas->dispose_pending_ = 0;
                canvas->release_target();
                delete canvas->draw_buffer;
                canvas->draw_buffer = nullptr;
            }
            // Comes last, since giving up this reference may destroy the canvas.
            canvas->release();
        }
    };
    {
        // The guard runs as this block is left, even by an exception, so the count and the
        // reference taken above are always given back.
        const DrawEnd end{this};
        UiNode::draw(scissor, buffer);
        if (!dispose_pending_) buffer->flush();
    }
}

void UiTextureCanvas::dispose() {
    if (drawing_ > 0) {
        dispose_pending_ = 1;
    } else {
        release_target();
        delete draw_buffer;
        draw_buffer = nullptr;
    }
    // Runs at once even when the buffer and target have to wait for the draw to end.
    UiNode::dispose();
}

namespace {

int canvas_set_target(lua_State* L) {
    auto* self = static_cast<UiTextureCanvas*>(LuaBinding::to_native(L, &g_ui_texture_canvas_class.descriptor, 1, nullptr));
    if (!self) return luaL_argerror(L, 1, "UiTextureCanvas expected");
    auto* texture = static_cast<TextureResource*>(LuaBinding::to_native(L, &g_texture_resource_class.descriptor, 2, nullptr));
    if (!texture) return luaL_argerror(L, 2, "TextureResource expected");
    if (self->drawing()) return luaL_error(L, "UiTextureCanvas: set_target while the canvas draws its children");
    // An omitted third argument reads as false, which gives the flipped picture.
    if (!self->set_target(texture, lua_toboolean(L, 3) != 0)) return luaL_error(L, "texture cannot be a canvas target");
    return 0;
}

constexpr LuaMethod kCanvasMethods[] = {{"set_target", canvas_set_target}};

LuaBoundClass* const kCanvasPrerequisites[] = {&g_texture_resource_class};

const LuaClassSpec kCanvasSpec{.name = "UiTextureCanvas",
                               .bound = &g_ui_texture_canvas_class,
                               .base = &g_ui_node_class,
                               .storage = kLuaStorageFrameworkRef,
                               .alignment = 8,
                               .size_of = lua_size_of<UiTextureCanvas>,
                               .bound_part_offset = lua_bound_part_offset<UiTextureCanvas>(),
                               .push = ui_node_push_callback,
                               .construct = ui_construct_from_environment<UiTextureCanvas>,
                               .ctor_arg_count = 1,
                               .identity = LuaTypeIdentity::kFromInstance,
                               .read_identity = ui_class_identity<UiTextureCanvas>,
                               .methods = kCanvasMethods,
                               .prerequisites = kCanvasPrerequisites};
LUA_REGISTER_CLASS(kCanvasSpec);

}  // namespace
