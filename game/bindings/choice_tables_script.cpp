// Script classes of the choice tables, value tables and named rows, their records and the
// candidate collection.
#include <cstring>
#include <new>

#include "game/bindings/choice_tables.h"
#include "geometry/random.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/modules/float_range.h"

// Binds three blob-backed tables to Lua and exposes their lookups and the candidate filter as
// methods. Construction goes through open_table, which opens and validates the blob before the
// object keeps a registry reference to its store; destruct_table drops that reference again.
// Lookups turn an entry name into an index with index_of and pass it straight on, so an absent
// name travels as -1 and ends as nil or false. choice_collect gathers the filter's inputs from its
// arguments, and emit_candidate appends each passing candidate to the caller's own table. The
// static specs at the end tie these functions to their classes.
LuaBoundClass g_choice_table_class;
LuaBoundClass g_choice_value_table_class;
LuaBoundClass g_named_row_table_class;
LuaBoundClass g_choice_record_class;
LuaBoundClass g_choice_counts_class;
LuaBoundClass g_choice_marker_class;
LuaBoundClass g_choice_list_group_enum;

namespace {

// Opens and checks the table's blob from the constructor's (store, [name]) arguments; a missing
// or malformed blob is a script error, with everything the table took given back first.
template <typename T>
void open_table(lua_State* L, void* object, int first, bool name_optional, const char* class_name) {
    // The object is built in place in storage supplied by the caller, so the code here and in
    // destruct_table runs the destructor explicitly and frees no memory.
    auto* table = new (object) T();
    auto* store = static_cast<BlobStore*>(LuaBinding::to_native(L, &g_blob_store_class.descriptor, first, nullptr));
    size_t length = 0;
    const char* name = nullptr;
    // An omitted name becomes the empty string with length 0, which is then looked up like any
    // other name and shows as '' in the error text.
    if (name_optional && lua_isnoneornil(L, first + 1)) name = "";
    else name = luaL_checklstring(L, first + 1, &length);
    const char* error = nullptr;
    bool ok = table->open(store, name, length, &error);
    // Validation runs only on a blob that opened, so a failed open keeps the reason it put in
    // `error`.
    if (ok && !table->validate()) {
        ok = false;
        error = "the blob is malformed";
    }
    if (!ok) {
        // The clean-up has to come first because luaL_error does not return. The failed table is
        // destroyed and a default one built in its place, so the storage still holds a valid
        // object with store_ref at -1 if it is destructed later.
        table->~T();
        new (object) T();
        luaL_error(L, "%s('%s'): %s", class_name, name, error);
        return;
    }
    // luaL_ref pops the value it stores, so a copy is pushed and the argument stays on the stack.
    // The reference is taken only after success, which leaves the error path with none to release.
    lua_pushvalue(L, first);
    table->store_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

// The reference is released before the destructor ends the table's lifetime, since store_ref is a
// member of it. The signature carries no Lua state, so the calling script's state is fetched.
template <typename T>
void destruct_table(LuaClassDescriptor*, void* object) {
    auto* table = static_cast<T*>(object);
    LuaBinding::release_ref(script_calling_state(), &table->store_ref);
    table->~T();
}

// Sets the length on both paths, so a caller may pass it uninitialised. The text of a given
// argument belongs to Lua and stays valid while the argument is on the stack.
const char* name_arg(lua_State* L, int arg, size_t* length, bool optional) {
    if (optional && lua_isnoneornil(L, arg)) {
        *length = 0;
        return "";
    }
    return luaL_checklstring(L, arg, length);
}

// Leaves one new array on the stack. Name i goes to Lua index i + 1, so names 0, 1, 2 land at 1,
// 2, 3; an empty list, with count 0, gives an empty table instead of nil.
void push_name_list(lua_State* L, const ChoiceNameList& list) {
    lua_createtable(L, list.count, 0);
    for (int32_t i = 0; i < list.count; ++i) {
        lua_pushstring(L, list.name(i));
        lua_rawseti(L, -2, i + 1);
    }
}

// ChoiceTable ----------------------------------------------------------------------------------
ChoiceTable* choice_self(lua_State* L) { return lua_self<ChoiceTable>(L, g_choice_table_class); }

int choice_record_at(lua_State* L) {
    ChoiceTable* t = choice_self(L);
    size_t length;
    const char* name = luaL_checklstring(L, 2, &length);
    const ChoiceRecord* r = t->record(t->index_of(name, length), lua_check_int32(L, 3));
    if (!r) {
        lua_pushnil(L);
        return 1;
    }
    // The bytes are copied out with memcpy, so push receives an aligned ChoiceRecord of its own
    // and not a pointer into the blob.
    ChoiceRecord copy;
    std::memcpy(&copy, r, sizeof copy);
    return g_choice_record_class.descriptor.push(L, &g_choice_record_class.descriptor, &copy);
}
int choice_list_at(lua_State* L) {
    ChoiceTable* t = choice_self(L);
    push_name_list(L, t->list_at(lua_check_int32(L, 2)));
    return 1;
}
int choice_list_in(lua_State* L) {
    ChoiceTable* t = choice_self(L);
    const int32_t group =
        *static_cast<const int32_t*>(LuaBinding::to_native(L, &g_choice_list_group_enum.descriptor, 2, nullptr));
    push_name_list(L, t->list_in(group, lua_check_int32(L, 3)));
    return 1;
}
int choice_contains(lua_State* L) {
    ChoiceTable* t = choice_self(L);
    size_t length;
    const char* name = luaL_checklstring(L, 2, &length);
    // Index 0 is a valid entry, so the test is >= 0; only the -1 of an absent name gives false.
    lua_pushboolean(L, t->index_of(name, length) >= 0);
    return 1;
}

// The context handed through the filter's untyped callback pointer. `list` must be an absolute
// stack index, because emit_candidate pushes values before it stores into the table.
struct CollectOutput {
    lua_State* L;
    int list;
};
void emit_candidate(void* context, const ChoiceCandidate& c) {
    auto* out = static_cast<CollectOutput*>(context);
    lua_State* L = out->L;
    // The length is read afresh for each candidate, so rows follow whatever the table already
    // holds and the lists of one collect call run on from each other. With two rows present, the
    // next key is 3.
    const int32_t length = LuaStackRef{L, out->list}.length();
    // The key is pushed before the row because lua_settable expects the key below the value; it
    // pops both, so the stack is level again after each candidate.
    lua_pushinteger(L, length + 1);
    lua_createtable(L, 0, 4);
    lua_pushstring(L, c.name);
    lua_setfield(L, -2, "name");
    lua_pushinteger(L, c.column);
    lua_setfield(L, -2, "column");
    lua_pushnumber(L, c.score);
    lua_setfield(L, -2, "score");
    lua_pushnumber(L, c.factor);
    lua_setfield(L, -2, "factor");
    lua_settable(L, out->list);
}
void read_range(lua_State* L, int arg, float out[2]) {
    const auto* r = static_cast<const FloatRange*>(LuaBinding::to_native(L, &g_float_range_class.descriptor, arg, nullptr));
    out[0] = r->low;
    out[1] = r->high;
}

// collect(out, values, p, q, o, generator, side, matching bias, other bias, spread, k2, k3, other,
//         k4, [index A], [index B], [index C], [mode], [pair], [single])
int choice_collect(lua_State* L) {
    ChoiceTable* t = choice_self(L);
    // A userdata is accepted as well as a plain table; emit_candidate stores with lua_settable,
    // which honours metamethods.
    if (!lua_istable(L, 2) && !lua_isuserdata(L, 2)) luaL_typerror(L, 2, "table");
    const auto* values =
        static_cast<const ChoiceValueTable*>(LuaBinding::to_native(L, &g_choice_value_table_class.descriptor, 3, nullptr));
    ChoiceFilterInput in{};
    in.p = static_cast<float>(luaL_checknumber(L, 4));
    in.q = static_cast<float>(luaL_checknumber(L, 5));
    in.o = static_cast<float>(luaL_checknumber(L, 6));
    // A reference to the script generator's own state, not a copy: what the filter changes in it
    // remains after the call, and each list starts from the state the previous one left.
    int32_t& state = lua_out_native<Lcg31>(L, g_lcg31_class, 7)->state;
    // An empty side text is allowed and gives the terminating '\0' as the side character.
    in.side = luaL_checkstring(L, 8)[0];
    in.matching_bias = static_cast<float>(luaL_checknumber(L, 9));
    in.other_bias = static_cast<float>(luaL_checknumber(L, 10));
    // Stored as the distance from the reference factor 1: an argument of 0.25 gives a spread of
    // 0.75.
    in.spread = kChoiceReference - static_cast<float>(luaL_checknumber(L, 11));
    read_range(L, 12, in.range_k2);
    read_range(L, 13, in.range_k3);
    read_range(L, 14, in.range_other);
    read_range(L, 15, in.range_k4);
    int32_t index[3];
    bool given[3];
    // Arguments 16 to 18 choose a list in groups 0 to 2. All three are checked before the first
    // list is filtered, so a bad third index raises its error with nothing yet appended and the
    // generator untouched. Indices are 0-based: 35 is accepted, 36 refused.
    for (int g = 0; g < 3; ++g) {
        given[g] = !lua_isnoneornil(L, 16 + g);
        index[g] = given[g] ? lua_check_int32(L, 16 + g) : 0;
        if (given[g] && (index[g] < 0 || index[g] >= kChoiceColumns))
            return luaL_argerror(L, 16 + g, "list index 0 to 35 expected");
    }
    // Mode 4 applies when the argument is absent or nil.
    in.mode = 4;
    if (!lua_isnoneornil(L, 19)) {
        // An enumeration value of any 4-byte enumeration, or a plain integer.
        LuaClassDescriptor* d = LuaBinding::descriptor_of(L, 19);
        if (d && d->storage_kind == kLuaStorageEnum && d->alignment == 4)
            in.mode = *static_cast<const int32_t*>(LuaBinding::to_native(L, d, 19, nullptr));
        else
            in.mode = lua_check_int32(L, 19);
    }
    // Absent trailing arguments read as false, so neither requirement applies unless the script
    // asks for it.
    in.pair_required = lua_toboolean(L, 20) != 0;
    in.single_required = lua_toboolean(L, 21) != 0;
    CollectOutput out{L, 2};
    // The loop position is the group number, so the fourth group is reachable through list_in but
    // not from here. The same index selects the list and is passed on as its column u.
    for (int g = 0; g < 3; ++g)
        if (given[g]) choice_collect_candidates(*t, *values, t->list_in(g, index[g]), index[g], in, state, emit_candidate, &out);
    return 0;
}

void construct_choice(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    open_table<ChoiceTable>(L, object, first, true, "ChoiceTable");
}
constexpr LuaMethod kChoiceMethods[] = {{"record_at", choice_record_at},
                                        {"list_at", choice_list_at},
                                        {"list_in", choice_list_in},
                                        {"contains", choice_contains},
                                        {"collect", choice_collect}};

// ChoiceValueTable -----------------------------------------------------------------------------
int value_value(lua_State* L) {
    auto* t = lua_self<ChoiceValueTable>(L, g_choice_value_table_class);
    size_t length;
    const char* name = luaL_checklstring(L, 2, &length);
    float v;
    // `v` is uninitialised until value() succeeds, so it is pushed only on the true branch; an
    // unknown name or a column outside gives nil.
    if (!t->value(t->index_of(name, length), lua_check_int32(L, 3), &v)) lua_pushnil(L);
    else lua_pushnumber(L, v);
    return 1;
}
void construct_value_table(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    open_table<ChoiceValueTable>(L, object, first, false, "ChoiceValueTable");
}
constexpr LuaMethod kValueMethods[] = {{"value", value_value}};

// NamedRowTable --------------------------------------------------------------------------------
int row_value(lua_State* L) {
    auto* t = lua_self<NamedRowTable>(L, g_named_row_table_class);
    size_t length;
    const char* name = name_arg(L, 2, &length, true);
    const lua_Integer i = luaL_checkinteger(L, 3);
    const float* row = t->row(t->index_of(name, length));
    // Here the index is 0-based, 0 to 35, unlike the 1-based column of ChoiceValueTable. It is
    // checked as a lua_Integer before any pointer arithmetic, so a huge value cannot be narrowed
    // into range.
    if (!row || i < 0 || i >= kChoiceColumns) {
        lua_pushnil(L);
        return 1;
    }
    float v;
    std::memcpy(&v, row + i, 4);
    lua_pushnumber(L, v);
    return 1;
}
void construct_row_table(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    open_table<NamedRowTable>(L, object, first, true, "NamedRowTable");
}
constexpr LuaMethod kRowMethods[] = {{"value", row_value}};

// Records and the group enumeration ----------------------------------------------------------
void record_members(LuaClassBuilder& b) {
    static const char* const kNames[6] = {"value_1", "value_2", "value_3", "value_4", "value_5", "value_6"};
    // Field offsets follow the int32 array: value_3 sits at byte 8 and value_6 at byte 20, the
    // last four of the record's 24 bytes.
    for (int i = 0; i < 6; ++i) b.add_int32_field(kNames[i], 4 * i);
}
struct ChoiceCounts {
    int32_t values[5];
};
void counts_members(LuaClassBuilder& b) {
    static const char* const kNames[5] = {"count_1", "count_2", "count_3", "count_4", "count_5"};
    // Scripts can read the counts but not assign them; count_5 at byte 16 ends the 20-byte struct.
    for (int i = 0; i < 5; ++i) b.add_int32_field_readonly(kNames[i], 4 * i);
}
struct ChoiceMarker {
    int32_t unused;
};
// The sizes here and in the next function are literals that must match ChoiceRecord and
// ChoiceCounts; adding a value to either struct means changing its constructor and its member list
// too.
void zero_construct24(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { std::memset(object, 0, 24); }
void zero_construct20(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { std::memset(object, 0, 20); }

// The numbers are passed unchanged to list_in as the group, so they must stay within 0 to
// kChoiceGroups - 1. The default points at the first element, list_a.
const LuaEnumValue kListGroups[] = {{"list_a", 0}, {"list_b", 1}, {"list_c", 2}, {"list_d", 3}};
const LuaClassSpec kListGroupSpec{.name = "ChoiceListGroup", .bound = &g_choice_list_group_enum,
                                  .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kListGroups,
                                  .enum_default = kListGroups};
LUA_REGISTER_CLASS(kListGroupSpec);
const LuaClassSpec kRecordSpec = lua_value_class<ChoiceRecord>(
    {.name = "ChoiceRecord", .bound = &g_choice_record_class, .alignment = 4, .construct = zero_construct24,
     .members = record_members});
LUA_REGISTER_CLASS(kRecordSpec);
const LuaClassSpec kCountsSpec = lua_value_class<ChoiceCounts>(
    {.name = "ChoiceCounts", .bound = &g_choice_counts_class, .alignment = 4, .construct = zero_construct20,
     .members = counts_members});
LUA_REGISTER_CLASS(kCountsSpec);
const LuaClassSpec kMarkerSpec = lua_constructible_value_class<ChoiceMarker>(
    {.name = "ChoiceMarker", .bound = &g_choice_marker_class, .alignment = 4});
LUA_REGISTER_CLASS(kMarkerSpec);

// Classes the table functions convert from or push: the store for the constructors, the record for
// record_at, the group for list_in, and the range and generator for collect. One list serves all
// three table specs.
LuaBoundClass* const kTablePrerequisites[] = {&g_blob_store_class, &g_choice_record_class, &g_choice_list_group_enum,
                                              &g_float_range_class, &g_lcg31_class};
// The two constructor arguments are the store and the name, the second of which may be left out
// for this class. The destructor must be instantiated for the same type as size_of and the
// constructor, since it casts the raw object to that type.
const LuaClassSpec kChoiceSpec{.name = "ChoiceTable",
                               .bound = &g_choice_table_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<ChoiceTable>,
                               .construct = construct_choice,
                               .ctor_arg_count = 2,
                               .destruct = destruct_table<ChoiceTable>,
                               .methods = kChoiceMethods,
                               .prerequisites = kTablePrerequisites};
LUA_REGISTER_CLASS(kChoiceSpec);
const LuaClassSpec kValueSpec{.name = "ChoiceValueTable",
                              .bound = &g_choice_value_table_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<ChoiceValueTable>,
                              .construct = construct_value_table,
                              .ctor_arg_count = 2,
                              .destruct = destruct_table<ChoiceValueTable>,
                              .methods = kValueMethods,
                              .prerequisites = kTablePrerequisites};
LUA_REGISTER_CLASS(kValueSpec);
const LuaClassSpec kRowSpec{.name = "NamedRowTable",
                            .bound = &g_named_row_table_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<NamedRowTable>,
                            .construct = construct_row_table,
                            .ctor_arg_count = 2,
                            .destruct = destruct_table<NamedRowTable>,
                            .methods = kRowMethods,
                            .prerequisites = kTablePrerequisites};
LUA_REGISTER_CLASS(kRowSpec);

}  // namespace
