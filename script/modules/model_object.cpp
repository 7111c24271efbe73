// Model objects and object transforms, with their script classes.
#include <cmath>
#include <cstring>
#include <new>

#include "anim/model_instance.h"
#include "anim/model_object.h"
#include "scene/entity_object.h"
#include "script/binding/lua_class.h"
#include "script/binding/matrix4.h"
#include "script/binding/transforms.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"
#include "script/modules/object_transform.h"

// Places a named model in the world and lets scripts drive it. Choosing a name creates the model
// instance; each update then advances that instance and hands it a world matrix built from the
// parent matrix and the object's own position, rotation and scale. Changing those three only
// stores numbers, which reach the instance at the next update that runs to its end. An
// ObjectTransform carries the same placement together with a counted reference to the model name,
// so whoever holds one must release that name.
void TransformTRS::to_matrix(float out[16]) const {
    mat4_from_quat_translation(out, rotation, translation);
    // Row r is the object's own axis r, so scaling by rows stretches the model along its own axes.
    // The loop stops before row 3, which keeps the translation unscaled.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) out[r * 4 + k] *= scale[r];
}

ModelObject::~ModelObject() {
    release_instance();
    name_release_and_clear(model_name);
}

namespace {
// Keeps the instance and its optional sub-object on the same flag. The caller has already checked
// that `instance` is not null.
void mirror_visible(ModelInstance* instance, uint8_t v) {
    instance->visible = v;
    if (instance->sub_object) instance->sub_object->visible = v;
}
}  // namespace

// Null counts as the empty name. An unchanged name returns before anything is touched, so a
// running instance is not restarted, and one dropped by release_instance is not created again by
// repeating its name.
void ModelObject::set_model_name(const char* name) {
    if (!name) name = "";
    if (std::strcmp(name, name_text()) == 0) return;
    NameHandle* interned = StringPool::instance().intern(name);
    name_release(model_name);
    // The reference gained from intern replaces the one just released, so the object holds one
    // reference, which its destructor gives back.
    model_name = interned;
    release_instance();
    // Creation can yield null. The object then keeps its new name but has nothing to draw, and
    // update returns false. A new instance takes over the object's current visibility, so a hidden
    // object stays hidden across a change of model.
    instance = ModelInstances::create(scene_context, name, render_context, 0);
    if (instance) mirror_visible(instance, visible);
}

// Clearing the pointer makes a second call harmless, which matters because scripts can release the
// instance before the destructor does. The name is kept.
void ModelObject::release_instance() {
    if (!instance) return;
    ModelInstances::destroy(instance);
    instance = nullptr;
}

void ModelObject::set_visible(bool b) {
    const uint8_t v = b ? 1 : 0;
    if (v != visible) visible = v;
    // Compared with the instance's own flag rather than the object's old one, so an instance that
    // has drifted from the object is brought back even when `visible` did not change.
    if (instance && instance->visible != v) mirror_visible(instance, v);
}

// Returns true only when a new world matrix was set. A hidden object returns before advance, so
// its instance receives no time while hidden.
bool ModelObject::update(float dt, const float parent[16]) {
    if (!visible || !instance) return false;
    if (!instance->advance(dt, parent)) return false;
    float p[3];
    // The position goes through the whole parent matrix as a row vector, with translation in
    // elements 12 to 14. With a parent scaled by 2 and moved to x = 10, position (1, 0, 0) lands
    // at x = 1 * 2 + 10 = 12.
    for (int k = 0; k < 3; ++k) p[k] = parent[k] * position[0] + parent[4 + k] * position[1] + parent[8 + k] * position[2] + parent[12 + k];
    // Only the rotation is used from here, since the parent's offset is already in `p`. No later
    // step multiplies by the parent's scale: the model's size comes from its own `scale`.
    const QuatTransform pt = QuatTransform::from_matrix(parent);
    // The stored angles are converted on each update; the fourth component of `rotation` is
    // ignored.
    const float angles[4] = {rotation[0] * kAngleToRadians, rotation[1] * kAngleToRadians, rotation[2] * kAngleToRadians, 0.0f};
    float local[4], world[4];
    quat_from_euler(local, angles);
    // Quaternion products depend on their order: the parent's rotation is the left operand and
    // must stay there.
    quat_mul(world, pt.rotation, local);
    float m[16];
    mat4_from_quat_translation(m, world, p);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m[r * 4 + k] *= scale[r];
    instance->set_world_matrix(m);
    return true;
}

// The name goes first and may replace the instance; a transform without a name selects the empty
// one. The copies take all four floats of each vector, and the instance moves only at the next
// update.
void ModelObject::set_transform(const ObjectTransform& t) {
    set_model_name(t.model_name ? t.model_name->c_str() : "");
    std::memcpy(rotation, t.rotation, 16);
    std::memcpy(position, t.position, 16);
    std::memcpy(scale, t.scale, 16);
}

// The result carries its own reference to the name, which the caller must release.
ObjectTransform ModelObject::get_transform() const {
    ObjectTransform t{};
    std::memcpy(t.rotation, rotation, 16);
    std::memcpy(t.position, position, 16);
    std::memcpy(t.scale, scale, 16);
    t.model_name = name_add_ref(model_name);
    return t;
}

// ---- Script classes ----
LuaBoundClass g_model_object_class;
LuaBoundClass g_object_transform_class;
LuaBoundClass g_scene_context_class;
LuaBoundClass g_entity_object_class;
extern LuaBoundClass g_matrix4_value_class;

namespace {

ModelObject* self(lua_State* L) { return lua_self<ModelObject>(L, g_model_object_class); }
int push_vec4(lua_State* L, const float* v) { return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, v); }
void read_vec4(lua_State* L, int arg, float* out) { g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, arg, out); }

int mo_is_visible(lua_State* L) {
    lua_pushboolean(L, self(L)->visible != 0);
    return 1;
}
int mo_set_visible(lua_State* L) {
    self(L)->set_visible(lua_toboolean(L, 2) != 0);
    return 0;
}
int mo_update(lua_State* L) {
    ModelObject* o = self(L);
    const float dt = static_cast<float>(luaL_checknumber(L, 2));
    const auto* parent = static_cast<const Mat4*>(LuaBinding::to_native(L, &g_matrix4_value_class.descriptor, 3, nullptr));
    lua_pushboolean(L, o->update(dt, &parent->m[0][0]));
    return 1;
}
int mo_release(lua_State* L) {
    self(L)->release_instance();
    return 0;
}
int mo_get_transform(lua_State* L) {
    ObjectTransform t = self(L)->get_transform();
    g_object_transform_class.descriptor.push(L, &g_object_transform_class.descriptor, &t);
    // The pushed value has taken its own reference in push_transform_value, so the one from
    // get_transform is given back here.
    name_release(t.model_name);
    return 1;
}
int mo_set_transform(lua_State* L) {
    ModelObject* o = self(L);
    o->set_transform(*static_cast<const ObjectTransform*>(LuaBinding::to_native(L, &g_object_transform_class.descriptor, 2, nullptr)));
    return 0;
}
int mo_get_position(lua_State* L) { return push_vec4(L, self(L)->position); }
int mo_set_position(lua_State* L) {
    read_vec4(L, 2, self(L)->position);
    return 0;
}
int mo_get_rotation(lua_State* L) { return push_vec4(L, self(L)->rotation); }
int mo_set_rotation(lua_State* L) {
    read_vec4(L, 2, self(L)->rotation);
    return 0;
}
int mo_get_scale(lua_State* L) { return push_vec4(L, self(L)->scale); }
int mo_set_scale(lua_State* L) {
    read_vec4(L, 2, self(L)->scale);
    return 0;
}
int mo_get_name(lua_State* L) {
    lua_pushstring(L, self(L)->name_text());
    return 1;
}
int mo_set_name(lua_State* L) {
    ModelObject* o = self(L);
    o->set_model_name(luaL_checkstring(L, 2));
    return 0;
}
// `first` is the stack index of the first constructor argument: the scene is required there, and
// the entity follows it.
void construct_model_object(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* scene = static_cast<SceneContext*>(LuaBinding::to_native(L, &g_scene_context_class.descriptor, first, nullptr));
    // The entity is optional: a model placed for no entity (nil) draws on its own.
    auto* entity = lua_optional_native<EntityObject>(L, g_entity_object_class, first + 1);
    new (object) ModelObject(scene, entity);
}

// ObjectTransform: position, rotation, scale, name.
void construct_transform(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* t = new (object) ObjectTransform{};
    // The object starts zeroed, and a zero scale would flatten the model to a point, so the
    // default is 1 on each axis.
    const float unit_scale[4] = {1, 1, 1, 0};
    std::memcpy(t->scale, unit_scale, 16);
    // Each argument may be nil or left out and then keeps its default, so ObjectTransform(nil,
    // nil, s) sets only the scale.
    if (!lua_isnoneornil(L, first)) read_vec4(L, first, t->position);
    if (!lua_isnoneornil(L, first + 1)) read_vec4(L, first + 1, t->rotation);
    if (!lua_isnoneornil(L, first + 2)) read_vec4(L, first + 2, t->scale);
    if (!lua_isnoneornil(L, first + 3)) LuaBinding::read_name_arg(L, first + 3, &t->model_name);
}
void destruct_transform(LuaClassDescriptor*, void* object) { name_release_and_clear(static_cast<ObjectTransform*>(object)->model_name); }
// A null object becomes nil.
int push_transform_value(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // Copied, and its name held, before the value is made: the allocation's collector step may run
    // a finaliser that frees what `object` points into.
    alignas(ObjectTransform) unsigned char bytes[sizeof(ObjectTransform)];
    std::memcpy(bytes, object, sizeof bytes);
    const Name held = Name::share(reinterpret_cast<const ObjectTransform*>(bytes)->model_name);
    auto* p = static_cast<ObjectTransform*>(LuaBinding::new_value(L, d, sizeof(ObjectTransform), 0));
    std::memcpy(static_cast<void*>(p), bytes, sizeof(ObjectTransform));
    // The byte copy brings the name pointer without a reference. destruct_transform releases one
    // for each value, so it is added here, while `held` still keeps the name alive.
    name_add_ref(p->model_name);
    return 1;
}
void transform_members(LuaClassBuilder& b) {
    b.add_value_field_b("position", offsetof(ObjectTransform, position))
        .add_value_field_b("rotation", offsetof(ObjectTransform, rotation))
        .add_value_field_b("scale", offsetof(ObjectTransform, scale))
        .field("model_name", &ObjectTransform::model_name);
}

const LuaMethod kModelMethods[] = {{"is_visible", mo_is_visible}, {"set_visible", mo_set_visible}, {"update", mo_update},
                                   {"release", mo_release},       {"get_transform", mo_get_transform},
                                   {"set_transform", mo_set_transform}};
// Assigning position, rotation or scale only writes the field, while assigning a different
// model_name replaces the instance at once.
const LuaProperty kModelProperties[] = {{"position", mo_get_position, mo_set_position},
                                        {"rotation", mo_get_rotation, mo_set_rotation},
                                        {"scale", mo_get_scale, mo_set_scale},
                                        {"model_name", mo_get_name, mo_set_name}};
// These are the classes whose descriptors the functions above use to read arguments and push
// results.
LuaBoundClass* const kModelPrerequisites[] = {&g_object_transform_class, &g_scene_context_class, &g_entity_object_class,
                                              &g_matrix4_value_class, &g_float4_value_class};
LuaBoundClass* const kTransformPrerequisites[] = {&g_float4_value_class};

// SceneContext and EntityObject are bound without a constructor or methods here; ModelObject's
// constructor uses them to recognise its arguments.
const LuaClassSpec kSceneContextSpec{.name = "SceneContext", .bound = &g_scene_context_class, .storage = kLuaStorageObject};
const LuaClassSpec kEntityObjectSpec{.name = "EntityObject", .bound = &g_entity_object_class, .storage = kLuaStorageObject};
const LuaClassSpec kModelSpec{.name = "ModelObject",
                              .bound = &g_model_object_class,
                              .storage = kLuaStorageObject,
                              .alignment = 16,
                              .size_of = lua_size_of<ModelObject>,
                              .construct = construct_model_object,
                              .ctor_arg_count = 2,
                              .destruct = lua_destruct<ModelObject>,
                              .methods = kModelMethods,
                              .properties = kModelProperties,
                              .prerequisites = kModelPrerequisites};
const LuaClassSpec kTransformSpec{.name = "ObjectTransform",
                                  .bound = &g_object_transform_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 16,
                                  .size_of = lua_size_of<ObjectTransform>,
                                  .to_native = lua_value_to_native<ObjectTransform>,
                                  .push = push_transform_value,
                                  .construct = construct_transform,
                                  .ctor_arg_count = 4,
                                  .destruct = destruct_transform,
                                  .members = transform_members,
                                  .prerequisites = kTransformPrerequisites};
LUA_REGISTER_CLASS(kSceneContextSpec);
LUA_REGISTER_CLASS(kEntityObjectSpec);
LUA_REGISTER_CLASS(kModelSpec);
LUA_REGISTER_CLASS(kTransformSpec);

}  // namespace
