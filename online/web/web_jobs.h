#pragma once
// The online service's web-service jobs: two one-shot calls (a job and its fallback) and the web
// lobby session, which keeps a session registered with the web service (lookup or advertise with
// the host's addresses, heartbeats, member confirmation, finding another session's address,
// leave). Each builds its request, hands it to the shared web-service client and is polled by
// its owner; the handlers run inside the client's pump on the frame thread. A job call that goes
// away first makes the client give its call up; the lobby session's calls are only forgotten (a
// leave is still sent).
#include <cstdint>
#include <memory>
#include <string>

#include "online/net/net_address.h"
#include "online/web/net_result.h"
#include "online/web/web_service_client.h"
#include "platform/files/async_operation.h"

constexpr const char* kWebNameFormat = "player:%s";
constexpr double kHeartbeatInterval = 10.0;
constexpr const char* kSessionGoneCode = "NOSESSN0";
constexpr int32_t kWebLobbyLimit = 700;

// Failures of the web service: codes 3, 16, 21 and 43 are the service's own refusals.
constexpr int32_t kNetWebRefused = 0x2000f;
constexpr int32_t kNetSessionGone = 0x20000d;
constexpr int32_t kNetSessionLeft = 0x20000e;
// The service's code for a profile that does not exist, and the kind it gives.
constexpr int32_t kWebProfileMissingCode = 11;
constexpr int32_t kNetProfileMissing = 0x20000b;
NetResult web_error_result(int32_t code);

// Copies `text` into a zero-filled field of `size` bytes, cut at the last whole UTF-8 character
// that leaves room for the terminator.
void copy_text_field(char* field, size_t size, const std::string& text);

// What the two web-service jobs share: the job's state and result, the client pumped on each
// update, the failure answer, and the client forgetting the job when it goes.
class WebCallJob : public AsyncOperation {
public:
    ~WebCallJob() override;

    void start() override {}
    bool update(float dt) override;
    int32_t state() const override { return state_; }
    uint64_t result() const override { return pack_net_result(result_); }
    bool cancel() override { return false; }
    NetResult net_result() const { return result_; }

protected:
    WebCallJob() = default;
    // The running client, or null after failing the job with no client.
    std::shared_ptr<WebServiceClient> begin();
    void fail(int32_t code) {
        result_ = web_error_result(code);
        state_ = kAsyncFailed;
    }
    void succeed() { state_ = kAsyncSucceeded; }
    WebServiceClient::Failure failure_handler() {
        return [this](const WebServiceError& e) { fail(e.error_code); };
    }

private:
    int32_t state_ = kAsyncCreated;
    NetResult result_{};
};

class WebJob final : public WebCallJob {
public:
    static WebJob* create(const char* caller_name, const char* caller_text);

    bool reply_received = false;
    char reply_text_d[100] = {};
    char caller_name[80] = {};
    char caller_text[256] = {};
    char reply_text_a[32] = {};
    char reply_text_b[64] = {};
    char reply_text_c[32] = {};

private:
    WebJob() = default;
};

class WebFallbackJob final : public WebCallJob {
public:
    static WebFallbackJob* create(const char* caller_name, const char* caller_text, const char* extra_text);

private:
    WebFallbackJob() = default;
};

// Who the lobby session speaks for.
struct WebLobbyIdentity {
    std::string identity_text;
    char identity_first[64] = {};
    char identity_second[64] = {};
};

class WebLobbySession final : public AsyncOperation {
public:
    // Active (state 1) for the named session; `identity` outlives the session.
    WebLobbySession(const WebLobbyIdentity* identity, std::string session_name, const NetAddress& local_address,
                    const NetAddress& public_address);
    ~WebLobbySession() override;

    void start() override {}
    bool update(float dt) override;
    int32_t state() const override { return state_; }
    uint64_t result() const override { return pack_net_result(result_); }
    // Ends the session (state 4) without telling the service.
    bool cancel() override;
    NetResult net_result() const { return result_; }

    void lookup();
    void advertise();
    // Asks for the sessions of the name; the reply chooses a peer address (state 3).
    void find();
    bool leave();

    const char* session_token() const { return session_token_; }
    const char* member_ticket() const { return member_ticket_; }
    const char* peer_identity() const { return peer_identity_; }
    const char* peer_pair_first() const { return peer_pair_first_; }
    const NetAddress& peer_address() const { return peer_address_; }
    bool heartbeat_in_flight() const { return heartbeat_in_flight_; }
    double heartbeat_elapsed() const { return heartbeat_elapsed_; }
    bool leaving() const { return leaving_; }

private:
    void on_lookup(const WebSessionReply& reply);
    void on_advertise(const WebSessionReply& reply);
    void on_heartbeat(const WebSessionReply& reply);
    void on_find(const WebSessionReply& reply);
    void on_failure(const WebServiceError& error);
    void send_heartbeat(WebServiceClient& client);

    int32_t state_ = kAsyncPending;
    NetResult result_{};
    std::string session_name_handle_;
    NetAddress local_address_;
    NetAddress public_address_;
    const WebLobbyIdentity* identity_;
    char session_token_[64] = {};
    char member_ticket_[64] = {};
    char session_name_[32] = {};
    char peer_identity_[25] = {};
    char peer_pair_first_[32] = {};
    NetAddress peer_address_;
    bool heartbeat_in_flight_ = false;
    double heartbeat_elapsed_ = 0.0;
    bool leaving_ = false;
};
