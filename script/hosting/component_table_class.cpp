#include "script/hosting/component_table_script.h"

#include <cstddef>
#include <cstring>

#include "script/hosting/component_table.h"
#include "script/binding/job_holds.h"
#include "script/binding/kept_values.h"
#include "script/binding/plain_bytes.h"

LuaBoundClass g_component_table_class;

namespace {

const char* class_name(const LuaClassDescriptor* d) { return d->registered_name ? d->registered_name : "the class"; }

LuaClassDescriptor* check_element_class(lua_State* L, int arg) {
    LuaClassDescriptor* d = LuaBinding::class_table_descriptor(L, arg);
    if (!d) luaL_argerror(L, arg, lua_pushfstring(L, "element class expected, got %s", luaL_typename(L, arg)));
    return d;
}

// A class whose elements are not the table's stride would read past or between the elements; a class
// that does not give its size cannot be checked (its members would read past a zero-byte element).
void check_stride(lua_State* L, int arg, const LuaClassDescriptor* d, const ComponentTable* table) {
    if (element_class_size(d) == 0)
        luaL_argerror(L, arg, lua_pushfstring(L, "%s does not give its size, so no table holds it", class_name(d)));
    if (element_class_size(d) != table->stride)
        luaL_argerror(L, arg, lua_pushfstring(L, "%s is %d bytes, the table's elements %d", class_name(d),
                                              element_class_size(d), table->stride));
}

// The entity argument: an integer from 0 to 127.
uint32_t check_entity(lua_State* L, int arg) {
    const lua_Integer e = luaL_checkinteger(L, arg);
    if (e < 0 || e >= kMaxEntities) luaL_argerror(L, arg, "entity outside 0..127");
    return static_cast<uint32_t>(e);
}

ComponentTable* self(lua_State* L) { return lua_self<ComponentTable>(L, g_component_table_class); }
// A table that running jobs hold (script/binding/job_holds.h) keeps its elements where they are.
ComponentTable* self_to_change(lua_State* L) {
    ComponentTable* table = self(L);
    refuse_job_held_write(L, table, "ComponentTable");
    return table;
}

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

// table:insert(entity, ElementClass): the entity's element as a reference of the class; a new one
// is made as the class makes a value without arguments.
int table_insert(lua_State* L) {
    ComponentTable* table = self_to_change(L);
    const uint32_t e = check_entity(L, 2);
    LuaClassDescriptor* d = check_table_element_class(L, 3, table, true);
    void* element = insert_table_element(L, table, e, d, 3);
    if (!element) return luaL_error(L, "ComponentTable:insert: the table is full (%d elements)", table->capacity);
    LuaBinding::push_object(L, d, element);
    return keep_owner_alive(L, 1);
}

// table:element(entity, ElementClass): the entity's element as a reference of the class, or nil.
int table_element(lua_State* L) {
    ComponentTable* table = self(L);
    const uint32_t e = check_entity(L, 2);
    LuaClassDescriptor* d = check_table_element_class(L, 3, table, true);
    record_table_element_class(table, d);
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
    lua_pushboolean(L, self_to_change(L)->remove(check_entity(L, 2)));
    return 1;
}
int table_clear(lua_State* L) {
    self_to_change(L)->clear();
    return 0;
}
// The class a table value views its table as; nil for a plain table value.
int table_element_class_property(lua_State* L) {
    self(L);
    if (LuaClassDescriptor* d = table_element_class(L, 1)) LuaBinding::push_class_table(L, d);
    else lua_pushnil(L);
    return 1;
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
constexpr LuaProperty kTableProperties[] = {{"byte_size", table_byte_size, nullptr},
                                           {"element_class", table_element_class_property, nullptr}};
const LuaClassSpec kTableSpec{.name = "ComponentTable",
                              .bound = &g_component_table_class,
                              .alignment = 16,
                              .destruct = destroy_table,
                              .methods = kTableMethods,
                              .properties = kTableProperties,
                              .members = table_members};
LUA_REGISTER_CLASS(kTableSpec);

}  // namespace

void refuse_job_held_tables_of(lua_State* L, int owner_arg, std::span<const JobUsedTable> tables) {
    for (const JobUsedTable& used : tables) {
        if (!used.table) continue;
        const size_t size = used.table->byte_size();
        const char* reason = used.use == JobValueUse::kRead ? job_hold_written_overlap(used.table, size)
                                                             : job_hold_overlap(used.table, size);
        if (!reason) continue;
        const LuaClassDescriptor* d = LuaBinding::descriptor_of(L, owner_arg);
        luaL_error(L, "%s's %s: %s", d && d->registered_name ? d->registered_name : "object", used.name, reason);
    }
}

EngineRecordClass::EngineRecordClass(const char* name, int32_t size) {
    descriptor.registered_name = name;
    descriptor.value_size = size;
}

const char* take_engine_record_table(lua_State* L, ComponentTable* table, EngineRecordClass& record) {
    LuaClassDescriptor* r = &record.descriptor;
    const LuaClassDescriptor* made = table_element_record(table);
    if (made == r) return nullptr;
    const char* got = nullptr;
    if (made) got = lua_pushfstring(L, "a table of %s", class_name(made));
    else if (table->count != 0) got = "a table with elements";
    else if (table->stride != r->value_size) got = lua_pushfstring(L, "a table of %d-byte elements", table->stride);
    if (got)
        return lua_pushfstring(L, "table of %s expected (%d-byte elements no script class makes: an empty table), got %s",
                               class_name(r), r->value_size, got);
    // Remembered from now on: no insert, view or copy of a script class gives the table elements.
    record_table_element_class(table, r);
    return nullptr;
}

ComponentTable* check_engine_record_table(lua_State* L, int arg, EngineRecordClass& record) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    auto* table = static_cast<ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, arg, nullptr));
    if (const char* why = take_engine_record_table(L, table, record)) luaL_argerror(L, arg, why);
    return table;
}

int push_plain_table_member(lua_State* L, const void* field) {
    return push_table_field_of(L, field, &g_component_table_class.descriptor);
}

void check_table_elements_of(lua_State* L, const char* what, const ComponentTable* table, const LuaClassDescriptor* element) {
    const LuaClassDescriptor* made = table ? table_element_record(table) : nullptr;
    if (made && !made->is_a(element))
        luaL_error(L, "%s: table of %s expected, got a table of %s", what, class_name(element), class_name(made));
}

bool holds_number_records(const ComponentTable* table, int32_t size, const LuaClassDescriptor* record) {
    if (!table || table->stride < size) return false;
    const LuaClassDescriptor* made = table_element_record(table);
    return !made || lua_plain_bytes(made) || (record && made->is_a(record));
}

void refuse_number_record_table(lua_State* L, int owner_arg, const char* name, const ComponentTable* table, int32_t size,
                                const LuaClassDescriptor* record) {
    if (!table || holds_number_records(table, size, record)) return;
    const LuaClassDescriptor* owner = LuaBinding::descriptor_of(L, owner_arg);
    const char* owner_name = owner && owner->registered_name ? owner->registered_name : "object";
    if (table->stride < size)
        luaL_error(L, "%s's %s: elements of at least %d bytes expected, the table's hold %d", owner_name, name,
                   static_cast<int>(size), static_cast<int>(table->stride));
    luaL_error(L, "%s's %s: the table's elements are %s, which holds more than numbers, so no numbers are written into them",
               owner_name, name, class_name(table_element_record(table)));
}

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
    LuaClassDescriptor* d = lua_isnoneornil(L, class_index) ? nullptr : check_table_element_class(L, class_index, table, false);
    push_table_of(L, table, d);
    return keep_owner_alive(L, owner_index);
}

// A table value of an element class is a ComponentTable reference whose payload names the class:
// the value's members are the table's own, so no member of the element class ever reads or writes
// the header as if it were an element.
int push_table_of(lua_State* L, ComponentTable* table, LuaClassDescriptor* element) {
    LuaClassDescriptor* plain = &g_component_table_class.descriptor;
    if (!table || !element || element == plain) return LuaBinding::push_object(L, plain, table);
    if (element_class_size(element) == table->stride) record_table_element_class(table, element);
    auto* payload = static_cast<LuaClassDescriptor**>(LuaBinding::new_instance(L, plain, sizeof(LuaClassDescriptor*), 0));
    *payload = element;
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, -1));
    h->object = table;
    h->descriptor_word |= LuaBinding::kReferenceFlag;  // the table is owned elsewhere
    LuaBinding::keep_caller_with_reference(L);
    return 1;
}

LuaClassDescriptor* table_element_class(lua_State* L, int arg) {
    if (LuaBinding::descriptor_of(L, arg) != &g_component_table_class.descriptor) return nullptr;
    if (lua_objlen(L, arg) != sizeof(LuaBinding::UserdataHeader) + sizeof(LuaClassDescriptor*)) return nullptr;
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, arg));
    if (!(h->descriptor_word & LuaBinding::kReferenceFlag)) return nullptr;
    LuaClassDescriptor* element;
    std::memcpy(&element, LuaBinding::payload(h), sizeof element);
    return element;
}

ComponentTable* check_table_of(lua_State* L, int arg, LuaClassDescriptor* element) {
    LuaClassDescriptor* plain = &g_component_table_class.descriptor;
    if (element == plain) return static_cast<ComponentTable*>(LuaBinding::to_native(L, plain, arg, nullptr));
    const LuaClassDescriptor* viewed = table_element_class(L, arg);
    if (viewed && viewed->is_a(element)) {
        auto* table = static_cast<ComponentTable*>(LuaBinding::to_native(L, plain, arg, nullptr));
        // A view of the class over a table whose elements were made as an unrelated one is no table of it.
        const LuaClassDescriptor* made = table_element_record(table);
        if (!made || made->is_a(element)) return table;
        luaL_argerror(L, arg, lua_pushfstring(L, "table of %s expected, got a table whose elements are %s", class_name(element),
                                              class_name(made)));
    }
    // What the value is, for the message: a table of another class, a plain table, an instance
    // (an element of the class is no table of it) or no bound value at all.
    const char* got;
    if (viewed) got = lua_pushfstring(L, "table of %s", class_name(viewed));
    else if (const LuaClassDescriptor* d = LuaBinding::descriptor_of(L, arg)) got = class_name(d);
    else got = luaL_typename(L, arg);
    luaL_argerror(L, arg, lua_pushfstring(L, "table of %s expected, got %s", class_name(element), got));
    return nullptr;
}

int push_table_field_of(lua_State* L, const void* field, LuaClassDescriptor* element) {
    ComponentTable* table = *static_cast<ComponentTable* const*>(field);
    LuaClassDescriptor* plain = &g_component_table_class.descriptor;
    if (table && LuaBinding::push_kept_member(L, field, plain, table)) {
        const LuaClassDescriptor* viewed = table_element_class(L, -1);
        if (element == plain || (viewed && viewed->is_a(element))) return 1;
        lua_pop(L, 1);
    }
    return push_table_of(L, table, element);
}

LuaClassDescriptor* check_table_element_class(lua_State* L, int arg, const ComponentTable* table, bool making) {
    LuaClassDescriptor* d = check_element_class(L, arg);
    check_stride(L, arg, d, table);
    if (const char* why = making ? element_class_refusal(d) : nullptr)
        luaL_argerror(L, arg, lua_pushfstring(L, "%s %s, so it cannot be a table's element", class_name(d), why));
    // The first class the table is viewed as or gets an element of is the one its elements are
    // made as; every later use names that class or a base of it (whose members lie where they lie
    // in the recorded class). An insert records its class once the element is made.
    const LuaClassDescriptor* made = making ? table_element_record(table) : record_table_element_class(table, d);
    if (made && !made->is_a(d))
        luaL_argerror(L, arg, lua_pushfstring(L, "the table's elements are %s, and %s is neither that class nor a base of it",
                                              class_name(made), class_name(d)));
    return d;
}

int32_t element_class_size(const LuaClassDescriptor* d) {
    if (d->size_of) return d->size_of();
    return d->value_size;
}

const char* element_class_refusal(const LuaClassDescriptor* d) {
    if (element_class_size(d) <= 0) return "does not give its size";
    // Framework objects and classes known by their virtual table have virtual operations: a
    // zero-filled or byte-moved value of one has no valid table of them.
    if (d->storage_kind == kLuaStorageFrameworkRef || d->storage_kind == kLuaStorageAbstract || d->type_identity)
        return "has virtual operations";
    // A value that must be destroyed holds what a table never gives back (its removal and its end
    // run no destructor); a polymorphic class is one too, by its virtual destructor.
    if (d->destruct && d->destruct != empty_destruct) return "must be destroyed";
    // A class that makes its objects itself (outside the script value) also frees them itself: its
    // constructor and collection take a table's element for one of its own blocks.
    if (d->new_instance && d->new_instance != default_new_instance && d->new_instance != value_new_instance)
        return "makes its objects itself";
    return nullptr;
}

namespace {
struct ElementConstruction {
    LuaClassDescriptor* d;
    void* element;
};
// Runs the constructor with no arguments, in a protected call of its own.
int construct_element(lua_State* L) {
    const auto* c = static_cast<const ElementConstruction*>(lua_touserdata(L, 1));
    // No arguments: the first reads nil, and a nil stands where a new instance would be (what a
    // constructor keeps goes nowhere).
    lua_settop(L, 0);
    lua_pushnil(L);
    c->d->construct(L, c->d, c->element, 0, 1);
    return 0;
}
}  // namespace

void* insert_table_element(lua_State* L, ComponentTable* table, uint32_t e, LuaClassDescriptor* d, int class_arg) {
    if (void* existing = table->element(e)) {
        record_table_element_class(table, d);
        return existing;
    }
    // A new element is made as the class the table's elements are made as (d or a class derived
    // from it, check_table_element_class), so that it is one of them whichever base names it.
    if (LuaClassDescriptor* made = table_element_record(table); made && made != d) {
        if (const char* why = element_class_refusal(made))
            luaL_argerror(L, class_arg, lua_pushfstring(L, "the table's elements are %s, which %s, so no element is made",
                                                        class_name(made), why));
        d = made;
    }
    void* element = table->insert(e);
    if (!element) return nullptr;
    std::memset(element, 0, static_cast<size_t>(table->stride));
    if (d->init_default) {
        d->init_default(0, element);
    } else {
        // A class whose constructor needs its arguments cannot make an element: the element it did
        // not finish leaves the table again (nor does the class become the table's), and the
        // script learns why.
        ElementConstruction c{d, element};
        if (lua_cpcall(L, construct_element, &c) != 0) {
            table->remove(e);
            const char* why = lua_tostring(L, -1);
            luaL_argerror(L, class_arg,
                          lua_pushfstring(L, "%s takes constructor arguments, so it cannot be a table's element (%s)",
                                          class_name(d), why ? why : "its constructor failed"));
        }
    }
    record_table_element_class(table, d);
    return element;
}
