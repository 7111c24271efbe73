#include "online/platform/online_service.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>

#include "game/ai/script/resource_text.h"
#include "host/net/adapters.h"
#include "online/player_service.h"

bool g_service_flags_online = false;
bool g_service_flags_fixed = false;

std::string Id16::text() const {
    uint64_t v = 0;
    std::memcpy(&v, bytes, sizeof v);
    char buf[261];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

OnlineService::OnlineService(void* data) : service_data(data) {}

OnlineService::~OnlineService() { drop_request(); }

void OnlineService::flags(ConnectivityFlags* out) const {
    *out = g_service_flags_online ? kConnectivityOnline : kConnectivityOffline;
}

void OnlineService::copy_reply(SignInReply* out) const {
    if (out == &reply_) return;
    *out = reply_;
}

void OnlineService::drop_request() {
    pending_request_.reset();  // the request is closed by deleting it; nothing is read
}

void OnlineService::assign_endpoint(const PeerEndpoint& e, int32_t tag, int32_t id) {
    endpoint = e;
    endpoint_tag = tag;
    list_id = id;
    active = true;
    succeeded = false;
    drop_request();
    pending_is_sign_in = false;
    attempts = 0;
    last_error_ = {};
    tag_object = nullptr;
}

void OnlineService::clear_endpoint() {
    active = false;
    drop_request();
    pending_is_sign_in = false;
    succeeded = false;
    attempts = 0;
    last_error_ = {};
}

bool OnlineService::is_settled() const {
    if (!is_enabled()) return true;
    if (!succeeded) return attempts >= kServiceAttemptLimit;
    return !pending_request_;
}

std::unique_ptr<ServiceJsonRequest> OnlineService::make_request() const {
    auto r = std::make_unique<ServiceJsonRequest>(
        WebConnection{endpoint.value, kServiceRequestFlags, list_id});
    return r;
}

void OnlineService::send_pending(bool sign_in) {
    pending_request_ = make_request();
    pending_is_sign_in = sign_in;
    if (!sign_in) {
        pending_request_->send_text_field(last_text);
        return;
    }
    SignInFields f;
    f.user_name = *user_name();
    f.identity = *identity();
    std::string t;
    ticket(&t);
    f.ticket = t;
    f.option_value = 0;  // given, and therefore never sent
    f.send_connection_name = sign_in_option();
    f.display_name = name;
    std::string tag;
    if (tag_object) {
        NameHandle* word = format_first_word_name(*tag_object);
        tag.assign(word->c_str(), word->length());
        name_release(word);
        f.tag_text = tag.c_str();
    }
    pending_request_->build_request_a(f);
}

void OnlineService::start_sign_in() { send_pending(true); }

void OnlineService::start_text_request(const std::string& text) {
    last_text = text;
    send_pending(false);
}

void OnlineService::update(float dt) {
    if (!pending_request_ || !pending_request_->update(dt)) return;
    NetResult failure = pending_request_->result();
    bool read = false;
    if (pending_request_->state() == kWebStateDone) {
        // A reply that does not read (not JSON, not an object) leaves the record as it was and
        // counts as a failed attempt: the player is not signed in on it.
        read = pending_is_sign_in ? pending_request_->read_response_b(&reply_)
                                  : pending_request_->read_name_time_pair(&reply_);
        if (!read) failure = {kNetWebFailed, 0};
    }
    if (read) {
        reply_.received_at = unix_seconds_now();
        drop_request();
        attempts = 0;
        succeeded = true;
        last_error_ = {};
    } else {
        ++attempts;
        succeeded = false;
        if (attempts < kServiceAttemptLimit) {
            send_pending(pending_is_sign_in);
            return;
        }
        last_error_ = failure;
        cooldown = kServiceCooldownSeconds;
        drop_request();
    }
    on_request_finished();
}

std::string OnlineService::device_text() const {
    // A first block of one adapter record, enlarged once when the query asks for more.
    std::vector<host::AdapterInfo> block(1);
    uint32_t size = sizeof(host::AdapterInfo);
    uint32_t r = host::get_adapters_info(block.data(), &size);
    if (r == host::kAdapterBufferOverflow) {
        block.resize((size + sizeof(host::AdapterInfo) - 1) / sizeof(host::AdapterInfo));
        size = static_cast<uint32_t>(block.size() * sizeof(host::AdapterInfo));
        r = host::get_adapters_info(block.data(), &size);
    }
    uint64_t value = 0;
    if (r == host::kAdapterSuccess) {
        for (const host::AdapterInfo* a = block.data(); a; a = a->next) {
            if (a->type != host::kAdapterTypeEthernet || a->address_length == 0) continue;
            std::memcpy(&value, a->address, std::min<size_t>(a->address_length, sizeof value));
            break;
        }
    }
    char buf[261];
    std::snprintf(buf, sizeof buf, "%" PRIu64, value);
    return buf;
}

// --- ServiceList's online part ---

bool ServiceList::add_service(OnlineService* service) {
    if (!service || service_count >= kServiceCapacity) return false;
    services[service_count++] = service;
    return true;
}

void ServiceList::update(float dt) {
    if (!events_disabled && watcher) {
        watcher->poll(dt);
        PeerEndpoint event_endpoint;
        ConnectivityFlags new_flags = 0;
        while (watcher->next_event(&event_endpoint, &new_flags, nullptr, nullptr, nullptr)) {
            if (new_flags & 1u) continue;
            for (int32_t i = 0; i < service_count; ++i) {
                OnlineService* s = services[i];
                if (s->is_valid() && s->endpoint.matches(event_endpoint)) {
                    s->on_endpoint_event(new_flags);
                    break;
                }
            }
        }
    }
    for (int32_t i = 0; i < service_count; ++i) {
        OnlineService* s = services[i];
        if (s->cooldown > 0.0f) s->cooldown -= dt;
        s->frame_update(dt);
        if (!s->active || !s->is_enabled()) continue;
        if (s->request_pending()) {
            s->update(dt);
        } else if (!s->succeeded && s->attempts < kServiceAttemptLimit) {
            std::string t;
            s->ticket(&t);
            if (t.empty()) {
                s->ticket_wanted = true;
            } else {
                s->start_sign_in();
            }
        }
    }
}

OnlineService* ServiceList::find_service_by_id(int32_t id) const {
    for (int32_t i = 0; i < service_count; ++i)
        if (services[i]->is_valid() && *services[i]->id() == id) return services[i];
    return nullptr;
}

OnlineService* ServiceList::find_first_enabled() const {
    for (int32_t i = 0; i < service_count; ++i)
        if (services[i]->is_valid() && services[i]->is_enabled()) return services[i];
    return nullptr;
}
