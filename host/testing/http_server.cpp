/*
 * Serves scripted HTTP replies on a loopback socket and records what clients sent. The constructor
 * binds the socket and starts one thread, which accepts a connection, serves it to the end and
 * only then takes the next, so a slow or stalled reply holds up later clients. Test threads and
 * the server thread share the reply queue, the default reply and the recorded requests under one
 * mutex. Replies should be queued before the client sends its request, because the choice is made
 * as soon as the request has been read.
 */
#include "host/testing/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/thread/thread.h"

namespace host::testing {
namespace {

// Upper bound of one poll, and so of how long an idle wait takes to notice the stop flag.
constexpr uint32_t kPollMs = 20;
constexpr uint32_t kConnectionLimitMs = 8000;  // no connection is held longer than this
constexpr size_t kHeadLimit = 256 * 1024;

bool name_is(const std::string& line, const std::string& name) {
    // The colon must follow the name directly, so "Content" does not match "Content-Length: 5".
    // The size test comes first to keep the index in range.
    return line.size() > name.size() && line[name.size()] == ':' && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0;
}

std::string value_of(const std::string& line) {
    size_t colon = line.find(':');
    // Skips blanks after the colon; a header with nothing but blanks there gives an empty string.
    size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
}

const char* reason_of(int32_t status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

bool HttpRecordedRequest::header(const std::string& name, std::string* value) const {
    for (const std::string& line : headers)
        if (name_is(line, name)) {
            if (value) *value = value_of(line);
            return true;
        }
    if (value) value->clear();
    return false;
}

size_t HttpRecordedRequest::header_count(const std::string& name) const {
    size_t n = 0;
    for (const std::string& line : headers) n += name_is(line, name) ? 1 : 0;
    return n;
}

LoopbackHttpServer::LoopbackHttpServer() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below then puts the chosen one into
    // addr.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return;
    }
    // Set before the thread is created, because run polls this descriptor without a lock. On the
    // failure paths above it stays -1, which makes ok() false.
    listen_fd_ = fd;
    port_ = ntohs(addr.sin_port);
    thread_ = host::thread_create(&LoopbackHttpServer::thread_entry, this, 64 * 1024, "http-loopback");
    if (thread_) host::thread_resume(thread_);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop_.store(true, std::memory_order_release);
    if (thread_) {
        // The thread must end before the socket is closed and the members are destroyed, since it
        // uses them until run returns.
        host::thread_join(thread_);
        host::thread_close(thread_);
    }
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::queue_reply(HttpScriptedReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.push_back(std::move(reply));
}

void LoopbackHttpServer::set_default_reply(HttpScriptedReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    default_reply_ = std::move(reply);
}

std::vector<HttpRecordedRequest> LoopbackHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t LoopbackHttpServer::request_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

bool LoopbackHttpServer::wait_for_requests(size_t count, uint32_t timeout_ms) const {
    // Checks about every 5 ms and once more after the last sleep: a timeout of 12 checks at 0, 5
    // and 10 ms and finally near 15 ms.
    for (uint32_t waited = 0; waited <= timeout_ms; waited += 5) {
        if (request_count() >= count) return true;
        host::sleep_ms(5);
    }
    return request_count() >= count;
}

void LoopbackHttpServer::thread_entry(void* self) { static_cast<LoopbackHttpServer*>(self)->run(); }

void LoopbackHttpServer::run() {
    while (!stopping()) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) continue;
        serve(fd);
        ::close(fd);
    }
}

void LoopbackHttpServer::serve(int fd) {
    auto start = std::chrono::steady_clock::now();
    // The limit counts from the start of the connection, not from the last byte, so a client that
    // trickles data cannot extend it.
    auto expired = [&] {
        return stopping() || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kConnectionLimitMs);
    };
    // Reads more bytes into `data`; false when the peer left, the server stops or time ran out.
    auto read_more = [&](std::string& data) {
        while (!expired()) {
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, kPollMs);
            if (r == 0) continue;
            if (r < 0) return false;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) return false;
            data.append(buf, static_cast<size_t>(n));
            return true;
        }
        return false;
    };
    auto send_all = [&](const char* p, size_t n) {
        while (n > 0) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a departed
            // client into an error return instead of a SIGPIPE that would end the process.
            ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    };

    std::string data;
    size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kHeadLimit || !read_more(data)) return;
    }
    HttpRecordedRequest req;
    std::string head = data.substr(0, head_end);
    // Bytes read past the blank line already belong to the body, so they stay in data.
    data.erase(0, head_end + 4);
    size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    size_t sp1 = request_line.find(' ');
    size_t sp2 = request_line.find(' ', sp1 + 1);
    req.method = request_line.substr(0, sp1);
    req.path = sp1 == std::string::npos ? "" : request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    while (line_end != std::string::npos) {
        size_t next = head.find("\r\n", line_end + 2);
        // The head was cut before its final line end, so the last header has no line end after it
        // and runs to the end of the string.
        req.headers.push_back(head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2));
        line_end = next;
    }
    std::string expect;
    if (req.header("Expect", &expect) && strcasecmp(expect.c_str(), "100-continue") == 0) {
        // A client that sent this Expect header may hold its body back until it sees the interim
        // reply, so it goes out before the body is read.
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!send_all(kContinue, sizeof(kContinue) - 1)) return;
    }
    std::string length_text;
    size_t length = req.header("Content-Length", &length_text) ? std::strtoul(length_text.c_str(), nullptr, 10) : 0;
    // If the client leaves or time runs out early, the request is still recorded and answered with
    // the part of the body that arrived.
    while (data.size() < length)
        if (!read_more(data)) break;
    req.body = data.substr(0, length);

    HttpScriptedReply reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Takes the first reply with no path or with exactly this path, query string included.
        // With "/a" queued before a reply without a path, a request for "/b" takes the second and
        // "/a" keeps its place. The search must come before the move below, which empties req.
        auto it = replies_.begin();
        while (it != replies_.end() && !it->path.empty() && it->path != req.path) ++it;
        requests_.push_back(std::move(req));
        if (it == replies_.end()) {
            reply = default_reply_;
        } else {
            reply = std::move(*it);
            replies_.erase(it);
        }
    }
    if (!reply.raw.empty()) {
        send_all(reply.raw.data(), reply.raw.size());
        ::shutdown(fd, SHUT_WR);
        // Keeps reading until the client closes, because closing a socket with unread input can
        // reset the connection and lose the reply.
        std::string rest;
        while (read_more(rest)) rest.clear();
        return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
    for (const std::string& h : reply.headers) out += h + "\r\n";
    // Announces the full body size even for a stalled reply: with 100 bytes and stall_after 10,
    // the client gets 10 and waits for 90 more.
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (!send_all(out.data(), out.size())) return;
    if (reply.stall) {
        send_all(reply.body.data(), std::min(reply.stall_after, reply.body.size()));
        // Hold the connection until the client leaves or time runs out.
        std::string ignored;
        while (read_more(ignored)) ignored.clear();
        return;
    }
    for (uint32_t waited = 0; waited < reply.delay_ms && !expired(); waited += 5) host::sleep_ms(5);
    send_all(reply.body.data(), reply.body.size());
    ::shutdown(fd, SHUT_WR);
    // Let the client read to the end before the socket closes.
    std::string rest;
    while (read_more(rest)) rest.clear();
}

}  // namespace host::testing
