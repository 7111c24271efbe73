#pragma once
// What the loading scene uses of the engine's services. Each service is registered in the
// ServiceRegistry under one fixed name and found there at the moment it is needed; the loading
// scene keeps no service pointer between calls. The modules that own the services derive from
// these interfaces; every operation has a neutral default so a service overrides what it does.
#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "script/binding/name_hash_map.h"

struct ScriptBoundObject;
struct ServiceRegistry;

// The fixed registry names, one list.
#define LOADING_SERVICE_NAMES(X)                          \
    X(VectorGraphicsService, "vector_graphics")           \
    X(LoadStartService, "load_start")                     \
    X(LoadClearService, "load_clear")                     \
    X(OnlineSessionService, "online_session")             \
    X(LocalUserService, "local_users")                    \
    X(TaskPointerService, "current_task")                 \
    X(BusyFlagService, "busy_flag")                       \
    X(PendingCountService, "pending_requests")            \
    X(FinishPassService, "finish_pass")                   \
    X(JobCountService, "job_count")                       \
    X(WorkCountService, "queued_work")                    \
    X(NamedWorkService, "named_work")                     \
    X(UiFrameService, "ui_frame")                         \
    X(ScriptVmService, "script_vm")                       \
    X(PauseService, "pause")                              \
    X(ActivationService, "activation")                    \
    X(RenderPassService, "render_pass")                   \
    X(RenderDeviceService, "render_device")               \
    X(InputService, "input")                              \
    X(BufferRingService, "buffer_ring")                   \
    X(BufferSetService, "buffer_sets")                    \
    X(DebugActionService, "debug_action")

namespace service_names {
#define LOADING_SERVICE_NAME(type, text) inline constexpr const char* k##type = text;
LOADING_SERVICE_NAMES(LOADING_SERVICE_NAME)
#undef LOADING_SERVICE_NAME
}  // namespace service_names

struct VectorGraphicsService {
    int32_t pending_work = 0;
};
struct LoadStartService {
    virtual ~LoadStartService() = default;
    virtual void start() {}
};
struct LoadClearService {
    virtual ~LoadClearService() = default;
    // Empties the service's container.
    virtual void clear() {}
};

struct OnlineSessionLink {
    virtual ~OnlineSessionLink() = default;
    // Disconnecting.
    virtual bool has_online_services() { return false; }
    virtual void close_handles() {}
    virtual void shutdown_online_state() {}
    virtual void leave_slot() {}
    virtual void cancel_transports() {}
    // Staying connected.
    virtual void close_connections() {}  // closing flag, then each connection handler's stop
    virtual void clear_messages() {}
    virtual void release_all() {}
    uint8_t stopping = 0;
    // Busy tests, in the order the loader asks them.
    virtual bool connections_active() { return false; }
    int32_t pending_sends = 0;
    int32_t pending_receives = 0;
    virtual bool messages_pending() { return false; }
    virtual bool channel_pending() { return false; }
    int32_t online_state = 0;  // 1: busy
    virtual bool services_not_ready() { return false; }
    // A loading stall report with the elapsed seconds.
    virtual void report_stall(float) {}
};
struct OnlineSessionService {
    OnlineSessionLink* session = nullptr;
};

// A user's buffered object: a buffer it may own, detached from scripts when the scene changes.
struct UserBuffer {
    void* buffer = nullptr;
    int32_t size = 0;
    uint8_t owns_buffer = 0;
    ScriptBoundObject* script_object = nullptr;
};
struct UserSlot {
    ScriptBoundObject* script_object = nullptr;
    UserBuffer* buffered = nullptr;
    void* journal_data = nullptr;
};
struct UserBoundObject {
    virtual ~UserBoundObject() = default;
    virtual bool is_active() { return false; }
    virtual void stop() {}
};
struct LocalUserService {
    virtual ~LocalUserService() = default;
    int32_t count = 0;
    UserSlot slots[4];
    UserBoundObject** bound_objects = nullptr;
    int32_t bound_count = 0;
    virtual bool is_busy() { return false; }
    virtual UserSlot* active_user() { return nullptr; }
    // Frees a buffer a user's object owns.
    virtual void free_buffer(void*) {}
};

struct TaskPointerService {
    void* header = nullptr;
    void* current_task = nullptr;
};
struct BusyFlagService {
    virtual ~BusyFlagService() = default;
    virtual bool is_busy() { return false; }
};
struct PendingCountService {
    virtual ~PendingCountService() = default;
    virtual int32_t pending_count() { return 0; }
};
struct FinishPassService {
    virtual ~FinishPassService() = default;
    virtual bool needs_pass() { return false; }
    virtual void run_pass() {}
    virtual void finish() {}
    virtual void dump_state() {}
};
struct JobCountService {
    void* header = nullptr;
    int32_t job_count = 0;
};
struct WorkCountService {
    virtual ~WorkCountService() = default;
    int32_t count = 0;
    virtual void flush() {}
};
struct NamedWorkService {
    virtual ~NamedWorkService() = default;
    // Advances the work; true while work remains.
    virtual bool update() { return false; }
};

struct UiInterfaceSource {
    virtual ~UiInterfaceSource() = default;
    virtual void clear_list() {}
    int32_t list_count = 0;
};
struct FrameUpdateState {
    virtual ~FrameUpdateState() = default;
    int32_t pending = 0;
    virtual void update(UiInterfaceSource*, ServiceRegistry*, void* layer, float dt) { (void)layer, (void)dt; }
};
struct UiFrameService {
    UiInterfaceSource* source = nullptr;
    FrameUpdateState* frame_state = nullptr;
    void* layer = nullptr;
    uint8_t frozen = 0;
};

struct ScriptVmService {
    virtual ~ScriptVmService() = default;
    lua_State* state = nullptr;
    virtual void maintain() {}
};

struct PausableItem {
    uint8_t paused = 0;
};
struct PauseService {
    virtual ~PauseService() = default;
    virtual void lock() {}
    virtual void unlock() {}
    uint8_t paused = 0;
    PausableItem** items = nullptr;
    int32_t item_count = 0;
};
struct ActivationService {
    virtual ~ActivationService() = default;
    virtual void activate() {}
};

struct LoadingRenderPass {
    int32_t state = 0;  // 1: must be begun again
};
struct RenderPassService {
    LoadingRenderPass* current = nullptr;
};
// An object a view holds until the loader flags it.
struct PendingViewObject {
    int32_t flag = 0;
    virtual ~PendingViewObject() = default;
    // Marks this object and its parent chain dirty.
    virtual void mark_chain_dirty() {}
};
struct LoadingRenderDevice {
    virtual ~LoadingRenderDevice() = default;
    // Runs the deferred jobs that are due; true when none remains.
    virtual bool run_deferred() { return true; }
    virtual void begin_pass(LoadingRenderPass*, void*) {}
    // Destroys the material instances waiting on the pending list.
    virtual void destroy_pending_materials() {}
};
// The render device together with what the loader needs of the render system: its two view slots,
// its default pass and its shader library.
struct RenderDeviceService {
    LoadingRenderDevice* device = nullptr;
    PendingViewObject* view_pending[2] = {nullptr, nullptr};
    bool views_distinct = true;  // false: both slots are the same view
    LoadingRenderPass* default_pass = nullptr;
    void* shader_library = nullptr;
};

class InputDevice;
// The query of one device: 32 zero bytes, two null words, two ints and a kind byte.
struct InputDeviceQuery {
    uint8_t zero[32];
    void* words[2];
    int32_t first;
    int32_t second;
    uint8_t kind;
};
struct InputService {
    virtual ~InputService() = default;
    virtual InputDevice* find_device(const InputDeviceQuery&) { return nullptr; }
    virtual bool is_pressed(InputDevice*, int32_t) { return false; }
};

struct BufferPool {
    virtual ~BufferPool() = default;
    virtual void release(void*) {}
};
constexpr int32_t kReleaseRingSize = 2304;
struct ReleaseRing {
    BufferPool* pool = nullptr;
    void* current[2] = {nullptr, nullptr};
    void* ring[kReleaseRingSize] = {};
    int32_t oldest = 0;
    int32_t count = 0;
};
struct BufferRingService {
    ReleaseRing* ring = nullptr;
};
struct PooledBuffer {
    void* buffer = nullptr;
    BufferPool* pool = nullptr;
};
struct PooledBufferPair {
    PooledBuffer buffers[2];
};
// Name -> PooledBufferPair* (16-byte entries).
struct BufferSetService {
    NameHashMap entries;
    BufferSetService() { entries.init(16, -1); }
    ~BufferSetService() { entries.destroy(); }
};
struct DebugActionService {
    virtual ~DebugActionService() = default;
    virtual void run() {}
};

// The snapshot journal of the script host: busy while either pending operation is set.
struct SnapshotJournal {
    virtual ~SnapshotJournal() = default;
    void* pending[2] = {nullptr, nullptr};
    virtual void update(void*, FinishPassService*, JobCountService*) {}
};
// The script host's journal; null when the program runs without one.
extern SnapshotJournal* g_script_host_journal;
