/*
 * Tests two ways of waiting for content: a countdown whose length is read from a setting, and a
 * monitor that follows the platform's install progress. Countdown cases put a text into a settings
 * source, start, and then poll with the elapsed seconds. Monitor cases switch the global transport
 * mode before start, set the progress through the SDK's test controls, and poll so that the wait
 * takes it in. Percentage and completion are then read back as separate answers, because a wait
 * can show 100 percent and still be unfinished. The script case reads a wait that was not started.
 */
#include "online/platform/content_wait.h"

#include <gtest/gtest.h>

#include <map>

#include "host/testing/gamesdk_control.h"
#include "script/binding/transport_mode.h"
#include "tests/support/script_fixture.h"

namespace {

namespace sdk = host::gamesdk;
namespace ctl = host::testing;

struct Settings : ContentWaitSource {
    std::map<std::string, std::string> values;
    bool setting_text(const char* name, std::string* out) const override {
        auto it = values.find(name);
        // A missing name returns false and leaves out untouched. That keeps an absent setting
        // apart from an empty one: with an empty text the countdown starts with a total of 0,
        // without the setting start returns false.
        if (it == values.end()) return false;
        *out = it->second;
        return true;
    }
};

TEST(CountdownTest, ReadsTheSettingAndCountsDown) {
    const struct {
        const char* text;
        // The number is read from the front and stops at the first character that does not fit, so
        // "30x" gives 30. Texts with no leading number, such as "x12" or a lone "-", give 0.
        float total;
    } cases[] = {{"-5", -5.0f}, {"30x", 30.0f}, {"12", 12.0f}, {"x12", 0.0f}, {"", 0.0f}, {"-", 0.0f}};
    for (const auto& c : cases) {
        Settings s;
        s.values[kContentWaitSetting] = c.text;
        Countdown countdown;
        EXPECT_TRUE(countdown.start(&s));
        EXPECT_EQ(countdown.total(), c.total) << c.text;
        EXPECT_EQ(countdown.remaining(), c.total) << c.text;
    }
    Settings s;
    s.values[kContentWaitSetting] = "-5";
    Countdown negative;
    negative.start(&s);
    // The first poll raises the remaining -5 to 0. It returns false although the countdown is
    // finished, so is_finished is the answer to ask for here.
    EXPECT_FALSE(negative.poll(0.1f));
    EXPECT_EQ(negative.remaining(), 0.0f);
    EXPECT_TRUE(negative.is_finished());
}

TEST(CountdownTest, PercentRisesToOneHundred) {
    Settings s;
    s.values[kContentWaitSetting] = "10";
    Countdown countdown;
    countdown.start(&s);
    EXPECT_EQ(countdown.percent(), 0);
    EXPECT_FALSE(countdown.is_finished());
    countdown.poll(2.5f);
    EXPECT_EQ(countdown.percent(), 25);
    // Only 7.5 seconds are left, and the overshoot must not push the percentage past 100.
    countdown.poll(100.0f);
    EXPECT_EQ(countdown.percent(), 100);
    EXPECT_TRUE(countdown.is_finished());

    // Without the setting nothing is waited for, and 0 of 0 reads as done.
    Settings empty;
    Countdown missing;
    EXPECT_FALSE(missing.start(&empty));
    EXPECT_TRUE(missing.is_finished());
    EXPECT_EQ(missing.percent(), 100);
}

class ProgressMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctl::gamesdk_reset();
        // The mode is a global shared with other tests, so the old value is kept and restored in
        // TearDown.
        saved_ = g_transport_mode;
        g_transport_mode = kTransportTaskPlatform;
    }
    void TearDown() override {
        g_transport_mode = saved_;
        ctl::gamesdk_reset();
    }
    uint8_t saved_ = 0;
};

TEST_F(ProgressMonitorTest, FollowsTheTwoChunks) {
    {
        ContentWait wait;
        ASSERT_TRUE(wait.start(nullptr));
        ASSERT_NE(dynamic_cast<const ProgressMonitor*>(wait.impl()), nullptr);
        const auto info = ctl::gamesdk_monitor_info();
        ASSERT_EQ(info.selectors.size(), 2u);
        EXPECT_EQ(info.selectors[0].kind, 2);
        EXPECT_EQ(info.selectors[0].chunk, 1001u);
        EXPECT_EQ(info.selectors[1].chunk, 1002u);
        EXPECT_EQ(info.interval_ms, 1000u);
        EXPECT_FALSE(info.package.empty());
        EXPECT_FALSE(wait.is_finished());

        ctl::gamesdk_set_install_progress(4000, 1000, false);
        EXPECT_FALSE(wait.poll(0));
        EXPECT_EQ(wait.percent(), 25);
        // All bytes in, but the platform has not said it is complete.
        ctl::gamesdk_set_install_progress(4000, 4000, false);
        EXPECT_FALSE(wait.poll(0));
        EXPECT_EQ(wait.percent(), 100);
        EXPECT_FALSE(wait.is_finished());
        ctl::gamesdk_set_install_progress(4000, 4000, true);
        EXPECT_TRUE(wait.poll(0));
        EXPECT_TRUE(wait.is_finished());
        EXPECT_EQ(ctl::gamesdk_monitor_info().open_monitors, 0);  // closed once complete
    }
    // Checked outside the block because the wait has to be destroyed first. Its monitor was closed
    // on completion, its queue must be gone by now.
    EXPECT_EQ(ctl::gamesdk_counts().open_queues, 0);
}

TEST_F(ProgressMonitorTest, NothingInstallingAndFailedRegistration) {
    ctl::gamesdk_set_installing(false);
    ContentWait nothing;
    nothing.start(nullptr);
    // Finished straight after start, without a poll, as there is no install to follow.
    EXPECT_TRUE(nothing.is_finished());

    ctl::gamesdk_set_installing(true);
    ctl::gamesdk_fail_install_registration(host::kErrorFail);
    ContentWait unregistered;
    unregistered.start(nullptr);
    EXPECT_EQ(ctl::gamesdk_monitor_info().open_monitors, 0);
    // With no monitor registered, even a completed install does not reach the wait. It stays
    // unfinished until stop is called.
    ctl::gamesdk_set_install_progress(10, 10, true);
    EXPECT_FALSE(unregistered.poll(0));
    EXPECT_FALSE(unregistered.is_finished());
    unregistered.stop();
    EXPECT_TRUE(unregistered.is_finished());  // stopped: no longer active
}

class ContentWaitScriptTest : public ScriptFixture {};

TEST_F(ContentWaitScriptTest, ScriptsReadPercentAndFinished) {
    run("w = ContentWait()");
    EXPECT_TRUE(truth("w:is_finished()"));
    // An unstarted wait is finished at 0 percent, unlike a countdown without its setting, which
    // reads 100.
    EXPECT_EQ(number("w:percent()"), 0);
    EXPECT_NE(run_error("ContentWait.percent(1)").find("ContentWait"), std::string::npos);
}

}  // namespace
