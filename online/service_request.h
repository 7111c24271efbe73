#pragma once
// The least of the online layer that the utility modules use: the web layer's send behind a
// narrow interface (HTTP comes with the online subsystem; tests install a fake), the JSON service
// request base and the id-list source. Header-only until the online module exists.
#include <cstdint>
#include <string>

#include "online/web/net_result.h"
#include "online/web/platform_id.h"
#include "online/web/service_messages.h"
#include "online/web/web_request.h"

// Paths of the online service's two requests.
constexpr const char* kSignInPath = "session/sign_in";
constexpr const char* kTextRequestPath = "session/text";
constexpr const char* kFourNamesPath = "session/names";
// The members of the four-name document: the names in order, then the number.
constexpr const char* kFourNameKeys[5] = {"name_1", "name_2", "name_3", "name_4", "number"};

struct ServiceAddressData {
    char text[128];
};

struct ServiceDescriptor {
    const char* name;
};

class WebLayer {
public:
    virtual ~WebLayer() = default;
    // Starts a request; returns its handle (0 when it could not be started).
    virtual uint64_t send(const ServiceAddressData& address, const ServiceDescriptor& service, const char* body,
                          const char* header_a, const char* header_b) = 0;
};
inline WebLayer* g_web_layer = nullptr;

class ServiceJsonRequest {
public:
    ServiceJsonRequest(const ServiceAddressData& address, const ServiceDescriptor* service)
        : address_(address), service_(service) {}
    // A request of the web-request layer with its connection data (service value and the two
    // option words every submit receives).
    explicit ServiceJsonRequest(const WebConnection& connection) : address_{}, service_(nullptr), connection_(connection) {}
    // A request given up while it runs is released from the layer.
    virtual ~ServiceJsonRequest() { release_from_layer(); }
    // Polls a submitted request; true once it has finished (failed, done or cancelled). A reply
    // beyond the receive limit fails the request.
    virtual bool update(float) {
        if (pending_ && !web_state_finished(state_) && request_handle_ && g_web_request_layer) {
            NetResult failure{};
            state_ = g_web_request_layer->poll(request_handle_, &reply_, &failure);
            if (state_ == kWebStateDone && reply_.size() > kWebReplyLimit) {
                reply_.clear();
                state_ = kWebStateFailed;
            }
            if (state_ != kWebStateDone) reply_.clear();
            // Each request reports its own outcome, never an earlier request's.
            if (state_ == kWebStateFailed) result_ = failure.ok() ? NetResult{kNetTransportFailed, 0} : failure;
        }
        return web_state_finished(state_);
    }
    virtual int32_t state() const { return state_; }
    // Gives a running request up: its transfer is released from the layer (the HTTP worker ends
    // it, so the next request is served at once), and it reports cancelled with the cancelled
    // result. A finished request keeps its outcome; either is no longer pending.
    virtual void cancel(int32_t) {
        const bool finished = web_state_finished(state_);
        release_from_layer();
        if (finished) return;
        state_ = kWebStateCancelled;
        result_ = g_cancelled_result;
    }
    // Ends the request for good: a running one is cancelled, and a finished one lets its reply
    // go; it reads cancelled (or closed) from then on.
    virtual void close() {
        cancel(0);
        state_ = kWebStateCancelled;
        if (result_.ok()) result_ = g_cancelled_result;
        reply_.clear();
        reply_.shrink_to_fit();
    }
    // Ends the request as failed.
    virtual void fail() { state_ = kWebStateFailed; }
    // The failure's kind and detail once the request failed; success otherwise.
    NetResult result() const { return result_; }

    // The online service's two requests (defined with the web module). The sign-in request takes
    // its platform from the transport mode and the connection's name for its option; a request
    // is sent once.
    void build_request_a(SignInFields fields);
    void send_text_field(const std::string& text);
    // Read the reply once the request succeeded; false (record untouched) for a reply that does
    // not parse.
    bool read_response_b(SignInReply* out) const;
    bool read_name_time_pair(ServiceReply* out) const;
    // Posts a document of the four names and the number (as text) to the four-name path and
    // marks the request pending; a layer that cannot start it fails the request.
    void send_with_four_names(const char* name_1, const char* name_2, const char* name_3, const char* name_4,
                              int64_t number);
    // What the connection reports as its name (sent with the sign-in option).
    void set_connection_name(std::string name) { connection_name_ = std::move(name); }

    // Hands a submission to the web-request layer, keeps its handle and marks the request pending;
    // a layer that cannot start it fails the request.
    void submit(const WebSubmission& submission) {
        request_handle_ = g_web_request_layer ? g_web_request_layer->submit(connection_, submission) : 0;
        pending_ = 1;
        reply_.clear();
        state_ = request_handle_ ? kWebStateRunning : kWebStateFailed;
        result_ = request_handle_ ? NetResult{} : NetResult{kNetTransportFailed, -1};
    }
    // The reply text once the state is done (empty before).
    const char* reply_text() const { return reply_.c_str(); }
    const WebConnection& connection() const { return connection_; }

    uint64_t request_handle() const { return request_handle_; }
    bool pending() const { return pending_ != 0; }
    // The request's token: tasks that serve a request compare it and hand theirs over (0 until set).
    uint64_t token() const { return token_; }
    void set_token(uint64_t token) { token_ = token; }

protected:
    // A request still running in the web-request layer is let go there.
    void release_from_layer() {
        if (pending_ && request_handle_ && !web_state_finished(state_) && g_web_request_layer)
            g_web_request_layer->release(request_handle_);
        pending_ = 0;
    }

    // Hands a body to the web layer and marks the request pending; a layer that cannot start it
    // fails the request, so a poll reports it finished instead of waiting for ever.
    void send_body(const char* body, const char* header_a, const char* header_b) {
        static const ServiceDescriptor kNone{""};
        request_handle_ = g_web_layer ? g_web_layer->send(address_, service_ ? *service_ : kNone, body, header_a,
                                                          header_b)
                                      : 0;
        pending_ = 1;
        reply_.clear();
        state_ = request_handle_ ? kWebStateRunning : kWebStateFailed;
        result_ = request_handle_ ? NetResult{} : NetResult{kNetTransportFailed, -1};
    }

    ServiceAddressData address_;
    const ServiceDescriptor* service_;
    WebConnection connection_{};
    std::string connection_name_;
    NetResult result_{};
    std::string reply_;
    uint64_t request_handle_ = 0;
    uint8_t pending_ = 0;
    int32_t state_ = 0;
    uint64_t token_ = 0;
};

constexpr int32_t kIdListCapacity = 2000;

class IdListSource {
public:
    virtual ~IdListSource() = default;
    // Fills at most `capacity` ids; returns the count.
    virtual int32_t fill_ids(PlatformId* list, int32_t capacity, const ServiceAddressData& address) = 0;
};
