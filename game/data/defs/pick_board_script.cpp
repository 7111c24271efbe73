// The PickBoard script class and the round-category enumeration.
#include <algorithm>
#include <new>

#include "game/data/defs/pick_board.h"
#include "game/data/defs/script_args.h"

extern LuaBoundClass g_team_entry_list_class;
extern LuaBoundClass g_competition_teams_class;
extern LuaBoundClass g_career_database_class;

LuaBoundClass g_pick_board_class;
LuaBoundClass g_round_category_enum;
LuaBoundClass g_team_links_class;

namespace {

// ---- TeamLinks: a board's link map, team value to its linked team ids ---------------------------

using TeamLinkMap = decltype(PickBoard::link_map);

const TeamLinkMap* links_self(lua_State* L) { return lua_self<TeamLinkMap>(L, g_team_links_class); }
// The number of teams the map lists links for.
int links_count(lua_State* L) {
    lua_pushinteger(L, links_self(L)->count());
    return 1;
}
// find_list(team value): a table of the team's linked team ids in list order, nil for a team the
// map does not list.
int links_find_list(lua_State* L) {
    const TeamLinkMap* map = links_self(L);
    const int32_t slot = map->find(lua_check_int32(L, 2));
    if (slot >= map->capacity()) {
        lua_pushnil(L);
        return 1;
    }
    const auto* links = reinterpret_cast<const TeamLinks*>(map->slot(slot));
    const int32_t n = links->team_ids.count < 0 ? 0 : std::min<int32_t>(links->team_ids.count, 52);
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        lua_pushinteger(L, links->team_ids.entries[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
const LuaMethod kLinksMethods[] = {{"find_list", links_find_list}};
const LuaProperty kLinksProperties[] = {{"count", links_count, nullptr}};
const LuaClassSpec kTeamLinksSpec{.name = "TeamLinks",
                                  .bound = &g_team_links_class,
                                  .alignment = 8,
                                  .methods = kLinksMethods,
                                  .properties = kLinksProperties};
LUA_REGISTER_CLASS(kTeamLinksSpec);

int push_link_map(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_team_links_class.descriptor, field);
}

// ---- PickBoard --------------------------------------------------------------------------------

PickBoard* self(lua_State* L) { return lua_self<PickBoard>(L, g_pick_board_class); }
int32_t check_turn(lua_State* L, int arg) {
    return check_int_range(L, arg, 0, pick_model::kTurns - 1, "turn out of range (0 to 143)");
}
uint32_t check_id(lua_State* L, int arg) { return static_cast<uint32_t>(lua_check_integer(L, arg, 0, UINT32_MAX)); }

int prepare(lua_State* L) {
    PickBoard* b = self(L);
    // The link data source of the device map (argument 2) is loaded by the career data.
    b->prepare(static_cast<uint8_t>(lua_check_integer(L, 3, 0, UINT8_MAX)));
    return 0;
}
int turn_team(lua_State* L) {
    PickBoard* b = self(L);
    lua_pushinteger(L, b->turn_order[check_turn(L, 2)]);
    return 1;
}
int turn_pick(lua_State* L) {
    PickBoard* b = self(L);
    lua_pushinteger(L, b->picks[check_turn(L, 2)]);
    return 1;
}
int auto_pick(lua_State* L) {
    self(L)->auto_pick();
    return 0;
}
int assign(lua_State* L) {
    PickBoard* b = self(L);
    b->assign_pick(check_id(L, 2), check_id(L, 3));
    return 0;
}
int skip(lua_State* L) {
    self(L)->skip();
    return 0;
}
int category_b_count(lua_State* L) {
    PickBoard* b = self(L);
    lua_pushinteger(L, b->category_b_count(check_id(L, 2)));
    return 1;
}
int first_turn_of_category3(lua_State* L) {
    PickBoard* b = self(L);
    lua_pushinteger(L, b->first_turn_of_category3(lua_check_position(L, 2)));
    return 1;
}
int commit(lua_State* L) {
    self(L)->commit();
    return 0;
}
int current_category(lua_State* L) {
    const int32_t c = self(L)->current_category();
    if (c < 0) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_enum_value(L, &g_round_category_enum.descriptor, c);
}
int turn_in_category3_round(lua_State* L) {
    PickBoard* b = self(L);
    const int32_t first = b->first_turn_of_category3(0);
    lua_pushinteger(L, first < 0 ? -1 : b->turn - first);
    return 1;
}

void members(LuaClassBuilder& b) {
    b.add_member("link_map", &PickBoard::link_map, nullptr, push_link_map)
        .field_readonly("turn", &PickBoard::turn)
        .field_readonly("finished", &PickBoard::finished);
}

void construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* teams = static_cast<TeamEntryList*>(LuaBinding::to_native(L, &g_team_entry_list_class.descriptor, first, nullptr));
    auto* comp = static_cast<CompetitionTeams*>(
        LuaBinding::to_native(L, &g_competition_teams_class.descriptor, first + 1, nullptr));
    auto* db = static_cast<CareerDatabase*>(LuaBinding::to_native(L, &g_career_database_class.descriptor, first + 2, nullptr));
    new (object) PickBoard(teams, comp, db);
}

const LuaEnumValue kCategories[] = {{"PoolLinked", 0}, {"Pool", 1},  {"Linked", 2}, {"Tier3", 3}, {"Tier4", 4},
                                    {"Tier5", 5},      {"Tier6", 6}, {"Tier7", 7},  {"Tier8", 8}, {"Tier9", 9}};
const LuaMethod kMethods[] = {{"prepare", prepare},
                              {"turn_team", turn_team},
                              {"turn_pick", turn_pick},
                              {"auto_pick", auto_pick},
                              {"assign", assign},
                              {"skip", skip},
                              {"category_b_count", category_b_count},
                              {"first_turn_of_category3", first_turn_of_category3},
                              {"commit", commit}};
const LuaProperty kProperties[] = {{"current_category", current_category, nullptr},
                                   {"turn_in_category3_round", turn_in_category3_round, nullptr}};
const LuaConstant kConstants[] = {{"MAX_SECOND_CATEGORY", pick_model::kMaxSecondCategory}};
LuaBoundClass* const kPrerequisites[] = {&g_team_entry_list_class, &g_competition_teams_class, &g_career_database_class,
                                         &g_round_category_enum, &g_team_links_class};

const LuaClassSpec kRoundCategorySpec{.name = "RoundCategory", .bound = &g_round_category_enum,
                                      .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kCategories,
                                      .enum_default = &kCategories[0]};
const LuaClassSpec kPickBoardSpec{.name = "PickBoard",
                                  .bound = &g_pick_board_class,
                                  .alignment = 8,
                                  .size_of = lua_size_of<PickBoard>,
                                  .construct = construct,
                                  .ctor_arg_count = 3,
                                  .destruct = lua_destruct<PickBoard>,
                                  .methods = kMethods,
                                  .properties = kProperties,
                                  .members = members,
                                  .prerequisites = kPrerequisites,
                                  .constants = kConstants};
LUA_REGISTER_CLASS(kRoundCategorySpec);
LUA_REGISTER_CLASS(kPickBoardSpec);

}  // namespace
