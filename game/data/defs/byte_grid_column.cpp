/*
 * Registers a script enumeration that names the grid's columns by index, 0 to 5, with Column0 as
 * the default.
 */
#include "game/data/defs/byte_grid_column.h"

#include "script/binding/lua_class.h"

LuaBoundClass g_byte_grid_column_enum;

namespace {

const LuaEnumValue kColumnValues[] = {{"Column0", 0}, {"Column1", 1}, {"Column2", 2},
                                      {"Column3", 3}, {"Column4", 4}, {"Column5", 5}};
// Ties the names to the column count: changing kByteGridColumns alone stops the build.
static_assert(sizeof kColumnValues / sizeof kColumnValues[0] == kByteGridColumns);

const LuaClassSpec kColumnSpec{.name = "ByteGridColumn", .bound = &g_byte_grid_column_enum,
                               .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kColumnValues,
                               .enum_default = &kColumnValues[0]};
LUA_REGISTER_CLASS(kColumnSpec);

}  // namespace
