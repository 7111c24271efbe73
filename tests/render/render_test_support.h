#pragma once
// A headless window and a device fixture for the render tests.
#include <gtest/gtest.h>

#include "host/testing/gpu_control.h"
#include "render/render_context.h"
#include "render/render_device.h"

class TestWindow : public RenderWindow {
public:
    // The address of a member serves as a non-null handle. The window has to outlive the device
    // made with it, which holds because TearDown destroys the device before the fixture's members
    // go.
    void* native_handle() override { return &handle_; }
    const RenderDisplay* display() override { return &display_; }
    RenderDisplay display_{1};

private:
    int handle_ = 0;
};

inline RenderSettings default_settings() {
    RenderSettings s{};
    RenderSettings::set_defaults(&s);
    s.texture_capacity = 64;
    s.buffer_capacity = 64;
    s.query_capacity = 16;
    s.deferred_queue_capacity = 64;
    s.constant_buffer_capacity = 64;
    return s;
}

inline FixedName128 test_name(const char* text) {
    FixedName128 n;
    FixedName128::assign(&n, text);
    return n;
}

class RenderDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::gpu::GpuControl::reset();
        live_before_ = host::gpu::GpuControl::live_objects();
    }
    void TearDown() override {
        RenderDevice::destroy(device_);
        device_ = nullptr;
        EXPECT_EQ(host::gpu::GpuControl::live_objects(), live_before_) << "objects left after device destruction";
        host::gpu::GpuControl::reset();
    }
    // Call this once per test: device_ keeps only the last device made, and TearDown destroys just
    // that one.
    RenderDevice* make(const RenderSettings& s, uint32_t width = 1280, uint32_t height = 720) {
        device_ = RenderDevice::create(&window_, RenderWindowDesc{width, height, 0}, s);
        return device_;
    }
    host::gpu::GpuDeviceContext* immediate() { return device_->immediate->context; }

    TestWindow window_;
    RenderDevice* device_ = nullptr;
    int64_t live_before_ = 0;
};

#include <memory>

#include "render/render_object.h"

// A pass table of e parameter vectors, given back when the pointer goes.
struct PassTableFree {
    void operator()(RenderPassTable* t) const { RenderPassTable::destroy(t); }
};
using PassTablePtr = std::unique_ptr<RenderPassTable, PassTableFree>;
inline PassTablePtr make_pass_table(int32_t vectors) { return PassTablePtr(RenderPassTable::create(vectors)); }

// An upload batch for n handles, given back when the pointer goes.
struct UploadBatchFree {
    void operator()(ConstantUploadBatch* b) const { ConstantUploadBatch::destroy(b); }
};
using UploadBatchPtr = std::unique_ptr<ConstantUploadBatch, UploadBatchFree>;
inline UploadBatchPtr make_upload_batch(int32_t capacity) { return UploadBatchPtr(ConstantUploadBatch::create(capacity)); }
