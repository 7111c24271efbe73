/*
 * Turns online-service requests into web messages, sends them through the shared client and
 * records each outcome in the state and result that the owner polls through update. Handlers hold
 * a raw pointer to their job or session, so the destructors detach from the client first. For a
 * session, lookup adopts a token from the reply or falls back to advertise to get one. That token
 * lets update send heartbeats, whose replies can end the session or bring a ticket to confirm. A
 * session that calls find instead ends with the address of a peer.
 */
#include "online/web/web_jobs.h"

#include <cstdio>
#include <cstring>

namespace {

// The IPv4 address of a socket address in host byte order (0 for other families).
uint32_t ipv4_of(const NetAddress& a) {
    // Family 2 is AF_INET, whose socket address holds the IPv4 address in network order from byte
    // 4, after the family and the port.
    if (a.family() != 2) return 0;
    const uint8_t* b = a.socket_address + 4;
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

std::string address_text(const NetAddress& a) {
    NameHandle* name = NetAddress::to_string(a);
    std::string text = name ? name->c_str() : "";
    name_release(name);
    return text;
}

std::string formatted_name(const char* caller_name) {
    // The buffer holds 511 bytes and a terminator; the prefix takes 7, so a name longer than 504
    // bytes is cut.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, kWebNameFormat, caller_name ? caller_name : "");
    return buffer;
}

// The payload's identity when it is a text; entries whose identity is anything else are skipped.
bool payload_identity(const WebEnvelope& entry, std::string* identity) {
    if (!entry.payload_block_set || !entry.payload_block.payload.isObject()) return false;
    const Json::Value& v = json_member(entry.payload_block.payload, web_keys::kIdentity);
    if (!v.isString()) return false;
    *identity = v.asString();
    return true;
}

std::string payload_text(const WebEnvelope& entry, const char* key) {
    std::string text;
    json_get_text(json_member(entry.payload_block.payload, key), text);
    return text;
}

}  // namespace

// Code 11 gives the missing-profile kind, 43 a refusal, and 0, which begin uses when there is no
// client, the general failure kind.
NetResult web_error_result(int32_t code) {
    if (code == kWebProfileMissingCode) return {kNetProfileMissing, code};
    const bool refused = code == 3 || code == 16 || code == 21 || code == 43;
    return {refused ? kNetWebRefused : kNetWebFailed, code};
}

void copy_text_field(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    if (size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    // Bytes of the form 10xxxxxx continue a character. With size 4 and the bytes 61 62 C3 A9, n
    // starts at 3; text[3] is A9, so n drops to 2, where C3 starts a character, and just 61 62 are
    // copied.
    if (n < text.size())
        while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;  // text[n] starts no character
    std::memcpy(field, text.data(), n);
}

// --- WebCallJob ---

// A job that goes before its call ended (a fetch superseded by the next) gives the call up: its
// transfer ends and nothing of it is kept.
WebCallJob::~WebCallJob() {
    if (auto client = WebServiceClient::instance()) client->cancel(this);
}

bool WebCallJob::update(float) {
    // The client is shared, so this may also finish other jobs' calls. A call of this job that
    // ends here already shows in the state test below.
    if (auto client = WebServiceClient::instance()) client->pump();
    return async_state_is_final(state_);
}

// Pending is set first so that fail can replace it: without a client the job is already final when
// its creator returns it.
std::shared_ptr<WebServiceClient> WebCallJob::begin() {
    state_ = kAsyncPending;
    std::shared_ptr<WebServiceClient> client = WebServiceClient::instance();
    if (!client) fail(0);
    return client;
}

// --- WebJob ---

WebJob* WebJob::create(const char* caller_name, const char* caller_text) {
    WebJob* job = new WebJob();
    WebJobRequest request;
    request.formatted_name = formatted_name(caller_name);
    request.options_set = true;
    request.options.option[5] = true;  // option_06
    request.caller_text = caller_text ? caller_text : "";
    request.service_text = g_web_service_text;
    copy_text_field(job->caller_name, sizeof job->caller_name, caller_name ? caller_name : "");
    copy_text_field(job->caller_text, sizeof job->caller_text, request.caller_text);
    std::shared_ptr<WebServiceClient> client = job->begin();
    if (!client) return job;
    client->call_job(
        request,
        [job](const WebJobReply& reply) {
            job->reply_received = true;
            copy_text_field(job->reply_text_a, sizeof job->reply_text_a, reply.text);
            // Both conditions have to hold; otherwise reply_text_b and reply_text_c keep their
            // zero fill and read as empty.
            if (reply.name_block_set && reply.pair_set) {
                copy_text_field(job->reply_text_b, sizeof job->reply_text_b, reply.pair.pair_first);
                copy_text_field(job->reply_text_c, sizeof job->reply_text_c, reply.pair.pair_second);
            }
            if (reply.detail_block_set)
                copy_text_field(job->reply_text_d, sizeof job->reply_text_d, reply.detail);
            job->succeed();
        },
        job->failure_handler(), job);
    return job;
}

// --- WebFallbackJob ---

WebFallbackJob* WebFallbackJob::create(const char* caller_name, const char* caller_text, const char* extra_text) {
    WebFallbackJob* job = new WebFallbackJob();
    WebJobFallbackRequest request;
    request.extra_text = extra_text ? extra_text : "";
    request.formatted_name = formatted_name(caller_name);
    request.caller_text = caller_text ? caller_text : "";
    // With choice_set true the message carries an explicit false; without it the key would be
    // written as null.
    request.choice_set = true;
    request.choice = false;
    request.service_text = g_web_service_text;
    std::shared_ptr<WebServiceClient> client = job->begin();
    if (!client) return job;
    // The reply's content is not looked at: an answer that is no failure is enough to succeed.
    client->call_fallback(request, [job](const WebJobReply&) { job->succeed(); }, job->failure_handler(), job);
    return job;
}

// --- WebLobbySession ---

WebLobbySession::WebLobbySession(const WebLobbyIdentity* identity, std::string session_name,
                                 const NetAddress& local_address, const NetAddress& public_address)
    : session_name_handle_(std::move(session_name)),
      local_address_(local_address),
      public_address_(public_address),
      identity_(identity) {}

WebLobbySession::~WebLobbySession() {
    if (auto client = WebServiceClient::instance()) client->forget(this);
}

void WebLobbySession::on_failure(const WebServiceError& error) {
    result_ = web_error_result(error.error_code);
    state_ = kAsyncFailed;
}

bool WebLobbySession::cancel() {
    // A session that has already ended keeps its result, and the call still returns true.
    if (state_ == kAsyncPending) {
        state_ = kAsyncCancelled;
        result_ = {kNetSessionLeft, 0};
    }
    return true;
}

void WebLobbySession::lookup() {
    auto client = WebServiceClient::instance();
    if (!client) return on_failure(WebServiceError{});
    copy_text_field(session_name_, sizeof session_name_, session_name_handle_);
    WebLookupRequest request;
    request.pair_set = true;
    request.pair = WebNamePair(identity_->identity_first, identity_->identity_second);
    request.session_name = session_name_handle_;
    client->call_lookup(
        request, [this](const WebSessionReply& r) { on_lookup(r); },
        [this](const WebServiceError& e) { on_failure(e); }, this);
}

void WebLobbySession::on_lookup(const WebSessionReply& reply) {
    // A token means the name is already registered, so the session takes over the first one.
    // Otherwise it registers itself, unless leave was called while the lookup was on its way:
    // advertising then would register a session its owner has left.
    if (!reply.tokens.empty()) {
        copy_text_field(session_token_, sizeof session_token_, reply.tokens.front());
        heartbeat_elapsed_ = 0.0;
    } else if (!leaving_) {
        advertise();
    }
}

void WebLobbySession::advertise() {
    auto client = WebServiceClient::instance();
    if (!client) return on_failure(WebServiceError{});
    Json::Value payload(Json::objectValue);
    payload[web_keys::kIdentity] = identity_->identity_text;
    payload[web_keys::kLocalAddress] = address_text(local_address_);
    payload[web_keys::kPublicAddress] = address_text(public_address_);
    // Only the IPv4 parts are compared, not the ports. Two addresses of another family both read
    // as 0 and so give 0.
    payload[web_keys::kBehindNat] = ipv4_of(local_address_) != ipv4_of(public_address_) ? 1 : 0;
    WebAdvertiseRequest request;
    request.envelope.payload_block_set = true;
    request.envelope.payload_block.payload = payload;
    request.envelope.pair = WebNamePair(identity_->identity_first, identity_->identity_second);
    request.limit = kWebLobbyLimit;
    request.session_name = session_name_handle_;
    copy_text_field(session_name_, sizeof session_name_, session_name_handle_);
    client->call_advertise(
        request, [this](const WebSessionReply& r) { on_advertise(r); },
        [this](const WebServiceError& e) { on_failure(e); }, this);
}

void WebLobbySession::on_advertise(const WebSessionReply& reply) {
    // The token is what lets update send heartbeats; the timer restarts so that the first goes out
    // a whole interval from now.
    copy_text_field(session_token_, sizeof session_token_, reply.text);
    heartbeat_elapsed_ = 0.0;
}

void WebLobbySession::find() {
    auto client = WebServiceClient::instance();
    if (!client) return on_failure(WebServiceError{});
    copy_text_field(session_name_, sizeof session_name_, session_name_handle_);
    WebLookupRequest request;
    request.session_name = session_name_handle_;
    client->call_find(
        request, [this](const WebSessionReply& r) { on_find(r); },
        [this](const WebServiceError& e) { on_failure(e); }, this);
}

void WebLobbySession::send_heartbeat(WebServiceClient& client) {
    // Set before the call so that update starts no second heartbeat until one of the two handlers
    // clears it.
    heartbeat_in_flight_ = true;
    WebHeartbeatRequest request;
    request.notify = false;
    request.session_name = session_name_;
    request.session_token = session_token_;
    client.call_heartbeat(
        request, [this](const WebSessionReply& r) { on_heartbeat(r); },
        [this](const WebServiceError& e) {
            on_failure(e);
            heartbeat_in_flight_ = false;
        },
        this);
}

bool WebLobbySession::update(float dt) {
    if (state_ == kAsyncPending) {
        auto client = WebServiceClient::instance();
        if (client) client->pump();
        heartbeat_elapsed_ += dt;
        if (heartbeat_elapsed_ >= kHeartbeatInterval) {
            // The state is tested again because the pump above may have ended the session. Until a
            // lookup or advertise reply brings a token there is nothing to keep alive.
            if (client && state_ == kAsyncPending && !heartbeat_in_flight_ && session_token_[0] && session_name_[0])
                send_heartbeat(*client);
            // Subtracting keeps the remainder: 9.9 s plus a 0.2 s step leaves 0.1 s. It also
            // happens when no heartbeat was sent, so a skipped one waits for the next interval.
            heartbeat_elapsed_ -= kHeartbeatInterval;
        }
    }
    return async_state_is_final(state_);
}

void WebLobbySession::on_heartbeat(const WebSessionReply& reply) {
    heartbeat_in_flight_ = false;
    // Once leave was called a gone session is the expected answer, so the result then says left
    // and not gone.
    if (reply.status == kSessionGoneCode) {
        result_ = {leaving_ ? kNetSessionLeft : kNetSessionGone, 0};
        state_ = kAsyncFailed;
        return;
    }
    for (const WebEnvelope& entry : reply.entries) {
        std::string identity;
        if (!payload_identity(entry, &identity) || identity != identity_->identity_text) continue;
        NetAddress seen;
        NetAddress::parse(seen.socket_address, payload_text(entry, web_keys::kPublicAddress).c_str());
        // The service lists this session under a public address that is not its own, so it ends
        // itself. The pending test below then keeps a ticket in the same reply from being
        // confirmed.
        if (!NetAddress::equals(seen.socket_address, public_address_.socket_address)) cancel();
    }
    if (!reply.ticket.empty()) {
        copy_text_field(member_ticket_, sizeof member_ticket_, reply.ticket);
        auto client = WebServiceClient::instance();
        if (client && state_ == kAsyncPending && member_ticket_[0]) {
            WebConfirmRequest confirm;
            confirm.notify = false;
            confirm.member_ticket = member_ticket_;
            confirm.session_name = session_name_;
            confirm.final = true;
            client->call_confirm(confirm, nullptr, nullptr, this);
        }
    }
}

void WebLobbySession::on_find(const WebSessionReply& reply) {
    // Each foreign entry overwrites the one before, so the last one in the reply is the peer. A
    // reply without one still succeeds, and peer_identity then stays empty.
    for (const WebEnvelope& entry : reply.entries) {
        std::string identity;
        if (!payload_identity(entry, &identity) || identity == identity_->identity_text) continue;
        copy_text_field(peer_identity_, sizeof peer_identity_, identity);
        copy_text_field(peer_pair_first_, sizeof peer_pair_first_, entry.pair.pair_first);
        NetAddress local, seen;
        NetAddress::parse(local.socket_address, payload_text(entry, web_keys::kLocalAddress).c_str());
        NetAddress::parse(seen.socket_address, payload_text(entry, web_keys::kPublicAddress).c_str());
        // An equal public IPv4 address is taken to mean that both sit behind the same router,
        // where the peer is reached by its local address.
        peer_address_ = ipv4_of(seen) == ipv4_of(public_address_) ? local : seen;
    }
    state_ = kAsyncSucceeded;
}

// Works once: later calls return false. A session that is no longer pending returns true without
// sending anything.
bool WebLobbySession::leave() {
    if (leaving_) return false;
    leaving_ = true;
    if (state_ == kAsyncPending) {
        if (auto client = WebServiceClient::instance()) {
            WebLeaveRequest request;
            request.session_name = session_name_;
            request.session_token = session_token_;
            client->call_leave(request, this);
        }
        result_ = {kNetSessionLeft, -5};
        state_ = kAsyncCancelled;
    }
    return true;
}
