// InactiveService: arguments are checked, nothing happens.
#include <gtest/gtest.h>

#include "script/binding/modules/inactive_service.h"
#include "script/binding/modules/input_sources.h"
#include "tests/support/script_fixture.h"

namespace {

class InactiveServiceTest : public ScriptFixture {};

TEST_F(InactiveServiceTest, MethodsCheckTheirArguments) {
    int dummy = 0;
    // The bound object is a local's address, so the global is cleared before the test returns.
    LuaBinding::push_object(L, &g_inactive_service_class.descriptor, &dummy);
    lua_setglobal(L, "idle");
    run("idle:report(5); idle:invite(InputSources.make(), 'x', true, 7); idle:forget(InputSources.make())");
    // The wrong argument's error has to name the expected class, which shows that even a method
    // without effect checks types.
    EXPECT_NE(run_error("idle:forget(5)").find("InputSourceId"), std::string::npos);
    run("idle = nil");
}

}  // namespace
