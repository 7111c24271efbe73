// Texture readback requests and their script class.
#include "effects/integration/texture_readback.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/gpu/gpu_device.h"
#include "render/render_context.h"
#include "render/render_context_script.h"
#include "render/render_device.h"
#include "render/render_model.h"
#include "script/binding/byte_block.h"
#include "script/binding/lua_class.h"

namespace gpu = host::gpu;

// With the device at frame 100 and a latency of 2, the request is ready at frame 103. Without a
// device ready_frame is 0 and state() reports complete at once.
TextureReadback::TextureReadback(RenderDevice* d, uint16_t t)
    : device(d), texture(t), ready_frame(d ? static_cast<int32_t>(d->frame() + d->frame_latency + 1) : 0) {}

// Cancellation is tested first, so a cancelled request reports that even while its frame is still
// to come. The state is worked out afresh on each call from the device's frame counter.
int32_t TextureReadback::state() const {
    if (cancelled) return kAsyncRequestCancelled;
    if (device && static_cast<int32_t>(device->frame()) < ready_frame) return kAsyncRequestPending;
    return kAsyncRequestComplete;
}

uint16_t TextureReadback::copy_for_reading(RenderDevice* device, uint16_t source) {
    // A null device or handle 0 gives an empty info, and the null resource in it ends the next
    // test before `device` is dereferenced.
    const TextureInfo info = device && source ? device->texture_info(TextureHandle(source)) : TextureInfo{};
    if (!info.resource || !device->immediate || info.depth > 1 || info.array_size > 1) return 0;
    FixedName128 name;
    FixedName128::assign(&name, "texture readback");
    const TextureHandle copy = device->create_texture(name, kTextureCpuRead, info.width, info.height, 1, 1,
                                                      static_cast<PixelFormat>(info.format), nullptr, kNoTexture, nullptr);
    if (!copy) return 0;
    // The copy holds a single mip level. A one-level source can be copied whole, while a source
    // with a mip chain has just its subresource 0 copied.
    if (info.mips == 1) {
        device->immediate->copy_resource(copy, TextureHandle(source));
    } else {
        device->immediate->copy_texture_region(copy, 0, TextureHandle(source), 0);
    }
    return copy.value;
}

// Clearing the handle is what lets a script call this and the destructor call it again later.
void TextureReadback::release() {
    if (texture == 0 || !device) return;
    device->destroy_texture(TextureHandle(texture));
    texture = 0;
}

// The size and a zeroed buffer are set up before anything touches the GPU, so a failed map or a
// missing context still gives a full-size image of zeros. state() is not consulted here; callers
// poll it themselves.
void TextureReadback::read_pixels(RenderContext* context, OwnedBuffer* out, uint32_t* width, uint32_t* height) {
    *width = *height = 0;
    if (!device) return;
    const TextureInfo info = texture ? device->texture_info(TextureHandle(texture)) : TextureInfo{};
    *width = info.width;
    *height = info.height;
    // The product is taken in 64 bits because the buffer's size is an int32: 32768 x 16384 x 4 is
    // 0x80000000, one byte over the limit, and is reported as 0 x 0.
    const uint64_t bytes = static_cast<uint64_t>(info.width) * info.height * 4u;
    if (bytes > 0x7FFFFFFFu || !out->resize(static_cast<int32_t>(bytes), 0)) {
        *width = *height = 0;
        return;
    }
    out->size = static_cast<int32_t>(bytes);
    if (bytes) std::memset(out->data, 0, static_cast<size_t>(bytes));
    gpu::GpuResource* resource = info.resource;
    if (!texture || !resource || !context || !context->context) return;
    uint32_t rows = 0, row_length = 0;
    // A 1D texture is read as one row, and a 3D one gives just its first slice. Other resource
    // kinds leave the zeros in place.
    const uint32_t dim = resource->dimension();
    const gpu::Subresource& sub = resource->subresource(0);
    if (dim == gpu::kResourceTexture1d) {
        rows = 1;
        row_length = std::max(1u, sub.width);
    } else if (dim == gpu::kResourceTexture2d || dim == gpu::kResourceTexture3d) {
        rows = std::max(1u, sub.height);
        row_length = std::max(1u, sub.width);
    } else {
        return;
    }
    gpu::MappedSubresource mapped{};
    // A negative result means failure, and then there is nothing to unmap.
    if (context->context->map(resource, 0, gpu::kMapRead, 0, &mapped) < 0 || !mapped.data) return;
    // Never more than the buffer holds, nor more of a row than its pitch.
    rows = std::min(rows, info.height);
    // The pitch is in bytes and the other two are in pixels. For a texture 200 wide with a pitch
    // of 1024, min(200, 200, 256) copies 200 pixels per row; row 1 is read from byte 1024 and
    // written at byte 800, so the padding is dropped.
    const uint32_t copy_length = std::min({row_length, info.width, mapped.row_pitch / 4u});
    for (uint32_t i = 0; i < rows; ++i)
        std::memcpy(static_cast<uint8_t*>(out->data) + static_cast<size_t>(i) * row_length * 4u,
                    static_cast<const uint8_t*>(mapped.data) + static_cast<size_t>(i) * (mapped.row_pitch / 4u) * 4u,
                    static_cast<size_t>(copy_length) * 4u);
    context->context->unmap(resource, 0);
}

// ---- script class

LuaBoundClass g_texture_readback_class;
extern LuaBoundClass g_owned_buffer_class;
extern LuaBoundClass g_render_device_class;

namespace {

TextureReadback* self(lua_State* L) { return lua_self<TextureReadback>(L, g_texture_readback_class); }

// TextureReadback(device, texture handle): the engine's RenderDevice and one of its texture handles.
// The readback reads a copy of the texture made now, and the copy goes with the readback (or its
// `release`), so the texture a script names stays the engine's.
void construct_readback(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* device = static_cast<RenderDevice*>(LuaBinding::to_native(L, &g_render_device_class.descriptor, first, nullptr));
    // Texture handles are 16 bits wide. Handle 0 passes this check and yields a readback without a
    // texture, which reads as 0 x 0.
    const auto source = static_cast<uint16_t>(lua_check_int32(L, first + 1, 0, 0xFFFF));
    auto* r = new (object) TextureReadback(device, TextureReadback::copy_for_reading(device, source));
    // Set just for script-made objects; a readback built directly in C++ keeps its texture until
    // someone calls release.
    r->release_with_object = true;
}
// Runs the destructor in place without freeing the memory, which construct_readback was given. The
// release goes through the device pointer, so the device has to outlive the script object.
void destruct_readback(LuaClassDescriptor*, void* object) {
    auto* r = static_cast<TextureReadback*>(object);
    if (r->release_with_object) r->release();
    r->~TextureReadback();
}

int readback_release(lua_State* L) {
    self(L)->release();
    return 0;
}
// The elapsed time has no effect on the result, yet leaving it out is a Lua argument error. True
// means no longer pending, which includes cancelled.
int readback_update(lua_State* L) {
    TextureReadback* r = self(L);
    lua_pushboolean(L, r->update(static_cast<float>(luaL_checknumber(L, 2))));
    return 1;
}
int readback_state(lua_State* L) {
    lua_pushinteger(L, self(L)->state());
    return 1;
}
// Cancelling just changes the reported state; the texture stays until release or destruction.
int readback_cancel(lua_State* L) {
    lua_pushboolean(L, self(L)->cancel());
    return 1;
}
// read_pixels([render context]) -> buffer, width, height; without a context, through the device's
// immediate context.
int readback_read_pixels(lua_State* L) {
    TextureReadback* r = self(L);
    RenderContext* context = lua_optional_native<RenderContext>(L, g_render_context_class, 2);
    if (!context && r->device) context = r->device->immediate;
    // The buffer goes onto the Lua stack first, so the three results come back as buffer, width,
    // height.
    void* p = LuaBinding::new_instance(L, &g_owned_buffer_class.descriptor, static_cast<int32_t>(sizeof(OwnedBuffer)), 0);
    auto* buffer = new (p) OwnedBuffer;
    // read_pixels returns without touching the buffer when there is no device, so it must already
    // be a valid empty one.
    buffer->init();
    uint32_t w = 0, h = 0;
    r->read_pixels(context, buffer, &w, &h);
    lua_pushinteger(L, w);
    lua_pushinteger(L, h);
    return 3;
}

const LuaMethod kReadbackMethods[] = {{"release", readback_release},
                                      {"update", readback_update},
                                      {"state", readback_state},
                                      {"cancel", readback_cancel},
                                      {"read_pixels", readback_read_pixels}};
// The classes these bindings rely on: the buffer that read_pixels returns, the device the
// constructor takes and the optional context argument.
LuaBoundClass* const kReadbackPrerequisites[] = {&g_owned_buffer_class, &g_render_device_class, &g_render_context_class};

const LuaClassSpec kTextureReadbackSpec{.name = "TextureReadback",
                                        .bound = &g_texture_readback_class,
                                        .storage = kLuaStorageObject,
                                        .alignment = 8,
                                        .size_of = lua_size_of<TextureReadback>,
                                        .construct = construct_readback,
                                        .ctor_arg_count = 2,
                                        .destruct = destruct_readback,
                                        .methods = kReadbackMethods,
                                        .prerequisites = kReadbackPrerequisites};
LUA_REGISTER_CLASS(kTextureReadbackSpec);

}  // namespace
