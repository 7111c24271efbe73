#pragma once
// The base of the assets the engine's asset library loads by name (data blobs, record catalogues,
// text maps): the library keeps every loaded asset through this base, shares it between loads of
// the same name and destroys it when the library closes.
class AssetBase {
public:
    AssetBase() = default;
    virtual ~AssetBase() = default;
    AssetBase(const AssetBase&) = delete;
    AssetBase& operator=(const AssetBase&) = delete;
};
