// Stored documents and their script class.
#include "game/records/documents/stored_document.h"

#include <new>

// Keeps a catalogue entry and a registry reference to a Lua table together as one value that
// scripts can create, copy and edit. Scripts reach the entry's plain fields directly by offset,
// while the detail record and the table go through functions that look after their ownership.
// Copying, assigning and destroying all pass through release(), which gives up the old graph and
// reference before anything new is taken.
LuaBoundClass g_stored_document_class;

StoredDocument::StoredDocument() {
    entry.construct();
    entry.release_graph();  // no detail record until one is given
}

// Delegating first gives copy_from a constructed entry and an object_ref of -1, which its
// release() needs.
StoredDocument::StoredDocument(const StoredDocument& other) : StoredDocument() { copy_from(other); }

StoredDocument& StoredDocument::operator=(const StoredDocument& other) {
    // copy_from releases before it reads the source, so copying a document onto itself would lose
    // its graph and table.
    if (this != &other) copy_from(other);
    return *this;
}

StoredDocument::~StoredDocument() { release(); }

void StoredDocument::release() {
    entry.release_graph();
    LuaBinding::release_ref(script_calling_state(), &object_ref);
}

void StoredDocument::copy_from(const StoredDocument& o) {
    release();
    entry.assign_fields(o.entry, false);
    if (o.entry.graph) {
        entry.graph = graph_new<SetupGraph>();
        entry.graph->assign(*o.entry.graph);
    }
    lua_State* L = script_calling_state();
    // Without a Lua state the copy gets the entry and details but no table.
    if (o.object_ref != -1 && L) {
        LuaBinding::push_ref(L, o.object_ref);
        LuaBinding::store_ref(L, -1, &object_ref);
        lua_pop(L, 1);
    }
}

void StoredDocument::set_details(int32_t a, int32_t b) {
    if (!entry.graph) entry.graph = graph_new<SetupGraph>();
    entry.graph->int_params[0] = a;
    entry.graph->int_params[1] = b;
}

void StoredDocument::set_object(lua_State* L, int index) {
    // Made absolute so that a relative index such as -1 keeps naming the same value whatever is
    // pushed later.
    index = lua_absindex_compat(L, index);
    if (object_ref != -1) LuaBinding::release_ref(L, &object_ref);
    object_ref = -1;
    // The new value is still on the stack here, so even when it is the table just released it
    // cannot have been collected.
    if (!lua_isnil(L, index)) LuaBinding::store_ref(L, index, &object_ref);
}

void StoredDocument::push_object(lua_State* L) const {
    if (object_ref == -1) {
        lua_pushnil(L);
        return;
    }
    LuaBinding::push_ref(L, object_ref);
}

StoredDocument* stored_document_test(lua_State* L, int arg) {
    return static_cast<StoredDocument*>(LuaBinding::test_native(L, &g_stored_document_class.descriptor, arg));
}

namespace {

StoredDocument* self(lua_State* L) {
    auto* d = stored_document_test(L, 1);
    // luaL_typerror raises a Lua error and does not return, so the callers use the result without
    // a null test.
    if (!d) luaL_typerror(L, 1, "StoredDocument");
    return d;
}
int doc_set_details(lua_State* L) {
    StoredDocument* d = self(L);
    // Both numbers are checked before the call, so a bad argument raises its error without
    // creating a detail record.
    d->set_details(lua_check_int32(L, 2), lua_check_int32(L, 3));
    return 0;
}
int doc_get_object(lua_State* L) {
    self(L)->push_object(L);
    return 1;
}
// The script table of the document's values: a table or nil.
int doc_set_object(lua_State* L) {
    StoredDocument* d = self(L);
    // Checked before set_object runs, so a wrong type leaves the current table in place.
    if (!lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
    d->set_object(L, 2);
    return 0;
}
int doc_has_details(lua_State* L) {
    lua_pushboolean(L, self(L)->has_details());
    return 1;
}

constexpr LuaMethod kMethods[] = {{"set_details", doc_set_details}};
constexpr LuaProperty kProperties[] = {{"object", doc_get_object, doc_set_object},
                                       {"has_details", doc_has_details, nullptr}};
void members(LuaClassBuilder& b) {
    // The builder takes offsets from the start of StoredDocument, hence the entry's own offset is
    // added to each GraphSlot field's.
    constexpr int32_t e = offsetof(StoredDocument, entry);
    b.add_int32_field("id", e + offsetof(GraphSlot, id))
        .add_fixed_text<GraphSlot::kNameBytes>("name", e + offsetof(GraphSlot, name))
        .add_fixed_text<GraphSlot::kTextBytes>("second_name", e + offsetof(GraphSlot, text))
        .add_int32_field("link_id", e + offsetof(GraphSlot, graphic_id))
        .add_uint8_field("flags", e + offsetof(GraphSlot, flag));
}
const LuaClassSpec kSpec = lua_constructible_value_class<StoredDocument>(
    {.name = "StoredDocument",
     .bound = &g_stored_document_class,
     .alignment = 8,
     .destruct = lua_destruct<StoredDocument>,
     .methods = kMethods,
     .properties = kProperties,
     .members = members});
LUA_REGISTER_CLASS(kSpec);

}  // namespace
