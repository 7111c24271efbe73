// The script class of a team record's 1,104-byte alternatives, and the rules function that picks
// the alternative a match's format names.
#include <iterator>

#include "game/ai/team_player_database_script.h"
#include "game/records/documents/team_record.h"
#include "game/records/match_rules.h"
#include "game/records/match_rules_script.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_team_choice_entry_class;

namespace {

constexpr lua_Integer kEntryWords = static_cast<lua_Integer>(std::size(TeamChoiceEntry{}.words));

// word(i): the entry's 32-bit word i (1-based), nil outside the entry.
int entry_word(lua_State* L) {
    const auto* e = lua_self<TeamChoiceEntry>(L, g_team_choice_entry_class);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > kEntryWords) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, e->words[i - 1]);
    return 1;
}
const LuaMethod kEntryMethods[] = {{"word", entry_word}};
const LuaClassSpec kEntrySpec{.name = "TeamChoiceEntry", .bound = &g_team_choice_entry_class, .methods = kEntryMethods};
LUA_REGISTER_CLASS(kEntrySpec);

// team_entry_for_format(rules, team) -> the team's alternative that its index byte for the rules'
// derived format names (nil when the index names no alternative in use), and that index + 1.
int team_entry_for_format(lua_State* L) {
    const auto* rules =
        static_cast<const MatchRules*>(LuaBinding::to_native(L, &g_match_rules_class.descriptor, 1, nullptr));
    auto* team = static_cast<TeamRecord*>(LuaBinding::to_native(L, &g_team_record_class.descriptor, 2, nullptr));
    const uint8_t format = rules->format_of(true);
    const int32_t index = format < TeamRecord::kFormats ? team->format_sheet[format] : -1;
    if (index >= 0 && index < team->choice_count()) {
        const int owner = push_team_record_owner(L, 2, team);
        LuaBinding::push_view(L, g_team_choice_entry_class, &team->choices.entries[index], owner);
    } else {
        lua_pushnil(L);
    }
    lua_pushinteger(L, index + 1);
    return 2;
}

const LuaMethod kRulesTeamFunctions[] = {{"team_entry_for_format", team_entry_for_format}};
LuaBoundClass* const kRulesTeamPrerequisites[] = {&g_match_rules_class, &g_team_record_class,
                                                  &g_team_choice_entry_class};
const LuaClassSpec kRulesTeamSpec{.name = "MatchRulesScript", .bound = nullptr, .module = "MatchRulesScript",
                                  .module_functions = kRulesTeamFunctions,
                                  .prerequisites = kRulesTeamPrerequisites};
int32_t g_rules_team_slot = 0;
const LuaClassRegistration kRulesTeamRegistration(&lua_registration_thunk<kRulesTeamSpec>, &g_rules_team_slot);

}  // namespace
