#pragma once
// OptionalSettings: an optional flag and four optional numbers, nil to scripts until set.
#include <cstddef>
#include <cstdint>

#include "script/binding/optional_value.h"

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_optional_settings_class;
// Registered in the team values' order (team_value_registration.cpp).
extern const LuaClassSpec kOptionalSettingsSpec;

static_assert(sizeof(OptionalInt32) == 8);

struct OptionalSettings {
    OptionalBool flag;
    OptionalInt32 numbers[4];
};
static_assert(sizeof(OptionalSettings) == 36 && alignof(OptionalSettings) == 4);
static_assert(offsetof(OptionalSettings, numbers) == 4);
