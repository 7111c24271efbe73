// Script face of PixelTexture: PixelTexture(width, height) makes a zeroed texture; scripts read
// and write single pixels, and upload pending changes to the running render device. Collection
// destroys the device texture on the device that made it, while that device still runs.
#include <new>

#include "render/pixel_texture_script.h"

// Binds PixelTexture to Lua: the constructor builds the object in storage the binding supplies,
// and the methods check their arguments before touching pixels. Writes go through the same begin
// and end bracket as native code, and uploads use whatever device g_render_system holds at that
// moment. Without a device a write still lands in the buffer and stays pending until a later
// upload.
LuaBoundClass g_pixel_texture_class;

PixelTexture* pixel_texture_arg(lua_State* L, int arg) {
    return static_cast<PixelTexture*>(LuaBinding::to_native(L, &g_pixel_texture_class.descriptor, arg, nullptr));
}

bool pixel_texture_end_update(PixelTexture* texture) { return texture->end_update(g_render_system.device); }

namespace {

PixelTexture* texture_self(lua_State* L) { return lua_self<PixelTexture>(L, g_pixel_texture_class); }

int32_t side_arg(lua_State* L, int arg) {
    const lua_Number v = luaL_checknumber(L, arg);
    // NaN fails the range test. That test also runs before the cast, so only values that fit an
    // int32_t are converted; 2.5 then becomes 2, differs from the input and is refused.
    if (!(v >= 1 && v <= PixelTexture::kMaxSide) || v != static_cast<lua_Number>(static_cast<int32_t>(v)))
        luaL_argerror(L, arg, "a whole size from 1 to 4096 expected");
    return static_cast<int32_t>(v);
}

void construct_texture(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // Both sizes are checked before the object is constructed, so a bad argument raises its error
    // with nothing built yet.
    const int32_t w = side_arg(L, first), h = side_arg(L, first + 1);
    auto* t = new (object) PixelTexture();
    if (!t->create(w, h)) luaL_error(L, "PixelTexture: cannot allocate %d x %d pixels", int(w), int(h));
}

void destruct_texture(LuaClassDescriptor*, void* object) {
    auto* t = static_cast<PixelTexture*>(object);
    // The stored device pointer is only compared, not followed, because that device may already be
    // gone; a texture from an earlier device is not destroyed through the current one.
    if (t->texture_device() && t->texture_device() == g_render_system.device) t->release(g_render_system.device);
    // The object was made with placement new, so its destructor is called explicitly; it frees the
    // pixel buffer.
    t->~PixelTexture();
}

// The byte address of pixel (x, y), a script error outside the texture.
uint8_t* pixel_at(lua_State* L, PixelTexture* t) {
    const lua_Integer x = luaL_checkinteger(L, 2), y = luaL_checkinteger(L, 3);
    if (!t->pixel_buffer()) luaL_error(L, "PixelTexture: the texture has no pixels");
    // The comparison uses the full lua_Integer values, before any narrowing, so a huge coordinate
    // cannot wrap into range.
    if (x < 0 || y < 0 || x >= t->width() || y >= t->height())
        luaL_error(L, "PixelTexture: pixel (%d, %d) outside %d x %d", int(x), int(y), int(t->width()), int(t->height()));
    // Rows follow each other without padding, 4 bytes a pixel: in a texture 4 wide, pixel (1, 2)
    // starts at byte (2 * 4 + 1) * 4 = 36.
    return t->pixel_buffer() + (static_cast<size_t>(y) * static_cast<size_t>(t->width()) + static_cast<size_t>(x)) * 4;
}

// pixel(x, y) -> byte 0, byte 1, byte 2, byte 3.
int texture_pixel(lua_State* L) {
    const uint8_t* p = pixel_at(L, texture_self(L));
    for (int i = 0; i < 4; ++i) lua_pushinteger(L, p[i]);
    return 4;
}
// set_pixel(x, y, b0, b1, b2, b3): each byte 0 .. 255; the whole texture becomes pending.
int texture_set_pixel(lua_State* L) {
    PixelTexture* t = texture_self(L);
    uint8_t* p = pixel_at(L, t);
    // All four bytes are collected and checked before the change opens, so an error on the last
    // one leaves the pixel untouched and no change open.
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        const lua_Integer b = luaL_checkinteger(L, 4 + i);
        if (b < 0 || b > 255) luaL_argerror(L, 4 + i, "a byte from 0 to 255 expected");
        bytes[i] = static_cast<uint8_t>(b);
    }
    if (!t->begin_update()) luaL_error(L, "PixelTexture: a change is already open");
    for (int i = 0; i < 4; ++i) p[i] = bytes[i];
    // False means that the pixel was written but has not reached a device.
    lua_pushboolean(L, pixel_texture_end_update(t));
    return 1;
}
int texture_upload(lua_State* L) {
    // Also true when nothing was pending.
    lua_pushboolean(L, texture_self(L)->upload(g_render_system.device));
    return 1;
}
int texture_width(lua_State* L) {
    lua_pushinteger(L, texture_self(L)->width());
    return 1;
}
int texture_height(lua_State* L) {
    lua_pushinteger(L, texture_self(L)->height());
    return 1;
}
int texture_handle(lua_State* L) {
    lua_pushinteger(L, texture_self(L)->texture().value);
    return 1;
}
int texture_changed(lua_State* L) {
    lua_pushboolean(L, texture_self(L)->changed());
    return 1;
}

const LuaMethod kTextureMethods[] = {
    {"pixel", texture_pixel}, {"set_pixel", texture_set_pixel}, {"upload", texture_upload}};
const LuaProperty kTextureProperties[] = {{"width", texture_width, nullptr},
                                          {"height", texture_height, nullptr},
                                          {"texture", texture_handle, nullptr},
                                          {"changed", texture_changed, nullptr}};

const LuaClassSpec kPixelTextureSpec{.name = "PixelTexture",
                                     .bound = &g_pixel_texture_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 8,
                                     .size_of = lua_size_of<PixelTexture>,
                                     .construct = construct_texture,
                                     .ctor_arg_count = 2,
                                     .destruct = destruct_texture,
                                     .methods = kTextureMethods,
                                     .properties = kTextureProperties};
LUA_REGISTER_CLASS(kPixelTextureSpec);

}  // namespace
