// The standard online service: identity by platform kind, session tickets (mode 3) and the web
// profile jobs (mode 2); and the platform helper objects.
#include "online/platform/standard_online_service.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/gamesdk/peer_sdk.h"
#include "online/platform/platform_users.h"
#include "online/platform/task_queue_online_service.h"
#include "platform/text/language.h"
#include "script/binding/transport_mode.h"

namespace peer = host::peersdk;

namespace {

// Spaces in the caller name become this (the web service takes names without spaces).
constexpr const char* kCallerNamePattern = " ";
constexpr const char* kCallerNameReplacement = "_";
constexpr NetResult kNotSignedOn{0x20002, 0};

PlatformIdentity identity_of(uint64_t id) {
    PlatformIdentity identity;
    std::memcpy(identity.data.data(), &id, sizeof id);
    identity.kind = 1;
    return identity;
}

std::string replace_all(const std::string& text, const std::string& pattern, const std::string& replacement) {
    std::string out;
    size_t from = 0;
    for (size_t at; (at = text.find(pattern, from)) != std::string::npos; from = at + pattern.size())
        out.append(text, from, at - from).append(replacement);
    return out.append(text, from, std::string::npos);
}

}  // namespace

StandardOnlineService::StandardOnlineService(void* service_data) : OnlineService(service_data) {}

StandardOnlineService::~StandardOnlineService() = default;

void StandardOnlineService::set_endpoint(const PeerEndpoint& e, int32_t tag, int32_t id) {
    assign_endpoint(e, tag, id);
    switch (g_platform_kind) {
    case 1:
        if (peer::loaded()) {
            user_identity = identity_of(peer::own_identity());
            const char* own = peer::own_name();
            std::string name = own ? own : "";
            if (tag != 0) {
                char buffer[261];
                std::snprintf(buffer, sizeof buffer, kTaggedNameFormat, name.c_str(), tag);
                name = buffer;
            }
            display_name = name;
        } else {
            user_identity = g_default_identity;
            set_last_error(kNotSignedOn);
        }
        break;
    case 2:
        // The id the external library reports, through the platform's accessor.
        user_identity = identity_of(g_connectivity_accessor ? g_connectivity_accessor->user_id() : 0);
        break;
    case 0:
        user_identity = g_local_default_identity;
        display_name = endpoint_text(e);
        break;
    default:
        user_identity = g_default_identity;
        break;
    }
    ticket_request_.reset();
    // The profile is fetched first; a missing one is created and fetched again.
    if (g_transport_mode == kTransportSockets) start_fetch();
}

void StandardOnlineService::clear() {
    endpoint = PeerEndpoint::none();
    user_identity = PlatformIdentity{};
    flags_value_ = kConnectivityNone;
    status_ = {};
    display_name.clear();
    list_id = -1;
    endpoint_tag = -1;
    enabled = 0;
    ticket_request_.reset();
    ticket_.clear();
    clear_endpoint();
}

void StandardOnlineService::set_text(const std::string& text) {
    copy_text_field(profile_.reply_text_d, sizeof profile_.reply_text_d, text);
    copy_text_field(profile_.caller_name, sizeof profile_.caller_name,
                    replace_all(text, kCallerNamePattern, kCallerNameReplacement));
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, kCallerTextFormat, text.c_str());
    copy_text_field(profile_.caller_text, sizeof profile_.caller_text, buffer);
}

void StandardOnlineService::flags(ConnectivityFlags* out) const {
    ConnectivityFlags f = kConnectivityOffline;
    if (!g_service_flags_fixed) {
        switch (g_transport_mode) {
        case kTransportPeerPlatform:
            f |= 0x1c;
            if (peer::loaded() && peer::signed_on()) f |= kConnectivityOnline;
            break;
        case kTransportSockets:
            f |= profile_.reply_received ? (kConnectivityOnline | 28u) : 24u;
            break;
        case kTransportNone:
            f |= kConnectivityOnline | 0x1c;
            break;
        default:
            break;
        }
    }
    if (enabled == 0) f |= 1u << 5;
    flags_value_ = f;
    *out = f;
}

void StandardOnlineService::check_signed_on() {
    if (peer::loaded() && peer::signed_on()) {
        status_ = kServiceStatusOk;
        return;
    }
    status_ = kNotSignedOn;
    set_last_error({kNotSignedOn.kind, status_detail});
}

void StandardOnlineService::drop_ticket() {
    ticket_request_.reset();
    ticket_.clear();
}

void StandardOnlineService::start_fetch() {
    fetch_job_.reset(WebJob::create(profile_.caller_name, profile_.caller_text));
}

void StandardOnlineService::update_profile(float dt) {
    if (fetch_job_ && fetch_job_->update(dt)) {
        status_ = fetch_job_->net_result();
        if (fetch_job_->state() == kAsyncSucceeded) {
            const WebJob& j = *fetch_job_;
            profile_.reply_received = j.reply_received;
            std::memcpy(profile_.reply_text_d, j.reply_text_d, sizeof profile_.reply_text_d);
            std::memcpy(profile_.caller_name, j.caller_name, sizeof profile_.caller_name);
            std::memcpy(profile_.caller_text, j.caller_text, sizeof profile_.caller_text);
            std::memcpy(profile_.reply_text_a, j.reply_text_a, sizeof profile_.reply_text_a);
            std::memcpy(profile_.reply_text_b, j.reply_text_b, sizeof profile_.reply_text_b);
            std::memcpy(profile_.reply_text_c, j.reply_text_c, sizeof profile_.reply_text_c);
        } else if (fetch_job_->state() == kAsyncFailed && status_.kind == kNetProfileMissing) {
            create_job_.reset(WebFallbackJob::create(profile_.caller_name, profile_.caller_text, profile_.reply_text_d));
        }
        fetch_job_.reset();
    }
    if (create_job_ && create_job_->update(dt)) {
        status_ = create_job_->net_result();
        if (create_job_->state() == kAsyncSucceeded) start_fetch();
        create_job_.reset();
    }
}

void StandardOnlineService::update_ticket(float dt) {
    if (!ticket_wanted || !ticket_.empty() || attempts >= kServiceAttemptLimit) return;
    if (!ticket_request_) {
        ticket_request_ = std::make_unique<ServiceBuffer2048>(0);
        return;
    }
    if (!ticket_request_->update(dt)) return;
    if (ticket_request_->state() == kAsyncSucceeded) {
        attempts = 0;
        ticket_.assign(ticket_request_->bytes());
        ticket_wanted = false;
        return;  // the request stays: it holds the ticket alive
    }
    ++attempts;
    if (attempts >= kServiceAttemptLimit) set_last_error(ticket_request_->net_result());
    ticket_request_.reset();
}

void StandardOnlineService::frame_update(float dt) {
    if (endpoint_tag == -1) return;
    if (g_transport_mode == kTransportSockets)
        update_profile(dt);
    else if (g_transport_mode == kTransportPeerPlatform)
        update_ticket(dt);
}

// --- creation by platform kind ---

OnlineService* OnlineService::create(PlatformServiceContext* platform_context, OnlineServiceOwner* owner,
                                     const OnlineServiceCreation& data) {
    if (g_platform_kind == kTaskQueuePlatformKind)
        return new TaskQueueOnlineService(data.service_data, platform_context, owner);
    return new StandardOnlineService(data.service_data);
}

// --- PlatformHelper ---

namespace {

class ValueHelper final : public PlatformHelper {
public:
    explicit ValueHelper(uint64_t value) : value_(value) {}
    int32_t count() const override { return 1; }
    uint64_t value_at(int32_t i) const override { return i == 0 ? value_ : 0; }

private:
    uint64_t value_;
};

class ListHelper final : public PlatformHelper {
public:
    ListHelper(uint64_t value, void* context) { entries_.push_back({value, context}); }
    int32_t count() const override {
        std::lock_guard g(lock_);
        return static_cast<int32_t>(entries_.size());
    }
    bool add(uint64_t value, void* context) override {
        std::lock_guard g(lock_);
        if (entries_.size() >= static_cast<size_t>(kListCapacity)) return false;
        entries_.push_back({value, context});
        return true;
    }
    uint64_t value_at(int32_t i) const override {
        std::lock_guard g(lock_);
        return i >= 0 && static_cast<size_t>(i) < entries_.size() ? entries_[static_cast<size_t>(i)].value : 0;
    }

private:
    struct Entry {
        uint64_t value;
        void* context;
    };
    mutable std::recursive_mutex lock_;
    std::vector<Entry> entries_;
};

}  // namespace

std::unique_ptr<PlatformHelper> PlatformHelper::create(uint64_t value, void* context) {
    if (g_platform_kind == 1) return std::make_unique<ValueHelper>(value);
    if (g_platform_kind == kTaskQueuePlatformKind) return std::make_unique<ListHelper>(value, context);
    return std::make_unique<PlatformHelper>();
}
