// Multiplayer sessions of the SDK stand-in: one stored record per session name, snapshots handed
// to callers, change events to every registration (delivered when its queue is dispatched).
#include <algorithm>
#include <cstring>
#include <mutex>

#include "host/gamesdk/gamesdk_hooks.h"
#include "host/gamesdk/task_queue.h"

namespace host::gamesdk {

namespace {

bool known_context(const Universe& u, ServiceContextHandle c) {
    return c && std::find(u.contexts.begin(), u.contexts.end(), c) != u.contexts.end();
}

bool known_session(const Universe& u, MultiplayerSessionHandle s) {
    return s && std::find(u.session_handles.begin(), u.session_handles.end(), s) != u.session_handles.end();
}

std::string name_of(const SessionReference& r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }

MultiplayerSession* snapshot(Universe& u, const SessionRecord& record) {
    auto* s = new MultiplayerSession{record.reference, record.change_number, record.members,
                                     {record.properties.begin(), record.properties.end()}};
    s->joined = record.joined;
    s->host_device = record.host_device;
    s->option_a = record.option_a;
    s->option_b = record.option_b;
    u.session_handles.push_back(s);
    return s;
}

// A change the shared store could not keep completes as failed rather than as done.
HResult queue_session_op(Universe& u, AsyncBlock* block, Operation op, SharedSessions* shared = nullptr) {
    if (!block || !block->queue) return kErrorInvalidArg;
    if (shared && failed(shared->commit()) && !failed(op.payload)) op.payload = kErrorAccessDenied;
    forget_finished(u, block);
    op.queue = block->queue;
    op.block = block;
    op.kind = AsyncKind::kSession;
    op.remaining = u.latency[static_cast<int>(AsyncKind::kSession)];
    const uint64_t id = u.next_id++;
    u.operations.emplace(id, std::move(op));
    block->internal[0] = id;
    return kOk;
}

// Operation bytes of a session result: the session's name.
Operation session_op(const SessionRecord& record) {
    Operation op;
    op.bytes = name_of(record.reference);
    return op;
}

}  // namespace

// Posts a change of the record to every session registration.
void post_session_change(Universe& u, const SessionRecord& record) {
    for (const auto& [token, r] : u.registrations)
        if (r.session_changed) {
            PendingEvent e{token, record.change_number, 0, {}};
            e.reference = record.reference;
            u.events.push_back(e);
        }
}

HResult create_service_context(UserHandle user, ServiceContextHandle* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    *out = nullptr;
    if (!user) return kErrorHandle;
    *out = new ServiceContext{user->id};
    u.contexts.push_back(*out);
    return kOk;
}

void close_service_context(ServiceContextHandle context) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    auto it = std::find(u.contexts.begin(), u.contexts.end(), context);
    if (it == u.contexts.end()) return;
    u.contexts.erase(it);
    delete context;
}

HResult update_achievement_async(ServiceContextHandle context, const char* achievement_id, uint32_t percent,
                                 AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_context(u, context)) return kErrorHandle;
    if (!achievement_id || percent > 100) return kErrorInvalidArg;
    HResult hr = begin_operation(block, AsyncKind::kAchievement, Operation{});
    if (succeeded(hr)) u.achievement_updates.push_back({context->user, achievement_id, percent});
    return hr;
}

HResult write_session_async(ServiceContextHandle context, MultiplayerSessionHandle base,
                            const SessionReference& reference, int32_t mode, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_context(u, context) || (base && !known_session(u, base))) return kErrorHandle;
    const std::string name = name_of(reference);
    SharedSessions shared(u, &name);
    shared.changed(name);
    SessionRecord& record = u.sessions[name];
    if (record.change_number == 0) record.reference = reference;
    Operation op = session_op(record);
    if (u.session_write_failures > 0) {
        u.session_write_failures -= 1;
        op.payload = u.session_write_failure;
    } else if (base && base->change_number != record.change_number) {
        op.payload = kErrorPreconditionFailed;
    } else {
        // The writer's reference is the session's: a document whose reference another process
        // changed is listed again once its member writes it.
        record.reference = reference;
        if (base) {
            record.members = base->members;
            record.host_device = base->host_device;
            record.option_a = base->option_a;
            record.option_b = base->option_b;
        }
        // Mode 2 writes a member's leaving: it does not join again, unless the snapshot set the
        // local member (the host's update).
        if ((mode != 2 || (base && base->local_member_set)) && std::find(record.joined.begin(), record.joined.end(), context->user) == record.joined.end())
            record.joined.push_back(context->user);
        record.change_number += 1;
        post_session_change(u, record);
    }
    return queue_session_op(u, block, std::move(op), &shared);
}

HResult find_sessions_async(ServiceContextHandle context, const char* template_name, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_context(u, context) || !template_name) return kErrorInvalidArg;
    // The folder's documents are read once, one held at a time: a search keeps their references.
    Operation op;
    SharedSessions shared(u, [&](const SessionRecord& record) {
        if (record.joined.empty() ||
            strncmp(record.reference.template_name, template_name, sizeof record.reference.template_name) != 0)
            return;
        op.bytes.append(reinterpret_cast<const char*>(&record.reference), sizeof record.reference);
    });
    return queue_session_op(u, block, std::move(op), &shared);
}

HResult session_set_local_member(MultiplayerSessionHandle session, const char* properties, bool active,
                                 bool initialize) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_session(u, session)) return kErrorHandle;
    if (failed(u.local_member_failure)) return u.local_member_failure;
    (void)properties;
    session->local_member_set = active && initialize;
    return kOk;
}

HResult device_text(char* out, size_t capacity) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out || capacity < kDeviceTextBytes) return kErrorInvalidArg;
    std::memset(out, 0, capacity);
    std::memcpy(out, u.device_text.data(), std::min(u.device_text.size(), kDeviceTextBytes - 1));
    return kOk;
}

HResult session_set_host_device(MultiplayerSessionHandle session, const char* text) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_session(u, session) || !text) return kErrorHandle;
    session->host_device = text;
    return kOk;
}

const char* session_host_device(MultiplayerSessionHandle session) {
    return session ? session->host_device.c_str() : "";
}

HResult session_set_options(MultiplayerSessionHandle session, int32_t option_a, int32_t option_b) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_session(u, session)) return kErrorHandle;
    session->option_a = option_a;
    session->option_b = option_b;
    return kOk;
}

HResult read_session_async(ServiceContextHandle context, const SessionReference& reference, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_context(u, context)) return kErrorHandle;
    const std::string name = name_of(reference);
    SharedSessions shared(u, &name);
    auto it = u.sessions.find(name);
    Operation op;
    if (it == u.sessions.end())
        op.payload = kErrorInvalidArg;
    else
        op = session_op(it->second);
    return queue_session_op(u, block, std::move(op), &shared);
}

HResult session_result(const AsyncBlock* block, MultiplayerSessionHandle* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    *out = nullptr;
    Operation* op = nullptr;
    if (const HResult r = finished_operation(block, AsyncKind::kSession, &op); r != kOk) return r;
    if (failed(op->payload)) return op->payload;
    SharedSessions shared(u, &op->bytes);
    if (failed(shared.status())) return shared.status();
    auto it = u.sessions.find(op->bytes);
    if (it == u.sessions.end()) return kErrorFail;
    *out = snapshot(u, it->second);
    return kOk;
}

HResult set_member_properties_async(ServiceContextHandle context, const SessionReference& reference,
                                    const char* properties, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_context(u, context) || !properties) return kErrorInvalidArg;
    const std::string name = name_of(reference);
    SharedSessions shared(u, &name);
    shared.changed(name);
    SessionRecord& record = u.sessions[name];
    if (record.change_number == 0) record.reference = reference;
    record.properties[context->user] = properties;
    record.change_number += 1;
    post_session_change(u, record);
    return queue_session_op(u, block, session_op(record), &shared);
}

HResult leave_session_async(ServiceContextHandle context, const SessionReference& reference, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_context(u, context)) return kErrorHandle;
    const std::string name = name_of(reference);
    SharedSessions shared(u, &name);
    shared.changed(name);
    auto it = u.sessions.find(name);
    if (it == u.sessions.end()) return failed(shared.status()) ? shared.status() : kErrorInvalidArg;
    std::erase(it->second.joined, context->user);
    it->second.left.push_back(context->user);
    return queue_session_op(u, block, session_op(it->second), &shared);
}

void close_session(MultiplayerSessionHandle session) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    auto it = std::find(u.session_handles.begin(), u.session_handles.end(), session);
    if (it == u.session_handles.end()) return;
    u.session_handles.erase(it);
    delete session;
}

uint64_t session_change_number(MultiplayerSessionHandle session) { return session ? session->change_number : 0; }
const SessionReference* session_reference(MultiplayerSessionHandle session) {
    return session ? &session->reference : nullptr;
}
uint32_t session_member_count(MultiplayerSessionHandle session) {
    return session ? static_cast<uint32_t>(session->members.size()) : 0;
}
const char* session_member_name(MultiplayerSessionHandle session, uint32_t index) {
    if (!session || index >= session->members.size()) return nullptr;
    return session->members[index].c_str();
}

const char* session_member_properties(MultiplayerSessionHandle session, UserId user) {
    if (!session) return nullptr;
    for (const auto& [who, text] : session->properties)
        if (who == user) return text.c_str();
    return nullptr;
}

bool session_joined_by(MultiplayerSessionHandle session, UserId user) {
    return session && std::find(session->joined.begin(), session->joined.end(), user) != session->joined.end();
}

uint32_t session_properties_count(MultiplayerSessionHandle session) {
    return session ? static_cast<uint32_t>(session->properties.size()) : 0;
}

const char* session_properties_at(MultiplayerSessionHandle session, uint32_t index) {
    if (!session || index >= session->properties.size()) return nullptr;
    return session->properties[index].second.c_str();
}

HResult session_set_member_names(MultiplayerSessionHandle session, const char* const* names, uint32_t count) {
    if (!session || (count && !names)) return kErrorInvalidArg;
    session->members.clear();
    for (uint32_t i = 0; i < count; ++i) session->members.emplace_back(names[i] ? names[i] : "");
    return kOk;
}

HResult register_session_changed(TaskQueueHandle queue, void* context, SessionChangedRoutine routine,
                                 uint64_t* token) {
    if (!queue || !routine || !token) return kErrorInvalidArg;
    Universe& u = universe();
    std::lock_guard g(u.lock);
    EventRegistration r{queue, context, nullptr, nullptr, nullptr};
    r.session_changed = routine;
    *token = u.next_id++;
    u.registrations.emplace(*token, r);
    return kOk;
}

void unregister_session_changed(uint64_t token) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    u.registrations.erase(token);
    std::erase_if(u.events, [&](const PendingEvent& e) { return e.token == token; });
}

HResult create_session_async(ServiceContextHandle context, const SessionReference& reference,
                             const SessionCreateTexts& texts, uint32_t, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_context(u, context)) return kErrorHandle;
    u.last_create_texts = texts;
    const std::string name = name_of(reference);
    SharedSessions shared(u, &name);
    shared.changed(name);
    SessionRecord& record = u.sessions[name];
    if (record.change_number == 0) record.reference = reference;
    return queue_session_op(u, block, session_op(record), &shared);
}

HResult create_session_result(const AsyncBlock* block, CreatedSessionHandle* out) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!out) return kErrorPointer;
    *out = nullptr;
    Operation* op = nullptr;
    if (const HResult r = finished_operation(block, AsyncKind::kSession, &op); r != kOk) return r;
    *out = new CreatedSession{op->bytes, false};
    u.created_sessions.push_back(*out);
    return kOk;
}

HResult release_created_session_async(CreatedSessionHandle created, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!created || std::find(u.created_sessions.begin(), u.created_sessions.end(), created) ==
                        u.created_sessions.end())
        return kErrorHandle;
    created->released = true;
    return queue_session_op(u, block, Operation{});
}

void close_created_session(CreatedSessionHandle created) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    auto it = std::find(u.created_sessions.begin(), u.created_sessions.end(), created);
    if (it == u.created_sessions.end()) return;
    u.created_sessions.erase(it);
    delete created;
}

HResult transfer_session_async(ServiceContextHandle context, const SessionReference& reference,
                               const char* template_text, const char* service_id, AsyncBlock* block) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    if (!known_context(u, context) || !template_text || !service_id) return kErrorInvalidArg;
    const std::string name = name_of(reference);
    SharedSessions shared(u, &name);
    auto it = u.sessions.find(name);
    if (it == u.sessions.end()) return failed(shared.status()) ? shared.status() : kErrorInvalidArg;
    u.transfers += 1;
    return queue_session_op(u, block, session_op(it->second), &shared);
}

}  // namespace host::gamesdk
