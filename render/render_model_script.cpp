// Script classes of render models: RenderModelDesc (a value made from a table), RenderModel and
// its RenderModelOption, plus the RenderDevice handle scripts pass to the model's constructor.
#include <cstring>
#include <new>

#include "render/render_context_script.h"
#include "render/render_model.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

extern LuaBoundClass g_pose_class;
extern LuaBoundClass g_matrix4_value_class;
extern LuaBoundClass g_pose_copy_jobs_class;

LuaBoundClass g_render_device_class;
LuaBoundClass g_render_model_desc_class;
LuaBoundClass g_render_model_option_class;
LuaBoundClass g_render_model_class;
LuaBoundClass g_render_view_class;

// Handed the model, its device, the three objects and the flag of RenderModel:dispatch (null: the
// call only records the flag).
void (*g_render_model_dispatch)(RenderModel* model, RenderDevice* device, lua_State* L, int first_object) = nullptr;

namespace {

// ---- RenderDevice ----
// device.context: the device's immediate context, which the device keeps (a reference).
int device_context(lua_State* L) {
    auto* device = lua_self<RenderDevice>(L, g_render_device_class);
    return LuaBinding::push_object(L, &g_render_context_class.descriptor, device->immediate);
}
// The texture handle of the swap chain's back buffer: the colour target of what a script draws
// into the frame (0 when the device has none).
int device_back_buffer(lua_State* L) {
    auto* device = lua_self<RenderDevice>(L, g_render_device_class);
    lua_pushinteger(L, device->back_buffer ? device->textures.handle_of(device->back_buffer).value : 0);
    return 1;
}
const LuaProperty kDeviceProperties[] = {{"context", device_context, nullptr}, {"back_buffer", device_back_buffer, nullptr}};
LuaBoundClass* const kDevicePrerequisites[] = {&g_render_context_class};
const LuaClassSpec kDeviceSpec{.name = "RenderDevice", .bound = &g_render_device_class, .storage = kLuaStorageObject,
                               .alignment = 8, .properties = kDeviceProperties, .prerequisites = kDevicePrerequisites};
LUA_REGISTER_CLASS(kDeviceSpec);

// ---- RenderModelDesc ----
// The value holds a reference to its name.
void desc_copy(RenderModelDesc* dst, const RenderModelDesc& src) {
    NameHandle* old = dst->name;
    *dst = src;
    dst->name = name_add_ref(src.name);
    name_release(old);
}
int32_t table_int(lua_State* L, int table, const char* field, int32_t fallback) {
    lua_getfield(L, table, field);
    int32_t v = fallback;
    if (!lua_isnil(L, -1)) {
        if (!lua_isnumber(L, -1)) luaL_error(L, "RenderModelDesc: %s must be an integer", field);
        v = lua_to_int32(L, -1, field);
    }
    lua_pop(L, 1);
    return v;
}
// Reads the table at `table` into a fresh description (the name interned, one reference).
void desc_from_table(lua_State* L, int table, RenderModelDesc* out) {
    RenderModelDesc d;
    d.max_objects = table_int(L, table, "max_objects", d.max_objects);
    d.parameter_vectors = table_int(L, table, "parameter_vectors", d.parameter_vectors);
    d.reserved_count = table_int(L, table, "reserved_count", d.reserved_count);
    d.pose_job_slots = table_int(L, table, "pose_job_slots", d.pose_job_slots);
    d.max_listeners = table_int(L, table, "max_listeners", d.max_listeners);
    d.buffer_size = table_int(L, table, "buffer_size", d.buffer_size);
    d.buffer_param = table_int(L, table, "buffer_param", d.buffer_param);
    lua_getfield(L, table, "clear_values");
    if (lua_istable(L, -1)) {
        for (int k = 0; k < 4; ++k) {
            lua_rawgeti(L, -1, k + 1);
            if (lua_isnumber(L, -1)) d.clear_values[k] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    } else if (!lua_isnil(L, -1)) {
        luaL_error(L, "RenderModelDesc: clear_values must be an array of numbers");
    }
    lua_pop(L, 1);
    // The name last: nothing after it can raise an error and lose its reference.
    lua_getfield(L, table, "name");
    if (!lua_isnil(L, -1)) {
        if (!lua_isstring(L, -1)) luaL_error(L, "RenderModelDesc: name must be a string");
        size_t n = 0;
        const char* text = lua_tolstring(L, -1, &n);
        d.name = StringPool::instance().intern(text, static_cast<uint32_t>(n));
    }
    lua_pop(L, 1);
    NameHandle* old = out->name;
    *out = d;
    name_release(old);
}
bool desc_range_ok(const RenderModelDesc& d) {
    return d.max_objects >= 0 && d.parameter_vectors >= 0 && d.parameter_vectors <= (1 << 20) && d.pose_job_slots >= 0 &&
           d.pose_job_slots <= 65536 && d.max_listeners >= 0;
}
void* desc_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    if (lua_istable(L, arg)) {
        // A table converts straight into the destination; without one there is nothing to fill.
        static thread_local RenderModelDesc scratch;
        auto* dst = out ? static_cast<RenderModelDesc*>(out) : &scratch;
        desc_from_table(L, arg, dst);
        return dst;
    }
    auto* src = static_cast<RenderModelDesc*>(LuaBinding::to_native(L, d, arg, nullptr));
    if (src && out) desc_copy(static_cast<RenderModelDesc*>(out), *src);
    return src;
}
int desc_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // Copied, and its name held, before the value is made: the allocation's collector step may run
    // a finaliser that frees what `object` points into.
    const RenderModelDesc desc(*static_cast<const RenderModelDesc*>(object));
    const Name held = Name::share(desc.name);
    auto* p = static_cast<RenderModelDesc*>(LuaBinding::new_value(L, d, sizeof(RenderModelDesc), 0));
    new (p) RenderModelDesc(desc);
    name_add_ref(p->name);
    return 1;
}
void desc_construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    luaL_checktype(L, first, LUA_TTABLE);
    auto* d = new (object) RenderModelDesc();
    desc_from_table(L, first, d);
}
void desc_destruct(LuaClassDescriptor*, void* object) {
    auto* d = static_cast<RenderModelDesc*>(object);
    name_release(d->name);
    d->name = nullptr;
}
void desc_members(LuaClassBuilder& b) {
    b.field("name", &RenderModelDesc::name)
        .field("max_objects", &RenderModelDesc::max_objects)
        .field("parameter_vectors", &RenderModelDesc::parameter_vectors)
        .field("reserved_count", &RenderModelDesc::reserved_count)
        .field("pose_job_slots", &RenderModelDesc::pose_job_slots)
        .field("max_listeners", &RenderModelDesc::max_listeners)
        .field("buffer_size", &RenderModelDesc::buffer_size)
        .field("buffer_param", &RenderModelDesc::buffer_param)
        .field("record_block_count", &RenderModelDesc::record_block_count);
}
const LuaClassSpec kDescSpec{.name = "RenderModelDesc",
                             .bound = &g_render_model_desc_class,
                             .storage = kLuaStorageValue,
                             .alignment = 8,
                             .size_of = lua_size_of<RenderModelDesc>,
                             .to_native = desc_to_native,
                             .push = desc_push,
                             .construct = desc_construct,
                             .ctor_arg_count = 1,
                             .destruct = desc_destruct,
                             .members = desc_members};
LUA_REGISTER_CLASS(kDescSpec);

// ---- RenderModelOption ----
void option_members(LuaClassBuilder& b) {
    b.field("value", &RenderModelOption::value).field("enabled", &RenderModelOption::enabled);
}
const LuaClassSpec kOptionSpec{.name = "RenderModelOption",
                               .bound = &g_render_model_option_class,
                               .storage = kLuaStorageObject,
                               .alignment = 4,
                               .members = option_members};
LUA_REGISTER_CLASS(kOptionSpec);

// ---- RenderView: a view record of a model's pass table, reached through the model ----
void view_members(LuaClassBuilder& b) {
    b.add_value_field<g_matrix4_value_class>("first_matrix", offsetof(PassView, first_matrix))
        .add_value_field<g_matrix4_value_class>("view_projection", offsetof(PassView, view_projection))
        .add_value_field_b("camera", offsetof(PassView, camera))
        .add_value_field_b("direction", offsetof(PassView, direction))
        .field("far_distance", &PassView::far_distance)
        .add_value_field<g_matrix4_value_class>("view", offsetof(PassView, view))
        .add_value_field<g_matrix4_value_class>("projection", offsetof(PassView, projection))
        .field("flags", &PassView::flags);
}
LuaBoundClass* const kViewPrerequisites[] = {&g_matrix4_value_class, &g_float4_value_class};
const LuaClassSpec kViewSpec{.name = "RenderView",
                             .bound = &g_render_view_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .members = view_members,
                             .prerequisites = kViewPrerequisites};
LUA_REGISTER_CLASS(kViewSpec);

// ---- RenderModel ----
RenderModel* model_self(lua_State* L) { return lua_self<RenderModel>(L, g_render_model_class); }

void model_construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* device = static_cast<RenderDevice*>(LuaBinding::to_native(L, &g_render_device_class.descriptor, first, nullptr));
    RenderModelDesc desc;
    g_render_model_desc_class.descriptor.to_native(L, &g_render_model_desc_class.descriptor, first + 1, &desc);
    if (!desc_range_ok(desc)) {
        name_release(desc.name);
        luaL_argerror(L, first + 1, "non-negative capacities expected");
    }
    // A model whose blocks cannot be had, even after a full collection has given back what
    // dropped values held, is a script error (what it had is given back first).
    auto* model = new (object) RenderModel(device, desc, RenderModel::MayLackBlocks{});
    if (!model->complete()) {
        model->~RenderModel();
        lua_gc(L, LUA_GCCOLLECT, 0);
        model = new (object) RenderModel(device, desc, RenderModel::MayLackBlocks{});
    }
    if (!model->complete()) {
        model->~RenderModel();
        name_release(desc.name);
        luaL_error(L, "RenderModel: not enough memory for its blocks (%d objects, %d parameter vectors, %d pose job slots)",
                   desc.max_objects, desc.parameter_vectors, desc.pose_job_slots);
    }
    name_release(desc.name);
}
void model_destruct(LuaClassDescriptor*, void* object) {
    auto* m = static_cast<RenderModel*>(object);
    m->reset();
    m->~RenderModel();
}

int model_release(lua_State* L) {
    model_self(L)->reset();
    return 0;
}
int model_dispatch(lua_State* L) {
    RenderModel* m = model_self(L);
    m->dispatch_flag = lua_toboolean(L, 5) ? 1 : 0;
    m->build_skin_block();
    if (g_render_model_dispatch) g_render_model_dispatch(m, m->device, L, 2);
    return 0;
}
int model_for_each_joint(lua_State* L) {
    RenderModel* m = model_self(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    // By index: the function may change the model's lists. A push may run the collector, whose
    // finalisers may free the object and its pose (a prop list's release): a step reads what it
    // hands over before its pushes, holds the joint's name across them, and is dropped, ending
    // the object's walk, when the object or its pose has gone by the time they are done.
    for (size_t i = 0; i < m->objects.size(); ++i) {
        RenderObject* o = m->objects[i];
        if (!o->joint_mask || !o->joint_mask->frame_selected || !o->pose) continue;
        Pose* pose = o->pose;
        const auto still_there = [&] { return i < m->objects.size() && m->objects[i] == o && o->pose == pose; };
        for (int32_t j = kFirstJoint; still_there() && j < pose->joint_count; ++j) {
            const Name name = Name::share(pose->joints()[j].name);
            const float* w = pose->world_matrix(j);
            const Float4ValueA position{w[12], w[13], w[14], w[15]};
            lua_pushvalue(L, 2);
            if (name.get()) lua_pushlstring(L, name.c_str(), name.length());
            else lua_pushnil(L);
            if (!still_there()) {
                lua_pop(L, 2);
                break;
            }
            LuaBinding::push_handed_out(L, &g_pose_class.descriptor, pose);  // destroyed once the pose is freed
            lua_pushinteger(L, j);
            g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &position);
            if (!still_there()) {
                lua_pop(L, 5);
                break;
            }
            lua_call(L, 4, 0);
        }
    }
    return 0;
}
// Calls visit(text) for each string value of the table at `index`, through its metatable's
// __pairs when it has one, otherwise in raw order; stops at the first true answer.
template <typename Visit>
bool any_string(lua_State* L, int index, Visit visit) {
    if (!lua_istable(L, index)) return false;
    if (luaL_getmetafield(L, index, "__pairs")) {
        lua_pushvalue(L, index);
        lua_call(L, 1, 3);  // iterator, state, control
        while (true) {
            lua_pushvalue(L, -3);
            lua_pushvalue(L, -3);
            lua_pushvalue(L, -3);
            lua_call(L, 2, 2);
            if (lua_isnil(L, -2)) {
                lua_pop(L, 5);
                return false;
            }
            const bool hit = lua_type(L, -1) == LUA_TSTRING && visit(lua_tostring(L, -1));
            lua_pop(L, 1);
            lua_replace(L, -2);  // the key becomes the control value
            if (hit) {
                lua_pop(L, 3);
                return true;
            }
        }
    }
    lua_pushnil(L);
    while (lua_next(L, index)) {
        if (lua_type(L, -1) == LUA_TSTRING && visit(lua_tostring(L, -1))) {
            lua_pop(L, 2);
            return true;
        }
        lua_pop(L, 1);
    }
    return false;
}
int model_set_selected(lua_State* L) {
    RenderModel* m = model_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    if (!lua_isnoneornil(L, 3)) luaL_checktype(L, 3, LUA_TTABLE);
    const uint8_t value = lua_toboolean(L, 4) ? 1 : 0;
    if (m->named_objects.empty())
        for (RenderObject* o : m->objects)
            if (o->joint_mask && o->joint_mask->frame_selected) m->named_objects.push_back(o);
    // By index, with the object's name held: the tables' iteration functions may change the list
    // (place or release a prop list's models, call set_selected again). An object is written only
    // while it is still where the walk found it, so one its owner freed meanwhile is left alone.
    for (size_t i = 0; i < m->named_objects.size(); ++i) {
        RenderObject* o = m->named_objects[i];
        const Name name = Name::share(o->name);
        auto matches = [&name](const char* pattern) { return name_text_matches(name.c_str(), pattern); };
        if (!any_string(L, 2, matches) || any_string(L, 3, matches)) continue;
        if (i < m->named_objects.size() && m->named_objects[i] == o && o->joint_mask) o->joint_mask->selected = value;
    }
    return 0;
}
int model_bounds(lua_State* L) {
    RenderModel* m = model_self(L);
    const Float4ValueA lo{m->bounds_min[0], m->bounds_min[1], m->bounds_min[2], m->bounds_min[3]};
    const Float4ValueA hi{m->bounds_max[0], m->bounds_max[1], m->bounds_max[2], m->bounds_max[3]};
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &lo);
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &hi);
    return 2;
}
int model_clear_highlights(lua_State* L) {
    for (RenderObject* o : model_self(L)->objects)
        if (o->joint_mask) o->joint_mask->highlighted = 0;
    return 0;
}
int model_append_joint(lua_State* L) {
    RenderModel* m = model_self(L);
    const lua_Integer j = luaL_checkinteger(L, 2);
    luaL_argcheck(L, j >= -32768 && j <= 32767, 2, "a 16-bit joint index expected");
    m->append_joint(static_cast<int16_t>(j));
    return 0;
}
int model_current_view(lua_State* L) {
    return LuaBinding::push_object(L, &g_render_view_class.descriptor, model_self(L)->current_view());
}
int model_get_debug(lua_State* L) {
    lua_pushboolean(L, model_self(L)->show_debug != 0);
    return 1;
}
int model_set_debug(lua_State* L) {
    model_self(L);
    luaL_checkany(L, 2);  // checked, and nothing changes
    return 0;
}
int model_get_pose_jobs(lua_State* L) {
    return LuaBinding::push_object(L, &g_pose_copy_jobs_class.descriptor, &model_self(L)->pose_jobs);
}
int push_option_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_render_model_option_class.descriptor, field);
}
int set_option_member(lua_State* L, int arg, void* field) {
    auto* src = static_cast<RenderModelOption*>(LuaBinding::to_native(L, &g_render_model_option_class.descriptor, arg, nullptr));
    if (src != field) *static_cast<RenderModelOption*>(field) = *src;
    return 0;
}
void model_members(LuaClassBuilder& b) {
    b.field_readonly("change_count", &RenderModel::change_count)
        .add_member("option", &RenderModel::option, set_option_member, push_option_member);
}
const LuaMethod kModelMethods[] = {{"release", model_release},
                                   {"dispatch", model_dispatch},
                                   {"for_each_joint", model_for_each_joint},
                                   {"set_selected", model_set_selected},
                                   {"bounds", model_bounds},
                                   {"clear_highlights", model_clear_highlights},
                                   {"append_joint", model_append_joint},
                                   {"current_view", model_current_view}};
const LuaProperty kModelProperties[] = {{"debug", model_get_debug, model_set_debug}, {"pose_jobs", model_get_pose_jobs, nullptr}};
LuaBoundClass* const kModelPrerequisites[] = {&g_render_device_class, &g_render_model_desc_class, &g_render_model_option_class,
                                             &g_pose_class, &g_pose_copy_jobs_class, &g_float4_value_class, &g_render_view_class};
const LuaClassSpec kModelSpec{.name = "RenderModel",
                              .bound = &g_render_model_class,
                              .storage = kLuaStorageObject,
                              .alignment = 16,
                              .size_of = lua_size_of<RenderModel>,
                              .construct = model_construct,
                              .ctor_arg_count = 2,
                              .destruct = model_destruct,
                              .methods = kModelMethods,
                              .properties = kModelProperties,
                              .members = model_members,
                              .prerequisites = kModelPrerequisites};
LUA_REGISTER_CLASS(kModelSpec);

}  // namespace
