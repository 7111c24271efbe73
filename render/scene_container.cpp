/*
 * Does the bookkeeping for scene nodes, data objects and their container, and registers the script
 * classes for them. The container keeps no list of its members: it has a count, and a byte in each
 * node tells whether it is counted. That byte does not name the container, so a node must leave
 * through the one that added it.
 */
#include "render/scene_container.h"

#include <cstring>

#include "render/render_object.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_scene_container_class;
LuaBoundClass g_scene_node_class;
LuaBoundClass g_scene_data_object_class;
LuaBoundClass g_scene_target_class;
LuaBoundClass g_scene_host_class;

void SceneNode::set_visible(bool on) {
    visible = on ? 1 : 0;
    if (render_object) render_object->visible = visible;
}

void SceneDataObject::set_transform(const float matrix[16]) { std::memcpy(transform, matrix, sizeof transform); }

void SceneDataObject::give_back() {
    // The store is forgotten afterwards, so a second call counts nothing.
    if (store) ++store->returned;
    store = nullptr;
}

void SceneContainer::add(SceneNode* node) {
    // A node that is already counted is ignored, which keeps the count right on repeated adds.
    if (!node || node->in_container) return;
    node->in_container = 1;
    ++nodes_;
}

void SceneContainer::remove(SceneNode* node) {
    if (!node || !node->in_container) return;
    node->in_container = 0;
    --nodes_;
}

void SceneContainer::free_node(SceneNode* node) {
    if (!node) return;
    // Uncounts the node first; one that was not in a container just joins the free list.
    remove(node);
    node->next_free = free_;
    free_ = node;
}

namespace {

// Engine-made objects that scripts receive by reference and hand back; scripts do not create them.
const LuaClassSpec kContainerSpec{.name = "SceneContainer", .bound = &g_scene_container_class, .alignment = 8};
const LuaClassSpec kNodeSpec{.name = "SceneNode", .bound = &g_scene_node_class, .alignment = 16};
const LuaClassSpec kDataSpec{.name = "SceneDataObject", .bound = &g_scene_data_object_class, .alignment = 16};
const LuaClassSpec kTargetSpec{.name = "SceneTarget", .bound = &g_scene_target_class, .alignment = 8};
const LuaClassSpec kHostSpec{.name = "SceneHost", .bound = &g_scene_host_class, .alignment = 8};
LUA_REGISTER_CLASS(kContainerSpec);
LUA_REGISTER_CLASS(kHostSpec);
LUA_REGISTER_CLASS(kNodeSpec);
LUA_REGISTER_CLASS(kDataSpec);
LUA_REGISTER_CLASS(kTargetSpec);

}  // namespace
