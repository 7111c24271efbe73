// Script classes of the graph library and of its slots.
#include "game/records/graphs/graph_library.h"
#include "game/records/graphs/setup_graph_script.h"
#include "platform/files/user_file_script.h"

LuaBoundClass g_graph_library_class;
LuaBoundClass g_graph_slot_class;

namespace {

GraphLibrary* library_self(lua_State* L) { return lua_self<GraphLibrary>(L, g_graph_library_class); }
GraphSlot* slot_arg(lua_State* L, int arg) {
    return static_cast<GraphSlot*>(LuaBinding::to_native(L, &g_graph_slot_class.descriptor, arg, nullptr));
}
int push_int(lua_State* L, lua_Integer v) {
    lua_pushinteger(L, v);
    return 1;
}
int push_bool(lua_State* L, bool v) {
    lua_pushboolean(L, v);
    return 1;
}
int32_t int_arg(lua_State* L, int arg) { return static_cast<int32_t>(luaL_checkinteger(L, arg)); }

int lib_count(lua_State* L) { return push_int(L, library_self(L)->count()); }
int lib_free_count(lua_State* L) { return push_int(L, library_self(L)->free_count()); }
int lib_next_free_id(lua_State* L) { return push_int(L, library_self(L)->next_free_id()); }
int lib_find_slot(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    return LuaBinding::push_object(L, &g_graph_slot_class.descriptor, lib->find_slot(int_arg(L, 2)));
}
int lib_remove(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    lib->remove(int_arg(L, 2));
    return 0;
}
int lib_is_busy(lua_State* L) { return push_bool(L, library_self(L)->is_busy()); }
int lib_contains(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    return push_bool(L, lib->contains(slot_arg(L, 2)));
}
int lib_append_copy(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    lib->append_copy(*slot_arg(L, 2));
    return 0;
}
int lib_duplicate(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    return push_int(L, lib->duplicate(int_arg(L, 2)));
}
int lib_add_copy(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    return push_int(L, lib->add_copy(*slot_arg(L, 2)));
}
int lib_clear(lua_State* L) {
    library_self(L)->clear();
    return 0;
}
int lib_close(lua_State* L) {
    library_self(L)->close();
    return 0;
}
int lib_load(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    const RecordBlob bytes = check_byte_buffer(L, 2);
    return push_bool(L, lib->load(bytes, int_arg(L, 3)));
}
// save(user, file, extra bytes, store): user and extra bytes may be nil; without a store the
// file is written into the buffer and false returned.
int lib_save(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    UserFileUser* user = lua_isnoneornil(L, 2)
                             ? nullptr
                             : static_cast<UserFileUser*>(LuaBinding::to_native(L, &g_user_file_user_class.descriptor, 2, nullptr));
    const auto* file = static_cast<const UserFileDescriptor*>(
        LuaBinding::to_native(L, &g_user_file_descriptor_class.descriptor, 3, nullptr));
    if (!user_file_descriptor_is_safe(*file, false))
        luaL_argerror(L, 3, "unsafe user file name: names may not be empty, '.', '..' or contain separators");
    UserFileBytes extra{nullptr, 0};
    if (!lua_isnoneornil(L, 4)) {
        const SharedBytes* b = check_user_file_bytes(L, 4);
        extra = {b->bytes.data, b->bytes.size};
    }
    UserFileStore* store = lua_isnoneornil(L, 5)
                               ? nullptr
                               : static_cast<UserFileStore*>(LuaBinding::to_native(L, &g_user_file_store_class.descriptor, 5, nullptr));
    return push_bool(L, lib->save(user, *file, extra, store));
}
int lib_replace_graph(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    GraphSlot* slot = slot_arg(L, 2);
    return push_bool(L, lib->replace_graph(slot, *check_setup_graph(L, 3)));
}
int lib_poll(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    lib->poll(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int lib_find_id_by_document(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    return push_int(L, lib->find_id_by_document(int_arg(L, 2)));
}

const LuaMethod kLibraryMethods[] = {{"count", lib_count},
                                     {"free_count", lib_free_count},
                                     {"next_free_id", lib_next_free_id},
                                     {"find_slot", lib_find_slot},
                                     {"remove", lib_remove},
                                     {"is_busy", lib_is_busy},
                                     {"contains", lib_contains},
                                     {"append_copy", lib_append_copy},
                                     {"duplicate", lib_duplicate},
                                     {"add_copy", lib_add_copy},
                                     {"clear", lib_clear},
                                     {"close", lib_close},
                                     {"load", lib_load},
                                     {"save", lib_save},
                                     {"replace_graph", lib_replace_graph},
                                     {"poll", lib_poll},
                                     {"find_id_by_document", lib_find_id_by_document}};
const LuaConstant kLibraryConstants[] = {{"LOAD_MODE", GraphLibrary::kCurrentLoadMode},
                                         {"FILE_BUFFER_SIZE", GraphLibrary::kFileBufferSize},
                                         {"FIRST_USER_ID", GraphLibrary::kFirstUserId},
                                         {"CAPACITY", GraphLibrary::kCapacity}};

// ---- slots ----

template <int32_t N>
int set_slot_text(lua_State* L, int arg, void* field) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, arg, &n);
    GraphSlot::set_text(static_cast<char*>(field), N, s, n);
    return 0;
}
template <int32_t N>
int push_slot_text(lua_State* L, const void* field) {
    const auto* text = static_cast<const char*>(field);
    lua_pushlstring(L, text, strnlen(text, N));
    return 1;
}
int push_slot_graph(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_setup_graph_class.descriptor, *static_cast<SetupGraph* const*>(field));
}
int push_linked(lua_State* L, const void* field) {
    lua_pushboolean(L, static_cast<const GraphicHeader*>(field)->in_force());
    return 1;
}
int push_document_id(lua_State* L, const void* field) {
    lua_pushinteger(L, static_cast<const GraphicHeader*>(field)->document_id);
    return 1;
}
void slot_members(LuaClassBuilder& b) {
    b.add_int32_field("id", offsetof(GraphSlot, id))
        .add_member("name", offsetof(GraphSlot, name), set_slot_text<GraphSlot::kNameBytes>,
                    push_slot_text<GraphSlot::kNameBytes>)
        .add_member("text", offsetof(GraphSlot, text), set_slot_text<GraphSlot::kTextBytes>,
                    push_slot_text<GraphSlot::kTextBytes>)
        .add_int32_field("graphic_id", offsetof(GraphSlot, graphic_id))
        .add_member("linked", offsetof(GraphSlot, link), nullptr, push_linked)
        .add_member("document_id", offsetof(GraphSlot, link), nullptr, push_document_id)
        .add_uint8_field("flag", offsetof(GraphSlot, flag))
        .add_member("graph", offsetof(GraphSlot, graph), nullptr, push_slot_graph);
}

LuaBoundClass* const kSlotPrerequisites[] = {&g_setup_graph_class};
const LuaClassSpec kSlotSpec{.name = "GraphSlot", .bound = &g_graph_slot_class, .alignment = 8,
                             .members = slot_members, .prerequisites = kSlotPrerequisites};
LuaBoundClass* const kLibraryPrerequisites[] = {&g_graph_slot_class, &g_setup_graph_class, &g_user_file_store_class};
const LuaClassSpec kLibrarySpec{.name = "GraphLibrary",
                                .bound = &g_graph_library_class,
                                .alignment = 8,
                                .size_of = lua_size_of<GraphLibrary>,
                                .construct = lua_construct_default<GraphLibrary>,
                                .destruct = lua_destruct<GraphLibrary>,
                                .methods = kLibraryMethods,
                                .prerequisites = kLibraryPrerequisites,
                                .constants = kLibraryConstants};

LUA_REGISTER_CLASS(kSlotSpec);
LUA_REGISTER_CLASS(kLibrarySpec);

}  // namespace
