#include "anim/common/image_textures.h"

#include "platform/services/service_registry.h"
#include "render/render_state.h"
#include "render/texture_resource.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "vector/image/image.h"
#include "vector/image/image_loader.h"

extern LuaBoundClass g_image_class;
extern LuaBoundClass g_texture_resource_class;

namespace {

// The texture table of an environment lives under this service name.
constexpr const char* kTextureTableService = "textures";

}  // namespace

TextureResource* texture_from_image_impl(TextureResourceTable* table, const Image* image, const NameArg& name) {
    if (!table || !image || !table->device) return nullptr;
    const ImageData& picture = image->main.pixels.data ? image->main : image->thumbnail;
    if (!picture.pixels.data || picture.width <= 0 || picture.height <= 0 ||
        static_cast<int64_t>(picture.pixels.length) < static_cast<int64_t>(picture.width) * picture.height * 4)
        return nullptr;
    NameHandle* interned = StringPool::instance().intern(name.c_str());
    FixedName128 fixed{};
    FixedName128::assign(&fixed, interned->c_str());
    const TextureHandle handle = table->device->create_texture(
        fixed, kTextureShaderResource, static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height), 1, 1,
        texture_format_to_pixel(kTextureFormatColour), picture.pixels.data, kNoTexture, nullptr);
    TextureResource* texture = handle ? table->adopt(NameArg(interned), handle) : nullptr;
    if (!texture && handle) table->device->destroy_texture(handle);
    name_release(interned);
    return texture;
}

ImageRequest::ImageRequest(ImageLoader* loader, const NameArg& name) {
    if (loader) request_ = loader->start_request(name, &image_);
}

ImageRequest::~ImageRequest() { dispose(); }

bool ImageRequest::update(float dt) { return !request_ || request_->update(dt); }

AsyncRequestStatus* ImageRequest::describe(AsyncRequestStatus* out) const {
    *out = request_ ? request_->result() : kCancelledRequestStatus;
    return out;
}

void ImageRequest::free_image() {
    // The value a script was handed for the image reads as destroyed from now on.
    if (image_) LuaBinding::detach_handed_out(image_);
    image_free(image_);
    image_ = nullptr;
}

void ImageRequest::drop_image() {
    free_image();
    if (request_) request_->cancel();
}

void ImageRequest::dispose() {
    if (request_) {
        const int32_t state = request_->state();
        if (state != 2 && state != kAsyncRequestComplete && state != kAsyncRequestCancelled) request_->cancel();
        delete request_;
        request_ = nullptr;
    }
    free_image();
}

LuaBoundClass g_image_request_class;

namespace {

ImageRequest* request_self(lua_State* L) { return lua_self<ImageRequest>(L, g_image_request_class); }

// ImageRequest(loader, name): the loader is checked before anything is built.
void construct_request(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* loader = static_cast<ImageLoader*>(LuaBinding::to_native(L, &g_image_loader_class.descriptor, first, nullptr));
    const NameArg name = LuaBinding::check_name_arg(L, first + 1);
    new (object) ImageRequest(loader, name);
    // The loader serves the request while it runs.
    LuaBinding::keep_constructor_argument(L, first, 0);
}
void destruct_request(LuaClassDescriptor*, void* object) { static_cast<ImageRequest*>(object)->~ImageRequest(); }

int request_image(lua_State* L) {
    const Image* image = request_self(L)->image();
    if (!image) {
        lua_pushnil(L);
        return 1;
    }
    // The request frees its image in dispose (or when it is dropped): one value, detached then.
    return LuaBinding::push_handed_out(L, g_image_class, image);
}
int request_update(lua_State* L) {
    ImageRequest* r = request_self(L);
    lua_pushboolean(L, r->update(static_cast<float>(luaL_checknumber(L, 2))));
    return 1;
}
int request_dispose(lua_State* L) {
    request_self(L)->dispose();
    return 0;
}

const LuaMethod kRequestMethods[] = {{"image", request_image}, {"update", request_update}, {"dispose", request_dispose}};
LuaBoundClass* const kRequestPrerequisites[] = {&g_image_class, &g_image_loader_class};
const LuaClassSpec kRequestSpec{.name = "ImageRequest",
                                .bound = &g_image_request_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<ImageRequest>,
                                .construct = construct_request,
                                .ctor_arg_count = 2,
                                .destruct = destruct_request,
                                .methods = kRequestMethods,
                                .prerequisites = kRequestPrerequisites};
LUA_REGISTER_CLASS(kRequestSpec);

// texture_from_image(environment, image, name): the texture, or nil when none was made.
int texture_from_image(lua_State* L) {
    auto* env = static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, 1, nullptr));
    const auto* image = static_cast<const Image*>(LuaBinding::to_native(L, &g_image_class.descriptor, 2, nullptr));
    const NameArg name = LuaBinding::check_name_arg(L, 3);
    TextureResource* t = texture_from_image_impl(env ? env->get<TextureResourceTable>(kTextureTableService) : nullptr,
                                                 image, name);
    if (!t) {
        lua_pushnil(L);
        return 1;
    }
    return push_texture_resource(L, g_texture_resource_class, t);
}

const LuaMethod kFunctions[] = {{"texture_from_image", texture_from_image}};
LuaBoundClass* const kPrerequisites[] = {&g_image_class, &g_texture_resource_class, &g_service_registry_class};
const LuaClassSpec kModuleSpec{.name = "ImageTextures",
                               .bound = nullptr,
                               .module = "ImageTextures",
                               .module_functions = kFunctions,
                               .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kModuleSpec);

}  // namespace
