#pragma once
// The framework's texture objects. A `FwNamedProxy` answers the size and flags of one texture and
// gives the render bridge its `TextureHandle` at draw time; it stands either for a named engine
// resource (whose texture may be reloaded under it) or for a texture the bridge created and may
// own. A `FwRenderTarget` pairs the colour and the depth proxy of one render target.
#include <cstdint>
#include <string>

#include "anim/named_resource.h"
#include "script/binding/named_resource_service.h"
#include "objects/core/fw_core.h"
#include "render/render_device.h"

class FwNamedProxy final : public FwObject {
public:
    // Over an engine resource: name, size and flags from the resource's current texture.
    FwNamedProxy(NamedResource* resource, RenderDevice* device);
    // Over a texture: size, flag A and the sRGB flag from the device's description of it.
    FwNamedProxy(const char* name, RenderDevice* device, TextureHandle handle, uint8_t flag_b, bool owns);
    // Over a named resource handle: its name and size, and one more use of the handle, given back
    // when the proxy goes.
    explicit FwNamedProxy(NamedResourceHandle* source);
    ~FwNamedProxy() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint8_t flag_a() const { return flag_a_; }
    uint8_t flag_b() const { return flag_b_; }
    bool srgb() const { return srgb_ != 0; }
    bool owns_texture() const { return owns_ != 0; }
    const NameHandle* name() const { return name_; }
    NamedResourceHandle* source() const { return source_; }
    // The resource's current texture for a resource-backed proxy, else the proxy's own.
    TextureHandle texture_handle() const;

    FwPtr<FwObject> attached;
    // The proxy holds one reference of its resource from now on (dropped with the proxy).
    void adopt_resource_reference() { owns_resource_ = resource_ ? 1 : 0; }

private:
    NameHandle* name_ = nullptr;
    RenderDevice* device_ = nullptr;
    NamedResource* resource_ = nullptr;
    NamedResourceHandle* source_ = nullptr;
    TextureHandle handle_ = kNoTexture;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint8_t flag_a_ = 0;
    uint8_t flag_b_ = 0;
    uint8_t srgb_ = 0;
    uint8_t owns_ = 0;
    uint8_t owns_resource_ = 0;
};

class ResourceRegistry;
// The image extension that names of images may carry and that resource names do not.
constexpr const char* kFwImageExtension = ".png";
// The extension of the engine's named texture files ("<name>.dds"), which an image name may end in.
constexpr const char* kFwTextureFileExtension = ".dds";
// The resource name of an image name: at most 261 characters, lower-cased, without a closing
// image or texture file extension in any case (an extension inside the name is part of it).
std::string fw_image_resource_name(const char* text);
// A new proxy over the named resource of the registry (found or made), holding a reference of it;
// null for an empty name.
FwNamedProxy* fw_image_proxy_by_name(ResourceRegistry* registry, RenderDevice* device, const char* text);
// The size of an image named in a text: from the marker word on (found case-insensitively), under
// the image root, extension removed and lower-cased, looked up in the registry; {0, 0} without
// the marker.
constexpr const char* kFwImageMarker = "images";
constexpr const char* kFwImageRoot = "assets/interface/";
static_assert(sizeof("assets/interface/") - 1 == 17);
struct FwImageSize {
    int32_t width;
    int32_t height;
};
FwImageSize fw_image_size_by_name(ResourceRegistry* registry, const char* text);

class FwRenderTarget final : public FwObject {
public:
    FwRenderTarget(FwNamedProxy* colour_proxy, FwNamedProxy* depth_proxy) : colour(colour_proxy), depth(depth_proxy) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }

    FwPtr<FwNamedProxy> colour;
    FwPtr<FwNamedProxy> depth;
};

// The proxy's texture handle, none for a null proxy.
inline TextureHandle fw_proxy_handle(const FwNamedProxy* proxy) { return proxy ? proxy->texture_handle() : kNoTexture; }

// A text read as a stream: reads copy at most what is left and move the position on.
struct FwMemoryTextStream {
    const char* text;
    int32_t size;
    int32_t position;
    int32_t read(void* buffer, int32_t n);
};

// The device's viewport as {x, width, y, height}: the override rectangle of the immediate
// context when it is active, else the whole device.
struct FwViewport {
    int16_t x, width, y, height;
    int32_t zero;
};
FwViewport fw_viewport(const RenderDevice* device);
