#pragma once
// Element records and lists for scripts: a record names one interface element (its name and its
// type name) and keeps a reference to it; a list is a growable array of records. The element is
// opaque here: the interface layer installs the hooks that add and drop references to it.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"

struct ElementRecordHooks {
    void (*add_ref)(void* element);
    void (*release)(void* element);
};
extern ElementRecordHooks g_element_record_hooks;

struct ElementRecord {
    void* element;
    NameHandle* name;
    NameHandle* type_name;

    // Both names start as the empty name; the name is interned, the type name takes the handle
    // (or interns the text). The element is set by `set_element`.
    void assign(const NameArg& element_name, const NameArg& type);
    void set_element(void* e);
    // Copies another record (references added).
    void copy_from(const ElementRecord& other);
    // Drops the names and the element reference.
    void clear();
};
static_assert(sizeof(ElementRecord) == 24);

struct ElementList {
    DynArray24 items;

    void init() { items.init(-1); }
    void destroy();
    int32_t count() const { return items.count; }
    ElementRecord& at(int32_t i) const { return items.as<ElementRecord>(i); }
    // A new zeroed record at the end (null when the array cannot grow).
    ElementRecord* append_new();
    bool append(const ElementRecord& record);
    bool insert(int32_t index, const ElementRecord& record);
    void set(int32_t index, const ElementRecord& record);
    // Releases every record, last to first; the storage stays.
    void clear();
};
static_assert(sizeof(ElementList) == 24);

extern LuaBoundClass g_element_record_class;
extern LuaBoundClass g_element_list_class;
void element_record_push(lua_State* L, ElementRecord* record);
