#pragma once
// The render device as a service of the engine program: created on the headless device with the
// back buffer size and feature levels of the settings, one render frame per engine frame (begin,
// the frame's passes, present), destroyed at the stop with no device object left.
#include <cstdint>

class CommandList;
class RenderDevice;

// The registry names under which the running device is registered: the vector drawing's device
// and the appearance's render service.
inline constexpr const char* kRenderDeviceServiceNames[] = {"gfx", "render"};

// The running device, null before the start and after the stop.
RenderDevice* engine_render_device();
// The frame's command list (rewound as each frame begins), null while the device is not running.
CommandList* engine_frame_command_list();
// Device objects still alive after the stop (0 when the device released everything).
int64_t engine_render_live_objects_after_stop();

// An internal feature-level code from its settings text ("9_1" to "11_1"); -1 for any other text.
int32_t feature_level_from_text(const char* text);
