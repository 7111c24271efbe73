#pragma once
// The least of the 3-D scene's container pieces that named instances and scene props rely on:
// nodes with a rotation and translation (or a whole world matrix), data objects whose transform
// follows a node, the store a data object goes back to, the container that holds nodes (with a
// free list), the reference-counted target object an instance holds, and the host that makes and
// destroys named nodes with their render objects.
#include <cstdint>
#include <cstring>

struct RenderObject;
class RenderModel;
class SceneHost;

// What a node's maker tells the scene about it: version 1, a flag byte, the byte 1.
struct SceneNodeOptions {
    uint16_t version;
    uint8_t flag;
    uint8_t one;
};
static_assert(sizeof(SceneNodeOptions) == 4);

// The behaviour record a node's maker stores in the node for the scene to read.
struct SceneNodeBehaviour {
    const char* maker;
};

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
    // Nodes made by a host: drawn while visible; ready (model loaded) from readiness 3 on; the host
    // that destroys them, their render object (it mirrors the visible byte) and their maker's
    // behaviour record.
    uint8_t visible = 1;
    int32_t readiness = 0;
    SceneHost* owner = nullptr;
    RenderObject* render_object = nullptr;
    const SceneNodeBehaviour* behaviour = nullptr;
    alignas(16) float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // The node's own update after its rotation or translation changed.
    void update_transform() { ++transform_updates; }
    // A whole row-major world matrix (translation in the fourth row).
    void set_world_matrix(const float matrix[16]) {
        std::memcpy(world, matrix, sizeof world);
        changed = 1;
        update_transform();
    }
    // The visible byte and its mirror in the render object.
    void set_visible(bool on);
};

// The scene that makes named nodes: each carries a render object in the given render model (the
// model may be null: a node without one) and the host as its owner, which destroys it.
class SceneHost {
public:
    virtual ~SceneHost() = default;
    virtual SceneNode* create_node(const char* name, RenderModel* world, const SceneNodeOptions& options, int32_t kind,
                                   uint8_t layer, uint8_t flags) = 0;
    virtual void destroy_node(SceneNode* node) = 0;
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
extern LuaBoundClass g_scene_host_class;
extern LuaBoundClass g_scene_data_object_class;
extern LuaBoundClass g_scene_target_class;
