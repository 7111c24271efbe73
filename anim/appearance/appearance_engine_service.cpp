// Character appearances in the running engine: the compositor queue the appearances find as
// "appearance_compositors", painted in the scene frame, and the character renderer, environment
// and rig the engine hands scripts to make appearances with.
//
// The engine's compositor paints each queued composite with the start tint of its first painted
// layer (transparent black without one) and finishes it; the character renderer keeps the
// appearances' textures in a named table of its own on the render device, holds no draw records
// (so a rebuild never waits for one) and marks a model ready once a material is handed to it;
// the environment lends no layer resources and makes plain texture jobs that nothing paints; the
// rig has no cloth.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "anim/appearance/appearance_compositor.h"
#include "anim/appearance/appearance_services.h"
#include "anim/appearance/character_appearance.h"
#include "platform/services/engine_registry.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "render/texture_resource.h"
#include "script/binding/lua_class.h"
#include "script/binding/engine_services.h"

extern "C" {
#include <lua.h>
}

extern LuaBoundClass g_appearance_owner_class;
extern LuaBoundClass g_appearance_environment_class;
extern LuaBoundClass g_appearance_rig_class;

namespace {

class EngineCharacterRenderer : public AppearanceOwner {
public:
    explicit EngineCharacterRenderer(RenderDevice* device) : textures(device) {}

    int32_t draw_record_count() const override { return 0; }
    int32_t draw_record_limit() const override { return -1; }
    bool draws_model(const AppearanceModel*) const override { return false; }
    void clear_draw_records(const AppearanceModel*) override {}
    void model_seed(uint32_t out[4]) const override { out[0] = out[1] = out[2] = out[3] = 0; }
    void apply_model(AppearanceModel* model, NameHandle*, int32_t, NameHandle* const[5], bool, bool) override {
        if (model) model->ready = 1;
    }
    void finish_model(AppearanceModel* model, bool) override {
        if (model) model->ready = 1;
    }
    void release_model(AppearanceModel*) override {}
    // Requested textures and composites alike are colour targets of the table (8-bit RGBA).
    TextureResource* create_texture(NameHandle* name, int32_t width, int32_t height, int32_t, bool) override {
        return textures.create(NameArg(name), width, height, kTextureFormatColour);
    }
    TextureResource* find_resource(NameHandle* name) override { return textures.find(NameArg(name)); }
    // Only what the table already holds: no texture is made from a name alone.
    TextureResource* get_or_create_resource(NameHandle* name) override { return textures.find(NameArg(name)); }
    void hide_material(AppearanceModel*, NameHandle*) override {}
    void release_texture(TextureResource* texture) override { textures.release(texture); }
    void textures_replaced(CharacterAppearance* appearance) override {
        if (std::find(replaced.begin(), replaced.end(), appearance) == replaced.end()) replaced.push_back(appearance);
    }
    void appearance_released(CharacterAppearance* appearance) override {
        replaced.erase(std::remove(replaced.begin(), replaced.end(), appearance), replaced.end());
    }
    // Nothing is drawn with the replaced textures: they go at the end of the frame's scene step.
    void release_replaced() {
        for (CharacterAppearance* a : replaced) a->release_pending_textures();
        replaced.clear();
    }

    TextureResourceTable textures;
    std::vector<CharacterAppearance*> replaced;
};

class EngineAppearanceEnvironment : public AppearanceEnvironment {
public:
    int32_t version() const override { return 0; }
    int32_t source_count() const override { return 0; }
    void rig_evaluated() override {}
    AppearanceTextureJob* make_texture_job(NameHandle*, int32_t, int32_t, int32_t) override {
        return new AppearanceTextureJob();
    }
    void withdraw_job(AppearanceTextureJob* job) override {
        for (AppearanceTextureJob*& slot : ring.slots)
            if (slot == job) slot = nullptr;
    }
    AppearanceJobRing* job_ring() override { return &ring; }

    AppearanceJobRing ring;
};

class EngineAppearanceRig : public AppearanceRig {
public:
    void set_scale(float) override {}
    void attach_cloth(NameHandle* const*, int32_t, const AppearanceClothContext&) override {}
    void reapply_cloth(NameHandle* const*, int32_t, const AppearanceClothContext&) override {}
    void set_cloth_enabled(bool) override {}
};

AppearanceCompositorQueue* g_queue = nullptr;
EngineCharacterRenderer* g_renderer = nullptr;
EngineAppearanceEnvironment* g_environment = nullptr;
EngineAppearanceRig* g_rig = nullptr;
int32_t g_painted = 0;

ServiceStart appearances_start(EngineRun&) {
    auto* device =
        require_service<RenderDevice>(engine_service_registry(), kAppearanceRenderService, "the character appearances");
    if (!device) return ServiceStart::failed;
    g_queue = new AppearanceCompositorQueue();
    g_renderer = new EngineCharacterRenderer(device);
    g_environment = new EngineAppearanceEnvironment();
    g_rig = new EngineAppearanceRig();
    engine_register_service(kAppearanceCompositorService, g_queue);
    return ServiceStart::running;
}

void paint(RenderDevice* device, AppearanceCompositor* job) {
    const TextureHandle target = texture_resource_handle(job->target);
    if (!target || !device->immediate) return;
    RenderPass pass{};
    pass.kind = 1;
    pass.colour_count = 1;
    pass.colour_count_again = 1;
    pass.colours[0] = target;
    pass.depth_format = 255;
    struct {
        ClearValues header;
        float colour[4];
    } clear = {{0x1C, 0, 0x01, 0},
               {job->paint_colour[0], job->paint_colour[1], job->paint_colour[2], job->paint_colour[3]}};
    device->immediate->run_graphics_pass(pass, CommandPointers{0, 0, nullptr}, &clear.header);
    ++g_painted;
}

// Every job queued since the last frame is painted and finished, and the queue's reference given
// back.
void appearances_frame(EngineRun&) {
    RenderDevice* device = g_renderer->textures.device;
    while (g_queue->count > 0) {
        AppearanceCompositor* job = g_queue->jobs[0];
        g_queue->remove(job);
        paint(device, job);
        job->finish();
        if (--job->references == 0) delete job;
    }
    g_renderer->release_replaced();
}

void appearances_stop(EngineRun&) {
    engine_register_service(kAppearanceCompositorService, nullptr);
    // The appearances went with the script state; what a job still held goes with the queue.
    while (g_queue->count > 0) {
        AppearanceCompositor* job = g_queue->jobs[0];
        g_queue->remove(job);
        job->finish();
        if (--job->references == 0) delete job;
    }
    delete g_rig;
    delete g_environment;
    delete g_renderer;
    delete g_queue;
    g_rig = nullptr;
    g_environment = nullptr;
    g_renderer = nullptr;
    g_queue = nullptr;
}

void appearances_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_appearance_owner_class.descriptor, static_cast<AppearanceOwner*>(g_renderer));
    lua_setfield(L, table, "appearance_owner");
    LuaBinding::push_object(L, &g_appearance_environment_class.descriptor,
                            static_cast<AppearanceEnvironment*>(g_environment));
    lua_setfield(L, table, "appearance_environment");
    LuaBinding::push_object(L, &g_appearance_rig_class.descriptor, static_cast<AppearanceRig*>(g_rig));
    lua_setfield(L, table, "appearance_rig");
}

void appearances_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d composites painted, %d textures held", g_painted,
                  g_renderer ? g_renderer->textures.count() : 0);
}

constinit const EngineService kAppearanceService{.name = "appearances",
                                                 .boot = BootStage::scene,
                                                 .frame_stage = FrameStage::scene,
                                                 .start = appearances_start,
                                                 .frame = appearances_frame,
                                                 .begin_frame = nullptr,
                                                 .stop = appearances_stop,
                                                 .publish = appearances_publish,
                                                 .describe = appearances_describe};
EngineServiceRegistration s_appearance_service(kAppearanceService);

}  // namespace
