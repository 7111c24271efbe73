// The PlayerSkills, SkillLevel and PlayerSkillsSource script classes.
#include <cstring>

#include "game/data/defs/player_skills.h"
#include "game/data/defs/script_args.h"

LuaBoundClass g_player_skills_class;
LuaBoundClass g_skill_level_class;
LuaBoundClass g_player_skills_source_class;

namespace {

PlayerSkills* self(lua_State* L) { return lua_self<PlayerSkills>(L, g_player_skills_class); }

int32_t check_rating(lua_State* L, int arg) { return check_rating_arg(L, arg); }
int push_rating_index(lua_State* L, int32_t i) { return LuaBinding::push_enum_value(L, &g_rating_index_enum.descriptor, i); }
int push_skill(lua_State* L, const SkillLevel& s) {
    return g_skill_level_class.descriptor.push(L, &g_skill_level_class.descriptor, &s);
}

// The kind whose group stands out: the first group when its average leads the second's by more
// than ten points, the second group in the opposite case, and both groups (kind 2) otherwise.
int32_t derived_kind(const PlayerSkills& s) {
    const float first = static_cast<float>(s.group_total(0, 13)) / 13.0f;
    const float second = static_cast<float>(s.group_total(13, 22)) / 9.0f;
    if (first > second + 10.0f) return 0;
    if (second > first + 10.0f) return 4;
    return 2;
}

int byte_size(lua_State* L) {
    self(L);
    lua_pushinteger(L, sizeof(PlayerSkills));
    return 1;
}
int clone(lua_State* L) { return g_player_skills_class.descriptor.push(L, &g_player_skills_class.descriptor, self(L)); }
int copy_from(lua_State* L) {
    PlayerSkills* target = self(L);
    *target = *static_cast<PlayerSkills*>(LuaBinding::to_native(L, &g_player_skills_class.descriptor, 2, nullptr));
    return 0;
}
int set_from_source(lua_State* L) {
    PlayerSkills* s = self(L);
    const auto* src = static_cast<PlayerSkillsSource*>(
        LuaBinding::to_native(L, &g_player_skills_source_class.descriptor, 2, nullptr));
    PlayerSkills::effective_ratings(s, *src);
    return 0;
}
int get_rating(lua_State* L) {
    PlayerSkills* s = self(L);
    lua_pushnumber(L, s->get_rating_scaled(check_rating(L, 2)));
    return 1;
}
int set_rating(lua_State* L) {
    PlayerSkills* s = self(L);
    s->set_rating_scaled(check_rating(L, 2), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}
int get_rating_value(lua_State* L) {
    PlayerSkills* s = self(L);
    lua_pushinteger(L, s->ratings[check_rating(L, 2)]);
    return 1;
}
int set_rating_value(lua_State* L) {
    PlayerSkills* s = self(L);
    const int32_t i = check_rating(L, 2);
    s->set_rating_at(i, luaL_checkinteger(L, 3));
    return 0;
}
int fill_value(lua_State* L) {
    self(L)->fill_ratings(luaL_checkinteger(L, 2));
    return 0;
}
int fill(lua_State* L) {
    self(L)->fill_ratings_scaled(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int total(lua_State* L) {
    lua_pushinteger(L, self(L)->group_total(0, PlayerSkills::kRatingCount));
    return 1;
}
int star_rating(lua_State* L) {
    PlayerSkills* s = self(L);
    lua_pushinteger(L, PlayerSkills::classify(s->ratings, derived_kind(*s)));
    return 1;
}
int star_rating_for(lua_State* L) {
    PlayerSkills* s = self(L);
    lua_pushinteger(L, PlayerSkills::classify(s->ratings, check_player_kind_arg(L, 2)));
    return 1;
}
int first_group_total(lua_State* L) {
    lua_pushinteger(L, self(L)->group_total(0, 13));
    return 1;
}
int second_group_total(lua_State* L) {
    lua_pushinteger(L, self(L)->group_total(13, 22));
    return 1;
}
int overall_value(lua_State* L) {
    lua_pushinteger(L, self(L)->overall_total());
    return 1;
}
int first_group_score(lua_State* L) {
    lua_pushnumber(L, static_cast<float>(self(L)->group_total(0, 13)) * skill_model::kFirstGroupScale);
    return 1;
}
int second_group_score(lua_State* L) {
    lua_pushnumber(L, static_cast<float>(self(L)->group_total(13, 22)) * skill_model::kSecondGroupScale);
    return 1;
}
int overall_score(lua_State* L) {
    lua_pushnumber(L, static_cast<float>(self(L)->overall_total()) * skill_model::kSecondGroupScale);
    return 1;
}
int best_in_first_group(lua_State* L) { return push_rating_index(L, PlayerSkills::best_in_range(self(L)->ratings, 0, 12)); }
int best_in_second_group(lua_State* L) { return push_rating_index(L, PlayerSkills::best_in_range(self(L)->ratings, 13, 21)); }
int worst_in_first_group(lua_State* L) { return push_rating_index(L, PlayerSkills::worst_in_range(self(L)->ratings, 0, 12)); }
int worst_in_second_group(lua_State* L) {
    return push_rating_index(L, PlayerSkills::worst_in_range(self(L)->ratings, 13, 21));
}
int best_in_range(lua_State* L) {
    PlayerSkills* s = self(L);
    const int32_t first = check_rating(L, 2);
    const int32_t last = check_rating(L, 3);
    if (last < first) luaL_argerror(L, 3, "last index out of range (before the first)");
    return push_rating_index(L, PlayerSkills::best_in_range(s->ratings, first, last));
}
int get_key_rating(lua_State* L) {
    PlayerSkills* s = self(L);
    return push_rating_index(L, s->key_ratings[check_position(L, 2, 3, "key rating position out of range (1 to 3)")]);
}
int set_key_rating(lua_State* L) {
    PlayerSkills* s = self(L);
    const int32_t k = check_position(L, 2, 3, "key rating position out of range (1 to 3)");
    s->key_ratings[k] = static_cast<uint8_t>(check_rating(L, 3));
    return 0;
}
int has_key_rating(lua_State* L) {
    PlayerSkills* s = self(L);
    lua_pushboolean(L, s->has_key_rating(check_rating(L, 2)));
    return 1;
}
int get_skill(lua_State* L) {
    PlayerSkills* s = self(L);
    return push_skill(L, s->skills[check_position(L, 2, 7, "skill position out of range (1 to 7)")]);
}
int set_skill(lua_State* L) {
    PlayerSkills* s = self(L);
    const int32_t j = check_position(L, 2, 7, "skill position out of range (1 to 7)");
    s->skills[j] = *static_cast<SkillLevel*>(LuaBinding::to_native(L, &g_skill_level_class.descriptor, 3, nullptr));
    return 0;
}

int ratings_property(lua_State* L) {
    PlayerSkills* s = self(L);
    lua_createtable(L, PlayerSkills::kRatingCount, 0);
    for (int32_t i = 0; i < PlayerSkills::kRatingCount; ++i) {
        lua_pushinteger(L, s->ratings[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int key_ratings_property(lua_State* L) {
    PlayerSkills* s = self(L);
    lua_createtable(L, PlayerSkills::kKeyCount, 0);
    for (int32_t i = 0; i < PlayerSkills::kKeyCount; ++i) {
        push_rating_index(L, s->key_ratings[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int skills_property(lua_State* L) {
    PlayerSkills* s = self(L);
    lua_createtable(L, PlayerSkills::kSkillCount, 0);
    for (int32_t i = 0; i < PlayerSkills::kSkillCount; ++i) {
        push_skill(L, s->skills[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

void init_skills(uintptr_t, void* object) { PlayerSkills::init(static_cast<PlayerSkills*>(object)); }
void construct_skills(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    PlayerSkills::init(static_cast<PlayerSkills*>(object));
}

const LuaMethod kSkillsMethods[] = {
    {"byte_size", byte_size},
    {"clone", clone},
    {"copy_from", copy_from},
    {"set_from_source", set_from_source},
    {"get_rating", get_rating},
    {"set_rating", set_rating},
    {"get_rating_value", get_rating_value},
    {"set_rating_value", set_rating_value},
    {"fill_value", fill_value},
    {"fill", fill},
    {"total", total},
    {"star_rating", star_rating},
    {"star_rating_for", star_rating_for},
    {"first_group_total", first_group_total},
    {"second_group_total", second_group_total},
    {"overall_value", overall_value},
    {"first_group_score", first_group_score},
    {"second_group_score", second_group_score},
    {"overall_score", overall_score},
    {"best_in_first_group", best_in_first_group},
    {"best_in_second_group", best_in_second_group},
    {"worst_in_first_group", worst_in_first_group},
    {"worst_in_second_group", worst_in_second_group},
    {"best_in_range", best_in_range},
    {"get_key_rating", get_key_rating},
    {"set_key_rating", set_key_rating},
    {"has_key_rating", has_key_rating},
    {"get_skill", get_skill},
    {"set_skill", set_skill},
};
const LuaProperty kSkillsProperties[] = {
    {"ratings", ratings_property, nullptr},
    {"key_ratings", key_ratings_property, nullptr},
    {"skills", skills_property, nullptr},
};

void skill_level_members(LuaClassBuilder& b) {
    b.field("skill", &SkillLevel::skill).field("level", &SkillLevel::level);
}

// The stored form from scripts: base codes, modifiers and key ratings by 1-based position.
PlayerSkillsSource* source_self(lua_State* L) { return lua_self<PlayerSkillsSource>(L, g_player_skills_source_class); }
int source_set_base(lua_State* L) {
    PlayerSkillsSource* s = source_self(L);
    s->base[check_rating(L, 2)] = static_cast<uint8_t>(lua_check_integer(L, 3, 0, UINT8_MAX));
    return 0;
}
int source_set_modifier(lua_State* L) {
    PlayerSkillsSource* s = source_self(L);
    const int32_t i = check_rating(L, 2);
    const lua_Integer m = luaL_checkinteger(L, 3);
    if (m < -128 || m > 127) luaL_argerror(L, 3, "modifier out of range (-128 to 127)");
    s->modifiers[i] = static_cast<int8_t>(m);
    return 0;
}
int source_set_key_rating(lua_State* L) {
    PlayerSkillsSource* s = source_self(L);
    const int32_t k = check_position(L, 2, 3, "key rating position out of range (1 to 3)");
    s->key_ratings[k] = static_cast<uint8_t>(check_rating(L, 3));
    return 0;
}
int source_set_skill(lua_State* L) {
    PlayerSkillsSource* s = source_self(L);
    const int32_t j = check_position(L, 2, 7, "skill position out of range (1 to 7)");
    s->skills[j] = *static_cast<SkillLevel*>(LuaBinding::to_native(L, &g_skill_level_class.descriptor, 3, nullptr));
    return 0;
}
const LuaMethod kSourceMethods[] = {{"set_base", source_set_base},
                                    {"set_modifier", source_set_modifier},
                                    {"set_key_rating", source_set_key_rating},
                                    {"set_skill", source_set_skill}};

LuaBoundClass* const kSkillsPrerequisites[] = {&g_rating_index_enum, &g_player_kind_enum, &g_skill_level_class,
                                               &g_player_skills_source_class};

const LuaClassSpec kSkillLevelSpec = lua_constructible_value_class<SkillLevel>(
    {.name = "SkillLevel",
     .bound = &g_skill_level_class,
     .alignment = 1,
     .members = skill_level_members});
const LuaClassSpec kSourceSpec = lua_constructible_value_class<PlayerSkillsSource>(
    {.name = "PlayerSkillsSource",
     .bound = &g_player_skills_source_class,
     .alignment = 1,
     .methods = kSourceMethods});
const LuaClassSpec kPlayerSkillsSpec = lua_value_class<PlayerSkills>(
    {.name = "PlayerSkills",
     .bound = &g_player_skills_class,
     .alignment = 1,
     .construct = construct_skills,
     .init_default = init_skills,
     .methods = kSkillsMethods,
     .properties = kSkillsProperties,
     .prerequisites = kSkillsPrerequisites,
     .size_method = true});

LUA_REGISTER_CLASS(kSkillLevelSpec);
LUA_REGISTER_CLASS(kSourceSpec);
LUA_REGISTER_CLASS(kPlayerSkillsSpec);

}  // namespace
