// The service text mode: the text each mode chooses, natively and from scripts.
#include <gtest/gtest.h>

#include "game/ai/teams/service_text.h"
#include "tests/support/script_fixture.h"

namespace {

// Sets the text mode from C++ and from scripts and checks the two globals that hold the result.
// The texts are compared as pointers, so a mode must select the constant itself.
class ServiceTextScript : public ScriptFixture {};

TEST(ServiceTextModeTest, ModesChooseTheText) {
    const struct {
        uint8_t mode;
        const char* text;
        bool primary;
    } cases[] = {{0, kServiceTextPrimary, true}, {1, kServiceTextSecondary, false},
                 {2, kServiceTextSecondary, false}, {7, nullptr, false}, {255, nullptr, false}};
    for (const auto& c : cases) {
        // Starting from mode 0 leaves the primary text in place, so the null expected for modes 7
        // and 255 must come from the second call.
        set_service_text_mode(0);
        set_service_text_mode(c.mode);
        EXPECT_EQ(g_service_text, c.text) << int(c.mode);
        EXPECT_EQ(g_service_text_is_primary, c.primary) << int(c.mode);
    }
    // Here the characters are compared.
    EXPECT_STRNE(kServiceTextPrimary, kServiceTextSecondary);
}

TEST_F(ServiceTextScript, LibrarySetsTheMode) {
    run("ServiceText.set_mode(ServiceTextMode.Primary)");
    EXPECT_TRUE(truth("ServiceText.is_primary()"));
    EXPECT_EQ(g_service_text, kServiceTextPrimary);
    run("ServiceText.set_mode(ServiceTextMode.SecondaryAlt)");
    EXPECT_FALSE(truth("ServiceText.is_primary()"));
    EXPECT_EQ(g_service_text, kServiceTextSecondary);
}

}  // namespace
