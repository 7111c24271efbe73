#pragma once
// The PixelTexture script class: scripts create CPU-written textures and hand them to drawing
// code that fills their pixels.
#include "render/pixel_texture.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_pixel_texture_class;

// The texture at arg (the binding's type error for anything else).
PixelTexture* pixel_texture_arg(lua_State* L, int arg);
// Ends a change of a script texture, uploading it on the running render device when there is one.
bool pixel_texture_end_update(PixelTexture* texture);
