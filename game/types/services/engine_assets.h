#pragma once
// The engine's asset service: assets are files of the game's data, read whole through the data
// file system when they are opened (so every handle it gives out is loaded), created objects
// that carry their name's file when there is one, requests served at once, and ids that are the
// names' hashes. A file that cannot be read is reported with its path and gives no handle.
#include <cstdint>
#include <vector>

#include "game/types/services/asset_service.h"

class FileSystemService;

class EngineAssets final : public AssetService {
public:
    EngineAssets() = default;
    ~EngineAssets() override;
    EngineAssets(const EngineAssets&) = delete;
    EngineAssets& operator=(const EngineAssets&) = delete;

    AssetHandle* create_object(NameHandle* name, void* object, int32_t integer) override;
    void release_object(AssetHandle* object) override;
    void request(AssetHandle* object, int callback_ref, int optional_ref, NameHandle* name) override;
    int64_t find_id(NameHandle* name) override;
    AssetHandle* open(const char* path, int64_t value, int32_t integer, const char* display_name) override;

    // The path of one of this service's handles (null for a handle it did not give out).
    const char* path_of(const AssetHandle* handle) const;
    // Reports a problem of an opened asset's file with its path, for `user` (the path of an
    // unknown handle is left out).
    void report_problem(const AssetHandle* handle, const char* user, const char* problem) const;
    int32_t open_count() const { return static_cast<int32_t>(handles_.size()); }
    int32_t opened_total() const { return opened_; }
    int32_t failed_total() const { return failed_; }

private:
    struct Handle;
    static void forget(Handle* h);
    std::vector<Handle*> handles_;
    int32_t opened_ = 0;
    int32_t failed_ = 0;
};

// The running engine's asset service (null before the scene's boot and after its stop).
EngineAssets* engine_asset_service();
