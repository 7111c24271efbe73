#pragma once
// Precompiled shader libraries and vertex-format libraries, used in place. A shader library is a
// header part (kept while the library is registered: stage lists, programs, techniques, constant
// buffers, serialized states) and a data part (shader bytecode, freed once the shaders exist). A
// vertex-format library holds input-element descriptions and one input layout per vertex-shader
// signature. Offsets written "rel" are signed 32-bit offsets counted from the field that holds
// them, 0 meaning none. Every count, offset and index of a library is checked against the sizes of
// the two parts before anything is created: a file that does not hold together is refused.
#include <cstddef>
#include <cstdint>

#include "render/render_device.h"

// ---- Shader-library records ----

enum ShaderLibraryStage : uint32_t {
    kLibraryPixel = 0,
    kLibraryVertex = 1,
    kLibraryHull = 2,
    kLibraryDomain = 3,
    kLibraryGeometry = 4,
    kLibraryCompute = 5,
    kLibraryStageCount = 6,
};

struct ShaderLibraryHeader {
    uint32_t library_id;
    int32_t stage_lists[kLibraryStageCount];  // pixel, vertex, hull, domain, geometry, compute
    uint32_t compute_technique_count;
    int32_t compute_techniques;
    int32_t compute_names;
    int32_t compute_programs;
    uint32_t graphics_technique_count;
    int32_t graphics_techniques;
    int32_t graphics_names;
    int32_t graphics_programs;
    int32_t constant_buffers;
    uint32_t reserved;
    int32_t fixups;
    int32_t state_data;
};
static_assert(sizeof(ShaderLibraryHeader) == 0x4c);
static_assert(offsetof(ShaderLibraryHeader, compute_technique_count) == 0x1c);
static_assert(offsetof(ShaderLibraryHeader, graphics_technique_count) == 0x2c);
static_assert(offsetof(ShaderLibraryHeader, constant_buffers) == 0x3c);
static_assert(offsetof(ShaderLibraryHeader, fixups) == 0x44);
static_assert(offsetof(ShaderLibraryHeader, state_data) == 0x48);

#pragma pack(push, 4)
// In the file each shader slot holds an int32 index into that stage's list (-1 none); after
// loading it holds the created shader object.
struct GraphicsProgram {
    uint64_t shaders[5];  // pixel, vertex, hull, domain, geometry
    uint32_t resource_set_bases;   // 4 bits per slot; register = 2 x field
    uint32_t resource_set_counts;  // 4 bits per slot; count = field + 1
    uint32_t signature;
    uint8_t resource_set_masks[5];
    uint8_t resource_set_union;
    uint8_t sampler_masks[5];
    uint8_t sampler_union;
    uint16_t constant_buffer_masks[5];
    uint16_t constant_buffer_union;
    uint32_t shader_resource_masks[5];
    uint32_t unused;
    uint32_t uav_bases;   // 3 bits per slot
    uint32_t uav_counts;  // 3 bits per slot, count = field + 1
    uint32_t uav_mask;
    uint8_t uav_flag;
    uint8_t tail[11];

    gpu::GpuShader* shader(uint32_t stage) const { return reinterpret_cast<gpu::GpuShader*>(shaders[stage]); }
};
static_assert(sizeof(GraphicsProgram) == 124);
static_assert(offsetof(GraphicsProgram, resource_set_bases) == 0x28 && offsetof(GraphicsProgram, signature) == 0x30);
static_assert(offsetof(GraphicsProgram, resource_set_masks) == 0x34 && offsetof(GraphicsProgram, sampler_masks) == 0x3a);
static_assert(offsetof(GraphicsProgram, constant_buffer_masks) == 0x40 && offsetof(GraphicsProgram, shader_resource_masks) == 0x4c);
static_assert(offsetof(GraphicsProgram, uav_bases) == 0x64 && offsetof(GraphicsProgram, uav_flag) == 0x70);

struct ComputeProgram {
    uint64_t shader;
    uint32_t uav_bases;
    uint32_t uav_counts;
    uint32_t resource_set_bases;
    uint32_t resource_set_counts;
    uint8_t uav_flag;
    uint8_t resource_set_mask;
    uint8_t sampler_mask;
    uint8_t uav_mask;
    uint16_t constant_buffer_mask;
    uint16_t padding;
    uint32_t shader_resource_mask;
    uint8_t tail[8];

    gpu::GpuShader* compute_shader() const { return reinterpret_cast<gpu::GpuShader*>(shader); }
};
static_assert(sizeof(ComputeProgram) == 44);
static_assert(offsetof(ComputeProgram, uav_flag) == 0x18 && offsetof(ComputeProgram, constant_buffer_mask) == 0x1c);
static_assert(offsetof(ComputeProgram, shader_resource_mask) == 0x20);

// A technique: in the file +0 is the offset of its serialized state record in the state data;
// once loaded it is the RenderStateBlock made from that record.
struct ShaderTechnique {
    uint64_t state;
    uint32_t unused0;
    int32_t passes;            // rel: uint32 count, then 16-byte pass records
    int32_t constant_layouts;  // rel: uint32 count, then ConstantBufferLayout records
    uint32_t unused1;
    int32_t resource_groups;   // rel: uint32 count, then ResourceGroup records
    int32_t hashed_groups;     // rel: uint32 count, then HashedGroup records
    uint8_t unused2[24];
    int32_t options;           // rel: uint32 count, then 24-byte option records
    uint8_t unused3[20];

    RenderStateBlock* block() const { return reinterpret_cast<RenderStateBlock*>(state); }
};
static_assert(sizeof(ShaderTechnique) == 80);
static_assert(offsetof(ShaderTechnique, passes) == 0x0c && offsetof(ShaderTechnique, constant_layouts) == 0x10);
static_assert(offsetof(ShaderTechnique, resource_groups) == 0x18 && offsetof(ShaderTechnique, hashed_groups) == 0x1c);
static_assert(offsetof(ShaderTechnique, options) == 0x38);

struct TechniquePass {
    uint8_t layer_bit;
    uint8_t unused[11];
    int32_t variants;  // rel: uint32 count, then ShaderVariant pairs
};
static_assert(sizeof(TechniquePass) == 16);

struct ShaderVariant {
    uint32_t required_features;
    int32_t program;  // -1 none
};
static_assert(sizeof(ShaderVariant) == 8);

// A constant-buffer layout of a technique.
struct ConstantBufferLayout {
    uint32_t register_slot;
    int32_t name;             // rel to a zero-terminated name
    uint32_t buffer_index;    // index into the library's constant-buffer list
    uint32_t size;
    uint32_t parameter_count;
    int32_t parameters;       // rel to parameter_count LayoutParameter records
    uint32_t reserved[2];
};
static_assert(sizeof(ConstantBufferLayout) == 32);

struct LayoutParameter {
    uint32_t byte_offset;
    uint32_t components_minus_one;
    int32_t name;  // rel
    uint32_t reserved;
};
static_assert(sizeof(LayoutParameter) == 16);

// A resource group of a technique: its group index (0-7) and its named shader slots.
struct ResourceGroup {
    uint32_t group_index;
    uint32_t slot_count;
    int32_t name;   // rel
    int32_t slots;  // rel to slot_count ResourceGroupSlot records
};
static_assert(sizeof(ResourceGroup) == 16);

struct ResourceGroupSlot {
    uint32_t shader_slot;
    int32_t name;  // rel
    uint32_t reserved;
};
static_assert(sizeof(ResourceGroupSlot) == 12);

// An entry of the name-hashed group list: the case-sensitive FNV-1a hash of a name and the
// position of its group in the technique's group list.
struct HashedGroup {
    uint32_t hash;
    uint32_t group;
};
#pragma pack(pop)

// A constant-buffer record of the library, in place: the same head as the device's
// ConstantBufferRecord, then the initial contents (also the CPU shadow copy).
static_assert(sizeof(ConstantBufferRecord) == 16);

// ---- Vertex-format library records ----

#pragma pack(push, 4)
struct VertexFormatLibraryHeader {
    uint32_t id_table;  // offset from the start of the header part
    uint32_t format_count;
    // then format_count rels, one per vertex format
};

struct VertexFormat {
    uint16_t variant_count;
    uint8_t vertex_slots;
    uint8_t instance_slots;
    int32_t layouts;         // rel to variant_count 8-byte input-layout slots (filled at load)
    uint32_t reserved;
    uint32_t variant_offsets;  // offset into the data part of variant_count uint32 offsets
    int32_t variants;        // rel to the variant table (8 bytes per variant)
    // then variant_count uint32 signatures
    const uint32_t* signatures() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};
static_assert(sizeof(VertexFormat) == 20);
#pragma pack(pop)

// ---- Libraries ----

struct ShaderLibraryParts {
    uint8_t* header;
    uint32_t header_size;
    uint8_t* data;
    uint32_t data_size;
};

// Reads a rel field: the address it names, or null for 0.
inline uint8_t* resolve_rel(const void* field) {
    int32_t rel;
    __builtin_memcpy(&rel, field, 4);
    return rel ? const_cast<uint8_t*>(static_cast<const uint8_t*>(field)) + rel : nullptr;
}

struct ShaderLibrary {
    ShaderLibraryHeader header;

    // Checks every offset, count and index of a library against its two parts. Fix-ups are
    // applied first (they are part of the file) so that none can change a checked value later.
    static bool validate(const ShaderLibraryParts& parts);
    // Creates shaders, buffers and state blocks and registers the library in the device's
    // shader-library pool. Null when the library is refused or the pool is full.
    static ShaderLibrary* create_shaders(RenderDevice* device, int32_t* out_slot, const ShaderLibraryParts& parts);
    static void release(RenderDevice* device, int32_t slot);

    // Technique index by name (case-sensitive FNV-1a), or -1.
    int32_t find_technique(const char* name) const;
    int32_t find_technique_hash(uint32_t hash) const;
    int32_t find_compute_technique(const char* name) const;
    // Program index of the first variant whose required bits are all in `features`, or -1.
    int32_t find_variant(uint32_t technique, uint32_t pass, uint32_t features) const;  // compute techniques
    int32_t find_graphics_variant(uint32_t technique, uint32_t pass, uint32_t features) const;

    uint32_t program_count() const;
    uint32_t compute_program_count() const;
    GraphicsProgram* program(uint32_t index) const;
    ComputeProgram* compute_program(uint32_t index) const;
    ShaderTechnique* technique(uint32_t index) const;
    ShaderTechnique* compute_technique(uint32_t index) const;
    uint32_t stage_count(uint32_t stage) const;
    gpu::GpuShader* stage_shader(uint32_t stage, uint32_t index) const;
    uint32_t constant_buffer_count() const;
    // The ConstantBufferHandle that entry i of the constant-buffer list holds once loaded.
    ConstantBufferHandle constant_buffer_handle(uint32_t index) const;
    uint32_t pass_count(const ShaderTechnique* technique) const;
    const TechniquePass* pass(const ShaderTechnique* technique, uint32_t index) const;

    // Constant-buffer layout of a technique by name: kind 1 searches compute techniques, others
    // graphics; technique_index < 0 searches all. A match whose library buffer has size 0 gives
    // way to a later match.
    static const ConstantBufferLayout* find_constant_buffer(RenderDevice* device, const char* name, int32_t technique_index,
                                                            int32_t kind);
    static const ResourceGroup* find_resource_slot(const char* name, int32_t technique_index, int32_t kind);
};

// Library in slot `slot` of the device's shader-library pool, or null.
ShaderLibrary* shader_library_in_slot(const RenderDevice* device, uint32_t slot);

// Index of the (hash, value) pair whose hash equals `hash` in a sorted table, or -1.
int32_t sorted_hash_find(const uint32_t* first, const uint32_t* last, uint32_t hash);

struct ResourceLayout {
    // Index of the parameter named `name` in a constant-buffer layout, or -1.
    static int32_t find_slot(const ConstantBufferLayout* layout, const char* name);
};

// Vertex-format libraries.
bool validate_vertex_format_library(const ShaderLibraryParts& parts);
// Registers a vertex-format library (null slot when refused or the pool is full).
void* load_vertex_format_library(RenderDevice* device, int32_t* out_slot, const ShaderLibraryParts& parts);
void unload_vertex_format_library(RenderDevice* device, int32_t slot);
// The vertex format of an id ((slot + 1) << 16 | index), or null.
const VertexFormat* vertex_format_of(const RenderDevice* device, uint32_t id);
gpu::GpuInputLayout* vertex_format_layout(const VertexFormat* format, uint32_t variant);
// Vertex-format id of the format whose name hash is given, 0 when absent.
uint32_t find_vertex_format(const RenderDevice* device, uint32_t name_hash);

// Name hash of techniques and formats: FNV-1a 32 over the bytes as written (null: the basis).
uint32_t library_name_hash(const char* name);
