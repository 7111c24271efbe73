// The float-and-flag value seen from scripts.
#include <gtest/gtest.h>

#include "game/ai/match_ai/float_flag.h"
#include "game/state/jobs/job_record.h"
#include "script/binding/registries.h"
#include "tests/support/script_fixture.h"

namespace {
class FloatFlagScript : public ScriptFixture {};

TEST_F(FloatFlagScript, NewValueIsZeroAndMembersConvert) {
    run("v = FloatFlag()");
    EXPECT_TRUE(truth("v.number == 0 and v.flag == false"));
    EXPECT_EQ(number("v:instance_size()"), 8);
    for (const char* truthy : {"1", "0", "'no'", "{}", "true"}) {
        run(std::string("v.flag = false v.flag = ") + truthy);
        EXPECT_TRUE(truth("v.flag == true")) << truthy;
    }
    run("v.flag = nil");
    EXPECT_TRUE(truth("v.flag == false"));
    run("v.number = 0.1");
    EXPECT_FLOAT_EQ(static_cast<float>(number("v.number")), 0.1f);
    EXPECT_NE(number("v.number"), 0.1);  // stored as a float
    EXPECT_FALSE(run_error("v.number = 'many'").empty());
    EXPECT_FLOAT_EQ(static_cast<float>(number("v.number")), 0.1f);
}
TEST(FloatFlagJobType, AppendedOnceWithTheClassNameId) {
    int found = 0;
    for (int32_t i = 0; i < g_job_type_list.count; ++i) found += g_job_type_list.entries[i] == &g_float_flag_job_type;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(g_float_flag_job_type.words[1], 0xE870E917u);  // FNV-1a of "FloatFlag"
    EXPECT_EQ(job_type_kernel(g_float_flag_job_type), nullptr);
}
}  // namespace
