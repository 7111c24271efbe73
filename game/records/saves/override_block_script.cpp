// The override block's script class and the parameter-slot enumeration whose value names the
// block's float members carry.
#include <cstring>

#include "game/records/saves/override_block.h"
#include "script/binding/lua_class.h"

// The two specs below point at these through bound, and assign needs the first one's descriptor to
// turn script arguments into native blocks.
LuaBoundClass g_override_block_class;
LuaBoundClass g_param_slot_id_enum;

namespace {

// Counts to the first zero but no further than 20 bytes, so a text that fills the array without a
// terminator is pushed whole and the flag byte after it is not read.
int push_text_member(lua_State* L, const void* field) {
    const char* text = static_cast<const char*>(field);
    size_t n = 0;
    while (n < OverrideBlock::kTextBytes && text[n]) ++n;
    lua_pushlstring(L, text, n);
    return 1;
}
// At most 19 characters, the rest of the 20 bytes zero.
int set_text_member(lua_State* L, int arg, void* field) {
    size_t length = 0;
    // Raises a Lua error for an argument that is neither a string nor a number; as this comes
    // before the memset, the old text then survives.
    const char* s = luaL_checklstring(L, arg, &length);
    char* text = static_cast<char*>(field);
    std::memset(text, 0, OverrideBlock::kTextBytes);
    std::memcpy(text, s, length < OverrideBlock::kTextBytes - 1 ? length : OverrideBlock::kTextBytes - 1);
    return 0;
}

void members(LuaClassBuilder& b) {
    b.add_member("text", &OverrideBlock::text, set_text_member, push_text_member);
    b.add_bool_field("flag", offsetof(OverrideBlock, flag));
    for (int32_t k = 0; k < OverrideBlock::kOverrideCount; ++k) {
        // The floats are bound by byte offset: position 0 is at 24 and position 56 at 24 + 4 * 56
        // = 248, the last one before the flags at 252.
        b.add_float_field(kParamSlotNames[k], static_cast<int32_t>(offsetof(OverrideBlock, overrides) + 4 * k));
    }
    for (int32_t k = 0; k < OverrideBlock::kFlagCount; ++k) {
        // Scripts see the saved form's own names here, so renaming one in the schema renames the
        // script member too.
        b.add_bool_field(override_block_schema::kFlagNames[k], static_cast<int32_t>(offsetof(OverrideBlock, flags) + k));
    }
    for (int32_t k = 0; k < OverrideBlock::kSmallCount; ++k) {
        b.add_uint8_field(override_block_schema::kSmallNames[k], static_cast<int32_t>(offsetof(OverrideBlock, small) + k));
    }
}

int assign(lua_State* L) {
    // Argument 1 is the destination and argument 2 the source, so block:assign(other) changes
    // block and returns nothing to the script.
    auto* dst = static_cast<OverrideBlock*>(LuaBinding::to_native(L, &g_override_block_class.descriptor, 1, nullptr));
    auto* src = static_cast<OverrideBlock*>(LuaBinding::to_native(L, &g_override_block_class.descriptor, 2, nullptr));
    dst->assign(*src);
    return 0;
}
const LuaMethod kMethods[] = {{"assign", assign}};
const LuaConstant kConstants[] = {{"TEXT_LENGTH", OverrideBlock::kTextBytes}, {"BLOCK_KIND", 4}};

const LuaEnumValue kParamSlotValues[] = {
#define PARAM_SLOT_VALUE(name) {#name, static_cast<int32_t>(ParamSlotId::name)},
    PARAM_SLOT_IDS(PARAM_SLOT_VALUE)
#undef PARAM_SLOT_VALUE
};
// The block's layout rests on the same number, 24 + 57 * 4 = 252 for the flags, so adding or
// removing an id stops the build here.
static_assert(sizeof(kParamSlotValues) / sizeof(kParamSlotValues[0]) == 57);

const LuaClassSpec kParamSlotIdSpec{.name = "ParamSlotId", .bound = &g_param_slot_id_enum, .storage = kLuaStorageEnum,
                                    .alignment = 1, .enum_values = kParamSlotValues,
                                    .enum_default = &kParamSlotValues[0]};
const LuaClassSpec kOverrideBlockSpec{.name = "OverrideBlock",
                                      .bound = &g_override_block_class,
                                      .alignment = 4,
                                      .size_of = lua_size_of<OverrideBlock>,
                                      .construct = lua_construct_default<OverrideBlock>,
                                      .methods = kMethods,
                                      .members = members,
                                      .constants = kConstants};

LUA_REGISTER_CLASS(kParamSlotIdSpec);
LUA_REGISTER_CLASS(kOverrideBlockSpec);

}  // namespace
