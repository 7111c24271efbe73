#pragma once
// Named textures made from interface scripts through an environment's texture service.
#include <cstdint>

#include "script/binding/lua_class.h"

class NamedResourceHandle;
class NamedResourceService;

// The format a typed texture is made in (an untyped one has format 0), and the largest side a
// script may ask for.
constexpr int32_t kUiNamedTextureTypedFormat = 34;
constexpr int32_t kUiNamedTextureMaxSide = 16384;

// The script value of a made texture: one reference, released when the value is collected.
struct UiTextureRef {
    NamedResourceHandle* handle = nullptr;
};

// Describes the texture (array size 1, sample count 1, only the eighth flag byte set, format 34
// when typed) and has the service make it; the service's handle (one reference) or null.
NamedResourceHandle* ui_create_named_texture(NamedResourceService* service, const char* name, int32_t width,
                                             int32_t height, bool typed);

extern LuaBoundClass g_ui_texture_class;
