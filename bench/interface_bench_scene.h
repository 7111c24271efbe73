/*
 * Sets up the global render system with just enough behind it for interface drawing to be
 * measured. InterfaceScene creates the device first, then the shader library, the upload ring and
 * the material, and its destructor takes them down again before the device. OneMaterial hands out
 * the scene's material whatever blend is asked for. Because g_render_system points into the scene,
 * two scenes must not be alive at once. A benchmark draws a frame and then calls end_frame.
 */
#pragma once
// The interface benchmarks' scene: a headless device with a one-technique "interface" shader
// library, an upload ring of the given size and one material for every blend.
#include <cstring>
#include <memory>
#include <vector>

#include "bench/render_bench_support.h"
#include "host/testing/gpu_control.h"
#include "platform/ui/draw_buffer.h"
#include "render/material.h"
#include "render/render_context.h"
#include "render/shader_library_loader.h"
#include "render/upload_ring.h"
#include "script/binding/heap.h"
#include "vector/draw_list_2d.h"

namespace bench_support {

class OneMaterial : public InterfaceMaterialService {
public:
    MaterialInstance* material_for_blend(int32_t) override { return material; }
    MaterialInstance* material = nullptr;
};

struct InterfaceScene {
    BenchWindow window;
    RenderDevice* device = nullptr;
    uint8_t* header_part = nullptr;
    std::vector<uint8_t> data;
    int32_t slot = -1;
    UploadRing ring{};
    OneMaterial materials;
    std::unique_ptr<MaterialInstance> material;

    explicit InterfaceScene(uint32_t ring_bytes) {
        host::gpu::GpuControl::reset();
        RenderSettings s{};
        RenderSettings::set_defaults(&s);
        device = RenderDevice::create(&window, RenderWindowDesc{1280, 720, 0}, s);
        g_render_system.device = device;
        ShaderLibraryWriter w;
        w.add_shader(kLibraryPixel, {'p', 's'});
        w.add_shader(kLibraryVertex, {'v', 's'});
        GraphicsProgram p = ShaderLibraryWriter::make_program(0, 0);
        // 0x3 marks samplers 0 and 1, 0x1 only the first resource set and resource. Each union
        // repeats the single mask given here.
        p.sampler_masks[0] = p.sampler_union = 0x3;
        p.resource_set_masks[0] = p.resource_set_union = 0x1;
        p.shader_resource_masks[0] = 0x1;
        w.add_program(p);
        ShaderLibraryWriter::Technique t;
        t.name = "interface";
        t.passes = {{{0, 0}}};  // the one program
        w.add_technique(t);
        LibraryFile f = w.build();
        header_part = static_cast<uint8_t*>(engine_heap().allocate(f.header.size(), 16));
        std::memcpy(header_part, f.header.data(), f.header.size());
        data = f.data;
        // The library is given pointers into header_part and data, so both are kept as members and
        // outlive it.
        g_render_system.shader_library = ShaderLibrary::create_shaders(
            device, &slot, {header_part, static_cast<uint32_t>(f.header.size()), data.data(), static_cast<uint32_t>(data.size())});
        UploadRing::init_node(&ring, device, ring_bytes, kBufferVertex);
        g_render_system.upload_ring = &ring;
        // Names the technique added above, so it is made after the library is in place.
        material = std::make_unique<MaterialInstance>(nullptr, "interface", "ui", false);
        materials.material = material.get();
    }
    ~InterfaceScene() {
        // The material goes while the library and device still exist, and header_part is freed
        // only after the library's release.
        material.reset();
        UploadRing::destroy(&ring, device);
        g_render_system.upload_ring = nullptr;
        ShaderLibrary::release(device, slot);
        engine_heap().free(header_part);
        RenderDevice::destroy(device);
        g_render_system = {nullptr, nullptr};
    }
    void end_frame() {
        ring.end_frame(device);
        // Emptied each frame so that the log does not pile up over many iterations.
        host::gpu::GpuControl::clear_log(device->immediate->context);
    }
};


}  // namespace bench_support
