#include "online/web/web_service_client.h"

#include <mutex>
#include <utility>

#include "host/thread/thread.h"
#include "host/thread/thread_hold.h"
#include "online/web/web_request.h"

std::string g_web_service_text = "cricket-web";

namespace {

constexpr uint32_t kReleaseWaitMs = 2000;
constexpr const char* kJsonHeader = "Content-Type: application/json";

std::mutex g_instance_mutex;
std::shared_ptr<WebServiceClient> g_instance;

}  // namespace

bool parse_reply_object(const uint8_t* data, size_t size, Json::Value* out) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    const char* begin = reinterpret_cast<const char*>(data);
    try {
        return reader->parse(begin, begin + size, out, &errors) && out->isObject();
    } catch (const Json::Exception&) {
        return false;  // nested past the reader's limit
    }
}

struct WebServiceClient::Call {
    HttpRequest* request = nullptr;
    HttpResponseSink sink;
    Done done;
    Posted posted;
    const void* owner = nullptr;
};

WebServiceClient::WebServiceClient(HttpClient& http, std::string base_url)
    : http_(http), base_url_(std::move(base_url)) {
    if (base_url_.empty() || base_url_.back() != '/') base_url_ += '/';
}

WebServiceClient::~WebServiceClient() {
    // Every transfer is given up first, so the waiting ones let go of their sinks at once and only
    // the one the worker runs is waited for.
    for (auto* list : {&calls_, &completing_})
        for (auto& call : *list)
            if (call && call->request) {
                call->request->cancel();
                call->request = nullptr;
            }
    http_.drop_cancelled();
    for (auto& call : calls_) release(*call);
    for (auto& call : completing_) release(*call);
    // A call whose sink the worker still writes into goes to the HTTP client, which frees it once
    // the worker let go of it; its handler goes now, on this side.
    for (auto* list : {&calls_, &completing_})
        for (auto& call : *list)
            if (call && call->sink.busy.load()) {
                call->done = Done();
                call->posted = Posted();
                const HttpResponseSink* sink = &call->sink;
                http_.keep_until_detached(sink, std::shared_ptr<Call>(std::move(call)));
            }
}

std::shared_ptr<WebServiceClient> WebServiceClient::instance() {
    HeldOffLock lock(g_instance_mutex);
    return g_instance;
}

void WebServiceClient::set_instance(std::shared_ptr<WebServiceClient> client) {
    std::shared_ptr<WebServiceClient> old;
    {
        HeldOffLock lock(g_instance_mutex);
        old = std::exchange(g_instance, std::move(client));
    }
}

// Waits (bounded) until the worker let go of the call's sink, so its buffer can be freed.
void WebServiceClient::release(Call& call) {
    if (call.request) call.request->cancel();
    call.request = nullptr;
    for (uint32_t waited = 0; waited < kReleaseWaitMs && call.sink.busy.load(); waited += 2) host::sleep_ms(2);
}

void WebServiceClient::queue(const char* path, const WebMessage& request, Done done, const void* owner) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    queue_body(path, Json::writeString(writer, request.write()), std::move(done), owner, true);
}

bool WebServiceClient::post_json(const char* path, const std::string& body, const void* owner, Posted posted) {
    Call* call = queue_body(path, body, Done(), owner, false);
    if (!call) return false;
    call->posted = std::move(posted);
    return true;
}

WebServiceClient::Call* WebServiceClient::queue_body(const char* path, const std::string& body, Done done,
                                                     const void* owner, bool keep_refused) {
    HoldOff off;  // the calls are what a run ended without the script releases
    auto call = std::make_unique<Call>();
    // The reply's buffer starts empty and grows with the reply, up to the limit.
    call->sink.capacity = static_cast<int32_t>(kWebReplyLimit);
    call->done = std::move(done);
    call->owner = owner;
    const std::string url = base_url_ + path;
    call->request = http_.post(url.c_str(), &call->sink, kJsonHeader, body.data(), static_cast<int32_t>(body.size()));
    // A full HTTP queue fails a kept call on the next pump (request stays null).
    if (!call->request && !keep_refused) return nullptr;
    calls_.push_back(std::move(call));
    return calls_.back().get();
}

template <class Reply>
void WebServiceClient::queue_with_reply(const char* path, const WebMessage& request, Success<Reply> ok, Failure fail,
                                        const void* owner) {
    queue(
        path, request,
        [ok = std::move(ok), fail = std::move(fail)](const Json::Value* reply, const WebServiceError& error) {
            if (!reply) {
                if (fail) fail(error);
                return;
            }
            Reply record;
            record.read(*reply);
            if (ok) ok(record);
        },
        owner);
}

void WebServiceClient::call_job(const WebJobRequest& r, Success<WebJobReply> ok, Failure fail, const void* owner) {
    queue_with_reply(web_paths::kJob, r, std::move(ok), std::move(fail), owner);
}
void WebServiceClient::call_fallback(const WebJobFallbackRequest& r, Success<WebJobReply> ok, Failure fail,
                                     const void* owner) {
    queue_with_reply(web_paths::kFallback, r, std::move(ok), std::move(fail), owner);
}
void WebServiceClient::call_lookup(const WebLookupRequest& r, Success<WebSessionReply> ok, Failure fail,
                                   const void* owner) {
    queue_with_reply(web_paths::kLookup, r, std::move(ok), std::move(fail), owner);
}
void WebServiceClient::call_find(const WebLookupRequest& r, Success<WebSessionReply> ok, Failure fail,
                                 const void* owner) {
    queue_with_reply(web_paths::kFind, r, std::move(ok), std::move(fail), owner);
}
void WebServiceClient::call_advertise(const WebAdvertiseRequest& r, Success<WebSessionReply> ok, Failure fail,
                                      const void* owner) {
    queue_with_reply(web_paths::kAdvertise, r, std::move(ok), std::move(fail), owner);
}
void WebServiceClient::call_heartbeat(const WebHeartbeatRequest& r, Success<WebSessionReply> ok, Failure fail,
                                      const void* owner) {
    queue_with_reply(web_paths::kHeartbeat, r, std::move(ok), std::move(fail), owner);
}
void WebServiceClient::call_confirm(const WebConfirmRequest& r, Success<WebSessionReply> ok, Failure fail,
                                    const void* owner) {
    queue_with_reply(web_paths::kConfirm, r, std::move(ok), std::move(fail), owner);
}
void WebServiceClient::call_leave(const WebLeaveRequest& r, const void* owner) {
    queue(web_paths::kLeave, r, Done(), owner);
}

void WebServiceClient::forget(const void* owner) {
    if (!owner) return;
    for (auto* list : {&calls_, &completing_})
        for (auto& call : *list)
            if (call->owner == owner) {
                call->done = nullptr;
                call->posted = nullptr;
            }
}

void WebServiceClient::cancel(const void* owner) {
    if (!owner) return;
    forget(owner);
    // Calls whose handlers pump() is running now are done already; the waiting ones go. One whose
    // sink the worker may still write into is handed to the HTTP client until it lets go; the
    // frame thread never waits for it.
    std::erase_if(calls_, [&](std::unique_ptr<Call>& call) {
        if (call->owner != owner) return false;
        if (call->request) call->request->cancel();
        call->request = nullptr;
        if (call->sink.busy.load()) {
            const HttpResponseSink* sink = &call->sink;
            http_.keep_until_detached(sink, std::shared_ptr<Call>(std::move(call)));
        }
        return true;
    });
}

void WebServiceClient::pump() {
    // Take the finished calls out first: their handlers may queue new calls or forget owners.
    if (pumping_) return;
    pumping_ = true;
    std::vector<std::unique_ptr<Call>>& finished = completing_;
    finished.clear();
    for (auto it = calls_.begin(); it != calls_.end();) {
        Call& call = **it;
        if (call.request && !call.request->is_done()) {
            ++it;
            continue;
        }
        finished.push_back(std::move(*it));
        it = calls_.erase(it);
    }
    for (size_t i = 0; i < finished.size(); ++i) {
        Call& call = *finished[i];
        WebServiceError error;
        Json::Value reply;
        bool ok = false;
        if (!call.request) {
            error.error_code = -1;  // never started: the HTTP queue was full
        } else if (!call.request->succeeded()) {
            error.error_code = call.request->error().detail;
        } else if (!parse_reply_object(call.sink.data, static_cast<size_t>(call.sink.received.load()), &reply)) {
            error.error_code = 0;
        } else if (const Json::Value& code = json_member(reply, web_keys::kErrorCode); !code.isNull()) {
            error.error_code = json_get_int(code);
        } else {
            ok = true;
        }
        const bool delivered = call.request && call.request->succeeded();
        release(call);
        Done done = std::move(call.done);
        Posted posted = std::move(call.posted);
        if (posted) posted(delivered);
        if (done) done(ok ? &reply : nullptr, error);
    }
    finished.clear();
    pumping_ = false;
}
