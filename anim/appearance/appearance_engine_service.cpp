// Character appearances in the running engine: the compositor queue the appearances find as
// "appearance_compositors", painted in the scene frame, the texture jobs of their texture
// requests, painted in the same step, and the character renderer, environment and rig the engine
// hands scripts to make appearances with.
//
// Both paint on the processor (appearance_painter.h) and upload the pixels into the texture: a
// composite from the layers its refresh added, a requested texture from the layer definition the
// appearance definitions give its texture name (a list of layer tables; see read_definition).
// The pictures layers name are the PNG files "appearance/<name>.png" of the data; one that is
// missing or not a picture is reported once with its path and its layers are left out. The
// character renderer keeps the appearances' textures (8-bit RGBA) in a named table of its own on
// the render device, holds no draw records (so a rebuild never waits for one) and marks a model
// ready once a material is handed to it; the environment lends no layer resources.
//
// The rig is the engine's character rig (engine_character_rig.h) over the skeleton and cloth
// pieces of the data's "cloth/character.lua", read in the scene frame of the first rig evaluation
// (a missing or malformed file is reported once and the rig then has no skeleton: its evaluations
// load no cloth). The character renderer evaluates the rig of every appearance whose rebuild
// finished, in the next scene frame: it gives the appearance's model a render object that draws
// the rig's pose (the appearance's skeleton when the rig has none), then runs `on_rig_ready` and
// `evaluate_rig`, which hand the appearance's cloth pieces to the rig's cloth host; the host's
// view joins the cloth view list a script installed. Then the rig's cloth is settled or stepped on
// the rig's pose.

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "anim/appearance/appearance_compositor.h"
#include "anim/appearance/appearance_painter.h"
#include "anim/appearance/appearance_services.h"
#include "anim/appearance/character_appearance.h"
#include "anim/appearance/engine_character_rig.h"
#include "game/state/jobs/job_system.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "render/texture_resource.h"
#include "script/binding/heap.h"
#include "script/binding/engine_services.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"
#include "vector/image/image.h"
#include "vector/image/picture_file.h"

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
    // The model's render object goes with it.
    void release_model(AppearanceModel* model) override {
        if (!model) return;
        objects.erase(model);
        model->render_object = nullptr;
    }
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
        built.erase(std::remove(built.begin(), built.end(), appearance), built.end());
    }
    void model_built(CharacterAppearance* appearance) override {
        if (std::find(built.begin(), built.end(), appearance) == built.end()) built.push_back(appearance);
    }
    // The rigs of the appearances built since the last scene frame, evaluated once each. An
    // appearance its rig callback releases leaves the list; one it rebuilds waits for the next
    // frame. Each appearance's own script value is held on the stack while its rig is evaluated,
    // so script code the evaluation runs (the parameter table's readers, the rig callback) cannot
    // have it collected under the evaluation; one the collector has already picked is left to its
    // finaliser.
    void evaluate_rigs(lua_State* L) {
        for (size_t n = built.size(); n > 0 && !built.empty(); --n) {
            CharacterAppearance* a = built.front();
            built.erase(built.begin());
            AppearanceModel* model = a->model;
            if (!model) continue;
            const int top = L ? lua_gettop(L) : 0;
            if (L && !LuaBinding::push_handed_out_value(L, a)) continue;
            if (!model->render_object) {
                std::unique_ptr<AppearanceRenderObject>& object = objects[model];
                object = std::make_unique<AppearanceRenderObject>();
                model->render_object = object.get();
                object->flag = model->flag;
            }
            Pose* rig_pose = a->rig ? a->rig->pose() : nullptr;
            model->render_object->pose = rig_pose ? rig_pose : a->skeleton;
            a->on_rig_ready();
            ++rigs_evaluated;
            if (!a->evaluate_rig(L) && !ScriptState::exit_requested())
                engine_report_error("appearances: a CharacterAppearance's rig_callback failed (its error above)");
            if (L) lua_settop(L, top);
        }
    }
    // Nothing is drawn with the replaced textures: they go at the end of the frame's scene step.
    void release_replaced() {
        for (CharacterAppearance* a : replaced) a->release_pending_textures();
        replaced.clear();
    }

    TextureResourceTable textures;
    std::vector<CharacterAppearance*> replaced;
    std::vector<CharacterAppearance*> built;
    std::unordered_map<const AppearanceModel*, std::unique_ptr<AppearanceRenderObject>> objects;
    int32_t rigs_evaluated = 0;
};

class EngineAppearanceEnvironment;
EngineAppearanceEnvironment* g_environment = nullptr;

// A texture job of the engine: it leaves the ring when it goes, so the ring never holds a job
// that no longer exists.
class EngineTextureJob : public AppearanceTextureJob {
public:
    ~EngineTextureJob() override;
    bool painted = false;
};

class EngineAppearanceEnvironment : public AppearanceEnvironment {
public:
    int32_t version() const override { return 0; }
    int32_t source_count() const override { return 0; }
    void rig_evaluated() override {}
    // The signature: what the job paints from besides its layer definition, the texture's name and
    // size, so a request for another size makes a new texture.
    AppearanceTextureJob* make_texture_job(NameHandle* name, int32_t r1, int32_t r2, int32_t r3) override {
        auto* job = new EngineTextureJob();
        uint32_t h = kFnvOffset;
        if (name) h = fnv1a_fold(h, name->c_str(), name->length());
        const int32_t sizes[3] = {r1, r2, r3};
        job->signature = fnv1a_fold(h, sizes, sizeof sizes);
        return job;
    }
    void withdraw_job(AppearanceTextureJob* job) override {
        for (AppearanceTextureJob*& slot : ring.slots)
            if (slot == job) slot = nullptr;
    }
    AppearanceJobRing* job_ring() override { return &ring; }

    AppearanceJobRing ring;
    uint32_t painted_up_to = 0;  // the ring's counter when its jobs were last painted
};

EngineTextureJob::~EngineTextureJob() {
    if (g_environment) g_environment->withdraw_job(this);
}

// The pictures layers name: "appearance/<name>.png" of the data files, decoded once. A picture past
// the bound of the engine's picture readers, or a file cut before its pixels, is refused by its
// header before it is decoded; each refusal is reported once with the path.
class AppearancePictures : public PaintSource {
public:
    static constexpr const char* kUser = "appearance layers";
    const PaintImage* picture(const char* name) override {
        auto found = pictures_.find(name);
        if (found != pictures_.end()) return found->second.get();
        std::unique_ptr<PaintImage>& slot = pictures_[name];
        const std::string path = std::string("appearance/") + name + ".png";
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        if (!read_data_file(path.c_str(), kUser, kImageLargestFile, &bytes, &size)) return nullptr;
        DecodedPicture picture = decode_picture(bytes, size);
        engine_heap().free(bytes);
        if (picture.problem != PictureProblem::none) {
            const std::string problem = picture.problem == PictureProblem::not_a_picture
                                            ? std::string("is not a picture (damaged or of another kind)")
                                            : picture_problem_text(picture);
            if (auto* files = engine_service_registry()->get<FileSystemService>(kDataFileSystemName))
                report_file_problem(*files, path.c_str(), kUser, (problem + "; its layers are left out").c_str());
            return nullptr;
        }
        slot = std::make_unique<PaintImage>();
        slot->width = picture.width;
        slot->height = picture.height;
        slot->pixels.assign(picture.pixels, picture.pixels + static_cast<size_t>(picture.width) * picture.height * 4);
        return slot.get();
    }

private:
    std::map<std::string, std::unique_ptr<PaintImage>> pictures_;
};

AppearanceCompositorQueue* g_queue = nullptr;
EngineCharacterRenderer* g_renderer = nullptr;
EngineCharacterRig* g_rig = nullptr;
AppearancePictures* g_pictures = nullptr;
int32_t g_painted = 0;
constexpr float kDefaultStep = 1.0f / 60.0f;  // a frame without a measured step
int32_t g_jobs_painted = 0;

ServiceStart appearances_start(EngineRun&) {
    auto* device =
        require_service<RenderDevice>(engine_service_registry(), kAppearanceRenderService, "the character appearances");
    if (!device) return ServiceStart::failed;
    g_queue = new AppearanceCompositorQueue();
    g_renderer = new EngineCharacterRenderer(device);
    g_environment = new EngineAppearanceEnvironment();
    g_rig = new EngineCharacterRig();
    g_pictures = new AppearancePictures();
    engine_register_service(kAppearanceCompositorService, g_queue);
    return ServiceStart::running;
}

// The texture's pixels replaced by the picture (which has the texture's size).
bool upload(RenderDevice* device, TextureHandle texture, const PaintImage& picture) {
    TextureEntry* entry = texture ? device->texture(texture) : nullptr;
    if (!entry || !entry->resource || !device->immediate || !device->immediate->context) return false;
    device->immediate->context->update_subresource(entry->resource, 0, nullptr, picture.pixels.data(),
                                                   static_cast<uint32_t>(picture.width) * 4, 0);
    return true;
}

// A picture of the texture's size, transparent black; none for a texture the device lacks.
bool canvas_for(RenderDevice* device, TextureHandle texture, PaintImage* out) {
    const TextureInfo info = texture ? device->texture_info(texture) : TextureInfo{};
    if (!info.resource || info.width == 0 || info.height == 0) return false;
    out->resize(static_cast<int32_t>(info.width), static_cast<int32_t>(info.height));
    return true;
}

void paint(RenderDevice* device, AppearanceCompositor* job) {
    const TextureHandle target = texture_resource_handle(job->target);
    PaintImage canvas;
    if (!canvas_for(device, target, &canvas)) return;
    paint_layers(job->layers, *g_pictures, canvas);
    if (upload(device, target, canvas)) ++g_painted;
}

// A number field of the table at `t` (raw: a layer definition runs no script code), or fallback.
float number_field(lua_State* L, int t, const char* key, float fallback) {
    lua_pushstring(L, key);
    lua_rawget(L, t);
    const float v = lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) : fallback;
    lua_pop(L, 1);
    return v;
}
void vector_field(lua_State* L, int t, const char* key, const float fallback[4], float out[4]) {
    lua_pushstring(L, key);
    lua_rawget(L, t);
    for (int k = 0; k < 4; ++k) {
        out[k] = fallback[k];
        if (!lua_istable(L, -1)) continue;
        lua_rawgeti(L, -1, k + 1);
        if (lua_type(L, -1) == LUA_TNUMBER) out[k] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}
Name name_field(lua_State* L, int t, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, t);
    Name n(lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "");
    lua_pop(L, 1);
    return n;
}

// A texture layer definition: a list of layer tables, each {base = picture name, mask = picture
// name (optional), rect = {x, y, width, height} (fractions, default the whole texture), tint =
// {r, g, b, a} (default white), gradient = {r, g, b, a} (added down the rectangle, default 0),
// opacity (default 1), mode (0 over, 1 multiply, 2 add), order (default 0), scale (default 1)}.
// Entries that are not tables are skipped.
std::vector<PaintLayer> read_definition(lua_State* L, int32_t reference) {
    std::vector<PaintLayer> out;
    if (!L || reference < 0 || !lua_checkstack(L, 8)) return out;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    const int list = lua_gettop(L);
    if (lua_istable(L, list)) {
        const int n = static_cast<int>(lua_objlen(L, list));
        static const float kWhole[4] = {0, 0, 1, 1}, kWhite[4] = {1, 1, 1, 1}, kNone[4] = {0, 0, 0, 0};
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, list, i);
            const int t = lua_gettop(L);
            if (lua_istable(L, t)) {
                const Name base = name_field(L, t, "base"), mask = name_field(L, t, "mask");
                CompositorLayer l{};
                l.texture = base.get();
                l.mask = mask.length() ? mask.get() : nullptr;
                vector_field(L, t, "rect", kWhole, l.rect);
                vector_field(L, t, "tint", kWhite, l.tint_a);
                vector_field(L, t, "gradient", kNone, l.tint_b);
                l.value_d = number_field(L, t, "opacity", 1.0f);
                l.value_e = number_field(L, t, "mode", 0.0f);
                l.offset = number_field(L, t, "order", 0.0f);
                l.scale = number_field(L, t, "scale", 1.0f);
                out.push_back(PaintLayer::of(l));
            }
            lua_settop(L, list);
        }
    }
    lua_settop(L, top);
    return out;
}

// The texture jobs queued since the last frame, painted from their layer definitions.
void paint_texture_jobs(RenderDevice* device, lua_State* L) {
    AppearanceJobRing& ring = g_environment->ring;
    const uint32_t queued = ring.counter - g_environment->painted_up_to;
    const uint32_t n = std::min<uint32_t>(queued, AppearanceJobRing::kSlots);
    for (uint32_t i = ring.counter - n; i != ring.counter; ++i) {
        auto* job = static_cast<EngineTextureJob*>(ring.slots[i % AppearanceJobRing::kSlots]);
        if (!job || job->painted || !job->texture) continue;
        job->painted = true;
        const TextureHandle texture = texture_resource_handle(job->texture);
        PaintImage canvas;
        if (!canvas_for(device, texture, &canvas)) continue;
        paint_layers(read_definition(L, job->layer_definition), *g_pictures, canvas);
        if (upload(device, texture, canvas)) ++g_jobs_painted;
    }
    g_environment->painted_up_to = ring.counter;
}

// The character file into the rig, read when the first rig is evaluated: the pose's joint names
// stay interned for the process's life, so a run without appearances makes none. A missing file
// is reported by the read, a malformed one here; neither is read again.
bool g_character_read = false;
void load_character(lua_State* L) {
    if (g_character_read || !L) return;
    g_character_read = true;
    static constexpr const char* kUser = "the character rig";
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (!read_data_file(kEngineCharacterFile, kUser, kDataChunkBound.file_bytes, &bytes, &size)) return;
    std::string error;
    const std::string chunk = std::string("@") + kEngineCharacterFile;
    const bool ok = g_rig->load(L, reinterpret_cast<const char*>(bytes), size, chunk.c_str(), &error);
    engine_heap().free(bytes);
    if (ok) return;
    if (auto* files = engine_service_registry()->get<FileSystemService>(kDataFileSystemName))
        report_file_problem(*files, kEngineCharacterFile, kUser, (error + "; the rig has no cloth").c_str());
}

// What the scene frame does on the script state: the texture jobs' layer definitions read, the
// character file loaded and the rigs evaluated (their parameter tables and callbacks).
void script_part(lua_State* L, void*) {
    paint_texture_jobs(g_renderer->textures.device, L);
    g_renderer->release_replaced();
    if (!g_renderer->built.empty()) load_character(L);
    g_renderer->evaluate_rigs(L);
}

// Every job queued since the last frame is painted and finished, and the queue's reference given
// back; then the texture jobs and the rigs. The part on the script state runs as a protected step:
// a script that left the heap at its budget gets its error there, reported, and the frame goes on.
void appearances_frame(EngineRun& run) {
    RenderDevice* device = g_renderer->textures.device;
    while (g_queue->count > 0) {
        AppearanceCompositor* job = g_queue->jobs[0];
        g_queue->remove(job);
        paint(device, job);
        job->finish();
        if (--job->references == 0) delete job;
    }
    const int32_t rigs_before = g_renderer->rigs_evaluated;
    if (!run.script) script_part(nullptr, nullptr);
    else if (!script_protected_step(run.script, script_part, nullptr) && !ScriptState::exit_requested())
        engine_report_error("appearances: a script error in the scene frame's rig evaluation (reported above)");
    // What the rig callbacks handed the workers (a camera rig's task) has run before the steps
    // after this one (the 3-D scene) read the view and the skeletons.
    if (run.script && g_renderer->rigs_evaluated != rigs_before) engine_job_system()->wait_idle();
    g_rig->step(run.dt > 0.0f ? run.dt : kDefaultStep);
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
    delete g_pictures;
    EngineAppearanceEnvironment* environment = g_environment;
    g_environment = nullptr;  // jobs still about no longer leave a ring
    delete environment;
    delete g_renderer;
    delete g_queue;
    g_rig = nullptr;
    g_character_read = false;
    g_pictures = nullptr;
    g_renderer = nullptr;
    g_queue = nullptr;
}

void appearances_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_appearance_owner_class.descriptor, static_cast<AppearanceOwner*>(g_renderer));
    lua_setfield(L, table, "appearance_owner");
    LuaBinding::push_object(L, &g_appearance_environment_class.descriptor,
                            static_cast<AppearanceEnvironment*>(g_environment));
    lua_setfield(L, table, "appearance_environment");
    LuaBinding::push_object(L, &g_appearance_rig_class.descriptor, g_rig->rig());
    lua_setfield(L, table, "appearance_rig");
}

void appearances_describe(char* out, size_t capacity) {
    const ClothSystem* cloth = g_rig ? g_rig->cloth() : nullptr;
    std::snprintf(out, capacity, "%d composites painted, %d texture jobs painted, %d textures held, %d rigs evaluated, %d cloth particles",
                  g_painted, g_jobs_painted, g_renderer ? g_renderer->textures.count() : 0,
                  g_renderer ? g_renderer->rigs_evaluated : 0, cloth ? cloth->particle_count : 0);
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
