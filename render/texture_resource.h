#pragma once
// Counted texture resources: a texture of the render device shared by reference count, found by
// interned name in the table that owns it. Interface draw lists hold a reference per element from
// the adder to the next clear; the vector renderer keeps its graphic targets as such resources.
// The table owns the device texture of every resource it made and destroys it with the last
// reference.
#include <cstdint>

#include "render/render_device.h"
#include "script/binding/name_handle.h"

class TextureResourceTable;
struct LuaBoundClass;
struct lua_State;

class TextureResource {
public:
    virtual ~TextureResource() = default;
    // A resource whose texture is not there yet is skipped by its users.
    virtual bool is_ready() const { return static_cast<bool>(texture); }

    TextureResourceTable* owner = nullptr;
    int32_t references = 0;  // changed by plain increments: every user runs on the frame thread
    int32_t index = -1;      // slot in the owner's table
    TextureHandle texture = kNoTexture;  // cached GPU handle
    NameHandle* name = nullptr;
};

// Pushes the script value of a resource (nil for none): one value per resource, which holds no
// reference of its own and reads as destroyed once the last reference has destroyed the resource.
// `bound` is the resource's script class.
int push_texture_resource(lua_State* L, LuaBoundClass& bound, const TextureResource* resource);

// The GPU handle of a resource: the cached one while the owner's table still holds it at the
// resource's slot, else the handle the table holds there now, else 0.
TextureHandle texture_resource_handle(const TextureResource* resource);

class TextureResourceTable {
public:
    static constexpr int32_t kCapacity = 512;

    explicit TextureResourceTable(RenderDevice* device) : device(device) {}
    ~TextureResourceTable();
    TextureResourceTable(const TextureResourceTable&) = delete;
    TextureResourceTable& operator=(const TextureResourceTable&) = delete;

    // The resource of that name with one more reference, or null.
    TextureResource* find(const NameArg& name);
    // A render-target texture of that size and resource-service format under the name, with one
    // reference; null when the table is full or its entry cannot be had, the size is not positive
    // or the device refuses it.
    TextureResource* create(const NameArg& name, int32_t width, int32_t height, int32_t format_code);
    // Enters an existing device texture under a name (the table then owns it); one reference.
    // Null, the texture still the caller's, when the table is full or the entry cannot be had.
    TextureResource* adopt(const NameArg& name, TextureHandle texture);
    // Drops one reference; the last one destroys the texture and frees the slot.
    void release(TextureResource* resource);

    int32_t count() const { return count_; }
    TextureHandle handle_at(int32_t index) const {
        return index >= 0 && index < kCapacity && slots_[index] ? slots_[index]->texture : kNoTexture;
    }

    RenderDevice* device;

private:
    TextureResource* enter(NameHandle* name, TextureHandle texture);

    TextureResource* slots_[kCapacity] = {};
    int32_t count_ = 0;
};

// The resource service's colour format of graphic targets and shape targets (8-bit RGBA), and
// its depth-stencil format.
constexpr int32_t kTextureFormatColour = 16;
constexpr int32_t kTextureFormatDepthStencil = 25;
// The formats of the interface's named textures: plain 8-bit RGBA, and the typed 10-bit colour
// format (10 bits a channel, 2 of alpha) for targets that gradients must not band in.
constexpr int32_t kTextureFormatNamedPlain = 0;
constexpr int32_t kTextureFormatNamedTyped = 34;
// The device pixel format of a resource-service format code.
PixelFormat texture_format_to_pixel(int32_t format_code);
