/*
 * Keeps counted references to named interface elements, singly or in growable lists, and gives Lua
 * access to both. Records have no destructor, so ownership is moved by hand: copy_from() takes
 * references, clear() drops them, and plain struct assignment transfers the handles without
 * touching a count. The list builds on this by copying on insertion, releasing its records in
 * clear() and giving up the storage in destroy(). Script calls reach the list through
 * ElementListTraits, which turns Lua arguments into records and positions and forwards to the same
 * native methods.
 */
#include "script/binding/modules/element_record.h"

#include "script/binding/kept_values.h"
#include "script/binding/script_record_array.h"

// While a hook is null, set_element stores the pointer without counting it. Both hooks therefore
// belong in place before the first element is stored, or a later release would have no matching
// add_ref.
constinit ElementRecordHooks g_element_record_hooks{nullptr, nullptr};
LuaBoundClass g_element_record_class;
LuaBoundClass g_element_list_class;

// Both new handles are obtained before the old ones are released, so arguments backed by this
// record's present names are still readable. The element is left as it is.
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

// The new element is referenced before the old one is released, and the field already holds the
// new pointer when release runs. Setting the same pointer changes no count; null just drops the
// old reference.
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

// Can be repeated: the element is null after the first call, so set_element(nullptr) returns early
// the second time.
void ElementRecord::clear() {
    set_element(nullptr);
    name_release_and_clear(name);
    name_release_and_clear(type_name);
}

// The returned pointer lies in the list's storage and holds until the list next grows or moves.
ElementRecord* ElementList::append_new() {
    void* slot = items.insert_at(items.count);
    if (!slot) return nullptr;
    auto* r = static_cast<ElementRecord*>(slot);
    *r = ElementRecord{nullptr, nullptr, nullptr};
    return r;
}

bool ElementList::append(const ElementRecord& record) { return insert(items.count, record); }

bool ElementList::insert(int32_t index, const ElementRecord& record) {
    // The record may lie in this list, whose storage the insert grows or moves: it is copied
    // (its references taken) first, and the copy is what the new slot takes over.
    ElementRecord copy{nullptr, nullptr, nullptr};
    copy.copy_from(record);
    void* slot = items.insert_at(index);
    if (!slot) {
        // The failed insert leaves the references with the copy, and nothing else would drop them.
        copy.clear();
        return false;
    }
    *static_cast<ElementRecord*>(slot) = copy;
    // The copy is not cleared here, because its three references now belong to the slot.
    return true;
}

// The references held before at this position are dropped by copy_from. The index is not checked
// here; position_arg does that for scripts.
void ElementList::set(int32_t index, const ElementRecord& record) { at(index).copy_from(record); }

void ElementList::clear() {
    for (int32_t i = items.count - 1; i >= 0; --i) at(i).clear();
    items.count = 0;
}

// The records are cleared while their storage still exists, then the storage goes.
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
    b.field_readonly("name", &ElementRecord::name)
        .field_readonly("type_name", &ElementRecord::type_name);
}
void record_destruct(LuaClassDescriptor*, void* object) { static_cast<ElementRecord*>(object)->clear(); }
// The spec has no construct function and does not expose the element pointer; scripts read the two
// names.
const LuaClassSpec kRecordSpec{.name = "ElementRecord",
                               .bound = &g_element_record_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<ElementRecord>,
                               .destruct = record_destruct,
                               .members = record_members};
LUA_REGISTER_CLASS(kRecordSpec);

// ---- the list class ----
ElementRecord* record_arg(lua_State* L, int arg) {
    return static_cast<ElementRecord*>(LuaBinding::to_native(L, &g_element_record_class.descriptor, arg, nullptr));
}
// A 1-based position within [1, limit] as a 0-based index; anything else is a script error.
int32_t position_arg(lua_State* L, int arg, int32_t limit) {
    // The range is tested on the full lua_Integer, before narrowing, so a huge value cannot wrap
    // into range. With limit 3, position 1 gives 0 and 3 gives 2, while 0 and 4 raise an error. A
    // limit of 0 rejects every position.
    const lua_Integer i = luaL_checkinteger(L, arg);
    if (i < 1 || i > limit) luaL_error(L, "position %d outside 1..%d", static_cast<int>(i), static_cast<int>(limit));
    return static_cast<int32_t>(i - 1);
}
// Records are copied in; a record of this list itself moves when the storage grows or the tail
// moves, so the list's insert takes a copy first (at every position, the end too).
struct ElementListTraits {
    using View = ElementList;
    using Element = ElementRecord*;
    static constexpr const char* kName = "ElementList";
    static constexpr const char* kTableKey = "records";
    static LuaBoundClass& bound() { return g_element_list_class; }
    static int32_t count(const View& list) { return list.count(); }
    static int32_t position(lua_State* L, int arg, int32_t last) { return position_arg(L, arg, last); }
    // A record is a position of the list, whose storage moves as it grows.
    static const void* record_at(const void* list, int32_t i) {
        const auto& l = *static_cast<const ElementList*>(list);
        // Looking up by position gives null once the list has shrunk past it: after going from 3
        // records to 2, index 2 finds nothing.
        return i >= 0 && i < l.count() ? &l.at(i) : nullptr;
    }
    static void push(lua_State* L, View& list, int32_t i) {
        LuaBinding::push_element_view(L, &g_element_record_class.descriptor, &list, i, record_at, 1);
    }
    static Element take(lua_State* L, int arg) { return record_arg(L, arg); }
    static bool insert(View& list, int32_t i, Element r) { return list.insert(i, *r); }
    static void set(View& list, int32_t i, Element r) { list.set(i, *r); }
    static void clear(View& list) { list.clear(); }
};
using ElementScriptArray = ScriptRecordArray<ElementListTraits>;
// ElementList has no constructor, so init() must run before any other use.
void list_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<ElementList*>(object)->init(); }
void list_destruct(LuaClassDescriptor*, void* object) { static_cast<ElementList*>(object)->destroy(); }
const LuaClassSpec kListSpec{.name = "ElementList",
                             .bound = &g_element_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<ElementList>,
                             .construct = list_construct,
                             .destruct = list_destruct,
                             .methods = ElementScriptArray::kMethods,
                             .properties = ElementScriptArray::kProperties};
LUA_REGISTER_CLASS(kListSpec);
}  // namespace
