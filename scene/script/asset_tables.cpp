// The asset context's script-table readers: name lists, resource lists, level tables, item
// entries, the style record and the group templates. Every table is walked by the engine's pairs
// protocol (a __pairs metamethod is honoured); a value of the wrong type raises a script error
// naming what was expected, and entries appended before it stay.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/records/graphs/interactive_desc_script.h"
#include "game/records/graphs/setup_graph_script.h"
#include "render/model_loader.h"
#include "render/resource_registry.h"
#include "scene/objects/record_accessors.h"
#include "scene/script/asset_tables.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/heap.h"
#include "script/binding/quat_math.h"
#include "script/binding/value_classes.h"

namespace {

// The tables a graph's assets are read from are the script's, of any length: a block they need that
// cannot be had, even after a full collection has given back what dropped values held, is a script
// error refusing the graph (the context being built is released as the error unwinds). Room is made
// before anything that would have to be let go again is taken.
[[noreturn]] void refuse(lua_State* L, const char* what) {
    luaL_error(L, "SetupWorkspace: not enough memory for %s", what);
    std::abort();  // luaL_error does not return
}

// Returns raw storage and does not return on failure, so callers construct in the block without a
// null test.
void* heap_block(lua_State* L, size_t bytes, const char* what) {
    void* p = engine_heap().allocate(bytes);
    if (!p) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        p = engine_heap().allocate(bytes);
    }
    if (!p) refuse(L, what);
    return p;
}

template <typename T>
T* heap_new(lua_State* L, const char* what) {
    return new (heap_block(L, sizeof(T), what)) T();
}

// Room in `array` for one more element, grown as an insertion would grow it.
template <typename Array>
void make_room(lua_State* L, Array& array, const char* what) {
    // A negative grow step doubles the capacity (0, 1, 2, 4, 8) and a positive one adds itself. A
    // step of 0 means the array does not grow, so the function returns even when it is full.
    if (array.count < array.capacity || array.grow_step == 0) return;
    const int32_t n = array.grow_step < 0 ? (array.capacity > 0 ? array.capacity * 2 : 1) : array.capacity + array.grow_step;
    if (array.reserve(n)) return;
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (!array.reserve(n)) refuse(L, what);
}

// Appends to a list that make_room has given room.
void append(DynArray8& list, void* p) {
    // Running out of room here means a caller left out make_room, which is a programming error and
    // not a script error.
    if (!list.push(p)) fatal_error("asset tables: a list without room for an entry");
}

// The interned text of a string value (a number is taken as its text; the value at `index` is
// not a key, so converting it does not disturb a traversal).
NameHandle* name_value(lua_State* L, int index, const char* what) {
    // The caller owns the reference returned and must release it or store it in a list that does.
    if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER)
        luaL_error(L, "%s: string expected, got %s", what, luaL_typename(L, index));
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return StringPool::instance().intern(s, static_cast<uint32_t>(n));
}

int32_t integer_value(lua_State* L, int index, const char* what, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
    // The type test is strict: a string of digits such as "12" is refused, although Lua itself
    // would convert it.
    if (lua_type(L, index) != LUA_TNUMBER) luaL_error(L, "%s: integer expected, got %s", what, luaL_typename(L, index));
    return lua_to_int32(L, index, what, lo, hi);
}

// Style textures are the registry's named textures, the kind a material slot can hold.
StyleTexture* acquire_resource(ResourceRegistry* registry, NameHandle* name) {
    return StyleTexture::acquire(registry, name->c_str());
}

}  // namespace

// ---- field readers ----

bool script_read_bool_field(const LuaTableRef& t, const char* k, uint8_t* out) {
    lua_State* L = t.state;
    lua_getfield(L, t.index, k);
    // A missing field leaves *out as the caller set it, so defaults go in before the call. Other
    // values follow Lua's truth rule, under which 0 and the empty string are true.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    *out = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    return true;
}

// A missing field raises an error here, so a caller with an optional byte has to test for it
// first.
void table_get_byte_field(const LuaTableRef& t, const char* k, uint8_t* out) { *out = table_low_byte_field(t, k); }

uint8_t table_low_byte_field(const LuaTableRef& t, const char* k) {
    lua_State* L = t.state;
    lua_getfield(L, t.index, k);
    if (lua_type(L, -1) != LUA_TNUMBER) luaL_error(L, "%s: integer expected, got %s", k, luaL_typename(L, -1));
    // Any integer keeps its low byte (300 is 44); what no 64-bit integer holds has none.
    const auto v = static_cast<uint8_t>(lua_number_to_integer(L, k, lua_tonumber(L, -1)));
    lua_pop(L, 1);
    return v;
}

bool table_get_name_field(const LuaTableRef& t, const char* k, NameHandle** out) {
    lua_State* L = t.state;
    lua_getfield(L, t.index, k);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    // Stricter than name_value, which would also take a number.
    if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "%s: string expected, got %s", k, luaL_typename(L, -1));
    NameHandle* name = name_value(L, -1, k);
    // The old handle is let go only once the new one exists. After a nil field or a script error
    // *out therefore still holds its former reference. On entry it must be null or an owned
    // handle, not uninitialised.
    name_release(*out);
    *out = name;
    lua_pop(L, 1);
    return true;
}

void table_get_ref_field(const LuaTableRef& t, const char* k, int32_t* ref) {
    // The value -1 stands for no reference. The old reference is dropped and the field reset
    // before the lookup, so a script error in the lookup cannot lead to a second unref, and a nil
    // field ends with -1.
    if (*ref != -1) {
        luaL_unref(t.state, LUA_REGISTRYINDEX, *ref);
        *ref = -1;
    }
    lua_getfield(t.state, t.index, k);
    if (lua_isnil(t.state, -1)) {
        lua_pop(t.state, 1);
        return;
    }
    *ref = luaL_ref(t.state, LUA_REGISTRYINDEX);
}

// A nil field fails the type test in integer_value, so integer fields read this way are mandatory.
int32_t table_integer_field(const LuaTableRef& t, const char* k, int32_t lo, int32_t hi) {
    lua_State* L = t.state;
    lua_getfield(L, t.index, k);
    const int32_t v = integer_value(L, -1, k, lo, hi);
    lua_pop(L, 1);
    return v;
}

float table_number_field(const LuaTableRef& t, const char* k) {
    lua_State* L = t.state;
    lua_getfield(L, t.index, k);
    if (lua_type(L, -1) != LUA_TNUMBER) luaL_error(L, "%s: number expected, got %s", k, luaL_typename(L, -1));
    const float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

// The table stays on the Lua stack and the result holds its absolute index. It is valid until the
// caller pops it or resets the stack top.
LuaTableRef push_table_field(const LuaTableRef& t, const char* k) {
    lua_State* L = t.state;
    lua_getfield(L, t.index, k);
    if (!lua_istable(L, -1)) luaL_error(L, "%s: table expected, got %s", k, luaL_typename(L, -1));
    LuaTableRef r;
    r.state = L;
    r.index = lua_gettop(L);
    return r;
}

LuaTableRef push_table_index(const LuaTableRef& t, int32_t i, const char* what) {
    lua_State* L = t.state;
    // A raw read, so an __index metamethod is not consulted for list elements, unlike the named
    // fields read with lua_getfield.
    lua_rawgeti(L, t.index, i);
    if (!lua_istable(L, -1)) luaL_error(L, "%s[%d]: table expected, got %s", what, static_cast<int>(i), luaL_typename(L, -1));
    LuaTableRef r;
    r.state = L;
    r.index = lua_gettop(L);
    return r;
}

// Accepts a plain number or a value that the enum class converts. Both routes meet the same range
// check, so the result can index a table of count entries: a count of 6 admits 0 to 5.
int32_t enum_field_value(lua_State* L, int index, LuaBoundClass& e, int32_t count, const char* what) {
    int32_t v = 0;
    if (lua_type(L, index) == LUA_TNUMBER) {
        v = lua_enum_number(L, index, 0, count - 1, -1);
    } else {
        e.descriptor.to_native(L, &e.descriptor, index, &v);
    }
    if (v < 0 || v >= count) luaL_error(L, "%s: a value from 0 to %d expected", what, static_cast<int>(count - 1));
    return v;
}

int32_t table_enum_field(const LuaTableRef& t, const char* k, LuaBoundClass& e, int32_t count) {
    lua_State* L = t.state;
    lua_getfield(L, t.index, k);
    // Nil is caught before the conversion so that the message says the field is missing.
    if (lua_isnil(L, -1)) luaL_error(L, "%s: missing", k);
    const int32_t v = enum_field_value(L, lua_gettop(L), e, count, k);
    lua_pop(L, 1);
    return v;
}

// ---- list readers ----

void InteractiveAssets::read_name_list(const LuaTableRef& t) {
    // Appends to the one shared name_list. Entries keep the order in which the walk visits them,
    // and repeated names are stored again.
    lua_for_each_pair(t.state, t.index, [&](int, int value) {
        make_room(t.state, name_list, "a name list");
        append(name_list, name_value(t.state, value, "name list entry"));
    });
}

// Flattens the nested lists: a list holding {a, b} and then {c} leaves a, b, c in name_list, with
// no mark of where one inner list ended.
void InteractiveAssets::read_name_lists(const LuaTableRef& t) {
    lua_State* L = t.state;
    lua_for_each_pair(L, t.index, [&](int, int value) {
        if (!lua_istable(L, value)) luaL_error(L, "name lists: table expected, got %s", luaL_typename(L, value));
        LuaTableRef inner;
        inner.state = L;
        inner.index = value;
        read_name_list(inner);
    });
}

// A key that is not a string is refused: converting it would change the key under the walk.
void InteractiveAssets::read_named_resources(ResourceRegistry* registry, const LuaTableRef& t, DynArray8& names,
                                             DynArray8& handles) {
    lua_State* L = t.state;
    lua_for_each_pair(L, t.index, [&](int key, int value) {
        if (lua_type(L, key) != LUA_TSTRING) luaL_error(L, "named resources: string key expected, got %s", luaL_typename(L, key));
        // The value's type is checked before anything is taken. Together with the key check above,
        // this means neither name_value call below can raise a type error while resource_name is
        // held.
        if (lua_type(L, value) != LUA_TSTRING && lua_type(L, value) != LUA_TNUMBER)
            luaL_error(L, "named resources: string expected, got %s", luaL_typename(L, value));
        // names and handles are parallel lists: entry i of one belongs to entry i of the other.
        // Room is made in both before either grows, so a refusal cannot leave them out of step.
        make_room(L, names, "the named resources");
        make_room(L, handles, "the named resources");
        NameHandle* resource_name = name_value(L, value, "named resource");
        append(names, name_value(L, key, "named resource key"));
        append(handles, acquire_resource(registry, resource_name));
        name_release(resource_name);
    });
}

void InteractiveAssets::read_resource_list(ResourceRegistry* registry, const LuaTableRef& t, DynArray8& handles) {
    lua_State* L = t.state;
    lua_for_each_pair(L, t.index, [&](int, int value) {
        make_room(L, handles, "a resource list");
        // The name is needed just for the lookup, so its reference is released as soon as the
        // texture has been acquired.
        NameHandle* name = name_value(L, value, "resource list entry");
        append(handles, acquire_resource(registry, name));
        name_release(name);
    });
}

void InteractiveAssets::read_level_list(const LuaTableRef& t, LevelList& list) {
    lua_State* L = t.state;
    lua_for_each_pair(L, t.index, [&](int, int value) {
        const int32_t level = integer_value(L, value, "level");
        // Negative levels are left out and the list closes up, so 3, -1, 5 is stored as 3, 5. The
        // return ends this entry's callback, not the walk.
        if (level < 0) return;
        make_room(L, list, "a level list");
        list.push(level);
    });
}

void InteractiveAssets::read_level_column(const LuaTableRef& t, LevelColumn& column) {
    lua_State* L = t.state;
    lua_for_each_pair(L, t.index, [&](int, int value) {
        if (!lua_istable(L, value)) luaL_error(L, "level list: table expected, got %s", luaL_typename(L, value));
        make_room(L, column, "a level column");
        // The list is created inside the column before its levels are read, so a script error
        // part-way leaves it owned by the column. The pointer stays good because the column itself
        // does not grow while the inner list is filled.
        auto* list = static_cast<LevelList*>(column.insert_at(column.count));
        // A step of -1 selects growth by doubling. An empty script list still takes its place in
        // the column, which keeps later positions right.
        list->init(-1);
        LuaTableRef inner;
        inner.state = L;
        inner.index = value;
        read_level_list(inner, *list);
    });
}

// Fills level_tables[k] three levels deep: the table holds columns, a column holds lists, and a
// list holds level numbers. The caller must pass k from 0 to 3.
void InteractiveAssets::read_level_table(int32_t k, const LuaTableRef& t) {
    lua_State* L = t.state;
    LevelTable& table = level_tables[k];
    lua_for_each_pair(L, t.index, [&](int, int value) {
        if (!lua_istable(L, value)) luaL_error(L, "level column: table expected, got %s", luaL_typename(L, value));
        make_room(L, table, "a level table");
        // As with the lists, the column is stored and initialised before it is read, so that
        // release finds a valid array after an error.
        auto* column = static_cast<LevelColumn*>(table.insert_at(table.count));
        column->init(-1);
        LuaTableRef inner;
        inner.state = L;
        inner.index = value;
        read_level_column(inner, *column);
    });
}

// ---- entries ----

namespace {
const char* const kItemColourKeys[4] = {"colour_0", "colour_1", "colour_2", "colour_3"};
const char* const kComponentKeys[3] = {"r", "g", "b"};

void read_colour(const LuaTableRef& t, uint8_t out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = table_low_byte_field(t, kComponentKeys[c]);
}
}  // namespace

void InteractiveAssets::read_item_entry(lua_State* L, int index) {
    LuaTableRef t;
    t.state = L;
    // The index is made absolute because the pushes below would shift what a negative index refers
    // to.
    t.index = lua_absindex_compat(L, index);
    if (!lua_istable(L, t.index)) luaL_error(L, "item entry: table expected, got %s", luaL_typename(L, t.index));
    // Zeroed first, so an absent catalogue_byte or connection_points reads as 0.
    ItemCatalogueEntry e{};
    e.key = table_integer_field(t, "key");
    lua_getfield(L, t.index, "catalogue_byte");
    const bool has_byte = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (has_byte) table_get_byte_field(t, "catalogue_byte", &e.catalogue_byte);
    script_read_bool_field(t, "connection_points", &e.connection_points);
    for (int k = 0; k < 4; ++k) {
        // The default colour goes in first. A colour field that is absent or not a table keeps it,
        // while a table must supply numeric r, g and b.
        std::memcpy(e.colours[k], InteractiveObjectDesc::kSetStart[0], 3);
        lua_getfield(L, t.index, kItemColourKeys[k]);
        if (lua_istable(L, -1)) {
            LuaTableRef c;
            c.state = L;
            c.index = lua_gettop(L);
            read_colour(c, e.colours[k]);
        }
        lua_pop(L, 1);
    }
    // The names last, each held so that a script error in the second releases the first.
    struct Names {
        NameHandle* name = nullptr;
        NameHandle* alt = nullptr;
        ~Names() {
            name_release(name);
            name_release(alt);
        }
    } names;
    if (!table_get_name_field(t, "name", &names.name)) luaL_error(L, "name: missing");
    // The alternative name starts as a counted reference to the empty name. If alt_name is
    // present, table_get_name_field releases that reference and stores the new one.
    names.alt = name_add_ref(StringPool::instance().empty());
    table_get_name_field(t, "alt_name", &names.alt);
    make_room(L, item_catalogue, "the item catalogue");
    // This is the last step that can be refused, and the names still belong to the guard here.
    // Past it they move to the entry and the guard is emptied, so the two references have one
    // owner at any time.
    auto* stored = heap_new<ItemCatalogueEntry>(L, "an item catalogue entry");
    e.name = names.name;
    e.alt_name = names.alt;
    names.name = names.alt = nullptr;
    *stored = e;
    append(item_catalogue, stored);
}

void InteractiveAssets::read_style_record(ResourceRegistry* registry, const LuaTableRef& t) {
    lua_State* L = t.state;
    const int top = lua_gettop(L);
    make_room(L, style_table, "the style table");
    auto* r = heap_new<StyleRecord>(L, "a style record");
    r->init();
    // The name that init gave the record is released before it is replaced, since the record owns
    // one reference.
    name_release(r->name);
    r->name = StringPool::instance().intern("interactive_style");
    // Appended first so that a script error part-way leaves nothing unowned.
    append(style_table, r);
    read_named_resources(registry, push_table_field(t, "slots"), r->slot_names, r->slot_textures);
    read_resource_list(registry, push_table_field(t, "textures_a"), r->texture_list_a);
    read_resource_list(registry, push_table_field(t, "textures_b"), r->texture_list_b);
    // Drops the three tables that push_table_field left on the stack.
    lua_settop(L, top);
}

// Builds the context in one pass, with the buffers settled before any table is read. Either the
// readers finish and done is set, or the guard releases what was gathered so far.
InteractiveAssets::InteractiveAssets(ModelLoader* model_loader, ResourceRegistry* registry, const LuaTableRef& item_table,
                                     const LuaTableRef& style_table_ref, const LuaTableRef& name_lists,
                                     const LuaTableRef& level_table, const LuaTableRef& template_table) {
    const bool buffers = init_fields();
    // A script error raised by a reader unwinds through here: the context is then released.
    struct Guard {
        // C++ does not run an object's destructor when its constructor is left by an exception, so
        // without this guard the partly built lists, entries and buffers would be lost.
        InteractiveAssets* a;
        bool done = false;
        ~Guard() {
            if (!done) a->release();
        }
    } guard{this};
    lua_State* L = item_table.state;
    // Buffers that cannot be had, even after a full collection has given back what dropped values
    // held, are a script error.
    if (!buffers) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        // The second attempt comes after the collection because finalised script values may have
        // returned heap memory.
        if (!take_buffers())
            luaL_error(L, "SetupWorkspace: not enough memory for the asset buffers of a graph (%d KiB)",
                       (kSlotCount * kSlotBufferBytes + kGeometryBytes) >> 10);
    }
    if (model_loader) request_instance_file(model_loader->file_service());
    read_name_lists(name_lists);
    lua_for_each_pair(L, item_table.index, [&](int, int value) { read_item_entry(L, value); });
    read_style_record(registry, style_table_ref);
    const int top = lua_gettop(L);
    for (int k = 0; k < 4; ++k) {
        // The script table is keyed by level_keys[k], while the result goes to level_tables[k];
        // the key and the array index need not be equal.
        lua_rawgeti(L, level_table.index, level_keys[k]);
        if (!lua_istable(L, -1)) luaL_error(L, "level table %d: table expected, got %s", level_keys[k], luaL_typename(L, -1));
        LuaTableRef t;
        t.state = L;
        t.index = lua_gettop(L);
        read_level_table(k, t);
    }
    lua_settop(L, top);
    read_group_templates(template_table);
    // Must stay the last statement: leaving earlier, by an error in a reader, makes the guard
    // release the context.
    guard.done = true;
}

// ---- group templates ----

namespace {

// Angles of the scripts are in degrees.
constexpr float kAngleToRadians = 3.14159265358979f / 180.0f;
// The vector a slot's base offset is turned from.
constexpr float kBaseOffset[3] = {0.0f, 0.0f, 1.0f};

// Three parallel arrays in which entry s describes slot s. They grow together and must keep equal
// lengths.
struct SlotLists {
    DynArray4 variants;
    DynArray16B rotations;
    DynArray4 key_numbers;
};

// The caller must have limited count to 3, the size of out. A longer script list is accepted and
// its surplus ignored; elements of out from count on are left untouched.
void read_int_list(const LuaTableRef& t, const char* k, int32_t count, int32_t out[3]) {
    lua_State* L = t.state;
    const LuaTableRef list = push_table_field(t, k);
    if (static_cast<int32_t>(lua_objlen(L, list.index)) < count)
        luaL_error(L, "%s: at least %d entries expected", k, static_cast<int>(count));
    for (int32_t p = 0; p < count; ++p) {
        lua_rawgeti(L, list.index, p + 1);
        out[p] = integer_value(L, -1, k);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Reads per-slot tables A[s] and B[s] into d (s from 1); the colour lists fill `block`.
void read_slot(const LuaTableRef& a_table, const LuaTableRef& b_table, int32_t s, InteractiveObjectDesc& d,
               uint8_t block[4][3][3], bool block_set[3]) {
    // Leaves the Lua stack as it found it: the nested tables pushed on the way stay there until
    // the lua_settop at the end.
    lua_State* L = a_table.state;
    const int top = lua_gettop(L);
    const LuaTableRef a = push_table_index(a_table, s, "A table");
    d.key_number_b = table_integer_field(a, "key_number_b");
    {
        const LuaTableRef pos = push_table_field(a, "position");
        for (int k = 0; k < 3; ++k) {
            lua_rawgeti(L, pos.index, k + 1);
            if (lua_type(L, -1) != LUA_TNUMBER) luaL_error(L, "position: number expected, got %s", luaL_typename(L, -1));
            d.transforms[0].translation[k] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        d.transforms[0].translation[3] = 0.0f;
    }
    const LuaTableRef b = push_table_index(b_table, s, "B table");
    d.kind = table_enum_field(b, "kind", g_desc_kind_enum, 6);
    d.mode = table_enum_field(b, "mode", g_desc_mode_enum, 2);
    d.attachment_kind = table_enum_field(b, "attachment_kind", g_desc_attachment_enum, 5);
    d.fitting_kind = table_enum_field(b, "fitting_kind", g_desc_fitting_enum, 4);
    d.fitting_style = table_enum_field(b, "fitting_style", g_desc_fitting_enum, 4);
    d.extra_kind = table_enum_field(b, "extra_kind", g_desc_extra_enum, 3);
    d.finish_kind = table_enum_field(b, "finish_kind", g_desc_finish_enum, 4);
    d.part_count = table_integer_field(b, "part_count");
    // This check has to come before the two lists below, which write part_count integers into
    // arrays of three.
    if (d.part_count < 0 || d.part_count > 3) luaL_error(L, "part_count: a count from 0 to 3 expected");
    read_int_list(b, "part_variants", d.part_count, d.part_variant);
    read_int_list(b, "part_variants_b", d.part_count, d.part_variant_b);
    d.step_count = table_integer_field(b, "step_count");
    lua_getfield(L, b.index, "step");
    {
        float v[4] = {0, 0, 0, 0};
        // The conversion is left to the four-float value class, and all four components, 16 bytes,
        // go into step_offset.
        g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, lua_gettop(L), v);
        std::memcpy(d.step_offset, v, 16);
    }
    lua_pop(L, 1);
    d.link_index = table_integer_field(b, "link_index");
    d.attachment_variant = table_integer_field(b, "attachment_variant");
    d.param_d = table_integer_field(b, "param_d");
    d.param_e = table_integer_field(b, "param_e");
    d.param_a = table_integer_field(b, "param_a");

    // Colour list j holds up to three colour values; value c of list j is colour c of set j.
    static const char* const kColourLists[4] = {"colours_0", "colours_1", "colours_2", "colours_3"};
    LuaTableRef lists[4];
    for (int j = 0; j < 4; ++j) lists[j] = push_table_field(b, kColourLists[j]);
    // The first list sets how many colours are read. The other three may be longer but not
    // shorter, since the loop below reads the same n entries from each.
    const int32_t n = static_cast<int32_t>(lua_objlen(L, lists[0].index));
    if (n > 3) luaL_error(L, "colours_0: at most 3 colours expected");
    for (int j = 1; j < 4; ++j)
        if (static_cast<int32_t>(lua_objlen(L, lists[j].index)) < n)
            luaL_error(L, "%s: at least %d colours expected", kColourLists[j], static_cast<int>(n));
    for (int32_t c = 0; c < n; ++c) {
        for (int j = 0; j < 4; ++j) {
            const LuaTableRef colour = push_table_index(lists[j], c + 1, kColourLists[j]);
            read_colour(colour, block[j][c]);
            lua_pop(L, 1);
        }
        // block starts uninitialised, so these flags tell the caller which colours may be read.
        // With two colours listed, the flags are true, true, false.
        block_set[c] = true;
    }
    lua_settop(L, top);
}

}  // namespace

// Works in two stages: the slot lists are flattened into per-slot variants, rotations and key
// numbers, then these are combined with an A table and a B table for each template. The slot data
// is therefore shared by every template of the graph.
void InteractiveAssets::read_group_templates(const LuaTableRef& t) {
    lua_State* L = t.state;
    const int top = lua_gettop(L);
    SlotLists lists;
    lists.variants.init(-1);
    lists.rotations.init(-1);
    lists.key_numbers.init(-1);
    struct Free {
        SlotLists& l;
        // Runs on normal return and on a script error alike, so the temporary arrays are given
        // back either way.
        ~Free() {
            l.variants.release();
            l.rotations.release();
            l.key_numbers.release();
        }
    } free_lists{lists};

    lua_getfield(L, t.index, "slot_lists");
    if (lua_istable(L, -1)) {
        const int outer = lua_gettop(L);
        // The outer lists are joined end to end: inner lists of 3 and 17 entries supply slots 0 to
        // 2 and 3 to 19.
        for (int32_t i = 1; i <= static_cast<int32_t>(lua_objlen(L, outer)); ++i) {
            lua_rawgeti(L, outer, i);
            if (!lua_istable(L, -1)) luaL_error(L, "slot_lists[%d]: table expected, got %s", static_cast<int>(i), luaL_typename(L, -1));
            const int inner = lua_gettop(L);
            const int32_t length = static_cast<int32_t>(lua_objlen(L, inner));
            for (int32_t l = 1; l <= length; ++l) {
                lua_rawgeti(L, inner, l);
                if (!lua_istable(L, -1)) luaL_error(L, "slot entry: table expected, got %s", luaL_typename(L, -1));
                LuaTableRef e;
                e.state = L;
                e.index = lua_gettop(L);
                const int32_t variant = table_enum_field(e, "variant", g_desc_variant_enum, 3);
                const float angle = table_number_field(e, "angle");
                const int32_t key_number = table_integer_field(e, "key_number");
                Float4 s, c;
                // The four lanes hold the same half angle, so lane 0 is enough. An angle of 90
                // degrees gives the quaternion (0, 0.707, 0, 0.707), a turn about y.
                vec4_sincos(&s, &c, Float4::splat(angle * kAngleToRadians * 0.5f));
                float sn[4], cs[4];
                s.store(sn);
                c.store(cs);
                const float q[4] = {0.0f, sn[0], 0.0f, cs[0]};
                // Room is secured in all three arrays before the first push, so a refusal cannot
                // leave one longer than the others.
                make_room(L, lists.variants, "the variant lists");
                make_room(L, lists.rotations, "the variant lists");
                make_room(L, lists.key_numbers, "the variant lists");
                lists.variants.push(variant);
                lists.rotations.push(q);
                lists.key_numbers.push(key_number);
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    // A missing slot_lists table also ends here, with a count of 0. Entries beyond the slot count
    // are accepted but not used, while fewer would make the indexed reads below run past the
    // arrays.
    if (lists.variants.count < InteractiveObjectDesc::kSlotCount)
        luaL_error(L, "slot_lists: %d slot entries expected, got %d", static_cast<int>(InteractiveObjectDesc::kSlotCount),
                   static_cast<int>(lists.variants.count));

    // These three tables stay on the stack for the whole walk, because the callback refers to them
    // by index.
    const LuaTableRef a_tables = push_table_field(t, "a_tables");
    const LuaTableRef b_tables = push_table_field(t, "b_tables");
    const LuaTableRef templates = push_table_field(t, "templates");
    lua_for_each_pair(L, templates.index, [&](int, int value) {
        if (!lua_istable(L, value)) luaL_error(L, "template: table expected, got %s", luaL_typename(L, value));
        LuaTableRef e;
        e.state = L;
        e.index = value;
        // The enum limits of 5 and 9 keep both values within a byte.
        const uint8_t kind_a = static_cast<uint8_t>(table_enum_field(e, "kind_a", g_setup_group_choice_a_enum, 5));
        const uint8_t kind_b = static_cast<uint8_t>(table_enum_field(e, "kind_b", g_setup_group_choice_b_enum, 9));
        const char* text_a = group_name_a(kind_a);
        const char* text_b = group_name_b(kind_b);
        // The names are used twice: to select the A and B tables here, and to compose the entry's
        // own name further down. Templates with the same kind_a therefore read the same A table.
        lua_getfield(L, a_tables.index, text_a);
        if (!lua_istable(L, -1)) luaL_error(L, "a_tables.%s: table expected, got %s", text_a, luaL_typename(L, -1));
        LuaTableRef a;
        a.state = L;
        a.index = lua_gettop(L);
        lua_getfield(L, b_tables.index, text_b);
        if (!lua_istable(L, -1)) luaL_error(L, "b_tables.%s: table expected, got %s", text_b, luaL_typename(L, -1));
        LuaTableRef b;
        b.state = L;
        b.index = lua_gettop(L);

        // Read all 20 slots before anything is allocated, so a refused template leaves nothing.
        InteractiveObjectDesc slots[InteractiveObjectDesc::kSlotCount];
        uint8_t block[4][3][3];
        for (int32_t s = 0; s < InteractiveObjectDesc::kSlotCount; ++s) {
            bool block_set[3] = {false, false, false};
            // Slots count from 0 here and from 1 in the script tables, hence s + 1.
            read_slot(a, b, s + 1, slots[s], block, block_set);
            InteractiveObjectDesc& d = slots[s];
            d.slot_index = s;
            d.variant = lists.variants.as<int32_t>(s);
            d.key_number_a = lists.key_numbers.as<int32_t>(s);
            const float* q = reinterpret_cast<const float*>(lists.rotations.at(s));
            std::memcpy(d.transforms[0].rotation, q, 16);
            d.transforms[0].set_uniform_scale(1.0f);
            float v[3];
            // Turns the unit z vector by the slot's rotation. At angle 0 the quaternion is (0, 0,
            // 0, 1) and the offset stays (0, 0, 1).
            QuatTransform::rotate(v, q, kBaseOffset);
            d.base_offset[0] = v[0];
            d.base_offset[1] = v[1];
            d.base_offset[2] = v[2];
            d.base_offset[3] = 0.0f;
            // A part takes its colours only if it is below part_count and was listed. With three
            // parts and two colours, the third part keeps the colours the description was
            // constructed with.
            for (int32_t p = 0; p < d.part_count && p < 3; ++p)
                for (int j = 0; j < 4; ++j)
                    if (block_set[p]) std::memcpy(d.colour_sets[j][p], block[j][p], 3);
        }
        // The entry is in the catalogue before its descriptions are made, so that a refusal part-way
        // leaves them to the context's release.
        make_room(L, group_catalogue, "the group catalogue");
        auto* entry = heap_new<GroupCatalogueEntry>(L, "a group catalogue entry");
        // The description list is made valid before the entry joins the catalogue, since a later
        // refusal has the context release it.
        entry->descs.init(-1);
        append(group_catalogue, entry);
        char text[PathString::kCapacity];
        const int n = std::snprintf(text, sizeof text, kGroupNameFormat, text_b, text_a);
        // snprintf returns the length the full text would have had, so the length is cut to what
        // the buffer really holds.
        entry->name = StringPool::instance().intern(text, static_cast<uint32_t>(n < 0 ? 0 : (n >= static_cast<int>(sizeof text) ? sizeof text - 1 : n)));
        entry->kind_a = kind_a;
        entry->kind_b = kind_b;
        // The copies are appended in slot order to an empty list, so descs entry s is the
        // description of slot s. Room is made before the block is taken; the other way round, a
        // refusal would lose the block.
        for (const InteractiveObjectDesc& d : slots) {
            make_room(L, entry->descs, "a group's slot descriptions");
            append(entry->descs, new (heap_block(L, sizeof(InteractiveObjectDesc), "a slot description")) InteractiveObjectDesc(d));
        }
    });
    lua_settop(L, top);
}
