/*
 * Creates and releases the shared GPU objects for full-screen passes: a quad vertex buffer, a
 * constant buffer with an orthographic view, and a render state that ties both to the full-screen
 * program. They live in one static record, and g_fullscreen_state points to it only while the
 * whole set exists, so a null pointer means there is nothing to draw with. Creation is all or
 * nothing.
 */
#include "platform/render/fullscreen_resources.h"

#include <cstdio>
#include <cstring>

#include "render/render_views.h"
#include "render/shader_library.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"

const FullscreenResources* g_fullscreen_state = nullptr;

namespace {

FullscreenResources g_resources{};

FixedName128 resource_name(const char* text) {
    FixedName128 n;
    FixedName128::assign(&n, text);
    return n;
}

}  // namespace

bool create_fullscreen_resources(RenderDevice* device) {
    // A repeated call succeeds without creating anything; a null device fails unless the set
    // already exists.
    if (g_fullscreen_state || !device) return g_fullscreen_state != nullptr;
    // The program is looked up before anything is created, so this failure needs no cleanup. It is
    // not owned here, and release leaves it alone.
    const uint32_t program = device->find_program(hash_name32(kFullscreenProgramName));
    if (!program) {
        std::fprintf(stderr, "full-screen program \"%s\" is not loaded; full-screen passes are skipped\n",
                     kFullscreenProgramName);
        return false;
    }
    const BufferFormatDesc no_format{0, PixelFormat{}, 0};
    const BufferHandle quad = device->create_buffer(resource_name("fullscreen quad"), kFullscreenQuadVertices,
                                                    sizeof(kFullscreenQuadVertices), kBufferVertex, 0, no_format, kNoBuffer);
    ViewParams view;
    ViewParams::make_ortho_rect(&view, 0.0f, 0.0f, kFullscreenViewWidth, kFullscreenViewHeight);
    // Flags 4 without write access: an immutable constant buffer created with the view's bytes,
    // its record (header and shadow, 256 bytes, 64-byte aligned) in the device's handle table.
    const ConstantBufferHandle cb =
        quad ? device->create_constant_buffer(resource_name("fullscreen view"), &view, sizeof(view), 4, kNoConstantBuffer) : kNoConstantBuffer;

    // Stays null if the quad or the constant buffer failed, which brings all later failures to the
    // one cleanup branch below.
    RenderStateBlock* state = nullptr;
    if (cb) {
        // Holds the header and, directly behind it, one stream record: offset at byte 0, buffer
        // handle at byte 4, stride at byte 6. The last write lands at header size + 6, so the
        // header may take at most 9 of the 16 bytes.
        alignas(8) uint8_t vertex_input[16] = {};
        auto* vi = reinterpret_cast<VertexInputDesc*>(vertex_input);
        vi->stream_count = 1;
        uint8_t* streams = vertex_input + sizeof(VertexInputDesc);
        const uint32_t offset = 0;
        const uint16_t handle = quad.value;
        const uint8_t stride = 16;
        std::memcpy(streams, &offset, 4);
        std::memcpy(streams + 4, &handle, 2);
        streams[6] = stride;

        RenderStateBuilder builder{nullptr, device, {}};
        RenderStateDesc desc{};
        desc.presence = kPresenceTechnique | kPresenceRasterizer | kPresenceBindings;
        desc.technique_arg = static_cast<int32_t>(program);
        desc.rasterizer_id = builder.rasterizer_id(RasterizerDesc{2, 2, 0, 0, 0, 0});  // no culling, solid
        desc.bindings.vertex_input = vi;
        // Bit 0 of the mask goes with entry 0 of constant_buffers.
        desc.bindings.constant_buffer_mask = 0x1;
        desc.bindings.constant_buffers[0] = cb.value;
        state = RenderStateBlock::create_from_desc(nullptr, desc);
    }
    if (!state) {
        std::fprintf(stderr, "full-screen resources could not be created\n");
        // Undoes just what was made: if the constant buffer failed, the quad alone is destroyed.
        if (cb) device->destroy_constant_buffer(cb);
        if (quad) device->destroy_buffer(quad);
        return false;
    }
    // The record is filled before the pointer is published, so readers of g_fullscreen_state find
    // complete handles.
    g_resources = {quad, program, cb, state};
    g_fullscreen_state = &g_resources;
    return true;
}

void release_fullscreen_resources(RenderDevice* device) {
    if (!g_fullscreen_state) return;
    // Clearing the pointer withdraws the set before its parts go away, and lets a later create
    // call build it again.
    g_fullscreen_state = nullptr;
    if (device) {
        device->destroy_constant_buffer(g_resources.view);
        device->destroy_buffer(g_resources.quad);
    }
    // The state block is heap memory rather than a device object, so it is freed even when device
    // is null.
    engine_heap().free(g_resources.state);
    g_resources = {};
}
