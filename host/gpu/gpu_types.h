/*
 * Defines the numbers and records that callers and the graphics device exchange. Record fields
 * hold enumeration values as plain uint32_t, which keeps the layouts fixed and lets unlisted
 * values be stored until something checks them. The static_asserts pin sizes and some offsets, and
 * those with pointers hold only for 8-byte pointers. Adding, reordering or resizing a field
 * therefore changes a binary contract. Display records come last and reuse the same format numbers
 * and sample record.
 */
#pragma once
// Numeric constants and description records of the graphics device, with the platform's values and
// byte layouts: the engine hashes several of these records byte for byte and stores the values.
#include <cstddef>
#include <cstdint>

#include "host/gpu/gpu_formats.h"

namespace host::gpu {

using Bool32 = int32_t;  // the platform's 32-bit boolean

// The major version is in the top hex digit and the minor in the next, so 0xb100 is 11.1. Numeric
// order is capability order, which lets device creation compare levels with <=.
enum FeatureLevel : uint32_t {
    kFeatureLevel9_1 = 0x9100,
    kFeatureLevel9_2 = 0x9200,
    kFeatureLevel9_3 = 0x9300,
    kFeatureLevel10_0 = 0xa000,
    kFeatureLevel10_1 = 0xa100,
    kFeatureLevel11_0 = 0xb000,
    kFeatureLevel11_1 = 0xb100,
    kFeatureLevel12_0 = 0xc000,
    kFeatureLevel12_1 = 0xc100,
};

// create_device_and_swap_chain accepts only two of these: unknown with an explicit adapter and
// hardware with a null one.
enum DriverType : uint32_t {
    kDriverUnknown = 0,
    kDriverHardware = 1,
    kDriverReference = 2,
    kDriverNull = 3,
    kDriverSoftware = 4,
    kDriverWarp = 5,
};

constexpr uint32_t kCreateDeviceSingleThreaded = 0x1;
constexpr uint32_t kCreateDeviceDebug = 0x2;
// Compared for equality at device creation, so any other number is refused with kErrorInvalidArg.
constexpr uint32_t kSdkVersion = 7;

// Plain values, not bits. Default is 0, so a zeroed resource record already asks for default
// usage.
enum Usage : uint32_t { kUsageDefault = 0, kUsageImmutable = 1, kUsageDynamic = 2, kUsageStaging = 3 };

// Bits that combine, as in 0x28 for a render target that shaders can read. They are not the
// display layer's buffer usage bits: 0x10 means stream output here but shader input there.
enum BindFlag : uint32_t {
    kBindVertexBuffer = 0x1,
    kBindIndexBuffer = 0x2,
    kBindConstantBuffer = 0x4,
    kBindShaderResource = 0x8,
    kBindStreamOutput = 0x10,
    kBindRenderTarget = 0x20,
    kBindDepthStencil = 0x40,
    kBindUnorderedAccess = 0x80,
};

// Can be combined, 0x30000 asking for both directions; zero means the CPU does not map the
// resource.
enum CpuAccessFlag : uint32_t { kCpuAccessWrite = 0x10000, kCpuAccessRead = 0x20000 };

enum ResourceMiscFlag : uint32_t {
    kMiscGenerateMips = 0x1,
    kMiscShared = 0x2,
    kMiscTextureCube = 0x4,
    kMiscDrawIndirectArgs = 0x10,
    kMiscBufferAllowRawViews = 0x20,
    kMiscBufferStructured = 0x40,
};

enum ResourceDimension : uint32_t {
    kResourceUnknown = 0,
    kResourceBuffer = 1,
    kResourceTexture1d = 2,
    kResourceTexture2d = 3,
    kResourceTexture3d = 4,
};

// The value says how the range words of a ShaderResourceViewDesc are read. It means nothing
// without the kind of view: 4 is a 2-D texture here but a 2-D array in DsvDimension.
enum SrvDimension : uint32_t {
    kSrvUnknown = 0,
    kSrvBuffer = 1,
    kSrvTexture1d = 2,
    kSrvTexture1dArray = 3,
    kSrvTexture2d = 4,
    kSrvTexture2dArray = 5,
    kSrvTexture2dMs = 6,
    kSrvTexture2dMsArray = 7,
    kSrvTexture3d = 8,
    kSrvTextureCube = 9,
    kSrvTextureCubeArray = 10,
    kSrvBufferEx = 11,
};

enum RtvDimension : uint32_t {
    kRtvUnknown = 0,
    kRtvBuffer = 1,
    kRtvTexture1d = 2,
    kRtvTexture1dArray = 3,
    kRtvTexture2d = 4,
    kRtvTexture2dArray = 5,
    kRtvTexture2dMs = 6,
    kRtvTexture2dMsArray = 7,
    kRtvTexture3d = 8,
};

// Has no buffer entry, so its texture values are one lower than the matching shader and target
// view values: 2-D is 3 here and 4 there.
enum DsvDimension : uint32_t {
    kDsvUnknown = 0,
    kDsvTexture1d = 1,
    kDsvTexture1dArray = 2,
    kDsvTexture2d = 3,
    kDsvTexture2dArray = 4,
    kDsvTexture2dMs = 5,
    kDsvTexture2dMsArray = 6,
};

// Jumps from 5 to 8: there are no multisample unordered views, and 3-D keeps the number it has for
// the other views.
enum UavDimension : uint32_t {
    kUavUnknown = 0,
    kUavBuffer = 1,
    kUavTexture1d = 2,
    kUavTexture1dArray = 3,
    kUavTexture2d = 4,
    kUavTexture2dArray = 5,
    kUavTexture3d = 8,
};

constexpr uint32_t kDsvReadOnlyDepth = 0x1;
constexpr uint32_t kDsvReadOnlyStencil = 0x2;
// Goes in the flags word of a BufferEx view, range[2], after the first element and the element
// count.
constexpr uint32_t kBufferExSrvRaw = 0x1;
constexpr uint32_t kBufferUavRaw = 0x1;
constexpr uint32_t kBufferUavAppend = 0x2;
constexpr uint32_t kBufferUavCounter = 0x4;
// The two clear bits combine; 0x3 clears depth and stencil together.
constexpr uint32_t kClearDepth = 0x1;
constexpr uint32_t kClearStencil = 0x2;

// Compare whole values and do not test bits: read-write happens to be 1 | 2, but 5 is write-only
// although its lowest bit is set.
enum MapType : uint32_t {
    kMapRead = 1,
    kMapWrite = 2,
    kMapReadWrite = 3,
    kMapWriteDiscard = 4,
    kMapWriteNoOverwrite = 5,
};
// A flag passed beside the map type, not part of it. On the platform a busy resource then yields
// kDxgiErrorWasStillDrawing instead of a wait.
constexpr uint32_t kMapFlagDoNotWait = 0x100000;

// Numbering starts at 1 and skips 12 and 13, so a zero-filled blend record names no valid factor.
enum Blend : uint32_t {
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColor = 3,
    kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColor = 9,
    kBlendInvDestColor = 10,
    kBlendSrcAlphaSat = 11,
    kBlendBlendFactor = 14,
    kBlendInvBlendFactor = 15,
    kBlendSrc1Color = 16,
    kBlendInvSrc1Color = 17,
    kBlendSrc1Alpha = 18,
    kBlendInvSrc1Alpha = 19,
};

enum BlendOp : uint32_t { kBlendOpAdd = 1, kBlendOpSubtract = 2, kBlendOpRevSubtract = 3, kBlendOpMin = 4, kBlendOpMax = 5 };

// Value minus 1 is a mask of accepted outcomes, less = 1, equal = 2, greater = 4. LessEqual is 4,
// mask 3; NotEqual is 6, mask 5.
enum Comparison : uint32_t {
    kComparisonNever = 1,
    kComparisonLess = 2,
    kComparisonEqual = 3,
    kComparisonLessEqual = 4,
    kComparisonGreater = 5,
    kComparisonNotEqual = 6,
    kComparisonGreaterEqual = 7,
    kComparisonAlways = 8,
};

// The Sat forms stop at the ends and the plain ones wrap: on 255, IncrSat keeps 255 while Incr
// gives 0.
enum StencilOp : uint32_t {
    kStencilKeep = 1,
    kStencilZero = 2,
    kStencilReplace = 3,
    kStencilIncrSat = 4,
    kStencilDecrSat = 5,
    kStencilInvert = 6,
    kStencilIncr = 7,
    kStencilDecr = 8,
};

enum DepthWriteMask : uint32_t { kDepthWriteZero = 0, kDepthWriteAll = 1 };
enum FillMode : uint32_t { kFillWireframe = 2, kFillSolid = 3 };
enum CullMode : uint32_t { kCullNone = 1, kCullFront = 2, kCullBack = 3 };

// Built from bits: 0x1 linear mip, 0x4 linear magnification, 0x10 linear minification, 0x40
// anisotropic. So 0x15 is linear throughout, and 0x95 is its comparison form.
enum Filter : uint32_t {
    kFilterMinMagMipPoint = 0x0,
    kFilterMinMagPointMipLinear = 0x1,
    kFilterMinPointMagLinearMipPoint = 0x4,
    kFilterMinPointMagMipLinear = 0x5,
    kFilterMinLinearMagMipPoint = 0x10,
    kFilterMinLinearMagPointMipLinear = 0x11,
    kFilterMinMagLinearMipPoint = 0x14,
    kFilterMinMagMipLinear = 0x15,
    kFilterAnisotropic = 0x55,
    kFilterComparisonBit = 0x80,  // added to any of the above for the comparison filters
};

enum AddressMode : uint32_t { kAddressWrap = 1, kAddressMirror = 2, kAddressClamp = 3, kAddressBorder = 4, kAddressMirrorOnce = 5 };

// An adjacency form is its plain form plus 8: triangle list 4 becomes 12.
enum PrimitiveTopology : uint32_t {
    kTopologyUndefined = 0,
    kTopologyPointList = 1,
    kTopologyLineList = 2,
    kTopologyLineStrip = 3,
    kTopologyTriangleList = 4,
    kTopologyTriangleStrip = 5,
    kTopologyLineListAdj = 10,
    kTopologyLineStripAdj = 11,
    kTopologyTriangleListAdj = 12,
    kTopologyTriangleStripAdj = 13,
};

enum QueryType : uint32_t { kQueryEvent = 0, kQueryOcclusion = 1, kQueryTimestamp = 2, kQueryTimestampDisjoint = 3 };
constexpr uint32_t kAsyncGetDataDoNotFlush = 0x1;

// Selects which feature record a query is about. The records differ in size, from 8 bytes for
// threading to 56 for the first options record.
enum Feature : uint32_t {
    kFeatureThreading = 0,
    kFeatureDoubles = 1,
    kFeatureFormatSupport = 2,
    kFeatureD3d11Options = 5,
    kFeatureD3d11Options2 = 14,
};

enum DeviceContextType : uint32_t { kContextImmediate = 0, kContextDeferred = 1 };
enum InputClassification : uint32_t { kInputPerVertex = 0, kInputPerInstance = 1 };

// Has enough digits to round to exactly the largest finite float.
constexpr float kFloat32Max = 3.402823466e+38f;

// Device limits the validation applies (feature level 11 hardware).
constexpr uint32_t kMaxTexture1dSize = 16384;
constexpr uint32_t kMaxTexture2dSize = 16384;
constexpr uint32_t kMaxTexture3dSize = 2048;
constexpr uint32_t kMaxTextureArraySize = 2048;
// Follows from the 2-D limit: 16384 is 2^14, so halving down to 1 takes 14 steps, plus the base
// level.
constexpr uint32_t kMaxMipLevels = 15;
// Equals 4096 shader constants of 16 bytes.
constexpr uint32_t kMaxConstantBufferBytes = 65536;
constexpr uint32_t kConstantBufferSlots = 14;
constexpr uint32_t kSamplerSlots = 16;
constexpr uint32_t kShaderResourceSlots = 128;
constexpr uint32_t kUnorderedAccessSlots = 8;
constexpr uint32_t kVertexBufferSlots = 32;
constexpr uint32_t kRenderTargetSlots = 8;
constexpr uint32_t kViewportSlots = 16;
constexpr uint32_t kInputElementLimit = 32;

// ---- Description records (platform layouts) ----

struct SampleDesc {
    uint32_t count;
    uint32_t quality;
};

struct BufferDesc {
    uint32_t byte_width;
    uint32_t usage;
    uint32_t bind_flags;
    uint32_t cpu_access_flags;
    uint32_t misc_flags;
    uint32_t structure_byte_stride;
};
static_assert(sizeof(BufferDesc) == 24);

struct Texture1dDesc {
    uint32_t width;
    uint32_t mip_levels;
    uint32_t array_size;
    uint32_t format;
    uint32_t usage;
    uint32_t bind_flags;
    uint32_t cpu_access_flags;
    uint32_t misc_flags;
};
static_assert(sizeof(Texture1dDesc) == 32);

struct Texture2dDesc {
    uint32_t width;
    uint32_t height;
    uint32_t mip_levels;
    uint32_t array_size;
    uint32_t format;
    // Two words inline, which makes the record 11 words, 44 bytes.
    SampleDesc sample;
    uint32_t usage;
    uint32_t bind_flags;
    uint32_t cpu_access_flags;
    uint32_t misc_flags;
};
static_assert(sizeof(Texture2dDesc) == 44);

struct Texture3dDesc {
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t mip_levels;
    uint32_t format;
    uint32_t usage;
    uint32_t bind_flags;
    uint32_t cpu_access_flags;
    uint32_t misc_flags;
};
static_assert(sizeof(Texture3dDesc) == 36);

struct SubresourceData {
    // Source memory that is only read. The row pitch is the distance between rows and may exceed
    // the bytes a row uses.
    const void* sys_mem;
    uint32_t sys_mem_pitch;
    uint32_t sys_mem_slice_pitch;
};
static_assert(sizeof(SubresourceData) == 16);

struct MappedSubresource {
    void* data;
    uint32_t row_pitch;
    uint32_t depth_pitch;
};
static_assert(sizeof(MappedSubresource) == 16);

struct Box {
    // Right, bottom and back are exclusive: left 16 and right 48 cover 32 texels, and equal edges
    // make an empty box.
    uint32_t left, top, front, right, bottom, back;
};

struct Viewport {
    float top_left_x, top_left_y, width, height, min_depth, max_depth;
};
static_assert(sizeof(Viewport) == 24);

struct Rect {
    // Signed, unlike Box, so edges can be negative; right and bottom are exclusive.
    int32_t left, top, right, bottom;
};

// View descriptions: a format, a dimension and the dimension's range words. The range words of
// each dimension, in order:
//   buffer: first element, element count (BufferEx: + flags)
//   1-D / 2-D / 3-D / cube (shader views): most detailed mip, mip count
//   1-D / 2-D arrays (shader views): most detailed mip, mip count, first slice, slice count
//   cube arrays: most detailed mip, mip count, first face, cube count
//   target and unordered views: mip slice (arrays and 3-D: + first slice, slice count)
//   multisample: none (arrays: first slice, slice count)
struct ShaderResourceViewDesc {
    uint32_t format;
    uint32_t view_dimension;
    // For a 2-D array, {0, 5, 2, 3} means mips 0 to 4 of slices 2 to 4. Simpler dimensions use
    // fewer words.
    uint32_t range[4];
};
static_assert(sizeof(ShaderResourceViewDesc) == 24);

struct RenderTargetViewDesc {
    uint32_t format;
    uint32_t view_dimension;
    // One mip only, so there is no mip count: {1, 4, 2} on a 2-D array is mip 1 of slices 4 and 5.
    uint32_t range[3];
};
static_assert(sizeof(RenderTargetViewDesc) == 20);

struct DepthStencilViewDesc {
    uint32_t format;
    uint32_t view_dimension;
    // Holds the kDsvReadOnly bits and sits before the range, so the range starts one word later
    // than in the other view records.
    uint32_t flags;
    uint32_t range[3];
};
static_assert(sizeof(DepthStencilViewDesc) == 24);

struct UnorderedAccessViewDesc {
    uint32_t format;
    uint32_t view_dimension;
    uint32_t range[3];  // buffer: first element, element count, flags
};
static_assert(sizeof(UnorderedAccessViewDesc) == 20);

struct RenderTargetBlendDesc {
    Bool32 blend_enable;
    uint32_t src_blend;
    uint32_t dest_blend;
    uint32_t blend_op;
    uint32_t src_blend_alpha;
    uint32_t dest_blend_alpha;
    uint32_t blend_op_alpha;
    uint8_t render_target_write_mask;
    // Names the bytes that fill the record to 32, so they can be set to zero; stray values here
    // would make equal states hash differently.
    uint8_t padding[3];
};
static_assert(sizeof(RenderTargetBlendDesc) == 32);

struct BlendDesc {
    Bool32 alpha_to_coverage_enable;
    // When false, the platform applies render_target[0] to all targets and ignores the other
    // seven.
    Bool32 independent_blend_enable;
    RenderTargetBlendDesc render_target[8];
};
static_assert(sizeof(BlendDesc) == 264);

struct DepthStencilOpDesc {
    uint32_t stencil_fail_op;
    uint32_t stencil_depth_fail_op;
    uint32_t stencil_pass_op;
    uint32_t stencil_func;
};
static_assert(sizeof(DepthStencilOpDesc) == 16);

struct DepthStencilDesc {
    Bool32 depth_enable;
    uint32_t depth_write_mask;
    uint32_t depth_func;
    Bool32 stencil_enable;
    uint8_t stencil_read_mask;
    uint8_t stencil_write_mask;
    // Brings the two mask bytes up to a full word, which puts front_face at offset 20.
    uint8_t padding[2];
    DepthStencilOpDesc front_face;
    DepthStencilOpDesc back_face;
};
static_assert(sizeof(DepthStencilDesc) == 52 && offsetof(DepthStencilDesc, front_face) == 20);

struct RasterizerDesc {
    uint32_t fill_mode;
    uint32_t cull_mode;
    Bool32 front_counter_clockwise;
    int32_t depth_bias;
    float depth_bias_clamp;
    float slope_scaled_depth_bias;
    Bool32 depth_clip_enable;
    Bool32 scissor_enable;
    Bool32 multisample_enable;
    Bool32 antialiased_line_enable;
};
static_assert(sizeof(RasterizerDesc) == 40);

struct SamplerDesc {
    uint32_t filter;
    uint32_t address_u;
    uint32_t address_v;
    uint32_t address_w;
    float mip_lod_bias;
    uint32_t max_anisotropy;
    uint32_t comparison_func;
    // Starts after seven words, at 28; the four floats and two lod limits end the record at 52.
    float border_color[4];
    float min_lod;
    float max_lod;
};
static_assert(sizeof(SamplerDesc) == 52 && offsetof(SamplerDesc, border_color) == 28);

struct InputElementDesc {
    // A pointer, so hashing the record's bytes covers the address and not the text; equal names at
    // different addresses differ.
    const char* semantic_name;
    uint32_t semantic_index;
    uint32_t format;
    uint32_t input_slot;
    uint32_t aligned_byte_offset;
    uint32_t input_slot_class;
    uint32_t instance_data_step_rate;
};
static_assert(sizeof(InputElementDesc) == 32);

struct QueryDesc {
    uint32_t query;
    uint32_t misc_flags;
};

struct QueryDataTimestampDisjoint {
    // Ticks per second: at 1000000000, a difference of 2000000 ticks is 2 ms.
    uint64_t frequency;
    // The fields end at 12 bytes and the 8-byte alignment adds 4 unnamed ones, which assigning the
    // fields does not set.
    Bool32 disjoint;
};
static_assert(sizeof(QueryDataTimestampDisjoint) == 16);

struct FeatureDataThreading {
    Bool32 driver_concurrent_creates;
    Bool32 driver_command_lists;
};

struct FeatureDataOptions {
    Bool32 output_merger_logic_op;
    Bool32 uav_only_rendering_forced_sample_count;
    Bool32 discard_apis_seen_by_driver;
    Bool32 flags_for_update_and_copy_seen_by_driver;
    Bool32 clear_view;
    Bool32 copy_with_overlap;
    Bool32 constant_buffer_partial_update;
    Bool32 constant_buffer_offsetting;
    Bool32 map_no_overwrite_on_dynamic_constant_buffer;
    Bool32 map_no_overwrite_on_dynamic_buffer_srv;
    Bool32 multisample_rtv_with_forced_sample_count_one;
    Bool32 sad4_shader_instructions;
    Bool32 extended_doubles_shader_instructions;
    Bool32 extended_resource_sharing;
};
static_assert(sizeof(FeatureDataOptions) == 56);

struct FeatureDataOptions2 {
    Bool32 ps_specified_stencil_ref_supported;
    Bool32 typed_uav_load_additional_formats;
    Bool32 rovs_supported;
    uint32_t conservative_rasterization_tier;
    uint32_t tiled_resources_tier;
    Bool32 standard_swizzle;
    Bool32 unified_memory_architecture;
};
static_assert(sizeof(FeatureDataOptions2) == 28);

// ---- Display layer records ----

struct Rational {
    // A fraction keeps rates exact: 60000 over 1001 is about 59.94 Hz.
    uint32_t numerator;
    uint32_t denominator;
};

struct ModeDesc {
    uint32_t width;
    uint32_t height;
    Rational refresh_rate;
    uint32_t format;
    uint32_t scanline_ordering;
    uint32_t scaling;
};
static_assert(sizeof(ModeDesc) == 28);

// Bits for SwapChainDesc::buffer_usage; the swap chain translates them to bind flags before it
// creates its buffer.
constexpr uint32_t kUsageShaderInput = 0x10;
constexpr uint32_t kUsageRenderTargetOutput = 0x20;
constexpr uint32_t kSwapEffectDiscard = 0;
constexpr uint32_t kSwapChainAllowModeSwitch = 0x2;

struct SwapChainDesc {
    ModeDesc buffer_desc;
    SampleDesc sample_desc;
    uint32_t buffer_usage;
    uint32_t buffer_count;
    // The fields before it end at 44, so 4 bytes of padding precede the pointer at 48; another 4
    // at the end round 68 up to 72.
    void* output_window;
    Bool32 windowed;
    uint32_t swap_effect;
    uint32_t flags;
};
static_assert(sizeof(SwapChainDesc) == 72 && offsetof(SwapChainDesc, output_window) == 48);

struct Luid {
    uint32_t low_part;
    int32_t high_part;
};

struct AdapterDesc {
    // 256 bytes including the terminating null, so a name has at most 127 units. Four words
    // follow, which puts the first memory size at 272 without padding.
    char16_t description[128];
    uint32_t vendor_id;
    uint32_t device_id;
    uint32_t sub_sys_id;
    uint32_t revision;
    size_t dedicated_video_memory;
    size_t dedicated_system_memory;
    size_t shared_system_memory;
    Luid adapter_luid;
};
static_assert(sizeof(AdapterDesc) == 304 && offsetof(AdapterDesc, dedicated_video_memory) == 272);

// Joins both halves into one key for comparing adapters. The high part keeps its bit pattern: high
// -1 with low 5 gives 0xFFFFFFFF00000005.
inline uint64_t luid_value(const Luid& l) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(l.high_part)) << 32) | l.low_part;
}

}  // namespace host::gpu
