/*
 * Turns one macro list of built-in names into an array whose positions serve as ids, and offers
 * that array to native callers and to scripts. Seeding interns each name in the string pool, hands
 * the handles to a net string table under their positions, then releases them. The script
 * library's single function unwraps the table argument and runs the same seeding.
 */
#include "game/ai/teams/builtin_name_seeding.h"

#include <vector>

#include "online/net/net_string_table.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"

// Built-in names: written once here; the list position is the id.
#define BUILTIN_NAMES(X)                                                                                    \
    X("player") X("team") X("match") X("innings") X("over") X("ball") X("batter") X("bowler") X("fielder")  \
    X("score") X("wickets") X("runs") X("extras") X("target") X("session") X("lobby") X("ready") X("start") \
    X("pause") X("resume") X("quit") X("chat") X("toss") X("heads") X("tails") X("bat") X("bowl")          \
    X("declare") X("review") X("result")
// The trailing comma makes each X("...") entry one array element, so "player" lands at 0 and
// "team" at 1. Inserting a name shifts the id of every name after it.
#define BUILTIN_NAME_TEXT(text) text,
namespace {
const char* const kBuiltinNames[] = {BUILTIN_NAMES(BUILTIN_NAME_TEXT)};
}
#undef BUILTIN_NAME_TEXT
// Stops the build when the list outgrows the ids the table has.
static_assert(sizeof(kBuiltinNames) / sizeof(kBuiltinNames[0]) <= kNetStringIds);

int32_t builtin_name_count() { return static_cast<int32_t>(sizeof(kBuiltinNames) / sizeof(kBuiltinNames[0])); }
const char* builtin_name(int32_t index) {
    // Negative and past-the-end indexes both give null, so callers may probe without checking the
    // count.
    return index >= 0 && index < builtin_name_count() ? kBuiltinNames[index] : nullptr;
}

void seed_builtin_names(NetStringTable& table) {
    std::vector<NameHandle*> names;
    names.reserve(512);
    for (int32_t i = 0; i < builtin_name_count(); ++i) names.push_back(StringPool::instance().intern(kBuiltinNames[i]));
    for (size_t j = 0; j < names.size(); ++j) table.seed(static_cast<uint16_t>(j), names[j]);
    // Gives back the handles taken by intern above, only after the table has been given all of
    // them.
    for (NameHandle* name : names) name_release(name);
}

namespace {

// Name seeding: (table, blob); the blob is accepted and ignored.
int seed_names(lua_State* L) {
    auto* table = static_cast<NetStringTable*>(LuaBinding::to_native(L, &g_net_string_table_class.descriptor, 1, nullptr));
    seed_builtin_names(*table);
    return 0;
}
const LuaMethod kSeedFunctions[] = {{"seed_names", seed_names}};
// seed_names unwraps its argument through this class's descriptor, hence the prerequisite.
LuaBoundClass* const kSeedPrerequisites[] = {&g_net_string_table_class};

}  // namespace

constinit const LuaClassSpec kBuiltinNamesLibrarySpec{.name = "BuiltinNames",
                                                      .bound = nullptr,
                                                      .module = "BuiltinNames",
                                                      .module_functions = kSeedFunctions,
                                                      .prerequisites = kSeedPrerequisites};
