/*
 * Puts a working upload ring, material and texture table around the headless device for each test.
 * Draw lists are given env_ and find the device and the material service there by name, while the
 * ring is reached through the global g_render_system. Tests then read back what was drawn from the
 * immediate context's call log.
 */
#pragma once
// The headless device with the execution tests' shader library, an upload ring for interface
// vertices, one material for every blend and a table of counted textures: what interface draw
// lists and the vector renderer draw with.
#include <memory>
#include <vector>

#include "platform/services/service_registry.h"
#include "platform/ui/draw_buffer.h"
#include "render/material.h"
#include "render/texture_resource.h"
#include "render/upload_ring.h"
#include "tests/render/execution_fixture.h"
#include "vector/draw_list_2d.h"

// Answers each blend with the same material and logs the request, so tests can check which blends
// were asked for and in what order. The log is not emptied between flushes.
class OneMaterialService : public InterfaceMaterialService {
public:
    MaterialInstance* material_for_blend(int32_t blend) override {
        blends.push_back(blend);
        return material;
    }
    MaterialInstance* material = nullptr;
    std::vector<int32_t> blends;
};

class InterfaceDrawTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ASSERT_EQ(load_library(test_library_writer()), 0);
        ASSERT_TRUE(UploadRing::init_node(&ring_, device_, 1 << 16, kBufferVertex));
        g_render_system.upload_ring = &ring_;
        material_ = std::make_unique<MaterialInstance>(nullptr, "opaque", "ui", false);
        materials_.material = material_.get();
        textures_ = std::make_unique<TextureResourceTable>(device_);
        env_.set(kDrawListRenderDeviceName, device_);
        env_.set(kDrawListMaterialServiceName, static_cast<InterfaceMaterialService*>(&materials_));
    }
    // The ring needs the device to be destroyed, so all this comes before the base TearDown. The
    // global is cleared because ring_ dies with the fixture.
    void TearDown() override {
        material_.reset();
        textures_.reset();
        UploadRing::destroy(&ring_, device_);
        g_render_system.upload_ring = nullptr;
        ExecutionTest::TearDown();
    }
    TextureHandle target(uint32_t w, uint32_t h) {
        return device_->create_texture(test_name("rt"), kTextureRenderTarget | kTextureShaderResource, w, h, 1, 1, 0,
                                       nullptr, kNoTexture, nullptr);
    }
    // The pointers lead into the context's own log, so use them before it is cleared or records
    // more calls.
    std::vector<const gpu::GpuCall*> calls_of(gpu::GpuCallOp op) {
        std::vector<const gpu::GpuCall*> out;
        for (const gpu::GpuCall& c : gpu::GpuControl::calls(immediate()))
            if (c.op == op) out.push_back(&c);
        return out;
    }

    UploadRing ring_{};
    std::unique_ptr<MaterialInstance> material_;
    OneMaterialService materials_;
    std::unique_ptr<TextureResourceTable> textures_;
    ServiceRegistry env_;
};
