#include "platform/input/input_service.h"

#include <cstdio>

#include "host/input/directinput.h"
#include "platform/input/input_script.h"
#include "platform/input/input_system.h"
#include "platform/input/loading_input.h"
#include "platform/input/pointer_swipes.h"
#include "platform/input/window_message_hub.h"
#include "platform/input/window_script.h"
#include "platform/services/engine_registry.h"
#include "script/binding/engine_services.h"

namespace {

// The input system as the loading scene asks it: the first connected device of the asked kind
// (1 keyboard, 2 controller), and whether an input of it is down.
class LoadingInput final : public InputService {
public:
    ::InputDevice* find_device(const InputDeviceQuery& query) override;
    bool is_pressed(::InputDevice* device, int32_t code) override {
        return device && code >= 0 && code < device->input_count() && device->values[code] >= 0.5f;
    }
};
LoadingInput g_loading_input;

// The game window as the input devices see it; headless there is no window of the platform.
constexpr host::WindowHandle kHeadlessWindow = 1;

WindowMessageHub* g_hub = nullptr;
InputSystem* g_input = nullptr;
PointerSwipes* g_swipes = nullptr;
int32_t g_messages = 0;

::InputDevice* LoadingInput::find_device(const InputDeviceQuery& query) {
    const int32_t n = g_input ? g_input->device_count() : 0;
    for (int32_t i = 0; i < n; ++i) {
        ::InputDevice* device = g_input->device(i);
        if (device->kind() == query.kind && device->is_connected()) return device;
    }
    return nullptr;
}

ServiceStart input_start(EngineRun&) {
    host::dinput::attach_headless_devices();
    g_hub = new WindowMessageHub;
    g_swipes = new PointerSwipes(g_hub);
    InputSystem::create(&g_input, kHeadlessWindow, g_hub);
    engine_register_service(service_names::kInputService, static_cast<InputService*>(&g_loading_input));
    if (!g_input || g_input->device_count() == 0) {
        engine_report_error("no input device could be created; the program runs without input");
        return ServiceStart::degraded;
    }
    return ServiceStart::running;
}

void input_frame(EngineRun& run) {
    g_messages += g_hub->pump();
    g_swipes->frame(run.dt);
    if (g_input) g_input->drain_all();
}

void input_stop(EngineRun&) {
    engine_register_service(service_names::kInputService, nullptr);
    delete g_input;  // stops the polling thread before the devices go
    g_input = nullptr;
    delete g_swipes;
    g_swipes = nullptr;
    delete g_hub;
    g_hub = nullptr;
}

// engine.window: the hub; engine.input_devices: the devices, in the input system's order, as
// InputDevice references (the input system keeps them until the service stops); engine.swipes:
// the swipe recognizer the pointer feeds.
void input_publish(EngineRun&, lua_State* L, int table) {
    push_window_message_hub(L, g_hub);
    lua_setfield(L, table, "window");
    LuaBinding::push_object(L, &g_swipe_recognizer_class.descriptor, &g_swipes->recognizer());
    lua_setfield(L, table, "swipes");
    const int32_t n = g_input ? g_input->device_count() : 0;
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        LuaBinding::push_object(L, &g_input_device_class.descriptor, g_input->device(i));
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, table, "input_devices");
}

void input_describe(char* out, size_t capacity) {
    int32_t counts[3] = {0, 0, 0};
    const int32_t n = g_input ? g_input->device_count() : 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t kind = g_input->device(i)->kind();
        if (kind < 3) ++counts[kind];
    }
    std::snprintf(out, capacity, "%d devices (%d mouse, %d keyboard, %d controllers), %d window messages, %d swipes", n,
                  counts[kInputMouse], counts[kInputKeyboard], counts[kInputController], g_messages,
                  g_swipes ? g_swipes->tracks_finished() : 0);
}

constinit const EngineService kInputService{.name = "input",
                                            .boot = BootStage::input,
                                            .frame_stage = FrameStage::input,
                                            .start = input_start,
                                            .frame = input_frame,
                                            .stop = input_stop,
                                            .publish = input_publish,
                                            .describe = input_describe};
EngineServiceRegistration s_input_service(kInputService);

}  // namespace

InputSystem* engine_input_system() { return g_input; }
WindowMessageHub* engine_window_message_hub() { return g_hub; }
