// The engine's shader and vertex-format libraries as a service of the engine program: read once
// at boot through the data file system, given back at the stop (after every service that draws
// with them, which all start later).
#include "render/shader_library_service.h"

#include <cstdio>
#include <cstring>

#include "render/material.h"
#include "render/render_service.h"
#include "render/shader_library.h"
#include "render/shader_library_loader.h"
#include "render/skinned_model.h"
#include "script/binding/arena.h"
#include "script/binding/blob_registry.h"
#include "script/binding/engine_services.h"

namespace {

// Loads the engine's shader library and vertex-format library at the start and gives them back at
// the stop, running without either one when it cannot be had. The start stacks a registry, a read
// service and two loaders on one blob source, then takes each library through the same path:
// blob_file_usable, begin_load, finish_loads until nothing is pending, and the loader's last slot.
// A negative slot, or no library in it, is reported and makes the start degraded. What was made is
// kept in g_loaded and g_device, which the stop, the description and the public getters read.
constexpr const char* kUser = "shader library";

// Owns what the start made until the stop deletes it. The registry is built on blobs, reads on the
// registry and both loaders on reads, so they must be deleted from the top of that chain down.
// library is not deleted on its own: ending the scope gives it back.
struct Loaded {
    BlobFileSource* blobs = nullptr;
    BlobRegistry* registry = nullptr;
    BlobFileReadService* reads = nullptr;
    ShaderBlobLoader* shaders = nullptr;
    VertexFormatLibraryLoader* formats = nullptr;
    Arena region{};
    ArenaScope scope{};
    ShaderLibrary* library = nullptr;
    // -1 means no vertex-format library; 0 is a valid slot, so tests compare with < 0.
    int32_t format_slot = -1;
    char library_name[128] = {};
    char formats_name[128] = {};
};

Loaded* g_loaded = nullptr;
RenderDevice* g_device = nullptr;

// True when the named blob's loose file is there and holds what its record declares; otherwise the
// problem is reported with the file's path. (The loaders treat a missing blob as fatal.)
bool blob_file_usable(BlobFileSource& files, BlobRegistry& registry, const char* name, uint32_t type, const char* what) {
    PathString path;
    BlobRegistry::loose_file_name(name, &path);
    char without[160];
    std::snprintf(without, sizeof without, "the engine runs without its %s", what);
    // A name the settings gave that the data files refuse: one report says so.
    if (g_data_blob_files.refuse_name && g_data_blob_files.refuse_name(path.data, kUser, without)) return false;
    // Opened just to prove that the file can be read, and closed again below; the record itself is
    // looked up through the registry.
    BlobStream* f = files.open(path.data, 0, 0);
    if (!f) {
        if (files.open_failure_reported()) return false;  // said by the data files
        char problem[192];
        std::snprintf(problem, sizeof problem, "cannot be read; %s", without);
        g_data_blob_files.report_problem(&files, path.data, kUser, problem);
        return false;
    }
    files.close(f);
    BlobRecord record{};
    bool damaged = false;
    registry.find(&record, name, &damaged);
    // A blob that reads well but is of the other kind is refused too, for example a vertex-format
    // file given under the shader library's name.
    if (damaged || record.type != type) {
        char problem[160];
        std::snprintf(problem, sizeof problem, "is not a %s file (damaged or of another kind); the engine runs without it", what);
        g_data_blob_files.report_problem(&files, path.data, kUser, problem);
        return false;
    }
    return true;
}

// For a blob that passed blob_file_usable but whose load ended without a slot or a library.
void report_refused(const BlobFileSource& files, const char* name, const char* what) {
    PathString path;
    BlobRegistry::loose_file_name(name, &path);
    char problem[160];
    std::snprintf(problem, sizeof problem, "holds a %s that does not hold together; the engine runs without it", what);
    g_data_blob_files.report_problem(&files, path.data, kUser, problem);
}

ServiceStart shaders_start(EngineRun& run) {
    g_device = engine_render_device();
    // Both operations must be there: the helpers above call report_problem without a test, while
    // refuse_name is optional and tested where it is called.
    if (!g_data_blob_files.open || !g_data_blob_files.report_problem) {
        engine_report_missing_operation("data blob files", kUser);
        return ServiceStart::degraded;
    }
    BlobFileSource* files = g_data_blob_files.open(kUser);
    if (!g_device || !files) {
        // The opened source is this service's to delete. It can exist here while the device is
        // missing, and deleting a null one does nothing.
        delete files;
        return ServiceStart::degraded;
    }
    auto* l = new Loaded();
    g_loaded = l;
    const char* library = run.setting ? run.setting("shader_library") : nullptr;
    const char* formats = run.setting ? run.setting("vertex_formats") : nullptr;
    std::snprintf(l->library_name, sizeof l->library_name, "%s", library ? library : kEngineShaderLibraryName);
    // The extension is added to a name from the settings as well, so that setting is given without
    // it. A result longer than 127 characters is cut.
    std::snprintf(l->formats_name, sizeof l->formats_name, "%s%s", formats ? formats : kEngineVertexFormatsName,
                  RenderDevice::kVertexFormatLibraryExtension);
    l->blobs = files;
    l->registry = new BlobRegistry(l->blobs);
    l->reads = new BlobFileReadService(l->registry);
    l->shaders = new ShaderBlobLoader(LibraryLoaderOwner{g_device, l->reads});
    l->formats = new VertexFormatLibraryLoader(LibraryLoaderOwner{g_device, l->reads});
    // The region starts with no memory of its own. The scope must be open before the first
    // begin_load, which takes it.
    l->region.init(nullptr, 0);
    l->scope.begin(&l->region, 0);

    bool complete = true;
    if (blob_file_usable(*files, *l->registry, l->formats_name, kVertexFormatBlobType, "vertex-format library") &&
        l->formats->begin_load(&l->scope, l->formats_name)) {
        while (l->formats->pending_count()) l->formats->finish_loads();
        l->format_slot = l->formats->last_slot();
        if (l->format_slot < 0) report_refused(*files, l->formats_name, "vertex-format library");
    }
    // Failing here does not end the start: the shader library is still tried, and complete only
    // chooses between running and degraded at the end.
    complete = complete && l->format_slot >= 0;
    if (blob_file_usable(*files, *l->registry, l->library_name, kShaderLibraryBlobType, "shader library") &&
        l->shaders->begin_load(&l->scope, l->library_name)) {
        while (l->shaders->pending_count()) l->shaders->finish_loads();
        // The slot is tested before the cast, since -1 would turn into 4294967295.
        if (l->shaders->last_slot() >= 0) l->library = shader_library_in_slot(g_device, static_cast<uint32_t>(l->shaders->last_slot()));
        if (!l->library) report_refused(*files, l->library_name, "shader library");
    }
    complete = complete && l->library;
    // The render system's library is the engine's (a loader only makes the first library current).
    if (l->library) g_render_system.shader_library = l->library;
    // Meshes whose programs are skinned on the processor take the substitutes of these libraries.
    ModelProgramCache::init(g_device);
    material_system_init(g_device);
    return complete ? ServiceStart::running : ServiceStart::degraded;
}

// Undoes the start from the top: the material system goes while the libraries still exist, then
// the scope, then the objects the loads ran on.
void shaders_stop(EngineRun&) {
    Loaded* l = g_loaded;
    if (g_device) material_system_shutdown(g_device);
    if (l) {
        l->scope.end();  // gives the libraries back
        // Cleared only while it is still this service's library; another one made current since
        // then stays.
        if (g_render_system.shader_library == l->library) g_render_system.shader_library = nullptr;
        delete l->formats;
        delete l->shaders;
        delete l->reads;
        delete l->registry;
        delete l->blobs;
        delete l;
    }
    g_loaded = nullptr;
    if (g_device) ModelProgramCache::init(g_device);  // no substitutes without the libraries
    g_device = nullptr;
}

// Leaves out untouched when nothing is loaded. If only the shader library is missing, the text
// says "not loaded" for it and still gives the format count.
void shaders_describe(char* out, size_t capacity) {
    const Loaded* l = g_loaded;
    if (!l) return;
    char library[128] = "not loaded";
    if (const ShaderLibrary* lib = l->library)
        std::snprintf(library, sizeof library, "%u graphics and %u compute techniques, %u programs",
                      lib->header.graphics_technique_count, lib->header.compute_technique_count, lib->program_count());
    std::snprintf(out, capacity, "%s: %s; %s: %d vertex formats", l->library_name, library, l->formats_name,
                  engine_vertex_format_count());
}

// constinit fills this in before any constructor runs, so the registration below can use it during
// static initialization.
constinit const EngineService kShaderLibraryService{.name = "shader library",
                                                    .boot = BootStage::shaders,
                                                    .frame_stage = FrameStage::none,
                                                    .start = shaders_start,
                                                    .frame = nullptr,
                                                    .begin_frame = nullptr,
                                                    .stop = shaders_stop,
                                                    .publish = nullptr,
                                                    .describe = shaders_describe};
EngineServiceRegistration s_shader_library_service(kShaderLibraryService);

}  // namespace

ShaderLibrary* engine_shader_library() { return g_loaded ? g_loaded->library : nullptr; }

// Reads the count from the second 32-bit word of the library's header; 0 when there is no library
// or no device.
int32_t engine_vertex_format_count() {
    if (!g_loaded || g_loaded->format_slot < 0 || !g_device) return 0;
    const auto* header = static_cast<const uint8_t*>(g_device->vertex_format_libraries.at(g_loaded->format_slot));
    uint32_t count;
    std::memcpy(&count, header + 4, 4);
    return static_cast<int32_t>(count);
}
