// The online service and its list over real HTTP on loopback: signing in, retrying failed
// requests four times and cooling down, text requests, endpoint changes and connectivity events.
#include "online/platform/online_service.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <functional>

#include "host/testing/http_server.h"
#include "host/net/adapters.h"
#include "host/testing/net_adapters.h"
#include "host/thread/thread.h"
#include "online/player_service.h"
#include "online/web/base64.h"
#include "online/web/http_web_request.h"

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

namespace {

HttpScriptedReply reply(int32_t status, std::string body) {
    HttpScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// A service with a ticket and a user name of its own.
class TicketService : public OnlineService {
public:
    TicketService() : OnlineService(nullptr) {}
    const std::string* user_name() const override { return &user; }
    void ticket(std::string* out) const override { *out = ticket_bytes; }
    void on_request_finished() override { ++finished; }
    void on_endpoint_event(ConnectivityFlags f) override { events.push_back(f); }
    std::string user = "ann";
    // The explicit length keeps the NUL and the byte after it; built from the literal alone, the
    // string would end after "tk".
    std::string ticket_bytes = std::string("tk\0\xff", 4);
    int finished = 0;
    std::vector<ConnectivityFlags> events;
};

PeerEndpoint endpoint_of(uint8_t first) {
    PeerEndpoint e = PeerEndpoint::none();
    e.kind = 1;
    // Endpoints made here differ only in their first identity byte, which is enough to make a
    // changed one.
    e.identity[0] = first;
    e.value = 99;
    return e;
}

class OnlineServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        http.start();
        service.set_endpoint(endpoint_of(1), 3, 7);
        service.set_enabled(true);
        list.add_service(&service);
    }
    void TearDown() override { http.stop(); }

    // Runs frames of 10 ms until `done` holds (at most 5 s).
    bool frames_until(const std::function<bool()>& done) {
        // 2500 rounds of 2 ms sleep give the 5 seconds. Each round reports 10 ms to the service,
        // so its timers run about five times faster than the clock, at most 25 seconds in one
        // call.
        for (int i = 0; i < 2500; ++i) {
            list.update(0.01f);
            if (done()) return true;
            host::sleep_ms(2);
        }
        return false;
    }

    LoopbackHttpServer server;
    HttpClient http;
    // Built from the client and the server's address, so both have to be declared above it:
    // members are constructed in this order and destroyed in reverse.
    HttpWebRequestLayer layer{http, server.url("/api")};
    TicketService service;
    ServiceList list;
};

TEST_F(OnlineServiceTest, AlwaysFailingServiceSendsFourRequestsThenCoolsDown) {
    server.set_default_reply(reply(500, "down"));
    ASSERT_TRUE(frames_until([&] { return service.has_failed(); }));
    EXPECT_EQ(server.request_count(), 4u);
    EXPECT_EQ(service.attempts, 4);
    // The callback comes once for the whole series, not once for each of the four attempts.
    EXPECT_EQ(service.finished, 1);
    EXPECT_EQ(service.last_error(), (NetResult{0x2000a, 500}));
    // Still the full 30 because the loop stops in the same frame in which the service fails,
    // before another update can count it down.
    EXPECT_FLOAT_EQ(service.cooldown, 30.0f);
    EXPECT_TRUE(service.is_cooling_down());
    EXPECT_TRUE(service.is_settled());
    EXPECT_FALSE(service.is_ready());
    // The cool-down runs out by the frame times; nothing more is sent meanwhile.
    for (int i = 0; i < 30; ++i) list.update(1.0f);
    EXPECT_LE(service.cooldown, 0.0f);
    EXPECT_FALSE(service.is_cooling_down());
    // Gives a request sent by mistake time to reach the server before the count is read again.
    host::sleep_ms(50);
    EXPECT_EQ(server.request_count(), 4u);

    // A reset signs in again on the next frame.
    server.set_default_reply(reply(200, R"({"display_name": "back"})"));
    service.reset_attempts();
    ASSERT_TRUE(frames_until([&] { return service.is_ready(); }));
    // Four failed requests plus the one after the reset. Success also clears the last error.
    EXPECT_EQ(server.request_count(), 5u);
    EXPECT_EQ(service.last_error(), NetResult{});
}

// A 200 reply that does not read as a JSON object signs nobody in: it is a failed attempt.
TEST_F(OnlineServiceTest, UnreadableRepliesFailTheSignIn) {
    // The third body is valid JSON but an array, so the sign-in needs an object and not just text
    // that parses.
    for (const char* body : {"this is not json", "", "[1,2,3]"}) {
        SCOPED_TRACE(body);
        // Setting the endpoint, even to the same one, clears the failed state of the previous pass
        // so that a new series starts. The server's counter keeps running, hence the difference
        // taken below.
        service.set_endpoint(endpoint_of(1), 3, 7);
        const size_t before = server.request_count();
        server.set_default_reply(reply(200, body));
        ASSERT_TRUE(frames_until([&] { return service.has_failed(); }));
        EXPECT_EQ(server.request_count() - before, 4u);
        EXPECT_FALSE(service.succeeded);
        EXPECT_FALSE(service.is_ready());
        // The HTTP status was 200, so this result differs from that of a failed status: another
        // first value, and 0 where the 500 stood above.
        EXPECT_EQ(service.last_error(), (NetResult{0x10003, 0}));
        EXPECT_EQ(service.reply().received_at, 0);
    }
    // One unreadable reply, then a good one: signed in on the second attempt.
    service.set_endpoint(endpoint_of(1), 3, 7);
    // Queued replies are used up before the default one. The lone brace is cut-off JSON, and the
    // next request gets the good reply.
    server.queue_reply(reply(200, "{"));
    server.set_default_reply(reply(200, R"({"display_name": "Dee"})"));
    ASSERT_TRUE(frames_until([&] { return service.is_ready(); }));
    EXPECT_EQ(service.reply().display_name, "Dee");
    EXPECT_EQ(service.attempts, 0);
}

TEST_F(OnlineServiceTest, SuccessAfterTwoFailuresReadsTheSignInReply) {
    service.name = "Shown Name";
    server.queue_reply(reply(503, ""));
    server.queue_reply(reply(401, ""));
    // The account number is 2^53 + 1 and is sent as a string, because a JSON number read as a
    // double would come out as 9007199254740992.
    server.queue_reply(reply(200, R"({"display_name": "Dee", "account_number": "9007199254740993",
                                      "primary": {"text": "hello"}})"));
    ASSERT_TRUE(frames_until([&] { return service.is_ready(); }));
    EXPECT_EQ(service.attempts, 0);
    EXPECT_TRUE(service.succeeded);
    EXPECT_EQ(service.finished, 1);
    EXPECT_EQ(server.request_count(), 3u);
    EXPECT_EQ(service.reply().display_name, "Dee");
    EXPECT_EQ(service.reply().account_number, 9'007'199'254'740'993);
    EXPECT_GT(service.reply().received_at, 1'600'000'000);

    // The third request is the one that succeeded, and its body is complete: a retry sends the
    // whole sign-in again.
    auto q = server.requests().back();
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.path, "/api/session/sign_in");
    cJSON* body = cJSON_Parse(q.body.c_str());
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItem(body, "user_name")->valuestring, "ann");
    // All four bytes are encoded. A ticket cut at its NUL would read "dGs=".
    EXPECT_STREQ(cJSON_GetObjectItem(body, "ticket")->valuestring, "dGsA/w==");  // Base64 of "tk\0\xff"
    EXPECT_STREQ(cJSON_GetObjectItem(body, "display_name")->valuestring, "Shown Name");
    EXPECT_EQ(cJSON_GetObjectItem(body, "option_value"), nullptr);  // 0 is never sent
    EXPECT_EQ(cJSON_GetObjectItem(body, "user_id"), nullptr);       // the default identity
    EXPECT_STREQ(cJSON_GetObjectItem(body, "platform")->valuestring, current_platform_name());
    // The parsed tree belongs to the test, and the strings compared above live inside it, so it is
    // freed after the last of them is read.
    cJSON_Delete(body);
}

TEST_F(OnlineServiceTest, NoTicketNoSignIn) {
    service.ticket_bytes.clear();
    for (int i = 0; i < 5; ++i) list.update(0.01f);
    // An empty ticket holds the sign-in back: the service notes that it wants one, and five frames
    // pass without a request or a counted failure.
    EXPECT_TRUE(service.ticket_wanted);
    EXPECT_FALSE(service.request_pending());
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(OnlineServiceTest, TextRequestsRetryWithTheirText) {
    service.succeeded = true;  // signed in: the list sends nothing of its own
    server.queue_reply(reply(500, ""));
    server.queue_reply(reply(200, R"({"primary": {"text": "echo"}})"));
    service.send_text("hi there");
    ASSERT_TRUE(frames_until([&] { return service.is_ready(); }));
    auto q = server.requests();
    // The failed request and its retry. Both must carry the text, so the service has to keep it
    // beyond the first send.
    ASSERT_EQ(q.size(), 2u);
    for (const auto& r : q) {
        EXPECT_EQ(r.path, "/api/session/text");
        cJSON* body = cJSON_Parse(r.body.c_str());
        ASSERT_NE(body, nullptr);
        EXPECT_STREQ(cJSON_GetObjectItem(body, "text")->valuestring, "hi there");
        cJSON_Delete(body);
    }
}

TEST_F(OnlineServiceTest, SetEndpointDropsThePendingRequestUnread) {
    HttpScriptedReply slow = reply(200, R"({"display_name": "late"})");
    // The delay keeps the request pending while the endpoint is changed. Without it the reply
    // could arrive first and there would be nothing to cancel.
    slow.delay_ms = 200;
    server.queue_reply(slow);
    list.update(0.01f);
    ASSERT_TRUE(service.request_pending());
    service.set_endpoint(endpoint_of(2), 4, 8);
    EXPECT_FALSE(service.request_pending());
    EXPECT_EQ(service.attempts, 0);
    EXPECT_EQ(service.list_id, 8);
    // The late reply was meant for the old endpoint and must not show up under the new one.
    EXPECT_EQ(service.reply().display_name, "");
    // The layer lets the cancelled call go once the worker is done with it, well within a second.
    EXPECT_EQ(layer.retired_count(), 1u);
    int waited = 0;
    for (; waited < 1000 && layer.retired_count() > 0; waited += 2) {
        host::sleep_ms(2);
        layer.poll(0, nullptr);  // any poll sweeps the released calls
    }
    EXPECT_EQ(layer.retired_count(), 0u);
    EXPECT_LT(waited, 1000);
    service.clear_endpoint();
    EXPECT_FALSE(service.active);
}

TEST_F(OnlineServiceTest, SettledAndFound) {
    TicketService idle;  // no endpoint: index -1, list id -1
    list.add_service(&idle);
    // The idle service has list id -1, yet a search for -1 finds nothing: that value means no id
    // and does not match.
    EXPECT_EQ(list.find_service_by_id(-1), nullptr);
    EXPECT_EQ(list.find_service_by_id(7), &service);
    EXPECT_EQ(list.find_first_enabled(), &service);
    idle.set_enabled(false);
    idle.attempts = 1;
    // A disabled service counts as settled even with an attempt behind it, so it does not hold up
    // a caller waiting for the list.
    EXPECT_TRUE(idle.is_settled());
    service.attempts = 3;
    // Three attempts are one short of the limit of four, so this enabled service still has a try
    // left.
    EXPECT_FALSE(service.is_settled());
}

TEST_F(OnlineServiceTest, EndpointEventsWithBitZeroSetAreIgnored) {
    // Without a ticket no sign-in is sent, which leaves the watcher's events as the only thing
    // update has to deal with.
    service.ticket_bytes.clear();
    ConnectivityWatcher* w = ConnectivityWatcher::create();
    w->start(endpoint_of(1), true);
    w->begin();     // (none, offline): known flags
    w->announce();  // (offline, none), (none, offline)
    list.watcher = w;
    list.update(0.01f);
    // Offline is 2049 and has bit 0 set, so events that change to it are passed over. Only
    // (offline, none) reaches the service, which is given the new flags.
    EXPECT_EQ(service.events, (std::vector<ConnectivityFlags>{kConnectivityNone}));
    // The ignored events are taken out of the ring as well and do not come back in the next frame.
    EXPECT_EQ(w->event_count(), 0);
    delete w;
}

TEST(OnlineServiceDevice, FirstEthernetAdapterAddress) {
    TicketService s;
    // The loopback adapter comes first and has a full address but is the wrong type, and the next
    // one is Ethernet with an address of length 0. Both are skipped, and the third gives 0x01 +
    // 0x02 * 256 = 513.
    host::testing::set_fake_adapters({{host::kAdapterTypeLoopback, 6, {9, 9, 9, 9, 9, 9}, "lo"},
                                      {host::kAdapterTypeEthernet, 0, {}, "empty"},
                                      {host::kAdapterTypeEthernet, 2, {0x01, 0x02}, "eth0"}});
    EXPECT_EQ(s.device_text(), "513");  // bytes 01 02 as one little-endian value
    host::testing::set_fake_adapters({});
    // With no adapter to read, the text is "0" and not empty.
    EXPECT_EQ(s.device_text(), "0");
    // The fake list is shared by the whole process, so the real adapters are put back for later
    // tests.
    host::testing::use_real_adapters();
}

}  // namespace
