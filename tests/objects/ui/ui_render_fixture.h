#pragma once
// A headless render device with a small shader library that holds the interface's programs, the
// constant-buffer layouts the bridge's pools take their templates from, and the stencil quad.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/testing/gpu_control.h"
#include "objects/ui/fw_render_bridge.h"
#include "render/shader_library.h"
#include "render/shader_library_loader.h"
#include "tests/render/execution_fixture.h"

// Which of the bridge's programs the test library holds (the others are missing).
inline ShaderLibraryWriter ui_library_writer(bool with_all_programs = true) {
    ShaderLibraryWriter w;
    w.add_shader(kLibraryPixel, {'p', 's', '0'});
    w.add_shader(kLibraryVertex, {'v', 's', '0'});
    w.add_program(test_program(0));
    const uint32_t transform = w.add_constant_buffer(0, std::vector<uint8_t>(64, 0));
    const uint32_t colour = w.add_constant_buffer(0, std::vector<uint8_t>(64, 0));
    const uint32_t size = w.add_constant_buffer(0, std::vector<uint8_t>(16, 0));
    const uint32_t params = w.add_constant_buffer(0, std::vector<uint8_t>(80, 0));
    std::vector<std::string> names;
    for (int32_t i = 0; i < (with_all_programs ? kFwProgramCount : 1); ++i) names.push_back(kFwProgramNames[i]);
    names.push_back(kFwQuadProgramNames[0]);
    names.push_back(kFwQuadProgramNames[1]);
    for (const std::string& n : names) {
        ShaderLibraryWriter::Technique t;
        t.name = n;
        t.passes = {{{0, 0}}};
        if (n == kFwConstantSourceProgram)
            t.layouts = {{kFwConstantBufferNames[0], 0, transform, {}}, {kFwConstantBufferNames[1], 1, colour, {}},
                         {kFwConstantBufferNames[2], 2, size, {}}, {kFwConstantBufferNames[3], 3, params, {}}};
        w.add_technique(t);
    }
    return w;
}

class UiRenderTest : public ExecutionTest {
protected:
    RenderSettings settings() const override {
        RenderSettings s = default_settings();
        s.constant_buffer_capacity = 1024;
        s.texture_capacity = 128;
        s.deferred_queue_capacity = 256;
        return s;
    }
    void SetUp() override {
        latest_library_current_ = true;
        ExecutionTest::SetUp();
        frame_arena_.init(frame_region_.data(), frame_region_.size());
    }
    // Starts a frame scope for the bridge's passes.
    void begin_frame_scope() { frame_.begin(&frame_arena_, 0); }
    void end_frame_scope() { frame_.end(); }
    // Lets deferred releases of the device run out.
    void run_frames(uint32_t n = 6) {
        for (uint32_t i = 0; i < n; ++i) device_->run_deferred(), device_->present(&window_, nullptr);
    }
    std::vector<uint32_t> draw_counts() {
        std::vector<uint32_t> out;
        for (const host::gpu::GpuCall& c : host::gpu::GpuControl::calls(immediate()))
            if (c.op == host::gpu::GpuCallOp::kDraw || c.op == host::gpu::GpuCallOp::kDrawIndexed) out.push_back(c.count);
        return out;
    }

    std::vector<unsigned char> frame_region_ = std::vector<unsigned char>(1 << 20);
    Arena frame_arena_{};
    ArenaScope frame_{};
};
