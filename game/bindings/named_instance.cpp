// Named instances: their parts, transforms and the script class.
#include "game/bindings/named_instance.h"

#include <cstring>
#include <new>

#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/vector_math.h"

// Ties a script value to a scene node, a reference-counted target and a data object, and carries
// the node's pose over to the data object as a scaled matrix. A script attaches the parts, changes
// the pose with set_transform and sends it on with apply. The node can be destroyed while the
// instance still points at it, so calls that work on the node first ask whether the attached value
// still reaches it. Scripts should call release to give the parts back, since destroying the
// script value drops only the target.
LuaBoundClass g_named_instance_class;

uint32_t named_instance_hash(const char* text, size_t length) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i) {
        // Bytes of 0x80 and above are widened with their sign: 0xE9 enters the xor as 0xFFFFFFE9
        // and flips the upper 24 bits too. Reading them as unsigned would change the hash of every
        // name that holds such a byte.
        int32_t c = static_cast<signed char>(text[i]);
        if (c >= 'A' && c <= 'Z') c += 32;
        h = (h ^ static_cast<uint32_t>(c)) * 16777619u;
    }
    return h;
}

// Overwrites the pointers without releasing anything, so it is for fresh memory or an instance
// whose parts are already gone. init() relies on it having run, because it releases whatever
// `target` holds.
void NamedInstance::init_default() {
    std::memset(name, 0, sizeof name);
    container = nullptr;
    target = nullptr;
    node = nullptr;
    data = nullptr;
    scale = 1.0f;
}

void NamedInstance::init(const char* text, size_t length, SceneContainer* owner, SceneTarget* new_target,
                         SceneNode* new_node, SceneDataObject* new_data) {
    // A name of 24 or more bytes fills the array with no terminating zero, so readers must bound
    // it by kNameBytes. `text` must not point into `name`, which is cleared before the copy.
    const size_t n = length < sizeof name ? length : sizeof name;
    std::memset(name, 0, sizeof name);
    if (n) std::memcpy(name, text, n);
    // Hashes the kept bytes only: two names that differ after byte 24 get the same hash.
    name_hash = static_cast<int32_t>(named_instance_hash(name, n));
    container = owner;
    // The new target gains its reference before the old one loses its own, so attaching the same
    // target again cannot drop its count to zero in between.
    if (new_target) new_target->add_ref();
    if (target) target->release();
    target = new_target;
    node = new_node;
    data = new_data;
    if (container && node) container->add(node);
    apply_transform();
}

void NamedInstance::apply_transform() {
    if (!node || !data) return;
    float m[16];
    mat4_from_quat_translation(m, node->rotation, node->translation);
    // Elements 12 to 15, the translation row, stay unscaled. With scale 2, no rotation and
    // translation (5, 0, 0), the diagonal becomes 2 while the object stays at x = 5.
    for (int i = 0; i < 12; ++i) m[i] *= scale;
    data->set_transform(m);
}

void NamedInstance::set_node_transform(const float transform[8]) {
    if (!node) return;
    // Compares bits, not values: 0.0 against -0.0 counts as a change, and a NaN with the same bits
    // does not.
    if (std::memcmp(node->rotation, transform, 16) != 0 || std::memcmp(node->translation, transform + 4, 16) != 0) {
        std::memcpy(node->rotation, transform, 16);
        std::memcpy(node->translation, transform + 4, 16);
        // position = q * offset * q^-1 + translation
        const float* q = node->rotation;
        const float v[4] = {node->local_offset[0], node->local_offset[1], node->local_offset[2], 0.0f};
        // The conjugate equals the inverse only for a unit quaternion, so the caller must pass a
        // normalized one. For q = (0, 0, 1, 0), a half turn about z, offset (1, 0, 0) and
        // translation (5, 0, 0), the position becomes (4, 0, 0).
        const float conj[4] = {-q[0], -q[1], -q[2], q[3]};
        float t[4], r[4];
        quat_mul(t, q, v);
        quat_mul(r, t, conj);
        for (int i = 0; i < 3; ++i) node->position[i] = r[i] + node->translation[i];
        node->update_transform();
        node->changed = 1;
    }
    std::memset(node->range_a, 0, sizeof node->range_a);
    std::memset(node->range_b, 0, sizeof node->range_b);
}

void NamedInstance::release_target() {
    if (target) target->release();
    target = nullptr;
}

void NamedInstance::release_parts() {
    if (data) {
        data->give_back();
        data = nullptr;
    }
    if (node) {
        // Freeing the node needs the container, which is why the container pointer is cleared
        // last. Without a container the node is merely forgotten.
        if (container) container->free_node(node);
        node = nullptr;
    }
    release_target();
    container = nullptr;
}

namespace {

NamedInstance* instance_self(lua_State* L) { return lua_self<NamedInstance>(L, g_named_instance_class); }
// Whether the instance's node is still the one the value it was attached with reaches: a node its
// prop list (or its scene) destroyed since reads as destroyed, and the instance no longer has it.
bool node_alive(lua_State* L, const NamedInstance* self) {
    // Looks at stack index 1, so the instance must be the first argument of any script call that
    // uses this.
    return LuaBinding::kept_value_reaches(L, 1, static_cast<int32_t>(offsetof(NamedInstance, node)),
                                          &g_scene_node_class.descriptor, self->node);
}
// The instance of a call that writes or reads its node: a destroyed node is a script error.
NamedInstance* instance_with_node(lua_State* L) {
    NamedInstance* self = instance_self(L);
    if (self->node && !node_alive(L, self)) {
        // One byte longer than the stored name, so that a name filling all 24 bytes still ends in
        // a zero for the %s below.
        char name[NamedInstance::kNameBytes + 1] = {};
        std::memcpy(name, self->name, sizeof self->name);
        luaL_error(L, "NamedInstance '%s': its SceneNode has been destroyed", name);
    }
    return self;
}

// attach(self, name, container, target, node, data): a node that has been destroyed is refused;
// the instance keeps the node's value, whose destruction it finds at each later use.
int instance_attach(lua_State* L) {
    NamedInstance* self = instance_self(L);
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    auto* owner = lua_optional_native<SceneContainer>(L, g_scene_container_class, 3);
    auto* target = lua_optional_native<SceneTarget>(L, g_scene_target_class, 4);
    auto* node = lua_optional_native<SceneNode>(L, g_scene_node_class, 5);
    auto* data = lua_optional_native<SceneDataObject>(L, g_scene_data_object_class, 6);
    // All arguments are read before this point, so a wrong one raises its error with the instance
    // unchanged.
    self->init(text, length, owner, target, node, data);
    LuaBinding::keep_argument(L, 5, &self->node);
    return 0;
}
// A node destroyed since is left alone; the rest is released.
int instance_release(lua_State* L) {
    NamedInstance* self = instance_self(L);
    // Clearing the pointer keeps release_parts from handing the container a node that no longer
    // exists.
    if (self->node && !node_alive(L, self)) self->node = nullptr;
    self->release_parts();
    return 0;
}
int instance_apply(lua_State* L) {
    instance_with_node(L)->apply_transform();
    return 0;
}
// set_transform(self, {qx, qy, qz, qw, tx, ty, tz, tw})
int instance_set_transform(lua_State* L) {
    NamedInstance* self = instance_with_node(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    float t[8];
    for (int i = 0; i < 8; ++i) {
        lua_rawgeti(L, 2, i + 1);
        // Missing or non-numeric entries read as 0, so {0, 0, 0, 1} means no rotation at the
        // origin.
        t[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    self->set_node_transform(t);
    return 0;
}
int instance_hash(lua_State* L) {
    // Goes through uint32_t so that scripts see a non-negative number: the hash of an empty name
    // reads 2166136261, not -2128831035.
    lua_pushinteger(L, static_cast<uint32_t>(instance_self(L)->name_hash));
    return 1;
}

void construct_instance(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* inst = static_cast<NamedInstance*>(object);
    // init_default leaves the hash alone, so new memory needs it set here.
    inst->name_hash = 0;
    inst->init_default();
}
void destruct_instance(LuaClassDescriptor*, void* object) {
    static_cast<NamedInstance*>(object)->release_target();
}
void instance_members(LuaClassBuilder& b) {
    b.add_member("node", &NamedInstance::node, nullptr, member_kinds::push_object_ref_member<g_scene_node_class>)
        .add_member("data", &NamedInstance::data, nullptr,
                    member_kinds::push_object_ref_member<g_scene_data_object_class>)
        .field("scale", &NamedInstance::scale)
        .add_fixed_text<NamedInstance::kNameBytes, NamedInstance::kNameBytes>("name", offsetof(NamedInstance, name));
}

constexpr LuaMethod kInstanceMethods[] = {{"attach", instance_attach},
                                          {"release", instance_release},
                                          {"apply", instance_apply},
                                          {"set_transform", instance_set_transform}};
constexpr LuaProperty kInstanceProperties[] = {{"name_hash", instance_hash, nullptr}};
LuaBoundClass* const kInstancePrerequisites[] = {&g_scene_container_class, &g_scene_target_class, &g_scene_node_class,
                                                 &g_scene_data_object_class};
const LuaClassSpec kInstanceSpec{.name = "NamedInstance",
                                 .bound = &g_named_instance_class,
                                 .alignment = 8,
                                 .size_of = lua_size_of<NamedInstance>,
                                 .construct = construct_instance,
                                 .destruct = destruct_instance,
                                 .methods = kInstanceMethods,
                                 .properties = kInstanceProperties,
                                 .members = instance_members,
                                 .prerequisites = kInstancePrerequisites,
                                 .size_method = true};
LUA_REGISTER_CLASS(kInstanceSpec);

}  // namespace
