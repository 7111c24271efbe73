// The entry name library: its three functions and its registration into the namespace table.
#include "game/ai/script/entry_name_library.h"

#include "platform/text/text_table.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "startup/name_constants.h"

LuaBoundClass g_entry_collection_class;

namespace {
// Interned when the module starts, with the engine's other name constants: a name a script's call
// made first would outlive the run unaccounted.
const NameConstant kDefaultEntryName{NameLiteral(EntryNameLibrary::kDefaultName)};
}  // namespace

NameHandle* EntryNameLibrary::entry_name(const EntryCollection& collection, int32_t n) {
    if (const CollectionEntry* entry = collection.entry(n)) {
        if (entry->name_source) return name_add_ref(entry->name_source->name());
        return name_add_ref(kDefaultEntryName.get());
    }
    NameHandle** text = text_lookup(NameArg(kFallbackKey));
    return name_add_ref(text && *text ? *text : g_empty_name);
}

namespace {

constexpr const char* kNameLibraryTextKeys[] = {EntryNameLibrary::kFallbackKey};
const TextKeyList s_name_library_text_keys("entry name library", kNameLibraryTextKeys, 1);

int is_at_most(lua_State* L) {
    const auto a = static_cast<int32_t>(static_cast<uint64_t>(luaL_checkinteger(L, 1)));
    const auto b = static_cast<int32_t>(static_cast<uint64_t>(luaL_checkinteger(L, 2)));
    lua_pushboolean(L, a <= b);
    return 1;
}
int entry_name(lua_State* L) {
    auto* collection = static_cast<EntryCollection*>(LuaBinding::to_native(L, &g_entry_collection_class.descriptor, 1, nullptr));
    LuaBinding::to_native(L, &g_entry_collection_class.descriptor, 2, nullptr);  // checked, not used
    const auto n = lua_check_int32(L, 3);
    NameHandle* name = EntryNameLibrary::entry_name(*collection, n);
    lua_pushlstring(L, name ? name->c_str() : "", name ? name->length() : 0);
    name_release(name);
    return 1;
}
int always_false(lua_State* L) {
    lua_pushboolean(L, 0);
    return 1;
}

// Collections are native objects, for the calls that take one: scripts cannot create them, and
// nothing in the engine makes one yet.
const LuaClassSpec kEntryCollectionClass{.name = "EntryCollection",
                                         .bound = &g_entry_collection_class};
LUA_REGISTER_CLASS(kEntryCollectionClass);

const LuaMethod kLibraryFunctions[] = {{"is_at_most", is_at_most}, {"entry_name", entry_name}, {"always_false", always_false}};
LuaBoundClass* const kLibraryPrerequisites[] = {&g_entry_collection_class};
const LuaClassSpec kEntryNameLibrary{.name = EntryNameLibrary::kLibraryName,
                                     .bound = nullptr,
                                     .module = EntryNameLibrary::kLibraryName,
                                     .module_functions = kLibraryFunctions,
                                     .prerequisites = kLibraryPrerequisites};
LUA_REGISTER_CLASS(kEntryNameLibrary);

}  // namespace
