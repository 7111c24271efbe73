// The id-list request against a fake web layer.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "online/web/fake_web_request.h"
#include "online/web/id_list_source_script.h"
#include "online/web/service_request_script.h"
#include "script/binding/peer_endpoint.h"
#include "script/binding/transport_mode.h"
#include "script/modules/id_list_request.h"
#include "script/modules/id_list_request_script.h"
#include "tests/support/script_fixture.h"

namespace {

// Keeps every body but only the latest headers and service name. Handles start at 41, because the
// body is stored before the count is added to 40, so the first send already returns a non-zero
// handle.
struct FakeWeb : WebLayer {
    std::vector<std::string> bodies;
    std::string header_a, header_b, service;
    uint64_t send(const ServiceAddressData&, const ServiceDescriptor& s, const char* body, const char* a,
                  const char* b) override {
        bodies.emplace_back(body);
        header_a = a;
        header_b = b;
        service = s.name;
        return 40 + bodies.size();
    }
};

struct Source : IdListSource {
    std::vector<PlatformId> ids;
    int32_t fill_ids(PlatformId* list, int32_t capacity, const ServiceAddressData&) override {
        int32_t n = 0;
        for (const PlatformId& id : ids) {
            // The check comes before the write, so a full list, or one with a capacity of 0, is
            // never written past its end. The return value is the number of ids written.
            if (n == capacity) break;
            list[n++] = id;
        }
        return n;
    }
};

// Returns the strings of the "plid" array in order. An unparsable body also returns an empty list,
// but only after the failed expectation is recorded, so it cannot pass for an empty post.
std::vector<std::string> posted(const std::string& body) {
    std::vector<std::string> out;
    cJSON* root = cJSON_Parse(body.c_str());
    EXPECT_NE(root, nullptr) << body;
    if (!root) return out;
    cJSON* array = cJSON_GetObjectItemCaseSensitive(root, "plid");
    EXPECT_TRUE(cJSON_IsArray(array)) << body;
    cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array) out.emplace_back(cJSON_GetStringValue(item));
    // The strings were copied into out, so the tree can be freed before returning.
    cJSON_Delete(root);
    return out;
}

class IdListRequestTest : public testing::Test {
protected:
    void SetUp() override {
        g_web_layer = &web;
        // The mode is a global that outlives the test; the saved value is put back in TearDown so
        // that one test's mode does not reach the next.
        saved_mode = g_transport_mode;
    }
    void TearDown() override {
        g_web_layer = nullptr;
        g_transport_mode = saved_mode;
    }
    FakeWeb web;
    uint8_t saved_mode = 0;
    ServiceAddressData address{"friends"};
    ServiceDescriptor service{"presence"};
};

TEST_F(IdListRequestTest, FormatsByTransportModeAndFlag) {
    Source source;
    // The second id is built with a false flag and is posted as "0" in both modes; its 255 never
    // appears. Mode 4 writes a prefix and 16 hex digits, mode 1 plain decimal: 0x1234567890 is
    // 78187493520.
    source.ids = {PlatformId::of(7), PlatformId::of(255, false), PlatformId::of(0x1234567890ull)};
    g_transport_mode = 4;
    IdListRequest a(address, &service);
    a.send_ids(source);
    g_transport_mode = 1;
    IdListRequest b(address, &service);
    b.send_ids(source);
    ASSERT_EQ(web.bodies.size(), 2u);
    EXPECT_EQ(posted(web.bodies[0]),
              (std::vector<std::string>{"xu-0000000000000007", "0", "xu-0000001234567890"}));
    EXPECT_EQ(posted(web.bodies[1]), (std::vector<std::string>{"7", "0", "78187493520"}));
    EXPECT_TRUE(b.pending());
    // b made the second send, so its handle is 40 + 2.
    EXPECT_EQ(b.request_handle(), 42u);
    EXPECT_EQ(web.service, "presence");
    EXPECT_EQ(web.header_a, "Content-Type: application/json");
}

TEST_F(IdListRequestTest, EmptyAndFullLists) {
    Source none;
    IdListRequest empty(address, &service);
    // A source with no ids still posts a body, holding an empty array, and the request becomes
    // pending like any other.
    empty.send_ids(none);
    ASSERT_EQ(web.bodies.size(), 1u);
    EXPECT_TRUE(posted(web.bodies[0]).empty());
    EXPECT_TRUE(empty.pending());

    Source many;
    // The source offers 100 ids more than fit. It stops at the capacity it is given, so the ids
    // 1000 to 2999 are posted in order and the rest are left out.
    for (uint64_t i = 0; i < 2100; ++i) many.ids.push_back(PlatformId::of(1000 + i));
    g_transport_mode = 0;
    IdListRequest full(address, &service);
    full.send_ids(many);
    const std::vector<std::string> texts = posted(web.bodies.back());
    ASSERT_EQ(texts.size(), 2000u) << "at most 2,000 ids";
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(texts[i], std::to_string(1000 + i)) << i;
}

// Both faces of the web layer on one handle space, as the HTTP layer has them: a send is
// recorded and answered like a submission.
struct PolledWeb : FakeWebRequestLayer, WebLayer {
    std::vector<std::string> bodies;
    std::vector<std::string> services;
    uint64_t send(const ServiceAddressData&, const ServiceDescriptor& s, const char* body, const char*,
                  const char*) override {
        bodies.emplace_back(body);
        services.emplace_back(s.name);
        // Forwarding to submit takes the handle from the same space that polling uses, so a
        // request sent through one base can be finished by a reply queued on the other.
        return submit({}, WebSubmission{WebSubmitKind::kPlain, s.name, body});
    }
};

class IdListScriptTest : public ScriptFixture {
protected:
    void SetUp() override {
        // The base set-up runs first because the Lua state is needed below to push the source.
        ScriptFixture::SetUp();
        saved_mode = g_transport_mode;
        g_transport_mode = 0;
        source.ids = {PlatformId::of(31), PlatformId::of(9, false)};
        LuaBinding::push_object(L, &g_id_list_source_class.descriptor, &source);
        lua_setglobal(L, "source");
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        // Repeated here because a failed ASSERT leaves a test at once and skips the reset at its
        // end.
        g_web_layer = nullptr;
        g_transport_mode = saved_mode;
    }
    Source source;
    uint8_t saved_mode = 0;
};

TEST_F(IdListScriptTest, RequestSendsAndIsPolledToDone) {
    PolledWeb web;
    // The reply is queued before the send, so a single update is enough to reach the done state.
    web.queue_reply("{}");
    g_web_layer = &web;
    // Both optional arguments are nil, and the request then goes to the default service path
    // checked below.
    run("r = IdListRequest(PeerEndpoint(), nil, nil) r:send(source)");
    ASSERT_EQ(web.bodies.size(), 1u);
    EXPECT_EQ(posted(web.bodies[0]), (std::vector<std::string>{"31", "0"}));
    EXPECT_EQ(web.services[0], id_list::kServicePath);
    EXPECT_TRUE(truth("r:pending()"));
    EXPECT_TRUE(truth("r:update(0.1)"));
    EXPECT_EQ(number("r:state()"), kWebStateDone);
    run("r:release()");
    EXPECT_FALSE(truth("r:pending()"));
    EXPECT_NE(run_error("IdListRequest(PeerEndpoint(), nil, nil):send(PeerEndpoint())").find("IdListSource"),
              std::string::npos);
    // The layer is a local of this test, so the global pointer must not outlive it.
    g_web_layer = nullptr;
}

TEST_F(IdListScriptTest, ASendNoLayerTakesFailsAtOnce) {
    // This test installs no layer, so nothing accepts the send. The first update must report the
    // request as finished and failed, so that a polling script does not wait for ever.
    run("r = IdListRequest(PeerEndpoint(), nil, nil) r:send(source)");
    EXPECT_TRUE(truth("r:update(0.1)"));
    EXPECT_EQ(number("r:state()"), kWebStateFailed);
}

TEST_F(IdListScriptTest, PairTaskFinishesAndHandsItsTokenOver) {
    IdListRequest request(WebConnection{});
    // A token of 5 differs from the new task's 0, so matches is false until apply_to overwrites it
    // with 0.
    request.set_token(5);
    LuaBinding::push_object(L, &g_id_list_request_class.descriptor, &request);
    lua_setglobal(L, "request");
    run("t = ServicePairTask(source, PeerEndpoint())");
    EXPECT_FALSE(truth("t:matches(request)"));
    run("t:apply_to(request)");
    EXPECT_EQ(request.token(), 0u) << "the task's token, 0 after construction";
    EXPECT_TRUE(truth("t:matches(request)"));
    EXPECT_TRUE(truth("t:update(0.5) and t:update(0.5)")) << "finished at the first poll and stays so";
    EXPECT_NE(run_error("ServicePairTask(PeerEndpoint(), PeerEndpoint())").find("IdListSource"), std::string::npos);
    EXPECT_NE(run_error("ServicePairTask(source, source)").find("PeerEndpoint"), std::string::npos);
}

TEST(ServicePairTask, FailsWithoutItsSourceOrContext) {
    // An endpoint made by none() still counts as a context: only a null pointer makes the task
    // fail.
    PeerEndpoint context = PeerEndpoint::none();
    Source source;
    struct Case {
        IdListSource* source;
        const void* context;
        int32_t state;
    } cases[] = {{&source, &context, ServicePairTask::kDone}, {nullptr, &context, ServicePairTask::kFailed},
                 {&source, nullptr, ServicePairTask::kFailed}};
    for (const Case& c : cases) {
        ServicePairTask t(c.source, c.context);
        EXPECT_EQ(t.state(), ServicePairTask::kStarted);
        // update returns true in the failed cases too. It means finished, not succeeded, so a
        // caller has to read the state to tell them apart.
        EXPECT_TRUE(t.update(0.0f));
        EXPECT_EQ(t.state(), c.state);
        // reset returns a finished task to its started state, whether it was done or failed.
        t.reset();
        EXPECT_EQ(t.state(), ServicePairTask::kStarted);
    }
}

}  // namespace
