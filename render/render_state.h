#pragma once
// Render-state keys and blocks. A RenderStateKey packs the ids of the program (or technique),
// blend, depth-stencil and rasterizer states, the counts of three groups of bindings and a few
// presence flags into 64 bits; its fields are named below and packed and unpacked only through
// render_key_pack / render_key_unpack and RenderKeyField. A RenderStateBlock is a key followed by
// the optional parts the key announces; blocks combine into the key and bindings of one draw,
// earlier blocks winning field by field.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/render_handles.h"

struct ArenaScope;
class RenderDevice;

// One bit field of a key.
struct RenderKeyField {
    uint8_t shift;
    uint8_t width;
    constexpr uint64_t mask() const { return ((uint64_t{1} << width) - 1) << shift; }
    constexpr uint32_t get(uint64_t key) const { return static_cast<uint32_t>((key & mask()) >> shift); }
    constexpr uint64_t put(uint64_t key, uint64_t value) const { return (key & ~mask()) | ((value << shift) & mask()); }
};

// The fields, low bits first. Bits 0-6 differ between the block form and the command form.
constexpr RenderKeyField kKeyDrawFunction{0, 5};     // command form: draw-function index (dispatch: bit 0 indirect)
constexpr RenderKeyField kKeyFeatureBits{4, 1};      // block form: a FeatureBits pair follows
constexpr RenderKeyField kKeyInstanceInput{5, 1};    // block form: an InstanceInputDesc in the bindings
constexpr RenderKeyField kKeyVertexInput{6, 1};      // block form: a VertexInputDesc in the bindings
constexpr RenderKeyField kKeySamplerCount{7, 4};
constexpr RenderKeyField kKeyConstantBufferCount{11, 4};
constexpr RenderKeyField kKeyResourceSetCount{15, 4};
constexpr RenderKeyField kKeyStencilRefPerDraw{19, 1};
constexpr RenderKeyField kKeyScissor{20, 1};
constexpr RenderKeyField kKeyRasterizer{21, 12};
constexpr RenderKeyField kKeyDepthStencil{35, 7};
constexpr RenderKeyField kKeyBlend{42, 7};
constexpr RenderKeyField kKeyProgram{49, 15};        // technique reference (blocks) or program reference (commands)

// Bits 5-18: a block with any of them carries a binding section.
constexpr uint64_t kKeyBindingBits = 0x7FFE0ull;

struct RenderStateKeyFields {
    uint32_t program = 0;  // ((library slot << 14) | index) + 1; 0 none
    uint32_t blend = 0;
    uint32_t depth_stencil = 0;
    uint32_t rasterizer = 0;
    uint32_t sampler_count = 0;
    uint32_t constant_buffer_count = 0;
    uint32_t resource_set_count = 0;
    uint32_t draw_function = 0;  // command form only (overlaps the three presence bits below)
    bool stencil_ref_per_draw = false;
    bool scissor = false;
    bool feature_bits = false;
    bool instance_input = false;
    bool vertex_input = false;
};

uint64_t render_key_pack(const RenderStateKeyFields& f);
RenderStateKeyFields render_key_unpack(uint64_t key);

// A technique or program reference: ((library slot << 14) | index) + 1.
constexpr uint32_t render_program_ref(uint32_t library_slot, uint32_t index) { return ((library_slot << 14) | index) + 1; }

struct ScissorRect {
    uint16_t left, top, right, bottom;
};
static_assert(sizeof(ScissorRect) == 8);

struct FeatureBits {
    uint32_t value;
    uint32_t mask;
};
static_assert(sizeof(FeatureBits) == 8);

// Followed by n uint32 offsets, n uint16 buffer handles and n uint8 strides.
struct VertexInputDesc {
    uint32_t vertex_format_id;
    uint16_t index_buffer;
    uint8_t stream_count;
    uint8_t flags;  // bit 0: 32-bit indices
};
static_assert(sizeof(VertexInputDesc) == 8);

struct InstanceInputDesc {
    uint32_t stream_count;
    uint32_t instance_count;
    uint32_t start_instance;
};
static_assert(sizeof(InstanceInputDesc) == 12);

uint32_t vertex_input_stored_size(const VertexInputDesc* v);
uint32_t instance_input_stored_size(const InstanceInputDesc* v);

// Room for a vertex or instance input: its head, then n offsets, n handles and n strides, for up
// to 16 streams.
struct InputBytes {
    static constexpr uint32_t kMaxStreams = 16;
    alignas(8) uint8_t bytes[16 + 7 * kMaxStreams + 8] = {};
    void streams(uint32_t head, uint32_t n, const uint32_t* offsets, const uint16_t* handles, const uint8_t* strides) {
        if (n == 0) return;
        uint8_t* p = bytes + head;
        std::memcpy(p, offsets, 4 * n);
        std::memcpy(p + 4 * n, handles, 2 * n);
        std::memcpy(p + 6 * n, strides, n);
    }
    // The same from buffer handles: the stored handles are their raw 16-bit values.
    void streams(uint32_t head, uint32_t n, const uint32_t* offsets, const BufferHandle* buffers, const uint8_t* strides) {
        uint16_t raw[kMaxStreams] = {};
        for (uint32_t i = 0; i < n && i < kMaxStreams; ++i) raw[i] = buffers[i].value;
        streams(head, n, offsets, raw, strides);
    }
};

struct DrawBindings {
    const VertexInputDesc* vertex_input;
    const InstanceInputDesc* instance_input;
    uint16_t constant_buffer_mask;
    uint8_t resource_set_mask;
    uint8_t sampler_mask;
    uint16_t samplers[8];
    uint16_t resource_sets[8];  // bit 14: a single resource (bit 15 then marks a buffer)
    uint16_t constant_buffers[14];
};
static_assert(sizeof(DrawBindings) == 80 && offsetof(DrawBindings, samplers) == 20);

// Writes the handles of the bound slots, two bytes each: samplers, then resource sets, then the
// constant buffers of `constant_buffer_mask`, each in mask order. Returns the byte after them.
uint8_t* pack_binding_slots(uint8_t* out, const DrawBindings& b, uint32_t constant_buffer_mask);

struct RenderStateDesc {
    uint32_t presence;  // 1 technique, 2 blend, 4 depth-stencil, 8 rasterizer, 16 scissor, 32 features, 64 bindings
    int32_t technique_arg;
    uint32_t blend_id;
    uint32_t depth_stencil_id;
    uint32_t rasterizer_id;
    ScissorRect scissor;
    FeatureBits feature_bits;
    DrawBindings bindings;
};

enum RenderStatePresence : uint32_t {
    kPresenceTechnique = 1,
    kPresenceBlend = 2,
    kPresenceDepthStencil = 4,
    kPresenceRasterizer = 8,
    kPresenceScissor = 16,
    kPresenceFeatureBits = 32,
    kPresenceBindings = 64,
};

// A block: the key (block form), then the parts it announces. Immutable once written.
struct RenderStateBlock {
    uint64_t key;

    static RenderStateBlock* create(ArenaScope* arena, int32_t program_arg, uint32_t blend, uint32_t depth_stencil,
                                    uint32_t rasterizer, const ScissorRect* scissor, const FeatureBits* feature_bits,
                                    const DrawBindings* bindings);
    static RenderStateBlock* create_from_desc(ArenaScope* arena, const RenderStateDesc& desc);
    static uint32_t size(const RenderStateBlock* block);
    static RenderStateBlock* clone(const RenderStateBlock* block, ArenaScope* arena);
    // Combines blocks (null entries skipped); the first block with a non-zero field decides it.
    static void combine_keys(uint64_t* out_key, uint32_t count, const RenderStateBlock* const* blocks,
                             const ScissorRect** out_scissor, FeatureBits* out_features, DrawBindings& bindings);
    static RenderStateBlock* build(ArenaScope* arena, uint32_t count, const RenderStateBlock* const* blocks);
    // The key and bindings of one dispatch (combine_a) or draw (combine_b): the optional first
    // block, the array, then the last block (null: the device's default block) combine as in
    // combine_keys; the technique is resolved to a program of the pass, and only the slots the
    // program uses are merged. out_word receives the compute program's UAV flag byte (dispatch)
    // or the program's vertex-input signature (draw); without a program the program field is 0
    // and nothing is merged.
    static void combine_a(uint64_t* out_key, RenderDevice* device, uint32_t pass, uint32_t count,
                          const RenderStateBlock* const* blocks, const RenderStateBlock* first,
                          const RenderStateBlock* last, const ScissorRect** out_scissor, DrawBindings& bindings,
                          uint32_t* out_word);
    static void combine_b(uint64_t* out_key, RenderDevice* device, uint32_t pass, uint32_t count,
                          const RenderStateBlock* const* blocks, const RenderStateBlock* first,
                          const RenderStateBlock* last, const ScissorRect** out_scissor, DrawBindings& bindings,
                          uint32_t* out_word);
    // Slots present in the record keep their values; the block fills the allowed absent ones.
    static void merge_bindings(DrawBindings& bindings, const RenderStateBlock* block, uint32_t cb_allowed,
                               uint32_t resource_set_allowed, uint32_t sampler_allowed);
    // Writes the binding section of a block; returns the bytes written.
    static uint32_t write_bindings(uint8_t* dest, const DrawBindings& bindings);

    const ScissorRect* scissor() const;
    const FeatureBits* feature_bits() const;
    const uint8_t* binding_section() const;  // null without one
};

// The engine's depth-stencil and rasterizer descriptions (operations and comparisons 0-based in
// the device's order).
struct DepthStencilDesc {
    uint8_t depth_test;
    uint8_t depth_write;
    uint32_t depth_func;
    uint8_t depth_bounds_enable;
    float depth_bounds_min;
    float depth_bounds_max;
    uint8_t stencil_enable;
    uint8_t separate_back_face;
    uint8_t stencil_ref;
    uint8_t stencil_write_mask;
    uint8_t stencil_read_mask;
    uint32_t front_func, front_pass_op, front_fail_op, front_depth_fail_op;
    uint32_t back_func, back_pass_op, back_fail_op, back_depth_fail_op;
};

struct RasterizerDesc {
    uint32_t cull;  // 0 back, 1 front, else none
    uint32_t fill;  // 1 wireframe, 2 solid
    uint32_t depth_clamp;
    float depth_bias;
    float slope_scaled_depth_bias;
    float depth_bias_clamp;
};

// Depth bounds outside [0, kDepthBoundsLimit) fall back to the full range.
constexpr float kDepthBoundsLimit = 1.0f;

struct RenderStateBuilder {
    ArenaScope* arena;
    RenderDevice* device;
    RenderStateDesc desc;

    uint32_t depth_stencil_id(const DepthStencilDesc& d);
    uint32_t rasterizer_id(const RasterizerDesc& r);
};

// The engine's 0-based blend factors (0-16) as device blend values.
uint32_t blend_factor_to_d3d(uint32_t factor);
uint32_t alpha_blend_factor_to_d3d(uint32_t factor);

struct FixedName128 {
    char chars[128];
    uint8_t flag;
    static void assign(FixedName128* buffer, const char* text);
};
static_assert(sizeof(FixedName128) == 129);

inline void zero_init_u16(uint16_t* value) { *value = 0; }
inline bool return_false() { return false; }
