/*
 * Shows a caption through the interface system, which both methods reach by way of the
 * UiEnvironment in the service registry. Activation changes state held outside the scene, the
 * atlas texture of the UiContext, while a draw creates, fills, draws and releases its own node
 * within one call. Either does nothing when the environment or its context is absent.
 */
#include "script/hosting/caption_overlay.h"

#include "platform/text/text_table.h"
#include "render/render_device.h"
#include "script/binding/named_resource_service.h"
#include "ui/controls/text_render_batch.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_node.h"
#include "ui/widgets/ui_text.h"
#include "vector/draw_list_2d.h"

namespace {

constexpr const char* kCaptionTextKeys[] = {kCaptionTextKey};
const TextKeyList s_caption_text_keys("caption overlay", kCaptionTextKeys, 1);
UiEnvironment* ui_environment(ServiceRegistry* services) {
    return services ? services->get<UiEnvironment>(kUiEnvironmentService) : nullptr;
}
}  // namespace

CaptionOverlay::~CaptionOverlay() { LuaBinding::detach(this); }

void CaptionOverlay::activate(LuaStackRef, ServiceRegistry* services, EntityWorld*, LuaStackRef, LuaStackRef) {
    UiEnvironment* env = ui_environment(services);
    auto* context = env ? static_cast<UiContext*>(env->find(kUiContextName)) : nullptr;
    if (!context) return;
    NamedResourceHandle* texture =
        context->texture_service ? context->texture_service->acquire(kCaptionAtlasTexture) : nullptr;
    // The comparison comes before the install so that it sees the previous texture; null replacing
    // a real texture also counts as a change.
    if (texture != context->atlas_texture) context->atlas_changed = true;
    context->install_atlas_texture(texture);
}

void CaptionOverlay::draw(ServiceRegistry* services, void*, void*, DrawBuffer* view) {
    UiEnvironment* env = ui_environment(services);
    if (!env || !env->find(kUiContextName)) return;
    auto* device = static_cast<RenderDevice*>(env->find(kUiRenderTargetName));
    auto* node = new UiText(env);
    node->set_width(0.0f, 100.0f);
    node->set_height(0.0f, 100.0f);
    NameHandle** caption = text_lookup(NameArg(kCaptionTextKey));
    const float scale = node->parent ? node->text_scale * node->world_scale() : node->text_scale;
    node->set_text(caption ? *caption : nullptr, scale);
    {
        // The inner block ends the scissor stack's life before the node is disposed.
        ScissorStack scissor(device);
        node->draw(&scissor, view);
    }
    node->dispose();
    node->release();
}
