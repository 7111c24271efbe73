// The mark layer: rings of remembered marks and the one-draw pass that stamps a mark into a target.
#include "game/state/jobs/mark_layer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "anim/named_resource.h"
#include "game/state/jobs/job_record.h"
#include "render/command_list.h"
#include "render/render_context.h"
#include "render/render_context_script.h"
#include "render/shader_library.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/lcg31.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/binding/engine_services.h"

// Draws marks, rotated textured quads, into a render target and remembers them per owner so that
// they can be stamped again. Adding a mark settles its random parts, stores the result in the
// owner's ring and draws it at once; a redraw replays the ring with the stored values, but with
// the colour and target of the new call. Both end in one free function that builds six vertices,
// records a pass and runs it on the context. The script class wraps the layer and gives variants
// back counted from 1. Separately, a job kernel checks its first input's size and forwards to a
// replaceable function.
LuaBoundClass g_mark_layer_class;
extern LuaBoundClass g_resource_registry_class;

namespace {
// A vertex input description with its single stream directly behind it. The bindings get only the
// address of the head, so the order of the fields and the 16 bytes asserted below must stay as
// they are.
struct MarkVertexInput {
    VertexInputDesc head;
    uint32_t offset;
    uint16_t handle;
    uint8_t stride;
    uint8_t pad;
};
static_assert(sizeof(MarkVertexInput) == 16);
// Or-ed into a texture handle when the handle is stored in a resource set slot: handle 0x0012
// becomes 0x4012.
constexpr uint16_t kSingleResource = 0x4000;
// Two triangles of a list.
constexpr DrawDesc kMarkDraw{2, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList};

// Truncates, then clamps to a byte: 127.9 gives 127, 300 gives 255 and -3 gives 0. Colours
// therefore come in on a 0 to 255 scale, not 0 to 1.
uint8_t colour_byte(float v) {
    const int32_t i = static_cast<int32_t>(v);
    return static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
}
}  // namespace

MarkLayer::MarkLayer(ResourceRegistry* registry) : registry_(registry) {
    // Resource names count from 1 and variants from 0, so variant 0 holds the resource numbered 1.
    // With a null registry the list stays empty and marks have no texture.
    for (int32_t i = 1; i <= kMarkVariants && registry_; ++i) {
        char name[261];
        std::snprintf(name, sizeof name, kMarkVariantNameFormat, i);
        variants_.push_back(NamedResource::find_or_load(registry_, name));
    }
}

MarkLayer::~MarkLayer() {
    clear();
    for (MarkRing* r : rings_) delete r;
}

// Gives kNoTexture for a variant out of range or without a resource. After clear() the list is
// empty, so this is then the answer for all variants.
TextureHandle MarkLayer::variant_texture(int32_t variant) const {
    if (variant < 0 || variant >= variant_count() || !variants_[variant]) return kNoTexture;
    TextureHandle h = kNoTexture;
    NamedResource::gpu_handle(variants_[variant], &h);
    return h;
}

// Finds the owner's ring or makes one; null once kMarkRingLimit rings exist and none is free. All
// rings are searched for the owner before a free one (owner 0) is taken, so an owner never gets a
// second ring while it has one further on.
MarkRing* MarkLayer::ring_for(int32_t owner) {
    for (MarkRing* r : rings_)
        if (r->owner == owner) return r;
    for (MarkRing* r : rings_)
        if (r->owner == 0) {
            r->owner = owner;
            return r;
        }
    if (ring_count() >= kMarkRingLimit) return nullptr;
    auto* r = new MarkRing();
    // Variant -1 marks an empty slot, which redraw skips.
    for (Mark& m : r->marks) m = Mark{-1, 0, 0, 0, 0, 0, 0};
    r->next = 0;
    r->owner = owner;
    rings_.push_back(r);
    return r;
}

void MarkLayer::add_mark(RenderContext& context, int32_t* variant, const float colour[4], float opacity, float size,
                         TextureHandle target, const float position[2], int32_t owner) {
    // The unsigned compare catches negative values too: -1 becomes 4294967295. Variants 0 to 4 are
    // kept; others are replaced by a random one, written back so that the caller learns which was
    // used.
    if (static_cast<uint32_t>(*variant) > 4u) {
        int32_t state = lcg31_clock_seed();
        *variant = lcg31_advance(state) % kMarkVariants;
    }
    // Written as a negated test so that NaN also gets a random size. std::rand is called here only
    // for such sizes, so the angle and mirroring that follow depend on whether a size was given.
    if (!(size > 0.0f)) size = static_cast<float>(std::rand()) * kMarkRandomSizeScale + kMarkRandomSizeOffset;
    const float angle = static_cast<float>(std::rand()) * kMarkRandomAngleScale;
    const bool mirrored = static_cast<float>(std::rand()) * kMarkMirrorScale < kMarkMirrorThreshold;
    // Without a ring the mark is still drawn below, only not remembered.
    if (MarkRing* ring = ring_for(owner)) {
        ring->marks[ring->next] = Mark{*variant, position[0], position[1], opacity, angle, size, static_cast<uint8_t>(mirrored)};
        // Wraps from slot kMarks - 1 to 0, so a full ring loses its oldest mark to the next one.
        ring->next = ring->next + 1 == MarkRing::kMarks ? 0 : ring->next + 1;
    }
    draw_mark(context, variant_texture(*variant), position[0], position[1], angle, size, mirrored, colour, opacity, target);
}

void MarkLayer::redraw(RenderContext& context, const float colour[4], TextureHandle target, int32_t owner) {
    // An owner not seen before gets a new, empty ring here, which counts towards the ring limit
    // although nothing is drawn.
    MarkRing* ring = ring_for(owner);
    if (!ring) return;
    // Slot order, which is no longer the order of adding once the ring has wrapped. Each mark
    // costs its own buffer, pass and mip update.
    for (const Mark& m : ring->marks)
        if (m.variant != -1)
            draw_mark(context, variant_texture(m.variant), m.x, m.y, m.angle, m.size, m.mirrored != 0, colour, m.opacity,
                      target);
}

// Forgets the marks and gives the variant resources back to the registry. Only the constructor
// loads variants, so marks added afterwards get new rings but are drawn without a texture.
void MarkLayer::clear() {
    for (NamedResource* r : variants_)
        if (r) NamedResource::release(registry_, r);
    variants_.clear();
    // The layer owns its rings: they go with the variants.
    for (MarkRing* r : rings_) delete r;
    rings_.clear();
}

void mark_vertices(float x, float y, float angle, float size, bool mirrored, const float colour[4], float opacity,
                   MarkVertex out[6]) {
    // Mirroring swaps the two u values and leaves the corners and v alone.
    const float ua = mirrored ? 1.0f : 0.0f, ub = mirrored ? 0.0f : 1.0f;
    const float a = angle * kMarkAngleFactor, h = size * kMarkSizeFactor;
    float corner[4][2];
    for (int k = 0; k < 4; ++k) {
        // Turns the offset (h, h) by the mark's angle plus the corner's own offset. With x = 100
        // and h = 8, a total turn of 0 gives p = 0, q = 1 and x = 108; a quarter turn gives p = 1,
        // q = 0 and x = 92. Every corner lies h times the square root of 2 from the centre.
        const float p = std::sin(a + kMarkCornerOffsets[k]), q = std::cos(a + kMarkCornerOffsets[k]);
        corner[k][0] = x + h * (q - p);
        corner[k][1] = y + h * (q + p);
    }
    // Alpha comes from the opacity; colour[3] is not read.
    const uint8_t rgba[4] = {colour_byte(colour[0]), colour_byte(colour[1]), colour_byte(colour[2]),
                             colour_byte(opacity * kMarkAlphaScale)};
    // Triangles 2, 3, 1 and 0, 1, 3 share the edge between corners 1 and 3. A corner must keep the
    // same u and v in both, or the texture would break along that edge.
    const struct {
        int corner;
        float u, v;
    } order[6] = {{2, ua, 1}, {3, ub, 1}, {1, ua, 0}, {0, ub, 0}, {1, ua, 0}, {3, ub, 1}};
    for (int i = 0; i < 6; ++i) {
        out[i] = MarkVertex{corner[order[i].corner][0], corner[order[i].corner][1], order[i].u, order[i].v, {}};
        std::memcpy(out[i].colour, rgba, 4);
    }
}

void draw_mark(RenderContext& context, TextureHandle texture, float x, float y, float angle, float size, bool mirrored,
               const float colour[4], float opacity, TextureHandle target) {
    RenderDevice* device = context.owner;
    if (!device || !target) return;
    MarkVertex vertices[6];
    mark_vertices(x, y, angle, size, mirrored, colour, opacity, vertices);
    FixedName128 name;
    FixedName128::assign(&name, "mark vertices");
    const BufferHandle buffer =
        device->create_buffer(name, vertices, sizeof vertices, kBufferVertex, 0, BufferFormatDesc{0, {}, 0}, kNoBuffer);
    if (!buffer) return;
    const MarkVertexInput input{{g_interface_vertex_layout, 0, 1, 0}, 0, buffer.value, sizeof(MarkVertex), 0};
    DrawBindings bindings{};
    draw_bindings_reset(bindings);
    bindings.vertex_input = &input.head;
    // With no texture the mask stays 0 and the quad is drawn with no resource set bound.
    if (texture) {
        bindings.resource_set_mask = 1;
        bindings.resource_sets[0] = static_cast<uint16_t>(texture.value | kSingleResource);
    }
    BlendDesc blend;
    blend.blend_enable = 1;
    blend.src_color = 4;  // source alpha
    blend.dst_color = 5;  // one minus source alpha
    RenderStateBuilder builder{nullptr, device, {}};
    DepthStencilDesc depth{};
    depth.depth_func = 7;  // always; no test, no writes
    RenderStateBlock* block = RenderStateBlock::create(
        nullptr, static_cast<int32_t>(device->find_program(library_name_hash(kMarkProgramName))),
        device->get_blend_state(blend), builder.depth_stencil_id(depth),
        builder.rasterizer_id(RasterizerDesc{2, 2, 0, 0, 0, 0}), nullptr, nullptr, &bindings);
    // Without a state block nothing is recorded, and only the buffer is left to destroy.
    if (block) {
        CommandList recording(device, nullptr);
        RenderPass* pass = recording.begin_pass(0, nullptr, 1, &target, kNoTexture, nullptr, nullptr);
        const RenderStateBlock* blocks[1] = {block};
        uint8_t* command = recording.add_draw_blocks(kMarkDraw, 1, blocks);
        if (pass) {
            // The pass has to be begun on the context before the draw command is applied, since it
            // sets the target the draw writes to.
            context.begin_pass(*pass, nullptr);
            if (command) context.apply_state_key(command);
        }
        // The command, the pass and the block belong to this function and are freed only after the
        // context has used them.
        CommandList::free_finished(recording.finish());
        engine_heap().free(command);
        engine_heap().free(pass);
        engine_heap().free(block);
        // Comes after the draw so that the target's smaller mips include the new mark.
        context.generate_mips(target, false);
    }
    device->destroy_buffer(buffer);
}

// ---------------------------------------------------------------------------------------------
// Script class: the render system argument is a RenderContext, the target a texture handle.

namespace {

// The userdata holds a pointer to the layer, hence the second dereference.
MarkLayer* layer_self(lua_State* L) { return *lua_self<MarkLayer*>(L, g_mark_layer_class); }
RenderContext& context_arg(lua_State* L, int arg) {
    return *static_cast<RenderContext*>(LuaBinding::to_native(L, &g_render_context_class.descriptor, arg, nullptr));
}
void colour_arg(lua_State* L, int arg, float out[4]) {
    const auto* c = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
    out[0] = c->x;
    out[1] = c->y;
    out[2] = c->z;
    out[3] = c->w;
}
// Checks the range before the cast, so that a larger number such as 0x10001 is a script error
// rather than being cut to another texture's handle.
TextureHandle target_arg(lua_State* L, int arg) {
    const lua_Integer h = luaL_checkinteger(L, arg);
    if (h < 0 || h > 0xFFFF) luaL_argerror(L, arg, "texture handle out of range");
    return static_cast<TextureHandle>(h);
}

int layer_add(lua_State* L) {
    MarkLayer* layer = layer_self(L);
    RenderContext& context = context_arg(L, 2);
    int32_t variant = lua_check_position(L, 3);
    float colour[4];
    colour_arg(L, 4, colour);
    const float opacity = static_cast<float>(luaL_checknumber(L, 5));
    const float size = static_cast<float>(luaL_checknumber(L, 6));
    const TextureHandle target = target_arg(L, 7);
    const auto* p = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 8, nullptr));
    const float position[2] = {p->x, p->y};
    const int32_t owner = lua_check_int32(L, 9);
    layer->add_mark(context, &variant, colour, opacity, size, target, position, owner);
    // Returns the variant actually used, counted from 1: when add_mark picks 2, the script gets 3.
    lua_pushinteger(L, variant + 1);
    return 1;
}
int layer_redraw(lua_State* L) {
    MarkLayer* layer = layer_self(L);
    RenderContext& context = context_arg(L, 2);
    float colour[4];
    colour_arg(L, 3, colour);
    layer->redraw(context, colour, target_arg(L, 4), lua_check_int32(L, 5));
    return 0;
}
int layer_clear(lua_State* L) {
    layer_self(L)->clear();
    return 0;
}

// The userdata holds a pointer to the layer, made once the arguments are checked.
void construct_layer(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* registry = static_cast<ResourceRegistry*>(LuaBinding::to_native(L, &g_resource_registry_class.descriptor, first, nullptr));
    *static_cast<MarkLayer**>(object) = new MarkLayer(registry);
}
void destruct_layer(LuaClassDescriptor*, void* object) {
    auto** slot = static_cast<MarkLayer**>(object);
    delete *slot;
    *slot = nullptr;
}

const LuaMethod kLayerMethods[] = {{"add", layer_add}, {"redraw", layer_redraw}, {"clear", layer_clear}};
LuaBoundClass* const kLayerPrerequisites[] = {&g_resource_registry_class, &g_float2_value_class, &g_float4_value_class};
// Size and alignment are those of the pointer slot; the layer itself is a separate allocation that
// destruct_layer deletes.
const LuaClassSpec kLayerSpec{.name = "MarkLayer",
                              .bound = &g_mark_layer_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<MarkLayer*>,
                              .construct = construct_layer,
                              .ctor_arg_count = 1,
                              .destruct = destruct_layer,
                              .methods = kLayerMethods,
                              .prerequisites = kLayerPrerequisites};
LUA_REGISTER_CLASS(kLayerSpec);

}  // namespace

// ---------------------------------------------------------------------------------------------
// The payload kernel.

SystemFn g_mark_payload_target = nullptr;

// The size check runs whether or not a target is installed; a null target is reported instead of
// called. The pointer is a plain global read on the workers, so it must be set before the jobs are
// submitted.
void mark_payload_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                         ComponentRef* outputs) {
    kernel_check_size(inputs[0], kMarkPayloadSize);
    if (g_mark_payload_target)
        g_mark_payload_target(dt, context, inputs, unused, outputs);
    else
        engine_report_missing_operation("mark payload kernel", "mark_payload_kernel");
}

const JobTypeDescriptor g_mark_payload_job_type = make_job_type(mark_payload_kernel, hash_name32("mark_payload_kernel"));
namespace {
// Objects in one source file are initialised in order of definition, so this must stay below the
// descriptor it registers.
const JobTypeRegistration g_register_mark_payload_job(g_mark_payload_job_type);
}  // namespace
