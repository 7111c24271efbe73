#include "online/web/http_client.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/thread/thread.h"
#include "host/thread/thread_hold.h"
#include "online/web/curl_library.h"
#include "script/binding/compress.h"
#include "script/binding/engine_services.h"

namespace {

constexpr size_t kHttpFoundLineLimit = 2049;  // characters of a header line find_header looks at

void trim(std::string& s, const char* set) {
    size_t b = s.find_first_not_of(set);
    if (b == std::string::npos) {
        s.clear();
        return;
    }
    size_t e = s.find_last_not_of(set);
    s = s.substr(b, e - b + 1);
}

// The value of a Content-Length line (after its ':') is a decimal number of at most `capacity`
// bytes, with white space around it only.
bool length_fits(const char* value, int32_t capacity) {
    while (*value == ' ' || *value == '\t') ++value;
    if (*value < '0' || *value > '9') return false;
    int64_t length = 0;
    for (; *value >= '0' && *value <= '9'; ++value) {
        length = length * 10 + (*value - '0');
        if (length > capacity) return false;
    }
    while (*value == ' ' || *value == '\t' || *value == '\r' || *value == '\n') ++value;
    return *value == 0;
}

}  // namespace

bool HttpRequest::find_header(std::string* out, const char* name) const {
    out->clear();
    size_t n = std::strlen(name);
    for (const std::string& line : header_lines_) {
        if (line.size() < n || strncasecmp(line.c_str(), name, n) != 0) continue;
        std::string text = line.substr(0, kHttpFoundLineLimit);
        size_t colon = text.find(':');
        if (colon == std::string::npos) return true;
        text.erase(0, colon + 1);
        trim(text, kHttpValueTrimSet);
        *out = text;
        return true;
    }
    return false;
}

bool HttpRequest::must_stop() const {
    return cancelled_.load(std::memory_order_acquire) || !running_->load(std::memory_order_acquire) ||
           cancel_all_->load(std::memory_order_acquire);
}

int HttpRequest::progress_callback(void* self, int64_t, int64_t, int64_t, int64_t) {
    return static_cast<HttpRequest*>(self)->must_stop() ? 1 : 0;
}

bool HttpRequest::append_body(const char* data, size_t n) {
    std::vector<uint8_t>& body = reply_body_;
    const size_t limit = static_cast<size_t>(std::max(sink_->capacity, 0));
    if (n > limit - received_) return false;
    try {
        // Grown by doubling, never past the capacity, so a reply of the limit takes one block of
        // the limit and no more.
        if (received_ + n > body.capacity())
            body.reserve(std::min(limit, std::max<size_t>(received_ + n, body.capacity() * 2)));
        body.insert(body.end(), data, data + n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    received_ += static_cast<uint32_t>(n);
    return true;
}

size_t HttpRequest::body_callback(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<HttpRequest*>(self);
    size_t offered = size * count;
    if (r->must_stop() || !r->sink_) return CURL_WRITEFUNC_ERROR;
    // A body larger than the sink (or one there is no memory for) ends the transfer with a write
    // error: libcurl fails a transfer whose callback takes fewer bytes than it was offered.
    return r->append_body(data, offered) ? offered : 0;
}

size_t HttpRequest::upload_callback(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<HttpRequest*>(self);
    if (r->must_stop()) return CURL_READFUNC_ABORT;
    size_t n = std::min(r->body_.size() - r->uploaded_, size * count);
    if (n) std::memcpy(data, r->body_.data() + r->uploaded_, n);
    r->uploaded_ += static_cast<uint32_t>(n);
    return n;
}

size_t HttpRequest::header_callback(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<HttpRequest*>(self);
    size_t n = size * count;
    if (r->must_stop() || n > kHttpHeaderLineLimit || r->header_lines_.size() >= kHttpHeaderLinesLimit)
        return CURL_WRITEFUNC_ERROR;
    r->header_lines_.emplace_back(data, n);
    const std::string& line = r->header_lines_.back();
    r->header_block_ended_ = line == "\r\n" || line == "\n";
    // A body length that is no number, or more than the sink can take, fails the transfer before
    // the body: the transfer library would ignore a length it cannot read and count whatever
    // arrives until the peer closes as the whole body.
    const size_t name = std::strlen(kHttpLengthHeaderName);
    if (line.size() > name && line[name] == ':' && strncasecmp(line.c_str(), kHttpLengthHeaderName, name) == 0 &&
        !length_fits(line.c_str() + name + 1, r->sink_ ? r->sink_->capacity : 0))
        return CURL_WRITEFUNC_ERROR;
    return n;
}

void* HttpRequest::build_headers(const CurlFunctions& curl) {
    if (header_text_.empty()) return nullptr;
    curl_slist* list = curl.slist_append(nullptr, kHttpFixedHeaderLine);
    if (!list) {
        error_ = {kNetTransportFailed, -1};
        return nullptr;
    }
    bool has_length = false;
    std::string work = header_text_;
    trim(work, kHttpHeaderSeparators);
    while (!work.empty()) {
        size_t cut = work.find_first_of(kHttpHeaderSeparators);
        std::string line = work.substr(0, cut);
        work.erase(0, cut == std::string::npos ? work.size() : cut + 1);
        trim(line, " \t");
        if (line.compare(0, std::strlen(kHttpLengthHeaderName), kHttpLengthHeaderName) == 0) has_length = true;
        curl_slist* grown = curl.slist_append(list, line.c_str());
        if (!grown) {
            error_ = {kNetTransportFailed, -1};
            break;
        }
        list = grown;
        trim(work, kHttpHeaderSeparators);
    }
    if (method_ == "POST" && !has_length) {
        char text[32];
        std::snprintf(text, sizeof(text), kHttpLengthHeaderFormat, static_cast<int>(body_.size()));
        curl_slist* grown = curl.slist_append(list, text);
        if (grown)
            list = grown;
        else
            error_ = {kNetTransportFailed, -1};
    }
    return list;
}

void HttpRequest::finish() {
    if (!sink_) {
        error_ = kHttpNoSink;
        return;
    }
    std::string encoding;
    if (!find_header(&encoding, kHttpEncodingHeaderName) || strcasecmp(encoding.c_str(), kHttpEncodingName) != 0)
        return;
    // The unpacked form is made in a block of the sink's capacity (one at a time, on the worker)
    // and kept at its own size.
    uint32_t length = static_cast<uint32_t>(std::max(sink_->capacity, 0));
    try {
        std::vector<uint8_t> unpacked(length);
        if (uncompress_bytes(unpacked.data(), &length, reply_body_.data(), received_) != kCompressOk) {
            error_ = {kNetBadEncoding, 0};
            return;
        }
        reply_body_.assign(unpacked.begin(), unpacked.begin() + length);
        received_ = length;
    } catch (const std::bad_alloc&) {
        error_ = {kNetBadEncoding, 0};
    }
}

void HttpRequest::release_sink(bool keep_length) {
    if (!sink_) return;
    const bool kept = keep_length && error_.ok();
    // A failed request keeps nothing of what arrived.
    if (!kept) std::vector<uint8_t>().swap(reply_body_);
    sink_->data = kept ? reply_body_.data() : nullptr;
    sink_->received.store(kept ? static_cast<int32_t>(received_) : 0);
    sink_->busy.store(false, std::memory_order_release);
    sink_ = nullptr;
}

// Runs the transfer on the worker's multi handle, waking every kHttpTransferPollMs to look at the
// cancel and running flags: the library's own progress callback comes only about once a second
// while a stalled peer sends nothing, which held the worker (and every request queued behind
// it) up to a second after a cancel or a close.
int HttpRequest::transfer(const CurlFunctions& curl, void* handle, void* multi_handle) {
    CURL* easy = static_cast<CURL*>(handle);
    CURLM* multi = static_cast<CURLM*>(multi_handle);
    if (curl.multi_add_handle(multi, easy) != CURLM_OK) return static_cast<int>(CURLE_FAILED_INIT);
    CURLcode code = CURLE_OK;
    bool ended = false;
    while (!ended) {
        int running = 0;
        if (curl.multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl.multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE || message->easy_handle != easy) continue;
            code = message->data.result;
            ended = true;
        }
        if (ended || running == 0) break;
        if (must_stop()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl.multi_poll(multi, nullptr, 0, static_cast<int>(kHttpTransferPollMs), nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    curl.multi_remove_handle(multi, easy);
    return static_cast<int>(code);
}

void HttpRequest::perform(const CurlFunctions& curl, void* handle, void* multi_handle) {
    CURL* easy = static_cast<CURL*>(handle);
    CURLM* multi = static_cast<CURLM*>(multi_handle);
    auto set = [&](CURLcode code) {
        if (code != CURLE_OK) error_ = {kNetTransportFailed, static_cast<int32_t>(code)};
    };
    // A request released before it started has nothing to write into.
    if (cancelled_.load()) release_sink(false);
    // What is left of the request's time since its send: a request whose time went by while it
    // waited behind others fails at once, as the transfer library's own time-out would.
    long left_ms = 0;
    if (has_deadline_) {
        const auto left = deadline_ - std::chrono::steady_clock::now();
        left_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
        if (left_ms <= 0) {
            error_ = {kNetTransportFailed, static_cast<int32_t>(CURLE_OPERATION_TIMEDOUT)};
            release_sink(false);
            done_.store(true, std::memory_order_release);
            return;
        }
    }
    curl_slist* headers = static_cast<curl_slist*>(build_headers(curl));
    set(curl.easy_setopt(easy, CURLOPT_XFERINFODATA, this));
    set(curl.easy_setopt(easy, CURLOPT_URL, url_.c_str()));
    set(curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers));
    static const char kEmpty[] = "";
    if (method_ == "POST") {
        set(curl.easy_setopt(easy, CURLOPT_POST, 1L));
        set(curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size())));
        set(curl.easy_setopt(easy, CURLOPT_POSTFIELDS, body_.empty() ? kEmpty : reinterpret_cast<char*>(body_.data())));
    } else if (method_ == "GET") {
        set(curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L));
    } else if (method_ == "DELETE") {
        set(curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_.c_str()));
    } else if (method_ == "PUT") {
        set(curl.easy_setopt(easy, CURLOPT_UPLOAD, 1L));
        set(curl.easy_setopt(easy, CURLOPT_READFUNCTION, &HttpRequest::upload_callback));
        set(curl.easy_setopt(easy, CURLOPT_READDATA, this));
        set(curl.easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body_.size())));
    }
    set(curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::body_callback));
    set(curl.easy_setopt(easy, CURLOPT_WRITEDATA, this));
    set(curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpRequest::header_callback));
    set(curl.easy_setopt(easy, CURLOPT_HEADERDATA, this));
    set(curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 15L));
    set(curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));
    set(curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpRequest::progress_callback));
    set(curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    // A peer that stops sending fails the transfer instead of holding the worker.
    set(curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, low_speed_seconds_));
    if (has_deadline_) set(curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, left_ms));
    if (error_.ok()) {
        CURLcode code = static_cast<CURLcode>(transfer(curl, easy, multi));
        long status = 0;
        if (code == CURLE_OK) code = curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // A reply whose header block was cut off is no reply, whatever the library made of it.
        if (code == CURLE_OK && !header_block_ended_) code = CURLE_WEIRD_SERVER_REPLY;
        // Only a 2xx reply carries what was asked for: redirects are not followed, so a 3xx
        // (like any other status outside 200-299) fails with its status rather than reading as
        // stored or sent.
        if (code != CURLE_OK)
            error_ = {kNetTransportFailed, static_cast<int32_t>(code)};
        else if (status >= 200 && status < 300)
            finish();
        else if (status == 401)
            error_ = {kNetUnauthorized, 401};
        else
            error_ = {kNetHttpStatus, static_cast<int32_t>(status)};
    }
    if (headers) curl.slist_free_all(headers);
    release_sink(true);
    done_.store(true, std::memory_order_release);
}

HttpClient::HttpClient() : HttpClient(CurlLibrary::process()) {}

HttpClient::HttpClient(CurlLibrary& library) : library_(&library) {
    waiting_.reserve(kHttpQueueCapacity);
    active_.reserve(kHttpQueueCapacity);
}

HttpClient::~HttpClient() {
    stop();
    for (HttpRequest* r : waiting_) delete r;
    for (HttpRequest* r : active_) delete r;
    kept_.clear();  // no worker writes into any sink now
}

void HttpClient::drop_cancelled_waiting() {
    // Not taken up yet, so no worker writes into their sinks: they are let go here, and a
    // stalled transfer ahead of them does not hold their owners' buffers or their queue places.
    std::erase_if(waiting_, [](HttpRequest* r) {
        if (!r->cancelled_.load(std::memory_order_acquire)) return false;
        r->release_sink(false);
        delete r;
        return true;
    });
}

void HttpClient::sweep_kept() {
    drop_cancelled_waiting();
    std::erase_if(kept_, [](const auto& kept) { return !kept.first->busy.load(std::memory_order_acquire); });
}

void HttpClient::keep_until_detached(const HttpResponseSink* sink, std::shared_ptr<void> owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    sweep_kept();
    if (sink->busy.load(std::memory_order_acquire)) kept_.emplace_back(sink, std::move(owner));
}

void HttpClient::drop_cancelled() {
    std::lock_guard<std::mutex> lock(mutex_);
    sweep_kept();
}

size_t HttpClient::kept_owners() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
}

HttpRequest* HttpClient::make(const char* method, const char* url, HttpResponseSink* sink, const char* header_text,
                              const void* body, int32_t size) {
    // The script's thread is not held with the lock (a run ended without the script stops the
    // client; see thread_hold.h).
    HeldOffLock lock(mutex_);
    sweep_kept();
    if (waiting_.size() >= kHttpQueueCapacity) return nullptr;
    // The worker comes with the first request, so a client that sends nothing runs no thread.
    if (running_.load() && !start_worker()) return nullptr;
    auto* r = new HttpRequest();
    r->sink_ = sink;
    r->url_ = url ? url : "";
    r->header_text_ = header_text ? header_text : "";
    r->method_ = method;
    r->header_lines_.reserve(8);
    if (body && size > 0) r->body_.assign(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + size);
    r->running_ = &running_;
    r->cancel_all_ = &cancel_all_;
    r->low_speed_seconds_ = low_speed_seconds_;
    r->has_deadline_ = total_seconds_ > 0;
    if (r->has_deadline_) r->deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(total_seconds_);
    if (sink) {
        sink->data = nullptr;
        sink->received.store(0);
        sink->busy.store(true);
    }
    waiting_.push_back(r);
    return r;
}

HttpRequest* HttpClient::get(const char* url, HttpResponseSink* sink, const char* header_text, const void* body,
                             int32_t size) {
    return make("GET", url, sink, header_text, body, size);
}
HttpRequest* HttpClient::http_delete(const char* url, HttpResponseSink* sink, const char* header_text,
                                     const void* body, int32_t size) {
    return make("DELETE", url, sink, header_text, body, size);
}
HttpRequest* HttpClient::post(const char* url, HttpResponseSink* sink, const char* header_text, const void* body,
                              int32_t size) {
    return make("POST", url, sink, header_text, body, size);
}
HttpRequest* HttpClient::put(const char* url, HttpResponseSink* sink, const char* header_text, const void* body,
                             int32_t size) {
    return make("PUT", url, sink, header_text, body, size);
}

bool HttpClient::has_pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !waiting_.empty() || !active_.empty() || busy_.load();
}

void HttpClient::clear_queues() {
    if (running_.load()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (HttpRequest* r : waiting_) {
        r->release_sink(false);
        delete r;
    }
    for (HttpRequest* r : active_) delete r;
    waiting_.clear();
    active_.clear();
}

void HttpClient::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_.load()) return;
    running_.store(true);
    finished_.store(false);
}

bool HttpClient::start_worker() {
    if (thread_) return true;
    thread_ = host::thread_create(&HttpClient::worker_entry, this, 64 * 1024, "http-worker");
    if (!thread_) return false;
    host::thread_resume(thread_);
    return true;
}

void HttpClient::stop() {
    // Under the lock, so that no request queued meanwhile makes a worker after this.
    host::Thread* worker = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_.store(false);
        worker = thread_;
    }
    if (!worker) return;
    // The transfer in flight sees the cleared flag within kHttpTransferPollMs and aborts; the
    // worker then ends its pass and the loop.
    while (!finished_.load()) host::sleep_ms(kHttpStopPollMs);
    host::thread_join(worker);
    host::thread_close(worker);
    thread_ = nullptr;
}

bool HttpClient::lock_comes_free(uint32_t wait_ms) const {
    for (uint32_t waited = 0;; waited += kHttpStopPollMs) {
        if (mutex_.try_lock()) {
            mutex_.unlock();
            return true;
        }
        if (waited >= wait_ms) return false;
        host::sleep_ms(kHttpStopPollMs);
    }
}

void HttpClient::worker_entry(void* self) { static_cast<HttpClient*>(self)->worker_loop(); }

void HttpClient::worker_loop() {
    // The library, the share and the multi handle come at the first request, so a client that
    // sends nothing never loads libcurl. The share is used by this thread alone, so it needs no
    // locks; the multi handle runs one transfer at a time.
    const CurlFunctions* curl = nullptr;
    CURLSH* share = nullptr;
    CURLM* multi = nullptr;
    // The requests in hand never outnumber the queue's capacity, so with the list's room had once
    // keeping them takes no allocation in the loop.
    bool room = false;
    const auto fail_without_memory = [](HttpRequest* r) {
        engine_report_error("web services: no memory for a request: it fails");
        r->error_ = {kNetTransportFailed, static_cast<int32_t>(CURLE_OUT_OF_MEMORY)};
        r->release_sink(false);
        r->done_.store(true);
    };
    while (running_.load()) {
        if (!room) {
            std::lock_guard<std::mutex> lock(mutex_);
            try {
                active_.reserve(kHttpQueueCapacity);
                room = true;
            } catch (const std::bad_alloc&) {
            }
        }
        HttpRequest* taken = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!waiting_.empty() && active_.size() < kHttpQueueCapacity) {
                busy_.store(true);
                taken = waiting_.front();
                waiting_.erase(waiting_.begin());
            }
        }
        if (taken) {
            if (!curl && (curl = library_->functions())) {
                share = curl->share_init();
                if (share) {
                    curl->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
                    curl->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
                    curl->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
                }
            }
            if (curl && !multi) multi = curl->multi_init();
            CURL* easy = curl && multi ? curl->easy_init() : nullptr;
            if (easy && share) curl->easy_setopt(easy, CURLOPT_SHARE, share);
            if (!room) {
                // No room to keep it: it fails at once (and is not deleted here, as its owner
                // may still read it).
                fail_without_memory(taken);
                if (easy) curl->easy_cleanup(easy);
                busy_.store(false);
                continue;
            }
            if (easy) {
                // A transfer whose blocks the process cannot have (a script holding the address
                // space) fails as one the library could not run, reported; the worker goes on.
                try {
                    taken->perform(*curl, easy, multi);
                } catch (const std::bad_alloc&) {
                    fail_without_memory(taken);
                }
                curl->easy_cleanup(easy);
            } else {
                // No library, or no handles from it.
                taken->error_ = {kNetTransportFailed, static_cast<int32_t>(CURLE_FAILED_INIT)};
                taken->release_sink(false);
                taken->done_.store(true);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            active_.push_back(taken);
        }
        {
            // Only a request its owner released is deleted. The flag that cancels every request
            // stops their transfers (each fails, must_stop) but releases none: an owner still
            // reads its request until it lets go of it.
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = active_.size(); i-- > 0;) {
                HttpRequest* r = active_[i];
                if (r->is_done() && r->cancelled_.load()) {
                    delete r;
                    active_[i] = active_.back();
                    active_.pop_back();
                }
            }
        }
        busy_.store(false);
        host::sleep_ms(kHttpWorkerPollMs);
    }
    if (multi) curl->multi_cleanup(multi);
    if (share) curl->share_cleanup(share);
    finished_.store(true);
}
