// The script class of event sources (the queued clips they deliver have theirs with the clip
// services' classes).
#include "anim/event_source.h"

#include <cstddef>

#include "script/binding/lua_class.h"

LuaBoundClass g_event_source_class;

namespace {

const LuaClassSpec kEventSourceSpec{.name = "EventSource",
                                    .bound = &g_event_source_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<EventSource>,
                                    .construct = lua_construct_default<EventSource>,
                                    .destruct = lua_destruct<EventSource>};
LUA_REGISTER_CLASS(kEventSourceSpec);

}  // namespace
