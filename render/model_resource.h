#pragma once
// Model resources of the scene registry: a model file read by name (the registry's file service)
// and built on the registry's device once the read has finished. A loaded model gives its
// skeleton Pose, its named joint matrices (the inverse bind matrices of the file's bind data, by
// joint name) and one sub-mesh record per mesh: level of detail, box, bindings and draw
// arguments. `state` is 1 while reading, 3 once loaded and 4 when the file is missing, fails the
// model check or there is no device to build it on. A file that was read but holds no model the
// device can build is reported to the registry's problem report, with what is wrong.
#include <cstdint>

#include "render/file_read_contract.h"
#include "render/resource_registry.h"

struct Pose;
struct SkinnedModel;

inline constexpr int32_t kModelStateReading = 1;
inline constexpr int32_t kModelStateLoaded = 3;
inline constexpr int32_t kModelStateFailed = 4;
inline constexpr int32_t kSubMeshMaxBindings = 16;

// One mesh as a drawer needs it. Bindings are the vertex streams in order, then the index buffer
// when the mesh is indexed. Indexed: {index count, 1 instance, start index 0, base vertex 0, 0};
// otherwise {vertex count, 1 instance, start vertex 0, 0, 0}: the stream offsets already start at
// the mesh's first vertex.
struct ModelSubMeshRecord {
    int32_t lod;  // the mesh record's first free word
    int32_t binding_count;
    float box_min[4];
    float box_max[4];
    uint16_t bindings[kSubMeshMaxBindings];
    uint8_t strides[kSubMeshMaxBindings];
    uint32_t offsets[kSubMeshMaxBindings];
    uint32_t draw_args[5];
    uint8_t draw_kind;  // DrawMode: indexed or not
    uint8_t index_32bit;
    uint8_t stream_count;  // vertex streams among the bindings
    uint8_t pad;
};

class ModelResource final : public SceneResource {
public:
    ~ModelResource() override;

    // Polls the read and builds the model when it has arrived; true once loaded (state 3).
    bool ready() override;

    Pose* skeleton() const;
    int32_t joint_matrix_count() const;
    const char* joint_matrix_name(int32_t i) const;
    const float* joint_matrix(int32_t i) const;  // 16 floats
    int32_t sub_mesh_count() const { return sub_mesh_count_; }
    const ModelSubMeshRecord* sub_mesh(int32_t i) const;
    SkinnedModel* model() const { return model_; }

private:
    friend class ResourceRegistry;
    // Starts the read of the file named like the resource; a read that cannot start fails it.
    void start(FileReadService* files);
    // Builds the model of the file's bytes; null once built, else what is wrong (the model stays
    // unbuilt).
    const char* build(RenderDevice* device, const void* bytes, size_t size);
    void free_model();

    FileReadService* files_ = nullptr;
    FileReadRequest read_{};
    bool reading_ = false;
    RenderDevice* device_ = nullptr;
    void* blob_ = nullptr;  // the model points into its file (meshes skinned on the CPU)
    SkinnedModel* model_ = nullptr;
    ModelSubMeshRecord* sub_meshes_ = nullptr;
    int32_t sub_mesh_count_ = 0;
};
