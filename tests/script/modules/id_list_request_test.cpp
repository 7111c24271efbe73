// The id-list request against a fake web layer.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "script/binding/transport_mode.h"
#include "script/modules/id_list_request.h"

namespace {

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
            if (n == capacity) break;
            list[n++] = id;
        }
        return n;
    }
};

std::vector<std::string> posted(const std::string& body) {
    std::vector<std::string> out;
    cJSON* root = cJSON_Parse(body.c_str());
    EXPECT_NE(root, nullptr) << body;
    if (!root) return out;
    cJSON* array = cJSON_GetObjectItemCaseSensitive(root, "plid");
    EXPECT_TRUE(cJSON_IsArray(array)) << body;
    cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array) out.emplace_back(cJSON_GetStringValue(item));
    cJSON_Delete(root);
    return out;
}

class IdListRequestTest : public testing::Test {
protected:
    void SetUp() override {
        g_web_layer = &web;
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
    EXPECT_EQ(b.request_handle(), 42u);
    EXPECT_EQ(web.service, "presence");
    EXPECT_EQ(web.header_a, "Content-Type: application/json");
}

TEST_F(IdListRequestTest, EmptyAndFullLists) {
    Source none;
    IdListRequest empty(address, &service);
    empty.send_ids(none);
    ASSERT_EQ(web.bodies.size(), 1u);
    EXPECT_TRUE(posted(web.bodies[0]).empty());
    EXPECT_TRUE(empty.pending());

    Source many;
    for (uint64_t i = 0; i < 2100; ++i) many.ids.push_back(PlatformId::of(1000 + i));
    g_transport_mode = 0;
    IdListRequest full(address, &service);
    full.send_ids(many);
    const std::vector<std::string> texts = posted(web.bodies.back());
    ASSERT_EQ(texts.size(), 2000u) << "at most 2,000 ids";
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(texts[i], std::to_string(1000 + i)) << i;
}

}  // namespace
