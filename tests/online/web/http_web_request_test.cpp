// The web-request layer over real HTTP on loopback, and match-sharing requests travelling through it.
#include "online/web/http_web_request.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>

#include "game/data/sharing/shared_requests.h"
#include "host/testing/http_server.h"
#include "host/thread/thread.h"
#include "online/service_request.h"
#include "online/web/service_messages.h"

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

namespace {

// Passed wherever a test below needs a connection. The account number 77 in the sign-in test is
// read from the scripted reply, not from here.
const WebConnection kConnection{77, 0xC0000, 5};

// Runs a real client against a scripted loopback server. Request objects are not handed the layer,
// yet their traffic is expected at this server and their failure in layer.last_failure(), so the
// layer member has to be in place before a request is submitted.
class HttpWebLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here skips the test body, but gtest still calls TearDown, so stop() can meet a
        // client that was not started.
        ASSERT_TRUE(server.ok());
        client.start();
    }
    // TearDown runs before the members are destroyed, so the client stops while the layer and the
    // server still exist.
    void TearDown() override { client.stop(); }

    static HttpScriptedReply reply(int32_t status, std::string body) {
        HttpScriptedReply r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }
    // Updates the request until it finished (at most 5 s).
    static bool drive(ServiceJsonRequest& r) {
        // True means finished, not succeeded: a 404 ends the loop as well, so callers check
        // state() afterwards. The bound is 2500 sleeps of 2 ms.
        for (int i = 0; i < 2500; ++i) {
            if (r.update(0.0f)) return true;
            host::sleep_ms(2);
        }
        return false;
    }

    // The order matters: the layer's initializer uses client and server, so both must be declared
    // above it, and the layer is destroyed before them.
    LoopbackHttpServer server;
    HttpClient client;
    HttpWebRequestLayer layer{client, server.url("/api")};
};

TEST_F(HttpWebLayerTest, SubmitKindsBecomeMethodsPathsAndBodies) {
    // An empty body_kind stands for application/json. A null content_type means that the header
    // must be absent and the body is not compared, as for kQuery, whose text goes into the path
    // after '?'.
    struct Case {
        WebSubmitKind kind;
        const char* text;
        const char* body_kind;
        const char* method;
        const char* path;
        const char* content_type;
    } cases[] = {
        {WebSubmitKind::kPlain, R"({"a":1})", "", "POST", "/api/things", "application/json"},
        {WebSubmitKind::kTyped, R"({"b":2})", "text/x-kind", "POST", "/api/things", "text/x-kind"},
        {WebSubmitKind::kQuery, "x=1&y=2", "", "GET", "/api/things?x=1&y=2", nullptr},
        {WebSubmitKind::kAlternate, R"({"c":3})", "", "PUT", "/api/things", "application/json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // The method is part of the reply, so a text left over from an earlier round cannot pass
        // for this one.
        server.queue_reply(reply(200, std::string("reply of ") + c.method));
        WebSubmission s;
        s.kind = c.kind;
        s.path = "things";
        s.text = c.text;
        s.body_kind = c.body_kind;
        uint64_t h = layer.submit(kConnection, s);
        ASSERT_NE(h, 0u);
        std::string text;
        int32_t state = kWebStateRunning;
        // Any state but running ends the loop, so a failed request shows at once in the check
        // below instead of using up the wait.
        for (int i = 0; i < 2500 && state == kWebStateRunning; ++i, host::sleep_ms(2)) state = layer.poll(h, &text);
        EXPECT_EQ(state, kWebStateDone);
        EXPECT_EQ(text, std::string("reply of ") + c.method);
        // The server's list grows over the rounds; the last entry belongs to this one.
        auto q = server.requests().back();
        EXPECT_EQ(q.method, c.method);
        EXPECT_EQ(q.path, c.path);
        std::string type;
        EXPECT_EQ(q.header("Content-Type", &type), c.content_type != nullptr);
        if (c.content_type) {
            EXPECT_EQ(type, c.content_type);
            EXPECT_EQ(q.body, c.text);
        }
        EXPECT_EQ(layer.poll(h, &text), kWebStateFailed);  // the handle is forgotten once reported
    }
}

TEST_F(HttpWebLayerTest, MatchSharingUploadAndFormTravelEndToEnd) {
    server.queue_reply(reply(200, R"({"id": 321})"));
    SharedMatchPtr m = make_shared_match();
    SharedMatchUploadRequest up(kConnection);
    SharedMatchUpload u;
    u.title = "title";
    // The upload takes a plain pointer; m keeps the match alive until the end of the test, past
    // the sending.
    u.match = m.get();
    up.upload(u);
    ASSERT_TRUE(drive(up));
    EXPECT_EQ(up.state(), kWebStateDone);
    EXPECT_EQ(up.uploaded_id(), 321);
    auto q = server.requests();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].method, "POST");
    EXPECT_EQ(q[0].path, "/api/matches");
    cJSON* body = cJSON_Parse(q[0].body.c_str());
    ASSERT_NE(body, nullptr);  // the body arrives whole
    cJSON_Delete(body);

    // The zero inside the data shows that the form is sent by length and not cut as a C string.
    const uint8_t bytes[] = {1, 2, 0, 255};
    SharedMatchDataUploadRequest form(kConnection);
    ASSERT_TRUE(form.send_form(bytes, 4, "match.bin"));
    // No reply is queued for the form, so reaching kWebStateDone relies on the server answering
    // with a 2xx when its queue is empty.
    ASSERT_TRUE(drive(form));
    EXPECT_EQ(form.state(), kWebStateDone);
    // q is a copy of the list, so it must be fetched again to include the form.
    q = server.requests();
    ASSERT_EQ(q.size(), 2u);
    std::string type;
    ASSERT_TRUE(q[1].header("Content-Type", &type));
    EXPECT_EQ(type, "multipart/form-data; boundary=----match-share-boundary");
    // The explicit length 4 is needed: built from the literal alone, the string would end at \x00
    // and search for two bytes.
    EXPECT_NE(q[1].body.find(std::string("\x01\x02\x00\xff", 4)), std::string::npos);
}

TEST_F(HttpWebLayerTest, FailuresFailTheRequestAndKeepTheOutcome) {
    server.queue_reply(reply(404, "missing"));
    SharedMatchQueryRequest fetch(kConnection);
    fetch.fetch_match(8);
    ASSERT_TRUE(drive(fetch));
    EXPECT_EQ(fetch.state(), kWebStateFailed);
    // The 404 came with the body "missing", but a failed request exposes no reply text; the status
    // is kept in the layer's last failure.
    EXPECT_STREQ(fetch.reply_text(), "");
    EXPECT_EQ(layer.last_failure(), (NetResult{0x2000a, 404}));
    EXPECT_EQ(server.requests().back().method, "GET");
}

TEST_F(HttpWebLayerTest, SignInTravelsEndToEnd) {
    server.queue_reply(reply(200, R"({"primary":{"text":"welcome","time":100},"marker":3,"account_number":77})"));
    SignInFields f;
    f.platform = "desktop";
    f.user_name = "amy";
    f.ticket = "tk";
    const std::string body = build_sign_in_body(f);
    ServiceJsonRequest request(kConnection);
    WebSubmission s;
    s.kind = WebSubmitKind::kPlain;
    s.path = "signin";
    // s.text points into body, which must therefore stay alive and unchanged while it is
    // submitted.
    s.text = body.c_str();
    request.submit(s);
    ASSERT_TRUE(drive(request));
    ASSERT_EQ(request.state(), kWebStateDone);
    SignInReply r;
    ASSERT_TRUE(read_sign_in_reply(request.reply_text(), &r, 0));
    EXPECT_EQ(r.primary_text, "welcome");
    EXPECT_EQ(r.marker, 3);
    EXPECT_EQ(r.account_number, 77);
    auto q = server.requests();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].path, "/api/signin");
    cJSON* sent = cJSON_Parse(q[0].body.c_str());
    ASSERT_NE(sent, nullptr);
    // The ticket goes out in base64: the two bytes of "tk" become three characters and one '='.
    // The string belongs to the parsed tree, so it is compared before the delete.
    EXPECT_STREQ(cJSON_GetObjectItem(sent, "ticket")->valuestring, "dGs=");
    cJSON_Delete(sent);
}

TEST_F(HttpWebLayerTest, NodeOperationsFetchServicePathsOnly) {
    server.queue_reply(reply(200, "node text that is long"));
    cJSON* entry = cJSON_Parse(R"({"ok":"nodes/7","other":"http://elsewhere/x","num":3,"empty":""})");
    // Room for nine characters and the terminator, which is exactly "node text".
    char out[10];
    WebNodeOperation* op = layer.start_node_operation(kConnection, entry, "ok", out, sizeof(out));
    ASSERT_NE(op, nullptr);
    bool finished = false;
    for (int i = 0; i < 2500 && !finished; ++i, host::sleep_ms(2)) finished = op->poll();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(op->succeeded());
    EXPECT_STREQ(out, "node text");  // cut to the buffer
    // The caller owns the finished operation and deletes it.
    delete op;
    EXPECT_EQ(server.requests().back().path, "/api/nodes/7");
    // An absolute URL, a number, an empty string and a missing key each give no operation, so
    // there is nothing to poll or delete.
    for (const char* key : {"other", "num", "empty", "absent"})
        EXPECT_EQ(layer.start_node_operation(kConnection, entry, key, out, sizeof(out)), nullptr) << key;
    cJSON_Delete(entry);
}

TEST_F(HttpWebLayerTest, ABaseWithoutSlashKeepsPathsOffTheHost) {
    // The base ends right after the port. Joined without a slash, "@elsewhere/p" would turn host
    // and port into user information and make "elsewhere" the host; the layer's own '/' keeps it a
    // path. With no query text set, no '?' is added either.
    HttpWebRequestLayer bare(client, server.url(""));
    server.queue_reply(reply(200, "x"));
    WebSubmission s;
    s.kind = WebSubmitKind::kQuery;
    s.path = "@elsewhere/p";
    uint64_t h = bare.submit(kConnection, s);
    std::string text;
    int32_t state = kWebStateRunning;
    for (int i = 0; i < 2500 && state == kWebStateRunning; ++i, host::sleep_ms(2)) state = bare.poll(h, &text);
    EXPECT_EQ(state, kWebStateDone);
    EXPECT_EQ(server.requests().back().path, "/@elsewhere/p");
}

}  // namespace

// The utility modules' id-list request travels over the same layer.
#include "script/modules/id_list_request.h"

namespace {

// Fills in both ids or none: with room for fewer than two it writes nothing and returns 0,
// otherwise it returns the number written.
struct TwoIds : IdListSource {
    int32_t fill_ids(PlatformId* list, int32_t capacity, const ServiceAddressData&) override {
        if (capacity < 2) return 0;
        list[0] = PlatformId::of(7);
        list[1] = PlatformId::of(9);
        return 2;
    }
};

TEST_F(HttpWebLayerTest, NarrowLayerSendsWithItsHeaderLines) {
    server.queue_reply(reply(200, R"({"ok":true})"));
    // Address and service are declared before the request, which gets a pointer to the service, so
    // they outlive it. The path expected below comes from the service's "presence", not from
    // "friends".
    ServiceAddressData address{"friends"};
    ServiceDescriptor service{"presence"};
    IdListRequest r(address, &service);
    TwoIds ids;
    r.send_ids(ids);
    ASSERT_TRUE(drive(r));
    EXPECT_EQ(r.state(), kWebStateDone);
    EXPECT_STREQ(r.reply_text(), R"({"ok":true})");
    auto q = server.requests().back();
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.path, "/api/presence");
    std::string v;
    EXPECT_TRUE(q.header("Accept", &v));
    EXPECT_EQ(v, "application/json");
    EXPECT_TRUE(q.header("Content-Type", &v));
    EXPECT_EQ(v, "application/json");
    EXPECT_NE(q.body.find("\"plid\""), std::string::npos);
    // The quotes are part of the search: the id 9 must travel as a JSON string, not as a number.
    EXPECT_NE(q.body.find("\"9\""), std::string::npos);
}

}  // namespace
