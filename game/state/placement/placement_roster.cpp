// Script class of the placement roster: made empty; set(entity, flags), clear(entity),
// flags(entity) (nil without a record) and attachment(entity) (the entity, nil for none, and joint
// the record was last attached with; nothing before). Entity indices outside 0 to 127 and flags
// outside 0 to 255 raise script argument errors.
#include "game/state/placement/placement_roster.h"

#include <new>

extern "C" {
#include <lauxlib.h>
}

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"

LuaBoundClass g_placement_roster_class;

// The old joint's reference is given up before the new one is stored, so a record attached
// repeatedly still holds just one. A null joint is stored as the empty name.
void PlacementRoster::Record::attach(EntityIndex entity, const char* joint) {
    name_release_and_clear(attached_joint);
    attached_joint = StringPool::instance().intern(joint ? joint : "");
    attached_entity = entity;
    attached = 1;
}

namespace {

PlacementRoster* roster_self(lua_State* L) { return lua_self<PlacementRoster>(L, g_placement_roster_class); }

int32_t check_entity(lua_State* L, int arg) {
    const lua_Integer e = luaL_checkinteger(L, arg);
    if (e < 0 || e >= kMaxEntities) luaL_argerror(L, arg, "entity out of range (0 to 127)");
    return static_cast<int32_t>(e);
}

PlacementRoster* test_roster(lua_State* L, int arg) {
    return static_cast<PlacementRoster*>(LuaBinding::test_native(L, &g_placement_roster_class.descriptor, arg));
}

}  // namespace

// Only the kind of argument is checked here. The contents of a table are looked at when a record
// is read, and records of the wrong shape are then skipped.
void lua_check_placement_roster(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg) || lua_istable(L, arg) || test_roster(L, arg)) return;
    luaL_argerror(L, arg, "PlacementRoster expected");
}

uint8_t lua_roster_class_flags(lua_State* L, int arg, int32_t entity) {
    // An index outside the roster gives 0, since class_flags goes through find.
    if (const PlacementRoster* r = test_roster(L, arg)) return r->class_flags(entity);
    if (!lua_istable(L, arg)) return 0;
    lua_rawgeti(L, arg, entity);
    uint8_t flags = 0;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "flags");
        // lua_isnumber also accepts text that converts to a number. Any other value, including a
        // missing field, leaves the flags at 0.
        if (lua_isnumber(L, -1)) flags = static_cast<uint8_t>(lua_to_int32(L, -1, "roster flags", 0, UINT8_MAX));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return flags;
}

void lua_roster_attach(lua_State* L, int arg, EntityIndex entity, const char* joint) {
    if (PlacementRoster* r = test_roster(L, arg)) {
        // The entity is what gets stored; the record written is the one at index 0, whichever
        // entity is passed.
        if (PlacementRoster::Record* record = r->find(0)) record->attach(entity, joint);
        return;
    }
    if (!lua_istable(L, arg)) return;
    lua_rawgeti(L, arg, 0);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "attach");
        if (lua_isfunction(L, -1)) {
            // The stack holds the record and then its function. The record is copied on top as the
            // first argument, and lua_call takes the function and all three arguments, leaving the
            // record for the final pop. The other branch pops the value that was not a function,
            // to reach the same state.
            lua_pushvalue(L, -2);
            if (entity == kNoEntity) lua_pushnil(L);
            else lua_pushinteger(L, entity);
            lua_pushstring(L, joint ? joint : "");
            lua_call(L, 3, 0);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

namespace {

// Placement new runs the member initialisers, which zero the records; without them the destructor
// would release stray joint pointers.
void construct_roster(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) PlacementRoster(); }

int roster_set(lua_State* L) {
    PlacementRoster* r = roster_self(L);
    const int32_t e = check_entity(L, 2);
    const lua_Integer flags = luaL_checkinteger(L, 3);
    // Checked before narrowing to a byte, where 256 would turn into 0.
    if (flags < 0 || flags > 255) luaL_argerror(L, 3, "class flags out of range (0 to 255)");
    // On an existing record this replaces only the flags; its attachment stays until clear or
    // another attach.
    r->set(e, static_cast<uint8_t>(flags));
    return 0;
}
int roster_clear(lua_State* L) {
    PlacementRoster* r = roster_self(L);
    r->clear(check_entity(L, 2));
    return 0;
}
int roster_flags(lua_State* L) {
    const PlacementRoster* r = roster_self(L);
    const PlacementRoster::Record* record = r->find(check_entity(L, 2));
    if (!record) return 0;
    lua_pushinteger(L, record->class_flags);
    return 1;
}

int roster_attachment(lua_State* L) {
    const PlacementRoster* r = roster_self(L);
    const PlacementRoster::Record* record = r->find(check_entity(L, 2));
    // The attached mark separates a record never attached, which returns nothing, from one
    // attached to no entity, which returns nil and the joint.
    if (!record || !record->attached) return 0;
    if (record->attached_entity == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, record->attached_entity);
    lua_pushstring(L, record->attached_joint ? record->attached_joint->c_str() : "");
    return 2;
}

const LuaMethod kRosterMethods[] = {
    {"set", roster_set}, {"clear", roster_clear}, {"flags", roster_flags}, {"attachment", roster_attachment}};
const LuaClassSpec kRosterSpec{.name = "PlacementRoster",
                               .bound = &g_placement_roster_class,
                               .storage = kLuaStorageObject,
                               .alignment = 1,
                               .size_of = lua_size_of<PlacementRoster>,
                               .construct = construct_roster,
                               .destruct = lua_destruct<PlacementRoster>,
                               .methods = kRosterMethods};
LUA_REGISTER_CLASS(kRosterSpec);

}  // namespace
