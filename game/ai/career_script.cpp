// The script classes of a competition's team entries and team ids (which a pick board takes; the
// engine's team data has no competitions, so nothing makes them), of team records and of the
// career database (which scripts make, and the save context reads at boot), and the array view
// through which the career database shows its lists without copying them.
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "game/ai/career_database.h"
#include "game/ai/team_player_database_script.h"
#include "script/binding/heap.h"
#include "script/binding/instance_identity.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_team_entry_list_class;
LuaBoundClass g_competition_teams_class;
LuaBoundClass g_career_database_class;
LuaBoundClass g_team_record_class;
LuaBoundClass g_career_array_view_class;
extern LuaBoundClass g_team_companion_record_class;
extern LuaBoundClass g_player_card_record_class;

namespace {

void team_entry_list_members(LuaClassBuilder& b) { b.field_readonly("count", &TeamEntryList::count); }
void competition_members(LuaClassBuilder& b) { b.field_readonly("count", &CompetitionTeams::count); }

const LuaClassSpec kTeamEntryListSpec{.name = "TeamEntryList", .bound = &g_team_entry_list_class, .members = team_entry_list_members};
const LuaClassSpec kCompetitionSpec{.name = "CompetitionTeams", .bound = &g_competition_teams_class,
                                    .members = competition_members};
// The team's name, read-only: the characters up to the terminator or the field's end.
int push_team_name(lua_State* L, const void* field) {
    const char* name = static_cast<const char*>(field);
    size_t n = 0;
    while (n < TeamInfo::kNameSize && name[n]) ++n;
    lua_pushlstring(L, name, n);
    return 1;
}
void team_record_members(LuaClassBuilder& b) {
    b.add_uint32_field("id", offsetof(TeamRecord, id0))
        .add_uint32_field("second_id", offsetof(TeamRecord, id1))
        .add_int32_field_readonly("lineup_count", offsetof(TeamRecord, sheets.count))
        .add_int32_field("companion_id", offsetof(TeamRecord, companion_id))
        .add_member("name", offsetof(TeamRecord, info) + offsetof(TeamInfo, name), nullptr, push_team_name)
        // The id of the vector graphic the team's badge shows (0: none).
        .add_int32_field("badge_graphic", offsetof(TeamRecord, info) + offsetof(TeamInfo, word_a));
}
const LuaClassSpec kTeamRecordSpec{.name = "TeamRecord", .bound = &g_team_record_class, .members = team_record_members};
LUA_REGISTER_CLASS(kTeamRecordSpec);
LUA_REGISTER_CLASS(kTeamEntryListSpec);
LUA_REGISTER_CLASS(kCompetitionSpec);

// ---------------------------------------------------------------------------------------------
// A view of one of the career's lists: the database, where the list's records and count lie in
// its parts block (no count: a fixed table). A view whose database is gone raises an error
// instead of reading freed memory.
struct CareerArrayView {
    const CareerDatabase* db;
    uint32_t records_offset;
    int32_t count_offset;  // -1: a fixed table
    int32_t record_size;
    int32_t capacity;
    bool teams;
};

struct ResolvedView {
    uint8_t* records;
    int32_t used;
    int32_t record_size;
};

CareerArrayView* view_self(lua_State* L) { return lua_self<CareerArrayView>(L, g_career_array_view_class); }

ResolvedView resolve(lua_State* L, const CareerArrayView& v) {
    if (!CareerDatabase::is_live(v.db)) luaL_error(L, "the career database of this view is gone");
    auto* base = reinterpret_cast<uint8_t*>(const_cast<CareerParts*>(&v.db->parts()));
    int32_t used = v.capacity;
    if (v.count_offset >= 0) {
        int32_t count;
        std::memcpy(&count, base + v.count_offset, 4);
        used = count < 0 ? 0 : count > v.capacity ? v.capacity : count;
    }
    return {base + v.records_offset, used, v.record_size};
}

int32_t record_arg(lua_State* L, int arg, const ResolvedView& v) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    luaL_argcheck(L, i >= 1 && i <= v.used, arg, "record position out of range");
    return static_cast<int32_t>(i - 1);
}

int view_count(lua_State* L) {
    lua_pushinteger(L, resolve(L, *view_self(L)).used);
    return 1;
}
// view:word(i, w): the 32-bit word w (1-based) of record i (1-based).
int view_word(lua_State* L) {
    const ResolvedView v = resolve(L, *view_self(L));
    const int32_t i = record_arg(L, 2, v);
    const lua_Integer w = luaL_checkinteger(L, 3);
    luaL_argcheck(L, w >= 1 && w <= v.record_size / 4, 3, "word position out of range");
    int32_t word;
    std::memcpy(&word, v.records + static_cast<size_t>(i) * v.record_size + (w - 1) * 4, 4);
    lua_pushinteger(L, word);
    return 1;
}
// view:team(i): the team record at position i of the team array.
int view_team(lua_State* L) {
    CareerArrayView* view = view_self(L);
    if (!view->teams) return luaL_argerror(L, 1, "not a view of team records");
    const ResolvedView v = resolve(L, *view);
    const int32_t i = record_arg(L, 2, v);
    // The record keeps the view, which keeps the career.
    return LuaBinding::push_object(L, &g_team_record_class.descriptor,
                                   v.records + static_cast<size_t>(i) * v.record_size);
}
constexpr LuaMethod kViewMethods[] = {{"word", view_word}, {"team", view_team}};
constexpr LuaProperty kViewProperties[] = {{"count", view_count, nullptr}};
const LuaClassSpec kViewSpec = lua_value_class<CareerArrayView>(
    {.name = "CareerArrayView",
     .bound = &g_career_array_view_class,
     .alignment = 8,
     .methods = kViewMethods,
     .properties = kViewProperties});
LUA_REGISTER_CLASS(kViewSpec);

// ---------------------------------------------------------------------------------------------
// The career database. Its list members are read-only views; their field offset is the offset
// of the list inside the parts block, which the push callback resolves against the object.

class ScriptCareerDatabase final : public CareerDatabase {
public:
    using CareerDatabase::CareerDatabase;
    void on_script_released() override {
        this->~ScriptCareerDatabase();
        engine_heap().free(this);
    }
};

CareerDatabase* db_self(lua_State* L) { return lua_self<CareerDatabase>(L, g_career_database_class); }

// A list view keeps the career's value (the instance whose member is read, at stack index 1), so
// that the view, and every record handed out through it, outlives none of the career's parts.
int push_view_of_career(lua_State* L, const CareerArrayView& v) {
    lua_value_push<CareerArrayView>(L, &g_career_array_view_class.descriptor, &v);
    LuaBinding::keep_caller_with_reference(L);
    return 1;
}

template <typename List, List CareerParts::*Member>
int push_list(lua_State* L, const void* object) {
    const auto* db = static_cast<const CareerDatabase*>(object);
    const auto* base = reinterpret_cast<const uint8_t*>(&db->parts());
    const List& list = db->parts().*Member;
    const CareerArrayView v{db,
                            static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(list.records) - base),
                            static_cast<int32_t>(reinterpret_cast<const uint8_t*>(&list.count) - base),
                            static_cast<int32_t>(sizeof(list.records[0])),
                            List::kCapacity,
                            std::is_same_v<List, TeamArray>};
    return push_view_of_career(L, v);
}
int push_table196(lua_State* L, const void* object) {
    const auto* db = static_cast<const CareerDatabase*>(object);
    const CareerArrayView v{db, static_cast<uint32_t>(offsetof(CareerParts, table196)), -1, 196, 32, false};
    return push_view_of_career(L, v);
}

// Members whose value is computed from the object: the member sits at offset 0 so that the push
// callback receives the object itself.
void add_array_field(LuaClassBuilder& b, const char* name, LuaMemberPush push) { b.add_member(name, 0, nullptr, push); }

void db_members(LuaClassBuilder& b) {
    add_array_field(b, "teams", push_list<TeamArray, &CareerParts::teams>);
    add_array_field(b, "list292", push_list<decltype(CareerParts::list292), &CareerParts::list292>);
    add_array_field(b, "list2740", push_list<decltype(CareerParts::list2740), &CareerParts::list2740>);
    add_array_field(b, "list2256_a", push_list<decltype(CareerParts::list2256_a), &CareerParts::list2256_a>);
    add_array_field(b, "list2256_b", push_list<decltype(CareerParts::list2256_b), &CareerParts::list2256_b>);
    add_array_field(b, "counted", push_list<decltype(CareerParts::counted), &CareerParts::counted>);
    add_array_field(b, "table196", push_table196);
    add_array_field(b, "list308", push_list<decltype(CareerParts::list308), &CareerParts::list308>);
    add_array_field(b, "groups", push_list<GroupList, &CareerParts::groups>);
    add_array_field(b, "further", push_list<decltype(CareerParts::further), &CareerParts::further>);
}

// db:load(blob): the blob is a string of the saved bytes; false when it holds no career (the
// career is then left as it was).
int db_load(lua_State* L) {
    lua_pushboolean(L, db_self(L)->load_blob(check_blob_argument(L, 2)));
    return 1;
}
// The record at arg, of the bound class's type (anything else is a script type error naming it).
template <typename T>
const T& bound_record(lua_State* L, LuaBoundClass& bound, int arg) {
    return *static_cast<const T*>(LuaBinding::to_native(L, &bound.descriptor, arg, nullptr));
}
// db:add_team(team), db:add_companion(record), db:add_player(record): a copy of the record at
// the end of its list; a full list raises an error naming its capacity.
int db_add_team(lua_State* L) {
    CareerDatabase* db = db_self(L);
    if (!db->add_team(bound_record<TeamRecord>(L, g_team_record_class, 2)))
        return luaL_error(L, "the career's team list is full (%d teams)", static_cast<int>(TeamArray::kCapacity));
    return 0;
}
int db_add_companion(lua_State* L) {
    CareerDatabase* db = db_self(L);
    if (!db->add_companion(bound_record<TeamCompanionRecord>(L, g_team_companion_record_class, 2)))
        return luaL_error(L, "the career's companion list is full (%d records)",
                          static_cast<int>(decltype(CareerParts::list2256_a)::kCapacity));
    return 0;
}
int db_add_player(lua_State* L) {
    CareerDatabase* db = db_self(L);
    if (!db->add_player(bound_record<PlayerCardRecord>(L, g_player_card_record_class, 2)))
        return luaL_error(L, "the career's player list is full (%d players)",
                          static_cast<int>(decltype(CareerParts::list2740)::kCapacity));
    return 0;
}
int db_save(lua_State* L) {
    CareerDatabase* db = db_self(L);
    ByteBuffer out;
    out.init();
    const bool ok = db->save(out);
    return push_saved_bytes(L, out, ok);
}
// The career's progress, as scripts and tools set it: points, thresholds, slot unlock levels,
// least values by role and attribute, accumulated attribute values. Indices outside their tables
// change nothing.
int db_set_points(lua_State* L) {
    db_self(L)->progress.points = static_cast<uint32_t>(lua_check_integer(L, 2, 0, UINT32_MAX));
    return 0;
}
int db_add_level_threshold(lua_State* L) {
    CareerProgress& p = db_self(L)->progress;
    p.level_thresholds.push_back(static_cast<uint32_t>(lua_check_integer(L, 2, 0, UINT32_MAX)));
    std::sort(p.level_thresholds.begin(), p.level_thresholds.end());
    return 0;
}
int db_set_slot_unlock_level(lua_State* L) {
    CareerProgress& p = db_self(L)->progress;
    const lua_Integer slot = luaL_checkinteger(L, 2);
    const lua_Integer level = luaL_checkinteger(L, 3);
    if (slot >= 1 && slot <= CareerProgress::kSlots) p.slot_unlock_levels[slot - 1] = static_cast<uint8_t>(level);
    return 0;
}
int db_set_minimum_value(lua_State* L) {
    CareerProgress& p = db_self(L)->progress;
    const lua_Integer role = luaL_checkinteger(L, 2), id = luaL_checkinteger(L, 3), v = luaL_checkinteger(L, 4);
    if (role >= 0 && role < CareerProgress::kRoles && id >= 0 && id < CareerProgress::kAttributes)
        p.minimum_values[role][id] = static_cast<uint8_t>(v);
    return 0;
}
int db_set_attribute_value(lua_State* L) {
    CareerProgress& p = db_self(L)->progress;
    const lua_Integer id = luaL_checkinteger(L, 2);
    if (id >= 0 && id < CareerProgress::kAttributes)
        p.values[static_cast<size_t>(CareerProgress::kAttributeValueBase + id)] = static_cast<float>(luaL_checknumber(L, 3));
    return 0;
}
constexpr LuaMethod kDbMethods[] = {{"load", db_load},
                                    {"save", db_save},
                                    {"add_team", db_add_team},
                                    {"add_companion", db_add_companion},
                                    {"add_player", db_add_player},
                                    {"set_points", db_set_points},
                                    {"add_level_threshold", db_add_level_threshold},
                                    {"set_slot_unlock_level", db_set_slot_unlock_level},
                                    {"set_minimum_value", db_set_minimum_value},
                                    {"set_attribute_value", db_set_attribute_value}};

// A database whose parts cannot be had, even after a full collection has given back what
// dropped values held, is a script error (nothing is built yet; the binding frees the object's
// block as the error unwinds).
void construct_db(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int) {
    CareerParts* parts = CareerDatabase::allocate_parts();
    if (!parts) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        parts = CareerDatabase::allocate_parts();
    }
    if (!parts) luaL_error(L, "CareerDatabase: not enough memory for its parts (%d KiB)", static_cast<int>(sizeof(CareerParts) >> 10));
    new (object) ScriptCareerDatabase(parts);
}
int32_t db_size() { return static_cast<int32_t>(sizeof(ScriptCareerDatabase)); }

LuaBoundClass* const kDbPrerequisites[] = {&g_career_array_view_class,   &g_team_record_class,
                                           &g_team_entry_list_class,         &g_competition_teams_class,
                                           &g_team_companion_record_class, &g_player_card_record_class};
const LuaClassSpec kCareerDatabaseSpec{.name = "CareerDatabase",
                                       .bound = &g_career_database_class,
                                       .base = &g_persisted_object_class,
                                       .storage = kLuaStorageFrameworkRef,
                                       .alignment = 8,
                                       .size_of = db_size,
                                       .bound_part_offset = lua_bound_part_offset<ScriptCareerDatabase>(),
                                       .construct = construct_db,
                                       .identity = LuaTypeIdentity::kFromInstance,
                                       .read_identity = lua_instance_identity<ScriptCareerDatabase>,
                                       .methods = kDbMethods,
                                       .members = db_members,
                                       .prerequisites = kDbPrerequisites};
LUA_REGISTER_CLASS(kCareerDatabaseSpec);

// ---------------------------------------------------------------------------------------------
// The owners of stored team records (team_player_database_script.h).

// Where a holder of many records keeps their owners: a table of career values by career.
constexpr int32_t kTeamOwnersKey = LuaBinding::kOwnKeys - 1;

// Pushes the value of the career whose list holds the record and returns true; false, with
// nothing pushed, for a record of the engine's team data (or of a career no script value holds).
bool push_team_owner(lua_State* L, const TeamRecord* team) {
    const CareerDatabase* db = CareerDatabase::holding(team);
    return db && LuaBinding::push_bound_value(const_cast<CareerDatabase*>(db), L);
}

// Adds the owner of `team` to the owners table at `owners`; false when the record has none.
bool add_owner(lua_State* L, int owners, const TeamRecord* team) {
    const CareerDatabase* db = CareerDatabase::holding(team);
    if (!db) return false;
    lua_pushlightuserdata(L, const_cast<CareerDatabase*>(db));
    if (!LuaBinding::push_bound_value(const_cast<CareerDatabase*>(db), L)) {
        lua_pop(L, 1);
        return false;
    }
    lua_rawset(L, owners);
    return true;
}

}  // namespace

void keep_team_owners(lua_State* L, int holder, std::span<const TeamRecord* const> teams) {
    holder = lua_absindex_compat(L, holder);
    const int top = lua_gettop(L);
    lua_newtable(L);
    const int owners = lua_gettop(L);
    bool any = false;
    for (const TeamRecord* team : teams) any = add_owner(L, owners, team) || any;
    lua_pushnil(L);
    LuaBinding::keep_with_owner(L, holder, kTeamOwnersKey, any ? owners : lua_gettop(L));
    lua_settop(L, top);
}

void add_team_owner(lua_State* L, int holder, const TeamRecord* team) {
    if (!CareerDatabase::holding(team)) return;
    holder = lua_absindex_compat(L, holder);
    const int top = lua_gettop(L);
    LuaBinding::push_kept_value(L, holder, kTeamOwnersKey);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        LuaBinding::keep_with_owner(L, holder, kTeamOwnersKey, -1);
    }
    add_owner(L, lua_gettop(L), team);
    lua_settop(L, top);
}

void add_row_team_owner(lua_State* L, int array, const TeamRecord* team) {
    array = lua_absindex_compat(L, array);
    LuaBinding::push_kept_value(L, array, LuaBinding::kViewOwnerKey);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushvalue(L, array);
    }
    add_team_owner(L, -1, team);
    lua_pop(L, 1);
}

int push_team_record_owner(lua_State* L, int arg, const TeamRecord* team) {
    arg = lua_absindex_compat(L, arg);
    if (!push_team_owner(L, team)) lua_pushvalue(L, arg);
    return lua_gettop(L);
}

void keep_team_owner(lua_State* L, int holder, const void* field, const TeamRecord* team) {
    holder = lua_absindex_compat(L, holder);
    const int top = lua_gettop(L);
    LuaBinding::keep_with_owner(L, holder, field, push_team_owner(L, team) ? lua_gettop(L) : 0);
    lua_settop(L, top);
}
