// The asset service's script classes against a recording service: what each method passes on,
// its argument checks, and the bytes a created handle exposes.
#include "game/types/services/asset_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/types/claims.h"
#include "tests/support/script_fixture.h"

namespace {

class RecordingAssetService : public AssetService {
public:
    struct Created {
        std::string name;
        void* object;
        int32_t integer;
    };
    struct Request {
        AssetHandle* object;
        int callback;
        int optional;
        std::string name;
        bool has_name;
    };
    std::vector<Created> created;
    std::vector<AssetHandle*> released;
    std::vector<Request> requests;
    std::vector<std::string> looked_up;
    uint8_t data[4] = {1, 2, 3, 4};
    AssetBytes bytes{data, 4, 0};
    AssetHandle handle;
    RecordingAssetService() { handle.bytes = &bytes; }

    // The name is copied into a string, so the record does not depend on the handle after the
    // call. Every creation returns the same handle object.
    AssetHandle* create_object(NameHandle* name, void* object, int32_t integer) override {
        created.push_back({name->c_str(), object, integer});
        return &handle;
    }
    void release_object(AssetHandle* object) override { released.push_back(object); }
    // The callback numbers are stored as they come and never released here, so the test that makes
    // a request has to release them.
    void request(AssetHandle* object, int callback, int optional, NameHandle* name) override {
        requests.push_back({object, callback, optional, name ? name->c_str() : "", name != nullptr});
    }
    int64_t find_id(NameHandle* name) override {
        looked_up.push_back(name->c_str());
        return 4242;
    }
    AssetHandle* open(const char*, int64_t, int32_t, const char*) override { return nullptr; }
};

class AssetServiceScript : public ScriptFixture {
protected:
    RecordingAssetService service;
    // The base set-up has to run first, because it provides the script state used here.
    void SetUp() override {
        ScriptFixture::SetUp();
        LuaBinding::push_object(L, &g_asset_service_class.descriptor, &service);
        lua_setglobal(L, "assets");
    }
};

TEST_F(AssetServiceScript, CreateReleaseFindPassTheirArguments) {
    run("h = assets:create('crowd')");
    // The second argument takes an object of another script class, and the third an integer. Left
    // out, they arrive as null and 0.
    run("c = Claim() h2 = assets:create('stand', c, 7)");
    ASSERT_EQ(service.created.size(), 2u);
    EXPECT_EQ(service.created[0].name, "crowd");
    EXPECT_EQ(service.created[0].object, nullptr);
    EXPECT_EQ(service.created[0].integer, 0);
    EXPECT_EQ(service.created[1].name, "stand");
    EXPECT_NE(service.created[1].object, nullptr);
    EXPECT_EQ(service.created[1].integer, 7);
    run("assets:release(h)");
    ASSERT_EQ(service.released.size(), 1u);
    EXPECT_EQ(service.released[0], &service.handle);
    EXPECT_EQ(number("assets:find_id('gate')"), 4242);
    EXPECT_EQ(service.looked_up.back(), "gate");
    EXPECT_TRUE(truth("h.bytes ~= nil"));
    EXPECT_NE(run_error("assets:create()").find("string"), std::string::npos);
    EXPECT_NE(run_error("assets:release(c)").find("AssetHandle"), std::string::npos);
}

TEST_F(AssetServiceScript, RequestTakesReferencesOnlyForValidCallbacks) {
    run("h = assets:create('crowd') done = function() return 'done' end");
    run("assets:request(h, done)");
    run("assets:request(h, done, function() end, 'tag')");
    ASSERT_EQ(service.requests.size(), 2u);
    // A missing second function arrives as -1, and a missing name as a null handle.
    EXPECT_EQ(service.requests[0].optional, -1);
    EXPECT_FALSE(service.requests[0].has_name);
    EXPECT_NE(service.requests[1].optional, -1);
    EXPECT_EQ(service.requests[1].name, "tag");
    // The reference reaches the stored function.
    lua_rawgeti(L, LUA_REGISTRYINDEX, service.requests[0].callback);
    lua_call(L, 0, 1);
    EXPECT_STREQ(lua_tostring(L, -1), "done");
    lua_pop(L, 1);
    for (const auto& r : service.requests) {
        // The references keep the script functions alive until they are released, and -1 stands
        // for none, so it is skipped.
        luaL_unref(L, LUA_REGISTRYINDEX, r.callback);
        if (r.optional != -1) luaL_unref(L, LUA_REGISTRYINDEX, r.optional);
    }
    EXPECT_NE(run_error("assets:request(h, 5)").find("function"), std::string::npos);
    EXPECT_NE(run_error("assets:request(h, done, 5)").find("function"), std::string::npos);
    // The count is still 2, so both bad calls were refused before reaching the service, even the
    // one whose first function was valid.
    EXPECT_EQ(service.requests.size(), 2u);
}

}  // namespace
