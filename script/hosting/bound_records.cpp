// Bound records and enumerations of the hosting modules, each from its one table.
#include "script/hosting/bound_records.h"

#include <cstddef>
#include <cstring>

#include "platform/services/dual_enum_index.h"
#include "platform/services/service_registry.h"
#include "records/record_database.h"
#include "script/hosting/behaviour_sequencing.h"
#include "script/binding/engine_services.h"
#include "script/hosting/entity_world.h"

// Supplies scripts with small value records and enumerations, along with the native routines
// behind them: clamped stepping, schema reads and name parsing. A class is described by one
// LuaClassSpec, many of them generated from the two macro tables, and is tied to a global
// LuaBoundClass. The Lua functions use that same global to get the native object back from the
// stack, so a spec and its functions must name the same one. Methods that change a record are
// entered in their tables through lua_writes. SceneSetup.run keeps no record of its own: it
// converts its arguments and forwards them to g_scene_setup_call.
void ClampedValue::advance(double dt) {
    const float next = current + static_cast<float>(dt);
    current = next > kClampMax ? kClampMax : (next < 0.0f ? 0.0f : next);
}

namespace {
// Names of Enum5's values in value order, and Enum3's (4, 8 and 7 characters).
constexpr const char* kEnum5Names[] = {"none", "low", "medium", "high", "full"};
constexpr const char* kEnum3Names[] = {"none", "backward", "forward"};
}  // namespace

// The layout is looked up once, then each field by name. The position of a name in
// kChoiceTripleFieldNames decides which slot of values it fills, so reordering that array would
// move the data.
void read_byte_triple(ChoiceTriple* record, const RecordDatabase& db, const RecordBlob& blob, uint32_t base) {
    const RecordLayout* layout = db.find_layout(NameArg(kChoiceTripleLayoutName));
    if (!layout) return;
    for (int i = 0; i < 3; ++i) {
        uint8_t value = 0;
        // A result of 0 is taken as a missing field. The fallback 2 is not the default of a new
        // ChoiceTriple, which is 1: with no "second" field in the layout, {1, 1, 1} ends with 2 in
        // the middle slot.
        if (RecordField::read_bytes_b(*layout, db, blob, base, &value, NameArg(kChoiceTripleFieldNames[i]), 1) == 0)
            value = 2;
        record->values[i] = value;
    }
}

void float_pair_read_schema(FloatPair* pair, const RecordDatabase& db, const RecordBlob& blob, uint32_t base) {
    const RecordLayout* layout = db.find_layout(NameArg(kFloatPairLayoutName));
    if (!layout) return;
    // targets and names run in parallel: index 0 pairs the field "a" with pair->a, index 1 pairs
    // "b" with pair->b.
    float* targets[2] = {&pair->a, &pair->b};
    const char* names[2] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        uint32_t bits = 0;
        // The field is looked up before the read so that a missing one, which gives 1.0, can be
        // told from one whose stored value is 0.
        if (!layout->find_field(NameArg(names[i]))) {
            *targets[i] = 1.0f;
            continue;
        }
        RecordField::read_values32(*layout, db, blob, base, &bits, NameArg(names[i]), 1);
        // The word holds the float's bit pattern, so it is copied and not converted: 0x3F800000
        // becomes 1.0, while a numeric cast would give 1065353216.0.
        std::memcpy(targets[i], &bits, 4);
    }
}

// Folding happens inside the hash, so "LOW" and "low" give the same result without a lowered copy
// of the text. The length rules, not a terminator, so a zero byte inside the text is hashed too.
uint32_t enum5_fold_hash(const char* text, size_t length) {
    uint32_t h = 0x811c9dc5u;
    for (size_t i = 0; i < length; ++i) {
        // The sign is kept on purpose of the hash: byte 0xE9 becomes -23 and enters the xor as
        // 0xFFFFFFE9. Reading it as unsigned would change the hash of text with bytes above 0x7F,
        // though not of plain ASCII.
        int32_t c = static_cast<signed char>(text[i]);
        if (c >= 'A' && c <= 'Z') c += 32;
        // Xor comes before the multiplication, as FNV-1a requires, and the unsigned product wraps
        // modulo 2^32.
        h = (h ^ static_cast<uint32_t>(c)) * 16777619u;
    }
    return h;
}

// Only hashes are compared, never the characters. "MEDIUM" folds to the hash of "medium" and gives
// 2, its index in kEnum5Names.
int32_t enum5_parse(const char* text, size_t length) {
    // The hashes of the value names, computed once.
    static const auto hashes = [] {
        struct Table {
            uint32_t h[5];
        } t{};
        // The table is built with the same function that hashes the input, so a change to the
        // folding or the hash reaches both sides together.
        for (int i = 0; i < 5; ++i) t.h[i] = enum5_fold_hash(kEnum5Names[i], std::strlen(kEnum5Names[i]));
        return t;
    }();
    const uint32_t h = enum5_fold_hash(text, length);
    for (int32_t i = 0; i < 5; ++i)
        if (hashes.h[i] == h) return i;
    // One past the last value, "full" at 4, so callers can tell an unknown name from "none" at 0.
    return 5;
}

// Both bounds are tested before indexing: 2 gives "forward", while -1 and 3 give null, which
// enum3_name_of turns into nil.
const char* enum3_name(int32_t value) { return value >= 0 && value < 3 ? kEnum3Names[value] : nullptr; }

SceneSetupCall g_scene_setup_call = nullptr;
LuaBoundClass g_float_nine_class;
LuaBoundClass g_choice6_box_class;
LuaBoundClass g_choice_triple_class;
LuaBoundClass g_int_box16_class;
LuaBoundClass g_float_five_class;
LuaBoundClass g_float_pair_class;
LuaBoundClass g_clamped_value_class;
LuaBoundClass g_dual_enum_table31_class;
LuaBoundClass g_fixed_name32_class;
LuaBoundClass g_choice6_class;
LuaBoundClass g_enum9_class;
LuaBoundClass g_enum5_class;
LuaBoundClass g_enum2_class;
LuaBoundClass g_enum3_class;

namespace {

// Enumerations: name, class, byte width, values.
constexpr LuaEnumValue kChoice6Values[] = {{"choice_a", 0}, {"choice_b", 1}, {"choice_c", 2},
                                           {"choice_d", 3}, {"choice_e", 4}, {"choice_f", 5}};
constexpr LuaEnumValue kEnum9Values[] = {{"slot_0", 0}, {"slot_1", 1}, {"slot_2", 2}, {"slot_3", 3}, {"slot_4", 4},
                                         {"slot_5", 5}, {"slot_6", 6}, {"slot_7", 7}, {"slot_8", 8}};
// Names and order must agree with kEnum5Names: enum5_parse returns an index into that array, and
// enum5_parse_function pushes it as a value of this enumeration.
constexpr LuaEnumValue kEnum5Values[] = {{"none", 0}, {"low", 1}, {"medium", 2}, {"high", 3}, {"full", 4}};
constexpr LuaEnumValue kEnum2Values[] = {{"off", 0}, {"on", 1}};
constexpr LuaEnumValue kEnum3Values[] = {{"none", 0}, {"backward", 1}, {"forward", 2}};

// A non-string argument that Lua cannot convert raises an error, but an unknown name does not: the
// 5 from enum5_parse goes on to push_enum_value.
int enum5_parse_function(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    return LuaBinding::push_enum_value(L, &g_enum5_class.descriptor, enum5_parse(text, length));
}
int enum3_name_of(lua_State* L) {
    int32_t value = 0;
    g_enum3_class.descriptor.to_native(L, &g_enum3_class.descriptor, 1, &value);
    const char* name = enum3_name(value);
    if (!name) lua_pushnil(L);
    else lua_pushstring(L, name);
    return 1;
}
constexpr LuaMethod kEnum5Functions[] = {{"parse", enum5_parse_function}};
constexpr LuaMethod kEnum3Functions[] = {{"name_of", enum3_name_of}};

// A row here only defines a spec; it also needs its own LUA_REGISTER_CLASS line below. The width
// must match the native storage: Choice6 is 1 because its records hold uint8_t, Enum9 is 4 because
// DualEnumList31 holds int32_t.
#define HOSTING_ENUMS(X)                                 \
    X(Choice6, g_choice6_class, 1, kChoice6Values)       \
    X(Enum9, g_enum9_class, 4, kEnum9Values)             \
    X(Enum5, g_enum5_class, 4, kEnum5Values)             \
    X(Enum2, g_enum2_class, 4, kEnum2Values)             \
    X(Enum3, g_enum3_class, 4, kEnum3Values)
#define ENUM_CLASS(Name, bound_class, width, values)                                                      \
    const LuaClassSpec k##Name##Spec{.name = #Name, .bound = &(bound_class), .storage = kLuaStorageEnum, \
                                     .alignment = (width), .collectable = false, .enum_values = (values)};
HOSTING_ENUMS(ENUM_CLASS)
#undef ENUM_CLASS
LUA_REGISTER_CLASS(kChoice6Spec);
LUA_REGISTER_CLASS(kEnum9Spec);
LUA_REGISTER_CLASS(kEnum5Spec);
LUA_REGISTER_CLASS(kEnum2Spec);
LUA_REGISTER_CLASS(kEnum3Spec);
// The two enumeration helpers live in module tables of their own.
const LuaClassSpec kEnum5Module{.name = "Enum5Names", .bound = nullptr, .module = "Enum5Names", .module_functions = kEnum5Functions};
const LuaClassSpec kEnum3Module{.name = "Enum3Names", .bound = nullptr, .module = "Enum3Names", .module_functions = kEnum3Functions};
LUA_REGISTER_CLASS(kEnum5Module);
LUA_REGISTER_CLASS(kEnum3Module);

// The plain records.
template <int N>
void float_members(LuaClassBuilder& b) {
    // Nine names, so N may be at most 9. Field i sits i floats into the record, which puts "v3" at
    // byte 8; this relies on the record being nothing but a float array from offset 0.
    static const char* const kNames[] = {"v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9"};
    for (int i = 0; i < N; ++i) b.add_float_field(kNames[i], static_cast<int32_t>(i * sizeof(float)));
}
void choice_box_members(LuaClassBuilder& b) { b.add_value_field<g_choice6_class>("value", offsetof(Choice6Box, value)); }
void choice_triple_members(LuaClassBuilder& b) {
    // The offsets are the indexes into values, since each element is one byte wide like Choice6
    // itself.
    b.add_value_field<g_choice6_class>("first", 0).add_value_field<g_choice6_class>("second", 1).add_value_field<g_choice6_class>("third", 2);
}
void float_pair_members(LuaClassBuilder& b) {
    b.field("a", &FloatPair::a).field("b", &FloatPair::b);
}
// The receiver is the destination and argument 2 the source. Copying a record onto itself leaves
// it unchanged.
int triple_copy(lua_State* L) {
    ChoiceTriple* dst = lua_self<ChoiceTriple>(L, g_choice_triple_class);
    auto* src = static_cast<ChoiceTriple*>(LuaBinding::to_native(L, &g_choice_triple_class.descriptor, 2, nullptr));
    *dst = *src;
    return 0;
}
int box_set(lua_State* L) {
    IntBox16* box = lua_self<IntBox16>(L, g_int_box16_class);
    box->value = lua_check_int32(L, 2);
    return 0;
}
int box_value(lua_State* L) {
    lua_pushinteger(L, lua_self<IntBox16>(L, g_int_box16_class)->value);
    return 1;
}
// Assigns a newly built FloatPair, so both members return to the initial values declared in the
// struct (1.0), and a change of those defaults carries over to reset.
int pair_reset(lua_State* L) {
    *lua_self<FloatPair>(L, g_float_pair_class) = FloatPair{};
    return 0;
}
int32_t size_16() { return 16; }
int32_t size_20() { return 20; }
constexpr LuaMethod kTripleMethods[] = {{"copy", lua_writes<triple_copy>}};
constexpr LuaMethod kBoxMethods[] = {{"set", lua_writes<box_set>}};
// The null setter makes value read-only as a property; scripts change it through the set method,
// which checks for an int32.
constexpr LuaProperty kBoxProperties[] = {{"value", box_value, nullptr}};
constexpr LuaMethod kPairMethods[] = {{"reset", lua_writes<pair_reset>}};

// Record: name, class, type, size callback, size method, members, methods, properties.
#define HOSTING_RECORDS(X)                                                                                      \
    X(FloatNine, g_float_nine_class, FloatNine, lua_size_of<FloatNine>, false, float_members<9>, {}, {})        \
    X(Choice6Box, g_choice6_box_class, Choice6Box, lua_size_of<Choice6Box>, true, choice_box_members, {}, {})   \
    X(ChoiceTriple, g_choice_triple_class, ChoiceTriple, lua_size_of<ChoiceTriple>, false, choice_triple_members, \
      kTripleMethods, {})                                                                                        \
    X(IntBox16, g_int_box16_class, IntBox16, lua_size_of<IntBox16>, true, nullptr, kBoxMethods, kBoxProperties)  \
    X(FloatFive, g_float_five_class, FloatFive, size_20, false, float_members<5>, {}, {})                        \
    X(FloatPair, g_float_pair_class, FloatPair, size_16, true, float_pair_members, kPairMethods, {})
// An empty list or a null member function marks a record without that part, as with IntBox16,
// which has no plain fields. The alignment is taken from the type, so IntBox16 gets its 16 from
// alignas.
#define RECORD_CLASS(Name, bound_class, Type, size, sized, member_fn, method_list, property_list)         \
    const LuaClassSpec k##Name##Spec{.name = #Name,                                                       \
                                     .bound = &(bound_class),                                             \
                                     .storage = kLuaStorageObject,                                        \
                                     .alignment = alignof(Type),                                          \
                                     .size_of = (size),                                                   \
                                     .construct = lua_construct_default<Type>,                            \
                                     .value_size = sizeof(Type),                                          \
                                     .methods = method_list,                                              \
                                     .properties = property_list,                                         \
                                     .members = (member_fn),                                              \
                                     .size_method = (sized)};
HOSTING_RECORDS(RECORD_CLASS)
#undef RECORD_CLASS
LUA_REGISTER_CLASS(kFloatNineSpec);
LUA_REGISTER_CLASS(kChoice6BoxSpec);
LUA_REGISTER_CLASS(kChoiceTripleSpec);
LUA_REGISTER_CLASS(kIntBox16Spec);
LUA_REGISTER_CLASS(kFloatFiveSpec);
LUA_REGISTER_CLASS(kFloatPairSpec);

// ClampedValue
ClampedValue* clamped_self(lua_State* L) { return lua_self<ClampedValue>(L, g_clamped_value_class); }
// Computed on each read from factor and current: factor 1 and current 2 give (1 + 5) * 2 = 12.
int clamped_scaled_get(lua_State* L) {
    lua_pushnumber(L, clamped_self(L)->scaled());
    return 1;
}
int clamped_scaled_set(lua_State* L) {
    ClampedValue* v = clamped_self(L);
    v->current = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}
// Copies the preset as it stands, since the range 0 to kClampMax is applied by advance alone. A
// preset of 8 stays 8 until the next advance; even a step of 0 then brings it to 5.
int clamped_reset_first(lua_State* L) {
    ClampedValue* v = clamped_self(L);
    v->current = v->first_preset;
    return 0;
}
int clamped_reset_second(lua_State* L) {
    ClampedValue* v = clamped_self(L);
    v->current = v->second_preset;
    return 0;
}
// The step may be negative: from 4.5 a step of 1 stops at 5, and from 0.5 a step of -2 stops at 0.
int clamped_advance(lua_State* L) {
    ClampedValue* v = clamped_self(L);
    v->advance(luaL_checknumber(L, 2));
    return 0;
}
// current is not offered as a field; scripts reach it through the scaled property and the methods.
void clamped_members(LuaClassBuilder& b) {
    b.field("factor", &ClampedValue::factor)
        .field("first_preset", &ClampedValue::first_preset)
        .field("second_preset", &ClampedValue::second_preset);
}
constexpr LuaMethod kClampedMethods[] = {{"reset_first", lua_writes<clamped_reset_first>},
                                         {"reset_second", lua_writes<clamped_reset_second>},
                                         {"advance", lua_writes<clamped_advance>}};
constexpr LuaProperty kClampedProperties[] = {{"scaled", clamped_scaled_get, clamped_scaled_set}};
const LuaClassSpec kClampedSpec{.name = "ClampedValue",
                                .bound = &g_clamped_value_class,
                                .storage = kLuaStorageObject,
                                .alignment = 4,
                                .size_of = lua_size_of<ClampedValue>,
                                .construct = lua_construct_default<ClampedValue>,
                                .value_size = sizeof(ClampedValue),
                                .methods = kClampedMethods,
                                .properties = kClampedProperties,
                                .members = clamped_members};
LUA_REGISTER_CLASS(kClampedSpec);

// List picks one of the two lists at compile time, so first_at and second_at share this body and
// are still plain function pointers that fit a LuaMethod table.
template <int List>
int dual_at(lua_State* L) {
    DualEnumTable31* t = lua_self<DualEnumTable31>(L, g_dual_enum_table31_class);
    int32_t index = 0;
    g_dual_enum_index_class.descriptor.to_native(L, &g_dual_enum_index_class.descriptor, 2, &index);
    // Raises a Lua error before the array is read: entries has 31 elements, so 30 is the last
    // valid index.
    luaL_argcheck(L, index >= 0 && index < kDualEnumIndexCount, 2, "index from 0 to 30 expected");
    // An entry that was never set holds 9, one past the last Enum9 value, and is passed on as it
    // is.
    return LuaBinding::push_enum_value(L, &g_enum9_class.descriptor, t->lists[List].entries[index]);
}
constexpr LuaMethod kDualMethods[] = {{"first_at", dual_at<0>}, {"second_at", dual_at<1>}};
// Unlike the other records here this one registers a destructor, because ~DualEnumTable31 sets
// both counts to 0.
const LuaClassSpec kDualSpec{.name = "DualEnumTable31",
                             .bound = &g_dual_enum_table31_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<DualEnumTable31>,
                             .construct = lua_construct_default<DualEnumTable31>,
                             .destruct = lua_destruct<DualEnumTable31>,
                             .methods = kDualMethods,
                             .size_method = true};
LUA_REGISTER_CLASS(kDualSpec);

// SceneSetup.run(services, object, object, table, object, table, world, object): every argument is
// checked before the engine operation runs.
int scene_setup_run(lua_State* L) {
    // The result is dropped: the services argument is converted here but not handed to the engine
    // operation.
    LuaBinding::to_native(L, &g_service_registry_class.descriptor, 1, nullptr);
    ScriptBoundObject* b = lua_opt_bound_object(L, 2);
    ScriptBoundObject* c = lua_opt_bound_object(L, 3);
    // Yields the stack slot for a table and 0 for nil or an absent argument. For any other type
    // luaL_typerror raises and does not return; its int result only gives the conditional one
    // type.
    const int table_d = lua_istable(L, 4) ? 4 : (lua_isnoneornil(L, 4) ? 0 : luaL_typerror(L, 4, "table"));
    ScriptBoundObject* e = lua_opt_bound_object(L, 5);
    const int table_f = lua_istable(L, 6) ? 6 : (lua_isnoneornil(L, 6) ? 0 : luaL_typerror(L, 6, "table"));
    auto* world = lua_world_arg(L, 7, JobValueUse::kWrite);  // the set-up fills the world's tables
    ScriptBoundObject* h = lua_opt_bound_object(L, 8);
    if (g_scene_setup_call)
        g_scene_setup_call(L, table_d, b, c, table_d, e, table_f, world, h);
    else
        engine_report_missing_operation("scene set-up", "SceneSetup.run");
    return 0;
}
constexpr LuaMethod kSceneSetupFunctions[] = {{"run", scene_setup_run}};
const LuaClassSpec kSceneSetupSpec{.name = "SceneSetup", .bound = nullptr, .module = "SceneSetup",
                                   .module_functions = kSceneSetupFunctions};
LUA_REGISTER_CLASS(kSceneSetupSpec);

// The 32 must stay equal to the size of FixedName32::text, as it is the template's only word on
// the length.
void fixed_name_members(LuaClassBuilder& b) { b.add_fixed_text<32>("text", offsetof(FixedName32, text)); }
const LuaClassSpec kFixedNameSpec{.name = "FixedName32",
                                  .bound = &g_fixed_name32_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 1,
                                  .size_of = lua_size_of<FixedName32>,
                                  .construct = lua_construct_default<FixedName32>,
                                  .value_size = sizeof(FixedName32),
                                  .members = fixed_name_members};
LUA_REGISTER_CLASS(kFixedNameSpec);

}  // namespace
