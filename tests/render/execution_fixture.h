/*
 * Gives every test a fresh device and fills it with libraries made in memory. A writer builds a
 * header and a data part, both are copied into aligned blocks that the fixture keeps, and the
 * loader receives pointers to those blocks and returns a slot. The slots are recorded so that
 * TearDown can release them while the device still exists. The remaining helpers turn a few
 * parameters into state ids or resources on that device, so SetUp has to run before any of them.
 */
#pragma once
// A device with a small shader library and vertex-format library built by the library writers,
// shared by the execution tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/command_list.h"
#include "render/render_context.h"
#include "render/shader_library.h"
#include "render/shader_library_loader.h"
#include "script/binding/heap.h"
#include "tests/render/render_test_support.h"

namespace gpu = host::gpu;

// A library part in 16-aligned engine-heap memory, as the loaders provide it.
struct AlignedPart {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    explicit AlignedPart(const std::vector<uint8_t>& v) : size(static_cast<uint32_t>(v.size())) {
        // An empty part still gets 16 bytes, so the pointer handed to the loader refers to a real
        // block while the size stays 0.
        bytes = static_cast<uint8_t*>(engine_heap().allocate(v.empty() ? 16 : v.size(), 16));
        if (!v.empty()) std::memcpy(bytes, v.data(), v.size());
    }
    ~AlignedPart() { engine_heap().free(bytes); }
    // The destructor frees the block, so a copy would free it a second time.
    AlignedPart(const AlignedPart&) = delete;
    AlignedPart& operator=(const AlignedPart&) = delete;
};

// Two graphics programs over one vertex shader (pixel shaders 0 and 1): constant-buffer slots 0-3,
// samplers 0-1 and resource-set slot 0 (registers 0-1) on the pixel and vertex stages.
inline GraphicsProgram test_program(int32_t pixel) {
    GraphicsProgram p = ShaderLibraryWriter::make_program(pixel, 0);
    p.constant_buffer_masks[0] = p.constant_buffer_masks[1] = 0xF;
    p.constant_buffer_union = 0xF;
    p.sampler_masks[0] = 0x3;
    p.sampler_union = 0x3;
    p.resource_set_masks[0] = 0x1;
    p.resource_set_union = 0x1;
    // Has to agree with the base and count below: base 0 with a stored count of 1 means registers
    // 0 and 1, which is mask 0x3.
    p.shader_resource_masks[0] = 0x3;
    p.resource_set_bases = 0;   // slot 0 at register 0
    p.resource_set_counts = 1;  // two registers
    // The tests put the same value in their draw states.
    p.signature = 0xABCD;
    return p;
}

inline ShaderLibraryWriter test_library_writer() {
    ShaderLibraryWriter w;
    w.add_shader(kLibraryPixel, {'p', 's', '0'});
    w.add_shader(kLibraryPixel, {'p', 's', '1'});
    w.add_shader(kLibraryVertex, {'v', 's', '0'});
    w.add_program(test_program(0));
    w.add_program(test_program(1));
    ShaderLibraryWriter::Technique t;
    t.name = "opaque";
    t.passes = {{{0x1, 1}, {0, 0}}};
    w.add_technique(t);
    return w;
}

class ExecutionTest : public RenderDeviceTest {
protected:
    // The device's settings; fixtures that need larger pools override it.
    virtual RenderSettings settings() const { return default_settings(); }

    // The global render system points at this test's device, with no library until load_library
    // sets one.
    void SetUp() override {
        RenderDeviceTest::SetUp();
        ASSERT_NE(make(settings()), nullptr);
        g_render_system.device = device_;
        g_render_system.shader_library = nullptr;
    }
    // Libraries are released through the device, so they go before it. Their memory parts are
    // freed only after that, and the global pointers are cleared before the device goes down, so
    // none of them outlives what it points to.
    void TearDown() override {
        for (int32_t s : libraries_) ShaderLibrary::release(device_, s);
        for (int32_t s : formats_) unload_vertex_format_library(device_, s);
        libraries_.clear();
        formats_.clear();
        parts_.clear();
        g_render_system = {nullptr, nullptr};
        RenderDeviceTest::TearDown();
    }
    // Returns the slot, or -1 if creation fails. The built file is local, so its bytes are first
    // copied into parts_, which lives until TearDown.
    int32_t load_library(const ShaderLibraryWriter& w) {
        LibraryFile f = w.build();
        parts_.push_back(std::make_unique<AlignedPart>(f.header));
        parts_.push_back(std::make_unique<AlignedPart>(f.data));
        // Both references are taken after the two insertions; they refer to the heap objects and
        // not to vector elements, so a later load that grows the vector leaves them valid.
        AlignedPart& h = *parts_[parts_.size() - 2];
        AlignedPart& d = *parts_.back();
        int32_t slot = -1;
        ShaderLibrary* lib = ShaderLibrary::create_shaders(device_, &slot, {h.bytes, h.size, d.bytes, d.size});
        if (lib) {
            libraries_.push_back(slot);
            // The first library becomes the system's current one. Later ones replace it only when
            // latest_library_current_ is set, so a test can load a second library and keep the
            // first as current.
            if (!g_render_system.shader_library || latest_library_current_) g_render_system.shader_library = lib;
        }
        return slot;
    }
    int32_t load_formats(const VertexFormatLibraryWriter& w) {
        LibraryFile f = w.build();
        parts_.push_back(std::make_unique<AlignedPart>(f.header));
        parts_.push_back(std::make_unique<AlignedPart>(f.data));
        AlignedPart& h = *parts_[parts_.size() - 2];
        AlignedPart& d = *parts_.back();
        int32_t slot = -1;
        // Only a slot that was really loaded is recorded, so TearDown never unloads -1.
        if (load_vertex_format_library(device_, &slot, {h.bytes, h.size, d.bytes, d.size})) formats_.push_back(slot);
        return slot;
    }
    uint32_t blend_id(bool enabled) {
        BlendDesc b;
        b.blend_enable = enabled ? 1 : 0;
        b.src_color = 4;
        b.dst_color = 5;
        return device_->get_blend_state(b);
    }
    uint32_t rasterizer_id(uint32_t cull) {
        RenderStateBuilder builder{nullptr, device_, {}};
        return builder.rasterizer_id(RasterizerDesc{cull, 2, 0, 0, 0, 0});
    }
    // A reference of 0 leaves the stencil test off altogether; any other value turns it on with
    // full read and write masks.
    uint32_t depth_id(uint32_t func, uint8_t stencil_ref = 0) {
        RenderStateBuilder builder{nullptr, device_, {}};
        DepthStencilDesc d{};
        d.depth_test = 1;
        d.depth_write = 1;
        d.depth_func = func;
        if (stencil_ref) {
            d.stencil_enable = 1;
            d.stencil_ref = stencil_ref;
            d.stencil_read_mask = d.stencil_write_mask = 0xFF;
            d.front_func = d.back_func = 7;
        }
        return builder.depth_stencil_id(d);
    }
    ConstantBufferHandle constant_buffer() {
        // 64 bytes is the size the constant-update test relies on when it offers more than fits.
        uint8_t zeros[64] = {};
        return device_->create_constant_buffer(test_name("cb"), zeros, 64, 0x85, kNoConstantBuffer);
    }
    // The device's immediate context, through which the tests run their records.
    RenderContext& ctx() { return *device_->immediate; }
    TextureHandle texture(uint32_t flags = kTextureShaderResource) {
        return device_->create_texture(test_name("t"), flags, 4, 4, 1, 1, 3, nullptr, kNoTexture, nullptr);
    }

    std::vector<std::unique_ptr<AlignedPart>> parts_;
    std::vector<int32_t> libraries_, formats_;
    bool latest_library_current_ = false;  // each loaded library becomes the system's library
};
