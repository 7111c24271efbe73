// The vector side's texture table as a service of the engine program: the named render targets
// that vector renderers, vector documents and shapes draw into, on the render device, registered
// under its name for the code that looks it up. The stop gives back every target still held.
// Beside it, the engine's own vector renderer, made over the engine's registry (its targets in
// that table, its view on the registry's device) for the code that finds it by name.
#include <cstdio>

#include "platform/services/engine_registry.h"
#include "render/render_service.h"
#include "render/texture_resource.h"
#include "script/binding/lua_class.h"
#include "script/binding/engine_services.h"
#include "vector/renderer/vector_renderer.h"

extern LuaBoundClass g_vector_renderer_class;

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

VectorRenderer* g_renderer = nullptr;
int32_t g_renderer_targets_at_stop = 0;

// Starts after the texture table (same stage, later entry), and stops before it, so the
// renderer's targets go back to a table that still exists.
ServiceStart vector_renderer_start(EngineRun&) {
    const ServiceRegistry* registry = engine_service_registry();
    auto* table = require_service<TextureResourceTable>(registry, kVectorTextureTableName, "the vector renderer");
    auto* device = require_service<RenderDevice>(registry, kVectorRenderDeviceName, "the vector renderer");
    if (!table || !device) return ServiceStart::failed;
    g_renderer = new VectorRenderer(table);
    if (!g_renderer->create_vg(device)) {
        engine_report_error("vector renderer: cannot make its drawing context on the render device");
        delete g_renderer;
        g_renderer = nullptr;
        return ServiceStart::failed;
    }
    engine_register_service(kVectorRendererServiceName, g_renderer);
    return ServiceStart::running;
}

void vector_renderer_stop(EngineRun&) {
    engine_register_service(kVectorRendererServiceName, nullptr);
    g_renderer_targets_at_stop = g_renderer ? g_renderer->target_count : 0;
    delete g_renderer;
    g_renderer = nullptr;
}

// Scripts hand the engine's renderer to what draws graphics with it, as they do the device.
void vector_renderer_publish(EngineRun&, lua_State* L, int table) {
    if (!g_renderer) return;
    LuaBinding::push_object(L, &g_vector_renderer_class.descriptor, g_renderer);
    lua_setfield(L, table, kVectorRendererServiceName);
}

void vector_renderer_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d graphic targets",
                  g_renderer ? g_renderer->target_count : g_renderer_targets_at_stop);
}

constinit const EngineService kVectorRendererService{.name = "vector renderer",
                                                     .boot = BootStage::scene,
                                                     .frame_stage = FrameStage::none,
                                                     .start = vector_renderer_start,
                                                     .frame = nullptr,
                                                     .begin_frame = nullptr,
                                                     .stop = vector_renderer_stop,
                                                     .publish = vector_renderer_publish,
                                                     .describe = vector_renderer_describe};
EngineServiceRegistration s_vector_renderer_service(kVectorRendererService);

}  // namespace
