/*
 * Translates between small script-side numbers and the host's message box, and ties one dialogs
 * object to the engine's service stages. In show_message a mode becomes a button style going in,
 * and the pressed button becomes an answer coming out. The service callbacks share g_dialogs:
 * start creates it, publish hands it to Lua and stop deletes it, so publish relies on start having
 * run. The Lua method table lists place but not show_message.
 */
#include "platform/dialogs/platform_dialogs.h"

#include <cstdio>

#include "host/window/message_box.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/binding/engine_services.h"

LuaBoundClass g_platform_dialogs_class;

uint32_t message_box_style(int32_t mode) {
    return mode == 0 ? host::kMbYesNo : mode == 1 ? host::kMbOkCancel : host::kMbOk;
}

int32_t message_box_answer(int32_t button) {
    switch (button) {
        case host::kIdYes: return kAnswerYes;
        case host::kIdNo: return kAnswerNo;
        case host::kIdOk: return kAnswerOk;
        default: return kAnswerOther;
    }
}

int32_t PlatformDialogs::show_message(const NameArg&, const NameArg& text, int32_t mode, int32_t* answer, bool enabled) {
    // The return value is 0 on this path too, so a caller can't tell from it whether *answer was
    // written.
    if (!enabled) return 0;
    // A null text shows as an empty message.
    const char* chars = text.c_str() ? text.c_str() : "";
    int32_t button = host::message_box(chars, kCaption, message_box_style(mode), 0);
    *answer = message_box_answer(button);
    return 0;
}

namespace {

// place(layout): takes a Float3x4Value (three rows of four floats) and keeps nothing of it.
int dialogs_place(lua_State* L) {
    lua_self<PlatformDialogs>(L, g_platform_dialogs_class);
    Float3x4Value layout{};
    g_float3x4_value_class.descriptor.to_native(L, &g_float3x4_value_class.descriptor, 2, &layout);
    return 0;
}
const LuaMethod kDialogsMethods[] = {{"place", dialogs_place}};
// dialogs_place converts through this class's descriptor, hence the dependency.
LuaBoundClass* const kDialogsPrerequisites[] = {&g_float3x4_value_class};
const LuaClassSpec kDialogsSpec{.name = "PlatformDialogs",
                                .bound = &g_platform_dialogs_class,
                                .storage = kLuaStorageObject,
                                .alignment = 16,
                                .methods = kDialogsMethods,
                                .prerequisites = kDialogsPrerequisites};
LUA_REGISTER_CLASS(kDialogsSpec);

// The engine program's dialogs, made at boot with the input and given to the entry script as
// `engine.dialogs`.
PlatformDialogs* g_dialogs = nullptr;

ServiceStart dialogs_start(EngineRun&) {
    g_dialogs = new PlatformDialogs();
    return ServiceStart::running;
}
void dialogs_stop(EngineRun&) {
    delete g_dialogs;
    g_dialogs = nullptr;
}
void dialogs_publish(EngineRun&, lua_State* L, int table) {
    // The push raises the stack top before lua_setfield uses table, so table must be an absolute
    // index; -1 would name the pushed object itself.
    LuaBinding::push_object(L, &g_platform_dialogs_class.descriptor, g_dialogs);
    lua_setfield(L, table, "dialogs");
}
void dialogs_describe(char* out, size_t capacity) { std::snprintf(out, capacity, g_dialogs ? "ready" : "stopped"); }

// constinit makes this a compile-time constant, complete before the registration below runs.
constinit const EngineService kDialogsService{.name = "dialogs",
                                              .boot = BootStage::input,
                                              .frame_stage = FrameStage::none,
                                              .start = dialogs_start,
                                              .frame = nullptr,
                                              .begin_frame = nullptr,
                                              .stop = dialogs_stop,
                                              .publish = dialogs_publish,
                                              .describe = dialogs_describe};
EngineServiceRegistration s_dialogs_service(kDialogsService);

}  // namespace
