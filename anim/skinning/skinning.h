#pragma once
// Vertex skinning on the processor: a bone palette from the pose's world matrices and the skin
// binding's bind-inverse matrices, kernels per influence count (1 to 13) that blend the palette
// rows once per vertex and apply them to position, normal and tangent, and the per-model pass that
// reserves output ranges in a shared mapped window by atomic fetch-add, records where each mesh
// went (this frame and the last), computes boxes and fills the model's delta blocks. Skinned
// positions are relative to the reference joint's world position.
#include <cstddef>
#include <cstdint>

#include "script/binding/float4.h"

struct Pose;
struct JointMask;
struct RenderObject;
struct ArenaScope;

// The joint whose world position skinned vertices are relative to; the model job places the
// skinned model by a translation to it.
constexpr int16_t kSkinReferenceJoint = 0;
// Tangent components are stored as t x scale + 0.5, rounded to even, saturated to int16.
constexpr float kSkinTangentScale = 32767.0f;

// Input vertex of one to five influences (little-endian, 48 bytes).
struct SkinInputVertex {
    float position[3];
    uint16_t weight0, weight1;
    float normal[3];
    uint16_t weight2, weight3;
    float tangent[3];
    uint16_t weight4;
    int16_t sign_word;  // copied to the output unchanged
};
static_assert(sizeof(SkinInputVertex) == 48 && offsetof(SkinInputVertex, weight0) == 12 &&
              offsetof(SkinInputVertex, weight1) == 14 && offsetof(SkinInputVertex, normal) == 16 &&
              offsetof(SkinInputVertex, weight2) == 28 && offsetof(SkinInputVertex, weight3) == 30 &&
              offsetof(SkinInputVertex, tangent) == 32 && offsetof(SkinInputVertex, weight4) == 44 &&
              offsetof(SkinInputVertex, sign_word) == 46);

// Input vertex of six to thirteen influences: the same 48 bytes, then weights 5 to 12.
struct SkinInputVertexWide {
    SkinInputVertex head;
    uint16_t weights5[8];
};
static_assert(sizeof(SkinInputVertexWide) == 64 && offsetof(SkinInputVertexWide, weights5) == 48);

struct SkinnedVertex {
    float position[3];
    float normal[3];
    int16_t tangent[3];
    int16_t sign_word;
};
static_assert(sizeof(SkinnedVertex) == 32 && offsetof(SkinnedVertex, tangent) == 24 && offsetof(SkinnedVertex, sign_word) == 30);

// The skinning record of one mesh part: counts, then from byte 816 the vertices (48-byte, then
// 64-byte, sorted by influence count) and behind them their bone-index records (10, then 26 bytes).
struct SkinMesh {
    static constexpr int32_t kGroups = 13;
    int32_t narrow_count;  // one to five influences
    int32_t wide_count;    // six to thirteen
    int32_t counts[kGroups];
    uint8_t reserved[756];

    const unsigned char* vertex_data() const { return reinterpret_cast<const unsigned char*>(this) + 816; }
    const unsigned char* bone_indices() const {
        return vertex_data() + 48 * static_cast<size_t>(narrow_count) + 64 * static_cast<size_t>(wide_count);
    }
    int32_t vertex_count() const { return narrow_count + wide_count; }
    // Bytes of a record with these counts.
    static size_t size_for(int32_t narrow, int32_t wide) { return 816 + 58 * static_cast<size_t>(narrow) + 90 * static_cast<size_t>(wide); }
    // True when the counts agree (the thirteen sum to the two, the first five to the narrow one),
    // the record fits in `size` bytes and every used bone index is below `joint_count`. Loaders
    // call it once when the bytes come in.
    static bool check(const void* record, size_t size, int32_t joint_count);
    // True when every bone index the counts use is below joint_count.
    bool bones_below(int32_t joint_count) const;
};
static_assert(sizeof(SkinMesh) == 816 && offsetof(SkinMesh, counts) == 8 && offsetof(SkinMesh, reserved) == 60);

// The model's bone list: int32 n, n int16 joint indices, then at the next 64-byte boundary n
// bind-inverse matrices.
struct SkinBinding {
    int32_t count;
    const int16_t* joints() const { return reinterpret_cast<const int16_t*>(reinterpret_cast<const unsigned char*>(this) + 4); }
    const float* bind_matrices() const {
        const uintptr_t at = reinterpret_cast<uintptr_t>(joints() + count);
        return reinterpret_cast<const float*>((at + 63) & ~uintptr_t{63});
    }
};

// A mapped output window shared by every job that writes into it; `counter` points at the shared
// used count (usually `used` of the one shared record) and is advanced atomically.
struct VertexReservation {
    int32_t* counter;
    unsigned char* address;
    int32_t used;
    int32_t offset;     // of the window inside its GPU buffer
    uint32_t capacity;  // bytes
    uint8_t busy;

    // Reserves `size` bytes: the old used count, or -1 (the reservation taken back) when the
    // window lacks the room or an address.
    int32_t reserve(int32_t size);
};

struct SkinBox {
    alignas(16) float min[4];
    alignas(16) float max[4];
    void set_empty();
};

struct SkinBounds {
    int32_t mesh_count;
    SkinBox* absolute;  // one per mesh
    SkinBox* relative;  // root-relative, one per mesh
};

struct SkinDrawItem {
    int32_t* offsets;   // {current, previous} byte offsets, or null
    uint16_t* stamps;   // {current, previous}, or null
    int32_t first_vertex;
};

struct SkinPart {
    int32_t vertex_count;
    int32_t index_count;
    const void* index_data;
    const SkinMesh* mesh;
    SkinDrawItem* items;
    int32_t item_count;
    uint16_t stamp;
    int32_t byte_offset;
};

struct SkinMeshBlock {
    uint16_t part_count;  // levels of detail
    SkinPart* parts;
};

// A delta table of the asset (offsets from its start): int32 N at 0, N 32-byte entries from byte
// 8 {group-count offset, unused, six group-list offsets by level of detail}.
struct SkinDeltaMesh {
    const unsigned char* table;
};
struct SkinDeltaSource {
    const uint8_t* active;  // null or 0: inactive
    const SkinDeltaMesh* mesh;
};

// The skinning fields of a skinned render model.
struct SkinnedModelFields {
    int32_t mesh_count;
    uint16_t stamp;
    uint16_t lod_count;
    uint16_t last_stamp;
    int32_t last_lod;
    const float* delta_weights;
    const SkinDeltaSource* delta_sources;
    SkinMeshBlock* blocks;
    SkinBox box;
};

struct CollisionMeshEntry {
    uint16_t mesh_index;
    int32_t vertex_count;
    const SkinnedVertex* vertices;
    const void* index_data;
    int32_t index_count;
};
static_assert(sizeof(CollisionMeshEntry) == 32);

struct CollisionMeshList {
    int32_t count;
    int32_t capacity;
    CollisionMeshEntry entries[1];  // capacity entries
};

// What the 3-D scene gives the visibility job to skin its objects with: the frame's window of
// skinned vertices (a mapped segment of a vertex buffer, 32 bytes a vertex) and its window of
// delta blocks (no address: no deltas). Jobs on any worker skin into them at once; each takes its
// ranges by atomic fetch-add and its palette from an arena of its own thread.
struct SkinningContext {
    VertexReservation vertices;
    VertexReservation deltas;
};

// The skin data of a render object skinned on the processor: its bone list, its bounds record
// and its skinning fields, as Skinning::skin_model reads them.
struct SkinnedObjectData {
    const SkinBinding* binding;
    SkinBounds bounds;
    SkinnedModelFields fields;
};

using SkinKernel = void (*)(int32_t n, unsigned char* out, const unsigned char* vertices, const unsigned char* bone_indices,
                            const float* palette, Float4* box_min, Float4* box_max);

struct Skinning {
    // The visibility job's entry point, installed as its skinning at start-up: skins the object's
    // meshes at lod (its last level when lod is beyond them) into the context's windows. False,
    // and the object is not drawn this frame, without a context, skin data or pose, or when the
    // vertex window has no room left.
    static bool skin_render_object(void* skinning_context, Pose* pose, void* skin_data, JointMask* mask, RenderObject* object,
                                   int32_t lod, void* argument);
    // Objects skinned and refused since start-up (all threads).
    static int64_t objects_skinned();
    static int64_t objects_refused();

    // Skins every mesh block of the model at lod (0 to 5) into vertex_out and fills its delta
    // blocks into delta_out; false when vertex_out ran out of room.
    static bool skin_model(ArenaScope* scope, VertexReservation* vertex_out, const Pose* pose, const SkinBinding* binding,
                           SkinBounds* bounds, SkinnedModelFields* model, int32_t lod, VertexReservation* delta_out);
    static bool skin_collision_meshes(ArenaScope* scope, VertexReservation* vertex_out, const Pose* pose,
                                      const SkinBinding* binding, SkinBounds* bounds, SkinnedModelFields* model,
                                      CollisionMeshList* list);
    // palette[j] = bind[i] x world[j] for every listed joint j below joint_count, then `offset`
    // added to row 3.
    static void build_palette(float* palette, const float* world_matrices, const float* bind_matrices,
                              const int16_t* joint_indices, int32_t count, const float* offset, int32_t joint_count);
    // Skins one part into out (32 bytes a vertex), writes its two boxes (mesh index) and widens
    // model_box; a part whose bone indices leave the palette is written as zeros with empty boxes.
    static void skin_mesh(const SkinPart* part, SkinBounds* bounds, int32_t mesh_index, const float* palette,
                          int32_t palette_joints, const float* root_translation, SkinBox* model_box, unsigned char* out);
    // Walks a mesh group by group (counts is a writable copy of its thirteen counts).
    static void skin_vertices(unsigned char* out, int32_t* counts, const SkinMesh* mesh, const float* palette,
                              Float4* box_min, Float4* box_max);
    static void accumulate_deltas(VertexReservation* delta_out, const float* weights, const SkinDeltaSource* sources,
                                  int32_t source_count, int32_t lod);
    // kernel(k) skins n vertices with exactly k influences (k from 1 to 13).
    static SkinKernel kernel(int32_t influences);
};
