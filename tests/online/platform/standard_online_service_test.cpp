// The standard online service: identity by platform kind, session tickets from the peer SDK
// stand-in feeding the web sign-in on loopback (transport mode 3), the web profile jobs (mode 2),
// its texts and flags; and the platform helpers.
#include "online/platform/standard_online_service.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "host/gamesdk/peer_sdk.h"
#include "host/testing/http_server.h"
#include "host/testing/peer_sdk_control.h"
#include "host/thread/thread.h"
#include "online/player_service.h"
#include "online/web/http_web_request.h"
#include "platform/text/language.h"
#include "script/binding/transport_mode.h"

namespace {

namespace peer = host::peersdk;
namespace ctl = host::testing;
using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

constexpr peer::Identity kOwnId = 0x1100000000000077ull;

HttpScriptedReply reply(int32_t status, std::string body) {
    HttpScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

PeerEndpoint endpoint_named(const char* name) {
    PeerEndpoint e = PeerEndpoint::none();
    e.kind = 1;
    std::memcpy(e.identity, name, std::strlen(name));
    return e;
}

struct Accessor : ConnectivityAccessor {
    bool signed_on() override { return true; }
    uint64_t user_id() override { return 0xabcdef; }
};

uint64_t first_word(const PlatformIdentity& id) {
    uint64_t v = 0;
    std::memcpy(&v, id.data.data(), sizeof v);
    return v;
}

class StandardServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        http.start();
        folder = ctl::peer_sdk_make_folder();
        sdk = ctl::peer_sdk_open(folder, kOwnId, "tester");
        ASSERT_NE(sdk, nullptr);
        saved_kind = g_platform_kind;
        saved_mode = g_transport_mode;
        g_platform_kind = 1;
        g_transport_mode = 3;
        client = std::make_shared<WebServiceClient>(http, server.url("/svc"));
        WebServiceClient::set_instance(client);
    }
    void TearDown() override {
        service.reset();
        WebServiceClient::set_instance(nullptr);
        client.reset();
        http.stop();
        g_platform_kind = saved_kind;
        g_transport_mode = saved_mode;
        ctl::peer_sdk_close(sdk);
        std::filesystem::remove_all(folder);
    }
    void make(int32_t tag = 0) {
        service = std::make_unique<StandardOnlineService>(nullptr);
        service->set_endpoint(endpoint_named("ann"), tag, 1);
        service->set_enabled(true);
        list.add_service(service.get());
    }
    // Frames of 10 ms, the peer SDK's callbacks run between them, until `done` (at most 5 s).
    bool frames_until(const std::function<bool()>& done) {
        for (int i = 0; i < 2500; ++i) {
            list.update(0.01f);
            peer::run_callbacks();
            if (done()) return true;
            host::sleep_ms(2);
        }
        return false;
    }
    ConnectivityFlags flags() const {
        ConnectivityFlags f = 0;
        service->flags(&f);
        return f;
    }

    LoopbackHttpServer server;
    HttpClient http;
    HttpWebRequestLayer layer{http, server.url("/api")};
    std::shared_ptr<WebServiceClient> client;
    std::string folder;
    ctl::PeerSdkHandle sdk = nullptr;
    uint8_t saved_kind = 0, saved_mode = 0;
    std::unique_ptr<StandardOnlineService> service;
    ServiceList list;
};

TEST_F(StandardServiceTest, TicketFeedsTheWebSignIn) {
    ctl::peer_sdk_set_ticket(sdk, "T1");
    server.queue_reply(reply(200, R"({"display_name": "Dee"})"));
    make(3);
    EXPECT_EQ(*service->name_b(), "tester (3)");
    ASSERT_TRUE(frames_until([&] { return service->is_ready(); }));
    std::string t;
    service->ticket(&t);
    EXPECT_EQ(t, "T1");
    EXPECT_FALSE(service->ticket_wanted);
    EXPECT_NE(service->ticket_request(), nullptr);  // kept: it holds the ticket alive
    EXPECT_EQ(ctl::peer_sdk_live_tickets(sdk), 1);
    EXPECT_EQ(service->reply().display_name, "Dee");
    ASSERT_EQ(server.request_count(), 1u);
    cJSON* body = cJSON_Parse(server.requests()[0].body.c_str());
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItem(body, "ticket")->valuestring, "VDE=");  // Base64 of "T1"
    EXPECT_STREQ(cJSON_GetObjectItem(body, "user_id")->valuestring, "7700000000000011");
    cJSON_Delete(body);

    // Dropping the ticket cancels it with the SDK.
    service->drop_ticket();
    EXPECT_EQ(ctl::peer_sdk_live_tickets(sdk), 0);
    service->ticket(&t);
    EXPECT_TRUE(t.empty());
}

TEST_F(StandardServiceTest, SignedOffEveryTicketFailsAndTheFourthIsKept) {
    ctl::peer_sdk_set_signed_on(sdk, false);
    make();
    for (int i = 0; i < 30; ++i) {
        list.update(0.01f);
        peer::run_callbacks();
    }
    EXPECT_EQ(service->attempts, 4);
    EXPECT_EQ(service->last_error(), (NetResult{0x20002, 0}));
    EXPECT_EQ(service->ticket_request(), nullptr);
    EXPECT_FALSE(service->work_pending());
    EXPECT_EQ(ctl::peer_sdk_ticket_requests(sdk), 0);
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(flags(), 0x801u | 0x1cu);

    service->check_signed_on();
    EXPECT_EQ(*service->status(), (NetResult{0x20002, 0}));
    EXPECT_EQ(service->last_error(), (NetResult{0x20002, 700}));

    // Only a reset asks again.
    service->reset_attempts();
    list.update(0.01f);
    EXPECT_NE(service->ticket_request(), nullptr);
}

TEST_F(StandardServiceTest, IdentityByPlatformKind) {
    g_local_default_identity = PlatformIdentity{};
    g_local_default_identity.data[0] = 9;
    Accessor accessor;
    g_connectivity_accessor = &accessor;
    const struct {
        uint8_t kind;
        bool loaded;
        uint64_t identity;
        uint8_t identity_kind;
        const char* name;
        NetResult error;
    } cases[] = {
        {1, true, kOwnId, 1, "tester", {}},
        {1, false, 0, 0, "", {0x20002, 0}},
        {2, true, 0xabcdef, 1, "", {}},
        {0, true, 9, 0, "ann", {}},
        {3, true, 0, 0, "", {}},
    };
    for (const auto& c : cases) {
        g_platform_kind = c.kind;
        ctl::peer_sdk_select(c.loaded ? sdk : nullptr);
        StandardOnlineService s(nullptr);
        s.set_endpoint(endpoint_named("ann"), 0, 2);
        EXPECT_EQ(first_word(*s.identity()), c.identity) << int(c.kind);
        EXPECT_EQ(s.identity()->kind, c.identity_kind) << int(c.kind);
        EXPECT_EQ(*s.name_b(), c.name) << int(c.kind);
        EXPECT_EQ(s.last_error(), c.error) << int(c.kind);
        EXPECT_TRUE(s.active);
        EXPECT_EQ(s.endpoint_tag, 0);
        EXPECT_EQ(*s.id(), 2);
    }
    ctl::peer_sdk_select(sdk);
    g_connectivity_accessor = nullptr;
}

TEST_F(StandardServiceTest, ProfileIsFetchedCreatedWhenMissingThenFetchedAgain) {
    g_transport_mode = 2;
    server.queue_reply(reply(200, R"({"error_code": 11})"));
    server.queue_reply(reply(200, "{}"));
    server.queue_reply(reply(200, R"({"text": "first", "detail_block": {"detail": "dd"}})"));
    service = std::make_unique<StandardOnlineService>(nullptr);
    service->set_text("Ann Lee");
    service->set_endpoint(endpoint_named("ann"), 1, 1);  // starts the first fetch
    ASSERT_NE(service->fetch_job(), nullptr);
    service->set_enabled(true);
    EXPECT_EQ(flags(), 0x801u | 24u);
    EXPECT_TRUE(service->query_g());
    bool done = false;
    for (int i = 0; i < 2500 && !done; ++i) {
        service->frame_update(0.01f);
        done = service->profile().reply_received;
        host::sleep_ms(2);
    }
    ASSERT_TRUE(done);
    EXPECT_FALSE(service->query_g());
    EXPECT_EQ(*service->status(), NetResult{});
    EXPECT_STREQ(service->profile().reply_text_a, "first");
    EXPECT_STREQ(service->profile().reply_text_d, "dd");
    EXPECT_EQ(flags(), 0x181fu);
    auto q = server.requests();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].path, "/svc/jobs/start");
    EXPECT_EQ(q[1].path, "/svc/jobs/fallback");
    EXPECT_EQ(q[2].path, "/svc/jobs/start");
    for (size_t i : {0u, 2u}) {
        cJSON* body = cJSON_Parse(q[i].body.c_str());
        ASSERT_NE(body, nullptr);
        EXPECT_STREQ(cJSON_GetObjectItem(body, "formatted_name")->valuestring, "player:Ann_Lee");
        EXPECT_STREQ(cJSON_GetObjectItem(body, "caller_text")->valuestring, "profile:Ann Lee");
        cJSON_Delete(body);
    }
    cJSON* fallback = cJSON_Parse(q[1].body.c_str());
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItem(fallback, "extra_text")->valuestring, "Ann Lee");
    cJSON_Delete(fallback);
}

TEST_F(StandardServiceTest, OtherProfileFailureStops) {
    g_transport_mode = 2;
    server.queue_reply(reply(500, ""));
    service = std::make_unique<StandardOnlineService>(nullptr);
    service->set_endpoint(endpoint_named("ann"), 1, 1);
    for (int i = 0; i < 2500 && service->fetch_job(); ++i) {
        service->frame_update(0.01f);
        host::sleep_ms(2);
    }
    EXPECT_EQ(service->fetch_job(), nullptr);
    EXPECT_EQ(service->create_job(), nullptr);
    EXPECT_EQ(*service->status(), (NetResult{0x10003, 500}));
    host::sleep_ms(20);
    EXPECT_EQ(server.request_count(), 1u);
}

TEST(StandardServiceTextTest, TextsAreCutAtWholeCharacters) {
    std::string accents;
    for (int i = 0; i < 60; ++i) accents += "\xc3\xa9";  // 120 bytes of two-byte characters
    const struct {
        std::string text;
        size_t reply_len, name_len;
        std::string name_start;
    } cases[] = {
        {std::string(120, 'a'), 99, 79, "aaa"},
        {accents, 98, 78, "\xc3\xa9"},
        {"a b  c", 6, 6, "a_b__c"},
    };
    for (const auto& c : cases) {
        StandardOnlineService s(nullptr);
        s.set_text(c.text);
        EXPECT_EQ(std::strlen(s.profile().reply_text_d), c.reply_len);
        EXPECT_EQ(std::strlen(s.profile().caller_name), c.name_len);
        EXPECT_EQ(std::string(s.profile().caller_name).rfind(c.name_start, 0), 0u);
        EXPECT_EQ(std::string(s.profile().caller_text).rfind("profile:", 0), 0u);
        EXPECT_LE(std::strlen(s.profile().caller_text), 255u);
    }
    StandardOnlineService s(nullptr);
    s.set_text(std::string(400, 'x'));
    EXPECT_EQ(std::strlen(s.profile().caller_text), 255u);
}

TEST(StandardServiceFlagsTest, DisabledAlwaysHasBitFive) {
    const uint8_t saved = g_transport_mode;
    for (uint8_t mode : {0, 1, 2, 3}) {
        g_transport_mode = mode;
        StandardOnlineService s(nullptr);
        ConnectivityFlags f = 0;
        s.flags(&f);
        EXPECT_TRUE(f & 0x20u) << int(mode);
        EXPECT_FALSE(s.query_h());
        s.set_enabled(true);
        s.flags(&f);
        EXPECT_FALSE(f & 0x20u) << int(mode);
        if (mode == 0) {
            EXPECT_EQ(f, 0x181fu);
        }
        if (mode == 1) {
            EXPECT_EQ(f, 0x801u);
        }
    }
    g_transport_mode = saved;
}

TEST(PlatformHelperTest, KindChoosesTheHelper) {
    const uint8_t saved = g_platform_kind;
    int context = 0;
    g_platform_kind = 1;
    auto one = PlatformHelper::create(77, &context);
    EXPECT_EQ(one->count(), 1);
    EXPECT_EQ(one->value_at(0), 77u);
    EXPECT_FALSE(one->add(1, nullptr));

    g_platform_kind = 4;
    auto list = PlatformHelper::create(5, &context);
    for (uint64_t v = 6; v < 13; ++v) EXPECT_TRUE(list->add(v, &context));
    EXPECT_FALSE(list->add(99, &context));  // eight at most
    EXPECT_EQ(list->count(), 8);
    EXPECT_EQ(list->value_at(0), 5u);
    EXPECT_EQ(list->value_at(7), 12u);
    EXPECT_EQ(list->value_at(8), 0u);

    g_platform_kind = 0;
    auto none = PlatformHelper::create(5, &context);
    EXPECT_EQ(none->count(), 0);
    EXPECT_FALSE(none->add(1, nullptr));
    g_platform_kind = saved;
}

}  // namespace
