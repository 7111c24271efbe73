// The script class of objects a visitor writes and reads: an abstract base of their classes.
#include "game/state/visitor.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_visited_object_class;

namespace {
const LuaClassSpec kVisitedObjectSpec{.name = "VisitedObject",
                                      .bound = &g_visited_object_class,
                                      .storage = kLuaStorageAbstract};
LUA_REGISTER_CLASS(kVisitedObjectSpec);
}  // namespace
