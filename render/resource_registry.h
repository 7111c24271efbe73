#pragma once
// The scene's registry of material blobs: the first request for a name starts reading the file and
// creates a reference-counted BlobResource; later requests share it. When a read completes, every
// material of the blob is entered under its own name, so instances can be made from a material
// name alone. The last release removes the blob's materials and the blob. One mutex guards both
// tables and every blob state change.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "render/file_read_contract.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/name_slot_table.h"

class MaterialInstance;
class RenderDevice;
class ResourceRegistry;
struct NamedResource;
struct RenderStateBlock;

// A scene resource (a model) that the registry keeps by name. Its holders count their
// references; the last release hands it back to the registry, which frees it.
class SceneResource {
public:
    virtual ~SceneResource() = default;
    // True once the resource can be used (state 3).
    virtual bool ready() { return state == 3; }
    // Takes one reference; returns the new count.
    virtual int32_t add_ref() { return count.fetch_add(1) + 1; }

    ResourceRegistry* owner = nullptr;
    NameHandle* name = nullptr;
    uint32_t write_mask = 0;
    int32_t state = 0;
    std::atomic<int32_t> count{0};
};

// What a scene resource is found by: an optional owner key and its name.
struct SceneResourceKey {
    const void* scope;
    const char* name;
};

struct SceneResourceOptions {
    uint32_t write_mask;
    uint32_t flags;
};

// The entries of the registry's name tables: {name, object}.
struct NamedResourceEntry {
    NameHandle* name;
    void* resource;
};
static_assert(sizeof(NamedResourceEntry) == 16);

struct BlobResource {
    std::atomic<int32_t> count;
    ResourceRegistry* registry;
    FileReadRequest read;
    const unsigned char* data;  // the checked material blob, or null
    uint32_t size;
    uint8_t owns_data;
    uint8_t loaded;  // the read finished (either way) and its materials were registered
    uint8_t valid;   // the data passed the blob check
    NameHandle* name;
};

struct MaterialNameEntry {
    NameHandle* name;
    BlobResource* blob;
    int32_t index;
};
static_assert(sizeof(MaterialNameEntry) == 24);

struct BlobNameEntry {
    NameHandle* name;
    BlobResource* blob;
};
static_assert(sizeof(BlobNameEntry) == 16);

// An asynchronous whole-file read started by ResourceRegistry::request_file. The bytes are not
// kept: the requester only learns when the file has arrived (or failed) and reads it its own way.
struct ResourceFileRequest {
    ResourceRegistry* registry;
    FileReadRequest read;
    int32_t status;  // FileReadStatus once final
    // True once the read has finished, either way.
    bool complete();
};

class ResourceRegistry {
public:
    explicit ResourceRegistry(FileReadService* files);
    ~ResourceRegistry();
    ResourceRegistry(const ResourceRegistry&) = delete;
    ResourceRegistry& operator=(const ResourceRegistry&) = delete;

    // The most blobs and registered material names the registry holds at once (its tables are
    // inline and grow within their storage only).
    static constexpr int32_t kMaxBlobs = 256;
    static constexpr int32_t kMaxMaterials = 1279;
    // The blob of that name with one more reference; its read starts on first request. Null when
    // the name is new and the registry holds kMaxBlobs blobs. A blob's materials past
    // kMaxMaterials are not registered (reported with the blob).
    BlobResource* acquire_blob(NameHandle* name);
    // True once the read has finished; on success with `register_materials` the blob's materials
    // are entered by name.
    bool poll_blob(BlobResource* blob, bool take_lock, bool register_materials);
    // Drops a reference; the last one removes the blob and its materials. Returns what is left.
    int32_t release_blob(BlobResource* blob, bool take_lock);
    // A bound instance of the registered material, or null when the name is not registered.
    MaterialInstance* create_material_instance(NameHandle* material_name, RenderStateBlock* extra, bool variant);

    std::mutex& mutex() { return mutex_; }
    int32_t material_count() const { return materials_.count(); }
    int32_t blob_count() const { return blobs_.count(); }
    // The entry of a registered material, or null (takes the lock).
    bool find_material(NameHandle* name, MaterialNameEntry* out);

    // The scene resource of the key's name, created (no reference yet) when absent; the caller
    // takes its reference through add_ref. Null for a key without a name.
    SceneResource* get_or_create(const SceneResourceKey& key, const SceneResourceOptions& options, int32_t flags);
    // Drops one reference of a resource of this registry; the last one removes and frees it.
    void release(SceneResource* resource);
    int32_t scene_resource_count() const { return scene_resources_.count; }

    // Named texture resources by name ({name, NamedResource*}); guarded by mutex().
    NameHashMap& named_resources() { return named_resources_; }
    // The resource a texture of `kind` falls back to when its own texture is not usable.
    NamedResource* default_resource(int32_t kind) const;
    void set_default_resource(int32_t kind, NamedResource* resource);
    // The device whose texture table decides whether a resource's own texture exists (none:
    // every non-zero handle counts).
    RenderDevice* device() const { return device_; }
    void set_device(RenderDevice* device) { device_ = device; }

    static constexpr int32_t kTextureKinds = 4;

    // What fills a named texture resource when its name is first looked up to be loaded (the
    // engine reads it from its data files); null: such resources stay empty. Called under mutex().
    using TextureSource = void (*)(ResourceRegistry* registry, NamedResource* resource);
    TextureSource texture_source() const { return texture_source_; }
    void set_texture_source(TextureSource source) { texture_source_ = source; }

    // Where a resource file that cannot be read or used is reported: who reads it, the file's name
    // and what is wrong with it (the engine reports each file once a run, however often it is
    // asked for). Null: such a resource fails without a report.
    using ProblemReport = void (*)(const char* user, const char* name, const char* problem);
    void set_problem_report(ProblemReport report) { problem_report_ = report; }
    ProblemReport problem_report() const { return problem_report_; }
    void report_problem(const char* user, const char* name, const char* problem) const {
        if (problem_report_ && name) problem_report_(user, name, problem);
    }

    // Starts reading the file; a read that cannot start completes at once (as failed).
    ResourceFileRequest* request_file(const char* path);
    // Closes the read (waiting for it to end) and frees the request; null does nothing.
    static void release_request(ResourceFileRequest* request);
    FileReadService* files() const { return files_; }

private:
    void register_materials(BlobResource* blob);

    FileReadService* files_;
    NameSlotTable<MaterialNameEntry, 1706> materials_;
    NameSlotTable<BlobNameEntry, 341> blobs_;
    std::mutex mutex_;
    NameHashMap scene_resources_;
    NameHashMap named_resources_;
    NamedResource* default_resources_[kTextureKinds] = {};
    RenderDevice* device_ = nullptr;
    TextureSource texture_source_ = nullptr;
    ProblemReport problem_report_ = nullptr;
};
