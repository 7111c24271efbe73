#pragma once
// The game-platform SDK stand-in: task queues with completion blocks, signed-in users and their
// handles, privilege resolution, text requests, friends' user information and display names, and
// listener notices. Completions run only inside `dispatch` on the calling thread, and notices only
// inside `pump_notices`, so callers see results exactly when they poll. The control face in
// host/testing/gamesdk_control.h scripts users, latencies and failures.
#include <cstddef>
#include <cstdint>

#include "host/core/result.h"

namespace host::gamesdk {

struct TaskQueue;
struct User;
using TaskQueueHandle = TaskQueue*;
using UserHandle = User*;
using UserId = uint64_t;

struct AsyncBlock;
using AsyncCompletion = void (*)(AsyncBlock* block);

// The caller's completion block: the queue whose dispatch runs the callback, the caller's context,
// the callback, and words private to the platform (zero them before a call).
struct AsyncBlock {
    TaskQueueHandle queue;
    void* context;
    AsyncCompletion callback;
    uintptr_t internal[4];
};
static_assert(sizeof(AsyncBlock) == 56);

// Operations whose latency and failure the control face scripts.
enum class AsyncKind : uint8_t { kPrivilege, kTextInput, kUserInfo, kPlatformOperation, kAddUser, kRelationships, kAchievement,
                               kInvitation, kSession, kUserQuery, kCount };

// Task queues.
HResult create_task_queue(TaskQueueHandle* out);
// Closes the queue; operations still pending on it are dropped without their callback.
void close_task_queue(TaskQueueHandle queue);
// Advances the queue by one step: the first pending operation whose latency has run out completes
// and its callback runs here. True when a callback ran.
bool dispatch(TaskQueueHandle queue);

// Completion blocks.
// kErrorPending while the operation runs, then its final result (kErrorAbort once cancelled).
HResult get_async_status(const AsyncBlock* block);
HResult get_async_result_size(const AsyncBlock* block, size_t* size);
// Copies the result bytes; kErrorInvalidArg when the buffer is smaller than the result.
HResult get_async_result(const AsyncBlock* block, void* buffer, size_t size, size_t* used);
// Asks the pending operation to stop; it completes with kErrorAbort at the next dispatch.
void cancel_async(AsyncBlock* block);

// Users.
HResult user_handle_for(UserId id, UserHandle* out);
void close_user_handle(UserHandle user);
UserId user_id_of(UserHandle user);

// Privileges: the result of the completed block is the privilege's scripted result.
HResult resolve_privilege_async(UserHandle user, uint32_t options, uint32_t privilege, AsyncBlock* block);
HResult resolve_privilege_result(const AsyncBlock* block);

// Text requests: the result bytes are the entered text with its terminator.
HResult show_text_input_async(AsyncBlock* block, const char* title, const char* description,
                              const char* default_text, uint32_t kind, uint32_t max_length);

// Friends and user information.
bool friends_available();
// Asks for a user's information. *available_now is set when it is already known; otherwise the
// platform later posts notice kNoticeUserInfo with the user's id.
HResult request_user_info(UserId id, bool name_only, bool* available_now);
// The user's display name (UTF-8, terminated, cut to the capacity); kErrorFail when unknown.
HResult display_name(UserId id, char* out, size_t capacity);

// Platform operations: a handle opened for a user, then one asynchronous operation started on
// it with a 64-bit request value. The completed block's result is the code the control face set
// (success by default).
struct OperationRecord;
using OperationHandle = OperationRecord*;
HResult open_operation(UserHandle user, OperationHandle* out);
HResult start_operation(AsyncBlock* block, OperationHandle operation, uint64_t value);
// Closes a user handle or an operation handle; null and unknown handles are ignored.
void close_handle(void* handle);

// Presence: whether the user's presence is in the given state (kErrorInvalidArg for an unknown user).
HResult query_presence(UserId id, uint32_t state, bool* in_state);

// Signing users in and following them. A user's local id is the one the change events carry.
using LocalUserId = uint64_t;
// Option bits of add-user: 2 silent (no interface shown), 4 the default user.
constexpr uint32_t kAddUserSilent = 2;
constexpr uint32_t kAddUserDefault = 4;
// Starts adding a user; the completed block's user comes from add_user_result.
HResult add_user_async(uint32_t options, AsyncBlock* block);
// The added user (a handle the caller owns) once the block completed successfully.
HResult add_user_result(const AsyncBlock* block, UserHandle* out);
HResult find_user_by_local_id(LocalUserId local_id, UserHandle* out);
HResult duplicate_user(UserHandle user, UserHandle* out);
// 0 when both handles name the same user.
int32_t compare_users(UserHandle a, UserHandle b);
// 0 = signed in.
HResult user_state(UserHandle user, int32_t* out);
HResult user_local_id(UserHandle user, LocalUserId* out);
HResult user_is_guest(UserHandle user, bool* out);
// Privileges 247, 252 and 254 are the ones callers check.
HResult check_privilege(UserHandle user, uint32_t options, uint32_t privilege, bool* has, uint32_t* reason);

// User change events: 1 signing out, 2 signed out, 3 changed; delivered when `queue` is dispatched.
using UserChangeRoutine = void (*)(void* context, LocalUserId local_id, int32_t event_kind);
using UserEventRoutine = void (*)(void* context, LocalUserId local_id);
HResult register_user_change(TaskQueueHandle queue, void* context, UserChangeRoutine routine, uint64_t* token);
HResult register_user_event(TaskQueueHandle queue, void* context, UserEventRoutine routine, uint64_t* token);
void unregister_user_event(uint64_t token, bool wait);

// The network connectivity hint: level 3 = internet access.
struct ConnectivityHint {
    int32_t level;
    uint8_t network_initialized;
};
constexpr int32_t kConnectivityInternet = 3;
HResult connectivity_hint(ConnectivityHint* out);
using ConnectivityRoutine = void (*)(void* context, ConnectivityHint hint);
HResult register_connectivity(TaskQueueHandle queue, void* context, ConnectivityRoutine routine, uint64_t* token);
void unregister_connectivity(uint64_t token, bool wait);

// Social: the user's relationships. The completed block's result bytes are the related users'
// ids (UserId each, in order).
HResult query_relationships_async(UserHandle user, AsyncBlock* block);
// Batch user queries, on an operation handle opened for the asking user: one batch of user
// identifiers (decimal texts). The completed block's result bytes are one flag per identifier, in
// order: 1 when the named user is among the asking user's relationships, else 0 (also for a text
// that names no user).
HResult submit_user_query_async(OperationHandle query, const char* const* identifiers, uint32_t count,
                                AsyncBlock* block);
// Invitations: resolves an activation's invitation handle into the session reference (the
// completed block's result bytes, kSessionReferenceBytes of them).
constexpr size_t kSessionReferenceBytes = 128;
HResult resolve_invitation_async(int64_t number, const char* handle, AsyncBlock* block);

// Installation monitor: follows the installation of chunks of the running package.
struct InstallMonitor;
using InstallMonitorHandle = InstallMonitor*;
struct ChunkSelector {
    int32_t kind;  // 2: a chunk by its number
    uint32_t chunk;
};
HResult current_package_id(char* out, size_t capacity);
// kErrorNotFound-like failure (kErrorFail) when nothing is installing: there is nothing to wait for.
HResult create_install_monitor(const char* package_id, uint32_t selector_count, const ChunkSelector* selectors,
                               uint32_t min_interval_ms, TaskQueueHandle queue, InstallMonitorHandle* out);
using InstallProgressRoutine = void (*)(void* context, InstallMonitorHandle monitor);
HResult register_install_progress(InstallMonitorHandle monitor, TaskQueueHandle queue, void* context,
                                  InstallProgressRoutine routine, uint64_t* token);
struct InstallProgress {
    uint64_t total_bytes;
    uint64_t installed_bytes;
    uint8_t completed;
};
HResult install_progress(InstallMonitorHandle monitor, InstallProgress* out);
void close_install_monitor(InstallMonitorHandle monitor);

// Multiplayer sessions. A session is named by its reference; a handle is a snapshot of it that
// the caller closes. Writes carry the snapshot they build on and fail with
// kErrorPreconditionFailed when the session changed since.
constexpr HResult kErrorPreconditionFailed = static_cast<HResult>(0x8019019Cu);
struct SessionReference {
    char scid[40];
    char template_name[100];
    char name[100];
};
struct ServiceContext;
using ServiceContextHandle = ServiceContext*;
struct MultiplayerSession;
using MultiplayerSessionHandle = MultiplayerSession*;
HResult create_service_context(UserHandle user, ServiceContextHandle* out);
void close_service_context(ServiceContextHandle context);
// Achievements: the progress (percent) of one achievement, reported as the context's user.
HResult update_achievement_async(ServiceContextHandle context, const char* achievement_id, uint32_t percent,
                                 AsyncBlock* block);
// Writes the session as the context's user (who joins it), with the snapshot's member names; the
// stored session's reference becomes the writer's (its name is the session's).
HResult write_session_async(ServiceContextHandle context, MultiplayerSessionHandle base,
                            const SessionReference& reference, int32_t mode, AsyncBlock* block);
HResult read_session_async(ServiceContextHandle context, const SessionReference& reference, AsyncBlock* block);
// The written or read session of a completed block (a new handle).
HResult session_result(const AsyncBlock* block, MultiplayerSessionHandle* out);
HResult set_member_properties_async(ServiceContextHandle context, const SessionReference& reference,
                                    const char* properties, AsyncBlock* block);
HResult leave_session_async(ServiceContextHandle context, const SessionReference& reference, AsyncBlock* block);
void close_session(MultiplayerSessionHandle session);
uint64_t session_change_number(MultiplayerSessionHandle session);
const SessionReference* session_reference(MultiplayerSessionHandle session);
uint32_t session_member_count(MultiplayerSessionHandle session);
const char* session_member_name(MultiplayerSessionHandle session, uint32_t index);
// The members' properties documents in the snapshot: by user (null when none), or by index.
const char* session_member_properties(MultiplayerSessionHandle session, UserId user);
uint32_t session_properties_count(MultiplayerSessionHandle session);
const char* session_properties_at(MultiplayerSessionHandle session, uint32_t index);
// Whether the user is in the session as the snapshot has it (a search lists the sessions someone
// is in).
bool session_joined_by(MultiplayerSessionHandle session, UserId user);
// The host's update of a snapshot, stored by its next write: the local member set (joining it
// even in a write of mode 2), the host's device text and two session options.
HResult session_set_local_member(MultiplayerSessionHandle session, const char* properties, bool active,
                                 bool initialize);
// The platform's device text of this machine, terminated, into a buffer of kDeviceTextBytes.
constexpr size_t kDeviceTextBytes = 39;
HResult device_text(char* out, size_t capacity);
HResult session_set_host_device(MultiplayerSessionHandle session, const char* text);
// The host's device text in the snapshot ("" when none).
const char* session_host_device(MultiplayerSessionHandle session);
HResult session_set_options(MultiplayerSessionHandle session, int32_t option_a, int32_t option_b);
// Replaces the member names the next write of this snapshot stores.
HResult session_set_member_names(MultiplayerSessionHandle session, const char* const* names, uint32_t count);
// Creating a session for the context's user: the completed block gives a created handle, which
// is released (asynchronously) and then closed by the caller.
struct SessionCreateTexts {
    char title[100];
    char session_name[100];
};
struct CreatedSession;
using CreatedSessionHandle = CreatedSession*;
HResult create_session_async(ServiceContextHandle context, const SessionReference& reference,
                             const SessionCreateTexts& texts, uint32_t value, AsyncBlock* block);
HResult create_session_result(const AsyncBlock* block, CreatedSessionHandle* out);
HResult release_created_session_async(CreatedSessionHandle created, AsyncBlock* block);
void close_created_session(CreatedSessionHandle created);
// Hands the member's place over (a transfer) with the template and service-id texts.
HResult transfer_session_async(ServiceContextHandle context, const SessionReference& reference,
                               const char* template_text, const char* service_id, AsyncBlock* block);
// The sessions of a template that someone is in: the completed block's result bytes are their
// references (SessionReference each, in name order), read with get_async_result.
HResult find_sessions_async(ServiceContextHandle context, const char* template_name, AsyncBlock* block);
// The shared session store: the sessions live in files of `folder` (an existing folder), so every
// process that opens the same folder works on the same sessions, and `user` (a 64-bit user id)
// is signed in under the display name to work on them. kErrorInvalidArg for a missing folder or
// user 0, kErrorAccessDenied when the folder cannot be written; a second open replaces the first.
// Change events reach only the registrations of the process that made the change: other
// processes see a change by reading the session again. Closing signs the user off and forgets the
// sessions (the files stay for the processes still working on them).
HResult open_session_store(const char* folder, UserId user, const char* name);
void close_session_store();
// The store's signed-in user (0 while no store is open).
UserId session_store_user();
// Change events of any session: its reference and new change number, delivered at dispatch.
using SessionChangedRoutine = void (*)(void* context, const SessionReference& reference, uint64_t change_number);
HResult register_session_changed(TaskQueueHandle queue, void* context, SessionChangedRoutine routine,
                                 uint64_t* token);
void unregister_session_changed(uint64_t token);

// The SDK as a loadable module: its entry points by name (see kModuleName) in the module registry
// of host/os. Done once by a static initialiser; tests may register it again.
constexpr const char* kModuleName = "gamesdk";
void register_module();

// Listener notices.
constexpr int32_t kNoticeUserInfo = 304;
using NoticeCallback = void (*)(void* listener, int32_t notice, UserId user);
// Returns a registration token (never 0).
uint64_t register_listener(void* listener, int32_t notice, NoticeCallback callback);
void unregister_listener(uint64_t token);
// Delivers the notices whose latency has run out; returns how many were delivered.
int32_t pump_notices();

}  // namespace host::gamesdk
