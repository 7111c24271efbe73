// What the rig and rendering tools show scripts: a five-value enumeration with two placeholder
// functions, two member-less classes, the RingBatch class and the texture_tools module. Render
// devices and contexts cross as light userdata, as elsewhere in the engine's script bindings.
#include <algorithm>
#include <cstring>
#include <new>

#include "game/data/rig/ring_batch.h"
#include "game/data/rig/texture_region.h"
#include "render/render_context_script.h"
#include "render/render_model.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/owned_bytes.h"
#include "script/binding/value_classes.h"
#include "script/binding/instance_identity.h"

// These records have external linkage, unlike the specs below, so other sources can name them. A
// spec points at its record through .bound, and the argument conversions below use the descriptor
// held inside it.
LuaBoundClass g_rig_tool_enum_class;
LuaBoundClass g_rig_opaque_class;
LuaBoundClass g_ring_batch_base_class;
LuaBoundClass g_ring_batch_class;
LuaBoundClass g_texture_copy_class;

namespace {

// ---- the enumeration and its two placeholder functions

const LuaEnumValue kRigToolValues[] = {{"off", 0}, {"low", 1}, {"mid", 2}, {"top", 3}, {"maximum", 4}};
// The default is the address of the first table entry ("off", 0), not a copy, so the table must
// keep its static storage and its order for the default to hold.
const LuaClassSpec kRigToolEnumSpec{.name = "RigToolLevel", .bound = &g_rig_tool_enum_class,
                                    .storage = kLuaStorageEnum, .alignment = 1, .to_native = value1_to_native,
                                    .push = value1_push, .trivial = true, .enum_values = kRigToolValues,
                                    .enum_default = &kRigToolValues[0]};

// Returning 0 tells Lua that there are no results; arguments are accepted and ignored, so scripts
// may call either name at any point without effect.
int placeholder(lua_State*) { return 0; }

// The two functions go into the namespace table beside the class, not into the class itself. Each
// lua_setfield pops the function it stores, which puts the table back on top, so index -2 is right
// both times.
void register_rig_tool_enum(LuaRegistrationContext* context) {
    lua_register_class(context, kRigToolEnumSpec);
    lua_State* L = context->L;  // the namespace table is on top
    lua_pushcfunction(L, placeholder);
    lua_setfield(L, -2, "rig_tools_begin");
    lua_pushcfunction(L, placeholder);
    lua_setfield(L, -2, "rig_tools_end");
}
// A namespace-scope object: its constructor hands over the function and the class record during
// static initialisation, so nothing in this source calls register_rig_tool_enum directly.
LuaClassRegistration s_rig_tool_enum_registration(register_rig_tool_enum, g_rig_tool_enum_class);

// ---- the member-less classes

struct RigOpaque {
    // The virtual destructor gives the type a vtable although it has no data members.
    virtual ~RigOpaque() = default;
};

const LuaClassSpec kRigOpaqueSpec{.name = "RigOpaque", .bound = &g_rig_opaque_class, .storage = kLuaStorageObject,
                                  .alignment = 16, .collectable = false};
LUA_REGISTER_CLASS(kRigOpaqueSpec);

// RingBatch refers to this class through .base, by the address of the same bound record, so the
// two specs must go on naming one record.
const LuaClassSpec kRingBatchBaseSpec{.name = "RingBatchBase", .bound = &g_ring_batch_base_class,
                                      .storage = kLuaStorageObject, .alignment = 16, .collectable = false};
LUA_REGISTER_CLASS(kRingBatchBaseSpec);

// ---- RingBatch

RingBatch* batch(lua_State* L) { return lua_self<RingBatch>(L, g_ring_batch_class); }

// The cast from the untyped result relies on the conversion using the render device's own
// descriptor. Methods pass 2 here because index 1 holds the batch itself.
RenderDevice* device_arg(lua_State* L, int arg) {
    return static_cast<RenderDevice*>(LuaBinding::to_native(L, &g_render_device_class.descriptor, arg, nullptr));
}

// Both checks raise before the placement new, so a refused count leaves no half-built batch. Zero
// is accepted and gives a batch without rings; 65535 is the largest count.
void construct_ring_batch(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const lua_Integer n = luaL_checkinteger(L, first);
    if (n < 0 || n > 0xFFFF) luaL_argerror(L, first, "ring count out of range");
    new (object) RingBatch(static_cast<int32_t>(n));
}
// Collection frees the per-ring arrays; GPU resources belong to release.
void destruct_ring_batch(LuaClassDescriptor*, void* object) { static_cast<RingBatch*>(object)->~RingBatch(); }

int ring_release(lua_State* L) {
    RingBatch* b = batch(L);
    b->release(device_arg(L, 2));
    return 0;
}
// Has to come before build: build merges the default block and uses the per-ring constant layouts
// that bind stores in the batch.
int ring_bind(lua_State* L) {
    RingBatch* b = batch(L);
    b->bind(device_arg(L, 2));
    return 0;
}
int ring_build(lua_State* L) {
    RingBatch* b = batch(L);
    RenderDevice* device = device_arg(L, 2);
    // Clamped as a 64-bit integer before the narrowing, so a huge value such as 4294967301 becomes
    // 4096 instead of wrapping to 5. Zero and negative values become 1 without an error.
    const auto segments = static_cast<int32_t>(std::clamp<lua_Integer>(luaL_checkinteger(L, 3), 1, 4096));
    b->build(device, segments, static_cast<float>(luaL_checknumber(L, 4)), static_cast<float>(luaL_checknumber(L, 5)));
    return 0;
}
// Script form: set(visible, index, position, scale, colour). All arguments are read and checked
// before the batch is touched, so a raised error leaves the ring as it was.
int ring_set(lua_State* L) {
    RingBatch* b = batch(L);
    // Demands a real boolean: lua_toboolean alone would take nil as false and the number 0 as
    // true.
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    const bool visible = lua_toboolean(L, 2) != 0;
    const lua_Integer index = luaL_checkinteger(L, 3);
    const auto* p = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 4, nullptr));
    const float scale = static_cast<float>(luaL_checknumber(L, 5));
    const auto* c = static_cast<const Float4ValueB*>(LuaBinding::to_native(L, &g_float4_value_b_class.descriptor, 6, nullptr));
    const float position[4] = {p->x, p->y, p->z, p->w};
    const float colour[4] = {c->x, c->y, c->z, c->w};
    // Scripts count rings from 1: with three rings, index 3 reaches ring 2 and index 4 is an
    // error. RingBatch::set_ring would ignore a bad index silently, so the check here is what
    // tells the script.
    if (index < 1 || index > b->count) luaL_argerror(L, 3, "ring index out of range");
    b->set_ring(visible, static_cast<int32_t>(index - 1), position, scale, colour);
    return 0;
}

const LuaMethod kRingBatchMethods[] = {{"release", ring_release}, {"bind", ring_bind}, {"build", ring_build}, {"set", ring_set}};
// ring_set converts its position and colour through the descriptors of these two classes.
LuaBoundClass* const kRingBatchPrerequisites[] = {&g_float4_value_class, &g_float4_value_b_class};

// The single constructor argument is the ring count that construct_ring_batch reads at `first`;
// the two have to change together.
const LuaClassSpec kRingBatchSpec{.name = "RingBatch",
                                  .bound = &g_ring_batch_class,
                                  .base = &g_ring_batch_base_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<RingBatch>,
                                  .construct = construct_ring_batch,
                                  .ctor_arg_count = 1,
                                  .destruct = destruct_ring_batch,
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = lua_instance_identity<RingBatch, 0>,
                                  .methods = kRingBatchMethods,
                                  .prerequisites = kRingBatchPrerequisites};
LUA_REGISTER_CLASS(kRingBatchSpec);

// ---- the texture made by copy_region

void texture_copy_members(LuaClassBuilder& b) {
    // The push functions are chosen by field width, 16 bits for the handle and 32 for the stamp,
    // and must follow the fields if their types change. Scripts see frame_stamp as "frame".
    b.add_member("handle", &TextureCopyRef::handle, nullptr, push_uint16_field);
    b.add_member("frame", &TextureCopyRef::frame_stamp, nullptr, push_uint32_field);
}

const LuaClassSpec kTextureCopySpec = lua_value_class<TextureCopyRef>(
    {.name = "TextureCopy",
     .bound = &g_texture_copy_class,
     .alignment = 8,
     .members = texture_copy_members});
LUA_REGISTER_CLASS(kTextureCopySpec);

// ---- texture_tools

// copy_region(render context, texture handle [, rw, rh, x0, x1, y0, y1, dw, dh]) -> TextureCopy, or
// nil when the region holds no pixels.
int tools_copy_region(lua_State* L) {
    auto* context = static_cast<RenderContext*>(LuaBinding::to_native(L, &g_render_context_class.descriptor, 1, nullptr));
    const auto texture = static_cast<TextureHandle>(luaL_checkinteger(L, 2));
    const TextureInfo info = context->owner->texture_info(texture);
    // A missing argument and an explicit nil both take the fallback, so a script can pass nil to
    // skip one value and still give a later one.
    auto opt = [&](int arg, lua_Integer fallback) {
        return static_cast<int32_t>(lua_isnoneornil(L, arg) ? fallback : luaL_checkinteger(L, arg));
    };
    // The order matters, as later defaults derive from rw and rh. For a 256x128 texture with no
    // options x1 is 255, y1 is 127 and the output is 256x128; passing only rw = 64 makes x1 63 and
    // dw 64. x1 and y1 default to the last index, not to a size.
    const int32_t rw = opt(3, info.width), rh = opt(4, info.height);
    const int32_t x0 = opt(5, 0), x1 = opt(6, rw - 1), y0 = opt(7, 0), y1 = opt(8, rh - 1);
    const int32_t dw = opt(9, rw), dh = opt(10, rh);
    // Zeroed first, so the handle reads as empty below if the copy does not fill it in.
    TextureCopyRef ref{};
    copy_texture_region(&ref, *context, texture, rw, rh, x0, x1, y0, y1, dw, dh);
    if (!ref.handle) {
        lua_pushnil(L);
        return 1;
    }
    return g_texture_copy_class.descriptor.push(L, &g_texture_copy_class.descriptor, &ref);
}

// convert(buffer, offset, count) -> a new owned buffer with a copy of `count` bytes from `offset`,
// cut to the source's length.
int tools_convert(lua_State* L) {
    const auto* source = static_cast<const OwnedBytes*>(LuaBinding::to_native(L, &g_owned_bytes_class.descriptor, 1, nullptr));
    const lua_Integer offset = luaL_checkinteger(L, 2);
    const lua_Integer count = luaL_checkinteger(L, 3);
    // The start is clamped first and the count then against what remains. With 10 bytes, offset 8
    // and count 5 give 2 bytes, and offset 20 gives none. A negative offset becomes 0 without
    // shortening the count.
    const lua_Integer start = std::clamp<lua_Integer>(offset, 0, source->length);
    const lua_Integer n = std::clamp<lua_Integer>(count, 0, source->length - start);
    void* p = LuaBinding::new_instance(L, &g_owned_bytes_class.descriptor, static_cast<int32_t>(sizeof(OwnedBytes)), 0);
    auto* out = static_cast<OwnedBytes*>(p);
    // Cleared before assign can fail and raise, so the new instance has defined fields from the
    // start. When n is 0 assign is skipped and the script gets this empty buffer, not nil.
    std::memset(out, 0, sizeof(*out));
    if (n > 0 && !out->assign(source->data + start, static_cast<int32_t>(n))) luaL_error(L, "convert: out of memory");
    return 1;
}

const LuaMethod kTextureToolFunctions[] = {{"copy_region", tools_copy_region}, {"convert", tools_convert}};
LuaBoundClass* const kTextureToolPrerequisites[] = {&g_texture_copy_class, &g_owned_bytes_class};
// There is no bound class here: the spec only publishes the two functions under the module name.
// Its prerequisites are the classes whose instances those functions return.
const LuaClassSpec kTextureToolsSpec{.name = "texture_tools",
                                     .bound = nullptr,
                                     .module = "texture_tools",
                                     .module_functions = kTextureToolFunctions,
                                     .prerequisites = kTextureToolPrerequisites};
LUA_REGISTER_CLASS(kTextureToolsSpec);

}  // namespace
