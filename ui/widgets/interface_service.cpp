// The interface as a service of the engine program. Its start brings up what the interface draws
// with (the render system's shader library, upload ring and full-screen resources when the render
// side has none yet),
// the framework host with its screens, and the engine's interface environment: the drawing context
// with the fonts of the data's font table and the skin's atlas texture, the render target (the
// back buffer), the texture service over the data files (also the stat rows' style source), the
// interface service, the text host, the data file system, the draw lists' interface materials, the
// keyboard, the engine's vector renderer with the badge renderer over it, and the context again as
// the countdown panels' skin. Every other name the widgets look up is the engine service registry's
// entry of that name (the input-action context, the player service, the game state, the skill
// category table, the team availability, ...). The environment is registered as "ui_environment"
// and given to the entry script as `engine.ui_environment`, the framework host as
// `engine.framework` and the frame's draw buffer as `engine.ui_draw_buffer`.
//
// Each frame: at its start the bridge's frame begins and the draw buffer is made ready for the
// back buffer; in the interface step the screens take the frame's input and step; scripts then
// update and draw their trees into the draw buffer; in the interface drawing step, after the
// scene, the draw buffer is flushed and the screen layers draw through the render bridge.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "objects/ui/engine_framework_host.h"
#include "objects/ui/framework.h"
#include "objects/ui/fw_interface_shaders.h"
#include "objects/ui/fw_script_api.h"
#include "objects/ui/fw_text_faces.h"
#include "objects/ui/fw_view.h"
#include "objects/ui/ui_screen.h"
#include "platform/input/input_service.h"
#include "platform/input/input_system.h"
#include "platform/input/keyboard.h"
#include "platform/render/fullscreen_resources.h"
#include "platform/render/named_texture_desc.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "platform/ui/draw_buffer.h"
#include "render/material.h"
#include "render/render_service.h"
#include "render/shader_library.h"
#include "render/texture_resource.h"
#include "render/upload_ring.h"
#include "script/binding/file_system.h"
#include "script/binding/engine_services.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_node.h"
#include "ui/core/ui_texture_module.h"
#include "ui/controls/rating_tables.h"
#include "ui/controls/ui_small_panels.h"
#include "ui/controls/ui_stat_rows_panel.h"
#include "ui/elements/badge_textures.h"
#include "ui/viewmodels/text_overlay.h"
#include "ui/widgets/ui_text_entry.h"
#include "vector/draw_list_2d.h"
#include "vector/image/image.h"
#include "vector/image/picture_file.h"
#include "vector/renderer/vector_renderer.h"

extern LuaBoundClass g_draw_buffer_class;

// The texture module's format codes are the render side's.
static_assert(kUiNamedTextureTypedFormat == kTextureFormatNamedTyped && kTextureFormatNamedPlain == 0);

namespace {

// Where the interface's data lies below the data folder.
constexpr const char* kFontTable = "ui/fonts.txt";
constexpr const char* kAtlasTexture = "ui/skin";
constexpr const char* kTextureFileSuffix = ".png";
// Bytes of the upload ring the draw lists copy their vertices into, and of the draw buffer's
// frame arena.
constexpr uint32_t kUploadRingBytes = 4u << 20;
constexpr int32_t kDrawBufferBytes = 1 << 20;

void describe_path(const FileSystemService* data, const char* name, char* out, size_t capacity) {
    if (data) data->describe(name, out, capacity);
    else std::snprintf(out, capacity, "%s", name);
}

// The bytes of a whole-file read into a vector.
uint8_t* vector_buffer(void* context, size_t bytes) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->resize(bytes);
    return out->data();
}

// The bytes of a whole-file read into a block that is not zeroed first (a face's bytes are
// read once at start-up, and are about a megabyte each).
struct ReadBlock {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};
uint8_t* block_buffer(void* context, size_t bytes) {
    auto* out = static_cast<ReadBlock*>(context);
    out->bytes = std::make_unique_for_overwrite<uint8_t[]>(bytes ? bytes : 1);
    out->size = bytes;
    return out->bytes.get();
}

// A whole data file; false, with `out` empty, when it cannot be opened or read whole or is larger
// than `limit`.
bool read_data_file(FileSystemService* data, const char* name, std::vector<uint8_t>* out, int64_t limit) {
    uint32_t size = 0;
    if (data && read_whole_file(*data, name, limit, nullptr, vector_buffer, out, &size)) return true;
    out->clear();
    return false;
}

// ---- textures ------------------------------------------------------------------------------------

class EngineTextures;

// A texture named by a file is read and decoded when it is first asked about (its readiness, size
// or texture), not when it is acquired: the context installs the skin's atlas at start, and a run
// that draws nothing never needs its pixels.
class EngineTexture final : public NamedResourceHandle {
public:
    bool is_loaded() const override { return settled().resource != nullptr; }
    int32_t width() const override { return settled().w; }
    int32_t height() const override { return settled().h; }
    TextureResource* texture_resource() const override { return settled().resource; }
    const EngineTexture& settled() const;
    TextureResource* resource = nullptr;
    int32_t w = 0, h = 0;
    // Named by a file that has not been read yet.
    bool pending = false;
};

// Interface textures by name: "<name>.png" of the data files, decoded to 8-bit RGBA once, on the
// first question about the texture, and kept while a user holds the name. A file that is missing
// or not an image is reported once with its path; its handle never reports loaded, so nothing that
// needs it draws.
class EngineTextures final : public NamedResourceService {
public:
    EngineTextures(RenderDevice* device, FileSystemService* data) : table(device), data_(data) {}
    ~EngineTextures() override {
        for (auto& [name, t] : textures_) table.release(t->resource);
    }

    NamedResourceHandle* acquire(const char* name) override {
        if (!name) return nullptr;
        auto& slot = textures_[name];
        if (!slot) {
            slot = std::make_unique<EngineTexture>();
            slot->name = name;
            slot->owner = this;
            slot->pending = true;
        }
        ++slot->references;
        return slot.get();
    }
    void release(NamedResourceHandle* handle) override {
        if (!handle || --handle->references > 0) return;
        auto it = textures_.find(handle->name);
        if (it == textures_.end() || it->second.get() != handle) return;
        table.release(it->second->resource);
        textures_.erase(it);
    }
    NamedResourceHandle* create_texture(const NamedTextureDesc& desc) override {
        const char* name = desc.name ? desc.name->c_str() : "";
        auto& slot = textures_[name];
        if (!slot) {
            slot = std::make_unique<EngineTexture>();
            slot->name = name;
            slot->owner = this;
            slot->resource = table.create(name, desc.width, desc.height, desc.format);
            slot->w = desc.width, slot->h = desc.height;
        }
        ++slot->references;
        return slot.get();
    }
    // Textures decoded so far (counting leaves pending ones unread).
    int32_t loaded() const {
        int32_t n = 0;
        for (auto& [name, t] : textures_) n += t->resource != nullptr;
        return n;
    }

    TextureResourceTable table;

private:
    // A pending texture decodes its file when first asked for what it holds.
    friend class EngineTexture;

    // Reads and decodes a pending texture's file.
    void load(EngineTexture& t) {
        t.pending = false;
        const std::string file = t.name + kTextureFileSuffix;
        char where[kFileDescriptionBytes];
        describe_path(data_, file.c_str(), where, sizeof where);
        std::vector<uint8_t> bytes;
        if (!read_data_file(data_, file.c_str(), &bytes, kImageLargestFile)) {
            // The data files have said why when they found something other than a file to read.
            if (!data_ || !data_->open_failure_reported())
                engine_report_error("interface: texture '%s': no image file '%s'", t.name.c_str(), where);
            return;
        }
        // The header first: a picture past what an interface texture may be, or a file cut before
        // its pixels, is refused before it is decoded.
        DecodedPicture picture = decode_picture(bytes.data(), bytes.size());
        if (picture.problem == PictureProblem::not_a_picture) {
            engine_report_error("interface: texture '%s': '%s' is not an image (%s)", t.name.c_str(), where,
                                picture.reason);
            return;
        }
        if (picture.problem != PictureProblem::none) {
            engine_report_error("interface: texture '%s': '%s' %s", t.name.c_str(), where,
                                picture_problem_text(picture).c_str());
            return;
        }
        const int w = picture.width, h = picture.height;
        const uint8_t* pixels = picture.pixels;
        FixedName128 label;
        FixedName128::assign(&label, t.name.c_str());
        RenderDevice* device = table.device;
        const TextureHandle handle =
            device ? device->create_texture(label, kTextureShaderResource, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1,
                                            1, texture_format_to_pixel(kTextureFormatNamedPlain), pixels, kNoTexture, nullptr)
                   : kNoTexture;
        picture.release();
        if (!handle) {
            engine_report_error("interface: texture '%s': the device refused a %dx%d texture", t.name.c_str(), w, h);
            return;
        }
        t.resource = table.adopt(t.name.c_str(), handle);
        t.w = w, t.h = h;
    }

    FileSystemService* data_;
    std::map<std::string, std::unique_ptr<EngineTexture>> textures_;
};

const EngineTexture& EngineTexture::settled() const {
    // Only the engine's texture service makes these handles; it loads the file in place.
    if (pending) static_cast<EngineTextures*>(owner)->load(const_cast<EngineTexture&>(*this));
    return *this;
}

// ---- fonts ---------------------------------------------------------------------------------------

// The font table of the data: one slot a line, "<name> <base size> <face file>", in slot order;
// '#' starts a comment line. Each face file is read once and registered under the names of the
// slots that use it, so the slots' text styles find their faces.
struct EngineFonts {
    struct Slot {
        std::string name;
        int32_t base_size;
        std::string face;
    };
    std::vector<Slot> slots;
    std::map<std::string, std::unique_ptr<TrueTypeFace>> faces;  // null: the face is missing
    std::vector<uint8_t> list;  // the font list the contexts load (count at +4, 68-byte records)

    void load(FileSystemService* data) {
        std::vector<uint8_t> text;
        char where[kFileDescriptionBytes];
        describe_path(data, kFontTable, where, sizeof where);
        if (!read_data_file(data, kFontTable, &text, 1 << 20) && (!data || !data->open_failure_reported())) {
            engine_report_error("interface: no font table '%s': texts measure 0 and are not drawn", where);
        }
        std::string line;
        int32_t number = 0;
        text.push_back('\n');
        for (uint8_t c : text) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            ++number;
            parse(line, number, where, data);
            line.clear();
        }
        list.assign(8 + slots.size() * 68, 0);
        const auto count = static_cast<int32_t>(slots.size());
        std::memcpy(list.data() + 4, &count, 4);
        for (size_t i = 0; i < slots.size(); ++i) {
            uint8_t* record = list.data() + 8 + i * 68;
            std::memcpy(record, slots[i].name.data(), slots[i].name.size());
            std::memcpy(record + 64, &slots[i].base_size, 4);
        }
        for (const Slot& s : slots)
            if (const TrueTypeFace* face = faces[s.face].get()) font_faces::add(s.name.c_str(), face);
    }

    void parse(const std::string& line, int32_t number, const char* where, FileSystemService* data) {
        char name[64] = {}, face[256] = {};
        int32_t size = 0;
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') return;
        if (std::sscanf(line.c_str(), "%63s %d %255s", name, &size, face) != 3 || size <= 0) {
            engine_report_error("interface: font table '%s', line %d: not a '<name> <base size> <face file>' line, ignored",
                                where, static_cast<int>(number));
            return;
        }
        slots.push_back({name, size, face});
        if (faces.count(face)) return;
        ReadBlock bytes;
        char face_where[kFileDescriptionBytes];
        describe_path(data, face, face_where, sizeof face_where);
        std::unique_ptr<TrueTypeFace>& f = faces[face];
        constexpr int64_t kMaxFaceBytes = 64 << 20;
        FileRecord* file = data ? data->open_for_reading(face, kMaxFaceBytes) : nullptr;
        if (!file && data && data->open_failure_reported()) return;  // said by the data files
        // A face file is read whole into the face's own memory, not mapped: the file may be cut or
        // rewritten while the engine runs (by a script, or by any other process), and a mapping
        // would then fault at the next glyph the reader reaches, or show it bytes it never checked.
        uint32_t read = 0;
        if (!file || !read_whole_file(*data, file, face, kMaxFaceBytes, nullptr, block_buffer, &bytes, &read)) {
            engine_report_error("interface: font '%s': no face file '%s': its texts are not drawn", name, face_where);
            return;
        }
        std::string problem;
        f = TrueTypeFace::from_block(std::move(bytes.bytes), read, &problem);
        if (!f)
            engine_report_error("interface: font '%s': '%s' is not a sound TrueType face (%s): its texts are not drawn",
                                name, face_where, problem.c_str());
        else
            f->set_label(face);
    }

    void release() {
        for (const Slot& s : slots) font_faces::remove(s.name.c_str());
        faces.clear();
        slots.clear();
    }
    int32_t faces_loaded() const {
        int32_t n = 0;
        for (auto& [file, face] : faces) n += face != nullptr;
        return n;
    }
};

// ---- the interface service and the materials ----------------------------------------------------

// What a context made in the engine's environment gets from the engine: the fonts of the font
// table and the skin's atlas texture.
class EngineUiService final : public UiService {
public:
    void install(UiContext& context) override {
        context.load_fonts(fonts->list.data(), fonts->list.size());
        context.install_atlas_texture(textures->acquire(kAtlasTexture));
    }
    EngineFonts* fonts = nullptr;
    EngineTextures* textures = nullptr;
};

// One interface material per blend of the draw lists, over the interface's quad technique.
class EngineUiMaterials final : public InterfaceMaterialService {
public:
    MaterialInstance* material_for_blend(int32_t blend) override {
        auto& m = materials_[blend];
        if (!m) m = std::make_unique<MaterialInstance>(nullptr, kInterfaceQuadTechnique, "ui", false);
        return m.get();
    }
    void release() { materials_.clear(); }

private:
    std::map<int32_t, std::unique_ptr<MaterialInstance>> materials_;
};

// ---- the service ---------------------------------------------------------------------------------

struct Interface {
    RenderDevice* device = nullptr;
    InterfaceShaders shaders;
    bool own_library = false;
    UploadRing ring{};
    bool own_ring = false;
    bool own_fullscreen = false;
    std::unique_ptr<EngineTextures> textures;
    EngineFonts fonts;
    EngineUiService ui_service;
    EngineUiMaterials materials;
    TextOverlay text_host;
    std::unique_ptr<VectorBadgeRenderer> badges;
    UiEnvironment environment;
    UiContext* context = nullptr;
    std::unique_ptr<DrawBuffer> draw_buffer;
    int32_t screens_drawn = 0;
};

Interface* g_interface = nullptr;

void interface_stop(EngineRun&);

ServiceStart interface_start(EngineRun& run) {
    RenderDevice* device = engine_render_device();
    if (!device) {
        engine_report_error("interface: there is no render device");
        return ServiceStart::failed;
    }
    g_interface = new Interface();
    Interface& ui = *g_interface;
    // A start that fails takes back what it made.
    auto fail = [&run] {
        interface_stop(run);
        return ServiceStart::failed;
    };
    ui.device = device;
    ServiceRegistry* registry = engine_service_registry();
    auto* data = require_service<FileSystemService>(registry, kDataFileSystemName, "interface");
    auto* files = require_service<FileSystem>(registry, kFileLayerName, "interface");

    // The render system's library and upload ring, when the render side has none yet.
    if (!g_render_system.shader_library) {
        if (!ui.shaders.load(device)) {
            engine_report_error("interface: the device refused the interface's shader library");
            return fail();
        }
        g_render_system.shader_library = ui.shaders.library;
        ui.own_library = true;
    }
    if (!g_render_system.upload_ring) {
        if (!UploadRing::init_node(&ui.ring, device, kUploadRingBytes, kBufferVertex)) {
            engine_report_error("interface: no upload ring of %u bytes", kUploadRingBytes);
            return fail();
        }
        g_render_system.upload_ring = &ui.ring;
        ui.own_ring = true;
    }

    // The shared full-screen resources, made once the library that holds their program is there.
    if (!g_fullscreen_state) ui.own_fullscreen = create_fullscreen_resources(device);

    const EngineFrameworkSetup setup{device, files, data, registry, engine_window_message_hub(), engine_input_system(),
                                     run.setting};
    if (!engine_framework_start(setup)) return fail();

    ui.textures = std::make_unique<EngineTextures>(device, data);
    ui.fonts.load(data);
    ui.ui_service.fonts = &ui.fonts;
    ui.ui_service.textures = ui.textures.get();
    UiEnvironment& env = ui.environment;
    env.set(kUiRenderTargetName, device);
    env.set(kEnvTextureService, static_cast<NamedResourceService*>(ui.textures.get()));
    env.set(kUiServiceName, static_cast<UiService*>(&ui.ui_service));
    env.set(kUiTextHostName, &ui.text_host);
    env.set(kEnvFileSystem, files);
    env.set(kDrawListMaterialServiceName, static_cast<InterfaceMaterialService*>(&ui.materials));
    env.set(kStatRowStyleSourceName, static_cast<NamedResourceService*>(ui.textures.get()));
    // Graphics and team badges are drawn by the engine's vector renderer (started with the scene).
    auto* renderer = require_service<VectorRenderer>(registry, kVectorRendererServiceName, "interface");
    ui.badges = std::make_unique<VectorBadgeRenderer>(renderer);
    env.set(kEnvVectorRenderer, renderer);
    env.set(kEnvBadgeRenderer, static_cast<BadgeRenderer*>(ui.badges.get()));
    env.services = registry;
    if (InputSystem* input = engine_input_system())
        for (int32_t i = 0; i < input->device_count(); ++i)
            if (input->device(i)->kind() == kInputKeyboard) {
                env.set(kKeyboardStateName, static_cast<KeyStateListener*>(input->device(i)));
                break;
            }
    // The environment's own context, with the fonts and the atlas texture installed.
    ui.context = new UiContext(&env);
    env.set(kUiContextName, ui.context);
    env.set(kCountdownStyleEntry, ui.context);
    ui.draw_buffer = std::make_unique<DrawBuffer>("interface", kDrawBufferBytes);
    engine_register_service(kUiEnvironmentService, &env);
    // Draw lists that scripts make on the engine's services find the same materials and text
    // layout as the interface's own.
    engine_register_service(kDrawListMaterialServiceName, static_cast<InterfaceMaterialService*>(&ui.materials));
    engine_register_service(kDrawListTextServiceName, &ui.text_host);
    return ui.fonts.faces_loaded() == static_cast<int32_t>(ui.fonts.faces.size()) && !ui.fonts.slots.empty()
               ? ServiceStart::running
               : ServiceStart::degraded;
}

void interface_begin_frame(EngineRun&) {
    if (!g_interface) return;
    engine_framework_clear_keyboard_events();
    engine_framework_begin_frame();
    g_interface->draw_buffer->fill(nullptr);
}

void interface_frame(EngineRun& run) { engine_framework_update(run.script, run.dt); }

void interface_draw_frame(EngineRun&) {
    if (!g_interface) return;
    Interface& ui = *g_interface;
    ui.draw_buffer->flush();
    ui.screens_drawn = engine_framework_draw();
    engine_framework_end_frame();
    if (ui.own_ring) ui.ring.end_frame(ui.device);
}

void interface_stop(EngineRun&) {
    if (!g_interface) return;
    Interface& ui = *g_interface;
    engine_register_service(kUiEnvironmentService, nullptr);
    engine_register_service(kDrawListMaterialServiceName, nullptr);
    engine_register_service(kDrawListTextServiceName, nullptr);
    ui.draw_buffer.reset();
    if (ui.context) {
        ui.context->release_resources();
        delete ui.context;
    }
    ui.text_host.clear();
    engine_framework_stop();
    ui.materials.release();
    ui.fonts.release();
    ui.textures.reset();
    if (ui.own_fullscreen) release_fullscreen_resources(ui.device);
    if (ui.own_ring) {
        UploadRing::destroy(&ui.ring, ui.device);
        g_render_system.upload_ring = nullptr;
    }
    if (ui.own_library) {
        if (g_render_system.shader_library == ui.shaders.library) g_render_system.shader_library = nullptr;
        ui.shaders.release(ui.device);
    }
    delete g_interface;
    g_interface = nullptr;
}

// engine.framework, engine.ui_environment, engine.ui_draw_buffer and engine.text_overlay (the
// interface's one text overlay, which the draw lists' texts and the gameplay labels go through)
void interface_publish(EngineRun&, lua_State* L, int table) {
    if (!g_interface) return;
    fw_script_api_push(L, engine_framework());
    lua_setfield(L, table, "framework");
    LuaBinding::push_object(L, &g_service_environment_class.descriptor, &g_interface->environment);
    lua_setfield(L, table, "ui_environment");
    LuaBinding::push_object(L, &g_draw_buffer_class.descriptor, g_interface->draw_buffer.get());
    lua_setfield(L, table, "ui_draw_buffer");
    LuaBinding::push_object(L, &g_text_overlay_class.descriptor, &g_interface->text_host);
    lua_setfield(L, table, "text_overlay");
}

int32_t screen_count() {
    Framework* f = engine_framework();
    int32_t n = 0;
    if (f && f->manager)
        for (int32_t layer = 0; layer < kUiLayerCount; ++layer) n += f->manager->layer_count(layer);
    return n;
}

void interface_describe(char* out, size_t capacity) {
    if (!g_interface) return;
    const Interface& ui = *g_interface;
    std::string fonts;
    for (const auto& [file, face] : ui.fonts.faces) fonts += (fonts.empty() ? "" : ", ") + file + (face ? "" : " (missing)");
    std::snprintf(out, capacity, "%zu fonts from %d faces (%s), %d screens, %d layout documents, %d textures",
                  ui.fonts.slots.size(), ui.fonts.faces_loaded(), fonts.c_str(), screen_count(),
                  engine_framework_documents_read(), ui.textures ? ui.textures->loaded() : 0);
}

void interface_draw_describe(char* out, size_t capacity) {
    if (g_interface) std::snprintf(out, capacity, "%d screens drawn in the last frame", g_interface->screens_drawn);
}

ServiceStart interface_draw_start(EngineRun&) { return g_interface ? ServiceStart::running : ServiceStart::failed; }
void interface_draw_stop(EngineRun&) {}

constinit const EngineService kInterfaceService{.name = "interface",
                                                .boot = BootStage::interface,
                                                .frame_stage = FrameStage::interface,
                                                .start = interface_start,
                                                .frame = interface_frame,
                                                .begin_frame = interface_begin_frame,
                                                .stop = interface_stop,
                                                .publish = interface_publish,
                                                .describe = interface_describe};
EngineServiceRegistration s_interface_service(kInterfaceService);

constinit const EngineService kInterfaceDrawService{.name = "interface draw",
                                                    .boot = BootStage::interface,
                                                    .frame_stage = FrameStage::interface_draw,
                                                    .start = interface_draw_start,
                                                    .frame = interface_draw_frame,
                                                    .stop = interface_draw_stop,
                                                    .publish = nullptr,
                                                    .describe = interface_draw_describe};
EngineServiceRegistration s_interface_draw_service(kInterfaceDrawService);

}  // namespace
