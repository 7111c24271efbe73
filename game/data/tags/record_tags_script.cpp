// The script enumerations of the tag vocabularies and the three tag-set classes (RecordTagSet,
// RecordTagCSet, Flag12Set): each set is one Mask128 with add, has and the names property, all
// three built from the one set template below.
#include <cstring>

#include "game/data/tags/mask128.h"
#include "game/data/tags/record_tags.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_record_tag_enum;
LuaBoundClass g_record_tag_c_enum;
LuaBoundClass g_flag12_enum;
LuaBoundClass g_aux_code_enum;
LuaBoundClass g_record_tag_set_class;
LuaBoundClass g_record_tag_c_set_class;
LuaBoundClass g_flag12_set_class;

// A tag argument: an enumeration value of the vocabulary or an integer, a bit number 0 to 127.
uint32_t check_vocabulary_tag(lua_State* L, int arg, LuaBoundClass& vocabulary) {
    constexpr const char* kWhat = "tag value from 0 to 127 expected";
    // Numbers are checked against the mask width, not the vocabulary: RecordTag ends at 98, yet
    // 110 is accepted, can be added and tested, and is left out by names.
    if (lua_type(L, arg) == LUA_TNUMBER) return static_cast<uint32_t>(lua_check_enum_number(L, arg, 0, 127, kWhat));
    int32_t n;
    // A non-number goes through the vocabulary's own class, and the four bytes at the returned
    // address are the value.
    std::memcpy(&n, LuaBinding::to_native(L, &vocabulary.descriptor, arg, nullptr), 4);
    if (n < 0 || n >= 128) luaL_argerror(L, arg, kWhat);
    return static_cast<uint32_t>(n);
}

// A new table on L of the names of the set bits among the vocabulary's values, ascending.
int push_vocabulary_names(lua_State* L, const Mask128& set, const TagVocabulary& vocabulary) {
    lua_createtable(L, 0, 10);
    const int table = lua_gettop(L);
    // Walks the named values only, so a set bit at or past count yields no entry.
    for (int32_t v = 0; v < vocabulary.count; ++v) {
        if (!set.test_bit(static_cast<uint32_t>(v))) continue;
        NameHandle* name = vocabulary.to_name(v);
        lua_pushlstring(L, name->c_str(), name->length());
        // Appends at length + 1: set bits 3 and 7 become entries 1 and 2, so the table index says
        // nothing about the bit.
        lua_rawseti(L, table, static_cast<int>(lua_objlen(L, table)) + 1);
        // Lua has made its own copy of the text, so the reference from to_name can go.
        name_release(name);
    }
    return 1;
}

namespace {

// ORs one bit into the object's mask, so adding a tag twice changes nothing. The tag check raises
// its error before store runs, leaving the mask as it was. The template arguments tie each set
// class to its own enumeration.
template <LuaBoundClass& Set, LuaBoundClass& Vocabulary>
int set_add(lua_State* L) {
    Mask128* m = lua_self<Mask128>(L, Set);
    Mask128 one{{1, 0}};
    Mask128 bit;
    const Mask128 sum = *m | *bits128_shift_left(&one, &bit, check_vocabulary_tag(L, 2, Vocabulary));
    sum.store(m);
    return 0;
}
// The tag passes the same check as in add, so a number outside 0 to 127 raises an error and does
// not read as false.
template <LuaBoundClass& Set, LuaBoundClass& Vocabulary>
int set_has(lua_State* L) {
    const Mask128* m = lua_self<Mask128>(L, Set);
    lua_pushboolean(L, Mask128::test_bit(m, check_vocabulary_tag(L, 2, Vocabulary)));
    return 1;
}
// Works on a loaded copy of the mask and builds a new table at each read, so a table fetched
// earlier does not follow later adds.
template <LuaBoundClass& Set, const TagVocabulary& Names>
int set_names(lua_State* L) {
    return push_vocabulary_names(L, Mask128::load(lua_self<Mask128>(L, Set)), Names);
}
// The names written onto another script state (a coroutine): the table stays there, the caller
// gets 1.
int flag12_names_into(lua_State* L) {
    const Mask128 m = Mask128::load(lua_self<Mask128>(L, g_flag12_set_class));
    lua_State* target = lua_tothread(L, 2);
    if (!target) luaL_typerror(L, 2, "script state (coroutine)");
    // The target has its own stack, without the room Lua grants a called C function; two slots
    // hold the table and the one name pushed at a time.
    if (!lua_checkstack(target, 2)) luaL_error(L, "target script state has no stack room");
    lua_pushinteger(L, push_vocabulary_names(target, m, kFlag12Names));
    return 1;
}

// Zeroes one mask, so a new set is empty; the 16 bytes here and in set_size must agree with the
// 128 bits of Mask128.
void construct_zero(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { std::memset(object, 0, 16); }
int32_t set_size() { return 16; }

// Vocabulary is itself a macro, redefined before each table, so this one line gives
// RecordTag::Bold or Flag12::Duck. These defines have to follow the templates above, whose
// parameter bears the same name.
#define TAG_VOCABULARY_VALUE(name) {#name, static_cast<int32_t>(Vocabulary::name)},
#define Vocabulary RecordTag
const LuaEnumValue kRecordTagValues[] = {RECORD_TAG_LIST(TAG_VOCABULARY_VALUE)};
#undef Vocabulary
#define Vocabulary RecordTagC
const LuaEnumValue kRecordTagCValues[] = {RECORD_TAG_C_LIST(TAG_VOCABULARY_VALUE)};
#undef Vocabulary
#define Vocabulary Flag12
const LuaEnumValue kFlag12Values[] = {FLAG12_LIST(TAG_VOCABULARY_VALUE)};
#undef Vocabulary
#undef TAG_VOCABULARY_VALUE
#define AUX_CODE_VALUE(name, value) {#name, value},
const LuaEnumValue kAuxCodeValues[] = {AUX_CODE_LIST(AUX_CODE_VALUE)};
#undef AUX_CODE_VALUE

// For the enumerations stored as int32_t, hence the four-byte alignment and reader. The first
// value becomes the default, so the list must not be empty, and the span needs arrays that live as
// long as the spec.
constexpr LuaClassSpec enum4(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = 4,
                        .to_native = value4_to_native, .enum_values = values, .enum_default = &values[0]};
}
const LuaClassSpec kRecordTagSpec = enum4("RecordTag", &g_record_tag_enum, kRecordTagValues);
const LuaClassSpec kRecordTagCSpec = enum4("RecordTagC", &g_record_tag_c_enum, kRecordTagCValues);
const LuaClassSpec kFlag12Spec = enum4("Flag12", &g_flag12_enum, kFlag12Values);
// AuxCode is stored as uint8_t, so it pairs one-byte alignment with the one-byte reader instead of
// using enum4.
const LuaClassSpec kAuxCodeSpec{.name = "AuxCode", .bound = &g_aux_code_enum, .storage = kLuaStorageEnum,
                                .alignment = 1, .to_native = value1_to_native, .trivial = true,
                                .enum_values = kAuxCodeValues, .enum_default = &kAuxCodeValues[0]};

// Of the set methods only add changes the mask, and only add is wrapped in lua_writes.
const LuaMethod kRecordTagSetMethods[] = {{"add", lua_writes<set_add<g_record_tag_set_class, g_record_tag_enum>>},
                                          {"has", set_has<g_record_tag_set_class, g_record_tag_enum>}};
const LuaProperty kRecordTagSetProperties[] = {{"names", set_names<g_record_tag_set_class, kRecordTagNames>, nullptr}};
const LuaMethod kRecordTagCSetMethods[] = {{"add", lua_writes<set_add<g_record_tag_c_set_class, g_record_tag_c_enum>>},
                                           {"has", set_has<g_record_tag_c_set_class, g_record_tag_c_enum>}};
const LuaProperty kRecordTagCSetProperties[] = {
    {"names", set_names<g_record_tag_c_set_class, kRecordTagCNames>, nullptr}};
const LuaMethod kFlag12SetMethods[] = {{"add", lua_writes<set_add<g_flag12_set_class, g_flag12_enum>>},
                                       {"names_into", flag12_names_into},
                                       {"has", set_has<g_flag12_set_class, g_flag12_enum>}};
const LuaProperty kFlag12SetProperties[] = {{"names", set_names<g_flag12_set_class, kFlag12Names>, nullptr}};

// Each set names its enumeration as a prerequisite; its tag arguments are converted through that
// enumeration's descriptor.
LuaBoundClass* const kRecordTagSetFirst[] = {&g_record_tag_enum};
LuaBoundClass* const kRecordTagCSetFirst[] = {&g_record_tag_c_enum};
LuaBoundClass* const kFlag12SetFirst[] = {&g_flag12_enum};

constexpr LuaClassSpec tag_set(const char* name, LuaBoundClass* bound, std::span<const LuaMethod> methods,
                               std::span<const LuaProperty> properties, std::span<LuaBoundClass* const> first) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageObject, .alignment = 16,
                        .size_of = set_size, .construct = construct_zero, .trivial = true, .methods = methods,
                        .properties = properties, .prerequisites = first};
}
const LuaClassSpec kRecordTagSetSpec =
    tag_set("RecordTagSet", &g_record_tag_set_class, kRecordTagSetMethods, kRecordTagSetProperties, kRecordTagSetFirst);
const LuaClassSpec kRecordTagCSetSpec = tag_set("RecordTagCSet", &g_record_tag_c_set_class, kRecordTagCSetMethods,
                                                kRecordTagCSetProperties, kRecordTagCSetFirst);
const LuaClassSpec kFlag12SetSpec =
    tag_set("Flag12Set", &g_flag12_set_class, kFlag12SetMethods, kFlag12SetProperties, kFlag12SetFirst);

LUA_REGISTER_CLASS(kRecordTagSpec);
LUA_REGISTER_CLASS(kRecordTagCSpec);
LUA_REGISTER_CLASS(kFlag12Spec);
LUA_REGISTER_CLASS(kAuxCodeSpec);
LUA_REGISTER_CLASS(kRecordTagSetSpec);
LUA_REGISTER_CLASS(kRecordTagCSetSpec);
LUA_REGISTER_CLASS(kFlag12SetSpec);

}  // namespace
