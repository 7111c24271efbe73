/*
 * Lets the interface treat textures as framework objects and finds them by image name. A proxy has
 * one of three backings, set by its constructor: an engine resource, a texture handle or a counted
 * named resource handle. Size and flags are read once at construction, while texture_handle()
 * looks up a resource's texture on each call. Image names pass through fw_image_resource_name()
 * before the registry sees them, so different spellings reach one resource. The rest reads text
 * from memory and reports the device's viewport.
 */
#include "objects/ui/fw_named_proxy.h"

#include <algorithm>
#include <cstring>

#include "render/render_context.h"

namespace {
uint8_t flag_a_of(uint32_t texture_flags) { return (texture_flags & kTextureMipChain) ? 1 : 0; }
}  // namespace

FwNamedProxy::FwNamedProxy(NamedResource* resource, RenderDevice* device) : device_(device), resource_(resource) {
    // The empty name takes a reference too, so the destructor has one to give back in either case.
    name_ = resource && resource->name ? name_add_ref(resource->name) : name_add_ref(StringPool::instance().empty());
    if (resource && device) {
        TextureHandle h = kNoTexture;
        const TextureInfo info = device->texture_info(*resource_handle_of(resource, &h));
        width_ = static_cast<int32_t>(info.width);
        height_ = static_cast<int32_t>(info.height);
        flag_a_ = (info.flags & 0x2u) ? 1 : 0;  // bit 1 of the resource texture's flags
        srgb_ = pixel_format_in_group_b(info.format) ? 1 : 0;
    }
}

FwNamedProxy::FwNamedProxy(const char* name, RenderDevice* device, TextureHandle handle, uint8_t flag_b, bool owns)
    : device_(device), handle_(handle), flag_b_(flag_b), owns_(owns ? 1 : 0) {
    name_ = StringPool::instance().intern(name ? name : "");
    if (device) {
        const TextureInfo info = device->texture_info(handle);
        width_ = static_cast<int32_t>(info.width);
        height_ = static_cast<int32_t>(info.height);
        flag_a_ = flag_a_of(info.flags);
        srgb_ = pixel_format_in_group_b(info.format) ? 1 : 0;
    }
}

FwNamedProxy::FwNamedProxy(NamedResourceHandle* source) : source_(source) {
    name_ = StringPool::instance().intern(source ? source->name.c_str() : "");
    if (source) {
        width_ = source->width();
        height_ = source->height();
        // Given back by named_resource_release() in the destructor. No texture handle is set here,
        // so texture_handle() answers kNoTexture for such a proxy.
        source->references += 1;
    }
}

FwNamedProxy::~FwNamedProxy() {
    named_resource_release(source_);
    // A resource is released only after adopt_resource_reference(), and a texture destroyed only
    // when the constructor was told that the proxy owns it.
    if (owns_resource_ && resource_) NamedResource::release(resource_->registry, resource_);
    if (owns_ && device_ && handle_) device_->destroy_texture(handle_);
    name_release_and_clear(name_);
}

TextureHandle FwNamedProxy::texture_handle() const {
    if (resource_) {
        TextureHandle h = kNoTexture;
        return *resource_handle_of(resource_, &h);
    }
    return handle_;
}

FwType* FwNamedProxy::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwNamedProxy", fw_type_factory_class, fw_type_init_base_object);
}

FwType* FwRenderTarget::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwRenderTarget", fw_type_factory_class, fw_type_init_base_object);
}

static const FwTypeRegistration s_proxy_types([] {
    FwNamedProxy::type();
    FwRenderTarget::type();
});

int32_t FwMemoryTextStream::read(void* buffer, int32_t n) {
    const int32_t left = size > position ? size - position : 0;
    // With size 10 and position 8, a read of 4 copies 2 and the next one returns 0. The outer max
    // turns a negative n into 0.
    const int32_t count = std::max(0, std::min(n, left));
    if (count) std::memcpy(buffer, text + position, static_cast<size_t>(count));
    position += count;
    return count;
}

FwViewport fw_viewport(const RenderDevice* device) {
    // These zeros are the answer for a null device, and they keep x and y at 0 when the whole
    // device is used.
    FwViewport v{0, 0, 0, 0, 0};
    if (!device) return v;
    const RenderContext* ctx = device->immediate;
    if (ctx && ctx->back_buffer_viewport_active) {
        v.x = static_cast<int16_t>(static_cast<int32_t>(ctx->back_buffer_viewport.top_left_x));
        v.width = static_cast<int16_t>(static_cast<int32_t>(ctx->back_buffer_viewport.width));
        v.y = static_cast<int16_t>(static_cast<int32_t>(ctx->back_buffer_viewport.top_left_y));
        v.height = static_cast<int16_t>(static_cast<int32_t>(ctx->back_buffer_viewport.height));
    } else {
        v.width = static_cast<int16_t>(device->width);
        v.height = static_cast<int16_t>(device->height);
    }
    return v;
}

std::string fw_image_resource_name(const char* text) {
    std::string name(text ? text : "");
    // Cutting comes first, so an extension beyond the limit is gone before the test below.
    // Lower-casing must also precede that test, which compares against lower-case extensions.
    if (name.size() > static_cast<size_t>(PathString::kCapacity)) name.resize(PathString::kCapacity);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    // A name written with its file's extension, in any case, names the same image. Only a final
    // extension is one: "ui/set.png/crest" is the image crest of the folder set.png.
    for (const char* extension : {kFwImageExtension, kFwTextureFileExtension}) {
        const size_t n = std::strlen(extension);
        if (name.size() >= n && name.compare(name.size() - n, n, extension) == 0) {
            name.resize(name.size() - n);
            // At most one extension goes: "a.dds.png" becomes "a.dds".
            break;
        }
    }
    return name;
}

FwNamedProxy* fw_image_proxy_by_name(ResourceRegistry* registry, RenderDevice* device, const char* text) {
    const std::string name = fw_image_resource_name(text);
    if (name.empty() || !registry) return nullptr;
    NamedResource* resource = NamedResource::find_or_load(registry, name.c_str());
    if (!resource) return nullptr;
    FwNamedProxy* proxy = fw_new<FwNamedProxy>(resource, device);
    if (!proxy) {
        NamedResource::release(registry, resource);
        return nullptr;
    }
    // The constructor takes no reference of the resource, so the one from find_or_load() is handed
    // over here; when no proxy could be made it is released above instead.
    proxy->adopt_resource_reference();
    return proxy;
}

FwImageSize fw_image_size_by_name(ResourceRegistry* registry, const char* text) {
    const std::string source(text ? text : "");
    std::string folded(source);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    // Folding keeps the length, so the position found also fits source.
    const size_t at = folded.find(kFwImageMarker);
    if (at == std::string::npos || !registry) return {0, 0};
    // 244 plus the 17 characters of the root is 261, the limit in fw_image_resource_name(), so the
    // joined name is not cut there. "x/Images/Crest.png" becomes "assets/interface/images/crest".
    const std::string tail = source.substr(at, 244);
    const std::string name = fw_image_resource_name((std::string(kFwImageRoot) + tail).c_str());
    NamedResource* resource = NamedResource::find_or_load(registry, name.c_str());
    if (!resource) return {0, 0};
    // Copied out before the release, after which the resource may be gone.
    const FwImageSize size{resource->width, resource->height};
    NamedResource::release(registry, resource);
    return size;
}
