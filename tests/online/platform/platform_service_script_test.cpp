#include "online/platform/platform_service_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/binding/peer_endpoint_script.h"
#include "tests/support/script_fixture.h"

namespace {

// Records every call as a line of text.
struct RecordingService : PlatformServiceInterface {
    std::vector<std::string> calls;
    std::string a = "alpha", b = "beta";
    bool flag = false;
    static std::string ep(const PeerEndpoint& e) { return std::to_string(e.number_low) + "/" + std::to_string(e.kind); }
    void pass_text_endpoint(const NameArg& t, const PeerEndpoint& e) override {
        calls.push_back("text_endpoint " + std::string(t.c_str()) + " " + ep(e));
    }
    void pass_two_texts_endpoint(const TwoTexts& r) override {
        calls.push_back("two_texts " + std::string(r.first.c_str()) + " " + r.second.c_str() + " " + ep(r.endpoint));
    }
    void pass_endpoint(const PeerEndpoint& e) override { calls.push_back("endpoint " + ep(e)); }
    void pass_entry(const Entry& r) override {
        calls.push_back("entry " + std::string(r.text.c_str()) + " " + ep(r.endpoint) + (r.flag ? " on" : " off"));
    }
    void pass_endpoint_b(const PeerEndpoint& e) override { calls.push_back("endpoint_b " + ep(e)); }
    void trigger_a() override { calls.push_back("trigger_a"); }
    void pass_two_ints(int32_t x, int32_t y) override {
        calls.push_back("two " + std::to_string(x) + " " + std::to_string(y));
    }
    void pass_three_ints(int32_t x, int32_t y, int32_t z) override {
        calls.push_back("three " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
    bool query_flag() override { return true; }
    void set_text_a(const NameArg& t) override { a = t.c_str(); }
    void trigger_b() override { calls.push_back("trigger_b"); }
    void set_flag_a(bool f) override { flag = f; }
    NameHandle* text_a() override { return intern(a); }
    NameHandle* text_b() override { return intern(b); }
    void set_text_b(const NameArg& t) override { b = t.c_str(); }
    bool flag_a() override { return flag; }
    static NameHandle* intern(const std::string& s) {
        NameHandle* h = nullptr;
        name_handle_from_text(NameArg(s.c_str()), &h);
        return h;
    }
};

class PlatformServiceScriptTest : public ScriptFixture {};

TEST_F(PlatformServiceScriptTest, MethodsReachTheirOperationsWithTheirArguments) {
    RecordingService s;
    push_platform_service(L, &s);
    lua_setglobal(L, "svc");
    PeerEndpoint nine = PeerEndpoint::none();
    nine.number_low = 9;
    g_peer_endpoint_class.descriptor.push(L, &g_peer_endpoint_class.descriptor, &nine);
    lua_setglobal(L, "e");
    run("svc:pass_text_endpoint('hi', e) svc:pass_endpoint(e) svc:pass_entry('en', e, true) "
        "svc:pass_endpoint_b(PeerEndpoint()) svc:trigger_b() svc:pass_two_ints(1, 2) "
        "svc:pass_three_ints(3, 4, 5) svc:pass_two_texts_endpoint('x', 'y', e) svc:trigger_a()");
    const std::vector<std::string> expected = {
        "text_endpoint hi 9/4", "endpoint 9/4", "entry en 9/4 on", "endpoint_b -1/4", "trigger_b",
        "two 1 2",              "three 3 4 5",  "two_texts x y 9/4", "trigger_a"};
    EXPECT_EQ(s.calls, expected);
    EXPECT_TRUE(truth("svc:query_flag()"));
}

TEST_F(PlatformServiceScriptTest, PropertiesReadAndWrite) {
    RecordingService s;
    push_platform_service(L, &s);
    lua_setglobal(L, "svc");
    EXPECT_EQ(text("svc.text_a"), "alpha");
    run("svc.text_a = 'gamma' svc.text_b = 'delta' svc.flag_a = true");
    EXPECT_EQ(s.a, "gamma");
    EXPECT_EQ(text("svc.text_b"), "delta");
    EXPECT_TRUE(truth("svc.flag_a"));
    EXPECT_NE(run_error("svc:pass_endpoint(5)").find("PeerEndpoint"), std::string::npos);
    EXPECT_NE(run_error("PlatformService.trigger_a({})").find("PlatformService"), std::string::npos);
}

struct CountingObject : RegisteredPlatformObject {
    static inline int closed = 0;
    static inline int live = 0;
    static inline std::vector<std::string> calls;
    uint16_t code;
    CountingObject(uint16_t c, bool a, bool b) : code(c) {
        ++live;
        value = c * 10 + (a ? 1 : 0) + (b ? 2 : 0);
    }
    ~CountingObject() override { --live; }
    void close() override { ++closed; }
    void call_a() override { calls.push_back("a"); }
    void call_b() override { calls.push_back("b"); }
    void call_c() override { calls.push_back("c"); }
    void set_mode_a(bool f) override { calls.push_back(f ? "mode_a on" : "mode_a off"); }
    void set_mode_b(bool f) override { calls.push_back(f ? "mode_b on" : "mode_b off"); }
};

RegisteredPlatformObject* make_counting(const PlatformObjectContext&, uint16_t code, bool a, bool b) {
    return new CountingObject(code, a, b);
}

TEST_F(PlatformServiceScriptTest, ObjectsRegistryByIdAndWithoutFactory) {
    g_platform_object_factory = nullptr;
    run("reg = PlatformObjects()");
    EXPECT_EQ(number("reg:create('none', 3, false, false)"), -1);

    g_platform_object_factory = &make_counting;
    CountingObject::calls.clear();
    CountingObject::closed = 0;
    run("id1 = reg:create('first', 7, true, false) id2 = reg:create('second', {}, false, true)");
    EXPECT_EQ(number("id1"), 1);
    EXPECT_EQ(number("id2"), 2);
    EXPECT_EQ(number("reg:value_of(id1)"), 71);
    EXPECT_EQ(number("reg:value_of(id2)"), 2);  // no code from a table
    run("reg:call_a(id1) reg:call_b(id1) reg:call_c(id1) reg:set_mode_a(id1, true) reg:set_mode_b(id1, false) "
        "reg:set_enabled(id1, true) reg:set_flag(id2, true) reg:call_a(99) reg:set_mode_a(99, true)");
    const std::vector<std::string> expected = {"a", "b", "c", "mode_a on", "mode_b off", "mode_b on"};
    EXPECT_EQ(CountingObject::calls, expected);
    EXPECT_EQ(number("reg:value_of(99)"), 0);
    run("reg:destroy(id1) reg:destroy(id1)");
    EXPECT_EQ(CountingObject::closed, 1);
    EXPECT_EQ(CountingObject::live, 1);
    EXPECT_EQ(number("PlatformObjects.kind_default"), 5);
    run("reg = nil");
    collect();
    EXPECT_EQ(CountingObject::live, 0);
    g_platform_object_factory = nullptr;
}

}  // namespace
