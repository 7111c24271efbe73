#pragma once
// The interface's shader library for the headless device: the techniques the render bridge, its
// quad setups, the 2-D draw lists and the shared full-screen passes draw with, and the constant-buffer layouts the bridge's pools
// take their templates from. The headless device runs no shader code, so each program's stages are
// small opaque blobs; what the library fixes are the names, the bindings and the layouts the
// interface's draws are recorded against. Loaded once by the interface's start when the render
// system has no library of its own yet, and released at its stop.
#include <cstdint>

class RenderDevice;
class ShaderLibraryWriter;
struct ShaderLibrary;

// The technique the 2-D draw lists' interface materials bind.
constexpr const char* kInterfaceQuadTechnique = "ui_quad";

struct InterfaceShaders {
    ShaderLibrary* library = nullptr;
    int32_t slot = -1;
    uint8_t* header = nullptr;  // the library's parts, engine heap, kept while it is loaded
    uint8_t* data = nullptr;

    // Adds the interface's shaders, program, constant buffers and techniques to a library being
    // written (the engine's shader set holds them too, so that either library serves the
    // interface).
    static void add_techniques(ShaderLibraryWriter& writer);
    // Builds and loads the library; false (nothing kept) when the device refuses it.
    bool load(RenderDevice* device);
    void release(RenderDevice* device);
};
