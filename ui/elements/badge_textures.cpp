// Team badges drawn by the vector renderer.
#include "ui/elements/badge_textures.h"

#include "render/texture_resource.h"
#include "vector/graphics/graphic_item.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/scene/vector_scene.h"

namespace {

// A badge target as a counted named resource. It keeps the reference the renderer handed out
// and gives it back to the target's table with its own last use.
class BadgeTargetHandle final : public NamedResourceHandle {
public:
    BadgeTargetHandle(TextureResource* target, int32_t w, int32_t h) : target_(target), width_(w), height_(h) {}
    ~BadgeTargetHandle() override {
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

// Takes badge handles back; the last use frees one.
class BadgeTargetOwner final : public NamedResourceService {
public:
    NamedResourceHandle* acquire(const char*) override { return nullptr; }
    void release(NamedResourceHandle* handle) override {
        if (handle && --handle->references <= 0) delete handle;
    }
};
BadgeTargetOwner g_badge_target_owner;

}  // namespace

void VectorBadgeRenderer::clear_targets() {
    if (renderer) renderer->clear_targets();
}

NamedResourceHandle* VectorBadgeRenderer::render_badge(const TeamBadge& badge, VectorScene* scene, const char* object_name,
                                                       int32_t width, int32_t height) {
    if (!renderer || !scene || width <= 0 || height <= 0) return nullptr;
    GraphicItem* item = scene->object_by_id(badge.shape);
    if (!item) return nullptr;
    NamedTextureDesc desc = renderer->target_template;
    desc.width = width;
    desc.height = height;
    TextureResource* target = renderer->named_target(item, item->data, nullptr, 0.0f, desc, false);
    if (!target) return nullptr;
    auto* handle = new BadgeTargetHandle(target, width, height);
    handle->name = object_name ? object_name : "";
    handle->owner = &g_badge_target_owner;
    handle->references = 1;
    return handle;
}
