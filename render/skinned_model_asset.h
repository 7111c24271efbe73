#pragma once
// A model file as a cached resource: its file is read through the cache's file service and, once
// read, turned into a SkinnedModel. Assets are shared by name through get_or_create.
#include <cstdint>

#include "render/file_read_contract.h"
#include "render/resource_cache.h"
#include "render/skinned_model.h"

class SkinnedModelAsset final : public CachedResource {
public:
    // The load state of one request: five option bytes (requested, three spare, share world),
    // the file request and whether it is open.
    struct LoadState {
        uint8_t options[5];
        uint8_t open;
        FileReadRequest read;
    };

    // The asset of that name, created (with its first option word and share-world byte) and
    // begun on first request.
    static SkinnedModelAsset* get_or_create(ResourceCache* cache, const NameArg& name, uint32_t options, uint8_t share_world,
                                            bool allow_fifth_substitute);
    static const char* const kTypeName;  // the 12-character type part of an asset's key

    ~SkinnedModelAsset() override;
    int32_t begin_load() override;
    int32_t poll() override;
    int32_t finish_load(RenderDevice* device) override;
    int32_t unload() override;
    void drop_request() override;
    bool is_unloaded() const override { return request == nullptr; }

    SkinnedModel* model = nullptr;
    LoadState* request = nullptr;
    void* blob = nullptr;
    int32_t blob_size = 0;
    int32_t blob_capacity = 0;
    uint8_t owns_blob = 0;
    NameHandle* pose_name = nullptr;
    uint8_t allow_fifth_substitute = 0;
    bool failed = false;  // the file could not be read or was refused

private:
    SkinnedModelAsset() = default;
};
