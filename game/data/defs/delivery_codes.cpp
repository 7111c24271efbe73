// The enumerations of a delivery record's kind (0 to 4) and class (0 to 2) bytes.
#include "script/binding/lua_class.h"

LuaBoundClass g_delivery_kind_enum;
LuaBoundClass g_delivery_class_enum;

namespace {

// Each value equals the digit in its name, so a stored byte of 3 is Kind3. The first row doubles
// as the default.
const LuaEnumValue kKinds[] = {{"Kind0", 0}, {"Kind1", 1}, {"Kind2", 2}, {"Kind3", 3}, {"Kind4", 4}};
const LuaEnumValue kClasses[] = {{"Class0", 0}, {"Class1", 1}, {"Class2", 2}};

// The default is a pointer to the first row, not a value, so putting another row first in the
// table would change the default as well.
const LuaClassSpec kKindSpec{.name = "DeliveryKind", .bound = &g_delivery_kind_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kKinds, .enum_default = &kKinds[0]};
const LuaClassSpec kClassSpec{.name = "DeliveryClass", .bound = &g_delivery_class_enum, .storage = kLuaStorageEnum,
                              .alignment = 1, .enum_values = kClasses, .enum_default = &kClasses[0]};
LUA_REGISTER_CLASS(kKindSpec);
LUA_REGISTER_CLASS(kClassSpec);

}  // namespace
