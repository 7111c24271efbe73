// One registration publishes two constants, the setup namespace table and the seven setup
// enumerations; the 67-value enumeration's values also carry text keys for their display texts.
#include "game/bindings/setup_enums.h"

#include <cstring>

#include "game/bindings/enum_tables.h"
#include "platform/text/text_table.h"

// Builds the name, key and value tables of seven script enumerations at compile time and registers
// them along with two constants and a namespace table. Five of the enumerations share one
// six-entry table, each taking its first entries. The 67-value enumeration also has converters: a
// search from name to value, and a lookup from value through its text key to a display text.
LuaBoundClass g_setup_item_type_enum;
LuaBoundClass g_setup_enum3_enum;
LuaBoundClass g_setup_enum6_enum;
LuaBoundClass g_setup_enum1_enum;
LuaBoundClass g_setup_enum4_enum;
LuaBoundClass g_setup_enum5_enum;
LuaBoundClass g_enum67_enum;

namespace {

constexpr EnumNameArray<28> kItemNames = make_enum_names<28>("Item");
constexpr EnumNameArray<6> kSetupNames = make_enum_names<6>("Setup");
constexpr EnumNameArray<67> kEnum67Names = make_enum_names<67>("Code");
constexpr EnumNameArray<67> kEnum67Keys = make_enum_names<67>("ENUM67_");
constexpr auto kItemValues = make_enum_values<28, kItemNames>();
constexpr auto kSetupValues = make_enum_values<6, kSetupNames>();
constexpr auto kEnum67Values = make_enum_values<67, kEnum67Names>();

constexpr LuaClassSpec setup_enum(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values) {
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .storage = kLuaStorageEnum,
                        .alignment = 1,
                        .to_native = value1_to_native,
                        .push = value1_push,
                        .enum_values = values};
}
// Takes the first n of the six shared entries, so setup_values(3) ends after the third; n must be
// at most 6.
std::span<const LuaEnumValue> setup_values(size_t n) { return {kSetupValues.data(), n}; }

const LuaClassSpec kItemTypeSpec = setup_enum("SetupItemType", &g_setup_item_type_enum, kItemValues);
const LuaClassSpec kEnum3Spec = setup_enum("SetupEnum3", &g_setup_enum3_enum, setup_values(3));
const LuaClassSpec kEnum6Spec = setup_enum("SetupEnum6", &g_setup_enum6_enum, setup_values(6));
const LuaClassSpec kEnum1Spec = setup_enum("SetupEnum1", &g_setup_enum1_enum, setup_values(1));
const LuaClassSpec kEnum4Spec = setup_enum("SetupEnum4", &g_setup_enum4_enum, setup_values(4));
const LuaClassSpec kEnum5Spec = setup_enum("SetupEnum5", &g_setup_enum5_enum, setup_values(5));
const LuaClassSpec kEnum67Spec = setup_enum("Enum67", &g_enum67_enum, kEnum67Values);


}  // namespace

// The constants and the namespace table, then the seven enumerations in their order.
void Enumerations_register(LuaRegistrationContext* context) {
    lua_State* L = context->L;
    // Kept as an absolute index because the pushes below move the top. Each setfield pops its
    // value, so the stack is back at this height when the classes are registered.
    const int target = lua_gettop(L);
    lua_pushinteger(L, 0);
    lua_setfield(L, target, "constant_a");
    lua_pushinteger(L, 1);
    lua_setfield(L, target, "constant_b");
    lua_getfield(L, target, "setup_namespace");
    // Only nil counts as absent: a table already there keeps its contents, and even false would be
    // left alone.
    const bool absent = lua_isnil(L, -1);
    lua_pop(L, 1);
    if (absent) {
        lua_newtable(L);
        lua_setfield(L, target, "setup_namespace");
    }
    for (const LuaClassSpec* s : {&kItemTypeSpec, &kEnum3Spec, &kEnum6Spec, &kEnum1Spec, &kEnum4Spec, &kEnum5Spec,
                                  &kEnum67Spec})
        lua_register_class(context, *s);
}


static const LuaClassRegistration s_enumerations_registration(&Enumerations_register, &g_enum67_enum);

namespace Enum67 {

// Out-of-range input, kNone included, gives an empty string rather than null; the results are
// static storage that callers must not free.
const char* value_name(uint8_t value) { return value < kCount ? kEnum67Names.text[value] : ""; }
const char* text_key(uint8_t value) { return value < kCount ? kEnum67Keys.text[value] : ""; }

uint8_t from_name(const char* text) {
    if (!text) return kNone;
    // The address test lets a pointer obtained from value_name match without a strcmp.
    for (int32_t v = 0; v < kCount; ++v)
        if (text == kEnum67Names.text[v] || std::strcmp(text, kEnum67Names.text[v]) == 0) return static_cast<uint8_t>(v);
    return kNone;
}

NameHandle* to_name(uint8_t value) {
    // The empty name gets a reference too, so callers release the result the same way on every
    // path.
    if (value >= kCount) return name_add_ref(StringPool::instance().empty());
    NameHandle* key = StringPool::instance().intern(kEnum67Keys.text[value]);
    // No placeholders are expanded in these texts: an empty option map, built once.
    static TextArgMap* const no_options = [] {
        // Made by the first call that gets this far and kept for the life of the process.
        auto* m = new TextArgMap();
        m->init();
        return m;
    }();
    NameHandle** text = text_lookup(NameArg(key), *no_options);
    // The result takes its own reference before the key's is given back; a key with no text yields
    // the empty name.
    NameHandle* result = name_add_ref(text ? *text : StringPool::instance().empty());
    name_release(key);
    return result;
}

}  // namespace Enum67
