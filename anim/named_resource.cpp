/*
 * Finds, shares and frees textures by name in a registry's table. Both finders use one locked
 * lookup that adds a reference, and release drops one under the same mutex, so table and counts
 * change together. The handle readers take no lock.
 */
#include "anim/named_resource.h"

#include <mutex>

#include "render/resource_registry.h"

TextureHandle* resource_handle_of(const NamedResource* resource, TextureHandle* out) {
    *out = resource->texture;
    return out;
}

TextureHandle* NamedResource::gpu_handle(const NamedResource* resource, TextureHandle* out) {
    if (!resource) {
        *out = kNoTexture;
        return out;
    }
    return resource_handle_of(resource, out);
}

bool NamedResource::own_texture_usable() const {
    if (!texture) return false;
    // Without a registry or device there is nothing to ask, so a nonzero handle alone counts as
    // usable.
    RenderDevice* device = registry ? registry->device() : nullptr;
    return !device || device->texture_info(texture).resource != nullptr;
}

namespace {
NamedResource* find_or_add(ResourceRegistry* registry, const char* name, bool load) {
    if (!registry || !name) return nullptr;
    std::lock_guard<std::mutex> lock(registry->mutex());
    NameHashMap& table = registry->named_resources();
    bool found = false;
    const int32_t slot = table.find_or_insert(NameArg(name), &found);
    if (slot < 0) return nullptr;
    auto* entry = reinterpret_cast<NamedResourceEntry*>(table.slot(slot));
    NamedResource* resource;
    if (found) {
        resource = static_cast<NamedResource*>(entry->resource);
    } else {
        resource = new NamedResource;
        resource->name = StringPool::instance().intern(name);
        resource->registry = registry;
        entry->name = name_add_ref(resource->name);
        entry->resource = resource;
        // Loading happens only for a new name: one first added by find_or_create is not filled
        // when find_or_load meets it later. The source runs with the mutex held, so it must not
        // find or release resources in this registry.
        if (load && registry->texture_source()) registry->texture_source()(registry, resource);
    }
    resource->count += 1;
    return resource;
}
}  // namespace

NamedResource* NamedResource::find_or_load(ResourceRegistry* registry, const char* name) {
    return find_or_add(registry, name, true);
}

NamedResource* NamedResource::find_or_create(ResourceRegistry* registry, const char* name) {
    return find_or_add(registry, name, false);
}

void NamedResource::release(ResourceRegistry* registry, NamedResource* resource) {
    if (!registry || !resource) return;
    std::lock_guard<std::mutex> lock(registry->mutex());
    if (--resource->count > 0) return;
    NameHashMap& table = registry->named_resources();
    const int32_t slot = table.find(NameArg(resource->name));
    // A slot at or past the capacity is a miss. The name is released only later, because the
    // lookup reads it.
    if (slot < table.capacity) table.erase_at(slot);
    if (resource->texture_owner && resource->texture) resource->texture_owner->destroy_texture(resource->texture);
    name_release(resource->name);
    delete resource;
}
