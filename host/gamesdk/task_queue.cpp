// The in-process platform universe behind the SDK stand-in and its control face.
#include "host/gamesdk/task_queue.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/gamesdk/gamesdk_hooks.h"

namespace host::gamesdk {

Universe& universe() {
    static Universe u;
    return u;
}

Operation* operation_of(const AsyncBlock* block) {
    Universe& u = universe();
    auto it = u.operations.find(block ? block->internal[0] : 0);
    return it == u.operations.end() ? nullptr : &it->second;
}

HResult finished_operation(const AsyncBlock* block, AsyncKind kind, Operation** op) {
    *op = operation_of(block);
    if (!*op || (*op)->kind != kind) return kErrorInvalidArg;
    if (!(*op)->done) return kErrorPending;
    return failed((*op)->status) ? (*op)->status : kOk;
}

// A block that starts another operation gives up the finished one it held: a caller that checks
// something now and then with one block keeps one operation, not one for each check.
void forget_finished(Universe& u, const AsyncBlock* block) {
    std::erase_if(u.operations, [&](const auto& e) { return e.second.block == block && e.second.done; });
}

HResult begin_operation(AsyncBlock* block, AsyncKind kind, Operation op) {
    Universe& u = universe();
    if (!block || !block->queue) return kErrorInvalidArg;
    HResult& fail = u.fail_next[static_cast<int>(kind)];
    if (failed(fail)) {
        HResult r = fail;
        fail = kOk;
        return r;
    }
    forget_finished(u, block);
    op.queue = block->queue;
    op.block = block;
    op.kind = kind;
    op.remaining = u.latency[static_cast<int>(kind)];
    const uint64_t id = u.next_id++;
    u.operations.emplace(id, std::move(op));
    block->internal[0] = id;
    return kOk;
}

HResult create_task_queue(TaskQueueHandle* out) {
    if (!out) return kErrorPointer;
    Universe& u = universe();
    std::lock_guard g(u.lock);
    *out = new TaskQueue{u.next_id++};
    u.queues.push_back(*out);
    return kOk;
}

void close_task_queue(TaskQueueHandle queue) {
    if (!queue) return;
    Universe& u = universe();
    std::lock_guard g(u.lock);
    std::erase_if(u.operations, [&](const auto& e) { return e.second.queue == queue; });
    std::erase_if(u.registrations, [&](const auto& e) { return e.second.queue == queue; });
    std::erase(u.queues, queue);
    delete queue;
}

bool dispatch(TaskQueueHandle queue) {
    Universe& u = universe();
    AsyncBlock* block = nullptr;
    bool have_event = false;
    PendingEvent ev{};
    EventRegistration r{};
    {
        std::lock_guard g(u.lock);
        u.dispatch_calls += 1;
        // Events registered on this queue go first, one per dispatch, in posting order.
        for (auto it = u.events.begin(); it != u.events.end(); ++it) {
            auto reg = u.registrations.find(it->token);
            if (reg == u.registrations.end() || reg->second.queue != queue) continue;
            ev = *it;
            r = reg->second;
            u.events.erase(it);
            have_event = true;
            break;
        }
        // The first pending operation of the queue advances by one step; a cancelled one ends now.
        for (auto& [id, op] : u.operations) {
            if (have_event) break;
            if (op.queue != queue || op.done) continue;
            const int kind = static_cast<int>(op.kind);
            if (op.status == kErrorPending && u.never_complete[kind]) return false;
            if (op.status == kErrorPending && --op.remaining > 0) return false;
            op.done = true;
            if (op.status == kErrorPending)
                op.status = op.kind == AsyncKind::kTextInput && u.text_abort ? kErrorAbort
                            : (op.kind == AsyncKind::kInvitation || op.kind == AsyncKind::kSession) &&
                                      failed(op.payload) && !failed(u.completion[kind])
                                ? op.payload
                                : u.completion[kind];
            block = op.block;
            break;
        }
    }
    // Routines and callbacks run outside the lock: they call back into the SDK and take their own locks.
    if (have_event) {
        if (r.user_change) r.user_change(r.context, ev.local_id, ev.event_kind);
        if (r.user_event) r.user_event(r.context, ev.local_id);
        if (r.connectivity) r.connectivity(r.context, ev.hint);
        if (r.install) r.install(r.context, r.monitor);
        if (r.session_changed) r.session_changed(r.context, ev.reference, ev.local_id);
        return true;
    }
    if (!block) return false;
    if (block->callback) block->callback(block);  // outside the lock: the callback reads its block
    return true;
}

HResult get_async_status(const AsyncBlock* block) {
    std::lock_guard g(universe().lock);
    const Operation* op = operation_of(block);
    if (!op) return kErrorInvalidArg;
    return op->done ? op->status : kErrorPending;
}

HResult get_async_result_size(const AsyncBlock* block, size_t* size) {
    std::lock_guard g(universe().lock);
    const Operation* op = operation_of(block);
    if (!op || !size) return kErrorInvalidArg;
    if (!op->done) return kErrorPending;
    if (failed(op->status)) return op->status;
    *size = op->bytes.size();
    return kOk;
}

HResult get_async_result(const AsyncBlock* block, void* buffer, size_t size, size_t* used) {
    std::lock_guard g(universe().lock);
    const Operation* op = operation_of(block);
    if (!op) return kErrorInvalidArg;
    if (!op->done) return kErrorPending;
    if (failed(op->status)) return op->status;
    if (size < op->bytes.size() || (!buffer && !op->bytes.empty())) return kErrorInvalidArg;
    if (!op->bytes.empty()) std::memcpy(buffer, op->bytes.data(), op->bytes.size());
    if (used) *used = op->bytes.size();
    return kOk;
}

void cancel_async(AsyncBlock* block) {
    std::lock_guard g(universe().lock);
    Operation* op = operation_of(block);
    if (op && !op->done) op->status = kErrorAbort;
}

HResult user_handle_for(UserId id, UserHandle* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    *out = nullptr;
    if (u.fail_user_handles) return kErrorFail;
    if (!u.users.count(id)) return kErrorInvalidArg;
    *out = new User{id};
    u.user_handles.push_back(*out);
    return kOk;
}

void close_user_handle(UserHandle user) { close_handle(user); }

UserId user_id_of(UserHandle user) { return user ? user->id : 0; }

HResult resolve_privilege_async(UserHandle user, uint32_t, uint32_t privilege, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!user) return kErrorInvalidArg;
    Operation op;
    auto it = u.privileges.find(privilege);
    op.payload = it == u.privileges.end() ? kOk : it->second;
    return begin_operation(block, AsyncKind::kPrivilege, std::move(op));
}

HResult resolve_privilege_result(const AsyncBlock* block) {
    std::lock_guard g(universe().lock);
    const Operation* op = operation_of(block);
    if (!op) return kErrorInvalidArg;
    if (!op->done) return kErrorPending;
    return failed(op->status) ? op->status : op->payload;
}

HResult show_text_input_async(AsyncBlock* block, const char*, const char*, const char*, uint32_t kind,
                              uint32_t max_length) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    u.last_text_kind = kind;
    u.last_text_max = max_length;
    Operation op;
    op.bytes = u.text_reply;
    op.bytes.push_back('\0');
    return begin_operation(block, AsyncKind::kTextInput, std::move(op));
}

HResult open_operation(UserHandle user, OperationHandle* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    *out = nullptr;
    if (!user || std::find(u.user_handles.begin(), u.user_handles.end(), user) == u.user_handles.end())
        return kErrorHandle;
    *out = new OperationRecord{user->id};
    u.operation_handles.push_back(*out);
    return kOk;
}

HResult start_operation(AsyncBlock* block, OperationHandle operation, uint64_t value) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!operation ||
        std::find(u.operation_handles.begin(), u.operation_handles.end(), operation) == u.operation_handles.end())
        return kErrorHandle;
    u.last_operation_value = value;
    return begin_operation(block, AsyncKind::kPlatformOperation, Operation{});
}

void close_handle(void* handle) {
    if (!handle) return;
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (auto it = std::find(u.user_handles.begin(), u.user_handles.end(), handle); it != u.user_handles.end()) {
        u.user_handles.erase(it);
        delete static_cast<User*>(handle);
    } else if (auto op = std::find(u.operation_handles.begin(), u.operation_handles.end(), handle);
               op != u.operation_handles.end()) {
        u.operation_handles.erase(op);
        delete static_cast<OperationRecord*>(handle);
    }
}

HResult query_presence(UserId id, uint32_t state, bool* in_state) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!in_state) return kErrorPointer;
    *in_state = false;
    if (!u.users.count(id)) return kErrorInvalidArg;
    auto it = u.presence.find(id);
    *in_state = it != u.presence.end() && it->second == state;
    return kOk;
}

bool friends_available() {
    std::lock_guard g(universe().lock);
    return universe().friends;
}

HResult request_user_info(UserId id, bool, bool* available_now) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (available_now) *available_now = false;
    if (!u.friends) return kErrorNoInterface;
    HResult& fail = u.fail_next[static_cast<int>(AsyncKind::kUserInfo)];
    if (failed(fail)) {
        HResult r = fail;
        fail = kOk;
        return r;
    }
    auto it = u.users.find(id);
    if (it == u.users.end()) return kErrorInvalidArg;
    if (it->second.info_known) {
        if (available_now) *available_now = true;
        return kOk;
    }
    u.notices.push_back({kNoticeUserInfo, id, u.latency[static_cast<int>(AsyncKind::kUserInfo)]});
    return kOk;
}

HResult display_name(UserId id, char* out, size_t capacity) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    auto it = u.users.find(id);
    if (it == u.users.end() || !it->second.info_known || !out || capacity == 0) return kErrorFail;
    // Cut on a character boundary.
    size_t n = std::min(it->second.name.size(), capacity - 1);
    while (n > 0 && n < it->second.name.size() && (static_cast<unsigned char>(it->second.name[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, it->second.name.data(), n);
    out[n] = '\0';
    return kOk;
}

uint64_t register_listener(void* listener, int32_t notice, NoticeCallback callback) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    const uint64_t token = u.next_id++;
    u.listeners.emplace(token, Listener{listener, notice, callback});
    return token;
}

void unregister_listener(uint64_t token) {
    std::lock_guard g(universe().lock);
    universe().listeners.erase(token);
}

int32_t pump_notices() {
    Universe& u = universe();
    std::vector<PendingNotice> due;
    {
        std::lock_guard g(u.lock);
        for (auto it = u.notices.begin(); it != u.notices.end();) {
            if (--it->remaining <= 0) {
                due.push_back(*it);
                // The information is known once its notice goes out.
                if (auto user = u.users.find(it->user); user != u.users.end()) user->second.info_known = true;
                it = u.notices.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const PendingNotice& n : due) {
        std::vector<Listener> targets;
        {
            std::lock_guard g(u.lock);
            for (const auto& [token, l] : u.listeners)
                if (l.notice == n.notice) targets.push_back(l);
        }
        for (const Listener& l : targets) l.callback(l.object, n.notice, n.user);
    }
    return static_cast<int32_t>(due.size());
}

}  // namespace host::gamesdk

