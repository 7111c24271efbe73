#pragma once
// One local player slot's connection to the online web service: the player's endpoint and
// identity, the sign-in request built from the service's own getters, the reply it keeps, the
// retries of failed requests (four attempts, then a 30 s cool-down that scripts read) and the
// text requests scripts send. The platform implementations derive from it and fill their own
// getters; the service list advances the services every frame.
#include <cstdint>
#include <memory>
#include <string>

#include "online/platform/connectivity_watcher.h"
#include "online/service_request.h"
#include "online/web/net_result.h"
#include "online/web/service_messages.h"
#include "script/binding/peer_endpoint.h"

constexpr int32_t kServiceAttemptLimit = 4;
constexpr float kServiceCooldownSeconds = 30.0f;
constexpr int32_t kServiceRequestFlags = 0xc0000;

// A 16-byte plain value: the service's guid. Its text form is its first 8 bytes as one number.
struct alignas(8) Id16 {
    uint8_t bytes[16];
    std::string text() const;
    friend bool operator==(const Id16&, const Id16&) = default;
};
static_assert(sizeof(Id16) == 16 && alignof(Id16) == 8);

// The tag object: a resource text (the match AI's short text record), whose first word is sent as
// the client tag.
struct ResourceText;

// Told of every completed platform sign-in (the signed-in user's handle, which the service keeps
// owning, and the service's endpoint).
class OnlineServiceOwner {
public:
    virtual ~OnlineServiceOwner() = default;
    virtual void on_platform_sign_in(void* user_handle, const PeerEndpoint& endpoint) = 0;
};

// What a service is created from: the data object every request is constructed with.
struct OnlineServiceCreation {
    void* service_data = nullptr;
};

// The process-wide success value `status` reports.
inline constexpr NetResult kServiceStatusOk{};

class PlatformServiceContext;

class OnlineService {
public:
    explicit OnlineService(void* service_data);
    virtual ~OnlineService();
    // The platform's implementation: the task-queue platform's when `g_platform_kind` is 4,
    // otherwise the standard one. `platform_context` is the platform-service context the
    // task-queue service keeps (null: the signed-in player's own); `owner` hears its platform
    // sign-ins.
    static OnlineService* create(PlatformServiceContext* platform_context, OnlineServiceOwner* owner,
                                 const OnlineServiceCreation& data);
    OnlineService(const OnlineService&) = delete;
    OnlineService& operator=(const OnlineService&) = delete;

    // --- the interface, in its order ---
    virtual void on_endpoint_event(ConnectivityFlags) {}
    virtual void frame_update(float) {}
    virtual void set_endpoint(const PeerEndpoint& endpoint, int32_t tag, int32_t id) {
        OnlineService::assign_endpoint(endpoint, tag, id);
    }
    virtual void set_options(bool, bool) {}
    virtual void set_option_a(bool) {}
    virtual void set_option_b(bool) {}
    virtual const NetResult* status() const { return &kServiceStatusOk; }
    virtual const std::string* user_name() const { return &empty_; }
    virtual const std::string* name_b() const { return &empty_; }
    virtual const std::string* name_c() const { return &empty_; }
    virtual void flags(ConnectivityFlags* out) const;
    virtual const PlatformIdentity* identity() const { return &g_default_identity; }
    virtual void identity_text(std::string* out) const { *out = identity()->to_text(false); }
    virtual void guid(Id16* out) const { *out = Id16{}; }
    // Fourteen bool queries; six are bits of `flags` (bit 1, 12, 3, 4, 2, 9).
    virtual bool query_a() const { return flag_bit(1); }
    virtual bool query_b() const { return flag_bit(12); }
    virtual bool query_c() const { return flag_bit(3); }
    virtual bool query_d() const { return flag_bit(4); }
    virtual bool query_e() const { return flag_bit(2); }
    virtual bool query_f() const { return flag_bit(9); }
    virtual bool query_g() const { return false; }
    virtual bool query_h() const { return false; }
    virtual bool query_i() const { return active; }  // the service can take submissions
    virtual bool query_j() const { return false; }
    virtual bool query_k() const { return false; }
    virtual bool query_l() const { return false; }
    virtual bool query_m() const { return false; }
    virtual bool query_n() const { return false; }
    virtual void* request_option() const { return nullptr; }
    virtual bool query_o() const { return false; }
    virtual bool query_p() const { return false; }
    virtual bool query_q() const { return false; }
    virtual void set_enabled(bool on) { enabled = on ? 1 : 0; }
    virtual bool is_enabled() const { return enabled != 0; }
    virtual int32_t index() const { return active ? 0 : -1; }
    virtual bool is_valid() const { return index() != -1; }
    virtual const int32_t* id() const { return &list_id; }
    virtual void set_text(const std::string&) {}
    virtual void ticket(std::string* out) const { out->clear(); }
    virtual bool sign_in_option() const { return false; }
    virtual void on_request_finished() {}
    virtual void set_reply(const SignInReply& reply) { reply_ = reply; }
    virtual void copy_reply(SignInReply* out) const;

    // Back to no endpoint; the implementations also drop their platform state.
    virtual void clear() { clear_endpoint(); }

    // --- the base's own operations ---
    void clear_endpoint();
    void start_sign_in();
    void start_text_request(const std::string& text);
    void send_text(const std::string& text) { start_text_request(text); }
    // Drives the request in flight (the service list calls it while one is pending).
    void update(float dt);
    bool has_failed() const { return !succeeded && attempts >= kServiceAttemptLimit; }
    bool is_ready() const { return succeeded && !pending_request_; }
    bool is_settled() const;
    bool is_cooling_down() const { return cooldown > 0.0f; }
    void reset_attempts() {
        succeeded = false;
        attempts = 0;
    }
    NetResult last_error() const { return last_error_; }
    // The first Ethernet adapter's hardware address as text ("0" formatted when none).
    std::string device_text() const;
    bool request_pending() const { return pending_request_ != nullptr; }
    const SignInReply& reply() const { return reply_; }

    int32_t list_id = -1;
    int32_t enabled = 0;
    int32_t endpoint_tag = -1;
    bool active = false;
    std::string name;
    PeerEndpoint endpoint = PeerEndpoint::none();
    int32_t attempts = 0;
    bool succeeded = false;
    uint64_t platform_context = 0;
    uint64_t platform_user = 0;
    bool pending_is_sign_in = false;
    std::string last_text;
    void* service_data = nullptr;
    // Not owned: resource texts come from native code, which keeps them for as long as a service
    // may send with them.
    const ResourceText* tag_object = nullptr;
    bool ticket_wanted = false;
    float cooldown = 0.0f;

protected:
    void set_last_error(NetResult error) { last_error_ = error; }
    // The base part of set_endpoint.
    void assign_endpoint(const PeerEndpoint& endpoint, int32_t tag, int32_t id);
    bool flag_bit(int bit) const {
        ConnectivityFlags f = 0;
        flags(&f);
        return (f >> bit) & 1u;
    }

private:
    std::unique_ptr<ServiceJsonRequest> make_request() const;
    void drop_request();
    void send_pending(bool sign_in);

    SignInReply reply_;
    std::unique_ptr<ServiceJsonRequest> pending_request_;
    NetResult last_error_{};
    const std::string empty_;
};

// The stored flag values `flags` reports by default, chosen by a process-wide switch.
extern bool g_service_flags_online;
// When set, the implementations report one of the two stored flag values in place of what they
// computed (chosen by the computed value's bit 0).
extern bool g_service_flags_fixed;
inline ConnectivityFlags fixed_service_flags(ConnectivityFlags computed) {
    return (computed & 1u) ? kConnectivityOnline : kConnectivityOffline;
}
