/*
 * Keeps reference-counted textures in a fixed table of slots and finds them by name. Both create,
 * which makes a texture on the device, and adopt, which takes an existing one, pass through enter,
 * which fills the first free slot and starts the count at one. Each successful find adds a
 * reference that a release must balance; the last release empties the slot and destroys texture,
 * name and object.
 */
#include "render/texture_resource.h"

#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"

TextureHandle texture_resource_handle(const TextureResource* resource) {
    if (!resource) return kNoTexture;
    // With an owner, the result is whatever the table holds at the index, even when the resource's
    // own field differs; that field counts only without an owner.
    const TextureResourceTable* table = resource->owner;
    if (!table) return resource->texture;
    const TextureHandle held = table->handle_at(resource->index);
    if (held && held == resource->texture) return resource->texture;
    return held;
}

PixelFormat texture_format_to_pixel(int32_t format_code) {
    switch (format_code) {
    case kTextureFormatDepthStencil: return 25;  // depth 32 float, stencil 8
    case kTextureFormatNamedTyped: return 34;    // 10-bit RGB, 2-bit alpha
    case kTextureFormatNamedPlain:
    case kTextureFormatColour:
    default: return 0;  // 8-bit RGBA
    }
}

namespace {
// Scripts are handed a resource as one value (push_texture_resource), which reads as destroyed
// once the resource is gone.
void destroy_resource(TextureResource* r) {
    // Detaching comes first, while the address still belongs to this resource and before the heap
    // can reuse it.
    LuaBinding::detach_handed_out(r);
    r->~TextureResource();
    engine_heap().free(r);
}
}  // namespace

int push_texture_resource(lua_State* L, LuaBoundClass& bound, const TextureResource* resource) {
    return LuaBinding::push_handed_out(L, bound, resource, LuaBinding::kStateOwned);
}

TextureResourceTable::~TextureResourceTable() {
    // Remaining reference counts are ignored here, so pointers obtained from the table must not be
    // used after it is gone.
    for (TextureResource*& r : slots_) {
        if (!r) continue;
        if (device && r->texture) device->destroy_texture(r->texture);
        name_release(r->name);
        destroy_resource(r);
        r = nullptr;
    }
    count_ = 0;
}

TextureResource* TextureResourceTable::find(const NameArg& name) {
    for (TextureResource* r : slots_) {
        // Unnamed resources never match. If several share a name, the one in the lowest slot is
        // returned.
        if (r && r->name && NameArg(r->name).equals(name)) {
            ++r->references;
            return r;
        }
    }
    return nullptr;
}

// Takes over the name handle in every case: a stored resource keeps it, and a refusal releases it.
// The texture stays with the caller on refusal.
TextureResource* TextureResourceTable::enter(NameHandle* name, TextureHandle texture) {
    for (int32_t i = 0; i < kCapacity; ++i) {
        if (slots_[i]) continue;
        void* memory = engine_heap().allocate(sizeof(TextureResource), alignof(TextureResource));
        if (!memory) break;  // refused as by a full table: the caller keeps its texture
        auto* r = new (memory) TextureResource();
        r->owner = this;
        r->references = 1;
        r->index = i;
        r->texture = texture;
        r->name = name;
        slots_[i] = r;
        ++count_;
        return r;
    }
    name_release(name);
    return nullptr;
}

TextureResource* TextureResourceTable::create(const NameArg& name, int32_t width, int32_t height, int32_t format_code) {
    // Checking for a full table here avoids making a texture that enter would refuse.
    if (!device || width <= 0 || height <= 0 || count_ >= kCapacity) return nullptr;
    FixedName128 label;
    FixedName128::assign(&label, name.c_str() ? name.c_str() : "");
    // Drawn into, sampled by the interface and given a full mip chain that is regenerated after
    // each drawing.
    const uint32_t flags = kTextureRenderTarget | kTextureShaderResource | kTextureGenerateMips;
    const TextureHandle t = device->create_texture(label, flags, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                   1, 0, texture_format_to_pixel(format_code), nullptr, kNoTexture, nullptr);
    if (!t) return nullptr;
    NameHandle* n = nullptr;
    name_handle_from_text(name, &n);
    TextureResource* r = enter(n, t);
    // enter has already released the name, so only the new texture is left to destroy.
    if (!r) device->destroy_texture(t);
    return r;
}

TextureResource* TextureResourceTable::adopt(const NameArg& name, TextureHandle texture) {
    NameHandle* n = nullptr;
    name_handle_from_text(name, &n);
    return enter(n, texture);
}

void TextureResourceTable::release(TextureResource* r) {
    if (!r || --r->references > 0) return;
    // The slot is cleared only if it still holds this very resource, so another one's entry and
    // the count stay intact.
    if (r->index >= 0 && r->index < kCapacity && slots_[r->index] == r) {
        slots_[r->index] = nullptr;
        --count_;
    }
    if (device && r->texture) device->destroy_texture(r->texture);
    name_release(r->name);
    destroy_resource(r);
}
