// Script classes of event sources and of the two kinds of queued clip objects.
#include "anim/event_source.h"

#include <cstddef>

#include "script/binding/lua_class.h"

LuaBoundClass g_event_source_class;
LuaBoundClass g_queued_motion_request_class;
LuaBoundClass g_queued_clip_playback_class;

namespace {

void clip_members(LuaClassBuilder& b) {
    b.add_uint8_field_readonly("kind", static_cast<int32_t>(offsetof(PooledClip, kind)))
        .add_fixed_text<48>("name", static_cast<int32_t>(offsetof(PooledClip, name)))
        .add_float_field_readonly("speed", static_cast<int32_t>(offsetof(PooledClip, speed)));
}

const LuaClassSpec kEventSourceSpec{.name = "EventSource",
                                    .bound = &g_event_source_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<EventSource>,
                                    .construct = lua_construct_default<EventSource>,
                                    .destruct = lua_destruct<EventSource>};
const LuaClassSpec kMotionRequestSpec{.name = "QueuedMotionRequest",
                                      .bound = &g_queued_motion_request_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .members = clip_members};
const LuaClassSpec kClipPlaybackSpec{.name = "QueuedClipPlayback",
                                     .bound = &g_queued_clip_playback_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 8,
                                     .members = clip_members};
LUA_REGISTER_CLASS(kEventSourceSpec);
LUA_REGISTER_CLASS(kMotionRequestSpec);
LUA_REGISTER_CLASS(kClipPlaybackSpec);

}  // namespace
