#include "script/binding/modules/platform_sdk.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "host/testing/gamesdk_control.h"
#include "host/testing/module_control.h"
#include "host/testing/service_library_control.h"
#include "script/binding/fatal_error.h"
#include "tests/support/script_fixture.h"

namespace ht = host::testing;
namespace hg = host::gamesdk;

namespace {

void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); }

class PlatformSdkTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        ht::gamesdk_reset();
        ht::module_restore_symbols();
        hg::register_module();
        PlatformSdk::unload();
        ht::gamesdk_add_user(7, "seven");
    }
    void TearDown() override {
        collect();
        PlatformSdk::unload();
        ht::module_restore_symbols();
        g_fatal_error_hook = nullptr;
        ScriptFixture::TearDown();
    }
};

TEST_F(PlatformSdkTest, EveryEntryPointOrNone) {
    const char* names[] = {"sdk_create_task_queue", "sdk_dispatch", "sdk_start_operation"};
    for (const char* name : names) {
        ht::module_drop_symbol(hg::kModuleName, name);
        EXPECT_FALSE(PlatformSdk::load()) << name;
        EXPECT_EQ(g_platform_sdk_ready, 0);
        EXPECT_EQ(g_platform_sdk.module, nullptr) << "the module is released";
        EXPECT_EQ(ht::module_open_count(), 0);
        ht::module_restore_symbols();
    }
    g_fatal_error_hook = throwing_hook;
    EXPECT_THROW(PlatformSdk::interface(), std::runtime_error) << "use of a disabled SDK is fatal";
    ASSERT_TRUE(PlatformSdk::load());
    EXPECT_EQ(g_platform_sdk_ready, 1);
    EXPECT_EQ(PlatformSdk::interface().dispatch, &hg::dispatch);
}

TEST_F(PlatformSdkTest, OperationFinishesAfterTheScriptedDispatches) {
    ASSERT_TRUE(PlatformSdk::load());
    ht::gamesdk_set_latency(hg::AsyncKind::kPlatformOperation, 3);
    run("op = SdkOperation(7, 99)");
    EXPECT_EQ(ht::gamesdk_last_operation_value(), 99u);
    EXPECT_TRUE(truth("op:is_pending()"));
    EXPECT_TRUE(truth("op:is_pending()"));
    EXPECT_FALSE(truth("op:is_pending()")) << "the third dispatch completes it";
    EXPECT_EQ(ht::gamesdk_counts().open_operation_handles, 1);
    EXPECT_EQ(ht::gamesdk_counts().open_user_handles, 0) << "the user handle is only needed to open the operation";
    run("op:close()");
    EXPECT_EQ(ht::gamesdk_counts().open_queues, 0);
    EXPECT_EQ(ht::gamesdk_counts().open_operation_handles, 0);
}

TEST_F(PlatformSdkTest, IsPendingDispatchesAtMostEightTimes) {
    ASSERT_TRUE(PlatformSdk::load());
    run("op = SdkOperation(7, 5)");
    lua_getglobal(L, "op");
    auto* op = static_cast<SdkOperation*>(LuaBinding::to_native(L, &g_sdk_operation_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    // Twelve more operations behind it on the same queue: every dispatch completes one.
    hg::UserHandle user = nullptr;
    ASSERT_EQ(hg::user_handle_for(7, &user), host::kOk);
    std::vector<hg::AsyncBlock> blocks(12);
    ht::gamesdk_set_latency(hg::AsyncKind::kPrivilege, 1);
    for (auto& b : blocks) {
        b = {};
        b.queue = op->queue;
        ASSERT_EQ(hg::resolve_privilege_async(user, 0, 252, &b), host::kOk);
    }
    hg::close_user_handle(user);
    int64_t before = ht::gamesdk_dispatch_calls();
    EXPECT_FALSE(truth("op:is_pending()")) << "the first dispatch completed the operation";
    EXPECT_EQ(ht::gamesdk_dispatch_calls() - before, 8) << "at most eight dispatches per poll";
    before = ht::gamesdk_dispatch_calls();
    EXPECT_FALSE(truth("op:is_pending()"));
    EXPECT_EQ(ht::gamesdk_dispatch_calls() - before, 6) << "five completions, then one that ran nothing";
    run("op:close()");
}

TEST_F(PlatformSdkTest, FailedAndEndlessOperations) {
    ASSERT_TRUE(PlatformSdk::load());
    // A start that fails: not pending, and nothing was dispatched.
    ht::gamesdk_fail_next_start(hg::AsyncKind::kPlatformOperation, host::kErrorFail);
    run("bad = SdkOperation(7, 1)");
    EXPECT_FALSE(truth("bad:is_pending()"));
    // An unknown user gives no operation handle.
    run("nobody = SdkOperation(8, 1)");
    EXPECT_FALSE(truth("nobody:is_pending()"));
    // An operation that fails with a code finishes like any other.
    ht::gamesdk_set_completion_result(hg::AsyncKind::kPlatformOperation, host::kErrorAccessDenied);
    run("denied = SdkOperation(7, 2)");
    EXPECT_FALSE(truth("denied:is_pending()"));
    // One that never completes stays pending, and close cancels it.
    ht::gamesdk_set_never_complete(hg::AsyncKind::kPlatformOperation, true);
    run("stuck = SdkOperation(7, 3)");
    run("for i = 1, 20 do assert(stuck:is_pending()) end");
    run("stuck:close()");
    EXPECT_FALSE(truth("stuck:is_pending()"));
    EXPECT_EQ(ht::gamesdk_counts().pending_operations, 0);
    // Collecting the rest closes what they still hold.
    run("bad, nobody, denied, stuck = nil");
    collect();
    EXPECT_EQ(ht::gamesdk_counts().open_queues, 0);
    EXPECT_EQ(ht::gamesdk_counts().open_operation_handles, 0);
    EXPECT_NE(run_error("SdkOperation('x', 1)").find("number"), std::string::npos);
}

NameHandle* lookup(const void* store, const NameArg& key) {
    const char* value = static_cast<const char*>(store);
    if (!value || std::string(key.c_str()) != kServiceNumberSetting) return nullptr;
    return StringPool::instance().intern(value, static_cast<uint32_t>(std::strlen(value)));
}

TEST(ExternalService, StartsWithTheConfiguredNumber) {
    struct Case {
        const char* setting;
        uint16_t number;
    } cases[] = {{nullptr, 3216}, {"4000", 4000}, {"abc", 3216}, {"70000", 3216}, {"12x", 3216}};
    for (const Case& c : cases) {
        ht::service_library_reset();
        ASSERT_TRUE(start_external_service(SettingsLookup{c.setting, lookup}, ServiceHostInfo{5, "host"}));
        ht::ServiceLibraryState s = ht::service_library_state();
        EXPECT_EQ(s.number, c.number) << (c.setting ? c.setting : "none");
        EXPECT_TRUE(s.allocators_given);
        EXPECT_EQ(s.state, 5u);
        EXPECT_EQ(s.name, "host");
        ASSERT_EQ(s.handlers.size(), 10u);
        EXPECT_FALSE(s.handlers.count(6) || s.handlers.count(7));
        EXPECT_EQ(s.handlers.at(11)(11, nullptr), 0);
    }
}

TEST(ExternalService, FailuresShutTheLibraryDown) {
    ht::service_library_reset();
    ht::service_library_fail_initialize(-3);
    EXPECT_FALSE(start_external_service(SettingsLookup{nullptr, lookup}, ServiceHostInfo{0, nullptr}));
    EXPECT_EQ(ht::service_library_state().calls, (std::vector<std::string>{"initialize", "shutdown"}));
    ht::service_library_reset();
    ht::service_library_fail_start(-9);
    EXPECT_FALSE(start_external_service(SettingsLookup{nullptr, lookup}, ServiceHostInfo{0, nullptr}));
    EXPECT_EQ(ht::service_library_state().calls, (std::vector<std::string>{"initialize", "start", "shutdown"}));
    EXPECT_FALSE(ht::service_library_state().initialized);
}

}  // namespace
