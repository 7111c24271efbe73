// Signed-in users of the SDK stand-in: add-user, handles, privileges, guests, user-change and
// connectivity events. Events wait in the universe until their registration's queue is dispatched.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/gamesdk/gamesdk_hooks.h"
#include "host/gamesdk/task_queue.h"

namespace host::gamesdk {

namespace {

// The handle's address is looked up in the list of live handles before anything reads through it,
// so a closed or made-up pointer is turned away without being dereferenced. Null is rejected
// first. The caller must hold the universe lock while the list is searched.
bool known_handle(const Universe& u, UserHandle user) {
    return user && std::find(u.user_handles.begin(), u.user_handles.end(), user) != u.user_handles.end();
}

// Every call allocates a separate handle, so one user can have several handles with different
// addresses. Compare users by id, as compare_users does, not by pointer. The handle must enter
// user_handles, or known_handle would refuse it. The caller holds the lock.
UserHandle new_handle(Universe& u, UserId id) {
    auto* h = new User{id};
    u.user_handles.push_back(h);
    return h;
}

// Expects the lock to be held already. Tokens come from the same counter as the operation ids in
// add_user_async, so the two never share a number.
uint64_t add_registration(Universe& u, EventRegistration r) {
    const uint64_t token = u.next_id++;
    u.registrations.emplace(token, r);
    return token;
}

// Takes the lock itself, unlike add_registration. The registration and its waiting events go under
// one hold of the lock, so no queued event is left naming a token that has been removed. An
// unknown token changes nothing.
void remove_registration(uint64_t token) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    u.registrations.erase(token);
    std::erase_if(u.events, [&](const PendingEvent& e) { return e.token == token; });
}

}  // namespace

// Failures arrive in two ways: a bad block or a scripted failure is returned at once and starts no
// operation, while having no user to add is stored as the operation's payload and shows up through
// add_user_result. The options are recorded before any check, so a refused call leaves them
// visible too.
HResult add_user_async(uint32_t options, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    u.last_add_user_options = options;
    if (!block || !block->queue) return kErrorInvalidArg;
    // A reference, because the scripted failure is used up by this call: it is copied out and
    // reset to kOk, and the next call proceeds normally.
    HResult& fail = u.fail_next[static_cast<int>(AsyncKind::kAddUser)];
    if (failed(fail)) {
        HResult r = fail;
        fail = kOk;
        return r;
    }
    Operation op;
    op.queue = block->queue;
    op.block = block;
    op.kind = AsyncKind::kAddUser;
    op.remaining = u.latency[static_cast<int>(AsyncKind::kAddUser)];
    // The user is fixed when the operation starts; changing add_user_next afterwards affects only
    // later calls.
    op.user = u.add_user_next;
    // No user to sign in: the operation completes as the platform's "no user" failure.
    if (op.user == 0 || !u.users.count(op.user)) op.payload = kErrorFail;
    const uint64_t id = u.next_id++;
    u.operations.emplace(id, std::move(op));
    // The block keeps the id under which its operation is stored in the universe.
    block->internal[0] = id;
    return kOk;
}

HResult add_user_result(const AsyncBlock* block, UserHandle* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    *out = nullptr;
    Operation* op = nullptr;
    if (const HResult r = finished_operation(block, AsyncKind::kAddUser, &op); r != kOk) return r;
    if (failed(op->payload)) return op->payload;
    // The user may have been removed between the start of the operation and this call, so it is
    // looked up again before a handle is made.
    if (!u.users.count(op->user)) return kErrorFail;
    *out = new_handle(u, op->user);
    return kOk;
}

// A local id is the user id itself here, so it serves directly as the key into users.
HResult find_user_by_local_id(LocalUserId local_id, UserHandle* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    *out = nullptr;
    if (!u.users.count(local_id)) return kErrorInvalidArg;
    *out = new_handle(u, local_id);
    return kOk;
}

HResult duplicate_user(UserHandle user, UserHandle* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    *out = nullptr;
    if (!known_handle(u, user)) return kErrorHandle;
    *out = new_handle(u, user->id);
    return kOk;
}

// Reads both handles without the lock or a lookup, so non-null arguments must still be open. Ids 5
// and 9 give -1, 9 and 5 give 1; two nulls are equal, and one null against a handle gives 1.
int32_t compare_users(UserHandle a, UserHandle b) {
    if (!a || !b) return a == b ? 0 : 1;
    if (a->id == b->id) return 0;
    return a->id < b->id ? -1 : 1;
}

HResult user_state(UserHandle user, int32_t* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    if (!known_handle(u, user)) return kErrorHandle;
    auto it = u.users.find(user->id);
    *out = it == u.users.end() ? 1 : it->second.state;
    return kOk;
}

HResult user_local_id(UserHandle user, LocalUserId* out) {
    if (!out) return kErrorPointer;
    if (!user) return kErrorHandle;
    *out = user->id;
    return kOk;
}

HResult user_is_guest(UserHandle user, bool* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    if (!known_handle(u, user)) return kErrorHandle;
    auto it = u.users.find(user->id);
    *out = it != u.users.end() && it->second.guest;
    return kOk;
}

// A denial is a successful call with *has false and reason 1. When the call itself fails, *has is
// false and the reason stays 0, so callers must look at the result before the reason. A privilege
// with no entry for the user counts as denied.
HResult check_privilege(UserHandle user, uint32_t, uint32_t privilege, bool* has, uint32_t* reason) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!has) return kErrorPointer;
    *has = false;
    if (reason) *reason = 0;
    if (!known_handle(u, user)) return kErrorHandle;
    // A scripted failure for this privilege wins over what the user holds.
    if (auto f = u.privilege_check_fail.find(privilege); f != u.privilege_check_fail.end()) return f->second;
    auto it = u.users.find(user->id);
    if (it == u.users.end()) return kErrorInvalidArg;
    auto p = it->second.privileges_held.find(privilege);
    *has = p != it->second.privileges_held.end() && p->second;
    if (reason && !*has) *reason = 1;
    return kOk;
}

// The routine's position in the initialiser decides which kind of event the registration receives:
// change, user event, then connectivity. The other two slots stay null.
HResult register_user_change(TaskQueueHandle queue, void* context, UserChangeRoutine routine, uint64_t* token) {
    if (!queue || !routine || !token) return kErrorInvalidArg;
    Universe& u = universe();
    std::lock_guard g(u.lock);
    *token = add_registration(u, {queue, context, routine, nullptr, nullptr});
    return kOk;
}

HResult register_user_event(TaskQueueHandle queue, void* context, UserEventRoutine routine, uint64_t* token) {
    if (!queue || !routine || !token) return kErrorInvalidArg;
    Universe& u = universe();
    std::lock_guard g(u.lock);
    *token = add_registration(u, {queue, context, nullptr, routine, nullptr});
    return kOk;
}

void unregister_user_event(uint64_t token, bool) { remove_registration(token); }

HResult connectivity_hint(ConnectivityHint* out) {
    if (!out) return kErrorPointer;
    std::lock_guard g(universe().lock);
    *out = universe().hint;
    return kOk;
}

HResult register_connectivity(TaskQueueHandle queue, void* context, ConnectivityRoutine routine, uint64_t* token) {
    if (!queue || !routine || !token) return kErrorInvalidArg;
    Universe& u = universe();
    std::lock_guard g(u.lock);
    *token = add_registration(u, {queue, context, nullptr, nullptr, routine});
    return kOk;
}

void unregister_connectivity(uint64_t token, bool) { remove_registration(token); }

HResult query_relationships_async(UserHandle user, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_handle(u, user)) return kErrorHandle;
    Operation op;
    // Indexing creates an empty list for a user without relationships, so the operation then
    // carries zero result bytes. The ids are copied as raw 8-byte values, three of them making 24
    // bytes, and later edits to the list do not reach this operation.
    const std::vector<UserId>& ids = u.relationships[user->id];
    op.bytes.assign(reinterpret_cast<const char*>(ids.data()), ids.size() * sizeof(UserId));
    return begin_operation(block, AsyncKind::kRelationships, std::move(op));
}

// The flags are worked out at submission, not at completion. With related users 5 and 9, the texts
// "5", "7" and "9x" give 1, 0, 0.
HResult submit_user_query_async(OperationHandle query, const char* const* identifiers, uint32_t count,
                                AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!query || std::find(u.operation_handles.begin(), u.operation_handles.end(), query) == u.operation_handles.end())
        return kErrorHandle;
    if (count > 0 && !identifiers) return kErrorInvalidArg;
    const std::vector<UserId>& related = u.relationships[query->user];
    Operation op;
    // Every flag starts at 0, so each skipped text below keeps its place in the result and reads
    // as not related.
    op.bytes.resize(count, '\0');
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = identifiers[i];
        if (!text || !*text) continue;
        char* end = nullptr;
        // strtoull sets errno on overflow but never clears it, so a stale value would reject a
        // good number.
        errno = 0;
        const unsigned long long id = std::strtoull(text, &end, 10);
        if (errno != 0 || *end != '\0' || id == 0) continue;
        if (std::find(related.begin(), related.end(), static_cast<UserId>(id)) != related.end()) op.bytes[i] = 1;
    }
    return begin_operation(block, AsyncKind::kUserQuery, std::move(op));
}

HResult resolve_invitation_async(int64_t number, const char* handle, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!handle) return kErrorInvalidArg;
    u.last_invitation_number = number;
    Operation op;
    auto it = u.invitations.find(handle);
    if (it == u.invitations.end()) {
        op.payload = kErrorInvalidArg;  // an unknown invitation fails when it completes
    } else {
        op.bytes = it->second;
        // Pads or cuts the stored bytes to exactly 128, the size callers expect.
        op.bytes.resize(kSessionReferenceBytes, '\0');
    }
    HResult hr = begin_operation(block, AsyncKind::kInvitation, std::move(op));
    return hr;
}

constexpr const char* kPackageId = "game.package.main";

// The id has 17 characters, so a capacity of 18 is needed for success. A smaller buffer still gets
// a terminated prefix along with kErrorInvalidArg: capacity 5 yields "game".
HResult current_package_id(char* out, size_t capacity) {
    if (!out || capacity == 0) return kErrorPointer;
    const size_t n = std::min(std::strlen(kPackageId), capacity - 1);
    std::memcpy(out, kPackageId, n);
    out[n] = '\0';
    return n == std::strlen(kPackageId) ? kOk : kErrorInvalidArg;
}

HResult create_install_monitor(const char* package_id, uint32_t selector_count, const ChunkSelector* selectors,
                               uint32_t min_interval_ms, TaskQueueHandle queue, InstallMonitorHandle* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    *out = nullptr;
    if (!package_id || !queue || (selector_count && !selectors)) return kErrorInvalidArg;
    auto* m = new InstallMonitor{package_id, {selectors, selectors + selector_count}, min_interval_ms};
    // Copied before the installing check, so the arguments are recorded even when the monitor is
    // refused.
    u.last_monitor = *m;
    if (!u.installing) {
        delete m;
        return kErrorFail;
    }
    u.monitors.push_back(m);
    *out = m;
    return kOk;
}

HResult register_install_progress(InstallMonitorHandle monitor, TaskQueueHandle queue, void* context,
                                  InstallProgressRoutine routine, uint64_t* token) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!monitor || !queue || !routine || !token) return kErrorInvalidArg;
    // Unlike the one-shot failure in add_user_async, this one is not reset here and keeps applying
    // until it is changed elsewhere.
    if (failed(u.install_register_fail)) return u.install_register_fail;
    EventRegistration r{queue, context, nullptr, nullptr, nullptr};
    r.install = routine;
    // This link is how close_install_monitor finds the registrations to drop.
    r.monitor = monitor;
    *token = add_registration(u, r);
    return kOk;
}

HResult install_progress(InstallMonitorHandle monitor, InstallProgress* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    if (std::find(u.monitors.begin(), u.monitors.end(), monitor) == u.monitors.end()) return kErrorHandle;
    *out = u.progress;
    return kOk;
}

void close_install_monitor(InstallMonitorHandle monitor) {
    if (!monitor) return;
    Universe& u = universe();
    std::lock_guard g(u.lock);
    auto it = std::find(u.monitors.begin(), u.monitors.end(), monitor);
    if (it == u.monitors.end()) return;
    u.monitors.erase(it);
    // Closing a monitor ends its progress registrations and their waiting events.
    for (auto reg = u.registrations.begin(); reg != u.registrations.end();) {
        if (reg->second.monitor == monitor) {
            // The token is copied because it is still needed to match events, and erasing the
            // entry invalidates the iterator; erase returns the next one to continue from.
            const uint64_t token = reg->first;
            std::erase_if(u.events, [&](const PendingEvent& e) { return e.token == token; });
            reg = u.registrations.erase(reg);
        } else {
            ++reg;
        }
    }
    // Freed last, once neither the monitor list nor a registration points to it.
    delete monitor;
}

}  // namespace host::gamesdk
