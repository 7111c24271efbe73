#pragma once
// Model instances: the placed copy of a named model that the scene draws. The model subsystem
// creates them through its factory (the default one makes instances that only keep their world
// matrix) and destroys them through their owner.
#include <cstdint>

class SceneContext;
struct EntityObject;

class ModelInstanceOwner;

struct ModelSubObject {
    uint8_t visible = 0;
};

class ModelInstance {
public:
    virtual ~ModelInstance() = default;
    // Advances the instance by dt under the parent matrix; false when it has nothing to show.
    virtual bool advance(float dt, const float* parent) {
        (void)dt;
        (void)parent;
        return true;
    }
    void set_world_matrix(const float* m);

    uint8_t visible = 0;
    // 3 = loaded; above 2 the instance takes a world transform.
    int32_t load_state = 3;
    // Byte size of the instance's mesh data (0 without one).
    int32_t mesh_bytes = 0;
    ModelSubObject* sub_object = nullptr;
    ModelInstanceOwner* owner = nullptr;
    alignas(16) float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class ModelInstanceOwner {
public:
    virtual ~ModelInstanceOwner() = default;
    virtual void destroy(ModelInstance* instance) = 0;
};

class ModelInstanceFactory {
public:
    virtual ~ModelInstanceFactory() = default;
    // The instance of the named model, or null when there is no such model.
    virtual ModelInstance* create(SceneContext* scene, const char* name, EntityObject* entity, uintptr_t options) = 0;
};

namespace ModelInstances {
// The factory in use (tests and the model subsystem install their own; null restores the default).
void set_factory(ModelInstanceFactory* factory);
ModelInstance* create(SceneContext* scene, const char* name, EntityObject* entity, uintptr_t options);
// Destroys through the instance's owner.
void destroy(ModelInstance* instance);
}  // namespace ModelInstances
