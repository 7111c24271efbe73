// The loading scene's services that start-up supplies to the running engine. The loading scene
// finds each by its registry name when a step needs it; these are the engine's own forms of those
// that no other module keeps yet: with nothing pending, nothing paused that the engine tracks and
// no buffers cached, each answers idle, so a loading runs through all its steps. (The script
// machine's service comes with the script host, the input service with the input system, the
// online session's with the online session.) A module
// that comes to keep the real work of one of them registers its own object under the same name in
// place of the one here.
#include "startup/services/loading_services.h"

#include <cstdio>
#include <mutex>

#include "script/binding/engine_services.h"

namespace {

// The pause service's lock is a real one: the loading scene changes the flags under it.
class EnginePause final : public PauseService {
public:
    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

struct LoadingServices {
    VectorGraphicsService vector_graphics;
    LoadStartService load_start;
    LoadClearService load_clear;
    LocalUserService local_users;         // no signed-in platform users
    BusyFlagService busy_flag;
    PendingCountService pending_requests;
    FinishPassService finish_pass;
    JobCountService job_count;
    WorkCountService queued_work;
    NamedWorkService named_work;
    UiFrameService ui_frame;
    EnginePause pause;
    ActivationService activation;
    RenderPassService render_pass;
    RenderDeviceService render_device;  // no device of its own: the render steps have no work
    BufferRingService buffer_ring;      // no release ring (the loading scene allows none)
    BufferSetService buffer_sets;
    DebugActionService debug_action;
};

LoadingServices* g_services = nullptr;

// Every name the loading scene looks up, except the script machine's and the input service
// (registered by their owners) and the current-task service, which it allows to be absent.
template <typename F>
void for_each_service(LoadingServices& s, F&& f) {
    using namespace service_names;
    f(kVectorGraphicsService, &s.vector_graphics);
    f(kLoadStartService, static_cast<LoadStartService*>(&s.load_start));
    f(kLoadClearService, static_cast<LoadClearService*>(&s.load_clear));
    f(kLocalUserService, static_cast<LocalUserService*>(&s.local_users));
    f(kBusyFlagService, static_cast<BusyFlagService*>(&s.busy_flag));
    f(kPendingCountService, static_cast<PendingCountService*>(&s.pending_requests));
    f(kFinishPassService, static_cast<FinishPassService*>(&s.finish_pass));
    f(kJobCountService, &s.job_count);
    f(kWorkCountService, static_cast<WorkCountService*>(&s.queued_work));
    f(kNamedWorkService, static_cast<NamedWorkService*>(&s.named_work));
    f(kUiFrameService, &s.ui_frame);
    f(kPauseService, static_cast<PauseService*>(&s.pause));
    f(kActivationService, static_cast<ActivationService*>(&s.activation));
    f(kRenderPassService, &s.render_pass);
    f(kRenderDeviceService, &s.render_device);
    f(kBufferRingService, &s.buffer_ring);
    f(kBufferSetService, &s.buffer_sets);
    f(kDebugActionService, static_cast<DebugActionService*>(&s.debug_action));
}

// The services go into the engine's registry through the binding core's registration operation,
// which the registry's module installs.
constexpr const char* kUser = "loading services";

ServiceStart loading_start(EngineRun&) {
    g_services = new LoadingServices;
    for_each_service(*g_services,
                     [](const char* name, void* object) { engine_register_named_service(name, object, kUser); });
    return ServiceStart::running;
}

void loading_stop(EngineRun&) {
    for_each_service(*g_services, [](const char* name, void*) { engine_register_named_service(name, nullptr, kUser); });
    delete g_services;
    g_services = nullptr;
}

void loading_describe(char* out, size_t capacity) {
    int32_t n = 0;
    if (g_services) for_each_service(*g_services, [&n](const char*, void*) { ++n; });
    std::snprintf(out, capacity, "%d services for the loading scene", n);
}

constinit const EngineService kLoadingServices{.name = "loading services",
                                               .boot = BootStage::hosting,
                                               .frame_stage = FrameStage::none,
                                               .start = loading_start,
                                               .frame = nullptr,
                                               .stop = loading_stop,
                                               .publish = nullptr,
                                               .describe = loading_describe};
EngineServiceRegistration s_loading_services(kLoadingServices);

}  // namespace
