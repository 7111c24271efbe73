// Script classes of struct values and of the struct registry: the value class with its field
// functions, and the registry, kinds list, kind-by-name map, kind, field map, field, default view
// and field-kind enumeration that scripts inspect kinds with.
#include "records/structs/struct_script.h"

#include <cmath>
#include <cstring>

#include "records/layouts/small_int_members.h"
#include "script/binding/value_classes.h"

// Binds struct values and the registry's descriptions of their kinds to Lua classes. A method of a
// value recovers its native object from argument 1, resolves the value's kind through the current
// registry, picks a field by object or name, and leaves the typed read or write to StructSchema.
// The inspection classes pass scripts the addresses of maps, lists, kinds and fields that sit
// inside a registry. Script positions count from 1 and native ones from 0, so indices are shifted
// where they cross over. Static registration objects tie each class specification to its
// LuaBoundClass.
LuaBoundClass g_struct_value_class;
LuaBoundClass g_struct_field_class;
LuaBoundClass g_struct_kind_class;

namespace {

// These classes have internal linkage, while the value, field and kind classes above can be named
// by other translation units.
LuaBoundClass g_struct_field_map_class;
LuaBoundClass g_struct_kind_map_class;
LuaBoundClass g_struct_kind_list_class;
LuaBoundClass g_struct_field_kind_class;
LuaBoundClass g_struct_field_default_class;
LuaBoundClass g_struct_registry_class;

// Group key in as_table for fields that are neither bool, integer, number nor string, which leaves
// computed fields and nested structs.
constexpr const char* kOtherFieldsKey = "other";

// T and `bound` are paired by the caller alone. The cast from the untyped pointer cannot notice a
// mismatch, so T must be the native type whose class `bound` describes.
template <typename T>
T* arg_object(lua_State* L, LuaBoundClass& bound, int arg) {
    return static_cast<T*>(LuaBinding::to_native(L, &bound.descriptor, arg, nullptr));
}

// Returns the push's own result, which most callers hand straight back to Lua as their number of
// return values.
int push_bound_object(lua_State* L, LuaBoundClass& bound, const void* object) {
    return LuaBinding::push_object(L, &bound.descriptor, object);
}

// ---- StructValue ---------------------------------------------------------------------------

StructValue* self_value(lua_State* L) { return arg_object<StructValue>(L, g_struct_value_class, 1); }

// luaL_error does not return, so callers may dereference the result without a null test. The kind
// is resolved again on each call because assign can change a value's kind byte.
const StructKind* kind_of(lua_State* L, const StructValue* value) {
    const StructKind* kind = value->kind();
    if (!kind) luaL_error(L, "StructValue: kind %d is not defined", value->kind_index);
    return kind;
}

// Script indices count from 1: 0 is the field as a whole, NO_INDEX (-1) or none is no index.
int32_t read_index(lua_State* L, int arg, bool* given) {
    *given = !lua_isnoneornil(L, arg);
    // An absent index and an explicit -1 both end as kStructNoIndex, but only the explicit one
    // sets `given`, which pick_field uses to decide how a '#' in a name is read.
    if (!*given) return kStructNoIndex;
    const lua_Integer i = luaL_checkinteger(L, arg);
    // The lower bound leaves room for the subtraction below: INT32_MIN + 1 becomes INT32_MIN, the
    // smallest index that still fits.
    if (i < INT32_MIN + 1 || i > INT32_MAX) luaL_argerror(L, arg, "index out of range");
    // Script 1 becomes element 0, script 0 becomes -1 (kStructIndexWhole) and script -1 becomes -2
    // (kStructNoIndex), so the two special values come out of the same shift as the ordinary
    // elements.
    return static_cast<int32_t>(i - 1);
}

// `field` is null when a name matches nothing, and callers must test it before use. `index` counts
// from 0 or is one of the two negative constants.
struct FieldPick {
    const StructField* field;
    int32_t index;
};

// The field named by argument `arg` (a field object of the value's kind or a name) and the
// element the index argument selects. A field object of another kind or an element outside the
// field is a script error: either would address bytes of something else.
FieldPick pick_field(lua_State* L, StructValue* value, int arg, int index_arg) {
    bool given = false;
    FieldPick pick{nullptr, read_index(L, index_arg, &given)};
    const StructKind* kind = kind_of(L, value);
    if (auto* field = static_cast<const StructField*>(
            LuaBinding::test_native(L, &g_struct_field_class.descriptor, arg))) {
        // The descriptor's offset has a meaning only in the data layout of its own kind. The error
        // does not return, so the assignment below is reached only for a field this kind owns.
        if (!kind->owns(field)) {
            luaL_argerror(L, arg, lua_pushfstring(L, "field '%s' is not a field of kind '%s'",
                                                  field->name ? field->name->c_str() : "",
                                                  kind->name ? kind->name->c_str() : ""));
        }
        pick.field = field;
    } else if (lua_type(L, arg) == LUA_TSTRING) {
        const char* name = lua_tostring(L, arg);
        // A '#' suffix counts only when no index argument came with the name. get("pos#2") lets
        // find_field_indexed set the index, while get("pos#2", 1) looks for a field literally
        // named "pos#2".
        if (given || !std::strchr(name, '#')) {
            pick.field = StructSchema::find_field(*kind, NameArg(name));
        } else {
            pick.field = StructSchema::find_field_indexed(*kind, name, &pick.index);
        }
    } else {
        luaL_argerror(L, arg, "StructField or field name expected");
    }
    const StructField* f = pick.field;
    // Computed fields have no stored elements, so their index is not checked. For a field of 3
    // elements, script index 3 is element 2 and passes, 4 is element 3 and fails, and -2 becomes
    // -3 and fails. The message adds 1 back so that it shows the script's own number.
    if (f && f->kind != StructFieldKind::Function && pick.index != kStructNoIndex &&
        pick.index != kStructIndexWhole && (pick.index < 0 || pick.index >= f->count)) {
        luaL_error(L, "StructValue: element %d is outside field '%s' of %d elements", pick.index + 1,
                   f->name ? f->name->c_str() : "", f->count);
    }
    return pick;
}

// Returns how many values were pushed: 0 for a computed field, which callers must handle
// themselves. `as_signed` changes only how integers are shown: the bits 0xFFFFFFFF are pushed as
// -1 with it and as 4294967295 without it.
int push_element(lua_State* L, StructValue* value, const StructField& f, int32_t index, bool as_signed) {
    switch (f.kind) {
        case StructFieldKind::Bool: lua_pushboolean(L, StructSchema::field_bool(value, f, index)); return 1;
        case StructFieldKind::Integer: {
            const uint32_t v = StructSchema::field_int(value, f, index);
            if (as_signed) lua_pushinteger(L, static_cast<int32_t>(v));
            else lua_pushinteger(L, static_cast<lua_Integer>(v));
            return 1;
        }
        case StructFieldKind::Number: lua_pushnumber(L, StructSchema::field_number(value, f, index)); return 1;
        case StructFieldKind::String: {
            const char* text = StructSchema::field_string(value, f, index);
            // lua_pushstring makes Lua's own copy at once, which matters because the text is only
            // good until the next computed string read.
            if (text) lua_pushstring(L, text);
            else lua_pushnil(L);
            return 1;
        }
        case StructFieldKind::Struct:
            // A nested element is stored with its own three-byte header, so its address can be
            // treated as a StructValue. That type consists of bytes alone, so any offset in the
            // packed data suits it.
            return push_struct_value(L, reinterpret_cast<StructValue*>(StructSchema::field_address(value, f, index)));
        case StructFieldKind::Function: break;
    }
    return 0;
}

int value_get(lua_State* L) {
    lua_settop(L, 3);  // an absent index is nil, not whatever is pushed next
    StructValue* value = self_value(L);
    const FieldPick pick = pick_field(L, value, 2, 3);
    if (!pick.field) return 0;
    const StructField& f = *pick.field;
    // The function receives the value and the index exactly as the script passed it, still counted
    // from 1, or nil. An error in it goes on to the script that called get. Nothing reads the
    // field once the call has begun, so no ComputedCallScope is held here, unlike in as_table.
    if (f.kind == StructFieldKind::Function) {
        if (f.function == -1) return 0;
        lua_rawgeti(L, LUA_REGISTRYINDEX, f.function);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 1);
        return 1;
    }
    // get shows integers as unsigned whatever the field's signed flag says; as_table is the reader
    // that follows the flag.
    return push_element(L, value, f, pick.index, false);
}

// The low 32 bits of a number's integer part (truncated toward zero, taken modulo 2^32); 0 for
// what has none. Converting a double outside int64 directly would be undefined.
uint32_t integer_low_bits(double d) {
    if (!std::isfinite(d)) return 0;
    // fmod first brings the number within 2^32 of zero, keeping its sign, so the casts below stay
    // in range. 4294967298.0 gives 2; -1.5 truncates to -1 and then wraps to 4294967295.
    d = std::trunc(std::fmod(d, 4294967296.0));
    if (d < 0) d += 4294967296.0;
    return d >= 4294967296.0 ? 0u : static_cast<uint32_t>(d);
}

int value_set(lua_State* L) {
    StructValue* value = self_value(L);
    // The index is argument 4 here because argument 3 is the new value. A name that matches no
    // field makes the call do nothing.
    const FieldPick pick = pick_field(L, value, 2, 4);
    if (!pick.field) return 0;
    const StructField* f = pick.field;
    switch (f->kind) {
        case StructFieldKind::String:
            // Strings and numbers are the only values written to a text field; others leave it
            // unchanged without an error. lua_tostring turns a number into a string in its stack
            // slot, which is harmless as argument 3 is not read again.
            if (lua_type(L, 3) == LUA_TSTRING || lua_type(L, 3) == LUA_TNUMBER) {
                StructSchema::set_field_string(value, f, lua_tostring(L, 3), pick.index);
            }
            break;
        case StructFieldKind::Bool:
        case StructFieldKind::Integer:
            // lua_isnumber also accepts numeric strings, so "12" is written as 12. Whatever is not
            // numeric goes by Lua truth: nil or a missing argument writes false, and a text such
            // as "yes" writes true.
            if (lua_isnumber(L, 3)) {
                StructSchema::set_field_int(value, f, integer_low_bits(lua_tonumber(L, 3)), pick.index);
            } else {
                StructSchema::set_field_bool(value, f, lua_toboolean(L, 3) != 0, pick.index);
            }
            break;
        case StructFieldKind::Number:
        case StructFieldKind::Function:
        case StructFieldKind::Struct:
            // Argument 3 must be a number or a numeric string here, otherwise luaL_checknumber
            // raises; there is no fallback to truth as in the branch above.
            StructSchema::set_field_number(value, f, static_cast<float>(luaL_checknumber(L, 3)), pick.index);
            break;
    }
    return 0;
}

// Calls the field's function with the value in place of the field name, followed by the remaining
// arguments, and passes on all of its results. An unknown name or a field without a function
// returns nothing.
int value_call(lua_State* L) {
    StructValue* value = self_value(L);
    const StructField* f = StructSchema::find_field(*kind_of(L, value), NameArg(luaL_checkstring(L, 2)));
    if (!f || f->function == -1) return 0;
    const int base = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, f->function);
    lua_pushvalue(L, 1);
    for (int i = 3; i <= base; ++i) lua_pushvalue(L, i);
    // For call("f", 10, 20) `base` is 4: the value, the name and two arguments. The function gets
    // the value, 10 and 20, which is base - 1 = 3 arguments, and whatever lies above `base`
    // afterwards is its results.
    lua_call(L, base - 1, LUA_MULTRET);
    return lua_gettop(L) - base;
}

int value_reset(lua_State* L) {
    StructSchema::reset_defaults(self_value(L));
    return 0;
}

int value_assign(lua_State* L) {
    StructValue* value = self_value(L);
    const StructValue* other = arg_object<StructValue>(L, g_struct_value_class, 2);
    // A refusal becomes a script error, so a script cannot mistake it for a finished copy. The
    // message gives the source's kind and the number of data bytes the target has.
    if (!StructValue::assign(value, other)) {
        return luaL_error(L, "StructValue.assign: a value of kind %d does not fit a value of %d data bytes",
                          other->kind_index, value->length());
    }
    return 0;
}

int value_equals(lua_State* L) {
    StructValue* value = self_value(L);
    const StructValue* other = arg_object<StructValue>(L, g_struct_value_class, 2);
    // A missing third argument reads as false, so the bytewise comparison has to be asked for.
    lua_pushboolean(L, StructValue::equals(value, other, lua_toboolean(L, 3) != 0));
    return 1;
}

int value_kind(lua_State* L) { return push_bound_object(L, g_struct_kind_class, kind_of(L, self_value(L))); }

// Hands out the function itself without calling it. The field keeps its registry reference, and
// the script merely gets another Lua reference to the same function.
int value_field_function(lua_State* L) {
    StructValue* value = self_value(L);
    const StructField* f = StructSchema::find_field(*kind_of(L, value), NameArg(luaL_checkstring(L, 2)));
    if (!f || f->function == -1) {
        lua_pushnil(L);
        return 1;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, f->function);
    return 1;
}

// Shared body of the three vector getters. Name, fill and index are all required, so a script that
// wants no index must pass NO_INDEX rather than leave the argument out.
int get_vec(lua_State* L, int lanes) {
    StructValue* value = self_value(L);
    const char* name = luaL_checkstring(L, 2);
    const float fill = static_cast<float>(luaL_checknumber(L, 3));
    const lua_Integer i = luaL_checkinteger(L, 4);
    const int32_t index = i == -1 ? kStructNoIndex : static_cast<int32_t>(i - 1);
    // Called only for its error: an undefined kind is reported here, before the lookups by name
    // need the kind.
    kind_of(L, value);
    StructVec4 v{};
    if (lanes == 2) {
        v = StructSchema::field_vec2_by_name(value, name, fill, index);
        const Float2ValueA out{v.v[0], v.v[1]};
        return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &out);
    }
    v = lanes == 3 ? StructSchema::field_vec3_by_name(value, name, fill, index)
                   : StructSchema::field_vec4_by_name(value, name, fill, index);
    // Three lanes are returned in a four-lane value whose last lane is the fill: fields 1, 2, 3
    // with fill 9 give (1, 2, 3, 9).
    const Float4ValueA out{v.v[0], v.v[1], v.v[2], lanes == 3 ? fill : v.v[3]};
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &out);
}
int value_get_vec2(lua_State* L) { return get_vec(L, 2); }
int value_get_vec3(lua_State* L) { return get_vec(L, 3); }
int value_get_vec4(lua_State* L) { return get_vec(L, 4); }

// Copies the whole value into a new table of five group tables, each mapping field names to
// contents. Computed fields are evaluated along the way, so this can run script code.
int value_as_table(lua_State* L) {
    StructValue* value = self_value(L);
    const StructKind* kind = kind_of(L, value);
    lua_newtable(L);
    const int result = lua_gettop(L);
    // The group tables stay on the stack just above `result`, at fixed absolute indices, until
    // they are attached at the end. Each step of the walk must therefore leave the stack as high
    // as it found it.
    for (int g = 0; g < 5; ++g) lua_newtable(L);
    const int groups = result + 1;  // bool, integer, number, string, other
    for (int32_t s = 0; s < kind->fields.capacity; ++s) {
        // The field map is a hash table, so unused slots lie between live ones. Fields are visited
        // in slot order, which need not be the order of their definition.
        if (!kind->fields.is_live(s)) continue;
        const StructField& f = *kind->field_at_slot(s);
        int group = 4;
        switch (f.kind) {
            case StructFieldKind::Bool: group = 0; break;
            case StructFieldKind::Integer: group = 1; break;
            case StructFieldKind::Number: group = 2; break;
            case StructFieldKind::String: group = 3; break;
            default: break;
        }
        // Leaves exactly one value on the stack in every case, nil if there is nothing to show,
        // because the table stores below each pop one.
        auto push_one = [&](int32_t i) {
            if (f.kind == StructFieldKind::Function) {
                if (f.function == -1) {
                    lua_pushnil(L);
                    return;
                }
                lua_rawgeti(L, LUA_REGISTRYINDEX, f.function);
                lua_pushvalue(L, 1);
                // The walk goes on using `kind` and `f` after the script function returns, so
                // StructFieldMap.clear has to be refused meanwhile. With lua_pcall an error
                // returns here normally, so the scope's destructor runs.
                const StructSchema::ComputedCallScope computing;
                // A failing computed field does not stop the conversion: its error message takes
                // the place of its value. An error object that is neither string nor number is
                // replaced by a fixed text.
                if (lua_pcall(L, 1, 1, 0) != 0 && !lua_isstring(L, -1)) {
                    lua_pop(L, 1);
                    lua_pushstring(L, "error in computed field");
                }
                return;
            }
            if (push_element(L, value, f, i, f.is_signed != 0) == 0) lua_pushnil(L);
        };
        // The shape follows the field's count: one element is stored as a bare value, several as
        // an array from 1 to count. A computed field is evaluated once, whatever its count.
        if (f.count > 1 && f.kind != StructFieldKind::Function) {
            lua_createtable(L, f.count, 0);
            for (int32_t i = 0; i < f.count; ++i) {
                push_one(i);
                lua_rawseti(L, -2, i + 1);
            }
        } else {
            push_one(0);
        }
        lua_setfield(L, groups + group, f.name ? f.name->c_str() : "");
    }
    const char* keys[5] = {StructSchema::kBoolType, StructSchema::kIntegerType, StructSchema::kNumberType,
                           StructSchema::kStringType, kOtherFieldsKey};
    // lua_setfield pops the value on top of the stack, and the last group made is on top, so the
    // keys must go from 4 down to 0. Counting upward would file the groups under the wrong names.
    for (int g = 4; g >= 0; --g) lua_setfield(L, result, keys[g]);
    return 1;
}

const LuaMethod kStructValueMethods[] = {
    {"reset", value_reset},
    {"assign", value_assign},
    {"equals", value_equals},
    {"kind", value_kind},
    {"field_function", value_field_function},
    {"get", value_get},
    {"set", value_set},
    {"call", value_call},
    {"get_vec2", value_get_vec2},
    {"get_vec3", value_get_vec3},
    {"get_vec4", value_get_vec4},
};
const LuaProperty kStructValueProperties[] = {{"as_table", value_as_table, nullptr}};

// Offset 0 is the kind byte at the start of the value's header.
void struct_value_members(LuaClassBuilder& b) { b.add_uint8_field_readonly("kind_index", 0); }

LuaBoundClass* const kStructValuePrerequisites[] = {&g_struct_kind_class, &g_float2_value_class,
                                                   &g_float4_value_class};

// Alignment 1 matches StructValue, which is made of bytes only and may begin at any address inside
// another value's data.
const LuaClassSpec kStructValueSpec{.name = "StructValue",
                                    .bound = &g_struct_value_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 1,
                                    .methods = kStructValueMethods,
                                    .properties = kStructValueProperties,
                                    .members = struct_value_members,
                                    .prerequisites = kStructValuePrerequisites};

void register_struct_value(LuaRegistrationContext* context) {
    lua_register_class(context, kStructValueSpec);
    // The "no index" constant sits in the class table beside the functions.
    lua_State* L = context->L;
    LuaBinding::push_class_table(L, &g_struct_value_class.descriptor);
    if (lua_istable(L, -1)) {
        lua_pushinteger(L, -1);
        lua_setfield(L, -2, "NO_INDEX");
    }
    // Removes what push_class_table left, whether or not it was a table; lua_setfield has already
    // popped the constant.
    lua_pop(L, 1);
}
const LuaClassRegistration s_struct_value_registration(register_struct_value, g_struct_value_class);

// ---- containers ----------------------------------------------------------------------------

// The map classes walk live slots from an index kept in the iterator's upvalues.
int32_t next_live(const NameHashMap& map, int32_t from) {
    // Returns the first live slot at or after `from`, or -1 at the end. A map without storage is
    // seen as empty, as `entries` is tested before is_live.
    for (int32_t i = from; i < map.capacity; ++i)
        if (map.entries && map.is_live(i)) return i;
    return -1;
}

using PushMapValue = void (*)(lua_State* L, const NameHashMap& map, int32_t slot);

// One step of an `each` loop. Its position lives in upvalue 4, so the arguments Lua's for loop
// passes are ignored. With live slots 2 and 5, upvalue 4 goes from 0 to 3 and then to 6, after
// which the search gives -1 and nil ends the loop.
int map_iterator(lua_State* L) {
    auto* map = static_cast<const NameHashMap*>(lua_touserdata(L, lua_upvalueindex(1)));
    auto push_value = reinterpret_cast<PushMapValue>(lua_touserdata(L, lua_upvalueindex(3)));
    const int32_t i = next_live(*map, static_cast<int32_t>(lua_tointeger(L, lua_upvalueindex(4))));
    if (i < 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    lua_replace(L, lua_upvalueindex(4));
    NameHandle* key = map->key_at(i);
    lua_pushlstring(L, key->c_str(), key->length());
    push_value(L, *map, i);
    return 2;
}

// Builds the iterator closure. The order of the four upvalues (map, owner, push function, next
// slot) must agree with the numbers map_iterator reads.
int map_each(lua_State* L, const NameHashMap* map, PushMapValue push_value) {
    // A light userdata does not keep anything from being collected, hence the owner as a separate
    // upvalue.
    lua_pushlightuserdata(L, const_cast<NameHashMap*>(map));
    lua_pushvalue(L, 1);  // keeps the map's owner alive while the loop runs
    lua_pushlightuserdata(L, reinterpret_cast<void*>(push_value));
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, map_iterator, 4);
    lua_pushnil(L);
    lua_pushinteger(L, 0);
    return 3;
}

// Collects all entries into a new table at once, whereas `each` looks at the map again on every
// step. The 10 only presizes the hash part; the table grows as needed.
int map_items(lua_State* L, const NameHashMap* map, PushMapValue push_value) {
    lua_createtable(L, 0, 10);
    for (int32_t i = next_live(*map, 0); i >= 0; i = next_live(*map, i + 1)) {
        NameHandle* key = map->key_at(i);
        lua_pushlstring(L, key->c_str(), key->length());
        push_value(L, *map, i);
        lua_rawset(L, -3);
    }
    return 1;
}

// Returns the slot of the name in argument 2, or -1. A result at or beyond the capacity counts as
// a miss, so callers have only a negative number to test.
int32_t map_find(lua_State* L, const NameHashMap* map) {
    const int32_t i = map->find(NameArg(luaL_checkstring(L, 2)));
    return i < map->capacity ? i : -1;
}

// StructFieldMap
NameHashMap* self_field_map(lua_State* L) { return arg_object<NameHashMap>(L, g_struct_field_map_class, 1); }
// A slot begins with its key, so the descriptor is reached through StructFieldSlot and not at the
// slot's own address.
void push_field_slot(lua_State* L, const NameHashMap& map, int32_t slot) {
    push_bound_object(L, g_struct_field_class, &reinterpret_cast<StructFieldSlot*>(map.slot(slot))->field);
}
int field_map_count(lua_State* L) {
    lua_pushinteger(L, self_field_map(L)->count);
    return 1;
}
int field_map_find(lua_State* L) {
    NameHashMap* map = self_field_map(L);
    const int32_t i = map_find(L, map);
    if (i < 0) lua_pushnil(L);
    else push_field_slot(L, *map, i);
    return 1;
}
// Differs from `find` only on a miss: `find` returns an explicit nil and `get` returns no value at
// all, which a script sees when it passes the call's results on. The kind map and kind list keep
// the same convention.
int field_map_get(lua_State* L) {
    NameHashMap* map = self_field_map(L);
    const int32_t i = map_find(L, map);
    if (i < 0) return 0;
    push_field_slot(L, *map, i);
    return 1;
}
int field_map_items(lua_State* L) { return map_items(L, self_field_map(L), push_field_slot); }
int field_map_each(lua_State* L) { return map_each(L, self_field_map(L), push_field_slot); }
// Fields own a function reference and a name, so every live one is released while its slot can
// still be found; after clear the map no longer leads to them.
void release_field_map(NameHashMap* map) {
    for (int32_t i = 0; i < map->capacity; ++i) {
        if (map->entries && map->is_live(i)) reinterpret_cast<StructFieldSlot*>(map->slot(i))->field.release();
    }
    map->clear();
}
int field_map_clear(lua_State* L) {
    NameHashMap* map = self_field_map(L);
    // A native reader walks a kind's fields around its computed fields' functions.
    if (StructSchema::computed_calls() > 0)
        return luaL_error(L, "StructFieldMap: clear while a computed field's function runs");
    release_field_map(map);
    return 0;
}
int32_t field_map_size() { return static_cast<int32_t>(sizeof(NameHashMap)); }
void field_map_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // The slot size must be that of StructFieldSlot, since push_field_slot and release_field_map
    // cast the map's slots to that type.
    static_cast<NameHashMap*>(object)->init(sizeof(StructFieldSlot), -1);
}
void field_map_destruct(LuaClassDescriptor*, void* object) {
    auto* map = static_cast<NameHashMap*>(object);
    // Must come before destroy, for the same reason that release_field_map releases the fields
    // before it clears.
    release_field_map(map);
    map->destroy();
}

const LuaMethod kFieldMapMethods[] = {{"find", field_map_find}, {"get", field_map_get}, {"each", field_map_each},
                                      {"clear", field_map_clear}};
const LuaProperty kFieldMapProperties[] = {{"count", field_map_count, nullptr}, {"items", field_map_items, nullptr}};
LuaBoundClass* const kFieldMapPrerequisites[] = {&g_struct_field_class};
const LuaClassSpec kFieldMapSpec{.name = "StructFieldMap",
                                 .bound = &g_struct_field_map_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = field_map_size,
                                 .construct = field_map_construct,
                                 .destruct = field_map_destruct,
                                 .shared = true,
                                 .methods = kFieldMapMethods,
                                 .properties = kFieldMapProperties,
                                 .prerequisites = kFieldMapPrerequisites};
LUA_REGISTER_CLASS(kFieldMapSpec);

// StructKindMap
NameHashMap* self_kind_map(lua_State* L) { return arg_object<NameHashMap>(L, g_struct_kind_map_class, 1); }
// The map stores the index as a single byte, so the pushed number lies between 0 and 255.
void push_kind_index(lua_State* L, const NameHashMap& map, int32_t slot) { lua_pushinteger(L, *map.value_at(slot)); }
int kind_map_count(lua_State* L) {
    lua_pushinteger(L, self_kind_map(L)->count);
    return 1;
}
int kind_map_find(lua_State* L) {
    NameHashMap* map = self_kind_map(L);
    const int32_t i = map_find(L, map);
    if (i < 0) lua_pushnil(L);
    else push_kind_index(L, *map, i);
    return 1;
}
int kind_map_get(lua_State* L) {
    NameHashMap* map = self_kind_map(L);
    const int32_t i = map_find(L, map);
    if (i < 0) return 0;
    push_kind_index(L, *map, i);
    return 1;
}
int kind_map_items(lua_State* L) { return map_items(L, self_kind_map(L), push_kind_index); }
int kind_map_each(lua_State* L) { return map_each(L, self_kind_map(L), push_kind_index); }
int kind_map_clear(lua_State* L) {
    self_kind_map(L)->clear();
    return 0;
}
int kind_map_set(lua_State* L) {
    NameHashMap* map = self_kind_map(L);
    const NameArg name(luaL_checkstring(L, 2));
    // Only the low byte is kept: 257 is stored as 1 and -1 as 255.
    const uint8_t index = static_cast<uint8_t>(luaL_checkinteger(L, 3) & 0xFF);
    bool found = false;
    const int32_t i = map->find_or_insert(name, &found);
    // No slot could be found or made for the name; the script is told by false instead of an
    // error.
    if (i < 0) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // A newly inserted slot has no name yet, so its key is filled in here. For a name already
    // present the key is kept and only the index is replaced.
    if (!found) name_handle_from_text(name, &map->key_at(i));
    *map->value_at(i) = index;
    lua_pushboolean(L, 1);
    return 1;
}
int32_t kind_map_size() { return static_cast<int32_t>(sizeof(NameHashMap)); }
void kind_map_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<NameHashMap*>(object)->init(16, -1);
}
// The entries hold plain index bytes, so no release per entry is needed first, unlike in the field
// map.
void kind_map_destruct(LuaClassDescriptor*, void* object) { static_cast<NameHashMap*>(object)->destroy(); }

const LuaMethod kKindMapMethods[] = {{"find", kind_map_find}, {"get", kind_map_get}, {"each", kind_map_each},
                                     {"clear", kind_map_clear}, {"set", kind_map_set}};
const LuaProperty kKindMapProperties[] = {{"count", kind_map_count, nullptr}, {"items", kind_map_items, nullptr}};
const LuaClassSpec kKindMapSpec{.name = "StructKindMap",
                                .bound = &g_struct_kind_map_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = kind_map_size,
                                .construct = kind_map_construct,
                                .destruct = kind_map_destruct,
                                .shared = true,
                                .methods = kKindMapMethods,
                                .properties = kKindMapProperties};
LUA_REGISTER_CLASS(kKindMapSpec);

// StructKindList
StructKindList* self_kind_list(lua_State* L) { return arg_object<StructKindList>(L, g_struct_kind_list_class, 1); }
// The kind at a 1-based position, or null outside 1..count.
const StructKind* kind_at_position(const StructKindList* list, lua_Integer position) {
    // The test against kCapacity keeps the access inside the fixed array even if `count` were
    // larger. Position 1 is kinds[0], and position 32 is the last that can pass.
    if (position < 1 || position > list->count || position > StructKindList::kCapacity) return nullptr;
    return &list->kinds[position - 1];
}
int kind_list_count(lua_State* L) {
    lua_pushinteger(L, self_kind_list(L)->count);
    return 1;
}
int kind_list_find(lua_State* L) {
    const StructKind* kind = kind_at_position(self_kind_list(L), luaL_checkinteger(L, 2));
    if (!kind) lua_pushnil(L);
    else push_bound_object(L, g_struct_kind_class, kind);
    return 1;
}
int kind_list_get(lua_State* L) {
    const StructKind* kind = kind_at_position(self_kind_list(L), luaL_checkinteger(L, 2));
    if (!kind) return 0;
    return push_bound_object(L, g_struct_kind_class, kind);
}
int kind_list_items(lua_State* L) {
    StructKindList* list = self_kind_list(L);
    lua_createtable(L, 0, 10);
    for (int32_t i = 0; i < list->count && i < StructKindList::kCapacity; ++i) {
        push_bound_object(L, g_struct_kind_class, &list->kinds[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
// Keeps no state of its own: argument 2 is the position returned last, 0 or absent at the start.
// `count` is read again on each step, so a kind added during the loop is still visited.
int kind_list_iterator(lua_State* L) {
    StructKindList* list = self_kind_list(L);
    const lua_Integer i = luaL_optinteger(L, 2, 0);
    const StructKind* kind = kind_at_position(list, i + 1);
    if (!kind) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    push_bound_object(L, g_struct_kind_class, kind);
    return 2;
}
int kind_list_each(lua_State* L) {
    // Called for its check of argument 1 alone; the iterator fetches the list again on every step.
    self_kind_list(L);
    return lua_index_iteration(L, kind_list_iterator);
}
int32_t kind_list_size() { return static_cast<int32_t>(sizeof(StructKindList)); }
void kind_list_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // init sets the count to 0 but does not touch the array of kinds. The zero count is what keeps
    // position lookups away from those unset entries.
    static_cast<StructKindList*>(object)->init();
}
void kind_list_destruct(LuaClassDescriptor*, void* object) { static_cast<StructKindList*>(object)->release(); }

const LuaMethod kKindListMethods[] = {{"find", kind_list_find}, {"get", kind_list_get}, {"each", kind_list_each}};
const LuaProperty kKindListProperties[] = {{"count", kind_list_count, nullptr}, {"items", kind_list_items, nullptr}};
LuaBoundClass* const kKindListPrerequisites[] = {&g_struct_kind_class};
const LuaClassSpec kKindListSpec{.name = "StructKindList",
                                 .bound = &g_struct_kind_list_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = kind_list_size,
                                 .construct = kind_list_construct,
                                 .destruct = kind_list_destruct,
                                 .shared = true,
                                 .methods = kKindListMethods,
                                 .properties = kKindListProperties,
                                 .prerequisites = kKindListPrerequisites};
LUA_REGISTER_CLASS(kKindListSpec);

// ---- StructKind ----------------------------------------------------------------------------

int kind_fields(lua_State* L) {
    StructKind* kind = arg_object<StructKind>(L, g_struct_kind_class, 1);
    return push_bound_object(L, g_struct_field_map_class, &kind->fields);
}
const LuaProperty kKindProperties[] = {{"fields", kind_fields, nullptr}};
// A kind's name and index are not among its script members; names are found through the registry's
// kind_names map.
void kind_members(LuaClassBuilder& b) {
    b.field_readonly("data_size", &StructKind::data_size);
}
// The prerequisite lists run from container to content: StructKind names StructFieldMap, which
// names StructField, which names the enumeration and the default view. None of them points back.
LuaBoundClass* const kKindPrerequisites[] = {&g_struct_field_map_class};
const LuaClassSpec kKindSpec{.name = "StructKind",
                             .bound = &g_struct_kind_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .properties = kKindProperties,
                             .members = kind_members,
                             .prerequisites = kKindPrerequisites};
LUA_REGISTER_CLASS(kKindSpec);

// ---- StructFieldKind, StructFieldDefault, StructField --------------------------------------

const LuaEnumValue kFieldKindValues[] = {{"Bool", 0},   {"Integer", 1},  {"Number", 2},
                                         {"String", 3}, {"Function", 4}, {"Struct", 5}};
// The numbers in the value table must equal those of the native StructFieldKind, because
// push_field_kind passes the stored number on unchanged.
const LuaClassSpec kFieldKindSpec{.name = "StructFieldKind",
                                  .bound = &g_struct_field_kind_class,
                                  .storage = kLuaStorageEnum,
                                  .alignment = 4,
                                  .enum_values = kFieldKindValues,
                                  .enum_default = &kFieldKindValues[0]};
LUA_REGISTER_CLASS(kFieldKindSpec);

int push_default_text(lua_State* L, const void* field) {
    const char* text = static_cast<const char*>(field);
    // The length is bounded by the 16 bytes of the default storage, so the read ends there even
    // without a terminating zero.
    lua_pushlstring(L, text, strnlen(text, 16));
    return 1;
}
// All four members read the same bytes from offset 0, and the field's kind decides which one is
// meaningful. A default of 1.0, for example, shows as 1.0 in as_float but as 1065353216 in as_int.
void field_default_members(LuaClassBuilder& b) {
    b.add_int32_field_readonly("as_int", 0)
        .add_member("as_uint", 0, nullptr, push_uint32_field)
        .add_float_field_readonly("as_float", 0)
        .add_member("as_text", 0, nullptr, push_default_text);
}
const LuaClassSpec kFieldDefaultSpec{.name = "StructFieldDefault",
                                     .bound = &g_struct_field_default_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 4,
                                     .members = field_default_members};
LUA_REGISTER_CLASS(kFieldDefaultSpec);

int push_field_kind(lua_State* L, const void* field) {
    int32_t v;
    // Copies the enumeration's four bytes into an integer instead of reading them through a
    // pointer of another type.
    std::memcpy(&v, field, 4);
    return LuaBinding::push_enum_value(L, &g_struct_field_kind_class.descriptor, v);
}
int push_field_default(lua_State* L, const void* field) { return push_bound_object(L, g_struct_field_default_class, field); }
int field_lower(lua_State* L) {
    // The float bound is widened to a Lua number, so a bound of 0.1 appears as about 0.100000001.
    lua_pushnumber(L, arg_object<StructField>(L, g_struct_field_class, 1)->lower);
    return 1;
}
int field_upper(lua_State* L) {
    lua_pushnumber(L, arg_object<StructField>(L, g_struct_field_class, 1)->upper);
    return 1;
}
// The property names are the configuration's own key constants, so a script reads a bound under
// the same word that set it.
const LuaProperty kFieldProperties[] = {{StructSchema::kLowerKey, field_lower, nullptr},
                                        {StructSchema::kUpperKey, field_upper, nullptr}};
void field_members(LuaClassBuilder& b) {
    b.field_readonly("name", &StructField::name)
        .add_member("kind", &StructField::kind, nullptr, push_field_kind)
        .add_member("function", &StructField::function, nullptr, push_script_ref_field)
        .field_readonly("offset", &StructField::offset)
        .add_member("default", &StructField::default_value, nullptr, push_field_default);
    // These helpers take a byte offset and cannot check the member behind it, so each must match
    // the member's size: two bytes for the width, one for the count and for each flag.
    b.add_uint16_field_readonly(StructSchema::kWidthKey, static_cast<int32_t>(offsetof(StructField, width)))
        .add_uint8_field_readonly(StructSchema::kCountKey, static_cast<int32_t>(offsetof(StructField, count)))
        .add_bool_field_readonly(StructSchema::kTransientKey, static_cast<int32_t>(offsetof(StructField, transient)))
        .add_bool_field_readonly(StructSchema::kReadOnlyKey, static_cast<int32_t>(offsetof(StructField, read_only)))
        .add_bool_field_readonly(StructSchema::kSignedKey, static_cast<int32_t>(offsetof(StructField, is_signed)));
}
LuaBoundClass* const kFieldPrerequisites[] = {&g_struct_field_kind_class, &g_struct_field_default_class};
const LuaClassSpec kFieldSpec{.name = "StructField",
                              .bound = &g_struct_field_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .properties = kFieldProperties,
                              .members = field_members,
                              .prerequisites = kFieldPrerequisites};
LUA_REGISTER_CLASS(kFieldSpec);

// ---- StructRegistry ------------------------------------------------------------------------

int registry_current(lua_State* L) { return push_bound_object(L, g_struct_registry_class, g_struct_registry); }

int registry_find_kind(lua_State* L) {
    StructRegistry* registry = arg_object<StructRegistry>(L, g_struct_registry_class, 1);
    const StructKind* kind = StructSchema::find_kind(*registry, NameArg(luaL_checkstring(L, 2)));
    if (!kind) lua_pushnil(L);
    else push_bound_object(L, g_struct_kind_class, kind);
    return 1;
}

void verify_field(lua_State* L, int key, int, void* user) {
    // The type is tested before lua_tostring, which would convert a numeric key where it stands.
    // The conversion works on a pushed copy, so the walk's own key is left alone.
    if (lua_type(L, key) != LUA_TSTRING) return;
    lua_pushvalue(L, key);
    StructSchema::find_field(*static_cast<const StructKind*>(user), NameArg(lua_tostring(L, -1)));
    lua_pop(L, 1);
}

void verify_kind(lua_State* L, int key, int value, void* user) {
    if (lua_type(L, key) != LUA_TSTRING) return;
    lua_pushvalue(L, key);
    const StructKind* kind = StructSchema::find_kind(*static_cast<StructRegistry*>(user), NameArg(lua_tostring(L, -1)));
    lua_pop(L, 1);
    // Descends only for a known kind whose entry is a table. The const_cast is needed just to pass
    // through the untyped `user` pointer; verify_field turns it back into a const kind.
    if (kind && lua_istable(L, value)) StructSchema::traverse_table(L, value, verify_field, const_cast<StructKind*>(kind));
}

// Walks a configuration as the definitions do and looks every kind and field up; changes nothing.
int registry_verify(lua_State* L) {
    StructRegistry* registry = arg_object<StructRegistry>(L, g_struct_registry_class, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_getfield(L, 2, StructSchema::kKindsKey);
    // A configuration without a table under "kinds" ends the walk quietly, without an error.
    if (!lua_istable(L, -1)) return 0;
    const int kinds = lua_gettop(L);
    size_t length = 0;
    // Asks for __len explicitly because lua_objlen does not call it, so a table that stands in for
    // another can report its length. If there is no such metafield nothing is pushed, and the
    // other branch has nothing to pop.
    if (luaL_getmetafield(L, kinds, "__len")) {
        lua_pushvalue(L, kinds);
        lua_call(L, 1, 1);
        // A length past the int range, negative or no integer at all is no list's (-1 walked for ever).
        length = static_cast<size_t>(lua_to_int32(L, -1, "kinds length", 0, INT32_MAX));
        lua_pop(L, 1);
    } else {
        length = lua_objlen(L, kinds);
    }
    for (size_t i = 1; i <= length; ++i) {
        lua_pushinteger(L, static_cast<lua_Integer>(i));
        // lua_gettable honours __index, as the length above honours __len, so a list served by
        // metamethods is walked like a plain one. Entries that are not tables are skipped.
        lua_gettable(L, kinds);
        if (lua_istable(L, -1)) StructSchema::traverse_table(L, -1, verify_kind, registry);
        lua_pop(L, 1);
    }
    return 0;
}

int push_kind_map_member(lua_State* L, const void* field) { return push_bound_object(L, g_struct_kind_map_class, field); }
int push_kind_list_member(lua_State* L, const void* field) { return push_bound_object(L, g_struct_kind_list_class, field); }
void registry_members(LuaClassBuilder& b) {
    // Both containers are members embedded in the registry, and the push functions receive their
    // addresses inside it.
    b.add_member("kind_names", &StructRegistry::kind_by_name, nullptr,
                 push_kind_map_member)
        .add_member("kinds", &StructRegistry::kinds, nullptr, push_kind_list_member);
}
const LuaMethod kRegistryMethods[] = {
    {"current", registry_current}, {"find_kind", registry_find_kind}, {"verify", registry_verify}};
LuaBoundClass* const kRegistryPrerequisites[] = {&g_struct_field_map_class, &g_struct_kind_map_class,
                                                 &g_struct_kind_list_class, &g_struct_kind_class,
                                                 &g_struct_field_kind_class, &g_struct_field_default_class,
                                                 &g_struct_field_class};
const LuaClassSpec kRegistrySpec{.name = "StructRegistry",
                                 .bound = &g_struct_registry_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .methods = kRegistryMethods,
                                 .members = registry_members,
                                 .prerequisites = kRegistryPrerequisites};
LUA_REGISTER_CLASS(kRegistrySpec);

}  // namespace

// Lies outside the unnamed namespace so that other code can hand struct values to scripts.
// push_element uses it too, for nested elements.
int push_struct_value(lua_State* L, StructValue* value) { return push_bound_object(L, g_struct_value_class, value); }
