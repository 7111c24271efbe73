// Scene resources and default texture resources of the resource registry.
#include "render/resource_registry.h"

#include "render/model_resource.h"

SceneResource* ResourceRegistry::get_or_create(const SceneResourceKey& key, const SceneResourceOptions& options,
                                               int32_t) {
    // A null or empty name gets no entry.
    if (!key.name || !key.name[0]) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    bool found = false;
    const int32_t slot = scene_resources_.find_or_insert(NameArg(key.name), &found);
    // Tested before the resource is made, so a refused insertion leaves nothing to undo.
    if (slot < 0) return nullptr;
    auto* entry = reinterpret_cast<NamedResourceEntry*>(scene_resources_.slot(slot));
    if (found) return static_cast<SceneResource*>(entry->resource);
    auto* resource = new ModelResource;
    resource->owner = this;
    resource->name = StringPool::instance().intern(key.name);
    resource->write_mask = options.write_mask;
    // The entry takes its name through name_add_ref, apart from the name the resource keeps and
    // release() gives back.
    entry->name = name_add_ref(resource->name);
    entry->resource = resource;
    // The model file of that name is read now and built on the first poll after it arrives.
    resource->start(files_);
    return resource;
}

void ResourceRegistry::release(SceneResource* resource) {
    if (!resource) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // fetch_sub returns the count before the step: from 2 the result is 1 and the resource stays,
    // from 1 it is 0 and it goes. The lock keeps get_or_create() from finding the entry meanwhile.
    if (resource->count.fetch_sub(1) - 1 > 0) return;
    // The entry is looked up by the resource's own name, so this must come before the name is
    // released.
    const int32_t slot = scene_resources_.find(NameArg(resource->name));
    if (slot < scene_resources_.capacity) scene_resources_.erase_at(slot);
    name_release(resource->name);
    delete resource;
}

NamedResource* ResourceRegistry::default_resource(int32_t kind) const {
    return kind >= 0 && kind < kTextureKinds ? default_resources_[kind] : nullptr;
}

void ResourceRegistry::set_default_resource(int32_t kind, NamedResource* resource) {
    if (kind >= 0 && kind < kTextureKinds) default_resources_[kind] = resource;
}
