#pragma once
// What the loading scene uses of the engine's services. Each service is registered in the
// ServiceRegistry under one fixed name and found there at the moment it is needed; the loading
// scene keeps no service pointer between calls. The interfaces lie with the modules that own the
// services (the input system, the render system, the online session and start-up's own forms);
// every operation has a neutral default so a service overrides what it does.
#include "online/session/online_session_scene_service.h"
#include "platform/input/loading_input.h"
#include "render/loading_render_device.h"
#include "startup/services/loading_services.h"

// The fixed registry names, one list.
#define LOADING_SERVICE_NAMES(X)                                          \
    X(VectorGraphicsService, service_names::kVectorGraphicsService)       \
    X(LoadStartService, service_names::kLoadStartService)                 \
    X(LoadClearService, service_names::kLoadClearService)                 \
    X(OnlineSessionService, service_names::kOnlineSessionService)         \
    X(LocalUserService, service_names::kLocalUserService)                 \
    X(TaskPointerService, service_names::kTaskPointerService)             \
    X(BusyFlagService, service_names::kBusyFlagService)                   \
    X(PendingCountService, service_names::kPendingCountService)           \
    X(FinishPassService, service_names::kFinishPassService)               \
    X(JobCountService, service_names::kJobCountService)                   \
    X(WorkCountService, service_names::kWorkCountService)                 \
    X(NamedWorkService, service_names::kNamedWorkService)                 \
    X(UiFrameService, service_names::kUiFrameService)                     \
    X(ScriptVmService, service_names::kScriptVmService)                   \
    X(PauseService, service_names::kPauseService)                         \
    X(ActivationService, service_names::kActivationService)               \
    X(RenderPassService, service_names::kRenderPassService)               \
    X(RenderDeviceService, service_names::kRenderDeviceService)           \
    X(InputService, service_names::kInputService)                         \
    X(BufferRingService, service_names::kBufferRingService)               \
    X(BufferSetService, service_names::kBufferSetService)                 \
    X(DebugActionService, service_names::kDebugActionService)

// The snapshot journal of the script host: busy while either pending operation is set.
struct SnapshotJournal {
    virtual ~SnapshotJournal() = default;
    void* pending[2] = {nullptr, nullptr};
    virtual void update(void*, FinishPassService*, JobCountService*) {}
};
// The script host's journal; null when the program runs without one.
extern SnapshotJournal* g_script_host_journal;
