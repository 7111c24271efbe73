// The fixture script library: the operations scripts use to prepare and run a match: the team
// table, the over and category counters of the innings state, the choice of a fixture's teams,
// the team ratings and the fallback team ids.
#include <algorithm>
#include <cstring>

#include "game/ai/team_player_database_script.h"
#include "game/ai/teams/date_text.h"
#include "game/ai/teams/fixture.h"
#include "game/ai/teams/fixture_library.h"
#include "game/ai/teams/name_lists.h"
#include "game/ai/teams/team_ratings.h"
#include "game/ai/teams/team_table.h"
#include "game/bindings/rules_preset.h"
#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/data/defs/script_args.h"
#include "game/records/documents/team_record.h"
#include "game/records/time_of_day.h"
#include "game/state/catalogue/graph_catalogue.h"
#include "game/state/catalogue/graph_choices.h"
#include "geometry/random.h"
#include "platform/services/service_registry.h"
#include "script/binding/keyed_curve_table.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_team_set_enum;
extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_match_stats_class;
extern LuaBoundClass g_fixture_class;
extern LuaBoundClass g_team_source_class;
extern LuaBoundClass g_season_state_class;
extern LuaBoundClass g_player_skills_source_class;
extern LuaBoundClass g_match_progress_class;
extern LuaBoundClass g_innings_stats_class;  // game/bindings/innings_stats_script.cpp
extern LuaBoundClass g_team_record_class;
extern LuaBoundClass g_team_sheet_class;
extern LuaBoundClass g_id_table_class;
extern LuaBoundClass g_graph_choice_class;
extern LuaBoundClass g_rules_preset_class;
extern LuaBoundClass g_lcg31_class;

bool g_team_custom_text_switch = false;

const char* resolve_display_name(IdTable& table, const TeamRecord& team, const char* default_text,
                                 const GraphChoice* key, size_t* length) {
    const auto whole = [&](const char* text) {
        *length = std::strlen(text);
        return text;
    };
    if (!key) return whole(default_text);
    const bool by_id = key->present && key->id != -1;
    const int32_t n = std::clamp(team.info.entries.count, 0, 7);
    for (int32_t i = 0; i < n; ++i) {
        const TeamNamedEntry e = team.info.entries.entries[i].named();
        if (by_id ? e.id != key->id : e.code != key->code) continue;
        const size_t own = strnlen(e.text, sizeof e.text);
        if (own > 0 && (e.code == ChoiceCodes::kSlot || (e.custom_text && !g_team_custom_text_switch))) {
            // The entry lies in the team record: its text is read in place.
            const auto* in_place = reinterpret_cast<const char*>(team.info.entries.entries[i].words);
            *length = own;
            return in_place;
        }
        return whole(ChoiceCodes::default_name(e.code));
    }
    return whole(GraphChoices::find_or_default(table, *key));
}

void random_name_into(RulesPreset& preset, int32_t& state, IdTable& table) {
    GraphChoice pick{};
    GraphChoices::pick_random(table, pick, state, false);
    const char* text = ChoiceCodes::text_of(pick.code);
    std::memset(preset.text_g1, 0, sizeof preset.text_g1);
    std::memcpy(preset.text_g1, text, strnlen(text, sizeof preset.text_g1));
    preset.id_1 = pick.present ? static_cast<uint32_t>(pick.id) : RulesPreset::kNoId;
}

void count_over(InningsStats& block, InningsState& state, int32_t, int32_t side_code) {
    int32_t* group = state.category_groups[InningsState::group_of(side_code)];
    const OverRecord* r = block.over_record(block.overs_bowled);
    if (r && r->over_runs == 0) group[3] += 1;
    group[2] += 1;
    block.overs_bowled = static_cast<uint16_t>(block.overs_bowled + 1);
}

namespace {

template <typename T>
T* arg(lua_State* L, LuaBoundClass& bound, int index) {
    return static_cast<T*>(LuaBinding::to_native(L, &bound.descriptor, index, nullptr));
}
bool given(lua_State* L, int index) { return lua_type(L, index) > LUA_TNIL; }
template <typename T>
T* optional_arg(lua_State* L, LuaBoundClass& bound, int index) {
    return given(L, index) ? arg<T>(L, bound, index) : nullptr;
}

// The date and its text, pushed in that order.
int push_date_text(lua_State* L, const PackedDate& date, int32_t time_code, bool month_first) {
    const PackedDate d = DateText::with_time(date, time_code);
    PathString text;
    text.init();
    DateText::format(d, month_first, text);
    g_packed_date_class.descriptor.push(L, &g_packed_date_class.descriptor, &d);
    lua_pushstring(L, text.data);
    return 2;
}
int32_t time_code_arg(lua_State* L, int index) {
    return check_enum_arg(L, index, g_time_of_day_code_enum, kTimeOfDayCodeCount, "time of day out of range");
}
// A flag given as a boolean or an integer (0 or not; a fraction taken toward zero, NaN refused).
bool flag_arg(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return lua_toboolean(L, index) != 0;
    const lua_Number n = lua_tonumber(L, index);
    if (n != n) lua_integer_range_error(L, index, n, INT64_MIN, INT64_MAX);
    return n >= 1 || n <= -1;
}

// season_date_text(time of day, month first, [season], [argument]) -> date, text
int season_date_text(lua_State* L) {
    const int32_t code = time_code_arg(L, 1);
    const bool month_first = lua_toboolean(L, 2) != 0;
    auto* season = optional_arg<SeasonState>(L, g_season_state_class, 3);
    const int32_t extra = lua_opt_int32(L, 4, 0);
    return push_date_text(L, DateText::season_date(season, extra), code, month_first);
}
// period_date_text(period, flag, time of day, month first, [season], [argument]) -> date, text
int period_date_text(lua_State* L) {
    const int32_t period = check_int_range(L, 1, 0, 255, "period code out of range (0 to 255)");
    const bool flag = flag_arg(L, 2);
    const int32_t code = time_code_arg(L, 3);
    const bool month_first = lua_toboolean(L, 4) != 0;
    auto* season = optional_arg<SeasonState>(L, g_season_state_class, 5);
    const int32_t extra = lua_opt_int32(L, 6, 0);
    return push_date_text(L, DateText::period_date(period, flag, season, extra), code, month_first);
}
// date_text(date, time of day, month first) -> date, text
int date_text(lua_State* L) {
    auto* date = arg<PackedDate>(L, g_packed_date_class, 1);
    return push_date_text(L, *date, time_code_arg(L, 2), lua_toboolean(L, 3) != 0);
}

// add_team_entry(state, side, [user], name, index (1-based), short name, flag, [a], [b], [c])
int add_team_entry(lua_State* L) {
    auto* state = arg<MatchState>(L, g_match_state_class, 1);
    const int32_t side = check_int_range(L, 2, 0, 255, "side out of range (0 to 255)");
    auto* user = optional_arg<UserProfile>(L, g_user_profile_class, 3);
    const char* name = luaL_checkstring(L, 4);
    const lua_Integer index = luaL_checkinteger(L, 5);
    luaL_argcheck(L, index >= 1 && index <= 0x7FFFFFFF, 5, "index out of range (1 and up)");
    char short_name[33];
    copy_name33(reinterpret_cast<uint8_t*>(short_name), luaL_checkstring(L, 6));
    const bool flag = lua_toboolean(L, 7) != 0;
    const Optional<double> a{given(L, 8) ? luaL_checknumber(L, 8) : 0.0, given(L, 8)};
    const Optional<double> b{given(L, 9) ? luaL_checknumber(L, 9) : 0.0, given(L, 9)};
    const Optional<int32_t> c{given(L, 10) ? lua_check_int32(L, 10) : 0, given(L, 10)};
    TeamTables::add_entry(*state, static_cast<uint8_t>(side), user, name, static_cast<int32_t>(index - 1), short_name,
                          flag, a, b, c);
    return 0;
}

// display_name(catalogue, team, default text, [key]) -> the text of the team's named entry for the
// key (see resolve_display_name).
int display_name(lua_State* L) {
    auto* table = arg<IdTable>(L, g_id_table_class, 1);
    auto* team = arg<TeamRecord>(L, g_team_record_class, 2);
    const char* fallback = luaL_checkstring(L, 3);
    auto* key = optional_arg<GraphChoice>(L, g_graph_choice_class, 4);
    size_t n = 0;
    const char* text = resolve_display_name(*table, *team, fallback, key, &n);
    lua_pushlstring(L, text, n);
    return 1;
}

// assign_innings_lists(stats, squad a, squad b, n): both line-ups into the first n innings blocks.
int assign_innings_lists(lua_State* L) {
    auto* stats = arg<MatchStats>(L, g_match_stats_class, 1);
    auto* a = arg<TeamSheet>(L, g_team_sheet_class, 2);
    auto* b = arg<TeamSheet>(L, g_team_sheet_class, 3);
    InningsStats::assign_lists(stats->innings, *a, *b, lua_check_int32(L, 4));
    return 0;
}

// random_name(preset, generator, catalogue): the preset's name and id from a random entry.
int random_name(lua_State* L) {
    auto* preset = arg<RulesPreset>(L, g_rules_preset_class, 1);
    auto* generator = arg<Lcg31>(L, g_lcg31_class, 2);
    auto* table = arg<IdTable>(L, g_id_table_class, 3);
    random_name_into(*preset, generator->state, *table);
    return 0;
}

// pick_teams(services, teams, fixture)
int pick_teams(lua_State* L) {
    auto* services = arg<ServiceRegistry>(L, g_service_registry_class, 1);
    auto* source = arg<TeamSource>(L, g_team_source_class, 2);
    auto* fixture = arg<Fixture>(L, g_fixture_class, 3);
    Fixture::pick_default_teams(*services, *source, *fixture);
    // The teams may be the season's, a career's records: the fixture keeps their owners, as its
    // members' assignment does.
    keep_team_owner(L, 3, &fixture->first_team, fixture->first_team);
    keep_team_owner(L, 3, &fixture->second_team, fixture->second_team);
    return 0;
}

// team_side_of_user(state, user)
int team_side_of_user(lua_State* L) {
    auto* state = arg<MatchState>(L, g_match_state_class, 1);
    auto* user = arg<UserProfile>(L, g_user_profile_class, 2);
    lua_pushinteger(L, TeamTables::find_by_key(*state, *user));
    return 1;
}

// apply_conditions(state, stats, progress, force)
int apply_conditions(lua_State* L) {
    auto* state = arg<MatchState>(L, g_match_state_class, 1);
    auto* stats = arg<MatchStats>(L, g_match_stats_class, 2);
    auto* progress = arg<MatchProgress>(L, g_match_progress_class, 3);
    if (const int32_t side = TeamRatings::side_without_room(*state, *stats)) {
        return luaL_error(L, "apply_conditions: the condition map of side %d cannot take its squad (%d players held, "
                             "at most %d); nothing was changed (a match start or the session's reset empties it)",
                          static_cast<int>(side), static_cast<int>(stats->sides[side - 1].player_ratings.count),
                          static_cast<int>(stats->sides[side - 1].player_ratings.room_limit()));
    }
    TeamRatings::apply_conditions(*state, *stats, *progress, lua_toboolean(L, 4) != 0);
    return 0;
}

// update_ratings(state, stats, progress, curves, [season], force)
int update_ratings(lua_State* L) {
    auto* state = arg<MatchState>(L, g_match_state_class, 1);
    auto* stats = arg<MatchStats>(L, g_match_stats_class, 2);
    auto* progress = arg<MatchProgress>(L, g_match_progress_class, 3);
    auto* curves = arg<KeyedCurveTable>(L, g_keyed_curve_table_class, 4);
    auto* season = optional_arg<SeasonState>(L, g_season_state_class, 5);
    TeamRatings::update_player_ratings(*state, *stats, *progress, *curves, {season, season != nullptr},
                                       lua_toboolean(L, 6) != 0);
    return 0;
}

// compute_ratings(out, in): both rating blocks; out is rewritten in place.
int compute_ratings(lua_State* L) {
    auto* out = arg<PlayerSkillsSource>(L, g_player_skills_source_class, 1);
    auto* in = arg<PlayerSkillsSource>(L, g_player_skills_source_class, 2);
    PlayerSkills::compute_ratings(out, *in);
    return 0;
}

// A side code: -1 and 1 name their groups and every other code the third, so a code past the int8
// range is held at its bound (a code of another group) rather than read as its low byte (257 was 1).
int32_t side_code_arg(lua_State* L, int arg) { return saturating_narrow<int8_t>(static_cast<int64_t>(lua_check_integer(L, arg))); }

int count_until(lua_State* L) {
    auto* state = lua_out_native<InningsState>(L, g_innings_state_class, 1);
    state->count_until(side_code_arg(L, 2), lua_check_int32(L, 3));
    return 0;
}

int count_over_fn(lua_State* L) {
    auto* block = lua_out_native<InningsStats>(L, g_innings_stats_class, 1);
    auto* state = lua_out_native<InningsState>(L, g_innings_state_class, 2);
    count_over(*block, *state, lua_opt_int32(L, 3, 0), side_code_arg(L, 4));
    return 0;
}

int default_team(lua_State* L) {
    const int32_t set = check_enum_arg(L, 1, g_team_set_enum, 256, "team set out of range (0 to 255)");
    lua_pushinteger(L, default_team_id(static_cast<uint8_t>(set), static_cast<uint8_t>(luaL_checkinteger(L, 2))));
    return 1;
}

// In the library's order.
const LuaMethod kFunctions[] = {{"season_date_text", season_date_text},
                                {"period_date_text", period_date_text},
                                {"date_text", date_text},
                                {"display_name", display_name},
                                {"add_team_entry", add_team_entry},
                                {"count_until", count_until},
                                {"count_over", count_over_fn},
                                {"pick_teams", pick_teams},
                                {"team_side_of_user", team_side_of_user},
                                {"assign_innings_lists", assign_innings_lists},
                                {"apply_conditions", apply_conditions},
                                {"update_ratings", update_ratings},
                                {"random_name", random_name},
                                {"default_team_id", default_team},
                                {"compute_ratings", compute_ratings}};
const LuaClassSpec kFixtureLibrarySpec{.name = "Fixtures", .bound = nullptr, .module = "Fixtures",
                                       .module_functions = kFunctions};
LUA_REGISTER_CLASS(kFixtureLibrarySpec);

}  // namespace
