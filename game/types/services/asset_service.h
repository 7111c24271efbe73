#pragma once
// The engine's asset service as the gameplay types see it: it creates named objects, releases
// them, serves requests with script callbacks and finds ids by name. A created object (AssetHandle)
// holds its data object (AssetBytes), the bytes that loaders such as the interpolation-set list read.
// Code also opens assets by path (scene props open their clip banks' assets that way).
#include <cstdint>

#include "script/binding/name_handle.h"

// The data of an asset: its bytes and their count. Readers bound every read by `size`.
struct AssetBytes {
    const uint8_t* data;
    uint32_t size;
    uint32_t reserved;
};

// An object the service made. Its first virtual operation tells whether its data has loaded; the
// second word is its data object.
struct AssetHandle {
    virtual bool loaded() const { return bytes != nullptr; }
    virtual ~AssetHandle() = default;
    AssetBytes* bytes = nullptr;
};
static_assert(sizeof(AssetHandle) == 16);

// The service. Script callbacks reach it as registry references (-1: none), which it owns from
// then on and releases when it has served the request.
class AssetService {
public:
    virtual ~AssetService() = default;
    // A new object under the name; `object` and `integer` are optional (null, 0).
    virtual AssetHandle* create_object(NameHandle* name, void* object, int32_t integer) = 0;
    virtual void release_object(AssetHandle* object) = 0;
    virtual void request(AssetHandle* object, int callback_ref, int optional_ref, NameHandle* name) = 0;
    virtual int64_t find_id(NameHandle* name) = 0;
    // Opens the asset at a path (loading may finish later: see AssetHandle::loaded); `value` and
    // `integer` are optional (0), the display name names it in the service's reports. Null when
    // the service cannot open it. Released through release_object.
    virtual AssetHandle* open(const char* path, int64_t value, int32_t integer, const char* display_name) = 0;
};

#include "script/binding/lua_class.h"
extern LuaBoundClass g_asset_service_class;
extern LuaBoundClass g_asset_handle_class;
extern LuaBoundClass g_asset_bytes_class;
