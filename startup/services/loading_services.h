/*
 * Sets out the contract between the loading scene and the modules whose work it waits for. Some
 * services are plain data, such as a count or a pointer that the owning module keeps up to date;
 * others have virtual operations for the owner to override. Registration takes an untyped pointer,
 * so a derived object has to be converted to the service type declared here first, as
 * loading_services.cpp does, and it has to stay alive until its name is cleared or replaced. An
 * object left at its defaults reports nothing pending.
 */
#pragma once
// The services the scene loader finds in the ServiceRegistry, each under its fixed name, that
// start-up supplies (startup/services/loading_services.cpp) until a module that keeps the real work
// registers its own object under the name. Every operation has a neutral default so a service
// overrides what it does.
#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "render/loading_render_device.h"
#include "script/binding/name_hash_map.h"

struct ScriptBoundObject;
struct ServiceRegistry;

namespace service_names {
inline constexpr const char* kVectorGraphicsService = "vector_graphics";
inline constexpr const char* kLoadStartService = "load_start";
inline constexpr const char* kLoadClearService = "load_clear";
inline constexpr const char* kLocalUserService = "local_users";
inline constexpr const char* kTaskPointerService = "current_task";
inline constexpr const char* kBusyFlagService = "busy_flag";
inline constexpr const char* kPendingCountService = "pending_requests";
inline constexpr const char* kFinishPassService = "finish_pass";
inline constexpr const char* kJobCountService = "job_count";
inline constexpr const char* kWorkCountService = "queued_work";
inline constexpr const char* kNamedWorkService = "named_work";
inline constexpr const char* kUiFrameService = "ui_frame";
inline constexpr const char* kScriptVmService = "script_vm";
inline constexpr const char* kPauseService = "pause";
inline constexpr const char* kActivationService = "activation";
inline constexpr const char* kRenderPassService = "render_pass";
inline constexpr const char* kBufferRingService = "buffer_ring";
inline constexpr const char* kBufferSetService = "buffer_sets";
inline constexpr const char* kDebugActionService = "debug_action";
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

// A user's buffered object: a buffer it may own, detached from scripts when the scene changes.
struct UserBuffer {
    // The struct has no destructor, so the buffer is not freed with it. The owns_buffer flag
    // starts at 0, meaning that the buffer is not this object's to free.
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
// By default there are no users, nothing is busy and active_user is null, so callers have to allow
// for null. Destroying the service frees neither the bound objects nor what the slots point to.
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
// The default needs_pass answers false, and the other operations do nothing; an override that
// answers true also has to supply run_pass, or the request is never met.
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
// The default update returns false at once, so a loop that repeats it while work remains ends
// after one call.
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
// The default update ignores its arguments and leaves pending as it was, so an owner that raises
// pending has to lower it again itself.
struct FrameUpdateState {
    virtual ~FrameUpdateState() = default;
    int32_t pending = 0;
    virtual void update(UiInterfaceSource*, ServiceRegistry*, void* layer, float dt) { (void)layer, (void)dt; }
};
// The registry holds this struct's address, so pointers the owner assigns after registration are
// seen without registering again. All three are null until then.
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
// The base lock and unlock do nothing, so a service whose flags are touched by several threads has
// to override both, as EnginePause does with a mutex.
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

struct RenderPassService {
    LoadingRenderPass* current = nullptr;
};
struct BufferPool {
    virtual ~BufferPool() = default;
    virtual void release(void*) {}
};
// With 8-byte pointers the ring array alone takes 2304 * 8 = 18432 bytes, all of it cleared on
// construction.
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
    // An 8-byte name key and an 8-byte pair pointer make up the 16-byte entry, and -1 is the
    // growth step that EmptyNameMap also uses. The map has to be initialised here before anything
    // is inserted, and the destructor's destroy pairs with it.
    BufferSetService() { entries.init(16, -1); }
    ~BufferSetService() { entries.destroy(); }
};
struct DebugActionService {
    virtual ~DebugActionService() = default;
    virtual void run() {}
};

