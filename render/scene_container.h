#pragma once
// The least of the 3-D scene's container pieces that named instances rely on: nodes with a
// rotation and translation, data objects whose transform follows a node, the store a data object
// goes back to, the container that holds nodes (with a free list), and the reference-counted
// target object an instance holds.
#include <cstdint>

struct SceneNode {
    alignas(16) float rotation[4] = {0, 0, 0, 1};  // unit quaternion
    float translation[4] = {};
    float local_offset[4] = {};
    float position[4] = {};  // local offset rotated by the rotation, plus the translation
    float range_a[4] = {};
    float range_b[4] = {};
    uint8_t changed = 0;
    uint8_t in_container = 0;
    int32_t transform_updates = 0;
    SceneNode* next_free = nullptr;

    // The node's own update after its rotation or translation changed.
    void update_transform() { ++transform_updates; }
};

struct SceneDataStore;
struct SceneDataObject {
    alignas(16) float transform[16] = {};
    SceneDataStore* store = nullptr;
    void set_transform(const float matrix[16]);
    // Back to the store it came from (none: nothing happens).
    void give_back();
};

struct SceneDataStore {
    int32_t returned = 0;
};

class SceneContainer {
public:
    void add(SceneNode* node);
    void remove(SceneNode* node);
    // A removed node goes onto the free list for reuse.
    void free_node(SceneNode* node);
    int32_t node_count() const { return nodes_; }
    const SceneNode* free_list() const { return free_; }

private:
    int32_t nodes_ = 0;
    SceneNode* free_ = nullptr;
};

// Reference-counted target: the last release destroys it when it agrees.
struct SceneTarget {
    virtual ~SceneTarget() = default;
    int32_t references = 1;
    virtual bool may_destroy() const { return true; }
    virtual void destroy() { delete this; }
    void add_ref() { ++references; }
    void release() {
        if (--references == 0 && may_destroy()) destroy();
    }
};

struct LuaBoundClass;
extern LuaBoundClass g_scene_container_class;
extern LuaBoundClass g_scene_node_class;
extern LuaBoundClass g_scene_data_object_class;
extern LuaBoundClass g_scene_target_class;
