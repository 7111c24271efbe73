#pragma once
// A render target of the vector renderer handed out as a counted named resource, so pictures and
// badges hold it like any other texture.
#include <cstdint>

class NamedResourceHandle;
class TextureResource;

// Takes over the one reference the renderer handed out with `target` and gives it back to the
// target's table with the handle's last use. The handle starts with one reference; width and
// height are the size the target was made at. Null for a null target.
NamedResourceHandle* make_target_handle(TextureResource* target, int32_t width, int32_t height, const char* name);
