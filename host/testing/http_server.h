#pragma once
// A loopback HTTP server for tests: one thread on 127.0.0.1 at an ephemeral port, one request per
// connection. Each request takes the next scripted reply meant for its path (a plain 200 when
// none is queued) and is recorded: method, path, header lines and body. A reply can wait before its body (slow) or send
// its head and part of its body and then hold the connection (stalled) until the client leaves
// or the server stops. Every wait is bounded.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace host {
class Thread;
}

namespace host::testing {

struct HttpScriptedReply {
    int32_t status = 200;
    // Extra header lines, each without its line end ("Content-Encoding: deflate").
    std::vector<std::string> headers;
    std::string body;
    // Milliseconds to wait after the head before sending the body.
    uint32_t delay_ms = 0;
    // Send the head and the first `stall_after` body bytes, then hold the connection.
    bool stall = false;
    size_t stall_after = 0;
    // When set, these bytes are sent in place of the head and body, then the connection closes
    // (malformed replies).
    std::string raw;
    // When set, only a request for this path takes the reply; others pass it by in the queue.
    std::string path;
};

struct HttpRecordedRequest {
    std::string method;
    std::string path;
    std::vector<std::string> headers;  // "Name: value" as sent
    std::string body;
    // The value of the first header named `name` (case-insensitive), or "" and false.
    bool header(const std::string& name, std::string* value = nullptr) const;
    size_t header_count(const std::string& name) const;
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool ok() const { return listen_fd_ >= 0; }
    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(const std::string& path) const;

    void queue_reply(HttpScriptedReply reply);
    // Every later request gets this reply when the queue is empty.
    void set_default_reply(HttpScriptedReply reply);
    std::vector<HttpRecordedRequest> requests() const;
    size_t request_count() const;
    // Waits (bounded) until `count` requests were recorded.
    bool wait_for_requests(size_t count, uint32_t timeout_ms) const;

private:
    static void thread_entry(void* self);
    void run();
    void serve(int fd);
    bool stopping() const { return stop_.load(std::memory_order_acquire); }

    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    host::Thread* thread_ = nullptr;
    mutable std::mutex mutex_;
    std::deque<HttpScriptedReply> replies_;
    HttpScriptedReply default_reply_;
    std::vector<HttpRecordedRequest> requests_;
};

}  // namespace host::testing
