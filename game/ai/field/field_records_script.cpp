// Script classes of the race, ranking and choice records, and the start-up entries that let pairs
// of SideRace, EntityRanking and EntityChoice values be handed to scripts.
#include <cstring>

#include "game/ai/field/field_records.h"
#include "game/sim/mask128_script.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/hosting/entity_script.h"
#include "vector/value_pair.h"

// Publishes the match AI's record types to Lua. Each type has a spec that ties its layout, default
// value and accessors to one of the bound classes below, and a start-up registration takes that
// spec in. Reads then go from a script through a getter to the record's own bytes, and nested
// values are pushed through the bound class of their own type, so that class must be listed as a
// prerequisite. The bound classes stand ahead of the registrations because globals of one file are
// initialised in order.
LuaBoundClass g_side_race_class;
LuaBoundClass g_entity_score_class;
LuaBoundClass g_entity_value_class;
LuaBoundClass g_entity_ranking_class;
LuaBoundClass g_entity_choice_class;
LuaBoundClass g_choice_settings_class;

namespace {

// Indexed by SideRaceState, so the order must follow the enumeration: kRaceEven is 2 and finds
// "even". A new state needs its name added at the same position.
const char* const kRaceStateNames[kRaceStates] = {"ahead", "leading", "even", "trailing", "opposed"};

// `field` points at the entity index inside the record, so the getter reads the current value at
// each call. The returned 1 is the number of results left on the Lua stack.
int push_entity_member(lua_State* L, const void* field) {
    lua_push_entity(L, *static_cast<const EntityIndex*>(field));
    return 1;
}
// Reports zero results, so the property exists by name but yields no value.
int push_nothing(lua_State*) { return 0; }

// SideRace: a component value read by scripts.
void side_race_default(uintptr_t, void* object) { *static_cast<SideRace*>(object) = SideRace::make_default(); }
// Only -1 means no time; tick 0 counts as a real time and gives true.
int race_has_time(lua_State* L) {
    lua_pushboolean(L, lua_self<SideRace>(L, g_side_race_class)->time != kNoTime);
    return 1;
}
// Turns the numeric state into its word. A handle is interned the first time its state is asked
// for and kept in the static array, so later reads skip the pool lookup.
int race_state_name(lua_State* L) {
    // The names are interned once and shared with the script side.
    static NameHandle* names[kRaceStates] = {};
    const int32_t state = lua_self<SideRace>(L, g_side_race_class)->state;
    // Must come before both array reads: 4 gives "opposed", while 5 or a negative state gives no
    // result instead of reading past the arrays.
    if (state < 0 || state >= kRaceStates) return 0;
    if (!names[state]) names[state] = StringPool::instance().intern(kRaceStateNames[state]);
    lua_pushstring(L, names[state]->c_str());
    return 1;
}
// Offsets come from offsetof, so the members follow the struct if it is rearranged. `state` is not
// listed here: scripts see it only as the word from `state_name`. `spare` and the reserved bytes
// are not exposed.
void side_race_members(LuaClassBuilder& b) {
    b.add_bool_field_readonly("holds_primary", offsetof(SideRace, holds_primary));
    b.add_bool_field_readonly("holds_other", offsetof(SideRace, holds_other));
    b.add_bool_field_readonly("flag", offsetof(SideRace, flag));
    b.add_member("lead_entity", &SideRace::lead_entity, nullptr, push_entity_member);
    b.add_member("previous_lead_entity", &SideRace::previous_lead_entity, nullptr, push_entity_member);
    b.add_tick_field_readonly("time", offsetof(SideRace, time));
    b.add_vec2_field_readonly("point", offsetof(SideRace, point));
    b.add_value_field_readonly<g_mask128_class>("tags", offsetof(SideRace, tags));
}
// The null third entry is the setter's place, so both properties can only be read.
const LuaProperty kSideRaceProperties[] = {{"has_time", race_has_time, nullptr}, {"state_name", race_state_name, nullptr}};
// `tags` is pushed as a Mask128 value, which needs that class in place first.
LuaBoundClass* const kRacePrerequisites[] = {&g_mask128_class};
// The alignment repeats the struct's alignas(16), and the two must be changed together.
const LuaClassSpec kSideRaceSpec{.name = "SideRace",
                                 .bound = &g_side_race_class,
                                 .alignment = 16,
                                 .size_of = lua_size_of<SideRace>,
                                 .init_default = side_race_default,
                                 .value_size = sizeof(SideRace),
                                 .properties = kSideRaceProperties,
                                 .members = side_race_members,
                                 .prerequisites = kRacePrerequisites,
                                 .size_method = true};
LUA_REGISTER_CLASS(kSideRaceSpec);

// EntityScore and EntityValue: an entity with a number.
void entity_score_default(uintptr_t, void* object) { *static_cast<EntityScore*>(object) = EntityScore{kNoEntity, 0.0f}; }
// EntityScore and EntityValue are two script classes over the same C++ struct. This one shows the
// number as `score`.
void score_members(LuaClassBuilder& b) {
    b.add_member("entity", &EntityScore::entity, nullptr, push_entity_member);
    b.field_readonly("score", &EntityScore::score);
}
// The same field as in `score_members`, published as `value`. Which name a script sees depends on
// the class the value was pushed through.
void value_members(LuaClassBuilder& b) {
    b.add_member("entity", &EntityScore::entity, nullptr, push_entity_member);
    b.field_readonly("value", &EntityScore::score);
}
const LuaProperty kScoreProperties[] = {{"nil_field_3", push_nothing, nullptr}};
const LuaProperty kValueProperties[] = {{"nil_field_1", push_nothing, nullptr}, {"nil_field_2", push_nothing, nullptr}};
const LuaClassSpec kEntityScoreSpec = lua_value_class<EntityScore>(
    {.name = "EntityScore",
     .bound = &g_entity_score_class,
     .alignment = 4,
     .init_default = entity_score_default,
     .value_size = sizeof(EntityScore),
     .properties = kScoreProperties,
     .members = score_members});
LUA_REGISTER_CLASS(kEntityScoreSpec);
const LuaClassSpec kEntityValueSpec = lua_value_class<EntityScore>(
    {.name = "EntityValue",
     .bound = &g_entity_value_class,
     .alignment = 4,
     .init_default = entity_score_default,
     .value_size = sizeof(EntityScore),
     .properties = kValueProperties,
     .members = value_members});
LUA_REGISTER_CLASS(kEntityValueSpec);

// EntityRanking: the first score list as a table of EntityScore values.
void ranking_default(uintptr_t, void* object) { *static_cast<EntityRanking*>(object) = EntityRanking::make_default(); }
// Builds a new table on each read, with the entries in stored order, so key 1 holds the first
// entry.
int ranking_scores(lua_State* L) {
    const EntityRanking* r = lua_self<EntityRanking>(L, g_entity_ranking_class);
    lua_newtable(L);
    // A ranking without a list gives an empty table, not nil, so a script can loop over the result
    // unchecked.
    if (r->count < 1) return 1;
    const ScoreList& list = r->lists[0];
    // The stored count is clamped before it bounds the loop: -2 becomes 0 and 14 becomes 11, which
    // keeps the reads inside `entries`.
    const int32_t n = list.count < 0 ? 0 : (list.count > ScoreList::kCapacity ? ScoreList::kCapacity : list.count);
    for (int32_t i = 0; i < n; ++i) {
        g_entity_score_class.descriptor.push(L, &g_entity_score_class.descriptor, &list.entries[i]);
        // The pushed score is on top and the table just below it, hence -2. The call pops the
        // score, so the stack is level again for the next round. Entry 0 goes to key 1, as Lua
        // lists expect.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
const LuaProperty kRankingProperties[] = {{"scores", ranking_scores, nullptr}};
// `ranking_scores` pushes through the EntityScore descriptor, so that class has to be set up
// first.
LuaBoundClass* const kRankingPrerequisites[] = {&g_entity_score_class};
const LuaClassSpec kEntityRankingSpec{.name = "EntityRanking",
                                      .bound = &g_entity_ranking_class,
                                      .alignment = 4,
                                      .size_of = lua_size_of<EntityRanking>,
                                      .init_default = ranking_default,
                                      .value_size = sizeof(EntityRanking),
                                      .properties = kRankingProperties,
                                      .prerequisites = kRankingPrerequisites,
                                      .size_method = true};
LUA_REGISTER_CLASS(kEntityRankingSpec);

// EntityChoice: scripts create, copy and read choices.
void choice_default(uintptr_t, void* object) { *static_cast<EntityChoice*>(object) = EntityChoice::make_default(); }
// Shares `choice_default`, so a choice created by a script starts the same as one filled in by
// default. Constructor arguments are not looked at.
void choice_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { choice_default(0, object); }
// Gives only the first of the eight entity slots; the rest stay out of reach of scripts.
int choice_entity(lua_State* L) {
    lua_push_entity(L, lua_self<EntityChoice>(L, g_entity_choice_class)->entities[0]);
    return 1;
}
// Called as a method, so the target is argument 1 and the source argument 2. The whole 40-byte
// record is taken over, including the counts and the `key` the choice was made under.
int choice_copy(lua_State* L) {
    EntityChoice* self = lua_self<EntityChoice>(L, g_entity_choice_class);
    const auto* other =
        static_cast<const EntityChoice*>(LuaBinding::to_native(L, &g_entity_choice_class.descriptor, 2, nullptr));
    // Copying a choice onto itself is skipped because memcpy must not be given overlapping memory.
    if (other != self) std::memcpy(self, other, sizeof *self);
    return 0;
}
const LuaMethod kChoiceMethods[] = {{"copy", choice_copy}};
const LuaProperty kChoiceProperties[] = {{"entity", choice_entity, nullptr}};
// Has both a constructor, for scripts that create a choice, and a default initialiser. SideRace
// and EntityRanking above have only the latter.
const LuaClassSpec kEntityChoiceSpec{.name = "EntityChoice",
                                     .bound = &g_entity_choice_class,
                                     .alignment = 8,
                                     .size_of = lua_size_of<EntityChoice>,
                                     .construct = choice_construct,
                                     .init_default = choice_default,
                                     .value_size = sizeof(EntityChoice),
                                     .methods = kChoiceMethods,
                                     .properties = kChoiceProperties,
                                     .size_method = true};
LUA_REGISTER_CLASS(kEntityChoiceSpec);

// ChoiceSettings: the choice's tunables, set up with their defaults.
void settings_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<ChoiceSettings*>(object) = ChoiceSettings::make_default();
}
// The values lie inline in the struct, so there is no memory to release; setting the counts to
// zero marks the four lists as empty.
void settings_destruct(LuaClassDescriptor*, void* object) {
    auto* s = static_cast<ChoiceSettings*>(object);
    s->slot.count = s->spare_scale.count = s->keep_bonus.count = s->switch_bonus.count = 0;
}
// No members or properties are named, so scripts can create and hold the settings but cannot read
// the tunables through this class.
const LuaClassSpec kChoiceSettingsSpec{.name = "ChoiceSettings",
                                       .bound = &g_choice_settings_class,
                                       .alignment = 4,
                                       .size_of = lua_size_of<ChoiceSettings>,
                                       .construct = settings_construct,
                                       .destruct = settings_destruct,
                                       .size_method = true};
LUA_REGISTER_CLASS(kChoiceSettingsSpec);

}  // namespace

// Each line joins a record's bound class to the class for its pairs. The three records paired here
// are those whose specs give both a value size and a default initialiser.
VALUE_PAIR_CLASS(g_side_race_class, g_side_race_pair_class);
VALUE_PAIR_CLASS(g_entity_ranking_class, g_entity_ranking_pair_class);
VALUE_PAIR_CLASS(g_entity_choice_class, g_entity_choice_pair_class);
