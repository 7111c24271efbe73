#include "game/types/services/engine_assets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "anim/clip_bank.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_state.h"
#include "script/binding/engine_services.h"

namespace {
constexpr const char* kUser = "asset service";
// The largest asset file read: assets (clip banks, effect and rig data) are a few megabytes at
// most; a larger file in an asset's place is read no further than this.
constexpr int64_t kLargestAssetFile = int64_t{256} << 20;
}  // namespace

struct EngineAssets::Handle final : AssetHandle {
    AssetBytes data{};
    uint8_t* block = nullptr;
    NameHandle* name = nullptr;
    ~Handle() override {
        if (block) engine_heap().free(block);
        name_release(name);
    }
};

// A handle scripts were handed reads as destroyed once it is gone (asset_service_script.cpp hands
// each out as one value).
void EngineAssets::forget(Handle* h) {
    LuaBinding::detach_handed_out(h);
    delete h;
}

EngineAssets::~EngineAssets() {
    for (Handle* h : handles_) forget(h);
}

AssetHandle* EngineAssets::open(const char* path, int64_t, int32_t, const char*) {
    if (!path || !*path) return nullptr;
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (!read_data_file(path, kUser, kLargestAssetFile, &block, &size)) {
        ++failed_;
        return nullptr;
    }
    auto* h = new Handle();
    h->block = block;
    h->data = AssetBytes{block, size, 0};
    h->bytes = &h->data;
    h->name = StringPool::instance().intern(path);
    handles_.push_back(h);
    ++opened_;
    return h;
}

const char* EngineAssets::path_of(const AssetHandle* handle) const {
    for (const Handle* h : handles_)
        if (h == handle) return h->name ? h->name->c_str() : nullptr;
    return nullptr;
}

void EngineAssets::report_problem(const AssetHandle* handle, const char* user, const char* problem) const {
    const char* path = path_of(handle);
    auto* files = engine_service_registry() ? engine_service_registry()->get<FileSystemService>(kDataFileSystemName) : nullptr;
    if (path && files) report_file_problem(*files, path, user, problem);
    else engine_report_error("%s: an asset %s", user, problem);
}

// A created object is the asset of its name when the data holds such a file; otherwise it has no
// data (loaded() stays false) and readers leave it alone.
AssetHandle* EngineAssets::create_object(NameHandle* name, void*, int32_t) {
    auto* h = new Handle();
    h->name = name_add_ref(name);
    uint8_t* block = nullptr;
    uint32_t size = 0;
    auto* files = engine_service_registry() ? engine_service_registry()->get<FileSystemService>(kDataFileSystemName) : nullptr;
    FileRecord* probe = files && name ? files->open_for_reading(name->c_str(), kLargestAssetFile) : nullptr;
    if (probe) {
        files->close(probe);
        if (read_data_file(name->c_str(), kUser, kLargestAssetFile, &block, &size)) {
            h->block = block;
            h->data = AssetBytes{block, size, 0};
            h->bytes = &h->data;
        }
    }
    handles_.push_back(h);
    return h;
}

void EngineAssets::release_object(AssetHandle* object) {
    auto it = std::find(handles_.begin(), handles_.end(), object);
    if (it == handles_.end()) return;
    forget(*it);
    handles_.erase(it);
}

// Files are read when they are opened, so a request is served at once: the callback receives the
// object; both references are released afterwards.
void EngineAssets::request(AssetHandle* object, int callback_ref, int optional_ref, NameHandle*) {
    lua_State* L = script_calling_state();
    if (!L) return;
    if (callback_ref >= 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, callback_ref);
        LuaBinding::push_handed_out(L, g_asset_handle_class, object, LuaBinding::kStateOwned);
        script_pcall(L, 1, 0);
        luaL_unref(L, LUA_REGISTRYINDEX, callback_ref);
    }
    if (optional_ref >= 0) luaL_unref(L, LUA_REGISTRYINDEX, optional_ref);
}

int64_t EngineAssets::find_id(NameHandle* name) { return name ? static_cast<int64_t>(static_cast<uint32_t>(name->hash)) : 0; }

namespace {

EngineAssets* g_assets = nullptr;

// What the engine's clip banks read of the assets they are bound to.
bool asset_loaded_bytes(const AssetHandle* asset, const uint8_t** data, uint32_t* size) {
    if (!asset || !asset->loaded() || !asset->bytes || !asset->bytes->data) return false;
    *data = asset->bytes->data;
    *size = asset->bytes->size;
    return true;
}
void asset_report_problem(AssetService* service, const AssetHandle* asset, const char* user, const char* problem) {
    if (g_assets && service == g_assets) g_assets->report_problem(asset, user, problem);
}
const char* asset_path(AssetService* service, const AssetHandle* asset) {
    return g_assets && service == g_assets ? g_assets->path_of(asset) : nullptr;
}
[[maybe_unused]] const bool s_clip_bank_asset_hooks =
    (g_clip_bank_asset_hooks = ClipBankAssetHooks{asset_loaded_bytes, asset_report_problem, asset_path}, true);

ServiceStart assets_start(EngineRun&) {
    g_assets = new EngineAssets();
    return ServiceStart::running;
}
void assets_stop(EngineRun&) {
    delete g_assets;
    g_assets = nullptr;
}
void assets_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_asset_service_class.descriptor, static_cast<AssetService*>(g_assets));
    lua_setfield(L, table, "assets");
}
void assets_describe(char* out, size_t capacity) {
    if (g_assets)
        std::snprintf(out, capacity, "%d assets open, %d files opened, %d could not be read", g_assets->open_count(),
                      g_assets->opened_total(), g_assets->failed_total());
}

constinit const EngineService kAssetService{.name = "asset service",
                                            .boot = BootStage::scene,
                                            .frame_stage = FrameStage::none,
                                            .start = assets_start,
                                            .frame = nullptr,
                                            .begin_frame = nullptr,
                                            .stop = assets_stop,
                                            .publish = assets_publish,
                                            .describe = assets_describe};
EngineServiceRegistration s_asset_service(kAssetService);

}  // namespace

EngineAssets* engine_asset_service() { return g_assets; }
