#pragma once
// The web-request layer as the match-sharing requests see it: five submit operations (a plain
// body, a typed body, a streamed form, a query, an alternate body), a poll that reports a
// request's state and reply text, and the asynchronous node operation that fetches the text of
// one reply item. The HTTP client comes with the online subsystem; tests install a fake
// (online/web/fake_web_request.h). Header-only until the online module exists.
#include <cstdint>
#include <string>

#include "online/web/net_result.h"

struct cJSON;

enum class WebSubmitKind : uint8_t { kPlain, kTyped, kStream, kQuery, kAlternate };

// Request states: 0 new, 1 running, 2 failed, 3 done, 4 cancelled.
constexpr int32_t kWebStateNew = 0;
constexpr int32_t kWebStateRunning = 1;
constexpr int32_t kWebStateFailed = 2;
constexpr int32_t kWebStateDone = 3;
constexpr int32_t kWebStateCancelled = 4;
constexpr bool web_state_finished(int32_t s) { return s >= kWebStateFailed && s <= kWebStateCancelled; }

// Replies larger than this fail the request (a reply of exactly this size fits). A reply's buffer
// grows with what arrives up to this size: a request that waits or stalls does not hold it.
constexpr uint32_t kWebReplyLimit = 1u << 20;

// What one submit hands to the layer. `text` is the body (plain, typed, alternate) or the query
// (query); `body_kind` is set for typed bodies; a stream submit carries the form bytes.
struct WebSubmission {
    WebSubmitKind kind = WebSubmitKind::kPlain;
    const char* path = "";
    const char* text = "";
    const char* body_kind = "";
    const uint8_t* stream = nullptr;
    uint32_t stream_size = 0;
    // Extra header lines of a query, separated by line ends ("" for none).
    const char* headers = "";
};

// The connection data every submit receives unchanged.
struct WebConnection {
    uint64_t service = 0;
    int32_t option_a = 0;
    int32_t option_b = 0;
};

// A running node operation: writes its text into the buffer it was started with.
class WebNodeOperation {
public:
    virtual ~WebNodeOperation() = default;
    // True once finished.
    virtual bool poll() = 0;
    virtual bool succeeded() const = 0;
};

class WebRequestLayer {
public:
    virtual ~WebRequestLayer() = default;
    // Starts a request; the handle (0 when it could not be started).
    virtual uint64_t submit(const WebConnection& connection, const WebSubmission& submission) = 0;
    // The request's state; once done the reply is stored in *reply, once failed its own outcome
    // (kind and detail) in *failure when that is set.
    virtual int32_t poll(uint64_t handle, std::string* reply, NetResult* failure = nullptr) = 0;
    // Starts the operation that produces the text of `key` of one reply entry into `out` (at most
    // capacity - 1 characters and a terminator); null when there is nothing to fetch.
    virtual WebNodeOperation* start_node_operation(const WebConnection& connection, const cJSON* entry,
                                                   const char* key, char* out, uint32_t capacity) = 0;
    // The owner gives up a request before it reported its outcome; the layer lets it go.
    virtual void release(uint64_t /*handle*/) {}
};
inline WebRequestLayer* g_web_request_layer = nullptr;
