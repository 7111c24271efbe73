// Script side of the run planner: the runner profile, options and option lists, the enumerations
// that name their fields, and the planning library (plan_runs, best_run, run_speed) with its two
// enumerations.
#include <cstring>

#include "game/ai/field/run_options.h"
#include "game/ai/pair_stats/pair_values_script.h"
#include "game/types/slots/pair_summary.h"
#include "game/types/slots/side_refs.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// Exposes the planner to Lua as three classes, a set of enumerations and a RunPlanning module. A
// class spec ties a Lua name and its callbacks to a global LuaBoundClass, and LUA_REGISTER_CLASS
// hands the spec over. A script builds a RunnerProfile and a RunOptionList, passes both to
// plan_runs, which fills the list in place, and then queries the list for options. best_run needs
// no list and returns one option, while run_speed gives only the band speed.
extern LuaBoundClass g_field_geometry_class;
extern LuaBoundClass g_range_entry_list_class;
int range_keep_kind(lua_State* L);
int range_keep_key(lua_State* L);
int range_keep_containing(lua_State* L);
int range_sort_by_distance(lua_State* L);

LuaBoundClass g_runner_profile_class;
LuaBoundClass g_run_option_class;
LuaBoundClass g_run_option_list_class;
LuaBoundClass g_run_result_enum;
LuaBoundClass g_run_signal_enum;
LuaBoundClass g_run_code_enum;
LuaBoundClass g_run_leg_enum;
LuaBoundClass g_run_number_enum;
LuaBoundClass g_tri_level_enum;
LuaBoundClass g_tri_choice_enum;

namespace {

// The enum class is a template argument, so each instantiation has the plain signature add_member
// takes while still knowing which descriptor names the value.
template <LuaBoundClass& E>
int push_enum_member(lua_State* L, const void* field) {
    int32_t v;
    std::memcpy(&v, field, sizeof v);
    return LuaBinding::push_enum_value(L, &E.descriptor, v);
}

// Enumerations.
const LuaEnumValue kRunResults[] = {{"before_lead", 0}, {"after_lead", 1}, {"before_base", 2}, {"after_base", 3}};
const LuaEnumValue kRunSignals[] = {{"none", 0}, {"wait", 1}, {"go", 2}, {"back", 3}};
// build_options produces codes 1 to 4 only. A script may still ask find_by_code for none or other,
// which match no built option and so yield the last one.
const LuaEnumValue kRunCodes[] = {{"none", 0},         {"leg1_end1", 1}, {"leg0_end1", 2},
                                  {"leg1_end2", 3},    {"leg0_end2", 4}, {"other", 5}};
const LuaEnumValue kRunLegs[] = {{"leg0", 0}, {"leg1", 1}};
const LuaEnumValue kRunNumbers[] = {{"first", 0}, {"second", 1}};
const LuaEnumValue kTriLevels[] = {{"low", 0}, {"mid", 1}, {"high", 2}};
const LuaEnumValue kTriChoices[] = {{"no", 0}, {"maybe", 1}, {"yes", 2}};
// enum_default points at the start of the table, so the first row of each table is its default:
// reordering rows changes that default even though the numbers stay the same. The alignment of 4
// fits the int32_t that push_enum_member reads.
#define RUN_ENUM(desc, text, cls, values)                                                                  \
    const LuaClassSpec desc{.name = text, .bound = &cls, .storage = kLuaStorageEnum, .alignment = 4, \
                            .enum_values = values, .enum_default = values};                          \
    LUA_REGISTER_CLASS(desc)
RUN_ENUM(kRunResultSpec, "RunResult", g_run_result_enum, kRunResults);
RUN_ENUM(kRunSignalSpec, "RunSignal", g_run_signal_enum, kRunSignals);
RUN_ENUM(kRunCodeSpec, "RunCode", g_run_code_enum, kRunCodes);
RUN_ENUM(kTriLevelSpec, "TriLevel", g_tri_level_enum, kTriLevels);
RUN_ENUM(kTriChoiceSpec, "TriChoice", g_tri_choice_enum, kTriChoices);
RUN_ENUM(kRunLegSpec, "RunLeg", g_run_leg_enum, kRunLegs);
RUN_ENUM(kRunNumberSpec, "RunNumber", g_run_number_enum, kRunNumbers);
#undef RUN_ENUM

// RunnerProfile: tunables and speed bands, all read and written by scripts.
void profile_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // A new profile has zero speeds and limits. Scripts must fill the bands before planning,
    // because build_options divides the distance by the chosen speed.
    std::memset(object, 0, sizeof(RunnerProfile));
}
void profile_members(LuaClassBuilder& b) {
    static const char* const kTunables[17] = {"tunable_0",  "tunable_1",  "tunable_2",  "tunable_3",  "tunable_4",
                                              "tunable_5",  "tunable_6",  "tunable_7",  "tunable_8",  "tunable_9",
                                              "tunable_10", "tunable_11", "tunable_12", "tunable_13", "tunable_14",
                                              "tunable_15", "tunable_16"};
    // The tunables open the struct, so the byte offset is the index times 4: tunable_16 sits at 64
    // and ends at 68, where band_near begins.
    for (int i = 0; i < 17; ++i) b.add_float_field(kTunables[i], 4 * i);
    b.add_value_field<g_float2_value_class>("band_near", offsetof(RunnerProfile, band_near));
    b.add_value_field<g_float2_value_class>("band_mid", offsetof(RunnerProfile, band_mid));
    b.add_value_field<g_float2_value_class>("band_far", offsetof(RunnerProfile, band_far));
    // The band tests are strict: with limits 10 and 20 in the second and third floats, a capped
    // distance of 10 is already mid band and 20 is far.
    b.add_value_field<g_float4_value_class>("band_limits", offsetof(RunnerProfile, band_limits));
}
LuaBoundClass* const kValuePrerequisites[] = {&g_float2_value_class, &g_float4_value_class};
// The alignment repeats alignas(16) of RunnerProfile; the two must change together.
const LuaClassSpec kRunnerProfileSpec{.name = "RunnerProfile",
                                      .bound = &g_runner_profile_class,
                                      .alignment = 16,
                                      .size_of = lua_size_of<RunnerProfile>,
                                      .construct = profile_construct,
                                      .members = profile_members,
                                      .prerequisites = kValuePrerequisites,
                                      .size_method = true};
LUA_REGISTER_CLASS(kRunnerProfileSpec);

// RunOption: a plain value; its time is not a member.
void option_members(LuaClassBuilder& b) {
    b.add_member("code", &RunOption::code, nullptr, push_enum_member<g_run_code_enum>);
    b.add_member("end_side", &RunOption::end, nullptr, push_enum_member<g_side_ref_enum>);
    b.add_member("leg", &RunOption::leg, nullptr, push_enum_member<g_run_leg_enum>);
    b.add_member("run", &RunOption::run, nullptr, push_enum_member<g_run_number_enum>);
    b.add_member("result", &RunOption::result, nullptr, push_enum_member<g_run_result_enum>);
    // A margin of 0 has two meanings: a dead heat with the lead, or no lead at all. The result
    // tells them apart, as after_lead against before_base or after_base.
    b.field_readonly("margin", &RunOption::margin);
    b.field_readonly("speed", &RunOption::speed);
    b.field_readonly("distance", &RunOption::distance);
}
// Lists each enumeration whose descriptor option_members pushes through; a new enum member needs
// its class added here as well.
LuaBoundClass* const kOptionPrerequisites[] = {&g_run_code_enum, &g_side_ref_enum, &g_run_leg_enum,
                                               &g_run_number_enum, &g_run_result_enum};
const LuaClassSpec kRunOptionSpec = lua_constructible_value_class<RunOption>(
    {.name = "RunOption",
     .bound = &g_run_option_class,
     .alignment = 4,
     .members = option_members,
     .prerequisites = kOptionPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kRunOptionSpec);

// RunOptionList: queries answer a copy of an option, nil on an empty list.
RunOptionList* list_self(lua_State* L) { return lua_self<RunOptionList>(L, g_run_option_list_class); }
int push_option(lua_State* L, const RunOption* o) {
    if (!o) {
        lua_pushnil(L);
        return 1;
    }
    return g_run_option_class.descriptor.push(L, &g_run_option_class.descriptor, o);
}
void list_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* list = static_cast<RunOptionList*>(object);
    // init() sets only the header fields, so the fill is what clears the eight option slots;
    // init() must follow it, because the fill also zeroes capacity.
    std::memset(list, 0, sizeof *list);
    list->init();
}
int list_find_by_end(lua_State* L) {
    RunOptionList* list = list_self(L);
    // Argument 1 is the list itself. Only leg 1 options match; when none does, the answer's
    // end_side can differ from the one asked for.
    return push_option(L, list->find_by_end(side_ref_arg(L, 2)));
}
int list_find_by_code(lua_State* L) {
    RunOptionList* list = list_self(L);
    return push_option(L, list->find_by_code(enum_or_int_arg(L, 2, g_run_code_enum, 6, "run code 0 to 5 expected")));
}
int list_first(lua_State* L) { return push_option(L, list_self(L)->first()); }
// Run numbers are zero-based: 1 is the second run, 0 the first. Both queries can fall back to the
// last option, so a script can tell a real match only by reading run.
int list_first_second_run(lua_State* L) { return push_option(L, list_self(L)->first_of_run(1)); }
int list_first_first_run(lua_State* L) { return push_option(L, list_self(L)->first_of_run(0)); }
int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->size());
    return 1;
}
const LuaMethod kListMethods[] = {{"find_by_end", list_find_by_end},
                                  {"find_by_code", list_find_by_code},
                                  {"first", list_first},
                                  {"first_second_run", list_first_second_run},
                                  {"first_first_run", list_first_first_run}};
const LuaProperty kListProperties[] = {{"count", list_count, nullptr}};
LuaBoundClass* const kListPrerequisites[] = {&g_run_option_class};
const LuaClassSpec kRunOptionListSpec{.name = "RunOptionList",
                                      .bound = &g_run_option_list_class,
                                      .alignment = 8,
                                      .size_of = lua_size_of<RunOptionList>,
                                      .construct = list_construct,
                                      .methods = kListMethods,
                                      .properties = kListProperties,
                                      .prerequisites = kListPrerequisites,
                                      .size_method = true};
LUA_REGISTER_CLASS(kRunOptionListSpec);

// The planning library.
template <class T>
T* object_arg(lua_State* L, int arg, LuaBoundClass& c) {
    // The cast from an untyped pointer checks nothing, so T must be the type that c describes;
    // each caller has to keep the pair matched.
    return static_cast<T*>(LuaBinding::to_native(L, &c.descriptor, arg, nullptr));
}
Float2ValueA point_arg(lua_State* L, int arg) { return *object_arg<Float2ValueA>(L, arg, g_float2_value_class); }

int plan_runs(lua_State* L) {
    const auto* profile = object_arg<RunnerProfile>(L, 1, g_runner_profile_class);
    // The geometry record is viewed as raw floats; the planner reads indices 44 and 50, both
    // inside its 56 floats.
    const auto* geometry = object_arg<const float>(L, 2, g_field_geometry_class);
    const auto* summary = object_arg<PairSummary>(L, 3, g_pair_summary_class);
    const auto direction = lua_check_int32(L, 4);
    const Float2ValueA q = point_arg(L, 5), p1 = point_arg(L, 6), p2 = point_arg(L, 7), v = point_arg(L, 8);
    luaL_checknumber(L, 9);  // read, not used
    // The list sits at argument 10 because the number at 9 keeps its place. Hand in a new list for
    // each plan: a full one gets no new options.
    auto* list = object_arg<RunOptionList>(L, 10, g_run_option_list_class);
    RunPlanner::plan(*profile, geometry, *summary, direction, &q.x, &p1.x, &p2.x, &v.x, *list);
    return 0;
}
int best_run(lua_State* L) {
    const auto* profile = object_arg<RunnerProfile>(L, 1, g_runner_profile_class);
    const auto* geometry = object_arg<const float>(L, 2, g_field_geometry_class);
    const auto* summary = object_arg<PairSummary>(L, 3, g_pair_summary_class);
    const auto direction = lua_check_int32(L, 4);
    const Float2ValueA q = point_arg(L, 5);
    luaL_checknumber(L, 6);  // read, not used
    // No leg points are taken here, so leg 0 options cost just the base leg time of 0.3. The
    // option is a local, so push_option has to copy it before this function returns.
    const RunOption best = RunPlanner::best(*profile, geometry, *summary, direction, &q.x);
    return push_option(L, &best);
}
int run_speed(lua_State* L) {
    const auto* profile = object_arg<RunnerProfile>(L, 1, g_runner_profile_class);
    const auto* geometry = object_arg<const float>(L, 2, g_field_geometry_class);
    const float d = static_cast<float>(luaL_checknumber(L, 3));
    // Leg and run are checked for range and then dropped: the speed depends on the profile, the
    // geometry and the distance alone.
    enum_or_int_arg(L, 4, g_run_leg_enum, 2, "run leg 0 or 1 expected");
    enum_or_int_arg(L, 5, g_run_number_enum, 2, "run number 0 or 1 expected");
    luaL_checknumber(L, 6);
    lua_pushnumber(L, RunPlanner::speed_for_distance(*profile, geometry, d));
    return 1;
}
const LuaMethod kPlanningFunctions[] = {{"plan_runs", plan_runs},
                                        {"best_run", best_run},
                                        {"run_speed", run_speed},
                                        {"keep_kind", range_keep_kind},
                                        {"keep_key", range_keep_key},
                                        {"keep_containing", range_keep_containing},
                                        {"sort_by_distance", range_sort_by_distance}};
LuaBoundClass* const kPlanningPrerequisites[] = {&g_runner_profile_class, &g_run_option_list_class, &g_run_leg_enum,
                                                 &g_run_number_enum, &g_range_entry_list_class};
// No class object stands behind the module, hence the null bound; it holds functions only.
const LuaClassSpec kPlanningSpec{.name = "RunPlanning",
                                 .bound = nullptr,
                                 .module = "RunPlanning",
                                 .module_functions = kPlanningFunctions,
                                 .prerequisites = kPlanningPrerequisites};
LUA_REGISTER_CLASS(kPlanningSpec);

}  // namespace
