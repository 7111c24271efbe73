// Script classes of the scorecards: the four innings of a match record, one innings, its line
// values, its extras, the player records of a side and the check enumeration. Innings numbers and
// order positions are 1-based in scripts and checked.
#include <type_traits>
#include <vector>

#include "game/records/match_rules_script.h"
#include "game/records/match_state.h"
#include "game/state/scorecards/innings.h"
#include "script/binding/lua_class.h"

// Exposes scorecards to Lua as a list of four innings, the single innings, and the line, extras
// and player objects reached from it. Each bound function takes its object from argument 1, checks
// and converts the remaining arguments, calls the matching Innings function and pushes the result.
// The tables of methods, properties and members feed the class specs at the end, which fill in the
// bound classes declared here. Match state, configuration and record are passed in by the script
// on each call, since an innings does not hold them.
LuaBoundClass g_innings_list_class;
LuaBoundClass g_innings_class;
LuaBoundClass g_innings_check_enum;
LuaBoundClass g_innings_extras_class;
LuaBoundClass g_batting_line_class;
LuaBoundClass g_bowling_line_class;
LuaBoundClass g_side_player_class;
extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_match_record_class;

namespace {

// Both classes wrap the same C++ type. A list object has to point to the first of four innings,
// because its methods index from that pointer, whereas an innings object stands for one element.
Innings* list(lua_State* L) { return lua_self<Innings>(L, g_innings_list_class); }
Innings* one(lua_State* L) { return lua_self<Innings>(L, g_innings_class); }

// The range is tested on the full lua_Integer before narrowing; otherwise 4294967297 would be cut
// to 1 and pass. luaL_checkinteger and luaL_argerror raise a Lua error and do not return, so the
// cast is reached only with a value in range.
int32_t checked(lua_State* L, int arg, int32_t low, int32_t high, const char* what) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    if (v < low || v > high) luaL_argerror(L, arg, what);
    return static_cast<int32_t>(v);
}
// A 1-based innings number as a slot index.
int32_t slot_arg(lua_State* L, int arg) { return checked(L, arg, 1, 4, "innings number out of range (1 to 4)") - 1; }
// Code 0 is accepted besides sides 1 and 2 and means that no side is set; is_finished treats such
// an innings as unfinished.
uint8_t side_arg(lua_State* L, int arg) {
    return static_cast<uint8_t>(checked(L, arg, 0, 2, "side code out of range (0 to 2)"));
}
const MatchState& state_arg(lua_State* L, int arg) {
    return *static_cast<MatchState*>(LuaBinding::to_native(L, &g_match_state_class.descriptor, arg, nullptr));
}
const MatchConfig& config_arg(lua_State* L, int arg) {
    return *static_cast<MatchConfig*>(LuaBinding::to_native(L, &g_match_config_class.descriptor, arg, nullptr));
}
const MatchRecord& record_arg(lua_State* L, int arg) {
    return *static_cast<MatchRecord*>(LuaBinding::to_native(L, &g_match_record_class.descriptor, arg, nullptr));
}

// For lookups that may find nothing: a null pointer becomes nil, so a script can test the result
// directly.
int push_or_nil(lua_State* L, LuaBoundClass& cls, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &cls.descriptor, object);
}

// ---- the four innings ----

int list_innings(lua_State* L) {
    Innings* in = list(L);
    // Pushes the address of the element inside the array, with innings 1 to 4 mapped to elements 0
    // to 3.
    return LuaBinding::push_object(L, &g_innings_class.descriptor, &in[slot_arg(L, 2)]);
}
// Script arguments are the innings number, the side code and the match state, counted from 2
// because argument 1 is the list itself.
int list_restart(lua_State* L) {
    Innings* in = list(L);
    Innings::restart_from(in, slot_arg(L, 2), side_arg(L, 3), state_arg(L, 4));
    return 0;
}
int list_is_finished(lua_State* L) {
    Innings* in = list(L);
    const int32_t i = slot_arg(L, 2);
    lua_pushboolean(L, Innings::is_finished(in, i, record_arg(L, 3), state_arg(L, 4)));
    return 1;
}
int list_side_runs_through(lua_State* L) {
    Innings* in = list(L);
    const uint8_t side = side_arg(L, 2);
    const int32_t i = slot_arg(L, 3);
    config_arg(L, 4);
    lua_pushinteger(L, Innings::side_runs_through(in, side, i));
    return 1;
}
int list_clear_after_unfinished(lua_State* L) {
    Innings* in = list(L);
    Innings::clear_after_unfinished(in, record_arg(L, 2), state_arg(L, 3));
    return 0;
}
// Here the configuration comes before the innings number, the reverse of the functions bound
// through list_bound.
int list_allowed_overs(lua_State* L) {
    Innings* in = list(L);
    const MatchConfig& c = config_arg(L, 2);
    lua_pushinteger(L, Innings::allowed_overs(in, c, slot_arg(L, 3)));
    return 1;
}
// (array, i, config) -> integer or number
template <typename R, R (*F)(const Innings*, int32_t, const MatchConfig&)>
int list_bound(lua_State* L) {
    // The function is a template argument, so each instantiation is a plain function that fits the
    // method table without any stored state. The innings number is checked before the
    // configuration is converted, so with both wrong the number is reported.
    Innings* in = list(L);
    const int32_t i = slot_arg(L, 2);
    const R v = F(in, i, config_arg(L, 3));
    // Delivery counts and run totals reach Lua as integers and over figures as floats. The branch
    // is chosen at compile time from R.
    if constexpr (std::is_integral_v<R>)
        lua_pushinteger(L, static_cast<lua_Integer>(v));
    else
        lua_pushnumber(L, v);
    return 1;
}
// Adapters that give the totals the signature list_bound needs. The configuration is dropped here,
// yet a script still passes it as argument 3, because list_bound converts it for every function.
uint32_t batting_total_c(const Innings* in, int32_t i, const MatchConfig&) { return Innings::batting_total(in, i); }
uint32_t bowling_total_c(const Innings* in, int32_t i, const MatchConfig&) { return Innings::bowling_total(in, i); }
int list_deliveries(lua_State* L) {
    Innings* in = list(L);
    lua_pushinteger(L, Innings::deliveries_total(in, slot_arg(L, 2)));
    return 1;
}
int list_has_content(lua_State* L) {
    Innings* in = list(L);
    lua_pushboolean(L, Innings::has_content(in, slot_arg(L, 2)));
    return 1;
}

// The first string is the name scripts call. max_deliveries, min_deliveries, max_overs and
// overs_bowled already have the signature of list_bound and are bound without an adapter.
const LuaMethod kListMethods[] = {
    {"innings", list_innings},
    {"restart", list_restart},
    {"is_finished", list_is_finished},
    {"side_runs_through", list_side_runs_through},
    {"clear_after_unfinished", list_clear_after_unfinished},
    {"allowed_overs", list_allowed_overs},
    {"batting_total", list_bound<uint32_t, batting_total_c>},
    {"bowling_total", list_bound<uint32_t, bowling_total_c>},
    {"max_deliveries", list_bound<int32_t, Innings::max_deliveries>},
    {"min_deliveries", list_bound<int32_t, Innings::min_deliveries>},
    {"deliveries", list_deliveries},
    {"max_overs", list_bound<float, Innings::max_overs>},
    {"overs_bowled", list_bound<float, Innings::overs_bowled>},
    {"has_content", list_has_content}};

// ---- one innings ----

int clear_scores(lua_State* L) {
    Innings::clear_scores(*one(L));
    return 0;
}
int batting_side(lua_State* L) {
    lua_pushinteger(L, one(L)->batting_side);
    return 1;
}
// A side's player record lies in the match state (argument 3), which the value keeps.
int batting_player(lua_State* L) {
    Innings* in = one(L);
    const int32_t id = lua_check_int32(L, 2);
    return LuaBinding::push_object(L, g_side_player_class, Innings::batting_player(*in, id, state_arg(L, 3)), 3);
}
int fielding_player(lua_State* L) {
    Innings* in = one(L);
    const int32_t id = lua_check_int32(L, 2);
    return LuaBinding::push_object(L, g_side_player_class, Innings::fielding_player(*in, id, state_arg(L, 3)), 3);
}
// The lookup goes by player id and needs the match state, because the line maps are keyed by
// team-sheet index rather than by id.
int batting_line(lua_State* L) {
    Innings* in = one(L);
    const int32_t id = lua_check_int32(L, 2);
    return push_or_nil(L, g_batting_line_class, Innings::batting_line_for(*in, id, state_arg(L, 3)));
}
int bowling_line(lua_State* L) {
    Innings* in = one(L);
    const int32_t id = lua_check_int32(L, 2);
    return push_or_nil(L, g_bowling_line_class, Innings::bowling_line_for(*in, id, state_arg(L, 3)));
}
int move_batting(lua_State* L) {
    Innings* in = one(L);
    const int32_t id = lua_check_int32(L, 2);
    // Scripts count positions from 1 and the order array from 0, so position 1 becomes 0 and
    // position 12 becomes 11.
    const int32_t pos = checked(L, 3, 1, Innings::kBattingPositions, "batting position out of range (1 to 12)") - 1;
    Innings::move_in_batting_order(*in, id, pos, state_arg(L, 4));
    return 0;
}
int move_bowling(lua_State* L) {
    Innings* in = one(L);
    const int32_t id = lua_check_int32(L, 2);
    const int32_t pos = checked(L, 3, 1, Innings::kBowlingPositions, "bowling position out of range (1 to 10)") - 1;
    Innings::move_in_bowling_order(*in, id, pos, state_arg(L, 4));
    return 0;
}
// Builds a Lua sequence: ids[0] goes to index 1. While the value is on top of the stack the table
// sits at -2, and lua_rawseti pops the value again, which leaves only the table to return.
int push_id_table(lua_State* L, const int32_t* ids, int32_t n) {
    lua_createtable(L, n, 0);
    for (int32_t k = 0; k < n; ++k) {
        lua_pushinteger(L, ids[k]);
        lua_rawseti(L, -2, k + 1);
    }
    return 1;
}
int batting_ids(lua_State* L) {
    Innings* in = one(L);
    // The table always has twelve entries, one for each batting position, unlike the bowling list,
    // whose length is the count that comes back.
    int32_t ids[12];
    Innings::batting_ids(*in, ids, state_arg(L, 2));
    return push_id_table(L, ids, 12);
}
int bowling_ids(lua_State* L) {
    Innings* in = one(L);
    const MatchState& state = state_arg(L, 2);
    // The keeper is left out only for a third argument that is given and true.
    const bool leave_out = lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3);
    BowlingIdList out;
    Innings::bowling_ids(*in, &out, state, leave_out);
    return push_id_table(L, out.ids, out.count);
}
int recount_wickets(lua_State* L) {
    Innings* in = one(L);
    Innings::recount_bowler_wickets(*in, state_arg(L, 2));
    return 0;
}
int get_closed(lua_State* L) {
    lua_pushboolean(L, one(L)->closed != 0);
    return 1;
}
// Lua truth applies to the assigned value: only nil and false count as false, so assigning the
// number 0 marks the innings closed.
int set_closed(lua_State* L) {
    Innings::set_closed(*one(L), lua_toboolean(L, 2) != 0);
    return 0;
}
int get_any_ball_faced(lua_State* L) {
    lua_pushboolean(L, Innings::any_ball_faced(*one(L)));
    return 1;
}

void innings_members(LuaClassBuilder& b) {
    // The extras are a struct inside the innings, so the field is described by its byte offset and
    // the class of its value.
    b.add_value_field<g_innings_extras_class>("extras", offsetof(Innings, extras));
}

const LuaMethod kInningsMethods[] = {{"clear_scores", clear_scores},
                                     {"batting_side", batting_side},
                                     {"batting_player", batting_player},
                                     {"fielding_player", fielding_player},
                                     {"batting_line", batting_line},
                                     {"bowling_line", bowling_line},
                                     {"move_in_batting_order", move_batting},
                                     {"move_in_bowling_order", move_bowling},
                                     {"batting_ids", batting_ids},
                                     {"bowling_ids", bowling_ids},
                                     {"recount_wickets", recount_wickets}};
// A null setter marks a property without assignment; any_ball_faced is worked out from the lines
// on each read.
const LuaProperty kInningsProperties[] = {{"closed", get_closed, set_closed},
                                          {"any_ball_faced", get_any_ball_faced, nullptr}};

// ---- values pushed by the innings classes ----

void extras_members(LuaClassBuilder& b) {
    b.field("byes", &InningsExtras::byes)
        .field("leg_byes", &InningsExtras::leg_byes)
        .field("wides", &InningsExtras::wides)
        .field("no_balls", &InningsExtras::no_balls);
}
// Starts a new extras object from an empty value, so that no run count is left undefined.
void construct_extras(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<InningsExtras*>(object) = {};
}
void batting_line_members(LuaClassBuilder& b) {
    // The id can be read but not assigned, so a script may correct the figures of a line without
    // moving it to another player. bowler_index and fielder_index are sheet indexes in the
    // fielding side, not player ids; build_from_innings turns them into ids.
    b.field_readonly("player_id", &BattingLine::player_id)
        .field("runs", &BattingLine::runs)
        .field("balls_faced", &BattingLine::balls_faced)
        .field("score_mark", &BattingLine::score_mark)
        .field("dismissal_kind", &BattingLine::dismissal_kind)
        .field("bowler_index", &BattingLine::bowler_index)
        .field("fielder_index", &BattingLine::fielder_index);
}
void bowling_line_members(LuaClassBuilder& b) {
    b.field_readonly("player_id", &BowlingLine::player_id)
        .field("deliveries", &BowlingLine::deliveries)
        .field("runs_conceded", &BowlingLine::runs_conceded)
        .field("wickets", &BowlingLine::wickets)
        .field("wides", &BowlingLine::wides)
        .field("no_balls", &BowlingLine::no_balls);
}
void side_player_members(LuaClassBuilder& b) {
    b.field_readonly("primary_id", &SidePlayer::primary_id)
        .field_readonly("secondary_id", &SidePlayer::secondary_id);
}

const LuaEnumValue kCheckValues[] = {{"OK", kInningsOk},
                                     {"TOTALS_DIFFER", kInningsTotalsDiffer},
                                     {"DELIVERIES_OUT_OF_RANGE", kInningsDeliveriesOutOfRange},
                                     {"MISSING", kInningsMissing}};

// The default points at the first entry of kCheckValues, so OK has to stay first or this pointer
// has to move with it.
const LuaClassSpec kInningsCheckSpec{.name = "InningsCheck", .bound = &g_innings_check_enum,
                                     .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kCheckValues,
                                     .enum_default = &kCheckValues[0]};
// The only spec here with a construct callback. Lines and player records are obtained from the
// methods of an innings.
const LuaClassSpec kExtrasSpec = lua_value_class<InningsExtras>(
    {.name = "InningsExtras", .bound = &g_innings_extras_class, .alignment = 2, .construct = construct_extras,
     .members = extras_members});
const LuaClassSpec kBattingLineSpec{.name = "BattingLine", .bound = &g_batting_line_class,
                                    .members = batting_line_members};
const LuaClassSpec kBowlingLineSpec{.name = "BowlingLine", .bound = &g_bowling_line_class,
                                    .members = bowling_line_members};
const LuaClassSpec kSidePlayerSpec{.name = "SidePlayer", .bound = &g_side_player_class,
                                   .members = side_player_members};
// Lists the classes whose objects an innings hands out. A new method that returns another class
// from here needs that class added.
LuaBoundClass* const kInningsPrerequisites[] = {&g_innings_extras_class, &g_batting_line_class,
                                                &g_bowling_line_class, &g_side_player_class};
const LuaClassSpec kInningsSpec{.name = "Innings", .bound = &g_innings_class, .methods = kInningsMethods,
                                .properties = kInningsProperties, .members = innings_members,
                                .prerequisites = kInningsPrerequisites};
LuaBoundClass* const kListPrerequisites[] = {&g_innings_check_enum, &g_innings_class};
const LuaClassSpec kInningsListSpec{.name = "InningsList", .bound = &g_innings_list_class,
                                    .methods = kListMethods, .prerequisites = kListPrerequisites};

// Each class comes after those it names as prerequisites: extras, lines and player before the
// innings, and the innings before the list.
LUA_REGISTER_CLASS(kInningsCheckSpec);
LUA_REGISTER_CLASS(kExtrasSpec);
LUA_REGISTER_CLASS(kBattingLineSpec);
LUA_REGISTER_CLASS(kBowlingLineSpec);
LUA_REGISTER_CLASS(kSidePlayerSpec);
LUA_REGISTER_CLASS(kInningsSpec);
LUA_REGISTER_CLASS(kInningsListSpec);

}  // namespace
