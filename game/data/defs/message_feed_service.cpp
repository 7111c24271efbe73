// The game's message feed as a service of the engine program: scripts do not create a
// MessageFeed, so the program makes one at boot and gives it to the entry script as
// `engine.message_feed`; a script loads its definitions (`load(engine.file_devices)`) and posts
// to it. It is released when the services stop.
#include <cstdio>

#include "game/data/defs/message_feed.h"
#include "script/binding/lua_class.h"
#include "script/binding/engine_services.h"

extern LuaBoundClass g_message_feed_class;

namespace {

MessageFeed* g_feed = nullptr;

ServiceStart feed_start(EngineRun&) {
    g_feed = new MessageFeed();
    g_feed->init();
    return ServiceStart::running;
}

void feed_stop(EngineRun&) {
    if (!g_feed) return;
    g_feed->release();
    delete g_feed;
    g_feed = nullptr;
}

void feed_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_message_feed_class.descriptor, g_feed);
    lua_setfield(L, table, "message_feed");
}

void feed_describe(char* out, size_t capacity) {
    if (g_feed) std::snprintf(out, capacity, "%d entries, %d messages", g_feed->entry_list.count, g_feed->messages.count);
    else std::snprintf(out, capacity, "stopped");
}

constinit const EngineService kMessageFeedService{.name = "message feed",
                                                  .boot = BootStage::hosting,
                                                  .frame_stage = FrameStage::none,
                                                  .start = feed_start,
                                                  .frame = nullptr,
                                                  .begin_frame = nullptr,
                                                  .stop = feed_stop,
                                                  .publish = feed_publish,
                                                  .describe = feed_describe};
EngineServiceRegistration s_message_feed_service(kMessageFeedService);

}  // namespace
