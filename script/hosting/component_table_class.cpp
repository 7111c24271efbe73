#include "script/hosting/component_table_script.h"

#include <cstddef>
#include <cstring>

#include "script/hosting/component_table.h"
#include "script/binding/kept_values.h"

LuaBoundClass g_component_table_class;

namespace {

// Bytes of one element of the class; 0 when the class does not say.
int32_t element_size(const LuaClassDescriptor* d) {
    if (d->size_of) return d->size_of();
    return d->value_size;
}

LuaClassDescriptor* check_element_class(lua_State* L, int arg) {
    LuaClassDescriptor* d = LuaBinding::class_table_descriptor(L, arg);
    if (!d) luaL_argerror(L, arg, lua_pushfstring(L, "element class expected, got %s", luaL_typename(L, arg)));
    return d;
}

// A class whose elements are not the table's stride would read past or between the elements; a class
// that does not give its size cannot be checked (its members would read past a zero-byte element).
void check_stride(lua_State* L, int arg, const LuaClassDescriptor* d, const ComponentTable* table) {
    if (element_size(d) == 0)
        luaL_argerror(L, arg, lua_pushfstring(L, "%s does not give its size, so no table holds it",
                                              d->registered_name ? d->registered_name : "the class"));
    if (element_size(d) != table->stride)
        luaL_argerror(L, arg, lua_pushfstring(L, "%s is %d bytes, the table's elements %d",
                                              d->registered_name ? d->registered_name : "the class", element_size(d),
                                              table->stride));
}

// The entity argument: an integer from 0 to 127.
uint32_t check_entity(lua_State* L, int arg) {
    const lua_Integer e = luaL_checkinteger(L, arg);
    if (e < 0 || e >= kMaxEntities) luaL_argerror(L, arg, "entity outside 0..127");
    return static_cast<uint32_t>(e);
}

ComponentTable* self(lua_State* L) { return lua_self<ComponentTable>(L, g_component_table_class); }

// ComponentTable.create(alignment, stride, capacity): a new empty table that its script value owns.
int table_create(lua_State* L) {
    const lua_Integer alignment = luaL_checkinteger(L, 1);
    const lua_Integer stride = luaL_checkinteger(L, 2);
    const lua_Integer capacity = luaL_checkinteger(L, 3);
    if (alignment <= 0 || alignment > 4096 || (alignment & (alignment - 1)) != 0)
        luaL_argerror(L, 1, "alignment is not a power of two up to 4096");
    if (stride < 0 || stride > (1 << 24)) luaL_argerror(L, 2, "stride outside 0..16777216");
    if (capacity < 0 || capacity > kMaxEntities) luaL_argerror(L, 3, "capacity outside 0..128");
    ComponentTable* table = ComponentTable::create(static_cast<int32_t>(alignment), static_cast<int32_t>(stride),
                                                   static_cast<int32_t>(capacity));
    if (!table) return luaL_error(L, "ComponentTable.create: the heap refused %d bytes",
                                  static_cast<int>(ComponentTable::byte_size(static_cast<int32_t>(alignment),
                                                                             static_cast<int32_t>(stride),
                                                                             static_cast<int32_t>(capacity))));
    // An instance (not a reference) whose object is the heap table: its collection destroys it.
    LuaBinding::new_instance(L, &g_component_table_class.descriptor, 0, 0);
    static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, -1))->object = table;
    return 1;
}
void destroy_table(LuaClassDescriptor*, void* object) { ComponentTable::destroy(static_cast<ComponentTable*>(object)); }

// table:as(ElementClass): the table as the reference that members of the element class's tables take.
int table_as(lua_State* L) {
    ComponentTable* table = self(L);
    return push_component_table_view(L, table, 2, 1);
}

// table:insert(entity, ElementClass): the entity's element (zeroed when new) as a reference of the class.
int table_insert(lua_State* L) {
    ComponentTable* table = self(L);
    const uint32_t e = check_entity(L, 2);
    LuaClassDescriptor* d = check_element_class(L, 3);
    check_stride(L, 3, d, table);
    const bool is_new = table->element(e) == nullptr;
    void* element = table->insert(e);
    if (!element) return luaL_error(L, "ComponentTable:insert: the table is full (%d elements)", table->capacity);
    if (is_new) std::memset(element, 0, static_cast<size_t>(table->stride));
    LuaBinding::push_object(L, d, element);
    return keep_owner_alive(L, 1);
}

// table:element(entity, ElementClass): the entity's element as a reference of the class, or nil.
int table_element(lua_State* L) {
    ComponentTable* table = self(L);
    const uint32_t e = check_entity(L, 2);
    LuaClassDescriptor* d = check_element_class(L, 3);
    check_stride(L, 3, d, table);
    void* element = table->element(e);
    if (!element) {
        lua_pushnil(L);
        return 1;
    }
    LuaBinding::push_object(L, d, element);
    return keep_owner_alive(L, 1);
}

int table_has(lua_State* L) {
    lua_pushboolean(L, self(L)->element(check_entity(L, 2)) != nullptr);
    return 1;
}
int table_remove(lua_State* L) {
    lua_pushboolean(L, self(L)->remove(check_entity(L, 2)));
    return 1;
}
int table_clear(lua_State* L) {
    self(L)->clear();
    return 0;
}
int table_byte_size(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(self(L)->byte_size()));
    return 1;
}

void table_members(LuaClassBuilder& b) {
    b.field_readonly("alignment", &ComponentTable::alignment)
        .field_readonly("stride", &ComponentTable::stride)
        .field_readonly("count", &ComponentTable::count)
        .field_readonly("capacity", &ComponentTable::capacity);
}
constexpr LuaMethod kTableMethods[] = {{"create", table_create},   {"as", table_as},         {"insert", table_insert},
                                       {"element", table_element}, {"has", table_has},       {"remove", table_remove},
                                       {"clear", table_clear}};
constexpr LuaProperty kTableProperties[] = {{"byte_size", table_byte_size, nullptr}};
const LuaClassSpec kTableSpec{.name = "ComponentTable",
                              .bound = &g_component_table_class,
                              .alignment = 16,
                              .destruct = destroy_table,
                              .methods = kTableMethods,
                              .properties = kTableProperties,
                              .members = table_members};
LUA_REGISTER_CLASS(kTableSpec);

}  // namespace

int keep_owner_alive(lua_State* L, int owner_index) {
    LuaBinding::keep_with_owner(L, -1, LuaBinding::kViewOwnerKey, owner_index);
    return 1;
}

int push_component_table_view(lua_State* L, ComponentTable* table, int class_index, int owner_index) {
    owner_index = lua_absindex_compat(L, owner_index);
    if (!table) {
        lua_pushnil(L);
        return 1;
    }
    if (lua_isnoneornil(L, class_index)) {
        LuaBinding::push_object(L, &g_component_table_class.descriptor, table);
        return keep_owner_alive(L, owner_index);
    }
    LuaClassDescriptor* d = check_element_class(L, class_index);
    check_stride(L, class_index, d, table);
    LuaBinding::push_object(L, d, table);
    return keep_owner_alive(L, owner_index);
}
