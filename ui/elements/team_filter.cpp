// The team filter record, its tests and its script classes (with the id list class).
#include "ui/elements/team_filter.h"

#include <new>

#include "script/binding/kept_values.h"
#include "ui/elements/team_display.h"

LuaBoundClass g_team_filter_class;
LuaBoundClass g_team_id_list_class;

TeamFilter::TeamFilter() {
    // Zeroing the whole object clears every present byte, so a new filter has no criteria; this
    // works only while each member is plain data. enabled must then be set, because a disabled
    // filter passes no team.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    enabled = 1;
}

void TeamFilter::set(const TeamFilter& other) {
    auto copy = [](auto& to, const auto& from) {
        // An absent source field clears only the presence: a region of 7 here keeps the value 7
        // but stops being applied, since the tests look at presence before value.
        if (from.present) to.value = from.value;
        to.present = from.present;
    };
    copy(hidden_value, other.hidden_value);
    copy(small_value, other.small_value);
    copy(rule_value, other.rule_value);
    copy(int_value, other.int_value);
    copy(group, other.group);
    copy(region, other.region);
    copy(category, other.category);
    copy(kind, other.kind);
    copy(query_flag_a, other.query_flag_a);
    copy(listed_only, other.listed_only);
    copy(complete_lineups_only, other.complete_lineups_only);
    copy(option_a, other.option_a);
    copy(option_b, other.option_b);
    copy(option_c, other.option_c);
    copy(option_d, other.option_d);
    copy(query_flag_b, other.query_flag_b);
    copy(option_e, other.option_e);
    copy(option_f, other.option_f);
}

bool team_filter_matches(const TeamRecord& team, const TeamFilter& filter, const void*) {
    if (!filter.enabled) return false;
    // A set presence byte with a null list applies no restriction.
    if (filter.id_list_present && filter.id_list && !team_listed(*filter.id_list, team)) return false;
    // Only the low byte of the criterion is compared, as the record holds a byte.
    if (filter.region.present && team_region(team) != static_cast<uint8_t>(filter.region.value)) return false;
    return true;
}

bool team_filter_matches_squads(const TeamRecord& team, const TeamFilter& filter, const TeamSquads&) {
    return team_filter_matches(team, filter, nullptr);
}

bool team_filter_matches_in_database(const TeamRecord& team, const TeamFilter& filter, const void* context,
                                     const std::vector<TeamStoreRecord>& records,
                                     const std::map<int32_t, int32_t>* id_map, TeamRuleCheck* rules) {
    const int32_t key = team_store_key(team);
    // A team with alternate id 7 is looked up as 7, one without as its id; a key of 0 names no
    // team and fails at once.
    if (key == 0) return false;
    const TeamStoreRecord* found = nullptr;
    for (const TeamStoreRecord& r : records)
        if (r.team_key == key) {
            // The first record with the key wins, so with duplicates it is that one's entry number
            // that reaches the rule check.
            found = &r;
            break;
        }
    if (!found) return false;
    if (!team_filter_matches(team, filter, context)) return false;
    bool result = true;
    // Only presence counts: a listed_only set to false still asks the id map.
    if (filter.listed_only.present) result = id_map && id_map->count(key) != 0;
    if (filter.region.present) result = team_region(team) == static_cast<uint8_t>(filter.region.value);
    if (result && filter.rule_value.present) result = rules && rules->check(filter.rule_value.value, found->entry_number);
    return result;
}

bool team_filter_matches_in_squads(const TeamRecord& team, const TeamFilter& filter, const TeamSquads& squads) {
    if (!team_filter_matches_squads(team, filter, squads)) return false;
    // Either of the team's two ids may be in the category list; the group test further down looks
    // at the main id alone.
    if (filter.category.present && !squads.category_contains(filter.category.value, team_id(team)) &&
        !squads.category_contains(filter.category.value, team_alternate_id(team)))
        return false;
    if (filter.region.present && team_region(team) != static_cast<uint8_t>(filter.region.value)) return false;
    if (filter.complete_lineups_only.present) {
        const int32_t n = team.sheet_count();
        // A team without line-ups fails here, since the loop below would otherwise pass it with
        // nothing checked. A single short one rejects the team: counts of 12, 12 and 11 fail.
        if (n < 1) return false;
        for (int32_t i = 0; i < n; ++i)
            if (team.sheets.entries[i].count != TeamSheet::kCapacity) return false;
    }
    bool result = true;
    if (filter.kind.present) result = team_kind(team) == filter.kind.value;
    if (result && filter.group.present) {
        auto it = squads.group_members.find(filter.group.value);
        // From here the team must be found: a group the map does not hold, or one without the id,
        // leaves the result false.
        result = false;
        if (it != squads.group_members.end())
            for (int32_t id : it->second)
                if (id == team_id(team)) result = true;
    }
    return result;
}

namespace {

// A missing argument and nil both mean not given, which clears a field; 0 and false are given
// values.
bool given(lua_State* L, int arg) { return !lua_isnoneornil(L, arg); }

// One template serves the byte, 16-bit and 32-bit fields: the type of value in Opt picks the
// conversion in lua_check_member.
template <typename Opt>
int set_optional_int(lua_State* L, int arg, void* field) {
    auto* f = static_cast<Opt*>(field);
    if (given(L, arg)) {
        f->value = lua_check_member<decltype(f->value)>(L, arg);
        f->present = 1;
    } else {
        f->value = 0;
        f->present = 0;
    }
    return 0;
}
template <typename Opt>
int push_optional_int(lua_State* L, const void* field) {
    const auto* f = static_cast<const Opt*>(field);
    // Absent reads back as nil, so a script can tell an unset field from one holding 0.
    if (f->present) lua_pushinteger(L, f->value);
    else lua_pushnil(L);
    return 1;
}
int set_optional_bool(lua_State* L, int arg, void* field) {
    auto* f = static_cast<OptionalBool*>(field);
    const bool g = given(L, arg);
    // Setting false stores value 0 with present 1, while nil stores 0 and 0. The difference
    // matters because listed_only and complete_lineups_only are tested by presence. Lua counts the
    // number 0 as true.
    f->value = g && lua_toboolean(L, arg) ? 1 : 0;
    f->present = g ? 1 : 0;
    return 0;
}
int push_optional_bool(lua_State* L, const void* field) {
    const auto* f = static_cast<const OptionalBool*>(field);
    if (f->present) lua_pushboolean(L, f->value);
    else lua_pushnil(L);
    return 1;
}
int set_id_list(lua_State* L, int arg, void* field) {
    // The binding hands over the address of id_list, yet the presence byte must change with it, so
    // the code steps back by the member's offset to reach the filter. This holds for the id_list
    // member alone; registering these callbacks for another one would compute a wrong filter
    // address.
    auto* f = static_cast<TeamFilter*>(static_cast<void*>(static_cast<char*>(field) - offsetof(TeamFilter, id_list)));
    if (given(L, arg)) {
        // The filter stores the bare pointer and does not own the list; TeamFilter has no
        // destructor that would free it.
        f->id_list = static_cast<TeamIdList*>(LuaBinding::to_native(L, &g_team_id_list_class.descriptor, arg, nullptr));
        f->id_list_present = 1;
    } else {
        f->id_list = nullptr;
        f->id_list_present = 0;
    }
    return 0;
}
int push_id_list(lua_State* L, const void* field) {
    const auto* f =
        static_cast<const TeamFilter*>(static_cast<const void*>(static_cast<const char*>(field) - offsetof(TeamFilter, id_list)));
    if (f->id_list_present && f->id_list) {
        // The list assigned, itself: a reference made here would not keep it once it is replaced.
        if (LuaBinding::push_kept_member(L, field, &g_team_id_list_class.descriptor, f->id_list)) return 1;
        // Reached when no kept value could be pushed; the list is then pushed from its address.
        return LuaBinding::push_object(L, &g_team_id_list_class.descriptor, f->id_list);
    }
    lua_pushnil(L);
    return 1;
}

// This list and the next decide which optional fields scripts see. A new one needs an entry here
// and also a copy line in TeamFilter::set; hidden_value has only the latter, so scripts cannot
// reach it.
#define TEAM_FILTER_INT_FIELDS(X) \
    X(small_value, OptionalUint16) \
    X(rule_value, OptionalInt32)   \
    X(int_value, OptionalInt32)    \
    X(group, OptionalInt32)        \
    X(region, OptionalInt32)       \
    X(category, OptionalByte)      \
    X(kind, OptionalByte)
#define TEAM_FILTER_BOOL_FIELDS(X)                                                                        \
    X(query_flag_a) X(listed_only) X(complete_lineups_only) X(option_a) X(option_b) X(option_c) X(option_d) \
    X(query_flag_b) X(option_e) X(option_f)

void filter_members(LuaClassBuilder& b) {
    b.add_member("id_list", &TeamFilter::id_list, set_id_list, push_id_list);
// The name serves twice, as the script's member name and as the struct field for offsetof, so
// renaming a field renames it for scripts.
#define ADD_INT(name, type) \
    b.add_member(#name, offsetof(TeamFilter, name), set_optional_int<type>, push_optional_int<type>);
    TEAM_FILTER_INT_FIELDS(ADD_INT)
#undef ADD_INT
#define ADD_BOOL(name) b.add_member(#name, offsetof(TeamFilter, name), set_optional_bool, push_optional_bool);
    TEAM_FILTER_BOOL_FIELDS(ADD_BOOL)
#undef ADD_BOOL
    b.add_bool_field("enabled", offsetof(TeamFilter, enabled));
}

int filter_set(lua_State* L) {
    TeamFilter* f = lua_self<TeamFilter>(L, g_team_filter_class);
    auto* other = static_cast<TeamFilter*>(LuaBinding::to_native(L, &g_team_filter_class.descriptor, 2, nullptr));
    f->set(*other);
    return 0;
}

constexpr LuaMethod kFilterMethods[] = {{"set", filter_set}};

const LuaClassSpec kTeamFilterSpec{.name = "TeamFilter",
                                   .bound = &g_team_filter_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .size_of = lua_size_of<TeamFilter>,
                                   .construct = lua_construct_default<TeamFilter>,
                                   .destruct = lua_destruct<TeamFilter>,
                                   .methods = kFilterMethods,
                                   .members = filter_members};
LUA_REGISTER_CLASS(kTeamFilterSpec);

TeamIdList* id_list_self(lua_State* L) { return lua_self<TeamIdList>(L, g_team_id_list_class); }
// add(id): false when the list already holds 50 ids.
int id_list_add(lua_State* L) {
    lua_pushboolean(L, id_list_self(L)->add(lua_check_int32(L, 2)));
    return 1;
}
int id_list_contains(lua_State* L) {
    lua_pushboolean(L, id_list_self(L)->contains(lua_check_int32(L, 2)));
    return 1;
}
int id_list_count(lua_State* L) {
    lua_pushinteger(L, id_list_self(L)->used());
    return 1;
}
constexpr LuaMethod kIdListMethods[] = {{"add", id_list_add}, {"contains", id_list_contains}};
// count has a getter and no setter.
constexpr LuaProperty kIdListProperties[] = {{"count", id_list_count, nullptr}};

const LuaClassSpec kIdListSpec{.name = "TeamIdList",
                               .bound = &g_team_id_list_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<TeamIdList>,
                               .construct = lua_construct_default<TeamIdList>,
                               .destruct = lua_destruct<TeamIdList>,
                               .methods = kIdListMethods,
                               .properties = kIdListProperties};
LUA_REGISTER_CLASS(kIdListSpec);

}  // namespace
