#pragma once
// A named script-side object tied to a node of a scene container, a reference-counted target and
// a data object whose transform follows the node. The engine finds instances by the folded hash
// of their name.
#include <cstddef>
#include <cstdint>

#include "render/scene_container.h"

struct NamedInstance {
    static constexpr int32_t kNameBytes = 24;
    char name[kNameBytes];
    int32_t name_hash;  // FNV-1a over the name with A-Z folded to a-z
    SceneContainer* container;
    SceneTarget* target;
    SceneNode* node;
    SceneDataObject* data;
    float scale;

    // Zero name and pointers, scale 1 (the hash is left as it was).
    void init_default();
    // Name (at most 24 characters kept), hash, parts; the node joins the container and the
    // transform is applied. The target gains a reference, an earlier one is released.
    void init(const char* text, size_t length, SceneContainer* owner, SceneTarget* new_target, SceneNode* new_node,
              SceneDataObject* new_data);
    // The data object's transform from the node's rotation and translation, rotation rows scaled;
    // nothing without both node and data.
    void apply_transform();
    // Stores a changed 32-byte transform (unit quaternion, translation) on the node, recomputes
    // its position and marks it changed; the node's two range vectors are zeroed in every case.
    void set_node_transform(const float transform[8]);
    // Data back to its store, node out of the container, target released; every part cleared.
    void release_parts();
    // The target reference only (the script value's destruction).
    void release_target();
};
static_assert(sizeof(NamedInstance) == 72 && offsetof(NamedInstance, name_hash) == 24 &&
              offsetof(NamedInstance, container) == 32 && offsetof(NamedInstance, scale) == 64);

// FNV-1a of the text with A-Z folded to a-z.
uint32_t named_instance_hash(const char* text, size_t length);

struct LuaBoundClass;
extern LuaBoundClass g_named_instance_class;
// A handle whose `target` member scripts point at a named instance (it keeps the instance's
// script value alive while it points at it).
extern LuaBoundClass g_object_handle_class;
