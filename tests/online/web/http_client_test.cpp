#include "online/web/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "host/testing/http_server.h"
#include "host/thread/thread.h"
#include "script/binding/compress.h"

using host::testing::HttpRecordedRequest;
using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

namespace {

struct Sink {
    explicit Sink(int32_t capacity) { sink.capacity = capacity; }
    std::string text() const {
        if (!sink.data) return std::string();
        return std::string(reinterpret_cast<const char*>(sink.data), static_cast<size_t>(sink.received.load()));
    }
    HttpResponseSink sink;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        client.start();
    }
    void TearDown() override { client.stop(); }

    // Waits (by default at most 5 s) for the request to finish.
    static bool wait_done(HttpRequest* r, uint32_t ms = 5000) {
        for (uint32_t waited = 0; waited < ms && !r->is_done(); waited += 2) host::sleep_ms(2);
        return r->is_done();
    }

    LoopbackHttpServer server;
    HttpClient client;
};

HttpScriptedReply reply(int32_t status, std::string body, std::vector<std::string> headers = {}) {
    HttpScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

// Threads of this process now.
size_t thread_count() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A started client runs no thread until its first request; the request then makes the worker,
// and a client started again after a stop makes a new one for its next request.
TEST_F(HttpClientTest, TheWorkerComesWithTheFirstRequest) {
    HttpClient idle;
    const size_t before = thread_count();
    idle.start();
    EXPECT_TRUE(idle.running());
    EXPECT_EQ(thread_count(), before);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        server.queue_reply(reply(200, "first"));
        Sink sink(64);
        HttpRequest* r = idle.get(server.url("/first").c_str(), &sink.sink, "", nullptr, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_GE(thread_count(), before + 1);
        ASSERT_TRUE(wait_done(r));
        EXPECT_TRUE(r->succeeded());
        EXPECT_EQ(sink.text(), "first");
        r->cancel();
        idle.stop();
        EXPECT_FALSE(idle.running());
        idle.start();
    }
    idle.stop();
}

TEST_F(HttpClientTest, StatusesMapToResults) {
    struct Case {
        int32_t status;
        NetResult expected;
    } cases[] = {
        {200, {0, 0}},           {299, {0, 0}},           {302, {0x2000a, 302}},   {307, {0x2000a, 307}},
        {399, {0x2000a, 399}},   {401, {0x8000002, 401}}, {404, {0x2000a, 404}},   {500, {0x2000a, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server.queue_reply(reply(c.status, "body-" + std::to_string(c.status),
                                 c.status / 100 == 3 ? std::vector<std::string>{"Location: /elsewhere"}
                                                 : std::vector<std::string>{}));
        Sink sink(256);
        HttpRequest* r = client.get(server.url("/s").c_str(), &sink.sink, "", nullptr, 0);
        ASSERT_TRUE(wait_done(r));
        EXPECT_EQ(r->error(), c.expected);
        EXPECT_EQ(r->succeeded(), c.expected.ok());
        EXPECT_FALSE(sink.sink.busy.load());
        // Only a 2xx succeeds, keeping the reply's own body; a redirect is not followed but fails
        // with its status, as every failure does, leaving length 0.
        EXPECT_EQ(sink.text(), c.expected.ok() ? "body-" + std::to_string(c.status) : "");
        r->cancel();
    }
    ASSERT_TRUE(server.wait_for_requests(8, 1000));
    EXPECT_EQ(server.requests().size(), 8u);  // nothing followed a redirect
    for (const HttpRecordedRequest& q : server.requests()) {
        EXPECT_EQ(q.method, "GET");
        EXPECT_EQ(q.path, "/s");
    }
}

TEST_F(HttpClientTest, MethodsHeadersAndBodiesReachTheServer) {
    Sink a(64), b(64), c(64), d(64);
    HttpRequest* post = client.post(server.url("/p?x=1").c_str(), &a.sink, "\r\n\r\nX-One: 1\r\n\r\n\n  X-Two: two  \r\n",
                                    "hello", 5);
    HttpRequest* given = client.post(server.url("/g").c_str(), &b.sink, "Content-Length: 3", "abc", 3);
    HttpRequest* put = client.put(server.url("/u").c_str(), &c.sink, nullptr, "put-body", 8);
    HttpRequest* del = client.http_delete(server.url("/d").c_str(), &d.sink, "X-Del: y", nullptr, 0);
    for (HttpRequest* r : {post, given, put, del}) {
        ASSERT_TRUE(wait_done(r));
        EXPECT_TRUE(r->succeeded()) << r->error().kind << " " << r->error().detail;
        r->cancel();
    }
    auto q = server.requests();
    ASSERT_EQ(q.size(), 4u);
    std::string v;
    EXPECT_EQ(q[0].method, "POST");
    EXPECT_EQ(q[0].path, "/p?x=1");
    EXPECT_EQ(q[0].body, "hello");
    ASSERT_TRUE(q[0].header("X-One", &v));
    EXPECT_EQ(v, "1");
    ASSERT_TRUE(q[0].header("X-Two", &v));
    EXPECT_EQ(v, "two");
    EXPECT_EQ(q[0].header_count("Content-Length"), 1u);
    ASSERT_TRUE(q[0].header("Content-Length", &v));
    EXPECT_EQ(v, "5");
    EXPECT_FALSE(q[0].header("Expect"));
    EXPECT_EQ(q[1].header_count("Content-Length"), 1u);
    EXPECT_EQ(q[1].body, "abc");
    EXPECT_EQ(q[2].method, "PUT");
    EXPECT_EQ(q[2].body, "put-body");
    EXPECT_EQ(q[3].method, "DELETE");
    EXPECT_TRUE(q[3].header("X-Del", &v));
}

TEST_F(HttpClientTest, DeflateBodiesAreUnpackedAndBadOnesFail) {
    std::string plain(3000, 'z');
    for (size_t i = 0; i < plain.size(); i += 7) plain[i] = static_cast<char>('a' + i % 26);
    std::vector<uint8_t> packed(compress_bound(static_cast<uint32_t>(plain.size())));
    uint32_t packed_size = static_cast<uint32_t>(packed.size());
    ASSERT_EQ(compress_bytes(packed.data(), &packed_size, reinterpret_cast<const uint8_t*>(plain.data()),
                             static_cast<uint32_t>(plain.size())),
              kCompressOk);
    server.queue_reply(reply(200, std::string(packed.begin(), packed.begin() + packed_size), {"content-encoding: DEFLATE"}));
    server.queue_reply(reply(200, "not a stream", {"Content-Encoding: deflate"}));
    Sink good(4096), bad(4096);
    HttpRequest* r1 = client.get(server.url("/z").c_str(), &good.sink, "", nullptr, 0);
    HttpRequest* r2 = client.get(server.url("/z").c_str(), &bad.sink, "", nullptr, 0);
    ASSERT_TRUE(wait_done(r1));
    ASSERT_TRUE(wait_done(r2));
    EXPECT_TRUE(r1->succeeded());
    EXPECT_EQ(good.text(), plain);
    EXPECT_EQ(r2->error(), (NetResult{0x80004, 0}));
    EXPECT_EQ(bad.sink.received.load(), 0);
    r1->cancel();
    r2->cancel();
}

TEST_F(HttpClientTest, BodyOverTheSinkFailsWithLengthZero) {
    server.queue_reply(reply(200, std::string(100, 'x')));
    Sink sink(99);
    HttpRequest* r = client.get(server.url("/big").c_str(), &sink.sink, "", nullptr, 0);
    ASSERT_TRUE(wait_done(r));
    EXPECT_EQ(r->error().kind, 0x10001);
    EXPECT_EQ(r->error().detail, static_cast<int32_t>(23));  // libcurl's write error
    EXPECT_EQ(sink.sink.received.load(), 0);
    r->cancel();
}

// Replies written byte for byte by a hostile peer, each followed by the peer closing.
TEST_F(HttpClientTest, MalformedRepliesFailAndLeaveNoBody) {
    struct Case {
        const char* what;
        std::string raw;
        int32_t detail;  // libcurl's code in a transport failure; 0: success
        const char* body;
    };
    const Case cases[] = {
        {"header block cut mid-line", "HTTP/1.1 200 OK\r\nContent-Ty", 8, ""},
        {"header block without its empty line", "HTTP/1.1 200 OK\r\nX-A: 1\r\n", 8, ""},
        {"length beyond 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc", 23, ""},
        {"length beyond the sink", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\nabc", 23, ""},
        {"length that is no number", "HTTP/1.1 200 OK\r\ncontent-length: 3x\r\n\r\nabc", 23, ""},
        {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 18, ""},
        {"whole reply", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", 0, "abc"},
        // A continuation with no header before it; the replies before it had headers, and nothing
        // of theirs is taken for the line it continues.
        {"header block opening with a folded line", "HTTP/1.1 200 OK\r\n X-A: 1\r\nContent-Length: 3\r\n\r\nabc", 43,
         ""},
        {"reply read to the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabcd", 0, "abcd"},
    };
    for (const Case& c : cases) {
        HttpScriptedReply r;
        r.raw = c.raw;
        server.queue_reply(r);
        Sink sink(16);
        HttpRequest* request = client.get(server.url("/m").c_str(), &sink.sink, "", nullptr, 0);
        ASSERT_TRUE(wait_done(request)) << c.what;
        if (c.detail) {
            EXPECT_EQ(request->error().kind, 0x10001) << c.what;
            EXPECT_EQ(request->error().detail, c.detail) << c.what;
        } else {
            EXPECT_TRUE(request->succeeded()) << c.what;
        }
        EXPECT_EQ(sink.text(), c.body) << c.what;
        request->cancel();
    }
}

TEST_F(HttpClientTest, HeaderLineLimitAndLookup) {
    // "X-Long: " + value + "\r\n": 8 + n + 2 bytes.
    server.queue_reply(reply(200, "ok", {"X-Long: " + std::string(2048 - 10, 'v'), "X-Pad:   padded \t"}));
    server.queue_reply(reply(200, "ok", {"X-Long: " + std::string(2049 - 10, 'v')}));
    Sink a(16), b(16);
    HttpRequest* kept = client.get(server.url("/h").c_str(), &a.sink, "", nullptr, 0);
    HttpRequest* cut = client.get(server.url("/h").c_str(), &b.sink, "", nullptr, 0);
    ASSERT_TRUE(wait_done(kept));
    ASSERT_TRUE(wait_done(cut));
    EXPECT_TRUE(kept->succeeded()) << kept->error().detail;
    EXPECT_EQ(cut->error().kind, 0x10001);
    std::string v;
    ASSERT_TRUE(kept->find_header(&v, "x-long"));
    EXPECT_EQ(v.size(), 2048u - 10);
    v = "stale";
    EXPECT_TRUE(kept->find_header(&v, "http/1.1"));  // the status line has no ':'
    EXPECT_EQ(v, "");
    ASSERT_TRUE(kept->find_header(&v, "X-PAD"));
    EXPECT_EQ(v, "padded");
    EXPECT_FALSE(kept->find_header(&v, "X-Absent"));
    ASSERT_TRUE(kept->find_header(&v, ""));  // the status line comes first
    EXPECT_EQ(kept->header_lines().front().rfind("HTTP/1.1 200", 0), 0u);
    kept->cancel();
    cut->cancel();
}

TEST_F(HttpClientTest, RefusedConnectionIsATransportFailure) {
    uint16_t closed_port;
    {
        LoopbackHttpServer gone;
        closed_port = gone.port();
    }
    Sink sink(16);
    std::string url = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
    HttpRequest* r = client.get(url.c_str(), &sink.sink, "", nullptr, 0);
    ASSERT_TRUE(wait_done(r));
    EXPECT_EQ(r->error(), (NetResult{0x10001, 7}));  // could not connect
    r->cancel();
}

// The cancel does not wait for the reply: the request has ended, and its sink is let go, before
// the reply's delay is up (on a loaded machine too: the bound is the reply's own time).
TEST_F(HttpClientTest, CancellingASlowReplyEndsBeforeTheReplyComes) {
    HttpScriptedReply slow = reply(200, "late");
    slow.delay_ms = 4000;
    server.queue_reply(slow);
    Sink sink(16);
    HttpRequest* r = client.get(server.url("/slow").c_str(), &sink.sink, "", nullptr, 0);
    ASSERT_TRUE(server.wait_for_requests(1, 2000));
    auto start = std::chrono::steady_clock::now();
    r->cancel();
    // The worker alone detaches the sink; the owner waits for it before dropping its buffer.
    for (int i = 0; i < 500 && sink.sink.busy.load(); ++i) host::sleep_ms(2);
    EXPECT_FALSE(sink.sink.busy.load());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(slow.delay_ms));
    EXPECT_EQ(sink.sink.received.load(), 0);
    for (int i = 0; i < 500 && client.has_pending(); ++i) host::sleep_ms(2);
    EXPECT_FALSE(client.has_pending());  // the released request was deleted
}

// A stalled transfer would end only at the low-speed limit (libcurl's five-second window and
// then the limit's ten seconds); the stop aborts it well before that, however loaded the machine.
TEST_F(HttpClientTest, StoppingMidTransferAbortsItBeforeTheLowSpeedLimit) {
    client.set_low_speed_seconds(10);
    HttpScriptedReply stalled = reply(200, std::string(64, 's'));
    stalled.stall = true;
    stalled.stall_after = 10;
    server.queue_reply(stalled);
    Sink sink(128);
    HttpRequest* r = client.get(server.url("/stall").c_str(), &sink.sink, "", nullptr, 0);
    ASSERT_TRUE(server.wait_for_requests(1, 2000));
    host::sleep_ms(50);
    auto start = std::chrono::steady_clock::now();
    client.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(r->is_done());
    EXPECT_FALSE(r->succeeded());
    EXPECT_FALSE(sink.sink.busy.load());
}

// Cancelling every request stops the transfer under way and releases no request: the owner still
// reads its failed request (and its finished one) until it cancels it itself, and only then is
// the request deleted.
TEST_F(HttpClientTest, CancellingEveryRequestStopsTransfersButReleasesNone) {
    server.queue_reply(reply(200, "first"));
    HttpScriptedReply stalled = reply(200, std::string(64, 's'));
    stalled.stall = true;
    stalled.stall_after = 10;
    server.queue_reply(stalled);
    Sink done_sink(16), stalled_sink(128);
    HttpRequest* done = client.get(server.url("/first").c_str(), &done_sink.sink, "", nullptr, 0);
    ASSERT_TRUE(wait_done(done));
    HttpRequest* stopped = client.get(server.url("/stall").c_str(), &stalled_sink.sink, "", nullptr, 0);
    ASSERT_TRUE(server.wait_for_requests(2, 2000));
    client.set_cancel_all();
    ASSERT_TRUE(wait_done(stopped, 1000));
    // Passes of the worker go by with the flag set; both requests are still their owners'.
    host::sleep_ms(100);
    EXPECT_TRUE(done->succeeded());
    EXPECT_EQ(done_sink.text(), "first");
    EXPECT_FALSE(stopped->succeeded());
    EXPECT_TRUE(client.has_pending());
    client.clear_cancel_all();
    done->cancel();
    stopped->cancel();
    for (int i = 0; i < 500 && client.has_pending(); ++i) host::sleep_ms(2);
    EXPECT_FALSE(client.has_pending());
}

TEST_F(HttpClientTest, StalledTransferFailsAtTheLowSpeedLimit) {
    client.set_low_speed_seconds(1);
    HttpScriptedReply stalled = reply(200, std::string(64, 's'));
    stalled.stall = true;
    stalled.stall_after = 4;
    server.queue_reply(stalled);
    Sink sink(128);
    HttpRequest* r = client.get(server.url("/stall").c_str(), &sink.sink, "", nullptr, 0);
    // libcurl measures the speed over its last five seconds, so the four early bytes keep the
    // transfer above the limit for about five seconds before the one-second low-speed count starts.
    ASSERT_TRUE(wait_done(r, 20000));
    EXPECT_EQ(r->error(), (NetResult{0x10001, 28}));  // libcurl's time-out
    EXPECT_EQ(sink.sink.received.load(), 0);
    r->cancel();
}

// The time-out counts from the send: a request queued behind a stalled one whose time went by
// while it waited fails at once with libcurl's time-out (it never reaches the server, so the good
// reply is left for the one sent later, which is served in its own time).
TEST_F(HttpClientTest, ATimeOutCountsFromTheSendNotFromTheTakeUp) {
    client.set_total_seconds(1);
    HttpScriptedReply stalled = reply(200, std::string(64, 's'));
    stalled.stall = true;
    stalled.stall_after = 4;
    server.queue_reply(stalled);
    server.queue_reply(reply(200, "good"));
    Sink first(128), behind(128), later(128);
    HttpRequest* a = client.get(server.url("/stall").c_str(), &first.sink, "", nullptr, 0);
    HttpRequest* b = client.get(server.url("/behind").c_str(), &behind.sink, "", nullptr, 0);
    host::sleep_ms(300);
    HttpRequest* c = client.get(server.url("/later").c_str(), &later.sink, "", nullptr, 0);
    // Timed from its take-up, the queued request would have been sent and served the good reply:
    // the server's list of paths and the later request's reply show it was not.
    ASSERT_TRUE(wait_done(b, 5000));
    ASSERT_TRUE(wait_done(c, 5000));
    EXPECT_TRUE(a->is_done());
    EXPECT_EQ(a->error(), (NetResult{0x10001, 28}));
    EXPECT_EQ(b->error(), (NetResult{0x10001, 28}));
    EXPECT_EQ(c->error(), NetResult{});
    EXPECT_EQ(later.text(), "good");
    std::vector<std::string> paths;
    for (const HttpRecordedRequest& q : server.requests()) paths.push_back(q.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/stall", "/later"}));
    for (HttpRequest* r : {a, b, c}) r->cancel();
}

// A request holds what arrives, not its sink's capacity: a short reply into a sink of 1 MiB keeps
// a block of about its own size, and a reply of exactly the capacity fits.
TEST_F(HttpClientTest, TheBodyGrowsWithWhatArrives) {
    server.queue_reply(reply(200, std::string(100, 'x')));
    server.queue_reply(reply(200, std::string(99, 'y')));
    Sink large(1 << 20), exact(99);
    HttpRequest* r1 = client.get(server.url("/short").c_str(), &large.sink, "", nullptr, 0);
    HttpRequest* r2 = client.get(server.url("/exact").c_str(), &exact.sink, "", nullptr, 0);
    ASSERT_TRUE(wait_done(r1));
    ASSERT_TRUE(wait_done(r2));
    EXPECT_EQ(large.text(), std::string(100, 'x'));
    EXPECT_LE(r1->reply_bytes_held(), 4096u);
    EXPECT_EQ(exact.text(), std::string(99, 'y'));
    EXPECT_LE(r2->reply_bytes_held(), 99u);
    r1->cancel();
    r2->cancel();
}

// Requests cancelled before the worker took them up leave the queue at the next request, their
// sinks let go: they hold neither queue places nor their owners' buffers behind a stalled worker.
TEST(HttpClientQueue, CancelledWaitingRequestsLeaveTheQueue) {
    HttpClient client;  // not started: nothing is taken up
    std::vector<HttpResponseSink> sinks(kHttpQueueCapacity);
    std::vector<HttpRequest*> made;
    for (HttpResponseSink& sink : sinks) made.push_back(client.get("http://127.0.0.1:1/", &sink, "", nullptr, 0));
    EXPECT_EQ(client.get("http://127.0.0.1:1/", nullptr, "", nullptr, 0), nullptr);
    for (size_t i = 0; i + 1 < made.size(); ++i) made[i]->cancel();
    EXPECT_TRUE(sinks[0].busy.load());  // let go at the next request, not by the cancel
    EXPECT_NE(client.get("http://127.0.0.1:1/", nullptr, "", nullptr, 0), nullptr);
    EXPECT_FALSE(sinks[0].busy.load());
    EXPECT_FALSE(sinks[kHttpQueueCapacity - 2].busy.load());
    EXPECT_TRUE(sinks.back().busy.load());  // not cancelled: still queued
    client.clear_queues();
}

TEST(HttpClientQueue, RefusesTheRequestPastTheQueueAndClearsOnlyWhenStopped) {
    HttpClient client;
    std::vector<HttpRequest*> made;
    for (uint32_t i = 0; i < kHttpQueueCapacity; ++i) made.push_back(client.get("http://127.0.0.1:1/", nullptr, "", nullptr, 0));
    for (HttpRequest* r : made) ASSERT_NE(r, nullptr);
    EXPECT_EQ(client.get("http://127.0.0.1:1/", nullptr, "", nullptr, 0), nullptr);
    EXPECT_TRUE(client.has_pending());
    client.clear_queues();
    EXPECT_FALSE(client.has_pending());
}

// An owner handed over while its sink is busy lives until the sink is let go, and goes at the
// client's next request after that; one kept at the client's end goes with the client.
TEST(HttpClientQueue, KeptOwnersLiveUntilTheirSinkIsLetGo) {
    int freed = 0;
    auto owner = [&freed] { return std::shared_ptr<int>(new int(0), [&freed](int* p) { ++freed, delete p; }); };
    HttpResponseSink busy, idle, last;
    busy.busy.store(true);
    last.busy.store(true);
    {
        HttpClient client;
        client.keep_until_detached(&busy, owner());
        client.keep_until_detached(&idle, owner());  // not busy: freed at once
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(client.kept_owners(), 1u);
        client.get("http://127.0.0.1:1/", nullptr, "", nullptr, 0);
        EXPECT_EQ(freed, 1);  // still busy
        busy.busy.store(false);
        client.get("http://127.0.0.1:1/", nullptr, "", nullptr, 0);
        EXPECT_EQ(freed, 2);
        EXPECT_EQ(client.kept_owners(), 0u);
        client.keep_until_detached(&last, owner());
        client.clear_queues();
    }
    EXPECT_EQ(freed, 3);
}

TEST_F(HttpClientTest, ClearQueuesWhileRunningDoesNothing) {
    HttpScriptedReply slow = reply(200, "x");
    slow.delay_ms = 300;
    server.queue_reply(slow);
    Sink a(16), b(16);
    HttpRequest* r1 = client.get(server.url("/1").c_str(), &a.sink, "", nullptr, 0);
    HttpRequest* r2 = client.get(server.url("/2").c_str(), &b.sink, "", nullptr, 0);
    client.clear_queues();
    ASSERT_TRUE(wait_done(r1));
    ASSERT_TRUE(wait_done(r2));
    EXPECT_TRUE(r2->succeeded());
    r1->cancel();
    r2->cancel();
}

}  // namespace
