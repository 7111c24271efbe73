#pragma once
// Named resources: an asset that a resource table names, holding the GPU texture it was loaded
// into (0 while it has none). Texture resources found by name live in a ResourceRegistry's table
// and are counted by their holders.
#include <cstdint>

#include "render/render_device.h"
#include "script/binding/name_handle.h"

class ResourceRegistry;

struct NamedResource {
    NameHandle* name = nullptr;
    TextureHandle texture = kNoTexture;
    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = 0;  // the texture kind whose default resource stands in for this one
    int32_t count = 0;
    ResourceRegistry* registry = nullptr;
    // The device that made `texture` for this resource alone (null: the texture is someone
    // else's): the last reference destroys the texture through it.
    RenderDevice* texture_owner = nullptr;

    // The resource of that name in the registry's table with one more reference; a name the
    // registry does not hold yet gets a new resource, filled by the registry's texture source when
    // it has one (else empty: no texture, size 0 x 0).
    static NamedResource* find_or_load(ResourceRegistry* registry, const char* name);
    // The same, but a new resource stays empty (for textures the caller makes itself).
    static NamedResource* find_or_create(ResourceRegistry* registry, const char* name);
    // Drops one reference; the last one takes the resource out of the table, destroys an owned
    // texture and frees it.
    static void release(ResourceRegistry* registry, NamedResource* resource);
    // The resource's current GPU texture handle (0 when none) into out; returns out.
    static TextureHandle* gpu_handle(const NamedResource* resource, TextureHandle* out);
    // True when the resource's own texture handle names a texture that exists on the device.
    bool own_texture_usable() const;
};

// Writes the resource's texture handle into out and returns out.
TextureHandle* resource_handle_of(const NamedResource* resource, TextureHandle* out);
