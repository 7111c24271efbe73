#include "objects/ui/engine_framework_host.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "anim/engine_scene.h"
#include "anim/named_resource.h"
#include "anim/skinning/texture_blit.h"
#include "objects/ui/button_glyphs.h"
#include "objects/ui/button_hints.h"
#include "objects/ui/framework.h"
#include "objects/ui/fw_image_converters.h"
#include "objects/ui/fw_image_source.h"
#include "objects/ui/fw_named_proxy.h"
#include "objects/ui/fw_render_bridge.h"
#include "objects/ui/fw_ui_service.h"
#include "objects/ui/fw_view.h"
#include "objects/ui/ui_input.h"
#include "objects/ui/ui_screen.h"
#include "platform/input/input_system.h"
#include "platform/input/keyboard.h"
#include "platform/services/file_system_service.h"
#include "platform/services/service_registry.h"
#include "script/binding/heap.h"
#include "script/binding/name_handle.h"
#include "script/binding/script_state.h"
#include "script/binding/transport_mode.h"
#include "script/binding/bounded_name_set.h"
#include "script/binding/engine_services.h"

namespace {

// Bytes of the bridge's frame arena: the passes and the command recorders of one frame. A frame
// that needs more takes further chunks from the engine heap.
constexpr size_t kFrameArenaBytes = 1u << 20;

// The layout documents of screens, read whole from the data files; a missing one is reported
// with where it was looked for. Only a regular file of at most kFwLayoutMaxBytes is read, its size
// taken before a byte is: the data files report a refused name, anything else in a document's
// place (a folder, a FIFO, a device, a symbolic link to nothing) and a larger file themselves,
// once, by what it is, and nothing more is said of it here.
class DataDocuments final : public FwDocumentLoader, public FwDocumentService {
public:
    bool read(const char* path, std::string* text) override {
        FileRecord* f = data ? data->open_for_reading(path, static_cast<int64_t>(kFwLayoutMaxBytes)) : nullptr;
        if (!f) {
            char where[kFileDescriptionBytes];
            if (data) data->describe(path, where, sizeof where);
            if (!data || !data->open_failure_reported())
                engine_report_error("interface: no layout document '%s'", data ? where : path);
            ++missing;
            return false;
        }
        const int32_t size = data->size(f);
        text->assign(size > 0 ? static_cast<size_t>(size) : 0, '\0');
        uint32_t got = 0;
        while (size > 0 && got < static_cast<uint32_t>(size)) {
            const uint32_t n = data->read(f, text->data() + got, static_cast<uint32_t>(size) - got);
            if (n == 0) break;
            got += n;
            f->position += n;
        }
        data->close(f);
        text->resize(got);
        ++documents;
        return true;
    }
    FwDocumentRequest* request(const char*) override { return fw_new<FwDocumentRequest>(); }

    FileSystemService* data = nullptr;
    int32_t documents = 0;
    int32_t missing = 0;
};

// The settings as the framework host reads them: the engine's setting texts, interned while the
// host runs.
struct HostSettings {
    const char* (*setting)(const char*) = nullptr;
    std::vector<NameHandle*> interned;

    static NameHandle* find(const void* store, const NameArg& key) {
        auto* self = static_cast<HostSettings*>(const_cast<void*>(store));
        const char* text = self->setting ? self->setting(key.c_str()) : nullptr;
        if (!text) return nullptr;
        NameHandle* name = StringPool::instance().intern(text);
        self->interned.push_back(name);
        return name;
    }
    void release() {
        for (NameHandle* n : interned) name_release(n);
        interned.clear();
    }
};

struct EngineHost {
    Framework framework;
    DataDocuments documents;
    HostSettings settings;
    ServiceRegistry named_objects;  // the named-object map: {name, object} entries
    UiInputService input_service;
    UiDeviceInput provider;
    KeyStateListener* keyboard = nullptr;
    FwUiService ui_service;
    unsigned char* frame_block = nullptr;
    Arena frame_arena{};
    ArenaScope frame_scope{};
    bool frame_open = false;
    // Texture names that gave no texture (their loader said why): not looked up, nor reported,
    // again, however many visuals or converted values name them; past the set's bound a missing
    // name is looked up (and reported) again.
    BoundedNameSet missed_textures;
};

EngineHost* g_host = nullptr;

void find_devices(EngineHost& h, InputSystem* input) {
    const int32_t n = input ? input->device_count() : 0;
    int32_t player = 0;
    for (int32_t i = 0; i < n; ++i) {
        InputDevice* d = input->device(i);
        switch (d->kind()) {
            case kInputMouse:
                if (!h.provider.pointer_device) h.provider.pointer_device = d;
                break;
            case kInputKeyboard:
                if (!h.keyboard) h.keyboard = static_cast<KeyStateListener*>(d);
                break;
            case kInputController:
                h.input_service.add_controller(d, player++);
                break;
            default: break;
        }
    }
    h.provider.keyboard_device = h.keyboard;
}

// The manager's frame, inside the protected call.
struct UpdateCall {
    EngineHost* host;
    float dt;
};
void update_screens(lua_State*, void* data) {
    auto* call = static_cast<UpdateCall*>(data);
    Framework& f = call->host->framework;
    f.manager->update(f.bridge, &call->host->input_service, &call->host->provider, call->dt);
}

}  // namespace

// The texture-name converter's lookup: the engine's named texture of the name (extension removed,
// lower-cased) in the scene's registry, passed through the texture filter pass, as an image over
// a proxy that holds the texture's reference. A name without a texture gives none.
RenderDevice* g_lookup_device = nullptr;
namespace {
// The engine's usable named texture of the key (one use), or null; a key that gave none is
// remembered and not asked about again.
NamedResource* usable_texture(ResourceRegistry* registry, const std::string& key) {
    if (g_host && g_host->missed_textures.contains(key)) return nullptr;
    NamedResource* texture = NamedResource::find_or_load(registry, key.c_str());
    if (texture && !texture->own_texture_usable()) {
        NamedResource::release(registry, texture);
        texture = nullptr;
    }
    if (!texture && g_host) g_host->missed_textures.insert(key);
    return texture;
}
}  // namespace

FwObject* engine_texture_lookup(const char* name) {
    ResourceRegistry* registry = engine_scene_resources();
    const std::string key = fw_image_resource_name(name);
    if (!registry || key.empty()) return nullptr;
    NamedResource* texture = usable_texture(registry, key);
    if (!texture) return nullptr;
    NamedResource* shown = TextureBlit::run(texture, registry, false);
    FwNamedProxy* proxy = shown ? fw_new<FwNamedProxy>(shown, g_lookup_device) : nullptr;
    if (!proxy) {
        NamedResource::release(registry, shown);
        return nullptr;
    }
    proxy->adopt_resource_reference();
    FwImageSource* image = fw_image_source_create(fw_mem_alloc(sizeof(FwImageSource)), proxy);
    proxy->release();
    return image;
}

// The image provider of layout documents: the engine's named texture of an element's image name
// (extension removed, lower-cased), as a proxy that holds the texture's use. A name without a
// texture gives none (reported by the texture's loader; the element shows no image, and its view
// does not ask about that name again).
namespace {
FwNamedProxy* engine_image_provider(void*, const char* name) {
    ResourceRegistry* registry = engine_scene_resources();
    const std::string key = fw_image_resource_name(name);
    if (!registry || key.empty()) return nullptr;
    NamedResource* texture = usable_texture(registry, key);
    if (!texture) return nullptr;
    FwNamedProxy* proxy = fw_new<FwNamedProxy>(texture, g_lookup_device);
    if (!proxy) {
        NamedResource::release(registry, texture);
        return nullptr;
    }
    proxy->adopt_resource_reference();
    return proxy;
}
}  // namespace

bool engine_framework_start(const EngineFrameworkSetup& setup) {
    if (g_host) return true;
    g_host = new EngineHost();
    EngineHost& h = *g_host;
    h.framework.heap = &engine_heap();
    h.documents.data = setup.data;
    h.settings.setting = setup.setting;
    find_devices(h, setup.input);
    if (setup.hub) h.named_objects.set(kFwTextInputEntry, setup.hub);
    h.named_objects.set(kFwInputServiceEntry, &h.input_service);
    const SettingsLookup lookup{&h.settings, HostSettings::find};
    h.framework.init(setup.device, nullptr, setup.files, setup.registry, nullptr, nullptr, &h.named_objects.services,
                     &lookup);
    h.framework.documents = &h.documents;

    // What the framework's Parts expect of the engine.
    g_fw_document_loader = &h.documents;
    h.ui_service.render_bridge = h.framework.bridge;
    g_fw_ui_service = &h.ui_service;
    g_button_hint_input_target = h.framework.manager;
    g_ui_glyph_services = {nullptr, &h.input_service};
    // Named textures for the interface, filtered by the settings' strength (0: unfiltered).
    g_lookup_device = setup.device;
    const char* strength = setup.setting ? setup.setting("interface_texture_filter") : nullptr;
    TextureBlit::setup(setup.device, strength ? std::strtof(strength, nullptr) : 0.0f, 1.0f, 1.0f);
    g_fw_texture_lookup = engine_texture_lookup;
    g_fw_image_provider = engine_image_provider;

    h.frame_block = static_cast<unsigned char*>(engine_heap().allocate(kFrameArenaBytes, 16));
    if (h.frame_block) h.frame_arena.init(h.frame_block, kFrameArenaBytes);
    if (!h.framework.bridge || !h.framework.manager || !h.frame_block) {
        engine_report_error("interface: the framework host has no %s", !h.framework.bridge    ? "render bridge"
                                                                       : !h.framework.manager ? "screen manager"
                                                                                              : "frame arena");
        return false;
    }
    return true;
}

void engine_framework_stop() {
    if (!g_host) return;
    EngineHost& h = *g_host;
    if (h.frame_open) h.frame_scope.end();
    if (g_fw_document_loader == &h.documents) g_fw_document_loader = nullptr;
    if (g_fw_ui_service == &h.ui_service) g_fw_ui_service = nullptr;
    if (g_button_hint_input_target == h.framework.manager) g_button_hint_input_target = nullptr;
    if (g_ui_glyph_services.input == &h.input_service) g_ui_glyph_services = {nullptr, nullptr};
    if (g_fw_texture_lookup == engine_texture_lookup) g_fw_texture_lookup = nullptr;
    if (g_fw_image_provider == engine_image_provider) g_fw_image_provider = nullptr;
    TextureBlit::reset();
    g_lookup_device = nullptr;
    h.framework.shutdown();
    h.settings.release();
    engine_heap().free(h.frame_block);
    delete g_host;
    g_host = nullptr;
}

Framework* engine_framework() { return g_host ? &g_host->framework : nullptr; }

void engine_framework_clear_keyboard_events() {
    if (g_host && g_host->keyboard) g_host->keyboard->clear_events();
}

void engine_framework_begin_frame() {
    if (!g_host || !g_host->framework.bridge) return;
    EngineHost& h = *g_host;
    if (h.frame_open) h.frame_scope.end();
    h.frame_scope.begin(&h.frame_arena, 0);
    h.frame_open = true;
    h.framework.bridge->set_frame_arena(&h.frame_scope);
    h.framework.bridge->begin_frame();
}

void engine_framework_update(lua_State* L, float dt) {
    if (!g_host || !g_host->framework.manager) return;
    UpdateCall call{g_host, dt};
    if (!L) {
        g_host->framework.manager->update(g_host->framework.bridge, &g_host->input_service, &g_host->provider, dt);
        return;
    }
    if (!script_protected_step(L, update_screens, &call) && !ScriptState::exit_requested())
        engine_report_error("interface: a script error in the screens' frame (reported above)");
}

int32_t engine_framework_draw() {
    if (!g_host || !g_host->framework.manager || !g_host->framework.bridge) return 0;
    return g_host->framework.manager->draw_layers(g_host->framework.bridge, 0, kUiLayerCount);
}

void engine_framework_end_frame() {
    if (g_host && g_host->framework.bridge) g_host->framework.bridge->end_pass();
}

int32_t engine_framework_documents_read() { return g_host ? g_host->documents.documents : 0; }
