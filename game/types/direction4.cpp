// The Direction4 script enumeration.
#include "game/types/direction4.h"

// Registers the four one-byte directions with the script binding as an enumeration, under the
// names up, down, left and right, with up as the default value.
LuaBoundClass g_direction4_enum;

namespace {
constexpr LuaEnumValue kDirections[] = {
    {"up", kDirectionUp}, {"down", kDirectionDown}, {"left", kDirectionLeft}, {"right", kDirectionRight}};
const LuaClassSpec kDirection4Spec{.name = "Direction4", .bound = &g_direction4_enum, .storage = kLuaStorageEnum,
                                   .alignment = 1, .enum_values = kDirections, .enum_default = &kDirections[0]};
LUA_REGISTER_CLASS(kDirection4Spec);
}  // namespace
