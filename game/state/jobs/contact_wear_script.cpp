// Script value classes of contact wear: WearParams (one parameter set, every float and flag
// readable and writable) and WearLevels (the six levels of an entity).
#include <new>

#include "game/state/jobs/contact_wear.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_wear_params_class;
LuaBoundClass g_wear_levels_class;

namespace {

#define WEAR_NAMES(prefix) {prefix "_0", prefix "_1", prefix "_2", prefix "_3", prefix "_4", prefix "_5"}
const char* const kMinNames[6] = WEAR_NAMES("min");
const char* const kMaxNames[6] = WEAR_NAMES("max");
const char* const kRateNames[6] = WEAR_NAMES("rate");
const char* const kGainNames[6] = WEAR_NAMES("gain");
const char* const kLevelNames[6] = WEAR_NAMES("level");
#undef WEAR_NAMES
const char* const kFlagNames[4] = {"flag_0", "flag_1", "flag_2", "flag_3"};

void params_members(LuaClassBuilder& b) {
    struct Block {
        const char* const* names;
        size_t offset;
    };
    const Block blocks[] = {{kMinNames, offsetof(WearParams, min)},
                            {kMaxNames, offsetof(WearParams, max)},
                            {kRateNames, offsetof(WearParams, rate)},
                            {kGainNames, offsetof(WearParams, gain)}};
    for (const Block& block : blocks)
        for (int k = 0; k < 6; ++k) b.add_float_field(block.names[k], static_cast<int32_t>(block.offset + 4 * k));
    for (int k = 0; k < 4; ++k) b.add_bool_field(kFlagNames[k], static_cast<int32_t>(offsetof(WearParams, flag) + k));
}
void levels_members(LuaClassBuilder& b) {
    for (int k = 0; k < 6; ++k) b.add_float_field(kLevelNames[k], static_cast<int32_t>(offsetof(WearLevels, level) + 4 * k));
}

void construct_params(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) WearParams(WearParams::make_default());
}
void default_params(uintptr_t, void* object) { new (object) WearParams(WearParams::make_default()); }

const LuaClassSpec kParamsSpec{.name = "WearParams",
                               .bound = &g_wear_params_class,
                               .storage = kLuaStorageValue,
                               .alignment = 4,
                               .size_of = lua_size_of<WearParams>,
                               .to_native = lua_value_to_native<WearParams>,
                               .push = lua_value_push<WearParams>,
                               .construct = construct_params,
                               .init_default = default_params,
                               .trivial = true,
                               .members = params_members};
const LuaClassSpec kLevelsSpec{.name = "WearLevels",
                               .bound = &g_wear_levels_class,
                               .storage = kLuaStorageValue,
                               .alignment = 4,
                               .size_of = lua_size_of<WearLevels>,
                               .to_native = lua_value_to_native<WearLevels>,
                               .push = lua_value_push<WearLevels>,
                               .construct = lua_construct_default<WearLevels>,
                               .trivial = true,
                               .members = levels_members};

LUA_REGISTER_CLASS(kParamsSpec);
LUA_REGISTER_CLASS(kLevelsSpec);

}  // namespace
