// The replicated name table as scripts see it: handed out by the objects that hold one.
#include "online/net/net_string_table.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_net_string_table_class;

namespace {
const LuaClassSpec kNetStringTableClass{.name = "NetStringTable", .bound = &g_net_string_table_class};
LUA_REGISTER_CLASS(kNetStringTableClass);
}  // namespace
