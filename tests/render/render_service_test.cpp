// The render device as the engine program's service: creation from the settings, one render frame
// per engine frame (the frame's pass, then present), and nothing left at the stop.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "host/testing/gpu_control.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "render/render_service.h"
#include "script/binding/engine_services.h"

namespace {

// The lookup receives a key and nothing else, so the settings live at namespace scope. Returned
// pointers refer to strings inside this map, so entries must stay unchanged while a caller still
// reads them.
std::map<std::string, std::string> g_settings;
const char* lookup(const char* key) {
    auto it = g_settings.find(key);
    return it == g_settings.end() ? nullptr : it->second.c_str();
}

// Finds the service by its registered name, so the tests go through the same list entry as the
// engine. Null means no entry has that name, and SetUp then fails before a test body runs.
const EngineService* render_service() {
    for (int32_t i = 0; i < g_engine_service_list.count; ++i)
        if (std::strcmp(g_engine_service_list.entries[i]->name, "render device") == 0)
            return g_engine_service_list.entries[i];
    return nullptr;
}

class RenderService : public ::testing::Test {
protected:
    void SetUp() override {
        gpu::GpuControl::reset();
        service_ = render_service();
        ASSERT_NE(service_, nullptr);
        run_.setting = lookup;
        g_settings.clear();
    }
    // The GPU control is shared by the tests, so it is reset on both sides of each one; a forced
    // feature level must not reach the next test.
    void TearDown() override { gpu::GpuControl::reset(); }
    const EngineService* service_ = nullptr;
    EngineRun run_{};
};

TEST_F(RenderService, SettingsGiveTheBackBufferAndTheFeatureLevel) {
    g_settings = {{"render_width", "320"}, {"render_height", "200"}, {"render_max_feature_level", "10_1"}};
    // Taken before start, so the comparison after stop covers whatever the service created in
    // between.
    const int64_t live_before = gpu::GpuControl::live_objects();
    ASSERT_EQ(service_->start(run_), ServiceStart::running);
    RenderDevice* device = engine_render_device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->width, 320u);
    EXPECT_EQ(device->height, 200u);
    EXPECT_EQ(device->caps.feature_level, 65);  // 10_1: the adapter reaches 11_1, the setting caps it

    gpu::SwapChain* chain = gpu::GpuControl::last_swap_chain();
    gpu::GpuDeviceContext* immediate = device->immediate->context;
    for (int frame = 1; frame <= 3; ++frame) {
        // Emptying the log here makes the clear count belong to this frame alone. It is not
        // emptied again before frame(), so the second count of 1 shows that the step adds no
        // further clear.
        gpu::GpuControl::clear_log(immediate);
        run_.frame = frame;
        ASSERT_NE(service_->begin_frame, nullptr);
        service_->begin_frame(run_);
        // The frame begins by clearing the back buffer to the engine's colour; its step presents.
        EXPECT_EQ(gpu::GpuControl::count(immediate, gpu::GpuCallOp::kClearRenderTargetView), 1u);
        // begin_frame has not presented yet: in frame 2 the chain still shows 1, and it reaches 2
        // after frame().
        EXPECT_EQ(chain->presented_frames(), static_cast<uint64_t>(frame - 1));
        service_->frame(run_);
        EXPECT_EQ(chain->presented_frames(), static_cast<uint64_t>(frame));
        EXPECT_EQ(gpu::GpuControl::count(immediate, gpu::GpuCallOp::kClearRenderTargetView), 1u);
    }
    // The texel has to be read before stop, which takes the device down. The products are 25.5,
    // 76.5 and 38.25, so the halves round up and the last rounds down.
    const uint8_t* texel = device->back_buffer->resource->subresource(0).bytes.data();
    EXPECT_EQ(texel[0], 26);  // 0.1 x 255, rounded
    EXPECT_EQ(texel[1], 77);  // 0.3
    EXPECT_EQ(texel[2], 38);  // 0.15
    EXPECT_EQ(texel[3], 255);
    EXPECT_EQ(device->frame(), 3u);

    service_->stop(run_);
    EXPECT_EQ(engine_render_device(), nullptr);
    EXPECT_EQ(gpu::GpuControl::live_objects(), live_before);
    EXPECT_EQ(engine_render_live_objects_after_stop(), 0);
}

TEST_F(RenderService, BadSettingsAreReportedAndTheDefaultsUsed) {
    g_settings = {{"render_width", "wide"}, {"render_max_feature_level", "12_0"}};
    testing::internal::CaptureStderr();
    // An unusable value does not stop the start: each bad setting is reported and replaced by its
    // default on its own.
    ASSERT_EQ(service_->start(run_), ServiceStart::running);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("setting render_width = 'wide'"), std::string::npos) << reported;
    EXPECT_NE(reported.find("setting render_max_feature_level = '12_0' is not a feature level"), std::string::npos);
    EXPECT_EQ(engine_render_device()->width, 1280u);
    EXPECT_EQ(engine_render_device()->caps.feature_level, 80);  // the creation's first level, 11_0
    service_->stop(run_);
}

TEST_F(RenderService, DeviceThatCannotBeCreatedFailsTheStart) {
    // Must come before start, because the level is chosen while the device is created. The setting
    // below demands at least 11_0, so 10_0 cannot satisfy it.
    gpu::GpuControl::force_feature_level(gpu::kFeatureLevel10_0);  // below what the settings allow
    g_settings = {{"render_min_feature_level", "11_0"}};
    const int64_t live_before = gpu::GpuControl::live_objects();
    testing::internal::CaptureStderr();
    EXPECT_EQ(service_->start(run_), ServiceStart::failed);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("cannot create the render device (1280x720, feature levels 80"), std::string::npos);
    // A failed start has to release what it had already created, since the test makes no stop call
    // after it. The size in the message is the default one, as no size was set.
    EXPECT_EQ(gpu::GpuControl::live_objects(), live_before);
    EXPECT_EQ(engine_render_device(), nullptr);
}

}  // namespace
