// The vector side's texture table as a service of the engine program: the named render targets
// that vector renderers, vector documents and shapes draw into, on the render device, registered
// under its name for the code that looks it up. The stop gives back every target still held.
#include <cstdio>

#include "platform/services/engine_registry.h"
#include "render/render_service.h"
#include "render/texture_resource.h"
#include "startup/engine_services.h"
#include "vector/renderer/vector_renderer.h"

namespace {

TextureResourceTable* g_table = nullptr;
int32_t g_targets_at_stop = 0;

ServiceStart vector_textures_start(EngineRun&) {
    RenderDevice* device = engine_render_device();
    if (!device) {
        engine_report_error("vector textures: there is no render device");
        return ServiceStart::failed;
    }
    g_table = new TextureResourceTable(device);
    engine_register_service(kVectorTextureTableName, g_table);
    return ServiceStart::running;
}

void vector_textures_stop(EngineRun&) {
    engine_register_service(kVectorTextureTableName, nullptr);
    g_targets_at_stop = g_table ? g_table->count() : 0;
    delete g_table;
    g_table = nullptr;
}

void vector_textures_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d targets", g_table ? g_table->count() : g_targets_at_stop);
}

constinit const EngineService kVectorTextureService{.name = "vector textures",
                                                    .boot = BootStage::scene,
                                                    .frame_stage = FrameStage::none,
                                                    .start = vector_textures_start,
                                                    .frame = nullptr,
                                                    .begin_frame = nullptr,
                                                    .stop = vector_textures_stop,
                                                    .publish = nullptr,
                                                    .describe = vector_textures_describe};
EngineServiceRegistration s_vector_texture_service(kVectorTextureService);

}  // namespace
