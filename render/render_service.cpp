#include "render/render_service.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/gpu/gpu_capture.h"
#include "host/gpu/gpu_display.h"
#include "render/command_list.h"
#include "render/render_context.h"
#include "render/render_context_script.h"
#include "render/render_device.h"
#include "script/binding/arena.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/engine_services.h"
#include "script/binding/swipe.h"

extern LuaBoundClass g_render_device_class;

namespace {

// The headless window the swap chain presents to.
class HeadlessWindow : public RenderWindow {
public:
    void* native_handle() override { return &handle_; }
    const RenderDisplay* display() override { return &display_; }

private:
    int handle_ = 0;
    RenderDisplay display_{0};  // no vertical sync: headless frames run as fast as they can
};

HeadlessWindow g_window;
RenderDevice* g_device = nullptr;
int64_t g_live_before = 0;
int64_t g_live_after = 0;
uint32_t g_presented = 0;
// Draws the device ran in the last presented frame, and where the frame began in the immediate
// context's call log (kept for the current frame only).
size_t g_last_frame_draws = 0;
size_t g_frame_start = 0;
// ENGINE_RENDER_CAPTURE names a file that receives the draws of the last frame of the run.
const char* g_capture_path = nullptr;
bool g_capture_this_frame = false;

// The frame's command list: what scripts record their draws into (the effects, for one), over an
// arena region that each frame's beginning rewinds, with its stream records forgotten with it.
constexpr size_t kFrameCommandBytes = 256 * 1024;
struct FrameCommands {
    void* memory = nullptr;
    Arena region{};
    ArenaScope scope{};
    CommandList* list = nullptr;

    bool start(RenderDevice* device) {
        memory = engine_heap().allocate(kFrameCommandBytes, 16);
        if (!memory) return false;
        region.init(memory, kFrameCommandBytes);
        scope.begin(&region, 0);
        list = new CommandList(device, &scope);
        return true;
    }
    void rewind() {
        list->cache.clear();
        scope.reset();
    }
    void stop() {
        delete list;
        list = nullptr;
        if (memory) scope.end();
        engine_heap().free(memory);
        memory = nullptr;
    }
};
FrameCommands g_frame_commands;

host::gpu::GpuDeviceContext* immediate_context() {
    return g_device && g_device->immediate ? g_device->immediate->context : nullptr;
}

struct FeatureLevelName {
    const char* text;
    uint32_t level;
};
constexpr FeatureLevelName kFeatureLevels[] = {
    {"9_1", gpu::kFeatureLevel9_1},   {"9_2", gpu::kFeatureLevel9_2},   {"9_3", gpu::kFeatureLevel9_3},
    {"10_0", gpu::kFeatureLevel10_0}, {"10_1", gpu::kFeatureLevel10_1}, {"11_0", gpu::kFeatureLevel11_0},
    {"11_1", gpu::kFeatureLevel11_1},
};

int32_t feature_level_setting(const EngineRun& run, const char* key, int32_t fallback) {
    const char* text = run.setting ? run.setting(key) : nullptr;
    if (!text) return fallback;
    const int32_t code = feature_level_from_text(text);
    if (code >= 0) return code;
    engine_report_error("setting %s = '%s' is not a feature level (9_1 to 11_1); using the default", key, text);
    return fallback;
}

ServiceStart render_start(EngineRun& run) {
    RenderSettings settings{};
    RenderSettings::set_defaults(&settings);
    settings.letterbox_16_9 = 0;
    settings.min_feature_level = feature_level_setting(run, "render_min_feature_level", settings.min_feature_level);
    settings.max_feature_level = feature_level_setting(run, "render_max_feature_level", settings.max_feature_level);
    const auto width = static_cast<uint32_t>(run.setting_int("render_width", 1280, 16, 8192));
    const auto height = static_cast<uint32_t>(run.setting_int("render_height", 720, 16, 8192));
    g_live_before = gpu::GpuObject::live_total();
    g_device = RenderDevice::create(&g_window, RenderWindowDesc{width, height, 0}, settings);
    if (!g_device) {
        engine_report_error("cannot create the render device (%ux%u, feature levels %d to %d)", width, height,
                            settings.min_feature_level, settings.max_feature_level);
        return ServiceStart::failed;
    }
    if (!g_frame_commands.start(g_device)) {
        engine_report_error("cannot make the frame's command list");
        RenderDevice::destroy(g_device);
        g_device = nullptr;
        return ServiceStart::failed;
    }
    // The view's size, which screen-space swipe speeds are measured in.
    set_swipe_view_size(static_cast<float>(width), static_cast<float>(height));
    for (const char* name : kRenderDeviceServiceNames) engine_register_named_service(name, g_device, "render device");
    // The render system record is how the drawing code finds the device.
    g_render_system.device = g_device;
    const char* capture = std::getenv("ENGINE_RENDER_CAPTURE");
    g_capture_path = capture && *capture ? capture : nullptr;
    return ServiceStart::running;
}

// The render frame begins before every other frame step by clearing the back buffer, so that
// the steps after it (the script, the scene, the interface) draw over a fresh frame; its own
// step, the last of the frame, presents.
void render_begin_frame(EngineRun& run) {
    // The call log of the headless device holds the current frame only: a long run keeps no
    // record of the frames before.
    host::gpu::GpuCapture::clear(immediate_context());
    g_frame_start = 0;
    g_capture_this_frame = g_capture_path && run.frame == run.frames;
    g_frame_commands.rewind();
    RenderContext* context = g_device->immediate;
    RenderPass pass = back_buffer_pass(*g_device);
    struct {
        ClearValues header;
        float colour[4];
    } clear = {{0x1C, 0, 0x01, 0}, {0.1f, 0.3f, 0.15f, 1.0f}};
    context->run_graphics_pass(pass, CommandPointers{0, 0, nullptr}, &clear.header);
}

void write_capture() {
    const std::string text = host::gpu::GpuCapture::describe_draws(immediate_context(), g_frame_start);
    FILE* f = std::fopen(g_capture_path, "w");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size())
        engine_report_error("cannot write the frame capture '%s'", g_capture_path);
    if (f) std::fclose(f);
}

void render_frame(EngineRun&) {
    g_last_frame_draws = host::gpu::GpuCapture::draw_count(immediate_context(), g_frame_start);
    if (g_capture_this_frame) write_capture();
    g_device->present(&g_window, nullptr);
    ++g_presented;
}

void render_stop(EngineRun&) {
    for (const char* name : kRenderDeviceServiceNames) engine_register_named_service(name, nullptr, "render device");
    if (g_render_system.device == g_device) g_render_system.device = nullptr;
    g_frame_commands.stop();
    RenderDevice::destroy(g_device);
    g_device = nullptr;
    g_live_after = gpu::GpuObject::live_total() - g_live_before;
}

// Scripts hand the device to what they make on it (render models, for one), and the frame's
// command list to what records draws for the frame.
void render_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_render_device_class.descriptor, g_device);
    lua_setfield(L, table, "render_device");
    LuaBinding::push_object(L, &g_command_list_class.descriptor, g_frame_commands.list);
    lua_setfield(L, table, "command_list");
}

void render_describe(char* out, size_t capacity) {
    if (g_device) {
        const char* level = "?";
        for (const FeatureLevelName& f : kFeatureLevels)
            if (internal_feature_level(f.level) == g_device->caps.feature_level) level = f.text;
        std::snprintf(out, capacity, "%ux%u back buffer, feature level %s, %u frames presented, %zu draws in the last",
                      g_device->width, g_device->height, level, g_presented, g_last_frame_draws);
    }
}

constinit const EngineService kRenderService{.name = "render device",
                                             .boot = BootStage::render,
                                             .frame_stage = FrameStage::render,
                                             .start = render_start,
                                             .frame = render_frame,
                                             .begin_frame = render_begin_frame,
                                             .stop = render_stop,
                                             .publish = render_publish,
                                             .describe = render_describe};
EngineServiceRegistration s_render_service(kRenderService);

}  // namespace

RenderDevice* engine_render_device() { return g_device; }
CommandList* engine_frame_command_list() { return g_frame_commands.list; }
int64_t engine_render_live_objects_after_stop() { return g_live_after; }

int32_t feature_level_from_text(const char* text) {
    for (const FeatureLevelName& f : kFeatureLevels)
        if (std::strcmp(f.text, text) == 0) return internal_feature_level(f.level);
    return -1;
}
