/*
 * Registers a script class with a name and no declared members.
 */
#include "online/web/id_list_source_script.h"

LuaBoundClass g_id_list_source_class;

namespace {

const LuaClassSpec kSourceSpec{.name = "IdListSource", .bound = &g_id_list_source_class};
LUA_REGISTER_CLASS(kSourceSpec);

}  // namespace
