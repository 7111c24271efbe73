#include "script/binding/modules/element_record.h"

constinit ElementRecordHooks g_element_record_hooks{nullptr, nullptr};
LuaBoundClass g_element_record_class;
LuaBoundClass g_element_list_class;

void ElementRecord::assign(const NameArg& element_name, const NameArg& type) {
    NameHandle* n = nullptr;
    name_handle_from_text(element_name, &n);
    NameHandle* t = nullptr;
    name_handle_from_text(type, &t);
    name_release(name);
    name_release(type_name);
    name = n;
    type_name = t;
}

void ElementRecord::set_element(void* e) {
    if (e == element) return;
    if (e && g_element_record_hooks.add_ref) g_element_record_hooks.add_ref(e);
    void* old = element;
    element = e;
    if (old && g_element_record_hooks.release) g_element_record_hooks.release(old);
}

void ElementRecord::copy_from(const ElementRecord& other) {
    if (this == &other) return;
    set_element(other.element);
    name_assign(name, other.name);
    name_assign(type_name, other.type_name);
}

void ElementRecord::clear() {
    set_element(nullptr);
    name_release_and_clear(name);
    name_release_and_clear(type_name);
}

ElementRecord* ElementList::append_new() {
    void* slot = items.insert_at(items.count);
    if (!slot) return nullptr;
    auto* r = static_cast<ElementRecord*>(slot);
    *r = ElementRecord{nullptr, nullptr, nullptr};
    return r;
}

bool ElementList::append(const ElementRecord& record) { return insert(items.count, record); }

bool ElementList::insert(int32_t index, const ElementRecord& record) {
    void* slot = items.insert_at(index);
    if (!slot) return false;
    auto* r = static_cast<ElementRecord*>(slot);
    *r = ElementRecord{nullptr, nullptr, nullptr};
    r->copy_from(record);
    return true;
}

void ElementList::set(int32_t index, const ElementRecord& record) { at(index).copy_from(record); }

void ElementList::clear() {
    for (int32_t i = items.count - 1; i >= 0; --i) at(i).clear();
    items.count = 0;
}

void ElementList::destroy() {
    clear();
    items.release();
}

void element_record_push(lua_State* L, ElementRecord* record) {
    LuaBinding::push_object(L, &g_element_record_class.descriptor, record);
}

namespace {
// ---- the record class: two name fields ----
void record_members(LuaClassBuilder& b) {
    b.add_name_field_readonly("name", offsetof(ElementRecord, name))
        .add_name_field_readonly("type_name", offsetof(ElementRecord, type_name));
}
void record_destruct(LuaClassDescriptor*, void* object) { static_cast<ElementRecord*>(object)->clear(); }
const LuaClassSpec kRecordSpec{.name = "ElementRecord",
                               .bound = &g_element_record_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<ElementRecord>,
                               .destruct = record_destruct,
                               .members = record_members};
LUA_REGISTER_CLASS(kRecordSpec);

// ---- the list class ----
ElementList* list_self(lua_State* L) { return lua_self<ElementList>(L, g_element_list_class); }
ElementRecord* record_arg(lua_State* L, int arg) {
    return static_cast<ElementRecord*>(LuaBinding::to_native(L, &g_element_record_class.descriptor, arg, nullptr));
}
// A 1-based position within [1, limit] as a 0-based index; anything else is a script error.
int32_t position_arg(lua_State* L, int arg, int32_t limit) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    if (i < 1 || i > limit) luaL_error(L, "position %d outside 1..%d", static_cast<int>(i), static_cast<int>(limit));
    return static_cast<int32_t>(i - 1);
}
int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count());
    return 1;
}
int list_get(lua_State* L) {
    ElementList* list = list_self(L);
    element_record_push(L, &list->at(position_arg(L, 2, list->count())));
    return 1;
}
int list_step(lua_State* L) {
    ElementList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= list->count()) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    element_record_push(L, &list->at(static_cast<int32_t>(i)));
    return 2;
}
int list_iterate(lua_State* L) {
    list_self(L);
    return lua_index_iteration(L, list_step);
}
int list_to_table(lua_State* L) {
    ElementList* list = list_self(L);
    lua_createtable(L, 0, 10);
    for (int32_t i = 0; i < list->count(); ++i) {
        element_record_push(L, &list->at(i));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int list_append(lua_State* L) {
    ElementList* list = list_self(L);
    lua_pushboolean(L, list->append(*record_arg(L, 2)));
    return 1;
}
int list_set(lua_State* L) {
    ElementList* list = list_self(L);
    const int32_t i = position_arg(L, 2, list->count());
    list->set(i, *record_arg(L, 3));
    return 0;
}
int list_insert(lua_State* L) {
    ElementList* list = list_self(L);
    ElementRecord* r = record_arg(L, 2);
    const int32_t i = position_arg(L, 3, list->count() + 1);
    // A record of this list moves when the tail does: insert a copy.
    ElementRecord copy{nullptr, nullptr, nullptr};
    copy.copy_from(*r);
    list->insert(i, copy);
    copy.clear();
    return 0;
}
int list_clear(lua_State* L) {
    list_self(L)->clear();
    return 0;
}
void list_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<ElementList*>(object)->init(); }
void list_destruct(LuaClassDescriptor*, void* object) { static_cast<ElementList*>(object)->destroy(); }
constexpr LuaMethod kListMethods[] = {{"get", list_get},       {"iterate", list_iterate}, {"at", list_get},
                                      {"append", list_append}, {"set", list_set},         {"insert", list_insert},
                                      {"clear", list_clear}};
constexpr LuaProperty kListProperties[] = {{"count", list_count, nullptr}, {"records", list_to_table, nullptr}};
const LuaClassSpec kListSpec{.name = "ElementList",
                             .bound = &g_element_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<ElementList>,
                             .construct = list_construct,
                             .destruct = list_destruct,
                             .methods = kListMethods,
                             .properties = kListProperties};
LUA_REGISTER_CLASS(kListSpec);
}  // namespace
