#pragma once
// Skinned model files and the models built from them. A model file is one blob of self-relative
// 32-bit offsets (0 = none), used in place:
//   header words (byte offset: table): 8 geometries, 12 stream lists, 16 index lists, 20 skin
//   records, 24 bounds, 28 joints (inline 72-byte records), 32 meshes, 40 bind data, 48 the data
//   region; words 0, 4, 36 and 44 are not read. A table is a count and that many offsets, each
//   from its own slot, to the records.
// `model_blob_check` validates a blob against its size once, when it comes in; loading trusts it.
// A model holds per-mesh GPU buffers (meshes that share a geometry share its buffers), a Pose from
// the rig and a table of inverse bind matrices.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/render_device.h"
#include "render/pose.h"
#include "script/binding/dyn_array.h"

class RenderDevice;

inline constexpr int32_t kModelMaxStreams = 5;
inline constexpr uint32_t kSourceVertexBytes = 48;
inline constexpr uint32_t kSkinVertexBytes = 10;
inline constexpr uint32_t kSkinnedOutputStride = 32;

struct ModelStreamDesc {
    uint32_t data_offset;
    uint32_t size;
    uint32_t stride;  // low byte used
    uint32_t bind_flags;
    uint32_t usage_flags;
};
static_assert(sizeof(ModelStreamDesc) == 20);

struct ModelJointRecord {
    int32_t name;  // from the record's start
    int32_t parent;
    float matrix[16];
};
static_assert(sizeof(ModelJointRecord) == 72);

struct ModelBindRecord {
    int32_t name;  // from the record's start
    int32_t parent;
    uint8_t unused[24];
    float inverse_bind[16];
    float model_bind[16];
};
static_assert(sizeof(ModelBindRecord) == 160 && offsetof(ModelBindRecord, inverse_bind) == 32);

struct ModelMeshRecord {
    int32_t geometry;
    int32_t index_list;  // negative: no index buffer
    int32_t unused;
    int32_t word_a;
    int32_t bounds;
    int32_t word_b;
    int32_t word_c;
    uint32_t first_vertex;
    int32_t vertex_count;
    int32_t skin_record;
    int32_t index_format;
    uint32_t index_count;
};
static_assert(sizeof(ModelMeshRecord) == 48);

// True when every table, record, name, index and data range of the blob lies inside its size.
bool model_blob_check(const void* blob, size_t size);

// Copy of one skinned mesh's source vertices and skin data, for skinning on the CPU.
struct SkinSource {
    int32_t vertex_count;
    int32_t zero;
    uint8_t skin_record[20];
    uint8_t working[744];
    const uint8_t* vertices;
    const uint8_t* skin_data;
    NameHandle* pose_name;
    uint8_t pad[16];
    static constexpr size_t kHeaderBytes = 816;
};
static_assert(sizeof(SkinSource) == SkinSource::kHeaderBytes);

// The inverse bind matrices with the joint names, in one self-relative block.
struct SkinBindTable {
    uint32_t total_size;
    int32_t entries;  // from this field: 16
    int32_t entry_count;
    int32_t matrices;  // from this field
    int32_t matrix_count;

    static SkinBindTable* create(const ModelBindRecord* records, int32_t count);
    static void free(SkinBindTable* table);
    const char* name(int32_t i) const;
    const float* matrix(int32_t i) const;
};
static_assert(sizeof(SkinBindTable) == 20);

struct ModelMesh {
    SkinSource* skin_source;
    uint32_t program;
    int32_t program_slot;  // 1 to 4 for one of the first four substitutions, else -1
    int32_t word_a;
    BufferHandle stream_buffers[kModelMaxStreams];
    uint8_t stream_strides[kModelMaxStreams];
    uint32_t stream_offsets[kModelMaxStreams];
    uint8_t stream_owned[kModelMaxStreams];
    int32_t stream_count;
    int32_t triangle_count;
    int32_t vertex_count;
    int32_t reserved;
    BufferHandle index_buffer;
    int32_t index_format;
    uint8_t index_owned;
    uint8_t cpu_skinned;  // skinned on the CPU: its vertex streams are not uploaded
    int32_t word_b;
    int32_t word_c;
    float bounds_min[4];
    float bounds_max[4];
    void* skinning_data;
};

// Five program substitutions {key hash, substitute program}; meshes whose program name is a key
// take the substitute and are skinned on the CPU.
struct ModelProgramCache {
    struct Pair {
        int32_t key;
        uint32_t program;
    };
    static Pair pairs[5];
    static const char* const kKeyNames[5];
    static const char* const kSubstituteNames[5];
    static void init(const RenderDevice* device);
};

struct SkinnedModel {
    NameHandle* name;
    DynArray<sizeof(ModelMesh)> meshes;
    bool owns_bind_table;
    SkinBindTable* bind_table;
    Pose* pose;
    char** joint_names;
    uint8_t uses_substitute_program;  // any mesh is skinned on the CPU
    // A range of the render system's shared allocator (size 0: none), given back on release.
    uint32_t range_offset;
    uint32_t range_size;

    ModelMesh& mesh(int32_t i) { return meshes.as<ModelMesh>(i); }
    int32_t mesh_count() const { return meshes.count; }

    struct LoadOptions {
        const char* buffer_name;  // GPU buffers are named after the asset
        NameHandle* pose_name;
        bool share_world;
        bool allow_fifth_substitute;
    };
    // Builds a model from a checked blob (the blob must outlive the model: CPU-skinned meshes point
    // into it). Null when the blob fails the check or what it states cannot be had.
    static SkinnedModel* load(RenderDevice* device, const void* blob, size_t size, const LoadOptions& options);
    // An empty model of `mesh_count` cleared meshes (null when they cannot be had); it owns its bind
    // table only when none is given.
    static SkinnedModel* create(int32_t mesh_count, SkinBindTable* bind_table);
    // Gives back buffers, pose, names and the owned bind table; the record stays.
    void release(RenderDevice* device);
    static void destroy(SkinnedModel* model);
};

struct ArenaScope;
// n bytes bumped from the scope's current chunk; when they do not fit, a chunk of at least n + 1
// bytes is added and the allocation tried again. Null for n = 0, or when no chunk can be had.
void* arena_alloc_retry(ArenaScope* scope, size_t n);

// Models made as instances of one asset, sharing its bind table.
struct SkinnedModelSet {
    RenderDevice* device = nullptr;
    std::vector<SkinnedModel*> models;

    SkinnedModel* create_instance(int32_t mesh_count, SkinBindTable* bind_table);
    // Removes the model (order kept), releases it with the set's device and destroys it.
    void destroy_instance(SkinnedModel* model);
};

// Builds model files (tests and tools).
class ModelBlobWriter {
public:
    struct Stream {
        std::vector<uint8_t> bytes;
        uint32_t stride, bind_flags, usage_flags;
    };
    struct Geometry {
        std::string program;
        std::vector<Stream> streams;
    };
    struct IndexList {
        std::vector<uint8_t> bytes;
        uint32_t element_size;
        bool has_buffer = true;
    };
    struct Joint {
        std::string name;
        int32_t parent;
        std::vector<float> matrix;  // 16 floats; empty: identity
    };
    struct Bind {
        std::string name;
        int32_t parent;
        std::vector<float> inverse_bind, model_bind;
    };
    struct Mesh {
        int32_t geometry = 0, index_list = -1, word_a = 0, bounds = 0, word_b = 0, word_c = 0;
        uint32_t first_vertex = 0;
        int32_t vertex_count = 0, skin_record = 0, index_format = 0;
        uint32_t index_count = 0;
    };
    std::vector<Geometry> geometries;
    std::vector<IndexList> index_lists;
    std::vector<std::vector<uint8_t>> skin_records;  // 20 bytes each
    std::vector<std::vector<float>> bounds;          // 6 floats each
    std::vector<Joint> joints;
    std::vector<Mesh> meshes;
    std::vector<Bind> binds;

    std::vector<uint8_t> build() const;
};
