// The home nation's team text, the home team choice and their script functions.
#include "game/ai/teams/home_nation.h"

#include "game/ai/teams/user_profile.h"
#include "game/records/setup/team_services.h"
#include "host/os/geo.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_team_source_class;

namespace {

// The nation ids with a team text of their own, in text order after the shared text (index 0).
constexpr int32_t kSharedIds[] = {2, 18, 63, 91, 124, 207, 218, 225, 248, 300, 332, 351};
// The order matters: entry i owns text i + 1. Id 3 is entry 0 and gets NATION_TEAM_01; an id
// inserted in the middle shifts the text of every id after it.
constexpr int32_t kOwnIds[] = {3, 12, 23, 42, 68, 104, 113, 129, 164, 176, 178, 183, 190, 194, 209, 224, 242, 254, 264};
// Ties the id list to the text table: adding an id without raising the count stops the build.
static_assert(1 + sizeof(kOwnIds) / sizeof(kOwnIds[0]) == kNationTextCount);

constexpr const char* kTexts[kNationTextCount] = {
    "NATION_TEAM_00", "NATION_TEAM_01", "NATION_TEAM_02", "NATION_TEAM_03", "NATION_TEAM_04",
    "NATION_TEAM_05", "NATION_TEAM_06", "NATION_TEAM_07", "NATION_TEAM_08", "NATION_TEAM_09",
    "NATION_TEAM_10", "NATION_TEAM_11", "NATION_TEAM_12", "NATION_TEAM_13", "NATION_TEAM_14",
    "NATION_TEAM_15", "NATION_TEAM_16", "NATION_TEAM_17", "NATION_TEAM_18", "NATION_TEAM_19"};
constexpr const char* kDefaultText = "NATION_TEAM_DEFAULT";
// Id 242 is entry 16 above, so text A is NATION_TEAM_17; id 12 is entry 1, so text B is
// NATION_TEAM_02.
constexpr int32_t kTextANation = 242;
constexpr int32_t kTextBNation = 12;

}  // namespace

// Returns a pointer into the constant tables, so the caller frees nothing and equal ids give the
// same pointer. The tests for text A and text B depend on that.
const char* nation_team_text_of(int32_t nation_id) {
    for (int32_t id : kSharedIds)
        if (id == nation_id) return kTexts[0];
    for (size_t i = 0; i < sizeof(kOwnIds) / sizeof(kOwnIds[0]); ++i)
        if (kOwnIds[i] == nation_id) return kTexts[i + 1];
    return kDefaultText;
}
const char* nation_team_text() { return nation_team_text_of(host::user_geo_id(host::kGeoClassNation)); }
const char* nation_text_a() { return nation_team_text_of(kTextANation); }
const char* nation_text_b() { return nation_team_text_of(kTextBNation); }
// Compares pointers, not characters. This holds because both sides come from nation_team_text_of;
// a text from elsewhere would need a string comparison.
bool nation_is_text_a() { return nation_team_text() == nation_text_a(); }
bool nation_is_text_b() { return nation_team_text() == nation_text_b(); }

// The two bytes are inverted: 0 means the nation has that text. Nation 12 stores nation_not_b 0
// and nation_not_a 1 and looks up text B; nation 23 stores 1 in both and looks up text A.
void choose_home_team(ProfileRecord& record, const TeamSource& source) {
    const char* t = nation_team_text();
    const bool is_b = t == nation_text_b();
    record.nation_not_b = is_b ? 0 : 1;
    record.nation_not_a = t == nation_text_a() ? 0 : 1;
    int32_t id = source.find_team_by_text(is_b ? nation_text_b() : nation_text_a());
    // An id of 0 counts as not found. For a nation with text A or any other text this is the
    // second choice; for text B it repeats the first lookup.
    if (id == 0) id = source.find_team_by_text(nation_text_b());
    // The last resort keeps home_team_id nonzero, whatever the source holds.
    if (id == 0) id = 1;
    record.home_team_id = id;
    record.home_team_set = 1;
}

// ---------------------------------------------------------------------------------------------
// Script functions: the nation text and the two tests (their argument plays no part).

namespace {

int nation_text(lua_State* L) {
    lua_pushstring(L, nation_team_text());
    return 1;
}
int is_text_a(lua_State* L) {
    lua_pushboolean(L, nation_is_text_a());
    return 1;
}
int is_text_b(lua_State* L) {
    lua_pushboolean(L, nation_is_text_b());
    return 1;
}
// choose_home_team(user, teams): the user's home team from his nation.
int choose_home_team_fn(lua_State* L) {
    auto* user = static_cast<UserProfile*>(LuaBinding::to_native(L, &g_user_profile_class.descriptor, 1, nullptr));
    auto* teams = static_cast<TeamSource*>(LuaBinding::to_native(L, &g_team_source_class.descriptor, 2, nullptr));
    // A user without data is passed over without a script error, and nothing is recorded.
    if (user->data) choose_home_team(user->data->record, *teams);
    return 0;
}

const LuaMethod kFunctions[] = {{"nation_text", nation_text},
                                {"is_text_a", is_text_a},
                                {"is_text_b", is_text_b},
                                {"choose_home_team", choose_home_team_fn}};
const LuaClassSpec kHomeNationSpec{.name = "HomeNation", .bound = nullptr, .module = "HomeNation",
                                   .module_functions = kFunctions};
LUA_REGISTER_CLASS(kHomeNationSpec);

}  // namespace
