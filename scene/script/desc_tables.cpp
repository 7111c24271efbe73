// Description records as nested script tables. Keys are the record's field names; the part
// variant lists are {1, 2, 3} arrays, each colour set an array of three colour tables with the
// components under the one-character component keys; the composed names are written for scripts
// and ignored on reading; the four dirty flags are read only (missing means 0).
#include <cstring>

#include "game/records/graphs/interactive_desc_script.h"
#include "scene/records/interactive_desc.h"
#include "scene/records/part_keys.h"
#include "scene/script/asset_tables.h"
#include "script/binding/value_classes.h"

extern LuaBoundClass g_quat_transform_class;

namespace {

// Index s names the key of colour_sets[s]; writing and reading share this table, so both agree on
// which set is which.
const char* const kSetKeys[4] = {"colour_set_0", "colour_set_1", "colour_set_2", "colour_set_3"};

// t has to be an absolute stack index: the value is pushed before lua_setfield runs, which would
// shift a relative index by one. lua_setfield pops the value, so the stack ends as deep as it
// began.
void set_int(lua_State* L, int t, const char* k, int32_t v) {
    lua_pushinteger(L, v);
    lua_setfield(L, t, k);
}
void set_enum(lua_State* L, int t, const char* k, LuaBoundClass& e, int32_t v) {
    LuaBinding::push_enum_value(L, &e.descriptor, v);
    lua_setfield(L, t, k);
}
// Takes over the caller's reference to name. lua_pushlstring copies the text into Lua first; only
// then may the reference be dropped, since the release can free the text.
void set_name(lua_State* L, int t, const char* k, NameHandle* name) {
    lua_pushlstring(L, name->c_str(), name->length());
    name_release(name);
    lua_setfield(L, t, k);
}
void set_vector(lua_State* L, int t, const char* k, const float v[4]) {
    float copy[4];
    std::memcpy(copy, v, 16);
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, copy);
    lua_setfield(L, t, k);
}

// Builds the result at absolute index t and points out at it, so out is valid only while the
// caller leaves that stack slot in place. With variant set, the table gains fitting_name and lacks
// fitting_style and param_e.
void write(const InteractiveObjectDesc& d, LuaTableRef& out, bool variant) {
    lua_State* L = script_calling_state();
    lua_createtable(L, 0, 10);
    const int t = lua_gettop(L);
    out.state = L;
    out.index = t;
    // The two int arrays and the four colour arrays stay above the result until the caller
    // resets the stack.
    int arrays[6];
    for (int& a : arrays) {
        lua_createtable(L, 0, 10);
        // arrays[0] and arrays[1] take the part variants, arrays[2] to arrays[5] the colour sets 0
        // to 3. The indices are absolute, so later pushes do not disturb them.
        a = lua_gettop(L);
    }
    for (int i = 0; i < 3; ++i) {
        lua_pushinteger(L, d.part_variant[i]);
        lua_rawseti(L, arrays[0], i + 1);
        lua_pushinteger(L, d.part_variant_b[i]);
        lua_rawseti(L, arrays[1], i + 1);
    }
    NameHandle* const components[3] = {g_colour_key_red, g_colour_key_green, g_colour_key_blue};
    for (int j = 0; j < 3; ++j)
        for (int s = 0; s < 4; ++s) {
            // One table per colour: each component value is pushed on top of it, which is why
            // lua_setfield addresses it as -2. lua_rawseti then pops the finished table into its
            // set; s = 1, j = 2 goes to arrays[3] as element 3.
            lua_createtable(L, 0, 3);
            for (int k = 0; k < 3; ++k) {
                lua_pushinteger(L, d.colour_sets[s][j][k]);
                lua_setfield(L, -2, components[k]->c_str());
            }
            lua_rawseti(L, arrays[2 + s], j + 1);
        }
    // lua_setfield pops what it stores, so a copy is pushed and the array itself keeps its stack
    // slot.
    lua_pushvalue(L, arrays[0]);
    lua_setfield(L, t, "part_variant");
    lua_pushvalue(L, arrays[1]);
    lua_setfield(L, t, "part_variant_b");
    for (int s = 0; s < 4; ++s) {
        lua_pushvalue(L, arrays[2 + s]);
        lua_setfield(L, t, kSetKeys[s]);
    }
    set_int(L, t, "link_index", d.link_index);
    set_int(L, t, "part_count", d.part_count);
    set_int(L, t, "key_number_b", d.key_number_b);
    set_int(L, t, "param_b", d.param_b);
    set_enum(L, t, "mode", g_desc_mode_enum, d.mode);
    set_name(L, t, "mode_name", interactive_compose_mode_name(d.mode, d.variant));
    // Scripts see this index one higher than the record holds it: -1 is written as 0 and 4 as 5.
    // from_script_table subtracts the 1 again.
    set_int(L, t, "param_index", d.param_index + 1);
    set_enum(L, t, "kind", g_desc_kind_enum, d.kind);
    set_name(L, t, "kind_name", interactive_compose_name(d.kind, d.variant));
    set_enum(L, t, "extra_kind", g_desc_extra_enum, d.extra_kind);
    set_enum(L, t, "attachment_kind", g_desc_attachment_enum, d.attachment_kind);
    set_int(L, t, "attachment_variant", d.attachment_variant);
    set_name(L, t, "attachment_name", interactive_compose_attachment_name(d.attachment_kind, d.variant));
    set_enum(L, t, "fitting_kind", g_desc_fitting_enum, d.fitting_kind);
    if (variant) set_name(L, t, "fitting_name", interactive_compose_fitting_name(d.fitting_kind, d.variant));
    set_int(L, t, "param_d", d.param_d);
    if (!variant) {
        set_enum(L, t, "fitting_style", g_desc_fitting_enum, d.fitting_style);
        set_int(L, t, "param_e", d.param_e);
    }
    set_enum(L, t, "variant", g_desc_variant_enum, d.variant);
    set_int(L, t, "param_a", d.param_a);
    set_enum(L, t, "finish_kind", g_desc_finish_enum, d.finish_kind);
    set_name(L, t, "finish_name", interactive_part_name(d.finish_kind));
    set_int(L, t, "step_count", d.step_count);
    set_vector(L, t, "aux_offset", d.aux_offset);
    set_vector(L, t, "step_offset", d.step_offset);
    set_vector(L, t, "base_offset", d.base_offset);
    QuatTransform first = d.transforms[0];
    g_quat_transform_class.descriptor.push(L, &g_quat_transform_class.descriptor, &first);
    lua_setfield(L, t, "transform");
    set_int(L, t, "slot_index", d.slot_index);
}

// Each scalar key keeps the field when it is missing (so the variant writer's table, which lacks
// fitting_style and param_e, reads back).
bool present(const LuaTableRef& t, const char* k) {
    // lua_getfield honours an __index metamethod, so a key supplied by a metatable counts as
    // present. Only nil means missing: 0 and false are present.
    lua_getfield(t.state, t.index, k);
    const bool p = !lua_isnil(t.state, -1);
    lua_pop(t.state, 1);
    return p;
}
// The check has to come first because table_integer_field requires its key. A key that is present
// with a wrong type is still a script error.
void read_int(const LuaTableRef& t, const char* k, int32_t& out) {
    if (present(t, k)) out = table_integer_field(t, k);
}
// count is an exclusive bound: 4 admits the values 0 to 3, and anything else raises a script
// error.
void read_enum(const LuaTableRef& t, const char* k, LuaBoundClass& e, int32_t count, int32_t& out) {
    if (present(t, k)) out = table_enum_field(t, k, e, count);
}
// out is untyped, so the caller must pair class c with a field of that class's native layout. A
// missing key leaves the field as it was.
void read_value(const LuaTableRef& t, const char* k, LuaBoundClass& c, void* out) {
    lua_State* L = t.state;
    lua_getfield(L, t.index, k);
    if (!lua_isnil(L, -1)) c.descriptor.to_native(L, &c.descriptor, lua_gettop(L), out);
    lua_pop(L, 1);
}

// Entries of a colour table: its length when it has an array part, else its named components
// (a table with the three named components counts as three).
int32_t colour_entries(lua_State* L, int index) {
    LuaStackRef ref{L, index};
    const int32_t n = ref.length();
    if (n > 0) return n < 3 ? n : 3;
    int32_t named = 0;
    NameHandle* const components[3] = {g_colour_key_red, g_colour_key_green, g_colour_key_blue};
    for (NameHandle* c : components) {
        lua_getfield(L, index, c->c_str());
        // Counting stops at the first missing component, so with red and blue but no green the
        // result is 1 and blue is not read.
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        lua_pop(L, 1);
        ++named;
    }
    return named;
}

}  // namespace

void InteractiveObjectDesc::to_script_table(const InteractiveObjectDesc& desc, LuaTableRef& out) { write(desc, out, false); }
void InteractiveObjectDesc::to_script_table_with_fitting_name(const InteractiveObjectDesc& desc, LuaTableRef& out) {
    write(desc, out, true);
}

// Updates d in place: a missing key keeps the field's value, except for the dirty flags, which
// become 0. Fields are written as they are read, so a script error part way leaves the earlier
// ones changed.
void InteractiveObjectDesc::from_script_table(InteractiveObjectDesc& d, const LuaTableRef& table) {
    lua_State* L = table.state;
    const int top = lua_gettop(L);
    // Int arrays: at most three entries.
    const char* const arrays[2] = {"part_variant", "part_variant_b"};
    int32_t* const targets[2] = {d.part_variant, d.part_variant_b};
    for (int a = 0; a < 2; ++a) {
        if (!present(table, arrays[a])) continue;
        const LuaTableRef list = push_table_field(table, arrays[a]);
        LuaStackRef ref{L, list.index};
        const int32_t n = ref.length();
        // A shorter list changes only the elements it has: {7} sets element 0 and leaves elements
        // 1 and 2.
        for (int32_t i = 1; i <= n && i <= 3; ++i) {
            lua_rawgeti(L, list.index, i);
            // Tests the Lua type itself, so a numeric string such as "3" is refused too.
            // luaL_error does not return.
            if (lua_type(L, -1) != LUA_TNUMBER) luaL_error(L, "%s: integer expected, got %s", arrays[a], luaL_typename(L, -1));
            targets[a][i - 1] = lua_to_int32(L, -1, arrays[a]);
            lua_pop(L, 1);
        }
        lua_settop(L, top);
    }
    // Colours: as many as set 0's array holds (at most three), each with as many components as
    // set 0's colour table counts.
    bool have_sets = true;
    // The four sets are taken together or not at all: one missing key leaves every colour in d
    // unchanged.
    for (const char* k : kSetKeys) have_sets = have_sets && present(table, k);
    if (have_sets) {
        LuaTableRef sets[4];
        for (int s = 0; s < 4; ++s) sets[s] = push_table_field(table, kSetKeys[s]);
        LuaStackRef set0{L, sets[0].index};
        const int32_t colours = set0.length();
        NameHandle* const components[3] = {g_colour_key_red, g_colour_key_green, g_colour_key_blue};
        for (int32_t j = 1; j <= colours && j <= 3; ++j) {
            LuaTableRef entries[4];
            for (int s = 0; s < 4; ++s) entries[s] = push_table_index(sets[s], j, kSetKeys[s]);
            const int32_t n = colour_entries(L, entries[0].index);
            // Components are fetched by key even when n came from an array length. Only the low
            // byte is stored, so 300 becomes 44.
            for (int32_t k = 0; k < n; ++k)
                for (int s = 0; s < 4; ++s)
                    d.colour_sets[s][j - 1][k] = table_low_byte_field(entries[s], components[k]->c_str());
            // Drops this round's four colour tables but keeps the four sets, which the next j
            // still needs.
            lua_settop(L, sets[3].index);
        }
        lua_settop(L, top);
    }
    read_int(table, "part_count", d.part_count);
    read_int(table, "key_number_b", d.key_number_b);
    read_enum(table, "mode", g_desc_mode_enum, 2, d.mode);
    read_enum(table, "kind", g_desc_kind_enum, 6, d.kind);
    read_enum(table, "variant", g_desc_variant_enum, 3, d.variant);
    read_enum(table, "extra_kind", g_desc_extra_enum, 3, d.extra_kind);
    read_enum(table, "attachment_kind", g_desc_attachment_enum, 5, d.attachment_kind);
    read_enum(table, "fitting_kind", g_desc_fitting_enum, 4, d.fitting_kind);
    read_int(table, "param_d", d.param_d);
    read_enum(table, "fitting_style", g_desc_fitting_enum, 4, d.fitting_style);
    read_int(table, "param_e", d.param_e);
    read_enum(table, "finish_kind", g_desc_finish_enum, 4, d.finish_kind);
    read_int(table, "link_index", d.link_index);
    read_int(table, "attachment_variant", d.attachment_variant);
    read_int(table, "param_a", d.param_a);
    read_int(table, "param_b", d.param_b);
    // Stored as the value - 1, so the value starts one above the int range's floor.
    if (present(table, "param_index")) d.param_index = table_integer_field(table, "param_index", INT32_MIN + 1) - 1;
    read_int(table, "step_count", d.step_count);
    read_value(table, "step_offset", g_float4_value_class, d.step_offset);
    read_value(table, "base_offset", g_float4_value_class, d.base_offset);
    read_value(table, "transform", g_quat_transform_class, &d.transforms[0]);
    const char* const flags[4] = {"dirty_0", "dirty_1", "dirty_2", "dirty_3"};
    for (int k = 0; k < 4; ++k) {
        // Cleared first because script_read_bool_field leaves its output unchanged when the key is
        // missing; otherwise an old flag would survive.
        d.dirty[k] = 0;
        script_read_bool_field(table, flags[k], &d.dirty[k]);
    }
    lua_settop(L, top);
}
