// The pass a background worker draws into: the render target of a named resource.
#include "anim/named_resource.h"
#include "game/ai/teams/background_tasks.h"
#include "render/command_list.h"
#include "render/render_context.h"

RenderPass* worker_begin_pass(RenderContext& context, CommandList& list, ResourceRegistry* registry, const char* name,
                              const ClearValues* clear) {
    if (!registry || !name || !*name) return nullptr;
    NamedResource* resource = NamedResource::find_or_load(registry, name);
    if (!resource) return nullptr;
    const bool usable = resource->own_texture_usable();
    const TextureHandle target = resource->texture;
    NamedResource::release(registry, resource);
    // A name without a live texture has nothing to draw into.
    if (!usable) return nullptr;
    RenderPass* pass = list.begin_pass(1, nullptr, 1, &target, kNoTexture, nullptr, nullptr);
    if (!pass) return nullptr;
    context.begin_pass(*pass, clear);
    return pass;
}
