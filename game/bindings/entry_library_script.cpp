// Script classes of the entry library: LibraryEntry, then EntryLibrary.
#include "game/bindings/entry_library.h"

#include "game/data/defs/curve_definition_class.h"
#include "game/data/defs/script_args.h"
#include "geometry/random.h"
#include "platform/services/service_registry.h"
#include "script/binding/group_selector.h"
#include "script/binding/lua_class.h"

// Exposes the entry library to Lua as two classes whose methods convert their stack arguments and
// call the native code. A list is named by three arguments in a row, a group and two booleans, and
// one helper resolves them for the methods that work on a single list. Construct and destruct
// callbacks tie the native lifetime to the script object. The entry class is a prerequisite of the
// library class, because the library's methods take and return entries.
LuaBoundClass g_library_entry_class;
LuaBoundClass g_entry_library_class;

namespace {

// ---- LibraryEntry ----

LibraryEntry* entry_arg(lua_State* L, int arg) {
    return static_cast<LibraryEntry*>(LuaBinding::to_native(L, &g_library_entry_class.descriptor, arg, nullptr));
}
int entry_copy_from(lua_State* L) {
    LibraryEntry* self = entry_arg(L, 1);
    // Argument 2 is the source and self the target; an entry copied onto itself stays as it is.
    self->copy_from(*entry_arg(L, 2));
    return 0;
}
int entry_reset(lua_State* L) {
    LibraryEntry* self = entry_arg(L, 1);
    // The definition's list is released first, because construct sets the definition up anew and
    // expects nothing to be owned there.
    self->destruct();
    self->construct();
    return 0;
}
int entry_turn_half(lua_State* L) {
    entry_arg(L, 1)->turn_half();
    return 0;
}

// Names are tied to members by offset, not by position. That is why unsigned_b can come before
// unsigned_a here although the stored form has them the other way round.
void entry_members(LuaClassBuilder& b) {
#define LIBRARY_ENTRY_FLAG_MEMBER(name, index) \
    b.add_bool_field(#name, static_cast<int32_t>(offsetof(LibraryEntry, flags) + (index)));
    LIBRARY_ENTRY_FLAGS(LIBRARY_ENTRY_FLAG_MEMBER)
#undef LIBRARY_ENTRY_FLAG_MEMBER
    b.add_value_field_b("vector_a", offsetof(LibraryEntry, vector_a));
    b.add_value_field_b("vector_b", offsetof(LibraryEntry, vector_b));
    b.add_value8_field("tick_value", offsetof(LibraryEntry, tick_value));
    b.field("signed_value", &LibraryEntry::signed_value);
    b.field("unsigned_b", &LibraryEntry::unsigned_b);
    b.field("unsigned_a", &LibraryEntry::unsigned_a);
    // Set: the definition's class copies the script value into the member; read: the member.
    b.add_value_field<g_curve_definition_class>("definition", offsetof(LibraryEntry, definition));
}

int32_t entry_size() { return static_cast<int32_t>(sizeof(LibraryEntry)); }
// The object is raw memory at this point, so construct must not release anything first.
void entry_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<LibraryEntry*>(object)->construct();
}
void entry_destruct(LuaClassDescriptor*, void* object) { static_cast<LibraryEntry*>(object)->destruct(); }

const LuaMethod kEntryMethods[] = {{"copy_from", entry_copy_from}, {"reset", entry_reset}, {"turn_half", entry_turn_half}};
// The definition field above is bound through the curve definition class, which it therefore names
// as a prerequisite.
LuaBoundClass* const kEntryPrerequisites[] = {&g_curve_definition_class};
const LuaClassSpec kEntrySpec{.name = "LibraryEntry", .bound = &g_library_entry_class, .alignment = 16,
                              .size_of = entry_size, .construct = entry_construct, .destruct = entry_destruct,
                              .methods = kEntryMethods, .members = entry_members,
                              .prerequisites = kEntryPrerequisites};
LUA_REGISTER_CLASS(kEntrySpec);

// ---- EntryLibrary ----

EntryLibrary* library_arg(lua_State* L) {
    return static_cast<EntryLibrary*>(LuaBinding::to_native(L, &g_entry_library_class.descriptor, 1, nullptr));
}
// The list chosen by (group, first, second) at arguments arg to arg + 2.
EntryList& list_arg(lua_State* L, EntryLibrary* lib, int arg) {
    // The group is checked against 0 to 4 before it indexes the array.
    const int32_t g = check_enum_arg(L, arg, g_group_selector_enum, kEntryGroupCount, "group out of range (0 to 4)");
    // Lua truth applies: nil or a missing argument is false, but the number 0 is true. A call with
    // only the group therefore reaches list 3, (false, false).
    return lib->groups[g].list(lua_toboolean(L, arg + 1) != 0, lua_toboolean(L, arg + 2) != 0);
}
int push_entry(lua_State* L, LibraryEntry* e) {
    // No entry is an ordinary result and becomes nil, not an error.
    if (!e) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_library_entry_class.descriptor, e);
}
// An index argument; anything outside 0 to count-1 (or not a whole number) is none.
int32_t index_arg(lua_State* L, int arg, const EntryList& list) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    // The range is tested at full width before narrowing. 4294967296 would turn into 0 if cast
    // first; here it gives -1.
    return i >= 0 && i < list.count ? static_cast<int32_t>(i) : -1;
}
ServiceRegistry* registry_arg(lua_State* L, int arg) {
    return static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, arg, nullptr));
}

int library_add(lua_State* L) {
    EntryLibrary* lib = library_arg(L);
    LibraryEntry* e = entry_arg(L, 2);
    // The entry is argument 2 and the list arguments 3 to 5. The entry may come from the same
    // list, since add copies it aside where needed.
    list_arg(L, lib, 3).add(*e);
    return 0;
}
int library_get(lua_State* L) {
    EntryLibrary* lib = library_arg(L);
    // The list is resolved before the index, which is checked against its count. Indices start at
    // 0, unlike those of Lua tables, and an index outside the list gives nil.
    EntryList& list = list_arg(L, lib, 3);
    return push_entry(L, list.at(index_arg(L, 2, list)));
}
int library_remove(lua_State* L) {
    EntryLibrary* lib = library_arg(L);
    EntryList& list = list_arg(L, lib, 3);
    // An index outside the list arrives as -1 and removes nothing. After a removal the later
    // entries move down, so a script that removes in a loop should go from the highest index to
    // the lowest.
    list.remove(index_arg(L, 2, list));
    return 0;
}
int library_clear(lua_State* L) {
    list_arg(L, library_arg(L), 2).clear();
    return 0;
}
int library_remove_duplicates(lua_State* L) {
    library_arg(L)->remove_duplicates();
    return 0;
}
int library_count(lua_State* L) {
    lua_pushinteger(L, list_arg(L, library_arg(L), 2).count);
    return 1;
}
int library_pick(lua_State* L) {
    EntryLibrary* lib = library_arg(L);
    EntryList& list = list_arg(L, lib, 2);
    const bool key7 = lua_toboolean(L, 5) != 0;
    const bool key3 = lua_toboolean(L, 6) != 0;
    // The list takes arguments 2 to 4 and the two keys 5 and 6. The generator's state is passed by
    // reference, so the script's own generator advances when an entry is picked.
    auto* generator = lua_out_native<Lcg31>(L, g_lcg31_class, 7);
    return push_entry(L, lib->pick(list, key7, key3, generator->state));
}
int library_save(lua_State* L) {
    EntryLibrary* lib = library_arg(L);
    lib->save(registry_arg(L, 2));
    return 0;
}
// lib:load(services): true when the library was read; false (reported, the library as it was)
// when the file is missing, damaged or cut short.
int library_load(lua_State* L) {
    EntryLibrary* lib = library_arg(L);
    lua_pushboolean(L, lib->load(registry_arg(L, 2)));
    return 1;
}

int32_t library_size() { return static_cast<int32_t>(sizeof(EntryLibrary)); }
void library_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Only the list headers are set; the other bytes of the nearly 10 MB object stay untouched.
    static_cast<EntryLibrary*>(object)->init();
}
// Destroying releases the entries still held in the lists; the object's memory itself is not freed
// here.
void library_destruct(LuaClassDescriptor*, void* object) { static_cast<EntryLibrary*>(object)->destroy(); }

const LuaMethod kLibraryMethods[] = {{"add", library_add},
                                     {"get", library_get},
                                     {"remove", library_remove},
                                     {"clear", library_clear},
                                     {"remove_duplicates", library_remove_duplicates},
                                     {"count", library_count},
                                     {"pick", library_pick},
                                     {"save", library_save},
                                     {"load", library_load}};
const LuaConstant kLibraryConstants[] = {{"capacity", kEntryListCapacity}};
// list_arg checks its group against the selector enum, and push_entry needs the entry class.
LuaBoundClass* const kLibraryPrerequisites[] = {&g_library_entry_class, &g_group_selector_enum};
const LuaClassSpec kLibrarySpec{.name = "EntryLibrary", .bound = &g_entry_library_class, .alignment = 16,
                                .size_of = library_size, .construct = library_construct,
                                .destruct = library_destruct, .methods = kLibraryMethods,
                                .prerequisites = kLibraryPrerequisites, .constants = kLibraryConstants};
LUA_REGISTER_CLASS(kLibrarySpec);

}  // namespace
