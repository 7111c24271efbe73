// Script classes of the graph library and of its slots.
#include "game/records/graphs/graph_library.h"
#include "game/records/graphs/setup_graph_script.h"
#include "platform/files/user_file_script.h"
#include "platform/text/text_filter.h"
#include "script/binding/kept_values.h"
#include "vector/graphics/graphics_script.h"

// Publishes the graph library and its slots to Lua as the classes GraphLibrary and GraphSlot. The
// binding functions convert stack argument 1 into the native object, check the script's own
// arguments from index 2 on, call the native method and return the number of results pushed.
// Method, property, member and constant tables collect these functions, and the two specs at the
// end tie the tables to the bound class objects. Slots held by a library and slots constructed on
// their own go through the same slot functions. A save can leave a request pending, which is_busy
// reports and which keeps a further save from reaching the store.
extern LuaBoundClass g_vector_scene_class;

// These two objects identify the native types when arguments are converted, so they stand ahead of
// the functions, while the specs that describe them come last.
LuaBoundClass g_graph_library_class;
LuaBoundClass g_graph_slot_class;

namespace {

// With Lua's colon call the library is argument 1, which is why the script's first own argument is
// read from index 2 throughout.
GraphLibrary* library_self(lua_State* L) { return lua_self<GraphLibrary>(L, g_graph_library_class); }
// The index is a parameter because a slot is the receiver in slot methods and a plain argument in
// library methods. The pointer leads to the script's own object, so writes through it are seen by
// the script.
GraphSlot* slot_arg(lua_State* L, int arg) {
    return static_cast<GraphSlot*>(LuaBinding::to_native(L, &g_graph_slot_class.descriptor, arg, nullptr));
}
// Returns 1, the number of Lua results, so that a binding function can end with a single return
// statement.
int push_int(lua_State* L, lua_Integer v) {
    lua_pushinteger(L, v);
    return 1;
}
int push_bool(lua_State* L, bool v) {
    lua_pushboolean(L, v);
    return 1;
}

// The two counts add up to the library's capacity: with 3 of 128 slots in use, count gives 3 and
// free_count gives 125.
int lib_count(lua_State* L) { return push_int(L, library_self(L)->count()); }
int lib_free_count(lua_State* L) { return push_int(L, library_self(L)->free_count()); }
int lib_next_free_id(lua_State* L) { return push_int(L, library_self(L)->next_free_id()); }
int lib_find_slot(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    return LuaBinding::push_object(L, &g_graph_slot_class.descriptor, lib->find_slot(lua_check_int32(L, 2)));
}
int lib_remove(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    lib->remove(lua_check_int32(L, 2));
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
    return push_int(L, lib->duplicate(lua_check_int32(L, 2)));
}
// Hands the library's integer result back to the script, whereas append_copy above returns
// nothing.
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
// The published LOAD_MODE is 1, one of the two modes the library accepts. A refused mode comes
// back as false, not as a script error, so scripts have to look at the result.
int lib_load(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    const RecordBlob bytes = check_byte_buffer(L, 2);
    return push_bool(L, lib->load(bytes, lua_check_int32(L, 3)));
}
// save(user, file, extra bytes, store): user and extra bytes may be nil; without a store the
// file is written into the buffer and false returned.
int lib_save(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    UserFileUser* user = lua_optional_native<UserFileUser>(L, g_user_file_user_class, 2);
    const auto* file = static_cast<const UserFileDescriptor*>(
        LuaBinding::to_native(L, &g_user_file_descriptor_class.descriptor, 3, nullptr));
    // The names are checked before it is known whether a store was given, so a bad descriptor is
    // reported even when the file would go no further than the buffer.
    check_user_file_names(L, 3, *file, false);
    // Null with length 0 stands for no extra bytes and is what a nil or omitted argument 4 passes
    // on.
    UserFileBytes extra{nullptr, 0};
    if (!lua_isnoneornil(L, 4)) {
        // The bytes are not copied here: extra points into the script's object. That object stays
        // on the Lua stack at index 4 for the whole call, so it cannot be collected while the
        // library reads it.
        const SharedBytes* b = check_user_file_bytes(L, 4);
        extra = {b->bytes.data, b->bytes.size};
    }
    UserFileStore* store = lua_optional_native<UserFileStore>(L, g_user_file_store_class, 5);
    return push_bool(L, lib->save(user, *file, extra, store));
}
int lib_replace_graph(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    GraphSlot* slot = slot_arg(L, 2);
    return push_bool(L, lib->replace_graph(slot, *check_setup_graph(L, 3)));
}
// Lua numbers are doubles and the library takes its time step as a float, hence the narrowing.
int lib_poll(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    lib->poll(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int lib_find_id_by_document(lua_State* L) {
    GraphLibrary* lib = library_self(L);
    return push_int(L, lib->find_id_by_document(lua_check_int32(L, 2)));
}

// The names are the script interface, so renaming one breaks scripts. The library's slot_at has no
// entry: scripts look slots up by id, not by position.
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
// CAPACITY is the compile-time size of the slot array, while free_count works from the capacity
// the library object holds.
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
// The slot's graph is handed out as one value, which reads as destroyed once the slot frees it (the
// library's remove, clear, close or load, the slot's collection).
int push_slot_graph(lua_State* L, const void* field) {
    // The argument is the address of the slot's graph pointer, not of the graph, so one
    // dereference yields the graph, or null when the slot has none.
    return LuaBinding::push_handed_out(L, g_setup_graph_class, *static_cast<SetupGraph* const*>(field));
}
int push_linked(lua_State* L, const void* field) {
    lua_pushboolean(L, static_cast<const GraphicHeader*>(field)->in_force());
    return 1;
}
// Reads the stored id whether or not the header is in force; the linked member tells the two cases
// apart.
int push_document_id(lua_State* L, const void* field) {
    lua_pushinteger(L, static_cast<const GraphicHeader*>(field)->document_id);
    return 1;
}
// linked, document_id and header are three views of the one field link and differ just in their
// push function. The null in the setter's place leaves scripts no way to assign them.
void slot_members(LuaClassBuilder& b) {
    b.add_fixed_text<GraphSlot::kNameBytes>("name", offsetof(GraphSlot, name))
        .add_fixed_text<GraphSlot::kTextBytes>("short_name", offsetof(GraphSlot, text))
        .add_member("graphic_id", &GraphSlot::graphic_id, set_word32_field, push_uint32_field)
        .add_member("linked", &GraphSlot::link, nullptr, push_linked)
        .add_member("document_id", &GraphSlot::link, nullptr, push_document_id)
        .add_member("header", &GraphSlot::link, nullptr, push_graphic_header_member);
}
GraphSlot* slot_self(lua_State* L) { return slot_arg(L, 1); }
VectorScene* scene_arg(lua_State* L, int arg) {
    return static_cast<VectorScene*>(LuaBinding::to_native(L, &g_vector_scene_class.descriptor, arg, nullptr));
}
int slot_get_id(lua_State* L) { return push_int(L, slot_self(L)->id); }
// The id is stored as given, without looking at other slots, so two slots can come to hold the
// same id; the library's remove then takes the later one.
int slot_set_id(lua_State* L) {
    GraphSlot* s = slot_self(L);
    // A 32-bit id, signed or not (4294967295 is -1, the empty slot's); past 32 bits no id (2^32 + 7
    // was id 7).
    s->id = lua_check_bits32(L, 2);
    return 0;
}
// The flag bits are read by mask: a flag of 2 gives false here and true for flag_bit1, and a flag
// of 3 gives true for both.
int slot_get_bit0(lua_State* L) { return push_bool(L, (slot_self(L)->flag & 1u) != 0); }
// Lua counts everything except nil and false as true, so assigning the number 0 sets the bit.
int slot_set_bit0(lua_State* L) {
    slot_self(L)->set_flag_bit0(lua_toboolean(L, 2) != 0);
    return 0;
}
int slot_get_bit1(lua_State* L) { return push_bool(L, (slot_self(L)->flag & 2u) != 0); }
int slot_set_bit1(lua_State* L) {
    slot_self(L)->set_flag_bit1(lua_toboolean(L, 2) != 0);
    return 0;
}
// The second argument after self is optional: an absent one reads as false.
int slot_set(lua_State* L) {
    GraphSlot* s = slot_self(L);
    s->assign_fields(*slot_arg(L, 2), lua_toboolean(L, 3) != 0);
    return 0;
}
// The source is a whole slot, not a graph object.
int slot_assign_graph(lua_State* L) {
    GraphSlot* s = slot_self(L);
    s->assign_graph(*slot_arg(L, 2));
    return 0;
}
int slot_relabel(lua_State* L) {
    slot_self(L)->mask_names();
    return 0;
}
int slot_matching_names(lua_State* L) {
    GraphSlot* s = slot_self(L);
    NameHandle* names = s->matching_names(*check_text_filter(L, 2));
    // Lua copies the bytes into a string of its own, so the handle can be released right after.
    // Releasing it first could leave the pointer and length without their text.
    lua_pushlstring(L, names->c_str(), names->length());
    name_release(names);
    return 1;
}
VectorIdMap* id_map_arg(lua_State* L, int arg) {
    return static_cast<VectorIdMap*>(LuaBinding::to_native(L, &g_vector_id_map_class.descriptor, arg, nullptr));
}
int slot_collect_graphic_ids(lua_State* L) {
    GraphSlot* s = slot_self(L);
    // The scene is fetched in a statement of its own because C++ does not fix the order in which
    // call arguments are evaluated. With both arguments wrong, it is argument 2 that gets
    // reported.
    VectorScene* scene = scene_arg(L, 2);
    s->collect_graphic_ids(scene, *id_map_arg(L, 3));
    return 0;
}
// Two entries kept for scripts written against them: they check their arguments and change nothing.
int slot_reserved_a(lua_State* L) {
    slot_self(L);
    scene_arg(L, 2);
    id_map_arg(L, 3);
    return 0;
}
// Shares the checks of arguments 1 to 3, drops the result count of that call and additionally
// demands an integer as argument 4.
int slot_reserved_c(lua_State* L) {
    slot_reserved_a(L);
    luaL_checkinteger(L, 4);
    return 0;
}
int slot_has_graph(lua_State* L) { return push_bool(L, slot_self(L)->graph != nullptr); }
// Passes the address of the graph field because push_slot_graph takes a field address, as the
// member push functions do.
int slot_graph(lua_State* L) { return push_slot_graph(L, &slot_self(L)->graph); }
int slot_remap(lua_State* L) {
    GraphSlot* s = slot_self(L);
    s->remap_graphic_ids(scene_arg(L, 2));
    return 0;
}
int slot_resolve(lua_State* L) {
    GraphSlot* s = slot_self(L);
    s->resolve_published_ids(*scene_arg(L, 2));
    return 0;
}
// These go through function pairs because the id needs its range check and the two bits share one
// flag field, so neither bit has a field of its own to publish.
const LuaProperty kSlotProperties[] = {{"id", slot_get_id, slot_set_id},
                                       {"flag_bit0", slot_get_bit0, slot_set_bit0},
                                       {"flag_bit1", slot_get_bit1, slot_set_bit1}};
// reserved_a and reserved_b run the same function; reserved_c differs by its extra integer
// argument.
const LuaMethod kSlotMethods[] = {{"set", slot_set},
                                  {"assign_graph", slot_assign_graph},
                                  {"matching_names", slot_matching_names},
                                  {"relabel", slot_relabel},
                                  {"has_graph", slot_has_graph},
                                  {"graph", slot_graph},
                                  {"collect_graphic_ids", slot_collect_graphic_ids},
                                  {"reserved_a", slot_reserved_a},
                                  {"reserved_c", slot_reserved_c},
                                  {"reserved_b", slot_reserved_a},
                                  {"remap_graphic_ids", slot_remap},
                                  {"resolve_published_ids", slot_resolve}};
// The limits are one below the field sizes, which leaves room for the terminating zero.
const LuaConstant kSlotConstants[] = {{"name_max_length", GraphSlot::kNameBytes - 1},
                                      {"short_name_max_length", GraphSlot::kTextBytes - 1},
                                      {"extra_limit", 15}};

// These are the classes that slot functions convert arguments with or push. A slot function that
// starts using a further class needs it added here.
LuaBoundClass* const kSlotPrerequisites[] = {&g_setup_graph_class, &g_vector_scene_class, &g_graphic_header_class,
                                             &g_text_filter_class, &g_vector_id_map_class};
// The binding supplies the memory and construct brings the slot into its starting state there.
void construct_slot(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<GraphSlot*>(object)->construct();
}
// The slot owns its graph, so collecting the script object has to free it.
void destruct_slot(LuaClassDescriptor*, void* object) { static_cast<GraphSlot*>(object)->release_graph(); }
const LuaClassSpec kSlotSpec{.name = "GraphSlot",
                             .bound = &g_graph_slot_class,
                             .alignment = 8,
                             .size_of = lua_size_of<GraphSlot>,
                             .construct = construct_slot,
                             .destruct = destruct_slot,
                             .methods = kSlotMethods,
                             .properties = kSlotProperties,
                             .members = slot_members,
                             .prerequisites = kSlotPrerequisites,
                             .constants = kSlotConstants};
LuaBoundClass* const kLibraryPrerequisites[] = {&g_graph_slot_class, &g_setup_graph_class, &g_user_file_store_class};
// The library publishes no members or properties, so scripts reach its state through the methods
// alone.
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
