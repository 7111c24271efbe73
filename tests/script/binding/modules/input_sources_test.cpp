#include "script/binding/modules/input_sources.h"

#include <gtest/gtest.h>

#include "script/binding/modules/input_bindings.h"
#include "tests/support/script_fixture.h"

namespace {

class InputSourcesTest : public ScriptFixture {
protected:
    void push_id(const char* global, const InputSourceId& id) {
        g_input_source_id_class.descriptor.push(L, &g_input_source_id_class.descriptor, &id);
        lua_setglobal(L, global);
    }
};

TEST_F(InputSourcesTest, MadeIdentities) {
    run("a = InputSources.make()");
    EXPECT_FALSE(truth("a.is_set"));
    EXPECT_EQ(number("a.position"), 0) << "unset -1 plus one";
    EXPECT_EQ(text("a.raw_hex"), std::string(64, '0'));
    run("b = InputSources.make(5, 2, InputDeviceKind.Controller, Int64Value(9))");
    EXPECT_TRUE(truth("b.is_set"));
    EXPECT_EQ(number("b.position"), 2);
    EXPECT_EQ(text("b.kind"), text("InputDeviceKind.Controller"));
    lua_getglobal(L, "b");
    const auto* b = static_cast<InputSourceId*>(LuaBinding::to_native(L, &g_input_source_id_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EXPECT_EQ(b->field_a, 5);
    EXPECT_EQ(b->index, 1);
    EXPECT_EQ(b->kind, 2);
    EXPECT_EQ(b->value, 9u);
    EXPECT_EQ(kNoInputSource.kind, 4);
    EXPECT_EQ(kNoInputSource.field_a, -1);
}

TEST_F(InputSourcesTest, EqualityIgnoresTheLabel) {
    InputSourceId x = kNoInputSource;
    x.kind = 2;
    x.identifier[31] = 0xAB;
    static const char kLabel[] = "friend";
    InputSourceId y = x;
    x.platform_handle = reinterpret_cast<uintptr_t>(kLabel);
    push_id("x", x);
    push_id("y", y);
    EXPECT_TRUE(truth("InputSources.equal(x, y)"));
    y.identifier[0] = 1;
    push_id("z", y);
    EXPECT_FALSE(truth("InputSources.equal(x, z)"));
    EXPECT_EQ(text("x:text()"), "remote friend:" + std::string(62, '0') + "ab");
    EXPECT_EQ(text("y:text()"), "remote :" + std::string(62, '0') + "ab") << "a null label reads as empty";
    EXPECT_EQ(text("x.raw_hex"), std::string(62, '0') + "ab");
    struct Case {
        uint8_t kind;
        const char* text;
    } cases[] = {{0, "gamepad"}, {1, "controller"}, {3, "unknown input type"}, {4, "unknown input type"}};
    for (const Case& c : cases) {
        InputSourceId id = kNoInputSource;
        id.kind = c.kind;
        push_id("k", id);
        EXPECT_EQ(text("k:text()"), c.text);
    }
}

class FakeApi : public InputSourceApi {
public:
    VirtualInputDevice device{4};
    float value = 0;
    int32_t actions = 0;
    uint8_t asked_kind = 99;
    void set_value(float v) override { value = v; }
    InputDevice* device_by_id(const InputSourceId& id) override { return id.kind == 1 ? &device : nullptr; }
    InputDevice* device_by_kind(uint8_t kind) override {
        asked_kind = kind;
        return &device;
    }
    InputSourceId id_of_kind(uint8_t kind) override {
        InputSourceId id = kNoInputSource;
        id.kind = kind;
        id.field_a = 12;
        return id;
    }
    int32_t query_a() override { return 1; }
    int32_t query_b() override { return 2; }
    int32_t query_c() override { return 3; }
    void action_a() override { actions += 1; }
    void action_b() override { actions += 10; }
};

TEST_F(InputSourcesTest, TheInterfaceForwards) {
    FakeApi api;
    LuaBinding::push_object(L, &g_input_source_api_class.descriptor, static_cast<InputSourceApi*>(&api));
    lua_setglobal(L, "api");
    run("api:set_value(0.5); api:action_a(); api:action_b()");
    EXPECT_EQ(api.value, 0.5f);
    EXPECT_EQ(api.actions, 11);
    EXPECT_EQ(number("api:query_a() + api:query_b() * 10 + api:query_c() * 100"), 321);
    EXPECT_TRUE(truth("api:device_by_kind(InputDeviceKind.Other) ~= nil"));
    EXPECT_EQ(api.asked_kind, 3);
    run("r = api:id_of_kind(InputDeviceKind.Keyboard)");
    lua_getglobal(L, "r");
    const auto* r = static_cast<InputSourceId*>(LuaBinding::to_native(L, &g_input_source_id_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EXPECT_EQ(r->field_a, 12);
    EXPECT_EQ(r->kind, 1);
    EXPECT_TRUE(truth("api:device_by_id(InputSources.make(nil, nil, InputDeviceKind.Keyboard)) ~= nil"));
    EXPECT_TRUE(truth("api:device_by_id(InputSources.make()) == nil"));
    EXPECT_NE(run_error("api:device_by_id(5)").find("InputSourceId"), std::string::npos);
    run("api = nil");
}

}  // namespace
