#pragma once
// Model instances: the placed copy of a named model that the scene draws. The model subsystem
// creates them through its factory (the default one makes instances that only keep their world
// matrix) and destroys them through their owner.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class MaterialInstance;
class SceneContext;
struct Pose;
struct EntityObject;

class ModelInstanceOwner;

struct ModelSubObject {
    uint8_t visible = 0;
};

// One entry of a model's material table: the entry's name (null: the material's own name; not
// owned) and the material (null entries are skipped by every walk).
struct ModelInstanceMaterial {
    const char* name;
    MaterialInstance* material;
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
    // Render tags: the renderer draws a tagged instance with the tag's pass or outline. Adding a
    // tag twice keeps one; removing an absent tag does nothing.
    void add_tag(uint16_t tag) {
        if (!has_tag(tag)) tags.push_back(tag);
    }
    void remove_tag(uint16_t tag) { tags.erase(std::remove(tags.begin(), tags.end(), tag), tags.end()); }
    bool has_tag(uint16_t tag) const { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }
    // The name shown for the instance (by default its resource name); a model type may name its
    // instances otherwise.
    virtual const char* display_name() const { return resource_name.c_str(); }

    uint8_t visible = 0;
    // 3 = loaded; above 2 the instance takes a world transform.
    int32_t load_state = 3;
    // Byte size of the instance's mesh data (0 without one).
    int32_t mesh_bytes = 0;
    // Microseconds the loader spent making the instance (0 when it does not measure); users
    // that complete a load at once report it to the timing trace.
    int32_t load_micros = 0;
    ModelSubObject* sub_object = nullptr;
    ModelInstanceOwner* owner = nullptr;
    // The material table in table order; the materials belong to whoever filled the table.
    std::vector<ModelInstanceMaterial> materials;
    std::vector<uint16_t> tags;
    // The name of the model resource the instance was made from (set by ModelInstances::create).
    std::string resource_name;
    // The skeleton pose whose named joints mark points on the model (not owned; null: none).
    Pose* pose = nullptr;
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
