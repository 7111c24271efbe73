#pragma once
// Named resources: an asset that a resource table names, holding the GPU texture it was loaded
// into (0 while it has none).
#include <cstdint>

#include "render/render_device.h"
#include "script/binding/name_handle.h"

struct NamedResource {
    NameHandle* name = nullptr;
    TextureHandle texture = 0;
};

// Writes the resource's texture handle into out and returns out.
TextureHandle* resource_handle_of(const NamedResource* resource, TextureHandle* out);
