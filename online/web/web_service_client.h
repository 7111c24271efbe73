#pragma once
// The client of the web service's session and job calls. Each call serialises its request record
// at once, POSTs it as JSON to the call's path under the service's base URL through the HTTP
// client, and later, inside pump() on the frame thread, runs exactly one of its two handlers: the
// success handler with the reply record, or the failure handler with an error record. A reply
// that is no JSON object fails; a reply object that carries an error code fails with that code;
// a transport or HTTP failure fails with the NetResult's detail (libcurl's code or the status).
//
// A caller whose handlers capture an object passes that object as the call's owner and calls
// forget() before the object goes away: its calls then end without running a handler. A caller
// that no longer wants the outcome at all calls cancel() instead: the transfers are given up too.
//
// A reply's buffer grows with what arrives, up to kWebReplyLimit, so a call that waits in the HTTP
// queue or whose server stalls holds its request and little more.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "online/web/http_client.h"
#include "online/web/web_messages.h"

// The web-service text every job request carries.
extern std::string g_web_service_text;

// A reply body as a JSON object: false for anything that does not parse, is not an object or
// nests deeper than the reader allows.
bool parse_reply_object(const uint8_t* data, size_t size, Json::Value* out);

namespace web_paths {
constexpr const char* kJob = "jobs/start";
constexpr const char* kFallback = "jobs/fallback";
constexpr const char* kLookup = "sessions/lookup";
constexpr const char* kAdvertise = "sessions/advertise";
constexpr const char* kHeartbeat = "sessions/heartbeat";
constexpr const char* kConfirm = "sessions/confirm";
constexpr const char* kLeave = "sessions/leave";
constexpr const char* kFind = "sessions/find";
constexpr const char* kJournal = "journal/events";
}  // namespace web_paths

class WebServiceClient {
public:
    using Failure = std::function<void(const WebServiceError&)>;
    template <class Reply>
    using Success = std::function<void(const Reply&)>;

    // `base_url` ends in '/' (one is added); the call paths are appended.
    WebServiceClient(HttpClient& http, std::string base_url);
    ~WebServiceClient();  // ends every call without its handlers
    WebServiceClient(const WebServiceClient&) = delete;
    WebServiceClient& operator=(const WebServiceClient&) = delete;

    // The shared client; null until one is installed.
    static std::shared_ptr<WebServiceClient> instance();
    static void set_instance(std::shared_ptr<WebServiceClient> client);

    void call_job(const WebJobRequest& r, Success<WebJobReply> ok, Failure fail, const void* owner = nullptr);
    void call_fallback(const WebJobFallbackRequest& r, Success<WebJobReply> ok, Failure fail,
                       const void* owner = nullptr);
    void call_lookup(const WebLookupRequest& r, Success<WebSessionReply> ok, Failure fail, const void* owner = nullptr);
    void call_find(const WebLookupRequest& r, Success<WebSessionReply> ok, Failure fail, const void* owner = nullptr);
    void call_advertise(const WebAdvertiseRequest& r, Success<WebSessionReply> ok, Failure fail,
                        const void* owner = nullptr);
    void call_heartbeat(const WebHeartbeatRequest& r, Success<WebSessionReply> ok, Failure fail,
                        const void* owner = nullptr);
    void call_confirm(const WebConfirmRequest& r, Success<WebSessionReply> ok, Failure fail,
                      const void* owner = nullptr);
    // Its outcome is not reported.
    void call_leave(const WebLeaveRequest& r, const void* owner = nullptr);

    // POSTs a JSON text. Its reply is not read; `posted`, when given, is told inside pump()
    // whether the service took the text (a 2xx HTTP status). False, with nothing queued
    // and `posted` not called, when the HTTP client's queue has no room for it.
    using Posted = std::function<void(bool delivered)>;
    bool post_json(const char* path, const std::string& body, const void* owner = nullptr, Posted posted = {});

    // Runs the handlers of the calls that have finished, in the order they were queued.
    void pump();
    // Calls still waiting for their outcome.
    size_t pending() const { return calls_.size(); }
    // Drops the handlers of every call of `owner`; the calls still run (a leave is still sent).
    void forget(const void* owner);
    // Gives up every call of `owner`: handlers dropped, transfers cancelled and their buffers let
    // go (once the HTTP worker no longer writes into them), so a superseded call costs nothing.
    void cancel(const void* owner);

private:
    // Reply: the parsed reply object (null on failure); error: the failure (code set).
    using Done = std::function<void(const Json::Value* reply, const WebServiceError& error)>;
    struct Call;

    template <class Reply>
    void queue_with_reply(const char* path, const WebMessage& request, Success<Reply> ok, Failure fail,
                          const void* owner);
    void queue(const char* path, const WebMessage& request, Done done, const void* owner);
    // The new call, or null (nothing queued) when the HTTP queue has no room and `keep_refused`
    // is false; a refused call that is kept fails on the next pump.
    Call* queue_body(const char* path, const std::string& body, Done done, const void* owner, bool keep_refused);
    static void release(Call& call);

    HttpClient& http_;
    std::string base_url_;
    std::vector<std::unique_ptr<Call>> calls_;
    std::vector<std::unique_ptr<Call>> completing_;  // calls whose handlers pump() is running
    bool pumping_ = false;
};
