// Script classes of the cloth views: the view list scripts make and install, the view of a host
// with its three options, preset views whose edits reach the links of their piece, particle views
// and link views. Views are shared objects: one script value per view, holding one reference.
#include <new>

#include "anim/cloth/cloth_views.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_cloth_view_list_class;
LuaBoundClass g_cloth_view_class;
LuaBoundClass g_cloth_preset_view_class;
LuaBoundClass g_cloth_particle_view_class;
LuaBoundClass g_cloth_link_view_class;

int cloth_view_push(lua_State* L, LuaBoundClass& bound, CountedView* view) {
    if (!view) {
        lua_pushnil(L);
        return 1;
    }
    const bool had_value = view->script_handle != kNoScriptHandle;
    shared_object_push(L, &bound.descriptor, view);
    if (!had_value && view->script_handle != kNoScriptHandle) view->add_ref();
    return 1;
}

namespace {

// A 1-based index argument into a list of n; a script error outside it.
size_t index_arg(lua_State* L, int arg, size_t n) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    luaL_argcheck(L, i >= 1 && static_cast<size_t>(i) <= n, arg, "index out of range");
    return static_cast<size_t>(i - 1);
}
int push_float(lua_State* L, float v) {
    lua_pushnumber(L, v);
    return 0 + 1;
}
float float_arg(lua_State* L) { return static_cast<float>(luaL_checknumber(L, 2)); }

// ---- ClothViewList ----
ClothViewList* list_self(lua_State* L) { return lua_self<ClothViewList>(L, g_cloth_view_list_class); }
void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) ClothViewList(); }
void destruct_list(LuaClassDescriptor*, void* object) {
    auto* list = static_cast<ClothViewList*>(object);
    if (g_cloth_view_list == list) g_cloth_view_list = nullptr;
    list->~ClothViewList();
}
// list:install(): hosts list their views here from now on (until the list is collected).
int list_install(lua_State* L) {
    g_cloth_view_list = list_self(L);
    return 0;
}
int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count);
    return 1;
}
int list_view(lua_State* L) {
    ClothViewList* list = list_self(L);
    return cloth_view_push(L, g_cloth_view_class, list->views[index_arg(L, 2, static_cast<size_t>(list->count))]);
}
int list_sync(lua_State* L) {
    list_self(L)->sync_preset_masks();
    return 0;
}
const LuaMethod kListMethods[] = {{"install", list_install}, {"view", list_view}, {"sync_preset_masks", list_sync}};
const LuaProperty kListProperties[] = {{"count", list_count, nullptr}};

// ---- ClothView ----
ClothView* view_self(lua_State* L) { return lua_self<ClothView>(L, g_cloth_view_class); }
int32_t piece_arg(lua_State* L, int arg) {
    const lua_Integer k = luaL_checkinteger(L, arg);
    luaL_argcheck(L, k >= 0 && k < kClothPieceCount, arg, "a piece from 0 to 7 expected");
    return static_cast<int32_t>(k);
}
int view_preset_count(lua_State* L) {
    ClothView* v = view_self(L);
    lua_pushinteger(L, static_cast<lua_Integer>(v->preset_views[piece_arg(L, 2)].size()));
    return 1;
}
int view_preset(lua_State* L) {
    ClothView* v = view_self(L);
    const std::vector<ClothPresetView*>& list = v->preset_views[piece_arg(L, 2)];
    return cloth_view_push(L, g_cloth_preset_view_class, list[index_arg(L, 3, list.size())]);
}
int view_particle_count(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(view_self(L)->particle_views.size()));
    return 1;
}
int view_particle(lua_State* L) {
    ClothView* v = view_self(L);
    return cloth_view_push(L, g_cloth_particle_view_class, v->particle_views[index_arg(L, 2, v->particle_views.size())]);
}
int view_name(lua_State* L) {
    const NameHandle* n = view_self(L)->name;
    lua_pushlstring(L, n ? n->c_str() : "", n ? n->length() : 0);
    return 1;
}
const LuaMethod kViewMethods[] = {{"preset_count", view_preset_count},
                                  {"preset", view_preset},
                                  {"particle_count", view_particle_count},
                                  {"particle", view_particle}};
const LuaProperty kViewProperties[] = {{"name", view_name, nullptr}};
void view_members(LuaClassBuilder& b) {
    b.field("option1", &ClothView::option1)
        .field("option2", &ClothView::option2)
        .field("option3", &ClothView::option3);
}

// ---- ClothPresetView: setters notify the view, which copies the values into the links ----
ClothPresetView* preset_self(lua_State* L) { return lua_self<ClothPresetView>(L, g_cloth_preset_view_class); }
template <float ClothPresetValues::*Field>
int preset_get(lua_State* L) {
    return push_float(L, preset_self(L)->values.*Field);
}
template <float ClothPresetValues::*Field>
int preset_set(lua_State* L) {
    ClothPresetView* p = preset_self(L);
    p->set_value(Field, float_arg(L));
    return 0;
}
int preset_get_enabled(lua_State* L) {
    lua_pushboolean(L, preset_self(L)->enabled);
    return 1;
}
int preset_set_enabled(lua_State* L) {
    preset_self(L)->enabled = lua_toboolean(L, 2) != 0;
    return 0;
}
const LuaProperty kPresetProperties[] = {
    {"extra1", preset_get<&ClothPresetValues::extra1>, preset_set<&ClothPresetValues::extra1>},
    {"preset_stretch", preset_get<&ClothPresetValues::stretch>, preset_set<&ClothPresetValues::stretch>},
    {"preset_compress", preset_get<&ClothPresetValues::compress>, preset_set<&ClothPresetValues::compress>},
    {"extra3", preset_get<&ClothPresetValues::extra3>, preset_set<&ClothPresetValues::extra3>},
    {"extra2", preset_get<&ClothPresetValues::extra2>, preset_set<&ClothPresetValues::extra2>},
    {"stiffness", preset_get<&ClothPresetValues::stiffness>, preset_set<&ClothPresetValues::stiffness>},
    {"enabled", preset_get_enabled, preset_set_enabled}};

// ---- ClothParticleView ----
ClothParticleView* particle_self(lua_State* L) { return lua_self<ClothParticleView>(L, g_cloth_particle_view_class); }
int particle_get_gravity(lua_State* L) {
    const ClothParticleView* v = particle_self(L);
    return push_float(L, v->particle ? v->particle->gravity : 0.0f);
}
int particle_set_gravity(lua_State* L) {
    ClothParticleView* v = particle_self(L);
    const float g = float_arg(L);
    if (v->particle) v->particle->gravity = g;
    return 0;
}
int particle_link_count(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(particle_self(L)->link_views.size()));
    return 1;
}
int particle_link(lua_State* L) {
    ClothParticleView* v = particle_self(L);
    return cloth_view_push(L, g_cloth_link_view_class, v->link_views[index_arg(L, 2, v->link_views.size())]);
}
const LuaMethod kParticleMethods[] = {{"link_count", particle_link_count}, {"link", particle_link}};
const LuaProperty kParticleProperties[] = {{"gravity", particle_get_gravity, particle_set_gravity}};

// ---- ClothLinkView: read and written on the link ----
ClothLinkView* link_self(lua_State* L) { return lua_self<ClothLinkView>(L, g_cloth_link_view_class); }
template <float ClothLink::*Field>
int link_get(lua_State* L) {
    const ClothLinkView* v = link_self(L);
    return push_float(L, v->link ? v->link->*Field : 0.0f);
}
template <float ClothLink::*Field>
int link_set(lua_State* L) {
    ClothLinkView* v = link_self(L);
    const float value = float_arg(L);
    if (v->link) v->link->*Field = value;
    return 0;
}
const LuaProperty kLinkProperties[] = {{"compress", link_get<&ClothLink::compress>, link_set<&ClothLink::compress>},
                                       {"stretch", link_get<&ClothLink::stretch>, link_set<&ClothLink::stretch>},
                                       {"extra1", link_get<&ClothLink::extra1>, link_set<&ClothLink::extra1>},
                                       {"extra2", link_get<&ClothLink::extra2>, link_set<&ClothLink::extra2>},
                                       {"extra3", link_get<&ClothLink::extra3>, link_set<&ClothLink::extra3>},
                                       {"stiffness", link_get<&ClothLink::stiffness>, link_set<&ClothLink::stiffness>}};

// Views are made by hosts, never by scripts; each pushes through the shared-object push.
constexpr LuaClassSpec shared_view(const char* name, LuaBoundClass* bound, std::span<const LuaMethod> methods,
                                   std::span<const LuaProperty> properties, void (*members)(LuaClassBuilder&),
                                   std::span<LuaBoundClass* const> prerequisites) {
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .storage = kLuaStorageFrameworkRef,
                        .alignment = 8,
                        .push = shared_object_push,
                        .methods = methods,
                        .properties = properties,
                        .members = members,
                        .prerequisites = prerequisites};
}

LuaBoundClass* const kLinkFirst[] = {&g_cloth_link_view_class};
LuaBoundClass* const kViewFirst[] = {&g_cloth_preset_view_class, &g_cloth_particle_view_class};
LuaBoundClass* const kListFirst[] = {&g_cloth_view_class};

const LuaClassSpec kLinkSpec = shared_view("ClothLinkView", &g_cloth_link_view_class, {}, kLinkProperties, nullptr, {});
const LuaClassSpec kParticleSpec =
    shared_view("ClothParticleView", &g_cloth_particle_view_class, kParticleMethods, kParticleProperties, nullptr, kLinkFirst);
const LuaClassSpec kPresetSpec = shared_view("ClothPresetView", &g_cloth_preset_view_class, {}, kPresetProperties, nullptr, {});
const LuaClassSpec kViewSpec = shared_view("ClothView", &g_cloth_view_class, kViewMethods, kViewProperties, view_members, kViewFirst);
const LuaClassSpec kListSpec{.name = "ClothViewList",
                             .bound = &g_cloth_view_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<ClothViewList>,
                             .construct = construct_list,
                             .destruct = destruct_list,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .prerequisites = kListFirst};

LUA_REGISTER_CLASS(kLinkSpec);
LUA_REGISTER_CLASS(kParticleSpec);
LUA_REGISTER_CLASS(kPresetSpec);
LUA_REGISTER_CLASS(kViewSpec);
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
