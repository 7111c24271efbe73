// The frame's tweens as the engine program's service: scripts receive tweens from it, the frame
// step advances them, and they hold their value until the stop.
#include <cstring>

#include "script/binding/engine_services.h"
#include "tests/support/script_fixture.h"

namespace {

const EngineService* tween_service() {
    for (int32_t i = 0; i < g_engine_service_list.count; ++i)
        if (std::strcmp(g_engine_service_list.entries[i]->name, "tweens") == 0)
            return g_engine_service_list.entries[i];
    return nullptr;
}

class TweenService : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        service_ = tween_service();
        ASSERT_NE(service_, nullptr);
    }
    const EngineService* service_ = nullptr;
    EngineRun run_{};
};

TEST_F(TweenService, ScriptTweensAdvanceWithTheFramesAndHoldTheirEnd) {
    EXPECT_NE(run_error("FrameTweens.add(0, 1, 0, 1)").find("the frame's tweens are not running"), std::string::npos);
    ASSERT_EQ(service_->start(run_), ServiceStart::running);
    run("t = FrameTweens.add(10, 20, 0.5, 1, UiEasing.linear)");
    EXPECT_EQ(number("t.value"), 10);  // before its first frame: the start value
    run_.dt = 0.75f;
    service_->frame(run_);  // the delay passes, 0.25 s into the tween
    EXPECT_TRUE(truth("t.started"));
    EXPECT_NEAR(number("t.value"), 12.5, 1e-5);
    run_.dt = 2.0f;
    service_->frame(run_);
    service_->frame(run_);
    EXPECT_NEAR(number("t.value"), 20, 1e-5);
    EXPECT_FALSE(truth("t.done"));  // held, so the list keeps it while the script holds it
    EXPECT_EQ(text("t.ease"), text("UiEasing.linear"));

    for (const char* call : {"FrameTweens.add(0, 1, -1, 1)", "FrameTweens.add(0, 1, 0, 0/0)",
                             "FrameTweens.add('a', 1, 0, 1)", "FrameTweens.add(0, 1, 0, 1, {})"})
        EXPECT_NE(run_error(call), "") << call;
    EXPECT_NE(run_error("FrameTweens.add(0, 1, 0, -2)").find("bad argument #4"), std::string::npos);
    service_->stop(run_);
}

}  // namespace
