// Script classes of the cell scores (CellScore, Component728) and of the choices (ChoiceConfig,
// ChoiceList).
#include <cstdio>
#include <cstring>

#include "game/ai/field/cell_scores.h"
#include "game/ai/pair_stats/pair_stats.h"
#include "game/ai/pair_stats/pair_values_script.h"
#include "game/types/fieldgrid/choice_codes.h"
#include "geometry/random.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table_script.h"
#include "script/modules/quantized_grid.h"
#include "script/modules/script_modules.h"

extern LuaBoundClass g_pair_stats_class;

// The specs below point at these objects through bound, and the methods use their descriptors to
// convert arguments and push results.
LuaBoundClass g_cell_score_class;
LuaBoundClass g_component728_class;
LuaBoundClass g_choice_config_class;
LuaBoundClass g_choice_list_class;

namespace {

// CellScore.
void cell_members(LuaClassBuilder& b) {
    // Both fields are read-only, so a script changes cells through the owning table, with assign
    // or clear_scores.
    b.field_readonly("score", &CellScore::score);
    b.add_bool_field_readonly("valid", offsetof(CellScore, valid));
}
const LuaClassSpec kCellScoreSpec{.name = "CellScore",
                                  .bound = &g_cell_score_class,
                                  .alignment = 4,
                                  .size_of = lua_size_of<CellScore>,
                                  .construct = lua_construct_default<CellScore>,
                                  .members = cell_members,
                                  .size_method = true};
LUA_REGISTER_CLASS(kCellScoreSpec);

// Component728.
Component728* table_self(lua_State* L) { return lua_self<Component728>(L, g_component728_class); }
// Construction goes through init and not a plain zero fill, because entries and build_choices walk
// only count cells and a count of 0 would hide them all.
void table_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<Component728*>(object)->init();
}
// The second way a table comes into being, without a Lua state. It must leave the same state as
// table_construct.
void table_default(uintptr_t, void* object) { static_cast<Component728*>(object)->init(); }
int table_assign(lua_State* L) {
    Component728* self = table_self(L);
    const auto* other = static_cast<const Component728*>(LuaBinding::to_native(L, &g_component728_class.descriptor, 2, nullptr));
    // Copies the whole record, weights and columns included. Assigning a table to itself is
    // skipped because memcpy does not allow overlapping ranges.
    if (other != self) std::memcpy(self, other, sizeof *self);
    return 0;
}
// One step of the iteration: takes the previous index i and returns i + 1 with cell i. A control
// value of 0 gives 1 and the first cell, so the index a script sees here is one higher than the
// one score_at takes. Returning no values ends the loop.
int table_entries_step(lua_State* L) {
    Component728* self = table_self(L);
    const auto i = lua_check_int32(L, 2);
    const int32_t n = self->count < 0 ? 0 : (self->count > Component728::kCells ? Component728::kCells : self->count);
    if (i < 0 || i >= n) return 0;
    lua_pushinteger(L, i + 1);
    g_cell_score_class.descriptor.push(L, &g_cell_score_class.descriptor, &self->cells[i]);
    return 2;
}
int table_entries(lua_State* L) {
    // Called only for its argument check, so a wrong object fails here and not at the first step
    // of the loop.
    table_self(L);
    return lua_index_iteration(L, table_entries_step);
}
int table_clear_scores(lua_State* L) {
    Component728* self = table_self(L);
    const int32_t n = self->count < 0 ? 0 : (self->count > Component728::kCells ? Component728::kCells : self->count);
    // The weights and columns stay. Clearing valid is what makes cell_score_kernel score these
    // cells again when this table is its current input, since it copies valid cells forward.
    for (int32_t i = 0; i < n; ++i) self->cells[i].score = 0, self->cells[i].valid = 0;
    return 0;
}
int table_score_at(lua_State* L) {
    Component728* self = table_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // luaL_argerror does not return, so the read below stays within the 36 cells. The valid flag
    // is not consulted: a cleared cell reads as 0, the same as a cell that scored 0.
    if (i < 0 || i >= Component728::kCells) luaL_argerror(L, 2, "cell index 0 to 35 expected");
    lua_pushinteger(L, self->cells[i].score);
    return 1;
}
int table_build_choices(lua_State* L) {
    Component728* self = table_self(L);
    const auto* config = static_cast<const ChoiceConfig*>(LuaBinding::to_native(L, &g_choice_config_class.descriptor, 2, nullptr));
    // The script's generator does not advance here, because build_choices draws styles from clock
    // seeds. Repeating a generator state therefore does not repeat the styles.
    LuaBinding::to_native(L, &g_lcg31_class.descriptor, 3, nullptr);  // must be a generator; not used
    LuaClassDescriptor* d = &g_choice_list_class.descriptor;
    // The new list is left on the Lua stack and becomes the result. build_choices initialises it
    // again before filling it, so the entries come from this table alone.
    auto* list = static_cast<ChoiceList*>(d->new_instance(L, d, sizeof(ChoiceList), 0));
    build_choices(*self, *config, *list);
    return 1;
}
void table_members(LuaClassBuilder& b) {
    b.field("columns", &Component728::columns);
    // Static, like the other name arrays here, so the strings outlive this call.
    static const char* const kAreas[9] = {"area_weight_0", "area_weight_1", "area_weight_2",
                                          "area_weight_3", "area_weight_4", "area_weight_5",
                                          "area_weight_6", "area_weight_7", "area_weight_8"};
    for (int a = 0; a < 9; ++a) b.add_float_field(kAreas[a], static_cast<int32_t>(offsetof(Component728, area_weights)) + 4 * a);
    static const char* const kBands[4] = {"band_weight_0", "band_weight_1", "band_weight_2", "band_weight_3"};
    for (int k = 0; k < 4; ++k) b.add_float_field(kBands[k], static_cast<int32_t>(offsetof(Component728, band_weights)) + 4 * k);
    // style_weight_<band>_<style>: stored in reverse style order within each band.
    static char names[4][5][20];
    for (int band = 0; band < 4; ++band)
        for (int style = 0; style < 5; ++style) {
            // The longest name, such as style_weight_3_4, has 16 characters and fits the 20-byte
            // slot with its terminator.
            std::snprintf(names[band][style], sizeof names[band][style], "style_weight_%d_%d", band, style);
            // Band 1, style 0 maps to float 5 + 4 - 0 = 9 of the block, which is
            // style_weights[1][4]. build_choices reads the same slot for style 0, so the two index
            // formulas must change together.
            b.add_float_field(names[band][style],
                              static_cast<int32_t>(offsetof(Component728, style_weights)) + 4 * (5 * band + 4 - style));
        }
}
const LuaMethod kTableMethods[] = {{"assign", table_assign},           {"entries", table_entries},
                                   {"clear_scores", table_clear_scores}, {"score_at", table_score_at},
                                   {"build_choices", table_build_choices}};
// entries pushes CellScore objects and build_choices checks for a generator, so the table's
// methods depend on both classes.
LuaBoundClass* const kTablePrerequisites[] = {&g_cell_score_class, &g_lcg31_class};
const LuaClassSpec kComponent728Spec{.name = "Component728",
                                     .bound = &g_component728_class,
                                     .alignment = 4,
                                     .size_of = lua_size_of<Component728>,
                                     .construct = table_construct,
                                     .init_default = table_default,
                                     .value_size = sizeof(Component728),
                                     .methods = kTableMethods,
                                     .members = table_members,
                                     .prerequisites = kTablePrerequisites,
                                     .size_method = true};

// ChoiceConfig.
void config_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Until load has run, each column means area 0, each row means band 0, and the ranges and
    // intervals are empty.
    std::memset(object, 0, sizeof(ChoiceConfig));
}
// table[key] for a key pushed as an enumeration value; a script error when it is not a table.
void get_by_enum(lua_State* L, int table, LuaBoundClass& e, int32_t value, const char* what) {
    // The key is pushed as an enumeration value, so the script's table must be keyed by those
    // values. The table argument has to be an absolute index because this push shifts relative
    // ones. The value found stays on the stack for the caller to pop.
    LuaBinding::push_enum_value(L, &e.descriptor, value);
    lua_gettable(L, table);
    if (!lua_istable(L, -1)) luaL_error(L, "%s: a table is required", what);
}
float number_field(lua_State* L, int table, const char* key) {
    // A relative index such as -1 works here because lua_getfield resolves it before pushing the
    // value. A missing or non-numeric field raises a script error.
    lua_getfield(L, table, key);
    const float v = static_cast<float>(luaL_checknumber(L, -1));
    lua_pop(L, 1);
    return v;
}
// The length of a list: its length function's result for a userdata that has one, else its raw
// length. A missing list or one longer than `limit` is a script error.
int32_t list_length(lua_State* L, int list, int32_t limit, const char* what) {
    int32_t n = 0;
    // luaL_getmetafield pushes the length function only when it finds one, so the call below finds
    // the function and its argument in place. A userdata without one is not a table either and
    // ends in the error branch.
    if (lua_isuserdata(L, list) && luaL_getmetafield(L, list, "__len")) {
        lua_pushvalue(L, list);
        lua_call(L, 1, 1);
        n = static_cast<int32_t>(lua_number_to_integer(L, what, lua_tonumber(L, -1), 0, limit));
        lua_pop(L, 1);
    } else if (lua_istable(L, list)) {
        n = static_cast<int32_t>(lua_objlen(L, list));
    } else {
        luaL_error(L, "%s: a list is required", what);
    }
    // This bound protects the fixed arrays in config_load, which writes one slot per element
    // without a check of its own.
    if (n < 0 || n > limit) luaL_error(L, "%s: at most %d elements", what, limit);
    return n;
}
int config_load(lua_State* L) {
    auto* c = static_cast<ChoiceConfig*>(LuaBinding::to_native(L, &g_choice_config_class.descriptor, 1, nullptr));
    luaL_checktype(L, 2, LUA_TTABLE);
    luaL_checktype(L, 3, LUA_TTABLE);
    luaL_checktype(L, 4, LUA_TTABLE);
    // Starting from the current values means a list shorter than its limit replaces only its first
    // slots: an area_list of three elements leaves columns 3 to 7 as they were. A script error on
    // the way leaves the stored configuration untouched.
    ChoiceConfig next = *c;  // stored only when everything read
    for (int32_t a = 0; a <= 8; ++a) {
        get_by_enum(L, 2, g_area_code_enum, a, "area table");
        next.area_ranges[a][0] = number_field(L, -1, "from");
        next.area_ranges[a][1] = number_field(L, -1, "to");
        lua_pop(L, 1);
    }
    for (int32_t v = 0; v <= 1; ++v) {
        get_by_enum(L, 3, g_variant_code_enum, v, "band table");
        // The absolute index is needed because the loop pushes a key before each lookup.
        const int t = lua_gettop(L);
        float s = 0.0f;
        for (int32_t b = 0; b <= 3; ++b) {
            LuaBinding::push_enum_value(L, &g_band_code_enum.descriptor, b);
            lua_gettable(L, t);
            const float w = static_cast<float>(luaL_checknumber(L, -1));
            lua_pop(L, 1);
            // Scripts give the width of each band, and the intervals are laid end to end from 0.
            // Widths 10, 20, 15 and 5 become (0, 10), (10, 30), (30, 45) and (45, 50). The sum
            // restarts for each variant.
            next.band_intervals[v][b][0] = s;
            next.band_intervals[v][b][1] = s + w;
            s += w;
        }
        lua_pop(L, 1);
    }
    // The limits equal the lengths of the arrays in ChoiceConfig, and the order of the rows
    // decides which k branch below stores the elements.
    struct ListSpec {
        const char* key;
        int32_t limit;
    } const lists[] = {{"area_list", 8}, {"band_list", 8}, {"style_values", 30}};
    for (int k = 0; k < 3; ++k) {
        lua_getfield(L, 4, lists[k].key);
        const int list = lua_gettop(L);
        const int32_t n = list_length(L, list, lists[k].limit, lists[k].key);
        for (int32_t i = 1; i <= n; ++i) {
            lua_pushinteger(L, i);
            // A lookup that honours metamethods, so a userdata list with its own indexing works as
            // well as a plain table. Lua positions start at 1 and the arrays at 0, hence i - 1
            // when storing.
            lua_gettable(L, list);
            const int element = lua_gettop(L);
            if (k == 0) next.area_list[i - 1] = enum_or_int_arg(L, element, g_area_code_enum, 9, "area code expected");
            if (k == 1) next.band_list[i - 1] = static_cast<uint8_t>(enum_or_int_arg(L, element, g_band_code_enum, 4, "band code expected"));
            if (k == 2) next.style_values[i - 1] = static_cast<float>(luaL_checknumber(L, element));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    *c = next;
    return 0;
}
const LuaMethod kConfigMethods[] = {{"load", lua_writes<config_load>}};
LuaBoundClass* const kConfigPrerequisites[] = {&g_area_code_enum, &g_band_code_enum, &g_variant_code_enum,
                                               &g_style_code_enum};
const LuaClassSpec kChoiceConfigSpec{.name = "ChoiceConfig",
                                     .bound = &g_choice_config_class,
                                     .alignment = 4,
                                     .size_of = lua_size_of<ChoiceConfig>,
                                     .construct = config_construct,
                                     .methods = kConfigMethods,
                                     .prerequisites = kConfigPrerequisites,
                                     .size_method = true};

// ChoiceList.
ChoiceList* list_self(lua_State* L) { return lua_self<ChoiceList>(L, g_choice_list_class); }
// Returns a reference into the script's own generator object, so draws made by prune_by_pairs and
// pick advance the state the script goes on using.
int32_t& generator_arg(lua_State* L, int arg) {
    return lua_out_native<Lcg31>(L, g_lcg31_class, arg)->state;
}
void list_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<ChoiceList*>(object)->init();
}
// Entries own nothing, so emptying the list is enough.
void list_destruct(LuaClassDescriptor*, void* object) { static_cast<ChoiceList*>(object)->count = 0; }
int list_sort(lua_State* L) {
    list_self(L)->sort_by_weight();
    return 0;
}
int list_max_weight(lua_State* L) {
    lua_pushnumber(L, list_self(L)->max_weight());
    return 1;
}
int list_prune(lua_State* L) {
    ChoiceList* list = list_self(L);
    auto* stats = static_cast<PairStats*>(LuaBinding::to_native(L, &g_pair_stats_class.descriptor, 2, nullptr));
    int32_t& state = generator_arg(L, 3);
    // The pair's two bytes come from arguments 4 and 5, in that order, and select which pair list
    // thins the choices.
    const PairKey key{pair_byte_arg(L, 4), pair_byte_arg(L, 5)};
    const auto min_weight = static_cast<float>(luaL_checknumber(L, 6));
    const auto ratio_a = static_cast<float>(luaL_checknumber(L, 7));
    const auto ratio_b = static_cast<float>(luaL_checknumber(L, 8));
    // The arguments are all read before this call, so a bad one leaves the list and generator
    // unchanged. When the lookup gives null, prune_by_pairs returns at once without stepping the
    // generator.
    prune_by_pairs(*list, stats->pair_lists.find_value(key), state, min_weight, ratio_a, ratio_b);
    return 0;
}
// accumulate(config, grid, entity table, variant, scale, [entity], factor, cap)
int list_accumulate(lua_State* L) {
    ChoiceList* list = list_self(L);
    const auto* config = static_cast<const ChoiceConfig*>(LuaBinding::to_native(L, &g_choice_config_class.descriptor, 2, nullptr));
    const auto* grid = static_cast<const QuantizedGrid*>(LuaBinding::to_native(L, &g_quantized_grid_class.descriptor, 3, nullptr));
    const auto* entities = static_cast<const ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, 4, nullptr));
    refuse_job_held_table(L, entities, JobValueUse::kRead);  // its elements are read
    const int32_t variant = enum_or_int_arg(L, 5, g_variant_code_enum, 2, "variant code expected");
    const auto scale = lua_check_int32(L, 6);
    const uint8_t entity = pair_byte_arg(L, 7);
    const auto factor = static_cast<float>(luaL_checknumber(L, 8));
    const auto cap = static_cast<float>(luaL_checknumber(L, 9));
    // The weights are added to and not replaced, so calling accumulate several times with
    // different grids or factors sums their contributions.
    accumulate_choices(*list, *config, *grid, entities, variant, scale, entity, factor, cap);
    return 0;
}
int list_remove_band(lua_State* L) {
    ChoiceList* list = list_self(L);
    // Other entries keep their order, and the list never becomes empty this way, so a later pick
    // still has something to draw from.
    list->remove_band(static_cast<uint8_t>(enum_or_int_arg(L, 2, g_band_code_enum, 4, "band code expected")));
    return 0;
}
int list_remove_choice(lua_State* L) {
    ChoiceList* list = list_self(L);
    const int32_t area = enum_or_int_arg(L, 2, g_area_code_enum, 9, "area code expected");
    list->remove_choice(area, static_cast<uint8_t>(enum_or_int_arg(L, 3, g_band_code_enum, 4, "band code expected")));
    return 0;
}
int list_pick(lua_State* L) {
    const ChoiceList* list = list_self(L);
    const Choice* c = list->pick(generator_arg(L, 2));
    // An empty list gives nil to the script, though its generator has still advanced by two steps.
    if (!c) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, 0, 4);
    // Codes are returned as enumeration values, the same kind of key config_load uses for its area
    // table. The result is a separate Lua table, so later changes to the list do not reach it.
    LuaBinding::push_enum_value(L, &g_area_code_enum.descriptor, c->area);
    lua_setfield(L, -2, "area");
    LuaBinding::push_enum_value(L, &g_band_code_enum.descriptor, c->band);
    lua_setfield(L, -2, "band");
    LuaBinding::push_enum_value(L, &g_style_code_enum.descriptor, c->style);
    lua_setfield(L, -2, "style");
    lua_pushnumber(L, c->weight);
    lua_setfield(L, -2, "weight");
    return 1;
}
int list_count(lua_State* L) {
    // size() clamps the stored count to 0 to 36, so scripts see the same length the list
    // operations use.
    lua_pushinteger(L, list_self(L)->size());
    return 1;
}
const LuaMethod kListMethods[] = {{"sort_by_weight", list_sort},    {"max_weight", list_max_weight},
                                  {"prune_by_pairs", list_prune},   {"accumulate", list_accumulate},
                                  {"remove_band", list_remove_band},
                                  {"remove_choice", list_remove_choice}, {"pick", list_pick}};
const LuaProperty kListProperties[] = {{"count", list_count, nullptr}};
LuaBoundClass* const kListPrerequisites[] = {&g_area_code_enum,      &g_band_code_enum,    &g_style_code_enum,
                                             &g_variant_code_enum,   &g_lcg31_class,       &g_quantized_grid_class,
                                             &g_component_table_class};
const LuaClassSpec kChoiceListSpec{.name = "ChoiceList",
                                   .bound = &g_choice_list_class,
                                   .alignment = 4,
                                   .size_of = lua_size_of<ChoiceList>,
                                   .construct = list_construct,
                                   .destruct = list_destruct,
                                   .methods = kListMethods,
                                   .properties = kListProperties,
                                   .prerequisites = kListPrerequisites,
                                   .size_method = true};

// Two registrations: the cell score, then the tables and choices.
LUA_REGISTER_CLASS(kChoiceConfigSpec);
LUA_REGISTER_CLASS(kChoiceListSpec);
// Comes after ChoiceConfig and ChoiceList, which build_choices takes and creates but
// kTablePrerequisites does not name.
LUA_REGISTER_CLASS(kComponent728Spec);

}  // namespace
