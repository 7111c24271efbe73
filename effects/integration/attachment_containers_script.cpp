// Script classes of the attachment containers: the attached effects of one joint (a list of at
// most 32), the joints of a set (a map by joint name), and the two views scripts meet inside
// them, the joint entry and the attached effect. The two containers are shared classes: another
// module that registers them under the same name adds nothing. Indices are 1-based.
#include <cstddef>

#include "effects/integration/effect_attachments.h"
#include "effects/integration/effect_script.h"
#include "script/binding/kept_values.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_attached_effect_list_class;
LuaBoundClass g_joint_effects_map_class;
LuaBoundClass g_joint_effects_class;
LuaBoundClass g_attached_effect_class;
extern LuaBoundClass g_attachment_space_class;

namespace {

// The container method names, the same texts as the program's other containers use.
namespace names {
constexpr const char* kCount = "count";
constexpr const char* kGet = "get";
constexpr const char* kFind = "find";
constexpr const char* kItems = "items";
constexpr const char* kIterate = "iterate";
constexpr const char* kClear = "clear";
constexpr const char* kAppend = "append";
constexpr const char* kSet = "set";
constexpr const char* kInsert = "insert";
constexpr const char* kAssign = "assign";
}  // namespace names

AttachedEffectList* list_arg(lua_State* L, int arg) {
    return static_cast<AttachedEffectList*>(LuaBinding::to_native(L, &g_attached_effect_list_class.descriptor, arg, nullptr));
}
JointEffectsMap* map_arg(lua_State* L, int arg) {
    return static_cast<JointEffectsMap*>(LuaBinding::to_native(L, &g_joint_effects_map_class.descriptor, arg, nullptr));
}
AttachedEffect* effect_arg(lua_State* L, int arg) {
    return static_cast<AttachedEffect*>(LuaBinding::to_native(L, &g_attached_effect_class.descriptor, arg, nullptr));
}
JointEffects* joint_arg(lua_State* L, int arg) {
    return static_cast<JointEffects*>(LuaBinding::to_native(L, &g_joint_effects_class.descriptor, arg, nullptr));
}
// An attached effect is an element of its list, whose insert moves the items and whose clear
// empties it: a view of item i is the list (the value at owner_index) and the position.
const void* list_item_at(const void* list, int32_t i) {
    const auto* l = static_cast<const AttachedEffectList*>(list);
    return i >= 0 && i < l->count ? &l->items[i] : nullptr;
}
int push_effect(lua_State* L, const AttachedEffectList* list, int32_t i, int owner_index = 1) {
    return LuaBinding::push_element_view(L, &g_attached_effect_class.descriptor, list, i, list_item_at, owner_index);
}
// A joint entry belongs to its map, which frees it in clear (and in its own destruction): one
// value per entry, kept with the map's value, which reads as destroyed once the entry is freed.
int push_joint(lua_State* L, JointEffects* j, int map_index = 1) {
    return LuaBinding::push_handed_out(L, g_joint_effects_class, j, map_index);
}

// A 1-based index in 1 .. last, as a 0-based one; a script argument error outside.
int32_t index_arg(lua_State* L, int arg, int32_t last) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    if (i < 1 || i > last) luaL_argerror(L, arg, lua_pushfstring(L, "index outside 1 to %d", static_cast<int>(last)));
    return static_cast<int32_t>(i - 1);
}

// ---- AttachedEffectList

void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* list = static_cast<AttachedEffectList*>(object);
    list->count = 0;
    list->capacity = AttachedEffectList::kCapacity;
}
void destruct_list(LuaClassDescriptor*, void* object) { static_cast<AttachedEffectList*>(object)->count = 0; }

int list_count(lua_State* L) {
    lua_pushinteger(L, list_arg(L, 1)->count);
    return 1;
}
int list_get(lua_State* L) {
    AttachedEffectList* list = list_arg(L, 1);
    return push_effect(L, list, index_arg(L, 2, list->count));
}
int list_items(lua_State* L) {
    AttachedEffectList* list = list_arg(L, 1);
    const int32_t n = list->count;
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        push_effect(L, list, i);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
// (list, i) -> nil once i reaches the count, else (i + 1, item i + 1).
int list_step(lua_State* L) {
    AttachedEffectList* list = list_arg(L, 1);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= list->count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    push_effect(L, list, static_cast<int32_t>(i));
    return 2;
}
int list_iterate(lua_State* L) {
    list_arg(L, 1);
    return lua_index_iteration(L, list_step);
}
// The copy is made before any move, so an item of this very list may be given.
int list_append(lua_State* L) {
    AttachedEffectList* list = list_arg(L, 1);
    const AttachedEffect copy = *effect_arg(L, 2);
    const bool room = list->count < AttachedEffectList::kCapacity;
    if (room) list->items[list->count++] = copy;
    lua_pushboolean(L, room);
    return 1;
}
int list_set(lua_State* L) {
    AttachedEffectList* list = list_arg(L, 1);
    const int32_t i = index_arg(L, 2, list->count);
    list->items[i] = *effect_arg(L, 3);
    return 0;
}
int list_insert(lua_State* L) {
    AttachedEffectList* list = list_arg(L, 1);
    const AttachedEffect copy = *effect_arg(L, 2);
    const int32_t i = index_arg(L, 3, list->count + 1);
    const bool room = list->count < AttachedEffectList::kCapacity;
    if (room) {
        for (int32_t k = list->count; k > i; --k) list->items[k] = list->items[k - 1];
        list->items[i] = copy;
        ++list->count;
    }
    lua_pushboolean(L, room);
    return 1;
}
int list_clear(lua_State* L) {
    list_arg(L, 1)->count = 0;
    return 0;
}

const LuaMethod kListMethods[] = {{names::kGet, list_get}, {names::kFind, list_get}, {names::kIterate, list_iterate},
                                  {names::kAppend, lua_writes<list_append>}, {names::kSet, lua_writes<list_set>},
                                  {names::kInsert, lua_writes<list_insert>}, {names::kClear, lua_writes<list_clear>}};
const LuaProperty kListProperties[] = {{names::kCount, list_count, nullptr}, {names::kItems, list_items, nullptr}};

// ---- JointEffectsMap

void construct_map(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<JointEffectsMap*>(object)->init(); }
void destruct_map(LuaClassDescriptor*, void* object) { static_cast<JointEffectsMap*>(object)->destroy_joints(); }

int map_count(lua_State* L) {
    lua_pushinteger(L, map_arg(L, 1)->count);
    return 1;
}
int map_get(lua_State* L) {
    JointEffectsMap* map = map_arg(L, 1);
    JointEffects* joint = map->find_joint(LuaBinding::check_name_arg(L, 2));
    if (!joint) {
        lua_pushnil(L);
        return 1;
    }
    return push_joint(L, joint);
}
int map_find(lua_State* L) {
    JointEffectsMap* map = map_arg(L, 1);
    JointEffects* joint = map->find_joint(LuaBinding::check_name_arg(L, 2));
    return joint ? push_joint(L, joint) : 0;
}
int map_items(lua_State* L) {
    JointEffectsMap* map = map_arg(L, 1);
    lua_createtable(L, 0, map->count);
    for (int32_t i = 0; i < map->capacity; ++i) {
        if (!map->is_live(i)) continue;
        lua_pushstring(L, map->key_at(i)->c_str());
        push_joint(L, map->value(i));
        lua_rawset(L, -3);
    }
    return 1;
}
// The walk's state: the map and the next slot to look at. The map's script value and the walk
// are the step function's upvalues, so a map made by a script outlives its walk and the step
// reads only the walk it was made with (whatever a script passes it); the slot is checked against
// the capacity at every step, so a map that changes under the walk is never read past its end.
struct MapWalk {
    const JointEffectsMap* map;
    int32_t next;
};
int map_step(lua_State* L) {
    auto* walk = static_cast<MapWalk*>(lua_touserdata(L, lua_upvalueindex(2)));
    const JointEffectsMap* map = walk->map;
    while (walk->next < map->capacity && !map->is_live(walk->next)) ++walk->next;
    if (walk->next >= map->capacity) {
        lua_pushnil(L);
        return 1;
    }
    const int32_t i = walk->next++;
    lua_pushstring(L, map->key_at(i)->c_str());
    push_joint(L, map->value(i), lua_upvalueindex(1));
    return 2;
}
int map_iterate(lua_State* L) {
    JointEffectsMap* map = map_arg(L, 1);
    lua_pushvalue(L, 1);
    auto* walk = static_cast<MapWalk*>(lua_newuserdata(L, sizeof(MapWalk)));
    *walk = MapWalk{map, 0};
    lua_pushcclosure(L, map_step, 2);
    return 1;
}
int map_assign(lua_State* L) {
    JointEffectsMap* map = map_arg(L, 1);
    const NameArg name = LuaBinding::check_name_arg(L, 2);
    const JointEffects* source = joint_arg(L, 3);
    JointEffects* entry = map->find_or_insert_joint(name);
    if (entry && entry != source) {
        entry->effects.count = source->effects.count;
        entry->effects.capacity = AttachedEffectList::kCapacity;
        for (int32_t i = 0; i < source->effects.count; ++i) entry->effects.items[i] = source->effects.items[i];
        entry->joint_index = source->joint_index;
        for (int k = 0; k < 4; ++k) entry->last_position[k] = source->last_position[k];
    }
    lua_pushboolean(L, entry != nullptr);
    return 1;
}
int map_clear(lua_State* L) {
    map_arg(L, 1)->clear_joints();
    return 0;
}

const LuaMethod kMapMethods[] = {{names::kGet, map_get},         {names::kFind, map_find},    {names::kIterate, map_iterate},
                                 {names::kAssign, map_assign},   {names::kClear, map_clear}};
const LuaProperty kMapProperties[] = {{names::kCount, map_count, nullptr}, {names::kItems, map_items, nullptr}};

// ---- views

int push_list_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_attached_effect_list_class.descriptor, field);
}
void joint_members(LuaClassBuilder& b) {
    b.add_member("effects", &JointEffects::effects, nullptr, push_list_member);
}

int push_slot_member(lua_State* L, const void* field) {
    void* slot = *static_cast<void* const*>(field);
    if (!slot) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_effect_slot_class.descriptor, slot);
}
int set_space_member(lua_State* L, int arg, void* field) {
    LuaClassDescriptor* d = &g_attachment_space_class.descriptor;
    d->to_native(L, d, arg, field);
    return 0;
}
int push_space_member(lua_State* L, const void* field) {
    return LuaBinding::push_enum_value(L, &g_attachment_space_class.descriptor, *static_cast<const int32_t*>(field));
}
// The member names are the rule keys of the definition scripts.
void effect_members(LuaClassBuilder& b) {
    b.add_member("slot", &AttachedEffect::slot, nullptr, push_slot_member)
        .field_readonly("lifetime", &AttachedEffect::lifetime)
        .add_value_field_b("offset", static_cast<int32_t>(offsetof(AttachedEffect, offset)))
        .add_member("space", &AttachedEffect::space, set_space_member, push_space_member);
}

LuaBoundClass* const kListPrerequisites[] = {&g_attached_effect_class};
LuaBoundClass* const kMapPrerequisites[] = {&g_joint_effects_class};
LuaBoundClass* const kJointPrerequisites[] = {&g_attached_effect_list_class};
LuaBoundClass* const kEffectPrerequisites[] = {&g_effect_slot_class, &g_attachment_space_class, &g_float4_value_class};

const LuaClassSpec kListSpec{.name = "AttachedEffectList",
                             .bound = &g_attached_effect_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<AttachedEffectList>,
                             .construct = construct_list,
                             .destruct = destruct_list,
                             .shared = true,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .prerequisites = kListPrerequisites};
const LuaClassSpec kMapSpec{.name = "JointEffectsMap",
                            .bound = &g_joint_effects_map_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<JointEffectsMap>,
                            .construct = construct_map,
                            .destruct = destruct_map,
                            .shared = true,
                            .methods = kMapMethods,
                            .properties = kMapProperties,
                            .prerequisites = kMapPrerequisites};
const LuaClassSpec kJointSpec{.name = "JointEffects",
                              .bound = &g_joint_effects_class,
                              .storage = kLuaStorageObject,
                              .alignment = 16,
                              .members = joint_members,
                              .prerequisites = kJointPrerequisites};
const LuaClassSpec kEffectSpec{.name = "AttachedEffect",
                               .bound = &g_attached_effect_class,
                               .storage = kLuaStorageObject,
                               .alignment = 16,
                               .trivial = true,
                               .members = effect_members,
                               .prerequisites = kEffectPrerequisites};

LUA_REGISTER_CLASS(kListSpec);
LUA_REGISTER_CLASS(kMapSpec);
LUA_REGISTER_CLASS(kJointSpec);
LUA_REGISTER_CLASS(kEffectSpec);

}  // namespace

int push_joint_effects_map(lua_State* L, JointEffectsMap* map) {
    return LuaBinding::push_object(L, &g_joint_effects_map_class.descriptor, map);
}
