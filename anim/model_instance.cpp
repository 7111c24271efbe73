/*
 * Hands out model instances through a replaceable factory and gives them back through the owner
 * each one carries, so a custom factory can pair its own allocation with its own release. The
 * built-in pair uses new and delete and accepts every non-empty name.
 */
#include "anim/model_instance.h"

#include <cstring>

void ModelInstance::set_world_matrix(const float* m) { std::memcpy(world, m, 64); }

namespace {
class DefaultOwner final : public ModelInstanceOwner {
public:
    void destroy(ModelInstance* instance) override { delete instance; }
};
DefaultOwner g_default_owner;

class DefaultFactory final : public ModelInstanceFactory {
public:
    ModelInstance* create(SceneContext*, const char* name, EntityObject*, uintptr_t) override {
        if (!name || !*name) return nullptr;
        auto* instance = new ModelInstance();
        instance->owner = &g_default_owner;
        return instance;
    }
};
DefaultFactory g_default_factory;
// Never null, since set_factory swaps null for the default; create relies on this.
ModelInstanceFactory* g_factory = &g_default_factory;
}  // namespace

namespace ModelInstances {
void set_factory(ModelInstanceFactory* factory) { g_factory = factory ? factory : &g_default_factory; }
ModelInstance* create(SceneContext* scene, const char* name, EntityObject* entity, uintptr_t options) {
    ModelInstance* instance = g_factory->create(scene, name, entity, options);
    // A name the factory has set itself is kept.
    if (instance && instance->resource_name.empty() && name) instance->resource_name = name;
    return instance;
}
void destroy(ModelInstance* instance) {
    if (instance && instance->owner) instance->owner->destroy(instance);
}
}  // namespace ModelInstances
