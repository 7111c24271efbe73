#pragma once
// The background task host: each frame it drives a manager of up to five workers of different
// kinds for the current user; each worker walks its items through gather, transfer and verify.
// When every enabled worker has finished, the manager goes and the host waits ten minutes on the
// performance counter before a new manager starts the cycle again. The frame thread never blocks:
// the host's update returns at once while the pause runs.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "game/ai/teams/key16_map.h"
#include "game/bindings/entry_record.h"
#include "game/state/catalogue/graph_catalogue.h"
#include "script/binding/script_bound_object.h"
#include "vector/graphics/graphic_item.h"
#include "vector/scene/vector_scene.h"

struct ServiceRegistry;
struct ProfileEntry;
class RenderContext;
class CommandList;
class ResourceRegistry;
struct RenderPass;
struct ClearValues;

// Begins a render pass into the render target of the resource named `name` in the registry (a
// pass of the list, begun on the context with the clear given); null, and nothing begun, when the
// name holds no texture that exists on the device.
RenderPass* worker_begin_pass(RenderContext& context, CommandList& list, ResourceRegistry* registry, const char* name,
                              const ClearValues* clear = nullptr);

// A child request a worker starts and waits for; finished when its update says so. Status 3 is
// success.
class TaskRequest {
public:
    virtual ~TaskRequest() = default;
    virtual bool update(float dt) = 0;
    virtual int32_t status() const = 0;
    virtual void complete() {}
    virtual void cancel() {}
};
constexpr int32_t kTaskRequestSucceeded = 3;
inline bool task_status_finished(int32_t status) { return status >= 2 && status <= 4; }

// A transfer made from the user identity's four vectors; finished at statuses 2 to 4.
class TaskTransfer {
public:
    virtual ~TaskTransfer() = default;
    virtual void start() {}
    virtual void update(float dt) { (void)dt; }
    virtual int32_t status() const = 0;
};

// The user as the host sees it.
class TaskUser {
public:
    virtual ~TaskUser() = default;
    virtual bool has_pending_operation() const = 0;  // either of the two blocking kinds
    virtual float wait_time() const = 0;
    virtual bool identity_busy() const = 0;
    virtual bool identity_needs_reset() const = 0;
    virtual void reset_identity() = 0;
    virtual const float* identity_vectors() const = 0;  // four 4-vectors, 16 floats
};
class TaskUserService {
public:
    virtual ~TaskUserService() = default;
    virtual TaskUser* current_user() = 0;  // null when there is none
};
class TaskSettingsService {
public:
    virtual ~TaskSettingsService() = default;
    // The configured text under the key, or null.
    virtual const char* text(const char* key) const = 0;
};
// While its flag is set the host keeps no manager. Its buffer is handed to every new manager's
// workers.
struct TaskDisableService {
    bool disabled = false;
    void* buffer = nullptr;
};

// What the host's workers share, built once per host and held inside it: three engine parts, the
// property entries, further entries, the document entries, the vector scene, the graph data (the
// library, its built-in slot array and named list, and a second slot array), two further services
// and the built-in graphics. Workers receive its address as their data area. The engine parts and
// the further entries are held as reserved bytes, zeroed when the host attaches.
struct BackgroundTaskData {
    static constexpr int32_t kBlobEntries = 69;
    static constexpr int32_t kFurtherEntries = 32;
    static constexpr int32_t kFurtherEntryBytes = 4096;
    static constexpr int32_t kDocumentEntries = 128;
    static constexpr int32_t kEngineParts = 3;
    static constexpr int32_t kEnginePartBytes = 5960;
    static constexpr const char* kFurtherServices[2] = {"documents", "graph_store"};

    uint8_t engine_parts[kEngineParts][kEnginePartBytes];
    PropertyBlob blobs[kBlobEntries];
    uint8_t further_entries[kFurtherEntries][kFurtherEntryBytes];
    DocRecord2256 documents[kDocumentEntries];
    VectorScene scene;
    IdTable graphs;
    GraphSlotArray recent_graphs;
    void* services[2] = {nullptr, nullptr};
    GraphicTable graphics;

    BackgroundTaskData();
    ~BackgroundTaskData();
    BackgroundTaskData(const BackgroundTaskData&) = delete;
    BackgroundTaskData& operator=(const BackgroundTaskData&) = delete;

    // Clears the engine parts, the further entries and the entry tables, keeps the two further
    // services of the registry (null when absent) and loads the built-in graphics through the
    // registry's file system.
    void attach(ServiceRegistry* registry);
    // Resets every document entry (id 0, no blob bytes).
    void reset_documents();
};

struct ProgressItem {
    int32_t value = -1;
    uint8_t success = 0;
    uint8_t marked = 0;
    uint8_t check = 0;
    uint8_t expected = 0;
};
static_assert(sizeof(ProgressItem) == 8);

// A growable array of progress items (doubling).
struct ProgressRecord {
    ProgressItem* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t grow_step = -1;
    int32_t pad = 0;

    ProgressRecord() = default;
    ProgressRecord(const ProgressRecord&) = delete;
    ProgressRecord& operator=(const ProgressRecord&) = delete;
    ~ProgressRecord();
    // The new item, or null when memory is refused.
    ProgressItem* append(const ProgressItem& item);
};
static_assert(sizeof(ProgressRecord) == 24);

// The request part of a worker: maps of reference-counted objects keyed by 16-byte values; they
// drop their references when the part is destroyed.
struct WorkerRequestPart {
    static constexpr int32_t kMaps = 4;
    Key16Map maps[kMaps];
    int32_t count_word = 50;
    int32_t pad = 0;
    Key16 default_key{};
    Key16Map further[2];
    uint8_t reserved[1032] = {};
};
static_assert(sizeof(WorkerRequestPart) == 1152 && offsetof(WorkerRequestPart, count_word) == 64 &&
              offsetof(WorkerRequestPart, default_key) == 72 && offsetof(WorkerRequestPart, further) == 88);

// The base of the five worker kinds. The kinds supply the work; the base fixes the order of the
// phases and what is done with their results.
class BackgroundTaskWorker {
public:
    static constexpr size_t kBufferBytes = 41943040;

    BackgroundTaskWorker() = default;
    BackgroundTaskWorker(const BackgroundTaskWorker&) = delete;
    BackgroundTaskWorker& operator=(const BackgroundTaskWorker&) = delete;
    virtual ~BackgroundTaskWorker();

    // The kind's operations.
    virtual int32_t item_count() = 0;
    virtual void handle_item_result(TaskRequest& child) = 0;
    virtual TaskRequest* start_item(int32_t index, ProfileEntry& entry) = 0;
    virtual void note_transfer(TaskTransfer& transfer) = 0;
    virtual TaskRequest* start_request(const char* id_text) = 0;
    virtual TaskRequest* process_item(ProgressItem& item) = 0;
    virtual TaskTransfer* create_transfer(const float* vectors) = 0;

    // The worker's phases, in the order they run; verifying goes back to gathering while the kind
    // has items left.
    enum class Phase : int32_t { kGather = 0, kTransfer = 1, kVerify = 2, kDone = 3 };

    // True when the worker is done.
    bool update(float dt, TaskUser* user, bool flag_1, bool flag_2, ProgressRecord& progress);

    void give(int32_t script_ref, void* data_area, void* service_buffer);
    int32_t script_ref() const { return script_ref_; }
    void* data_area() const { return data_area_; }
    void* service_buffer() const { return service_buffer_; }
    // Ids the transfer phase works through, in order.
    void add_pending_id(int64_t id) { pending_ids_.push_back(id); }
    // The zero-filled work buffer, allocated on first use (null when memory is refused).
    unsigned char* buffer();

    WorkerRequestPart& request_part() { return request_part_; }
    Phase phase() const { return phase_; }
    int32_t gathered() const { return gathered_; }
    int32_t transfers_done() const { return transfers_done_; }
    int32_t verified() const { return verified_; }
    bool more() const { return more_; }

private:
    void gather(float dt, bool flag_1, bool flag_2);
    void transfer(float dt, TaskUser* user, ProgressRecord& progress);
    void verify(ProgressRecord& progress);
    // Updates the child; its status once it has finished (it is then completed and deleted), else -1.
    int32_t finish_child(float dt);

    Phase phase_ = Phase::kGather;
    TaskRequest* child_ = nullptr;
    TaskTransfer* transfer_ = nullptr;
    std::vector<int64_t> pending_ids_;
    int32_t script_ref_ = -1;
    void* data_area_ = nullptr;
    void* service_buffer_ = nullptr;
    WorkerRequestPart request_part_;
    unsigned char* buffer_ = nullptr;
    int32_t transfers_done_ = 0;
    int32_t verified_ = 0;
    int32_t next_item_ = 0;
    int32_t item_total_ = 0;
    int32_t gathered_ = 0;
    int32_t current_item_ = -1;
    int32_t current_transfer_item_ = -1;
    bool more_ = true;
};

// Builds the worker of each kind (0 to 4) in the memory given (`BackgroundTaskManager::kWorkerBytes`,
// aligned to 8), with `place_worker`; a kind that cannot be built gives null.
class WorkerKindFactory {
public:
    virtual ~WorkerKindFactory() = default;
    virtual BackgroundTaskWorker* construct(int32_t kind, void* memory) = 0;
};

class BackgroundTaskManager {
public:
    static constexpr int32_t kWorkers = 5;
    static constexpr size_t kWorkerBytes = 1304;
    static constexpr const char* kConfigKey = "background_tasks";
    static constexpr const char* kEnableWords[6] = {"tasks", "gather", "upload", "download", "verify", "cleanup"};

    BackgroundTaskManager(WorkerKindFactory& factory, TaskSettingsService* settings, TaskUserService* users,
                          int32_t script_ref, void* data_area, void* service_buffer);
    ~BackgroundTaskManager();
    BackgroundTaskManager(const BackgroundTaskManager&) = delete;
    BackgroundTaskManager& operator=(const BackgroundTaskManager&) = delete;

    // Builds a worker kind in a manager's worker slot; kinds must fit it.
    template <typename Kind, typename... Args>
    static BackgroundTaskWorker* place_worker(void* memory, Args&&... args) {
        static_assert(sizeof(Kind) <= kWorkerBytes && alignof(Kind) <= 8, "a worker kind must fit its slot");
        return new (memory) Kind(static_cast<Args&&>(args)...);
    }

    // True when the cycle is done.
    bool update(float dt, bool flag_1, bool flag_2);
    bool enabled(int32_t flag) const { return flags_[flag] != 0; }
    // The worker of a kind, or null when its kind could not be built.
    BackgroundTaskWorker* worker(int32_t i) const;
    const ProgressRecord& progress(int32_t i) const { return progress_[i]; }
    float total_time() const { return total_time_; }

private:
    friend struct BackgroundTaskManagerLayout;
    [[maybe_unused]] uint8_t zero_[48] = {};
    [[maybe_unused]] int64_t stamp_ = -1;
    [[maybe_unused]] int32_t mode_ = 4;
    float total_time_ = 0.0f;
    alignas(8) unsigned char worker_memory_[kWorkers][kWorkerBytes];
    ProgressRecord list_;
    ProgressRecord progress_[4];
    TaskUserService* users_;
    uint8_t flags_[6] = {1, 1, 1, 1, 1, 1};
    uint8_t present_[kWorkers] = {};  // worker slots that hold a built worker
    [[maybe_unused]] uint8_t reserved_[5] = {};
};
struct BackgroundTaskManagerLayout {
    static_assert(offsetof(BackgroundTaskManager, stamp_) == 48 && offsetof(BackgroundTaskManager, mode_) == 56 &&
                  offsetof(BackgroundTaskManager, total_time_) == 60 &&
                  offsetof(BackgroundTaskManager, worker_memory_) == 64 &&
                  offsetof(BackgroundTaskManager, progress_) == 6608 && offsetof(BackgroundTaskManager, users_) == 6704 &&
                  offsetof(BackgroundTaskManager, flags_) == 6712);
};
static_assert(sizeof(BackgroundTaskManager) == 6728 && sizeof(BackgroundTaskWorker) <= BackgroundTaskManager::kWorkerBytes);

extern LuaBoundClass g_background_task_host_class;

// A script-bound object: scripts receive the host and read what its cycles have done; native code
// attaches it and updates it every frame.
class BackgroundTaskHost : public ScriptBoundObject {
public:
    static constexpr int64_t kPauseMs = 600000;
    static constexpr const char* kSettingsService = "settings";
    static constexpr const char* kUserService = "users";
    static constexpr const char* kDisableService = "background_tasks_off";
    static constexpr const char* kFlagWords[2] = {"fast", "quiet"};
    // The field of the caller's script settings that holds the flag words.
    static constexpr const char* kSettingsField = "background_flags";
    // The host's own chunk, run in an environment of its own over the globals; the workers get the
    // registry reference of its result field.
    static constexpr const char* kScriptChunk =
        "tasks = { pause_ms = 600000, kinds = { 'gather', 'upload', 'download', 'verify', 'cleanup' } }";
    static constexpr const char* kResultField = "tasks";

    // The whole host, data area included.
    static constexpr size_t kBytes = 1392720;

    explicit BackgroundTaskHost(WorkerKindFactory& factory);
    ~BackgroundTaskHost() override;
    // Far too large for a stack: hosts are made with new, on the engine heap.
    static void* operator new(size_t size);
    static void operator delete(void* block);
    BackgroundTaskHost(const BackgroundTaskHost&) = delete;
    BackgroundTaskHost& operator=(const BackgroundTaskHost&) = delete;

    // Finds the services; the settings text sets the two setting flags by the words it contains.
    // Builds the data area's parts for this registry as well.
    void attach(ServiceRegistry& registry, const char* settings_text);
    // As above with the text read from the settings table at `settings_index` (0: none), then runs
    // the host's chunk and keeps its result (dropping the one kept before). The stack is restored.
    void attach(ServiceRegistry& registry, lua_State* L, int settings_index);
    // One frame; returns at once while the pause between cycles runs.
    void update(ServiceRegistry& registry, float dt);

    BackgroundTaskManager* manager() const { return manager_; }
    int32_t managers_created() const { return managers_created_; }
    bool pausing() const { return resume_time_ != kNoResume; }
    bool flag(int32_t i) const { return flags_[i]; }
    // The registry reference of the chunk's result, -1 when none.
    int32_t script_result() const { return script_ref_; }
    BackgroundTaskData& data() { return data_; }

private:
    static constexpr int64_t kNoResume = INT64_MIN;
    WorkerKindFactory& factory_;
    TaskSettingsService* settings_ = nullptr;
    TaskUserService* users_ = nullptr;
    BackgroundTaskManager* manager_ = nullptr;
    lua_State* script_state_ = nullptr;  // the state that holds script_ref_
    int32_t managers_created_ = 0;
    int32_t script_ref_ = -1;
    int64_t resume_time_ = kNoResume;
    bool flags_[2] = {false, false};
    BackgroundTaskData data_;

    friend struct BackgroundTaskHostLayout;
};
struct BackgroundTaskHostLayout {
    static_assert(offsetof(BackgroundTaskHost, data_) == 96);
};
static_assert(sizeof(BackgroundTaskData) == BackgroundTaskHost::kBytes - 96 &&
              offsetof(BackgroundTaskData, blobs) == 17880 && offsetof(BackgroundTaskData, further_entries) == 92124 &&
              offsetof(BackgroundTaskData, documents) == 223196);
static_assert(sizeof(BackgroundTaskHost) == BackgroundTaskHost::kBytes);
