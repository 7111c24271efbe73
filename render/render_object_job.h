#pragma once
// The scene's three frame jobs: the pose-copy job (a driven pose follows a joint of an anchor
// pose), the pose world-update job, and the render-object visibility job, which picks a level of
// detail, recomputes the object's boxes, tests them against the frame's views, writes the
// object's matrices, queues their constant buffers and appends its draws to the passes that see
// it. Kernels take their payloads as sized references and check every size on entry.
#include <cstdint>

#include "anim/skinned_mesh_buffers.h"
#include "render/render_object.h"
#include "script/binding/registries.h"

struct ComponentRef;
struct EntityContext;

// Renders the skinned object for the frame; false skips it (no transforms, no draws). Set by the
// character systems; null skips every skinned object.
using SkinModelFn = bool (*)(void* skinning_context, Pose* pose, void* skin_data, JointMask* mask, RenderObject* object,
                             int32_t lod, void* skinning_argument);
extern SkinModelFn g_skin_model;

inline constexpr uint32_t kViewMaskDone = 0x80000000u;
inline constexpr float kLodUnit = 1.0f;         // the unit constant of projected sizes
inline constexpr float kSortBucketScale = 15.0f;
inline constexpr float kSortHeightBias = 0.0f;
inline constexpr int16_t kAttachJoint = 0;      // the driven pose's joint the pose-copy job writes

// Payload references of the visibility job, by input index.
enum RenderObjectJobInput : int32_t {
    kJobObject = 0,
    kJobSkinningContext = 1,
    kJobSkinningArgument = 2,
    kJobUploadBatch = 3,
    kJobPassTable = 4,
    kJobCullingTable = 5,
    kJobForcedLod = 6,
    kJobSkinnedMeshBuffers = 7,
    kJobInputCount = 8,
};

struct RenderObjectJob {
    // The job argument: LOD view in bits 0-15, main view in bits 16-31.
    static int64_t argument(int32_t lod_view, int32_t main_view) { return (lod_view & 0xFFFF) | (int64_t{main_view & 0xFFFF} << 16); }
    static void kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
    // Runs the job on one object (the kernel's body after its checks).
    static void run(RenderObject& object, RenderPassTable& table, const CullingTable* culling, ConstantUploadBatch& batch,
                    const int32_t* forced_lod, int32_t lod_view, int32_t main_view, void* skinning_context, void* skinning_argument,
                    SkinnedMeshBuffers* instances = nullptr);

    static int32_t select_lod(RenderObject& object, RenderPassTable& table, int32_t view, const int32_t* forced, float* size);
    static void update_bounds(RenderObject& object);
    static uint32_t view_mask(RenderObject& object, const CullingTable* table);
    static void submit_items(RenderObject& object, RenderPassTable& table, uint32_t mask, int32_t main_view, int32_t lod,
                             SkinnedMeshBuffers* instances = nullptr);
};

struct PoseCopyJob {
    // inputs[0]: the PoseJob slot (96 bytes); inputs[1]: the time record (16 bytes, int64 now first).
    static void kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
    static void run(const PoseJob& slot, int64_t now);
};

struct PoseWorldJob {
    // inputs[0]: a DynArray<8> of Pose pointers.
    static void kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
};

extern const JobTypeDescriptor kPoseCopyJobType;
extern const JobTypeDescriptor kPoseWorldJobType;
extern const JobTypeDescriptor kRenderObjectJobType;
