// The task-queue platform's online service on the SDK stand-in: silent and interactive sign-in,
// the bounded restart of failed sign-ins, cancellation, the user text, connectivity changes of
// the player's endpoint and the release of every platform handle.
#include "online/platform/task_queue_online_service.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/testing/gamesdk_control.h"
#include "host/testing/http_server.h"
#include "host/thread/thread.h"
#include "online/player_service.h"
#include "online/web/http_web_request.h"
#include "online/platform/platform_users.h"
#include "online/platform/standard_online_service.h"
#include "platform/text/language.h"

namespace {

namespace sdk = host::gamesdk;
namespace ctl = host::testing;

struct Accessor : ConnectivityAccessor {
    bool signed_on() override { return on; }
    uint64_t user_id() override { return 42; }
    bool on = true;
};

struct Owner : OnlineServiceOwner {
    void on_platform_sign_in(void* user, const PeerEndpoint& e) override {
        users.push_back(sdk::user_id_of(static_cast<sdk::UserHandle>(user)));
        endpoints.push_back(e);
    }
    std::vector<sdk::UserId> users;
    std::vector<PeerEndpoint> endpoints;
};

PeerEndpoint player_endpoint(const char* name) {
    PeerEndpoint e = PeerEndpoint::none();
    e.kind = 1;
    std::memcpy(e.identity, name, std::strlen(name));
    return e;
}

class TaskQueueServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctl::gamesdk_reset();
        ctl::gamesdk_add_user(42, "Ann");
        ctl::gamesdk_set_add_user(42);
        g_connectivity_accessor = &accessor;
        saved_kind_ = g_platform_kind;
        g_platform_kind = kTaskQueuePlatformKind;
        OnlineService* made = OnlineService::create(nullptr, &owner, {});
        service.reset(dynamic_cast<TaskQueueOnlineService*>(made));
        ASSERT_NE(service, nullptr);
        service->set_endpoint(player_endpoint("ann"), 1, 5);
    }
    void TearDown() override {
        service.reset();
        g_platform_kind = saved_kind_;
        g_connectivity_accessor = nullptr;
        ctl::gamesdk_reset();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) service->frame_update(0.016f);
    }
    ConnectivityFlags flags() const {
        ConnectivityFlags f = 0;
        service->flags(&f);
        return f;
    }

    Accessor accessor;
    Owner owner;
    std::unique_ptr<TaskQueueOnlineService> service;
    uint8_t saved_kind_ = 0;
};

TEST_F(TaskQueueServiceTest, SilentSignInHoldsTheUserAndFetchesItsText) {
    EXPECT_EQ(flags(), kConnectivityOnline);
    service->start_sign_in_silent(true);
    EXPECT_EQ(ctl::gamesdk_last_add_user_options(), 2u);
    frames(6);
    ASSERT_FALSE(service->signing_in());
    EXPECT_FALSE(service->fetching_text());
    EXPECT_EQ(service->task_result, NetResult{});
    EXPECT_EQ(sdk::user_id_of(service->user()), 42u);
    EXPECT_NE(service->context(), nullptr);
    EXPECT_EQ(service->identity()->kind, 1);
    uint64_t id = 0;
    std::memcpy(&id, service->identity()->data.data(), sizeof id);
    EXPECT_EQ(id, 42u);
    EXPECT_EQ(service->user_text_reply().primary_text, "Ann");
    EXPECT_EQ(*service->user_name(), "ann");
    Id16 guid;
    service->guid(&guid);
    uint64_t first = 0, second = 1;
    std::memcpy(&first, guid.bytes, 8);
    std::memcpy(&second, guid.bytes + 8, 8);
    EXPECT_EQ(first, service->user_value);
    EXPECT_EQ(second, 0u);
    ASSERT_EQ(owner.users, std::vector<sdk::UserId>{42});
    EXPECT_EQ(owner.endpoints[0].value, service->user_value);
    // Signed in with the user's text: an interactive start has nothing to ask.
    service->start_sign_in_interactive();
    EXPECT_FALSE(service->signing_in());

    // Every platform handle goes with the service.
    service.reset();
    const ctl::GamesdkCounts c = ctl::gamesdk_counts();
    EXPECT_EQ(c.open_user_handles, 0);
    EXPECT_EQ(c.open_queues, 0);
    EXPECT_EQ(c.open_operation_handles, 0);
}

TEST_F(TaskQueueServiceTest, StartsChooseTheirOptions) {
    const struct {
        bool interactive, silent;
        uint32_t options;
    } cases[] = {{false, true, 2}, {false, false, 6}, {true, false, 4}};
    for (const auto& c : cases) {
        service->clear();
        service->set_endpoint(player_endpoint("ann"), 1, 5);
        service->set_options(c.interactive, c.silent);
        EXPECT_TRUE(service->signing_in());
        EXPECT_EQ(ctl::gamesdk_last_add_user_options(), c.options) << c.interactive << c.silent;
        service->set_options(!c.interactive, c.silent);  // one task at a time
        EXPECT_EQ(ctl::gamesdk_last_add_user_options(), c.options);
    }
}

TEST_F(TaskQueueServiceTest, FailedSignInRestartsThreeTimesAtMost) {
    ctl::gamesdk_set_completion_result(sdk::AsyncKind::kAddUser, host::kErrorFail);
    service->start_sign_in_silent(true);
    frames(40);
    EXPECT_FALSE(service->signing_in());
    EXPECT_EQ(service->sign_in_restarts(), kSignInRestartLimit);
    EXPECT_EQ(service->task_result, (NetResult{kNetPlatformCallFailed, host::kErrorFail}));
    EXPECT_TRUE(owner.users.empty());
    // A start of the script's own counts afresh.
    ctl::gamesdk_set_completion_result(sdk::AsyncKind::kAddUser, host::kOk);
    service->start_sign_in_silent(true);
    frames(6);
    EXPECT_EQ(owner.users.size(), 1u);
    EXPECT_EQ(service->sign_in_restarts(), 0);
}

TEST_F(TaskQueueServiceTest, AbortedSignInIsCancelledNotRetried) {
    ctl::gamesdk_set_completion_result(sdk::AsyncKind::kAddUser, host::kErrorAbort);
    service->start_sign_in_silent(false);
    frames(10);
    EXPECT_FALSE(service->signing_in());
    EXPECT_EQ(service->task_result, kPlatformCancelledResult);
    EXPECT_EQ(service->sign_in_restarts(), 0);
    EXPECT_EQ(service->identity()->kind, 0);
}

TEST_F(TaskQueueServiceTest, ConnectivityOfTheOwnEndpointOnly) {
    service->start_sign_in_silent(true);
    frames(6);
    ASSERT_EQ(service->identity()->kind, 1);
    EXPECT_EQ(flags(), kConnectivityOnline);

    // Losing the connection: the watcher reports offline, the identity is dropped.
    accessor.on = false;
    frames(1);
    EXPECT_EQ(flags(), kConnectivityOffline);
    EXPECT_EQ(service->identity()->kind, 0);
    EXPECT_TRUE(service->query_g());
    EXPECT_FALSE(service->query_a());

    // Back online: flags and an identity from the endpoint come back.
    accessor.on = true;
    frames(1);
    EXPECT_EQ(flags(), kConnectivityOnline);
    EXPECT_EQ(service->identity()->kind, 1);

    // The endpoint moves: the watcher's reports are now of another endpoint and change nothing.
    service->on_endpoint_changed(player_endpoint("bob"));
    accessor.on = false;
    frames(2);
    EXPECT_EQ(flags(), kConnectivityOnline);
}

TEST_F(TaskQueueServiceTest, FailedUserTextIsDroppedAfterFourTries) {
    ctl::gamesdk_set_completion_result(sdk::AsyncKind::kPlatformOperation, host::kErrorFail);
    service->start_sign_in_silent(true);
    frames(30);
    EXPECT_FALSE(service->signing_in());
    EXPECT_FALSE(service->fetching_text());
    EXPECT_EQ(owner.users.size(), 1u);
    EXPECT_TRUE(service->user_text_reply().primary_text.empty());
    EXPECT_EQ(ctl::gamesdk_counts().open_operation_handles, 0);
}

TEST_F(TaskQueueServiceTest, AdoptedUserSkipsTheTextFetch) {
    service->start_sign_in_silent(true);
    frames(6);
    TaskQueueOnlineService second(nullptr, nullptr, &owner);
    second.set_endpoint(player_endpoint("ann2"), 2, 6);
    second.adopt_user(kSignInAllowGuests, *service);
    second.frame_update(0);
    EXPECT_FALSE(second.signing_in());
    EXPECT_FALSE(second.fetching_text());
    EXPECT_EQ(sdk::user_id_of(second.user()), 42u);
    EXPECT_EQ(owner.users.size(), 2u);
}

TEST_F(TaskQueueServiceTest, WebSignInRunsOnTopWithTheUserText) {
    host::testing::LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpClient http;
    http.start();
    HttpWebRequestLayer layer{http, server.url("/api")};
    host::testing::HttpScriptedReply ok;
    ok.status = 200;
    ok.body = R"({"display_name": "Ann on the web"})";
    server.queue_reply(ok);
    ServiceList list;
    list.add_service(service.get());
    service->set_enabled(true);
    service->start_sign_in_silent(true);
    bool ready = false;
    for (int i = 0; i < 2500 && !ready; ++i) {
        list.update(0.01f);
        ready = service->is_ready();
        host::sleep_ms(2);
    }
    ASSERT_TRUE(ready);
    EXPECT_EQ(service->reply().display_name, "Ann on the web");
    ASSERT_EQ(server.request_count(), 1u);
    cJSON* body = cJSON_Parse(server.requests()[0].body.c_str());
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItem(body, "ticket")->valuestring, "QW5u");  // Base64 of "Ann"
    const std::string user_id = cJSON_GetObjectItem(body, "user_id")->valuestring;
    EXPECT_EQ(user_id.substr(0, 16), "2a00000000000000");  // user 42, little-endian
    cJSON_Delete(body);
    http.stop();
}

// The context the service is made with names the user the SDK's service context is created for.
struct RecordingContext final : PlatformServiceContext {
    sdk::UserHandle context_user(sdk::UserHandle signed_in) const override {
        asked.push_back(sdk::user_id_of(signed_in));
        return give_none ? nullptr : signed_in;
    }
    mutable std::vector<sdk::UserId> asked;
    bool give_none = false;
};

TEST_F(TaskQueueServiceTest, ServiceContextIsCreatedForTheUserTheGivenContextNames) {
    for (bool give_none : {false, true}) {
        RecordingContext context;
        context.give_none = give_none;
        service.reset(new TaskQueueOnlineService(nullptr, &context, &owner));
        service->set_endpoint(player_endpoint("ann"), 1, 5);
        EXPECT_EQ(service->service_context(), &context);
        service->start_sign_in_silent(true);
        frames(6);
        ASSERT_FALSE(service->signing_in());
        EXPECT_EQ(context.asked, std::vector<sdk::UserId>{42});
        EXPECT_EQ(sdk::user_id_of(service->user()), 42u) << "signed in either way";
        EXPECT_EQ(service->context() != nullptr, !give_none);
        EXPECT_EQ(ctl::gamesdk_open_service_contexts(), give_none ? 0 : 1);
        service.reset();
        EXPECT_EQ(ctl::gamesdk_open_service_contexts(), 0);
    }
}

TEST(OnlineServiceCreateTest, PlatformKindChoosesTheImplementation) {
    const uint8_t saved = g_platform_kind;
    ctl::gamesdk_reset();
    for (uint8_t kind : {0, 1, 2, 4}) {
        g_platform_kind = kind;
        std::unique_ptr<OnlineService> s(OnlineService::create(nullptr, nullptr, {}));
        EXPECT_EQ(dynamic_cast<TaskQueueOnlineService*>(s.get()) != nullptr, kind == 4) << int(kind);
        EXPECT_EQ(dynamic_cast<StandardOnlineService*>(s.get()) != nullptr, kind != 4) << int(kind);
    }
    g_platform_kind = saved;
    ctl::gamesdk_reset();
}

}  // namespace
