// Session tickets of the peer SDK and their script class.
#include "online/platform/session_ticket.h"

#include "platform/files/user_file_script.h"
#include "script/binding/fatal_error.h"
#include "script/binding/lua_class.h"

namespace peer = host::peersdk;

uint32_t ticket_hash(std::string_view bytes) {
    uint32_t h = 2166136261u;
    for (const char c : bytes) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

ServiceBuffer2048::ServiceBuffer2048(uint32_t ticket_flags) : ticket_flags_(ticket_flags) {
    if (!peer::loaded()) fatal_error("session ticket: the peer SDK is not loaded");
    callback_token_ = peer::register_callback(peer::kCallbackTicketReady, this, &ServiceBuffer2048::on_ticket);
    if (peer::signed_on()) handle_ = peer::request_ticket(buffer_, kCapacity, &length_);
    if (handle_ == 0) ticket_state_ = kAsyncFailed;
}

ServiceBuffer2048::~ServiceBuffer2048() {
    if (handle_ != 0) peer::cancel_ticket(handle_);
    if (callback_token_ != 0) peer::unregister(callback_token_);
}

void ServiceBuffer2048::on_ticket(void* context, int32_t, const void* payload, bool) {
    auto* self = static_cast<ServiceBuffer2048*>(context);
    const auto* ready = static_cast<const peer::TicketReady*>(payload);
    // Every ticket object hears every ticket callback; only its own handle counts.
    if (!ready || self->handle_ == 0 || ready->handle != self->handle_) return;
    if (ready->result != 1) self->ticket_flags_ |= kTicketFlagFailedResult;
    if (self->ticket_state_ != kAsyncFailed) self->ticket_state_ = kAsyncSucceeded;
}

bool ServiceBuffer2048::update(float) {
    if (!peer::loaded() || !peer::signed_on()) ticket_state_ = kAsyncFailed;
    return async_state_is_final(ticket_state_);
}

uint64_t ServiceBuffer2048::result() const {
    const NetResult r = net_result();
    return static_cast<uint32_t>(r.kind) | static_cast<uint64_t>(static_cast<uint32_t>(r.detail)) << 32;
}

// ---------------------------------------------------------------------------------------------
// Script class: an operation handle (the AsyncOperation class's box) whose operation is the ticket
// request, so the base class's update, state and result apply to it.

LuaBoundClass g_service_buffer_2048_class;

namespace {

ServiceBuffer2048* check_ticket(lua_State* L) {
    auto* box = static_cast<OperationBox*>(LuaBinding::to_native(L, &g_service_buffer_2048_class.descriptor, 1,
                                                                 nullptr));
    // A closed request has let its ticket go.
    if (!box->operation) luaL_error(L, "ServiceBuffer2048: the request was closed");
    return static_cast<ServiceBuffer2048*>(box->operation);
}

void construct_ticket(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const auto flags = static_cast<uint32_t>(luaL_checkinteger(L, first));
    if (!peer::loaded()) luaL_error(L, "ServiceBuffer2048: the peer SDK is not loaded");
    *static_cast<OperationBox*>(object) = {new ServiceBuffer2048(flags), {nullptr, nullptr}, nullptr, nullptr};
}

void destruct_ticket(LuaClassDescriptor*, void* object) {
    auto* box = static_cast<OperationBox*>(object);
    delete box->operation;
    box->operation = nullptr;
}

int ticket_bytes(lua_State* L) {
    const std::string_view b = check_ticket(L)->bytes();
    lua_pushlstring(L, b.data(), b.size());
    return 1;
}

int ticket_hash_fn(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(ticket_hash(check_ticket(L)->bytes())));
    return 1;
}

int ticket_flags_get(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(static_cast<int32_t>(check_ticket(L)->ticket_flags())));
    return 1;
}

const LuaMethod kTicketMethods[] = {{"bytes", ticket_bytes}, {"hash", ticket_hash_fn}};
const LuaProperty kTicketProperties[] = {{"ticket_flags", ticket_flags_get, nullptr}};
const LuaClassSpec kTicketSpec{.name = "ServiceBuffer2048", .bound = &g_service_buffer_2048_class,
                               .base = &g_async_operation_class, .size_of = lua_size_of<OperationBox>,
                               .construct = construct_ticket, .ctor_arg_count = 1, .destruct = destruct_ticket,
                               .methods = kTicketMethods, .properties = kTicketProperties};
LUA_REGISTER_CLASS(kTicketSpec);

}  // namespace
