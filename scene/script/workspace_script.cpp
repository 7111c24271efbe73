// Script classes of the setup workspace: the workspace (the one scripts construct), the
// interactive objects it hands out, the zone object, the interaction context with its handler
// members, and the object type enumeration.
#include <cstring>
#include <new>

#include "anim/scene_model.h"
#include "game/records/graphs/setup_graph.h"
#include "game/records/graphs/setup_graph_script.h"
#include "platform/input/input_action_reads.h"
#include "render/model_loader.h"
#include "scene/objects/interaction_context.h"
#include "scene/objects/object_types.h"
#include "scene/objects/setup_workspace.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/kept_values.h"
#include "script/binding/input_player.h"
#include "script/binding/member_kinds.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_setup_workspace_class;
LuaBoundClass g_interactive_object_class;
LuaBoundClass g_zone_object_class;
LuaBoundClass g_interaction_context_class;
LuaBoundClass g_interactive_object_type_class;
extern LuaBoundClass g_quat_transform_class;
extern LuaBoundClass g_ui_context_class;
extern LuaBoundClass g_render_model_class;
extern LuaBoundClass g_resource_registry_class;
extern LuaBoundClass g_draw_buffer_class;
extern LuaBoundClass g_vector_scene_class;
extern LuaBoundClass g_vector_renderer_class;

namespace {

constexpr int32_t kConstructorArguments = 11;

// Byte offset of a member of a class with virtual operations (offsetof does not apply to them).
template <class C, class F>
int32_t field_offset(F C::*field) {
    alignas(C) static unsigned char probe[sizeof(C)];
    C* c = reinterpret_cast<C*>(probe);
    return static_cast<int32_t>(reinterpret_cast<unsigned char*>(&(c->*field)) - probe);
}

SetupWorkspace* ws(lua_State* L) { return lua_self<SetupWorkspace>(L, g_setup_workspace_class); }
InteractiveObject* obj(lua_State* L) {
    return static_cast<InteractiveObject*>(LuaBinding::to_native(L, &g_interactive_object_class.descriptor, 1, nullptr));
}
SetupGraph* graph_arg(lua_State* L, int arg) {
    return static_cast<SetupGraph*>(LuaBinding::to_native(L, &g_setup_graph_class.descriptor, arg, nullptr));
}
const float* vec4_arg(lua_State* L, int arg) {
    return static_cast<const float*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
}
int push_vec4(lua_State* L, const float v[4]) { return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, v); }
int push_object(lua_State* L, InteractiveObject* o) {
    if (!o) {
        lua_pushnil(L);
        return 1;
    }
    // The workspace frees its objects in later calls (an update that erases them, its release).
    return LuaBinding::push_handed_out(L, &g_interactive_object_class.descriptor, o);
}
int push_bool(lua_State* L, bool b) {
    lua_pushboolean(L, b);
    return 1;
}

// ---- SetupWorkspace

// The services are objects the workspace hands on to what it builds (the engine's, or a script's
// own vector scene or render model); each of the eleven arguments must be given.
void construct_workspace(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // Missing arguments arrive as nil.
    int given = 0;
    while (given < kConstructorArguments && !lua_isnoneornil(L, first + given)) ++given;
    SetupWorkspace::Services s;
    void** slots[kConstructorArguments] = {&s.ui_context,       &s.model_loader,     reinterpret_cast<void**>(&s.job_queue),
                                           &s.user_data,        &s.script_service_a, &s.script_service_b,
                                           &s.model_context,    &s.colour_target,    reinterpret_cast<void**>(&s.scene_model),
                                           &s.extra_a,          &s.extra_b};
    // Checked before anything is built: an error unwinds past the half-made instance, whose block
    // the binding frees without destroying it.
    if (given < kConstructorArguments)
        luaL_error(L, "SetupWorkspace: %d arguments expected, argument %d missing", kConstructorArguments, given + 1);
    // Arguments whose class the engine binds must be objects of that class when they are bound
    // objects (a wrong one raises an error naming the expected class); any other value, a light
    // userdata included, means no service: a script has no way to name the object behind a bare
    // pointer, so none is taken on trust.
    LuaBoundClass* const classes[kConstructorArguments] = {&g_ui_context_class,   &g_model_loader_class, nullptr, &g_resource_registry_class, nullptr,
                                                           nullptr,               &g_render_model_class, nullptr, &g_scene_model_class,
                                                           &g_vector_scene_class, &g_vector_renderer_class};
    for (int i = 0; i < kConstructorArguments; ++i) {
        const int arg = first + i;
        if (lua_type(L, arg) == LUA_TUSERDATA && classes[i]) {
            *slots[i] = LuaBinding::to_native(L, &classes[i]->descriptor, arg, nullptr);
            // The workspace and the objects it builds use what they were given in later calls (a
            // group's layers are drawn from the vector scene): its value keeps each one.
            LuaBinding::keep_constructor_argument(L, arg, i);
        } else
            *slots[i] = nullptr;
    }
    // The asset context takes its textures from the user-data registry, and only from one that
    // came as a registry object.
    if (lua_type(L, first + 3) == LUA_TUSERDATA) s.registry = static_cast<ResourceRegistry*>(s.user_data);
    new (object) SetupWorkspace(s);
}
// A loaded workspace dropped by its script is released with it.
void destruct_workspace(LuaClassDescriptor*, void* object) { static_cast<SetupWorkspace*>(object)->~SetupWorkspace(); }

int add_group(lua_State* L) {
    SetupWorkspace* w = ws(L);
    w->add_group(luaL_checkstring(L, 2), luaL_checkstring(L, 3));
    return 0;
}
int add_item(lua_State* L) {
    SetupWorkspace* w = ws(L);
    const auto key = lua_check_int32(L, 2);
    uint8_t kind = 0;  // a value of the item-kind enumeration, one byte
    g_setup_item_kind_enum.descriptor.to_native(L, &g_setup_item_kind_enum.descriptor, 3, &kind);
    w->add_item(key, kind, vec4_arg(L, 4));
    return 0;
}
int working_graph(lua_State* L) {
    SetupWorkspace* w = ws(L);
    if (!w->graph) {
        lua_pushnil(L);
        return 1;
    }
    // One value for the graph, which reads as destroyed once the workspace frees it (its release,
    // its next load).
    return LuaBinding::push_handed_out(L, g_setup_graph_class, w->graph);
}
int load_graph(lua_State* L) {
    SetupWorkspace* w = ws(L);
    SetupGraph* source = graph_arg(L, 2);
    for (int i = 3; i <= 7; ++i) luaL_checktype(L, i, LUA_TTABLE);
    const LuaTableRef t[5] = {{L, 3}, {L, 4}, {L, 5}, {L, 6}, {L, 7}};
    auto* assets = new InteractiveAssets(static_cast<ModelLoader*>(w->model_loader), w->registry, t[0], t[1], t[2], t[3], t[4]);
    w->load_graph(*source, assets);
    return 0;
}
int update(lua_State* L) {
    SetupWorkspace* w = ws(L);
    const float* pointer = vec4_arg(L, 2);
    const auto dt = static_cast<float>(luaL_checknumber(L, 5));
    // A player object (nil: the default player) and an input source (nil: every action idle).
    const InputPlayer* player = input_player_arg(L, 3);
    InputActions* input = input_actions_arg(L, 4);
    w->update(pointer, player, input, dt, lua_toboolean(L, 6) != 0, lua_toboolean(L, 7) != 0);
    return 0;
}
int commit(lua_State* L) {
    SetupWorkspace* w = ws(L);
    w->commit(*graph_arg(L, 2));
    return 0;
}
int release(lua_State* L) {
    ws(L)->release();
    return 0;
}
int is_ready(lua_State* L) { return push_bool(L, ws(L)->is_ready()); }
int graph_present(lua_State* L) {
    SetupWorkspace* w = ws(L);
    return push_bool(L, w->graph != w->baseline_graph);
}
int graph_without_groups(lua_State* L) {
    SetupWorkspace* w = ws(L);
    return push_bool(L, w->graph && w->graph->group_count() < 1);
}
int selection_present(lua_State* L) { return push_bool(L, ws(L)->context->selection_count() > 0); }
int mode_first(lua_State* L) { return push_bool(L, ws(L)->context->mode_first != 0); }
int mode_second(lua_State* L) { return push_bool(L, ws(L)->context->mode_second != 0); }
int clear_modes(lua_State* L) {
    InteractionContext* c = ws(L)->context;
    c->mode_second = 0;
    c->mode_first = 0;
    return 0;
}
int hover_present(lua_State* L) { return push_bool(L, ws(L)->context->hovered != nullptr); }
int hovered(lua_State* L) { return push_object(L, ws(L)->context->hovered); }
int first_selected(lua_State* L) {
    InteractionContext* c = ws(L)->context;
    return push_object(L, c->selection_count() > 0 ? c->selected_at(0) : nullptr);
}
int push_selection(lua_State* L) {
    InteractionContext* c = ws(L)->context;
    lua_createtable(L, c->selection_count(), 10);
    for (int32_t i = 0; i < c->selection_count(); ++i) {
        push_object(L, c->selected_at(i));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int push_slot_composites(lua_State* L) {
    SetupWorkspace* w = ws(L);
    lua_createtable(L, 0, 10);
    int n = 0;
    for (int32_t r = 0; r < w->root_count(); ++r) {
        InteractiveObject* root = w->root_at(r);
        if (root->type != InteractiveObjectType::kGroupRoot) continue;
        for (int32_t i = 0; i < root->children.count; ++i) {
            InteractiveObject* h = root->child_at(i);
            if (h->type != InteractiveObjectType::kSlotHolder) continue;
            for (int32_t k = 0; k < h->children.count; ++k) {
                if (h->child_at(k)->type != InteractiveObjectType::kSlotComposite) continue;
                push_object(L, h->child_at(k));
                lua_rawseti(L, -2, ++n);
            }
        }
    }
    return 1;
}
// 0 before a graph is loaded.
int group_count(lua_State* L) {
    SetupWorkspace* w = ws(L);
    lua_pushinteger(L, w->graph ? w->graph->group_count() : 0);
    return 1;
}
int set_placing_name(lua_State* L) {
    SetupWorkspace* w = ws(L);
    NameHandle* name = nullptr;
    name_handle_from_text(NameArg(luaL_checkstring(L, 2)), &name);
    name_release(w->context->placing_name);
    w->context->placing_name = name;
    return 0;
}
int set_placing(lua_State* L) {
    SetupWorkspace* w = ws(L);
    w->set_placing(lua_toboolean(L, 2) != 0);
    return 0;
}
int placing(lua_State* L) { return push_bool(L, ws(L)->context->placing != 0); }
int model_size_total(lua_State* L) {
    SetupWorkspace* w = ws(L);
    lua_pushinteger(L, w->assets ? w->assets->model_size_total : 0);
    return 1;
}
int zone_object(lua_State* L) {
    SetupWorkspace* w = ws(L);
    for (int32_t i = 0; i < w->root_count(); ++i)
        if (w->root_at(i)->type == InteractiveObjectType::kZoneObject) {
            // A view of the one value handed out for the object: destroyed with it.
            push_object(L, w->root_at(i));
            LuaBinding::push_object(L, &g_zone_object_class.descriptor, w->root_at(i), -1);
            lua_remove(L, -2);
            return 1;
        }
    return LuaBinding::push_object(L, &g_zone_object_class.descriptor, nullptr);
}
int all_placements_valid(lua_State* L) { return push_bool(L, ws(L)->all_placements_valid()); }

const LuaMethod kWorkspaceMethods[] = {
    {"add_group", add_group},
    {"add_item", add_item},
    {"working_graph", working_graph},
    {"load_graph", load_graph},
    {"update", update},
    {"commit", commit},
    {"release", release},
    {"is_ready", is_ready},
    {"has_graph", graph_present},
    {"has_no_groups", graph_without_groups},
    {"has_selection", selection_present},
    {"first_mode", mode_first},
    {"second_mode", mode_second},
    {"clear_modes", clear_modes},
    {"has_hover", hover_present},
    {"hovered", hovered},
    {"first_selected", first_selected},
    {"selection", push_selection},
    {"slot_composites", push_slot_composites},
    {"group_count", group_count},
    {"set_placing_name", set_placing_name},
    {"set_placing", set_placing},
    {"placing", placing},
    {"model_size_total", model_size_total},
    {"zone_object", zone_object},
    {"all_placements_valid", all_placements_valid},
};
static_assert(std::size(kWorkspaceMethods) == 26);

// The workspace's graph and interaction context are its own (its release and its next load free
// the graph, its destruction the context): scripts read them and cannot replace them. The graph
// reads as working_graph() gives it, one value that reads as destroyed once the workspace frees it.
int push_graph_member(lua_State* L, const void* field) {
    SetupGraph* graph = *static_cast<SetupGraph* const*>(field);
    if (!graph) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_handed_out(L, g_setup_graph_class, graph);
}
int push_context_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_interaction_context_class.descriptor, *static_cast<void* const*>(field));
}
void workspace_members(LuaClassBuilder& b) {
    b.add_member("graph", &SetupWorkspace::graph, nullptr, push_graph_member);
    b.add_member("context", &SetupWorkspace::context, nullptr, push_context_member);
    b.add_bool_field("rebuild_geometry", offsetof(SetupWorkspace, rebuild_geometry));
    b.add_bool_field("refresh_layers", offsetof(SetupWorkspace, refresh_layers));
}

// ---- InteractiveObject

int object_set_transform(lua_State* L) {
    InteractiveObject* o = obj(L);
    o->set_transform(*static_cast<const QuatTransform*>(LuaBinding::to_native(L, &g_quat_transform_class.descriptor, 2, nullptr)));
    return 0;
}
int object_world_parts(lua_State* L) {
    QuatTransform t;
    world_parts(*obj(L), t);
    return g_quat_transform_class.descriptor.push(L, &g_quat_transform_class.descriptor, &t);
}
int object_is_ready(lua_State* L) { return push_bool(L, obj(L)->is_ready()); }
// The image of the z axis, scale included: column 2 with its w.
int object_forward(lua_State* L) {
    const Mat4& m = obj(L)->world_transform;
    const float forward[4] = {m.m[0][2], m.m[1][2], m.m[2][2], m.m[3][2]};
    return push_vec4(L, forward);
}
// The writers may leave working tables above the result: the result is pushed again on top.
int object_write_table(lua_State* L) {
    LuaTableRef out{nullptr, 0};
    obj(L)->write_to_table(out);
    if (out.state == L) lua_pushvalue(L, out.index);
    else lua_pushnil(L);
    return 1;
}
int object_write_record_table(lua_State* L) {
    LuaTableRef out{nullptr, 0};
    obj(L)->write_record_to_table(out);
    if (out.state == L) lua_pushvalue(L, out.index);
    else lua_pushnil(L);
    return 1;
}
int object_read_table(lua_State* L) {
    InteractiveObject* o = obj(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    o->read_from_table(LuaTableRef{L, 2});
    return 0;
}
const LuaMethod kObjectMethods[] = {{"set_transform", object_set_transform}, {"world_parts", object_world_parts},
                                    {"is_ready", object_is_ready},           {"forward", object_forward},
                                    {"to_table", object_write_table},        {"record_to_table", object_write_record_table},
                                    {"from_table", object_read_table}};
static_assert(std::size(kObjectMethods) == 7);

void object_members(LuaClassBuilder& b) {
    member_kinds::add_class_field<g_interactive_object_type_class>(b, field_offset(&InteractiveObject::type), "type");
    b.add_bool_field("movable", field_offset(&InteractiveObject::movable));
}
void zone_members(LuaClassBuilder& b) { b.add_bool_field("zone_flag", field_offset(&ZoneObject::zone_flag)); }

// ---- InteractionContext

// draw_overlay(ui_context, draw_buffer): the overlay drawn with the context's nodes.
int context_draw_overlay(lua_State* L) {
    auto* c = static_cast<InteractionContext*>(LuaBinding::to_native(L, &g_interaction_context_class.descriptor, 1, nullptr));
    LuaBinding::to_native(L, &g_ui_context_class.descriptor, 2, nullptr);
    auto* buffer = static_cast<DrawBuffer*>(LuaBinding::to_native(L, &g_draw_buffer_class.descriptor, 3, nullptr));
    c->draw_overlay(buffer);
    return 0;
}
const LuaMethod kContextMethods[] = {{"draw_overlay", context_draw_overlay}};

void context_members(LuaClassBuilder& b) {
#define INTERACTION_HANDLER_MEMBER(name) b.add_script_ref_field(#name, offsetof(InteractionContext, name));
    INTERACTION_HANDLERS(INTERACTION_HANDLER_MEMBER)
#undef INTERACTION_HANDLER_MEMBER
    b.add_bool_field("painting_enabled", offsetof(InteractionContext, painting_enabled));
}

#define INTERACTIVE_OBJECT_TYPE_VALUE(name, value) {#name, value},
const LuaEnumValue kObjectTypes[] = {INTERACTIVE_OBJECT_TYPES(INTERACTIVE_OBJECT_TYPE_VALUE)};
#undef INTERACTIVE_OBJECT_TYPE_VALUE
static_assert(std::size(kObjectTypes) == 15);

LuaBoundClass* const kWorkspacePrerequisites[] = {&g_setup_graph_class, &g_interaction_context_class,
                                                  &g_interactive_object_class, &g_zone_object_class,
                                                  &g_interactive_object_type_class, &g_float4_value_class,
                                                  &g_quat_transform_class};

const LuaClassSpec kTypeSpec{.name = "InteractiveObjectType", .bound = &g_interactive_object_type_class,
                             .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kObjectTypes};
const LuaClassSpec kObjectSpec{.name = "InteractiveObject", .bound = &g_interactive_object_class,
                               .storage = kLuaStorageObject, .alignment = 16, .methods = kObjectMethods,
                               .members = object_members};
const LuaClassSpec kZoneSpec{.name = "ZoneObject", .bound = &g_zone_object_class, .storage = kLuaStorageObject,
                             .alignment = 16, .members = zone_members};
const LuaClassSpec kContextSpec{.name = "InteractionContext", .bound = &g_interaction_context_class,
                                .storage = kLuaStorageObject, .alignment = 16, .methods = kContextMethods,
                                .members = context_members};
const LuaClassSpec kWorkspaceSpec{.name = "SetupWorkspace",
                                  .bound = &g_setup_workspace_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<SetupWorkspace>,
                                  .construct = construct_workspace,
                                  .ctor_arg_count = kConstructorArguments,
                                  .destruct = destruct_workspace,
                                  .methods = kWorkspaceMethods,
                                  .members = workspace_members,
                                  .prerequisites = kWorkspacePrerequisites};

// Registry order: the workspace with its object-type enumeration, then the object, zone and
// context classes.
LUA_REGISTER_CLASS(kWorkspaceSpec);
LUA_REGISTER_CLASS(kTypeSpec);
LUA_REGISTER_CLASS(kObjectSpec);
LUA_REGISTER_CLASS(kZoneSpec);
LUA_REGISTER_CLASS(kContextSpec);

}  // namespace
