#pragma once
// Internals of the SDK stand-in shared with its control face (host/testing/gamesdk_control.cpp).
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/gamesdk/task_queue.h"

namespace host::gamesdk {

struct TaskQueue {
    uint64_t id;
};
struct User {
    UserId id;
};
struct OperationRecord {
    UserId user;
};

struct Operation {
    TaskQueue* queue = nullptr;
    AsyncKind kind = AsyncKind::kPrivilege;
    int32_t remaining = 1;
    bool done = false;
    HResult status = kErrorPending;
    AsyncBlock* block = nullptr;
    HResult payload = kOk;  // privilege result
    UserId user = 0;        // the added user
    std::string bytes;      // result bytes
};

struct PendingNotice {
    int32_t notice;
    UserId user;
    int32_t remaining;
};

struct Listener {
    void* object;
    int32_t notice;
    NoticeCallback callback;
};

struct UserRecord {
    std::string name;
    bool info_known = false;
    int32_t state = 0;  // 0 signed in
    bool guest = false;
    std::map<uint32_t, bool> privileges_held;
};

// A user-change or connectivity registration, and an event waiting for its queue's dispatch.
struct EventRegistration {
    TaskQueue* queue;
    void* context;
    UserChangeRoutine user_change;  // one of the three routines is set
    UserEventRoutine user_event;
    ConnectivityRoutine connectivity;
    InstallProgressRoutine install = nullptr;
    InstallMonitor* monitor = nullptr;
    SessionChangedRoutine session_changed = nullptr;
};

struct ServiceContext {
    UserId user;
};
struct MultiplayerSession {
    SessionReference reference;
    uint64_t change_number;
    std::vector<std::string> members;
    std::vector<std::pair<UserId, std::string>> properties;
    std::vector<UserId> joined;
    // What a write of this snapshot sets beyond the members (the host step's).
    bool local_member_set = false;
    std::string host_device;
    int32_t option_a = 0;
    int32_t option_b = 0;
};
struct CreatedSession {
    std::string name;
    bool released;
};
// A session as the service stores it.
struct SessionRecord {
    SessionReference reference{};
    uint64_t change_number = 0;
    std::vector<std::string> members;
    std::map<UserId, std::string> properties;
    std::vector<UserId> joined;
    std::vector<UserId> left;
    std::string host_device;
    int32_t option_a = 0;
    int32_t option_b = 0;
};

struct InstallMonitor {
    std::string package;
    std::vector<ChunkSelector> selectors;
    uint32_t interval_ms;
};
struct PendingEvent {
    uint64_t token;
    LocalUserId local_id;
    int32_t event_kind;
    ConnectivityHint hint;
    SessionReference reference{};  // session change events (local_id holds the change number)
};

struct Universe {
    std::recursive_mutex lock;
    std::map<uint64_t, Operation> operations;  // by id, kept until their queue closes
    std::vector<TaskQueue*> queues;
    std::map<UserId, UserRecord> users;
    std::map<uint64_t, Listener> listeners;
    std::vector<PendingNotice> notices;
    std::vector<User*> user_handles;
    std::vector<OperationRecord*> operation_handles;
    std::map<UserId, uint32_t> presence;
    uint64_t next_id = 1;
    int32_t latency[static_cast<int>(AsyncKind::kCount)] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    HResult fail_next[static_cast<int>(AsyncKind::kCount)] = {};
    // The final status of completing operations of each kind, and kinds that never complete.
    HResult completion[static_cast<int>(AsyncKind::kCount)] = {};
    bool never_complete[static_cast<int>(AsyncKind::kCount)] = {};
    uint64_t last_operation_value = 0;
    int64_t dispatch_calls = 0;
    bool fail_user_handles = false;
    bool friends = true;
    std::map<uint32_t, HResult> privileges;
    bool text_abort = false;
    std::string text_reply;
    uint32_t last_text_kind = 0;
    uint32_t last_text_max = 0;
    std::map<uint64_t, EventRegistration> registrations;
    std::vector<PendingEvent> events;  // in posting order
    ConnectivityHint hint{kConnectivityInternet, 1};
    std::map<uint32_t, HResult> privilege_check_fail;  // by privilege number
    UserId add_user_next = 0;  // the user add-user signs in; 0 = none available
    uint32_t last_add_user_options = 0;
    std::map<UserId, std::vector<UserId>> relationships;
    struct AchievementUpdate {
        UserId user;
        std::string id;
        uint32_t percent;
    };
    std::vector<AchievementUpdate> achievement_updates;  // in submission order, once completed
    std::map<std::string, std::string> invitations;      // handle -> session reference
    int64_t last_invitation_number = 0;
    // Installation: whether something installs (else monitors cannot be created), its progress,
    // a scripted registration failure and the open monitors.
    bool installing = true;
    InstallProgress progress{0, 0, 0};
    HResult install_register_fail = kOk;
    std::vector<InstallMonitor*> monitors;
    InstallMonitor last_monitor;
    std::map<std::string, SessionRecord> sessions;  // by session name
    std::vector<MultiplayerSession*> session_handles;
    std::vector<ServiceContext*> contexts;
    std::vector<CreatedSession*> created_sessions;
    SessionCreateTexts last_create_texts{};
    int32_t transfers = 0;
    int32_t session_write_failures = 0;  // the next writes that fail with this code
    HResult session_write_failure = kOk;
    std::string device_text = "0000-0000-0000-0001";  // the host's device text
    HResult local_member_failure = kOk;
    // The shared session store (open_session_store): the folder whose files hold the sessions,
    // the lock file that orders the processes' changes, and the user it signed in.
    std::string store_folder;
    int store_lock = -1;
    UserId store_user = 0;
};

Universe& universe();
// The operation a completion block stands for, or null (no block, or none the universe holds under
// its number). Taken with `u.lock` held.
Operation* operation_of(const AsyncBlock* block);
// The block's finished operation of `kind` in `op`, and kOk; else what a result call answers: an
// invalid argument for no such operation or one of another kind, pending while it runs, or its
// failure. Taken with `u.lock` held.
HResult finished_operation(const AsyncBlock* block, AsyncKind kind, Operation** op);
// Forgets the finished operations `block` held (it starts another).
void forget_finished(Universe& u, const AsyncBlock* block);
// Queues an operation on the block's queue with the kind's latency; a start failure the control
// face scripted for the kind wins (and is used up).
HResult begin_operation(AsyncBlock* block, AsyncKind kind, Operation op);
// Posts a change of the session to every session registration (the lock is held).
void post_session_change(Universe& u, const SessionRecord& record);

// While a session call runs with the shared store open: the store's lock is held, `sessions`
// holds what the folder holds, and the records the call marks changed are written back when it
// ends (or at commit). Without a store it does nothing. Taken with `u.lock` held.
class SharedSessions {
public:
    // `only`: the call concerns that one session, whose file alone is read.
    explicit SharedSessions(Universe& u, const std::string* only = nullptr);
    // A search: every session of the folder is handed to `each` as it is read, one held at a
    // time (`sessions` is left empty); without a store, those of `sessions` are.
    SharedSessions(Universe& u, const std::function<void(const SessionRecord&)>& each);
    // kOk, or the failure that leaves the call without the store (its lock stayed held, or the
    // folder went): the call fails with it.
    HResult status() const { return status_; }
    ~SharedSessions();
    SharedSessions(const SharedSessions&) = delete;
    SharedSessions& operator=(const SharedSessions&) = delete;
    void changed(const std::string& name) { changed_.push_back(name); }
    // Writes the changed sessions to the folder now; kErrorAccessDenied when one could not be
    // written (the others are written still).
    HResult commit();

private:
    void open(const std::string* only, const std::function<void(const SessionRecord&)>* each);
    Universe& u_;
    bool active_ = false;
    HResult status_ = kOk;
    std::vector<std::string> changed_;
};
void close_session_store_locked(Universe& u);


}  // namespace host::gamesdk
