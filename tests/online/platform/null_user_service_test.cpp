#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class NullUserServiceTest : public ScriptFixture {};

TEST_F(NullUserServiceTest, AnswersAsIfNoUserExisted) {
    run("s = NullUserService() s:sign_in(1, 2) s:sign_out(1)");
    EXPECT_FALSE(truth("s:is_signed_in()"));
    EXPECT_FALSE(truth("s:has_privilege(254)"));
    EXPECT_EQ(number("s:user_flags(0)"), 0);
    EXPECT_EQ(number("s:user_identity(0).flag"), 0);
    EXPECT_EQ(number("s:user_identity(0).tag"), 0);
}

TEST_F(NullUserServiceTest, CallbackIsKeptReplacedAndReleased) {
    run("s = NullUserService()");
    EXPECT_NE(run_error("s:set_callback(5)").find("function"), std::string::npos);
    EXPECT_FALSE(truth("s:has_callback()"));
    // A replaced or cleared callback is no longer referenced: its weakly held closure is collected.
    run("probe = setmetatable({}, {__mode = 'v'}) "
        "do local f = function() end probe[1] = f s:set_callback(f) end "
        "s:set_callback(function() end)");
    collect();
    EXPECT_TRUE(truth("probe[1] == nil"));
    EXPECT_TRUE(truth("s:has_callback()"));
    run("s:clear_callback()");
    EXPECT_FALSE(truth("s:has_callback()"));
    run("s:set_callback(function() end) s = nil");
    collect();  // collected with a callback set: released without error
}

}  // namespace
