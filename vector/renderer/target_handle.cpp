/*
 * Wraps a renderer target in a counted handle, and draws a graphic into such a target in one call.
 * render_graphic_picture gets a target from the renderer, draws it, removes the queue entry it
 * caused and passes its own texture reference to make_target_handle. The handle keeps that
 * reference until its count reaches zero; then the shared g_target_handles deletes it and the
 * destructor gives the texture back.
 */
#include "vector/renderer/target_handle.h"

#include "render/texture_resource.h"
#include "script/binding/named_resource_service.h"
#include "vector/graphics/graphic_item.h"
#include "vector/renderer/vector_renderer.h"

namespace {

class TargetHandle final : public NamedResourceHandle {
public:
    TargetHandle(TextureResource* target, int32_t w, int32_t h) : target_(target), width_(w), height_(h) {}
    ~TargetHandle() override {
        // A target without a table only has its count lowered; nothing is freed here.
        if (target_->owner) target_->owner->release(target_);
        else --target_->references;
    }
    bool is_loaded() const override { return target_->is_ready(); }
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    TextureResource* texture_resource() const override { return target_; }

private:
    TextureResource* target_;
    int32_t width_, height_;
};

// The owner of every target handle: it only takes them back; the last use frees one.
class TargetHandles final : public NamedResourceService {
public:
    NamedResourceHandle* acquire(const char*) override { return nullptr; }
    void release(NamedResourceHandle* handle) override {
        if (handle && --handle->references <= 0) delete handle;
    }
};
TargetHandles g_target_handles;

}  // namespace

NamedResourceHandle* make_target_handle(TextureResource* target, int32_t width, int32_t height, const char* name) {
    if (!target) return nullptr;
    auto* handle = new TargetHandle(target, width, height);
    handle->name = name ? name : "";
    handle->owner = &g_target_handles;
    handle->references = 1;
    return handle;
}

NamedResourceHandle* render_graphic_picture(VectorRenderer* renderer, GraphicItem* item, const NamedTextureDesc& size,
                                            const char* name) {
    if (!renderer || !item || size.width <= 0 || size.height <= 0) return nullptr;
    NamedTextureDesc desc = size;
    const int32_t before = renderer->target_count;
    TextureResource* target = renderer->named_target(item, item->data, nullptr, 0.0f, desc, false);
    if (!target) return nullptr;
    // A higher count means this call queued the entry; an equal one means the target was queued
    // before, and that entry must stay.
    const bool added = renderer->target_count > before;
    for (int32_t i = renderer->target_count - 1; i >= 0; --i)
        if (renderer->targets[i].texture == target) {
            if (renderer->vg_view) renderer->render_target(renderer->vg_view->target.device, renderer->targets[i]);
            break;
        }
    // The entry this call made goes at once: it points into the item, which the caller may drop.
    if (added) renderer->remove_target(target);
    // The texture outlives the removed entry because named_target counted one use for the entry
    // and another for this caller, which the handle now takes over.
    return make_target_handle(target, desc.width, desc.height, name ? name : target->name ? target->name->c_str() : "");
}
