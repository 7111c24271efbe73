/*
 * Turns web submissions, service sends and paths named in a JSON reply into requests queued on an
 * HttpClient. A Call pairs a request with the sink the worker fills, so the two are let go in
 * order: the request is cancelled first, and the sink is freed only once its busy flag clears.
 * Submissions and sends are kept under a numeric handle until poll() reports their end or
 * release() gives them up, while a node operation owns its Call directly and copies the reply into
 * the caller's buffer.
 */
#include "online/web/http_web_request.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <utility>

#include "host/thread/thread.h"

namespace {

constexpr const char* kJsonType = "application/json";
// Longest wait for one call; in steps of 2 ms it allows at most 1,000 sleeps.
constexpr uint32_t kReleaseWaitMs = 2000;

// Cancels the call's request and waits (bounded) until the worker let go of its sink; a call
// whose sink is still busy then is handed to the client, which frees it once the worker is done
// with it, so its buffer is never freed under a transfer.
void release(HttpClient& client, std::unique_ptr<HttpWebRequestLayer::Call> call) {
    // A call that was already moved away arrives here as null, as when a finished node operation
    // is destroyed.
    if (!call) return;
    if (call->request) call->request->cancel();
    // The worker may delete a cancelled request at any moment, so the pointer is dropped at once.
    call->request = nullptr;
    for (uint32_t waited = 0; waited < kReleaseWaitMs && call->sink.busy.load(); waited += 2) host::sleep_ms(2);
    if (call->sink.busy.load()) {
        // The address is taken before the move, because the argument list could otherwise empty
        // `call` before the sink is read from it.
        const HttpResponseSink* sink = &call->sink;
        client.keep_until_detached(sink, std::shared_ptr<HttpWebRequestLayer::Call>(std::move(call)));
    }
}

// A form whose first line is "--<boundary>" is sent as multipart data with that boundary.
std::string stream_type(const WebSubmission& s) {
    // A type given by the submitter wins over anything found in the data.
    if (s.body_kind && *s.body_kind) return s.body_kind;
    // Only the first 256 bytes are searched, so a boundary line that ends later is not recognised.
    // A null stream gives an empty head.
    std::string head(reinterpret_cast<const char*>(s.stream), s.stream ? std::min<uint32_t>(s.stream_size, 256) : 0);
    size_t eol = head.find("\r\n");
    // For "--abc\r\n" the line end is at 5, and the 3 characters from index 2 give "abc".
    // Requiring more than 2 rejects a first line that is just "--".
    if (head.rfind("--", 0) == 0 && eol != std::string::npos && eol > 2)
        return "multipart/form-data; boundary=" + head.substr(2, eol - 2);
    return "application/octet-stream";
}

class HttpNodeOperation : public WebNodeOperation {
public:
    // `out` is written by a later poll(), so the buffer must outlive the operation or at least its
    // last poll; the client is held by reference and must outlive it too.
    HttpNodeOperation(HttpClient& client, std::unique_ptr<HttpWebRequestLayer::Call> call, char* out,
                      uint32_t capacity)
        : client_(client), call_(std::move(call)), out_(out), capacity_(capacity) {}
    ~HttpNodeOperation() override { release(client_, std::move(call_)); }
    bool poll() override {
        // The call has been given away by the time this is set, so later polls must return before
        // touching call_.
        if (finished_) return true;
        if (call_->request && !call_->request->is_done()) return false;
        finished_ = true;
        ok_ = call_->request && call_->request->succeeded();
        if (ok_ && capacity_ > 0) {
            // One byte is reserved for the terminator: with a capacity of 16, a 40-byte reply is
            // cut to 15 bytes and the zero goes to index 15. On failure, or with a capacity of 0,
            // the buffer is left untouched.
            size_t n = std::min<size_t>(static_cast<size_t>(call_->sink.received.load()), capacity_ - 1);
            std::memcpy(out_, call_->sink.data, n);
            out_[n] = 0;
        }
        // Comes after the copy, since the reply body belongs to the request and goes with it.
        release(client_, std::move(call_));
        return true;
    }
    bool succeeded() const override { return ok_; }

private:
    HttpClient& client_;
    std::unique_ptr<HttpWebRequestLayer::Call> call_;
    char* out_;
    uint32_t capacity_;
    bool finished_ = false;
    bool ok_ = false;
};

}  // namespace

HttpWebRequestLayer::HttpWebRequestLayer(HttpClient& client, std::string base_url)
    : client_(client), base_url_(std::move(base_url)) {
    // Appended paths must stay paths: with the base ending in '/', no appended text can reach
    // the URL's host part.
    if (base_url_.empty() || base_url_.back() != '/') base_url_ += '/';
    // Installs this layer under both global pointers and remembers what they held, so the
    // destructor can put them back.
    previous_ = std::exchange(g_web_request_layer, this);
    previous_layer_ = std::exchange(g_web_layer, static_cast<WebLayer*>(this));
}

HttpWebRequestLayer::~HttpWebRequestLayer() {
    // Every transfer is given up first, so the waiting ones let go of their sinks at once and only
    // the one the worker runs is waited for.
    for (auto& [handle, call] : calls_)
        if (call->request) {
            call->request->cancel();
            call->request = nullptr;
        }
    client_.drop_cancelled();
    for (auto& [handle, call] : calls_) ::release(client_, std::move(call));
    // These were cancelled when they were retired and have no request left, so only their sinks
    // are waited for.
    for (auto& call : retired_) ::release(client_, std::move(call));
    // Restored only if this layer is still the installed one; a layer installed later is left in
    // place.
    if (g_web_request_layer == this) g_web_request_layer = previous_;
    if (g_web_layer == static_cast<WebLayer*>(this)) g_web_layer = previous_layer_;
}

std::unique_ptr<HttpWebRequestLayer::Call> HttpWebRequestLayer::start(const char* method, const std::string& path,
                                                                     const std::string& headers, const void* body,
                                                                     size_t size) {
    // The worker keeps the sink's address, so the Call lives on the heap, where moving its owner
    // between containers does not move the sink.
    auto call = std::make_unique<Call>();
    // The reply's buffer starts empty and grows with the reply, up to the limit.
    call->sink.capacity = static_cast<int32_t>(kWebReplyLimit);
    std::string url = base_url_ + path;
    const int32_t n = static_cast<int32_t>(size);
    if (std::strcmp(method, "POST") == 0)
        call->request = client_.post(url.c_str(), &call->sink, headers.c_str(), body, n);
    else if (std::strcmp(method, "PUT") == 0)
        call->request = client_.put(url.c_str(), &call->sink, headers.c_str(), body, n);
    else
        call->request = client_.get(url.c_str(), &call->sink, headers.c_str(), body, n);
    // Nothing was queued, because the waiting queue is full or the worker could not be created, so
    // the Call can be freed here.
    if (!call->request) return nullptr;
    return call;
}

// Frees retired calls whose sink the worker has let go of. It never waits; those still busy stay
// for a later sweep.
void HttpWebRequestLayer::sweep_retired() {
    std::erase_if(retired_, [](const std::unique_ptr<Call>& c) { return !c->sink.busy.load(); });
}

// Gives up a running call without blocking, unlike the free function of the same name: the Call is
// parked in retired_ until its sink is free. An unknown handle is ignored.
void HttpWebRequestLayer::release(uint64_t handle) {
    auto it = calls_.find(handle);
    if (it == calls_.end()) return;
    it->second->request->cancel();  // the worker deletes it; the sink stays until it lets go
    it->second->request = nullptr;
    retired_.push_back(std::move(it->second));
    calls_.erase(it);
    sweep_retired();
}

// Queues one submission and returns its handle, or 0 when nothing was queued. The kind picks the
// method, the content type and whether the text travels as body or query.
uint64_t HttpWebRequestLayer::submit(const WebConnection&, const WebSubmission& s) {
    sweep_retired();
    const std::string path = s.path ? s.path : "";
    const std::string text = s.text ? s.text : "";
    std::unique_ptr<Call> call;
    switch (s.kind) {
        case WebSubmitKind::kPlain:
            call = start("POST", path, std::string("Content-Type: ") + kJsonType, text.data(), text.size());
            break;
        case WebSubmitKind::kTyped:
            call = start("POST", path, std::string("Content-Type: ") + (s.body_kind && *s.body_kind ? s.body_kind : kJsonType),
                         text.data(), text.size());
            break;
        case WebSubmitKind::kStream:
            call = start("POST", path, "Content-Type: " + stream_type(s), s.stream, s.stream ? s.stream_size : 0);
            break;
        case WebSubmitKind::kQuery:
            // A text "x=1" on path "a" requests "a?x=1"; an empty text adds no question mark. This
            // is the one kind that passes on the submission's own header lines.
            call = start("GET", text.empty() ? path : path + "?" + text, s.headers ? s.headers : "", nullptr, 0);
            break;
        case WebSubmitKind::kAlternate:
            call = start("PUT", path, std::string("Content-Type: ") + kJsonType, text.data(), text.size());
            break;
    }
    if (!call) return 0;
    calls_[++next_handle_] = std::move(call);
    return next_handle_;
}

uint64_t HttpWebRequestLayer::send(const ServiceAddressData&, const ServiceDescriptor& service, const char* body,
                                   const char* header_a, const char* header_b) {
    sweep_retired();
    std::string headers;
    // Null or empty lines are skipped and the separator goes only between two lines, so the block
    // never starts or ends with an empty line of its own making.
    for (const char* line : {header_a, header_b}) {
        if (!line || !*line) continue;
        if (!headers.empty()) headers += kHttpHeaderSeparators;
        headers += line;
    }
    const std::string text = body ? body : "";
    std::unique_ptr<Call> call = start("POST", service.name ? service.name : "", headers, text.data(), text.size());
    if (!call) return 0;
    calls_[++next_handle_] = std::move(call);
    return next_handle_;
}

// Reports an end state once: the handle is erased with it, so polling again gives kWebStateFailed
// with `failure` left unset, just as for an unknown handle.
int32_t HttpWebRequestLayer::poll(uint64_t handle, std::string* reply, NetResult* failure) {
    sweep_retired();
    auto it = calls_.find(handle);
    if (it == calls_.end()) return kWebStateFailed;
    Call& call = *it->second;
    // The request is non-null for each call still in the map, because release() erases the entry
    // as it clears the pointer.
    if (!call.request->is_done()) return kWebStateRunning;
    int32_t state = kWebStateFailed;
    if (call.request->succeeded()) {
        state = kWebStateDone;
        if (reply)
            reply->assign(reinterpret_cast<const char*>(call.sink.data),
                          static_cast<size_t>(call.sink.received.load()));
    } else {
        last_failure_ = call.request->error();
        if (failure) *failure = last_failure_;
    }
    ::release(client_, std::move(it->second));
    calls_.erase(it);
    return state;
}

// Starts a GET for the path stored under `key`, and returns null when the entry is missing, not a
// string, empty or refused below, or cannot be queued. The caller owns the result; deleting it
// early cancels the transfer.
WebNodeOperation* HttpWebRequestLayer::start_node_operation(const WebConnection&, const cJSON* entry, const char* key,
                                                            char* out, uint32_t capacity) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(entry, key);
    if (!item || !cJSON_IsString(item) || !item->valuestring[0]) return nullptr;
    // Paths from a reply stay on the web service's own host.
    if (std::strstr(item->valuestring, "://") || item->valuestring[0] == '/') return nullptr;
    std::unique_ptr<Call> call = start("GET", item->valuestring, "", nullptr, 0);
    if (!call) return nullptr;
    return new HttpNodeOperation(client_, std::move(call), out, capacity);
}
