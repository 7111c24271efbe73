// The copy list, its three job types and its script class.
#include "game/bindings/component_copy_list.h"

#include <cstring>

#include "script/binding/hash.h"
#include "script/binding/job_holds.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/plain_bytes.h"
#include "script/hosting/component_table_script.h"

LuaBoundClass g_component_copy_list_class;

void ComponentCopyList::construct() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    capacity = kCapacity;
}

int64_t ComponentCopyList::table_bytes(const ComponentTable& table) {
    return static_cast<int64_t>(ComponentTable::byte_size(table.alignment, table.stride, table.capacity));
}

void ComponentCopyList::add(ComponentTable* destination, const ComponentTable* source) {
    add_raw(destination, source, table_bytes(*source));
}

void ComponentCopyList::add_raw(void* destination, const void* source, int64_t bytes) {
    if (count >= capacity || count >= kCapacity) return;
    entries[count++] = CopyEntry{destination, source, bytes};
}

void ComponentCopyList::run() const {
    const int32_t n = count < kCapacity ? count : kCapacity;
    for (int32_t i = 0; i < n; ++i) {
        const CopyEntry& e = entries[i];
        if (e.bytes > 0 && e.destination && e.source && e.destination != e.source)
            std::memcpy(e.destination, e.source, static_cast<size_t>(e.bytes));
    }
}

void copy_list_run_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef*) {
    if (!in[0].data) return;
    kernel_check_size(in[0], static_cast<int32_t>(sizeof(ComponentCopyList)));
    in[0].as<const ComponentCopyList>()->run();
}
void copy_list_run_output_kernel(float, EntityContext*, const ComponentRef*, void*, ComponentRef* out) {
    if (!out[0].data) return;
    kernel_check_size(out[0], static_cast<int32_t>(sizeof(ComponentCopyList)));
    out[0].as<const ComponentCopyList>()->run();
}
void copy_list_clear_kernel(float, EntityContext*, const ComponentRef*, void*, ComponentRef* out) {
    if (!out[0].data) return;
    kernel_check_size(out[0], static_cast<int32_t>(sizeof(ComponentCopyList)));
    out[0].as<ComponentCopyList>()->clear();
}

const JobTypeDescriptor g_copy_list_run_job_type = make_job_type(copy_list_run_kernel, hash_name32("copy_list_run"));
const JobTypeDescriptor g_copy_list_run_output_job_type =
    make_job_type(copy_list_run_output_kernel, hash_name32("copy_list_run_output"));
const JobTypeDescriptor g_copy_list_clear_job_type =
    make_job_type(copy_list_clear_kernel, hash_name32("copy_list_clear"));

namespace {

const JobTypeRegistration s_run_job(g_copy_list_run_job_type);
const JobTypeRegistration s_run_output_job(g_copy_list_run_output_job_type);
const JobTypeRegistration s_clear_job(g_copy_list_clear_job_type);

ComponentCopyList* self(lua_State* L) { return lua_self<ComponentCopyList>(L, g_component_copy_list_class); }

ComponentTable* table_arg(lua_State* L, int arg) {
    return static_cast<ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, arg, nullptr));
}

// The bytes a bound object holds: a table's whole block, else its class's instance size.
int64_t object_bytes(lua_State* L, int arg, void** object, LuaClassDescriptor** d) {
    *object = LuaBinding::any_native(L, arg, d);
    if (*d == &g_component_table_class.descriptor) return ComponentCopyList::table_bytes(*static_cast<ComponentTable*>(*object));
    if ((*d)->size_of) return (*d)->size_of();
    return (*d)->value_size > 0 ? (*d)->value_size : -1;
}

const char* class_name(const LuaClassDescriptor* d) { return d && d->registered_name ? d->registered_name : "a class"; }

// A byte copy may only land on, and read from, objects that any bytes leave valid: component
// tables (whose elements, when the table was made of a class, are of a plain-bytes class) and
// plain-bytes values. Anything else holds pointers, handles or owned members a copy would forge.
void check_plain(lua_State* L, int arg, const LuaClassDescriptor* d, const void* object) {
    if (d == &g_component_table_class.descriptor) {
        const LuaClassDescriptor* made = table_element_record(static_cast<const ComponentTable*>(object));
        if (made && !lua_plain_bytes(made))
            luaL_argerror(L, arg, lua_pushfstring(L, "a table of %s holds more than numbers, so it takes no byte copy",
                                                  class_name(made)));
        return;
    }
    if (!lua_plain_bytes(d))
        luaL_argerror(L, arg, lua_pushfstring(L, "%s holds more than numbers, so it takes no byte copy", class_name(d)));
}

// Entry i keeps its destination and its source (the list copies between them until it is cleared)
// under two keys of its own.
int32_t kept_key(int32_t entry, int32_t which) { return LuaBinding::kOwnKeys - 2 * entry - which; }
void keep_entry(lua_State* L, int32_t entry, int destination, int source) {
    LuaBinding::keep_with_owner(L, 1, kept_key(entry, 0), destination);
    LuaBinding::keep_with_owner(L, 1, kept_key(entry, 1), source);
}
// After an add: the entry it appended (the last one, when it is the copy between these two; a full
// list appends nothing) keeps arguments 2 and 3.
void keep_added(lua_State* L, const ComponentCopyList* list, const void* destination, const void* source) {
    const int32_t last = list->count - 1;
    if (last < 0 || last >= ComponentCopyList::kCapacity) return;
    const CopyEntry& e = list->entries[last];
    if (e.destination == destination && e.source == source) keep_entry(L, last, 2, 3);
}

int list_clear(lua_State* L) {
    ComponentCopyList* list = self(L);
    lua_pushnil(L);
    const int none = lua_gettop(L);
    for (int32_t i = 0; i < list->count && i < ComponentCopyList::kCapacity; ++i) keep_entry(L, i, none, none);
    list->clear();
    return 0;
}
// Copies only between tables of one header (another alignment, stride or capacity would write
// past the smaller block) and of one element class.
int list_add(lua_State* L) {
    ComponentCopyList* list = self(L);
    ComponentTable* d = table_arg(L, 2);
    const ComponentTable* s = table_arg(L, 3);
    if (d->alignment != s->alignment || d->stride != s->stride || d->capacity != s->capacity)
        return luaL_error(L, "ComponentCopyList.add: tables of different layouts");
    // The copy makes the destination's elements the source's: they must be of the class the
    // destination's are made as (or one derived from it), and a table without a record takes the
    // other's.
    LuaClassDescriptor* made_d = table_element_record(d);
    LuaClassDescriptor* made_s = table_element_record(s);
    if (made_d && made_s && !made_s->is_a(made_d))
        return luaL_error(L, "ComponentCopyList.add: the destination's elements are %s, the source's %s",
                          made_d->registered_name ? made_d->registered_name : "a class",
                          made_s->registered_name ? made_s->registered_name : "another class");
    if (made_s && !made_d) record_table_element_class(d, made_s);
    if (made_d && !made_s) record_table_element_class(s, made_d);
    list->add(d, s);
    keep_added(L, list, d, s);
    return 0;
}
// Whether the value entry i keeps as its destination (which = 0) or source (1) is a table.
bool kept_table(lua_State* L, int32_t entry, int32_t which) {
    LuaBinding::push_kept_value(L, 1, kept_key(entry, which));
    const bool table = LuaBinding::descriptor_of(L, -1) == &g_component_table_class.descriptor;
    lua_pop(L, 1);
    return table;
}
// The classes the add checked may have come since (a view or an insert into a table of no class):
// a copy still makes the destination's elements the source's bytes. A destination whose class
// holds more than numbers takes only a table of its class (its pointers are not script bytes), and
// a table of no class takes the source's, as at the add. Only tables have classes recorded.
void check_copy_classes(lua_State* L, const ComponentCopyList* list) {
    for (int32_t i = 0; i < list->count && i < ComponentCopyList::kCapacity; ++i) {
        const CopyEntry& e = list->entries[i];
        if (e.bytes <= 0) continue;
        const auto* destination = static_cast<const ComponentTable*>(e.destination);
        LuaClassDescriptor* made_d = table_element_record(destination);
        LuaClassDescriptor* made_s = table_element_record(static_cast<const ComponentTable*>(e.source));
        if (made_d) {
            if (!lua_plain_bytes(made_d) && !(made_s && made_s->is_a(made_d)))
                luaL_error(L, "ComponentCopyList's destination %d: its elements are %s, which holds more than numbers, and the source is no table of it",
                           static_cast<int>(i + 1), class_name(made_d));
        } else if (made_s && kept_table(L, i, 0)) {
            record_table_element_class(destination, made_s);
        }
    }
}
// The copy writes every destination and reads every source: it is refused while jobs hold a
// destination or write a source.
int list_run(lua_State* L) {
    const ComponentCopyList* list = self(L);
    check_copy_classes(L, list);
    // The refusal names the copy's side that running jobs hold, not the list (which nothing holds).
    for (int32_t i = 0; job_holds_any() && i < list->count && i < ComponentCopyList::kCapacity; ++i) {
        const CopyEntry& e = list->entries[i];
        if (e.bytes <= 0) continue;
        const JobHeldRange destination{e.destination, static_cast<size_t>(e.bytes), JobHeldUse::kWritten};
        const JobHeldRange source{e.source, static_cast<size_t>(e.bytes), JobHeldUse::kRead};
        if (const char* reason = job_hold_conflict(list, std::span<const JobHeldRange>(&destination, 1)))
            return luaL_error(L, "ComponentCopyList's destination %d: %s", static_cast<int>(i + 1), reason);
        if (const char* reason = job_hold_conflict(list, std::span<const JobHeldRange>(&source, 1)))
            return luaL_error(L, "ComponentCopyList's source %d: %s", static_cast<int>(i + 1), reason);
    }
    list->run();
    return 0;
}
// A byte count must lie within both objects, and both must be plain bytes. A table's block starts
// with its header, so a table takes bytes only from a table of its layout; one made of no class
// takes the source's class, as with add.
int list_add_raw(lua_State* L) {
    ComponentCopyList* list = self(L);
    void* d = nullptr;
    void* s = nullptr;
    LuaClassDescriptor* dd = nullptr;
    LuaClassDescriptor* sd = nullptr;
    const int64_t db = object_bytes(L, 2, &d, &dd);
    const int64_t sb = object_bytes(L, 3, &s, &sd);
    const lua_Integer n = luaL_checkinteger(L, 4);
    if (db < 0 || sb < 0) return luaL_error(L, "ComponentCopyList.add_raw: objects of unknown size");
    if (n < 0 || n > db || n > sb) return luaL_error(L, "ComponentCopyList.add_raw: %d bytes exceed the objects", static_cast<int>(n));
    check_plain(L, 2, dd, d);
    check_plain(L, 3, sd, s);
    const LuaClassDescriptor* table = &g_component_table_class.descriptor;
    if (dd == table) {
        auto* dt = static_cast<ComponentTable*>(d);
        const auto* st = static_cast<const ComponentTable*>(s);
        if (sd != table || dt->alignment != st->alignment || dt->stride != st->stride || dt->capacity != st->capacity)
            return luaL_argerror(L, 3, "a table of the destination's layout expected (the copy starts with its header)");
        LuaClassDescriptor* made_s = table_element_record(st);
        if (made_s && !table_element_record(dt)) record_table_element_class(dt, made_s);
    }
    list->add_raw(d, s, n);
    keep_added(L, list, d, s);
    return 0;
}
const LuaMethod kListMethods[] = {
    {"clear", lua_writes<list_clear>}, {"add", lua_writes<list_add>}, {"run", list_run}, {"add_raw", lua_writes<list_add_raw>}};
const LuaProperty kListProperties[] = {
    {"count", [](lua_State* L) { lua_pushinteger(L, self(L)->count); return 1; }, nullptr}};

void list_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<ComponentCopyList*>(object)->construct();
}
void list_destruct(LuaClassDescriptor*, void* object) { static_cast<ComponentCopyList*>(object)->clear(); }

LuaBoundClass* const kListPrerequisites[] = {&g_component_table_class};
const LuaClassSpec kListSpec{.name = "ComponentCopyList",
                             .bound = &g_component_copy_list_class,
                             .alignment = 16,
                             .size_of = lua_size_of<ComponentCopyList>,
                             .construct = list_construct,
                             .destruct = list_destruct,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .prerequisites = kListPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
