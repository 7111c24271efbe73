#pragma once
// Textures from decoded images: `texture_from_image_impl` makes a named texture of an image's
// pixels in a texture table; scripts reach it as ImageTextures.texture_from_image.
#include "script/binding/name_handle.h"

class TextureResource;
class TextureResourceTable;
struct Image;

// The image's main pixels when it has them, else its thumbnail's. Null (no texture) for an image
// without pixels, a size that is not positive, or a table that refuses the texture. One reference
// for the caller.
TextureResource* texture_from_image_impl(TextureResourceTable* table, const Image* image, const NameArg& name);
