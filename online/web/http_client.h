#pragma once
// HTTP and HTTPS calls for the web services. A caller hands the client a URL, extra header lines,
// a body and a response sink of its own; the client queues a request and one worker thread
// performs the queued requests one at a time, each on a fresh libcurl easy handle (a reused handle
// kept a pointer into the previous reply's freed headers, which a reply opening with a folded
// header line then read); the handles share one connection, name and TLS session cache, so a
// peer's connection is still reused. A transfer runs on the worker's multi handle, which the
// worker polls in short steps, so a cancel or a stop ends it within a few milliseconds even while
// the peer sends nothing. The worker opens libcurl at its first request
// (curl_library.h): a client that is started but sent nothing has not loaded it, and when it cannot
// be loaded every request fails as a transport failure with libcurl's CURLE_FAILED_INIT (2). The
// caller polls the request, reads the status and its sink, and releases the request with cancel();
// the worker deletes released requests. Only the queue's short critical sections block the caller.
//
// A sink belongs to its owner, who keeps it until the sink's `busy` flag is clear: the worker
// alone detaches a sink, once it no longer writes into it.
//
// The reply body is kept by the request, in a block that grows with what arrives up to the sink's
// capacity, so a request that waits in the queue or whose peer stalls holds no more than it was
// sent. Once the request is done the sink points at the body, which stays until the owner
// releases the request (cancel): the owner reads or copies it before that. The worker takes the
// block and, deleting the released request, gives it back: the native memory it counts on its
// own thread comes back there, not in a call of the owner's.
//
// A request's time-out (set_total_seconds) counts from when it is queued, not from when the one
// worker takes it up: a request waiting behind stalled ones ends within its own time of its send,
// and one taken up with its time gone fails at once with the transfer library's time-out.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "online/web/net_result.h"

namespace host {
class Thread;
}
class CurlLibrary;
struct CurlFunctions;

// The request finished without a response sink (it was released before the body was handled).
constexpr NetResult kHttpNoSink{0x10002, 0};

constexpr const char* kHttpFixedHeaderLine = "Expect:";  // no 100-continue round trip
constexpr const char* kHttpHeaderSeparators = "\r\n";
constexpr const char* kHttpLengthHeaderName = "Content-Length";
constexpr const char* kHttpLengthHeaderFormat = "Content-Length: %d";
constexpr const char* kHttpEncodingHeaderName = "Content-Encoding";
constexpr const char* kHttpEncodingName = "deflate";
constexpr const char* kHttpValueTrimSet = " \t\r\n";

constexpr uint32_t kHttpQueueCapacity = 1024;
// The worker sleeps this long between its passes; its stop polls in steps of kHttpStopPollMs.
constexpr uint32_t kHttpWorkerPollMs = 2;
constexpr uint32_t kHttpStopPollMs = 1;
// A transfer wakes at least this often to see a cancel or a stop, so the request
// queued behind a cancelled stalled reply starts within a frame.
constexpr uint32_t kHttpTransferPollMs = 4;
constexpr size_t kHttpHeaderLineLimit = 2048;  // bytes of one response header line, line end included
constexpr size_t kHttpHeaderLinesLimit = 128;  // response header lines kept per request

// What the owner reads of a request's reply: once `busy` is clear, `data` points at the
// `received` bytes of the body (null on failure) until the request is released. A body larger
// than `capacity` fails the request.
struct HttpResponseSink {
    const uint8_t* data = nullptr;
    int32_t capacity = 0;
    std::atomic<int32_t> received{0};  // written when the request finishes (0 on failure)
    std::atomic<bool> busy{false};
};

class HttpClient;

class HttpRequest {
public:
    virtual ~HttpRequest() = default;
    virtual bool is_done() const { return done_.load(std::memory_order_acquire); }
    virtual bool succeeded() const { return error_.ok(); }
    // Marks the request released; the worker detaches the sink and deletes the request once done.
    virtual void cancel() { cancelled_.store(true, std::memory_order_release); }
    // Read only once is_done() is true.
    virtual NetResult error() const { return error_; }
    // The value of the first response header line whose name starts with `name` (ASCII case
    // ignored); true when such a line exists (a line without ':' gives an empty value).
    virtual bool find_header(std::string* out, const char* name) const;

    const std::vector<std::string>& header_lines() const { return header_lines_; }
    // Bytes the request holds for its reply body (read only once is_done() is true).
    size_t reply_bytes_held() const { return reply_body_.capacity(); }

private:
    friend class HttpClient;
    HttpRequest() = default;
    void perform(const CurlFunctions& curl, void* handle, void* multi);
    int transfer(const CurlFunctions& curl, void* handle, void* multi);  // the libcurl result (CURLcode)
    void* build_headers(const CurlFunctions& curl);
    void finish();
    void release_sink(bool keep_length);
    bool must_stop() const;
    // Appends reply body bytes, growing the body at most to the sink's capacity; false when there
    // is no room or no memory for them.
    bool append_body(const char* data, size_t n);

    static int progress_callback(void* self, int64_t, int64_t, int64_t, int64_t);
    static size_t body_callback(char* data, size_t size, size_t count, void* self);
    static size_t upload_callback(char* data, size_t size, size_t count, void* self);
    static size_t header_callback(char* data, size_t size, size_t count, void* self);

    NetResult error_;
    HttpResponseSink* sink_ = nullptr;
    std::string url_;
    std::string method_;
    std::string header_text_;
    std::vector<std::string> header_lines_;
    std::vector<uint8_t> body_;
    std::vector<uint8_t> reply_body_;  // grown on the worker up to the sink's capacity
    uint32_t received_ = 0;
    uint32_t uploaded_ = 0;
    // The last header line received was the empty line that ends a header block (a block cut off
    // by the peer leaves it false).
    bool header_block_ended_ = false;
    const std::atomic<bool>* running_ = nullptr;
    const std::atomic<bool>* cancel_all_ = nullptr;  // the client's flag that stops every transfer
    long low_speed_seconds_ = 0;
    // When the request's time ends (counted from its send); unset when it has no total time-out.
    std::chrono::steady_clock::time_point deadline_{};
    bool has_deadline_ = false;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> done_{false};
};

class HttpClient {
public:
    HttpClient();  // over the process's libcurl
    explicit HttpClient(CurlLibrary& library);
    ~HttpClient();  // stops the worker and deletes every request it still holds
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Queue a request; null when the waiting queue already holds 1,024 requests, or when the
    // client is started and its worker cannot be created. A null text is empty. The body is copied.
    // Requests cancelled before the worker took them up leave the queue at the next request.
    HttpRequest* get(const char* url, HttpResponseSink* sink, const char* header_text, const void* body, int32_t size);
    HttpRequest* http_delete(const char* url, HttpResponseSink* sink, const char* header_text, const void* body,
                             int32_t size);
    HttpRequest* post(const char* url, HttpResponseSink* sink, const char* header_text, const void* body, int32_t size);
    HttpRequest* put(const char* url, HttpResponseSink* sink, const char* header_text, const void* body, int32_t size);

    bool has_pending() const;
    // Drops both lists (deleting their requests) only while the worker is not running.
    void clear_queues();
    // While set, every transfer stops (and fails) at its next progress check, and each request
    // taken up fails at once; no request is released by it: each stays its owner's until the
    // owner cancels it.
    void set_cancel_all() { cancel_all_.store(true); }
    void clear_cancel_all() { cancel_all_.store(false); }

    // Starts the client. Its worker thread (64 KiB stack, created suspended and then resumed) is
    // made when the first request is queued, so an idle client wakes nothing.
    void start();
    // Clears the running flag and polls in 5 ms steps until the worker has finished its loop, then
    // joins it.
    void stop();
    // True when the client's lock comes free within `wait_ms` (taken, then given back at once).
    // A run whose script's thread is held where it was asks this before it stops the client: the
    // held thread, which may have been inside a call under the lock, never takes it again once it
    // is free, so the stop and the release of the requests that follow wait on no one.
    bool lock_comes_free(uint32_t wait_ms) const;
    bool running() const { return running_.load(); }

    // A transfer that moves fewer than one byte a second for this long fails (stalled peer).
    void set_low_speed_seconds(long seconds) { low_speed_seconds_ = seconds; }
    // A request not done this long after it was queued fails (a reply that trickles on without
    // end would otherwise hold the one worker and every request after it; the time counts from
    // the send, so one queued behind stalled requests ends in its own time, not theirs added up).
    static constexpr long kDefaultTotalSeconds = 120;
    void set_total_seconds(long seconds) { total_seconds_ = seconds; }

    // Takes an owner of a sink that the worker may still write into (its request was cancelled,
    // but the worker has not let go of the sink yet): the owner is kept, and destroyed on the
    // caller's side once the sink is no longer busy (at a later queued request, a later keep, or
    // when the client goes), so that a sink's buffer is never freed under the worker.
    void keep_until_detached(const HttpResponseSink* sink, std::shared_ptr<void> owner);
    size_t kept_owners() const;
    // Lets go of the requests cancelled before the worker took them up (as the next request would).
    void drop_cancelled();

private:
    HttpRequest* make(const char* method, const char* url, HttpResponseSink* sink, const char* header_text,
                      const void* body, int32_t size);
    static void worker_entry(void* self);
    void worker_loop();
    bool start_worker();  // under mutex_; false when the thread cannot be created

    void sweep_kept();              // under mutex_; drops the cancelled waiting requests first
    void drop_cancelled_waiting();  // under mutex_

    CurlLibrary* library_;
    mutable std::mutex mutex_;
    std::vector<std::pair<const HttpResponseSink*, std::shared_ptr<void>>> kept_;
    std::vector<HttpRequest*> waiting_;
    std::vector<HttpRequest*> active_;  // changed by the worker alone; its size read under the mutex
    host::Thread* thread_ = nullptr;
    std::atomic<bool> running_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancel_all_{false};
    std::atomic<bool> finished_{false};
    long low_speed_seconds_ = 30;
    long total_seconds_ = kDefaultTotalSeconds;
};
