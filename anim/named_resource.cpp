#include "anim/named_resource.h"

TextureHandle* resource_handle_of(const NamedResource* resource, TextureHandle* out) {
    *out = resource->texture;
    return out;
}
