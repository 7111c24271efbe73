// The dual enumeration index's script enumeration.
#include "platform/services/dual_enum_index.h"

LuaBoundClass g_dual_enum_index_class;

namespace {
// The preprocessor joins the text and the number, so INDEX_VALUE(7) becomes {"index_7", 7} and a
// name cannot drift from its value.
#define INDEX_VALUE(n) {"index_" #n, n}
constexpr LuaEnumValue kIndexValues[] = {
    INDEX_VALUE(0),  INDEX_VALUE(1),  INDEX_VALUE(2),  INDEX_VALUE(3),  INDEX_VALUE(4),  INDEX_VALUE(5),
    INDEX_VALUE(6),  INDEX_VALUE(7),  INDEX_VALUE(8),  INDEX_VALUE(9),  INDEX_VALUE(10), INDEX_VALUE(11),
    INDEX_VALUE(12), INDEX_VALUE(13), INDEX_VALUE(14), INDEX_VALUE(15), INDEX_VALUE(16), INDEX_VALUE(17),
    INDEX_VALUE(18), INDEX_VALUE(19), INDEX_VALUE(20), INDEX_VALUE(21), INDEX_VALUE(22), INDEX_VALUE(23),
    INDEX_VALUE(24), INDEX_VALUE(25), INDEX_VALUE(26), INDEX_VALUE(27), INDEX_VALUE(28), INDEX_VALUE(29),
    INDEX_VALUE(30)};
#undef INDEX_VALUE
// Stops the build if the list and the shared count differ: entries 0 to 30 make 31.
static_assert(sizeof(kIndexValues) / sizeof(kIndexValues[0]) == kDualEnumIndexCount);
// Keeps a pointer to the value table, which has static storage and so outlives registration.
const LuaClassSpec kIndexSpec{.name = "DualEnumIndex31", .bound = &g_dual_enum_index_class,
                              .storage = kLuaStorageEnum, .alignment = 4, .collectable = false,
                              .enum_values = kIndexValues};
LUA_REGISTER_CLASS(kIndexSpec);
}  // namespace
