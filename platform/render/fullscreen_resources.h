#pragma once
// The shared resources of full-screen passes, created once by the renderer's set-up: a quad
// vertex buffer, the full-screen program, a view constant buffer over a fixed 2-D view and the
// render-state block that texture copies, effects and other full-screen passes draw with.
#include <cstdint>

#include "render/render_device.h"

struct FullscreenResources {
    BufferHandle quad;
    uint32_t program;
    ConstantBufferHandle view;
    RenderStateBlock* state;
};

// The technique the full-screen block draws with, and the size of its fixed view.
constexpr const char* kFullscreenProgramName = "fullscreen_quad";
constexpr float kFullscreenViewWidth = 1.0f;
constexpr float kFullscreenViewHeight = 1.0f;
// Four corners (x, y, u, v) drawn as a strip.
constexpr float kFullscreenQuadVertices[16] = {0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0};

// The resources once created, else null: users skip their full-screen pass while it is null.
extern const FullscreenResources* g_fullscreen_state;

// Creates the resources. False (and g_fullscreen_state left null, nothing kept) when the program
// is not loaded or a resource cannot be made; the reason is reported.
bool create_fullscreen_resources(RenderDevice* device);
// Frees what create_fullscreen_resources made; g_fullscreen_state becomes null.
void release_fullscreen_resources(RenderDevice* device);
