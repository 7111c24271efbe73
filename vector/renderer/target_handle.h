#pragma once
// A render target of the vector renderer handed out as a counted named resource, so pictures and
// badges hold it like any other texture.
#include <cstdint>

class NamedResourceHandle;
class VectorRenderer;
struct GraphicItem;
struct NamedTextureDesc;
class TextureResource;

// Takes over the one reference the renderer handed out with `target` and gives it back to the
// target's table with the handle's last use. The handle starts with one reference; width and
// height are the size the target was made at. Null for a null target.
NamedResourceHandle* make_target_handle(TextureResource* target, int32_t width, int32_t height, const char* name);

// The picture of a graphic: the item's stream drawn by the renderer into its target of the
// description's size (nothing is drawn while the renderer has no drawing context or the item no
// stream), handed out under `name` (the target's own name when null) with one use for the
// caller. The drawing happens at once, so the renderer keeps no entry that points at the item
// afterwards (an entry queued earlier for the same target is drawn and kept). Null without a
// renderer or an item, for a size that is not positive, or when the renderer has no room for the
// target.
NamedResourceHandle* render_graphic_picture(VectorRenderer* renderer, GraphicItem* item, const NamedTextureDesc& size,
                                            const char* name);
