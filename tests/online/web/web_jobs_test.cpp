// The web-service jobs and the web lobby session over real HTTP on loopback: what each call sends,
// how replies and failures land, heartbeats, leaving and choosing a peer's address.
#include "online/web/web_jobs.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/testing/http_server.h"
#include "host/thread/thread.h"

using host::testing::HttpRecordedRequest;
using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

namespace {

// Runs the web jobs and the lobby session against a scripted HTTP server on loopback and checks
// both directions of the traffic. A test queues its replies first, starts a job or session call,
// pumps until the reply has been handled, then looks at the object's state and at the requests the
// server recorded. Replies are served in the order they were queued, so the order of queue_reply
// calls has to match the order of requests. The fixture installs one client as the shared
// instance, which the jobs and sessions use without being handed it.
HttpScriptedReply reply(int32_t status, std::string body, uint32_t delay_ms = 0) {
    HttpScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    r.delay_ms = delay_ms;
    return r;
}

// Records a failed expectation together with the text when it is not valid JSON, but still returns
// the value, so the checks after it go on.
Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
    return v;
}

class WebJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        http.start();
        // The client works on the fixture's HttpClient, so http is started before it and stopped
        // after it is gone.
        client = std::make_shared<WebServiceClient>(http, server.url("/svc"));
        WebServiceClient::set_instance(client);
        identity.identity_text = "host-1";
        copy_text_field(identity.identity_first, sizeof identity.identity_first, "alpha");
        copy_text_field(identity.identity_second, sizeof identity.identity_second, "beta");
    }
    void TearDown() override {
        // The shared instance goes first and the fixture's own pointer second, so that the client
        // is let go before http stops underneath it.
        WebServiceClient::set_instance(nullptr);
        client.reset();
        http.stop();
    }
    // Runs `step` until `done` holds (at most 5 s).
    static bool until(const std::function<bool()>& done, const std::function<void()>& step) {
        // 2500 rounds with a 2 ms sleep give the 5 s. The step runs before the test of done, so a
        // condition that already holds still gets one step.
        for (int i = 0; i < 2500; ++i) {
            step();
            if (done()) return true;
            host::sleep_ms(2);
        }
        return false;
    }
    // Nothing pumps the client here: the operation's own update has to bring its reply in. The
    // zero time step keeps timers from advancing while it waits.
    bool finish(AsyncOperation& op) {
        return until([&] { return async_state_is_final(op.state()); }, [&] { op.update(0.0f); });
    }
    // Pumps until the server saw `n` requests and the client has no call left.
    bool settle(size_t n) {
        // Both conditions are needed. The server counts a request before its reply has been
        // handled, and pending() can be 0 for a moment before a follow-up request goes out.
        return until([&] { return server.request_count() >= n && client->pending() == 0; }, [&] { client->pump(); });
    }
    Json::Value body_of(size_t i) { return parse(server.requests().at(i).body); }

    LoopbackHttpServer server;
    HttpClient http;
    std::shared_ptr<WebServiceClient> client;
    WebLobbyIdentity identity;
};

TEST_F(WebJobsTest, JobSendsItsRequestAndCopiesTheReply) {
    // This global travels in the job's body as service_text, which is checked below.
    g_web_service_text = "svc-text";
    server.queue_reply(reply(200, R"({"text": "first", "name_block": {"is_set": true,
        "pair": {"pair_first": "pf", "pair_second": "ps"}}, "detail_block": {"detail": "dd"}})"));
    // The request leaves during create, so the reply has to be queued before this line.
    std::unique_ptr<WebJob> job(WebJob::create("Ann", "caller"));
    EXPECT_EQ(job->state(), kAsyncPending);
    ASSERT_TRUE(finish(*job));
    EXPECT_EQ(job->state(), kAsyncSucceeded);
    EXPECT_TRUE(job->reply_received);
    EXPECT_STREQ(job->reply_text_a, "first");
    EXPECT_STREQ(job->reply_text_b, "pf");
    EXPECT_STREQ(job->reply_text_c, "ps");
    EXPECT_STREQ(job->reply_text_d, "dd");
    EXPECT_STREQ(job->caller_name, "Ann");
    HttpRecordedRequest q = server.requests().at(0);
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.path, "/svc/jobs/start");
    Json::Value b = parse(q.body);
    // The name is sent with a prefix, Ann becoming player:Ann, while caller_name keeps it as
    // given.
    EXPECT_EQ(b["formatted_name"].asString(), "player:Ann");
    EXPECT_EQ(b["caller_text"].asString(), "caller");
    EXPECT_EQ(b["service_text"].asString(), "svc-text");
    EXPECT_TRUE(b["options"]["option_06"].asBool());
    EXPECT_FALSE(b["options"]["option_05"].asBool());

    // A pair block whose own flag is clear leaves both texts empty.
    server.queue_reply(reply(200, R"({"text": "t", "name_block": {"is_set": false, "pair": {"pair_first": "x"}}})"));
    std::unique_ptr<WebJob> second(WebJob::create("B", ""));
    ASSERT_TRUE(finish(*second));
    EXPECT_STREQ(second->reply_text_b, "");
    EXPECT_STREQ(second->reply_text_d, "");
}

TEST_F(WebJobsTest, FailuresMapToTheirResults) {
    // The second number of a result is the reply's error_code, or the HTTP status when that is
    // what failed: status 500 gives {0x10003, 500}. A body that does not parse has neither and
    // gives 0.
    struct Case {
        HttpScriptedReply reply;
        NetResult want;
    } cases[] = {
        {reply(200, R"({"error_code": 43})"), {0x2000f, 43}},
        {reply(200, R"({"error_code": 3})"), {0x2000f, 3}},
        {reply(200, R"({"error_code": 16})"), {0x2000f, 16}},
        {reply(200, R"({"error_code": 21})"), {0x2000f, 21}},
        {reply(200, R"({"error_code": 44})"), {0x10003, 44}},
        {reply(200, R"({"error_code": 11})"), {0x20000b, 11}},  // no such profile
        {reply(200, "not json"), {0x10003, 0}},
        {reply(500, "{}"), {0x10003, 500}},
    };
    for (const Case& c : cases) {
        server.queue_reply(c.reply);
        // A fresh job for each case, since a job that has failed stays final. The fallback job
        // shares the mapping of results and differs in path and body.
        std::unique_ptr<WebFallbackJob> job(WebFallbackJob::create("n", "c", "extra"));
        ASSERT_TRUE(finish(*job));
        EXPECT_EQ(job->state(), kAsyncFailed);
        EXPECT_EQ(job->net_result(), c.want) << c.reply.body;
    }
    Json::Value b = body_of(0);
    EXPECT_EQ(server.requests().at(0).path, "/svc/jobs/fallback");
    EXPECT_EQ(b["extra_text"].asString(), "extra");
    // The choice is written as an explicit false and not as null, unlike the option block and
    // text_3, which are unset and go out as null.
    EXPECT_EQ(b["choice"], Json::Value(false));
    EXPECT_TRUE(b["options"].isNull());
    EXPECT_TRUE(b["text_3"].isNull());
}

// A job that goes while its call runs gives the call up: the client holds nothing of it at once,
// no handler runs, and the next job is served though the first reply would have stalled.
TEST_F(WebJobsTest, JobDeletedWhileItsCallRunsGivesTheCallUp) {
    HttpScriptedReply stalled = reply(200, R"({"text": "late"})");
    stalled.stall = true;
    stalled.stall_after = 3;
    // The stalled reply belongs to the first job and the second reply to the job created after the
    // deletion.
    server.queue_reply(stalled);
    server.queue_reply(reply(200, R"({"text": "next"})"));
    WebJob* job = WebJob::create("gone", "");
    // Waits until the request has reached the server, so that the deletion meets a call that is
    // under way and not one still waiting to be sent.
    ASSERT_TRUE(server.wait_for_requests(1, 5000));
    delete job;
    // Checked without a pump in between: the deletion itself has to take the call out of the
    // client.
    EXPECT_EQ(client->pending(), 0u);
    std::unique_ptr<WebJob> next(WebJob::create("next", ""));
    ASSERT_TRUE(finish(*next));
    EXPECT_EQ(next->state(), kAsyncSucceeded);
    EXPECT_EQ(std::string(next->reply_text_a), "next");
}

TEST_F(WebJobsTest, ReplyTextsAreCutAtWholeCharacters) {
    // 30 ASCII characters and a two-byte character do not fit 31 bytes: the character goes whole.
    std::string text(30, 'a');
    text += "\xC3\xA9";
    server.queue_reply(reply(200, R"({"text": ")" + text + R"("})"));
    std::unique_ptr<WebJob> job(WebJob::create("x", ""));
    ASSERT_TRUE(finish(*job));
    EXPECT_EQ(std::string(job->reply_text_a), std::string(30, 'a'));
    // Four bytes hold three bytes of text and the terminator. In the first case "ab" and the
    // two-byte character need four, so the character is dropped whole; in the second "a" and the
    // character need exactly three and fit.
    char field[4];
    copy_text_field(field, sizeof field, "ab\xC3\xA9");
    EXPECT_STREQ(field, "ab");
    copy_text_field(field, sizeof field, "a\xC3\xA9");
    EXPECT_STREQ(field, "a\xC3\xA9");
}

// Adds a session factory and two addresses to the job fixture. With lan and wan a session sees
// different local and public addresses; with lan twice they are the same.
class WebLobbyTest : public WebJobsTest {
protected:
    // The session gets a pointer to the fixture's identity. Sessions are locals of the test body,
    // so they are gone before the fixture's members are.
    std::unique_ptr<WebLobbySession> make(const NetAddress& local, const NetAddress& outside) {
        return std::make_unique<WebLobbySession>(&identity, "room-7", local, outside);
    }
    NetAddress lan = NetAddress::ipv4(192, 168, 1, 5, 4000);
    NetAddress wan = NetAddress::ipv4(81, 2, 3, 4, 5000);
};

TEST_F(WebLobbyTest, LookupWithoutEntriesAdvertisesThenHeartbeats) {
    // A lookup that finds no tokens makes the session advertise itself, and the token then comes
    // from the advertise reply. That is why two replies are queued for one call.
    server.queue_reply(reply(200, R"({"tokens": null})"));
    server.queue_reply(reply(200, R"({"text": "tok-9"})"));
    auto s = make(lan, wan);
    s->lookup();
    // The advertise request is sent while the lookup reply is being handled, so the pump inside
    // settle is what moves the session from the first request to the second.
    ASSERT_TRUE(settle(2));
    EXPECT_STREQ(s->session_token(), "tok-9");
    auto q = server.requests();
    EXPECT_EQ(q[0].path, "/svc/sessions/lookup");
    Json::Value lookup = parse(q[0].body);
    EXPECT_EQ(lookup["pair"]["pair_first"].asString(), "alpha");
    EXPECT_EQ(lookup["session_name"].asString(), "room-7");
    EXPECT_EQ(q[1].path, "/svc/sessions/advertise");
    Json::Value ad = parse(q[1].body);
    EXPECT_EQ(ad["limit"].asInt(), 700);
    EXPECT_TRUE(ad["pairs"].isNull());
    EXPECT_EQ(ad["envelope"]["pair"]["pair_second"].asString(), "beta");
    const Json::Value& payload = ad["envelope"]["payload_block"]["payload"];
    EXPECT_EQ(payload["identity"].asString(), "host-1");
    EXPECT_EQ(payload["local_address"].asString(), "192.168.1.5:4000");
    EXPECT_EQ(payload["public_address"].asString(), "81.2.3.4:5000");
    EXPECT_EQ(payload["behind_nat"].asInt(), 1);

    // A heartbeat goes out once the interval has passed, carrying the token; its ticket is confirmed.
    server.queue_reply(reply(200, R"({"status": "ok", "ticket": "mt-1"})"));
    // One second short of the interval nothing is sent. The next 1.5 s pass it by 0.5, and that
    // remainder is kept as elapsed time instead of being thrown away.
    s->update(static_cast<float>(kHeartbeatInterval) - 1.0f);
    EXPECT_EQ(server.request_count(), 2u);
    s->update(1.5f);
    EXPECT_TRUE(s->heartbeat_in_flight());
    EXPECT_NEAR(s->heartbeat_elapsed(), 0.5, 1e-6);
    // Two more requests are expected, the heartbeat and the confirmation its ticket sets off. The
    // session's update also pumps the client, so no separate pump is needed.
    ASSERT_TRUE(until([&] { return server.request_count() >= 4 && client->pending() == 0; }, [&] { s->update(0.0f); }));
    q = server.requests();
    EXPECT_EQ(q[2].path, "/svc/sessions/heartbeat");
    Json::Value hb = parse(q[2].body);
    EXPECT_EQ(hb["session_token"].asString(), "tok-9");
    EXPECT_FALSE(hb["notify"].asBool());
    EXPECT_EQ(q[3].path, "/svc/sessions/confirm");
    Json::Value confirm = parse(q[3].body);
    EXPECT_EQ(confirm["member_ticket"].asString(), "mt-1");
    EXPECT_TRUE(confirm["final"].asBool());
    EXPECT_FALSE(s->heartbeat_in_flight());
    // A session that is being kept alive is still a pending operation; a good heartbeat does not
    // finish it.
    EXPECT_EQ(s->state(), kAsyncPending);
}

TEST_F(WebLobbyTest, OneHeartbeatInFlightAndNoneWithoutAToken) {
    auto s = make(lan, lan);
    // One update takes off at most one interval, even when nothing can be sent: 2.5 intervals in,
    // 1.5 left.
    s->update(static_cast<float>(kHeartbeatInterval) * 2.5f);  // no token yet: nothing sent
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_NEAR(s->heartbeat_elapsed(), kHeartbeatInterval * 1.5, 1e-4);

    server.queue_reply(reply(200, R"({"tokens": ["tok-1", "tok-2"]})"));
    s->lookup();
    ASSERT_TRUE(settle(1));
    EXPECT_STREQ(s->session_token(), "tok-1");
    // Receiving a token starts the count afresh, so the 1.5 intervals gathered before do not set
    // off a heartbeat at once.
    EXPECT_EQ(s->heartbeat_elapsed(), 0.0);
    // The delay of 300 ms keeps the first heartbeat in flight while the second interval passes.
    server.queue_reply(reply(200, R"({"status": "ok"})", 300));  // slow
    s->update(static_cast<float>(kHeartbeatInterval));
    s->update(static_cast<float>(kHeartbeatInterval));  // the first is still in flight
    ASSERT_TRUE(until([&] { return client->pending() == 0; }, [&] { s->update(0.0f); }));
    // One lookup and one heartbeat. The interval that ran out during the first heartbeat has sent
    // nothing.
    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_FALSE(s->heartbeat_in_flight());
}

TEST_F(WebLobbyTest, HeartbeatRepliesEndTheSession) {
    // A row gives the heartbeat reply and the state and result it should leave. An error_code
    // fails the session with the same mapping as for jobs, while a status text can fail it without
    // any code.
    struct Case {
        const char* body;
        bool leave_first;
        int32_t state;
        NetResult result;
    } cases[] = {
        {R"({"status": "NOSESSN0"})", false, kAsyncFailed, {0x20000d, 0}},
        // Our own entry seen from another public address: the session is cancelled.
        {R"({"entries": [{"payload_block": {"payload": {"identity": "host-1", "public_address": "9.9.9.9:1"}}}]})",
         false, kAsyncCancelled, {0x20000e, 0}},
        // Our own entry at our public address, and an entry whose identity is no text: nothing.
        {R"({"entries": [{"payload_block": {"payload": {"identity": 5}}},
            {"payload_block": {"payload": {"identity": "host-1", "public_address": "81.2.3.4:5000"}}}]})",
         false, kAsyncPending, {}},
        {R"({"error_code": 16})", false, kAsyncFailed, {0x2000f, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The lookup supplies the token without which no heartbeat would be sent.
        server.queue_reply(reply(200, R"({"tokens": ["t"]})"));
        auto s = make(lan, wan);
        // Counted before the lookup: its request may reach the server before lookup() returns.
        const size_t before = server.request_count();
        s->lookup();
        // The server keeps counting across the loop, so the waits are relative: one more request
        // for the lookup, two for the heartbeat after it.
        ASSERT_TRUE(settle(before + 1));
        server.queue_reply(reply(200, c.body));
        s->update(static_cast<float>(kHeartbeatInterval));
        ASSERT_TRUE(settle(before + 2));
        EXPECT_EQ(s->state(), c.state);
        EXPECT_EQ(s->net_result(), c.result);
        EXPECT_FALSE(s->heartbeat_in_flight());
    }
}

TEST_F(WebLobbyTest, LeaveSendsOnceAndEndsTheSession) {
    server.queue_reply(reply(200, R"({"tokens": ["tok-L"]})"));
    auto s = make(lan, wan);
    s->lookup();
    ASSERT_TRUE(settle(1));
    // The first call ends the session at once, before its request is answered. The second returns
    // false and sends nothing.
    EXPECT_TRUE(s->leave());
    EXPECT_FALSE(s->leave());
    EXPECT_EQ(s->state(), kAsyncCancelled);
    EXPECT_EQ(s->net_result(), (NetResult{0x20000e, -5}));
    // The leave request still has to travel although the session is already final; the client
    // carries it on.
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(server.request_count(), 2u);
    HttpRecordedRequest q = server.requests().at(1);
    EXPECT_EQ(q.path, "/svc/sessions/leave");
    EXPECT_EQ(parse(q.body)["session_token"].asString(), "tok-L");
    // Three intervals would be due, but a final session sends no more heartbeats.
    s->update(static_cast<float>(kHeartbeatInterval) * 3);  // no heartbeat after leaving
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(WebLobbyTest, WithoutAClientCallsFailAtOnce) {
    // The fixture still holds the client, yet the calls go through the shared instance, so they
    // find none and fail without waiting for an update.
    WebServiceClient::set_instance(nullptr);
    auto s = make(lan, wan);
    s->lookup();
    EXPECT_EQ(s->state(), kAsyncFailed);
    EXPECT_EQ(s->net_result(), (NetResult{0x10003, 0}));
    // create returns a job even here; the failure is told by its state and not by a null pointer.
    std::unique_ptr<WebJob> job(WebJob::create("x", ""));
    EXPECT_EQ(job->state(), kAsyncFailed);
}

TEST_F(WebLobbyTest, FindChoosesTheLanAddressBehindOnePublicAddress) {
    // Three entries, of which one can be chosen: the first carries our own identity, the second
    // has a number where the identity text belongs, and the third is a usable peer. PUBLIC is
    // replaced by the address of the case under test.
    const std::string entries = R"({"entries": [
        {"payload_block": {"payload": {"identity": "host-1", "local_address": "10.0.0.1:1", "public_address": "81.2.3.4:1"}},
         "pair": {"pair_first": "self"}},
        {"payload_block": {"payload": {"identity": 7}}, "pair": {"pair_first": "broken"}},
        {"payload_block": {"payload": {"identity": "peer-2", "local_address": "192.168.1.9:4100",
         "public_address": "PUBLIC"}}, "pair": {"pair_first": "peer-first"}}]})";
    struct Case {
        const char* peer_public;
        const char* chosen;
    } cases[] = {
        {"81.2.3.4:6000", "192.168.1.9:4100"},  // same public address as ours (ports differ)
        {"82.1.1.1:6000", "82.1.1.1:6000"},
    };
    for (const Case& c : cases) {
        std::string body = entries;
        // The search is case-sensitive, so it finds the placeholder and not the public_address
        // keys; 6 is the length of the placeholder.
        body.replace(body.find("PUBLIC"), 6, c.peer_public);
        server.queue_reply(reply(200, body));
        auto s = make(lan, wan);
        s->find();
        ASSERT_TRUE(finish(*s));
        EXPECT_EQ(s->state(), kAsyncSucceeded);
        EXPECT_STREQ(s->peer_identity(), "peer-2");
        EXPECT_STREQ(s->peer_pair_first(), "peer-first");
        // The text comes as a counted name, which is released after the comparison.
        NameHandle* text = NetAddress::to_string(s->peer_address());
        EXPECT_STREQ(text->c_str(), c.chosen);
        name_release(text);
    }
}

}  // namespace
