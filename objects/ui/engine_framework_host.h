#pragma once
// The framework host of the running engine: the one `Framework` host, started with the render
// device, the data files and the named engine objects the interface reads (the window-message hub
// for text input, the interface's input service), with the hooks the framework's Parts expect the
// engine to supply: the layout documents of the data files, the interface service with the render
// bridge, the input target of the button hints and the glyph lookup's services. Each frame the
// screens receive the frame's input and step, and the screen layers draw through the render
// bridge into the frame's back buffer.
#include <cstdint>

class FileSystem;
class FileSystemService;
class Framework;
class FwRenderBridge;
class InputSystem;
class RenderDevice;
class WindowMessageHub;
struct ServiceRegistry;
struct lua_State;

struct EngineFrameworkSetup {
    RenderDevice* device;
    FileSystem* files;            // the data files, as the framework's file source
    FileSystemService* data;      // the data files the layout documents are read from
    ServiceRegistry* registry;    // engine object A
    WindowMessageHub* hub;        // null: no text input
    InputSystem* input;           // null: no input devices
    const char* (*setting)(const char* key);
};

// Starts the host (Framework::init); false when it cannot draw (no render bridge), reported.
bool engine_framework_start(const EngineFrameworkSetup& setup);
// Framework::shutdown and the hooks taken back.
void engine_framework_stop();
// The running host, null before the start and after the stop.
Framework* engine_framework();

// The frame's start: the bridge's frame (its arena and constant-buffer pools).
void engine_framework_begin_frame();
// The screen manager's frame: input of the keyboard, the pointer and the controllers, the
// screens' steps and closes. Runs under a protected call: a script error raised on the way is
// reported with its traceback and the frame goes on.
void engine_framework_update(lua_State* L, float dt);
// Draws the screen layers through the bridge; answers the visible screens.
int32_t engine_framework_draw();
// Submits what the bridge recorded in the frame.
void engine_framework_end_frame();
// Input consumed by the interface this frame; the keyboard's events are emptied at the next
// frame's start, after every reader of the frame has seen them.
void engine_framework_clear_keyboard_events();

// Layout documents read and refused since the start, for the report.
int32_t engine_framework_documents_read();
