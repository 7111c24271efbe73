#pragma once
// Named resources handed out by a service: counted handles found or made by name, each of which
// reports whether its data has loaded. Handles are released through the service that made them.
#include <cstdint>
#include <string>

class NamedResourceService;
class TextureResource;
struct NamedTextureDesc;

class NamedResourceHandle {
public:
    virtual ~NamedResourceHandle() = default;
    // True once the resource's data has loaded.
    virtual bool is_loaded() const = 0;
    // Pixel size of a texture resource (0 until known).
    virtual int32_t width() const { return 0; }
    virtual int32_t height() const { return 0; }
    // The texture a texture resource draws with (null for other resources or before loading).
    virtual TextureResource* texture_resource() const { return nullptr; }

    std::string name;
    int32_t references = 0;
    NamedResourceService* owner = nullptr;
};

class NamedResourceService {
public:
    virtual ~NamedResourceService() = default;
    // Finds or makes the named resource and adds one reference to it; null when it cannot be made.
    virtual NamedResourceHandle* acquire(const char* name) = 0;
    // Drops one reference taken by acquire.
    virtual void release(NamedResourceHandle* handle) = 0;
    // A texture service makes a new texture from a description (its name, size and initial
    // pixels, copied) and hands out one reference; null when it cannot (or makes no textures).
    virtual NamedResourceHandle* create_texture(const NamedTextureDesc& desc) {
        (void)desc;
        return nullptr;
    }
};

// Releases a handle through its owner (null does nothing).
inline void named_resource_release(NamedResourceHandle* handle) {
    if (handle && handle->owner) handle->owner->release(handle);
}
