#pragma once
// A render model: the container of one scene's render objects, with their change queues, the
// scene bounds, the pass table and views, 36 layer slots and the pose-job table. Objects are
// added, queued for rebuilds of their cached draws, removed and purged here.
#include <cstdint>
#include <vector>

#include "render/instance_stream.h"
#include "render/pose_jobs.h"
#include "render/render_object.h"

class NamedBuffer;
class RenderContext;
struct RenderStateBlock;

class RenderModel;

class RenderModelListener {
public:
    virtual void on_object_added(RenderObject* object) = 0;
    virtual void on_object_removed(RenderObject* object) = 0;
    // The model is reset or destroyed: it no longer calls the listener, which forgets it.
    virtual void on_model_gone(RenderModel*) {}

protected:
    ~RenderModelListener() = default;
};

// What a render model is made from (also a script value). The name is borrowed: the model takes
// its own reference.
struct RenderModelDesc {
    NameHandle* name = nullptr;
    int32_t max_objects = 64;
    int32_t parameter_vectors = 256;
    int32_t reserved_count = 0;  // read from scripts, not used by the model
    int32_t pose_job_slots = 16;
    int32_t max_listeners = 4;
    int32_t buffer_size = 0;
    int32_t buffer_param = 0;
    float clear_values[4] = {};
    uint8_t record_block_count = 32;
};

struct RenderModelOption {
    int32_t value = -1;
    bool enabled = false;
};

struct RecordBlock240;
struct SkinOutputBuffer;
struct StreamingVertexBuffer;
class RenderModel;

// The model's skinning device buffers (two output buffers, two indirect-argument upload rings and
// the skinned instance set) are made by the skinning module, which this library does not link: it
// installs these at start-up. Unset, a model keeps its indirect arguments on the CPU only.
struct RenderModelBufferHooks {
    // Makes the buffers on the model's device and puts the rings' staging blocks under the
    // model's indirect-argument buffers.
    void (*create)(RenderModel* model) = nullptr;
    // Gives every buffer back; the indirect-argument buffers are left empty.
    void (*release)(RenderModel* model) = nullptr;
    // Copies both rings' staged entries to their GPU targets; returns the bytes copied.
    int32_t (*flush)(RenderModel* model) = nullptr;
};
extern RenderModelBufferHooks g_render_model_buffer_hooks;

// One culling record of a model: three words and a name (the string pool's empty name, with a
// reference, from `init` until `release`).
struct CullSlot {
    uint64_t words[3];
    NameHandle* name;
    static void init(CullSlot* slot);
    static void release(CullSlot* slot);
};
static_assert(sizeof(CullSlot) == 32);
inline constexpr int32_t kModelCullSlots = 2048;

// A pass's written parameter vectors as its drawing walks them: `count` command pointers,
// `stride` bytes apart, from `commands` (null when the count is 0).
struct PassParameterRange {
    int32_t count;
    int32_t stride;
    const void* const* commands;
};

class RenderModel {
public:
    // A model whose blocks cannot be had is std::bad_alloc; the MayLackBlocks form leaves the
    // model incomplete instead (complete() false, no device buffers made), for its maker to
    // destroy and report. An incomplete model is only ever destroyed.
    explicit RenderModel(const RenderModelDesc& desc) : RenderModel(nullptr, desc) {}
    RenderModel(RenderDevice* device, const RenderModelDesc& desc);
    struct MayLackBlocks {};
    RenderModel(RenderDevice* device, const RenderModelDesc& desc, MayLackBlocks);
    // Every block of the model was had.
    bool complete() const { return complete_; }
    ~RenderModel();
    RenderModel(const RenderModel&) = delete;
    RenderModel& operator=(const RenderModel&) = delete;

    // Adding an object empties the selection list (named_objects), which set_selected fills again.
    void add_object(RenderObject* object);
    // The object leaves the object list, the queue of objects waiting for their draws to be rebuilt
    // and the selection list: its owner may free it once this returns.
    void remove_object(RenderObject* object);
    // Removes the object and parks it for purge_deleted, which calls `release` on it.
    void delete_object(RenderObject* object);
    // Takes every parked object out of every list of the model and hands it to `release`.
    void purge_deleted(void (*release)(RenderObject*));
    // Parks nothing new: purges the parked objects (through `object_release`), gives back the
    // layer slots' pass states, forgets the listeners and gives back the device buffers.
    void reset();
    // Once a frame, after every writer of indirect arguments: their entries go to the GPU
    // copies the draws read. Returns the bytes copied (0 without skinning device buffers).
    int32_t flush_indirect_args();
    // Frees every layer slot's pass-state pair.
    void release_layer_slots();
    void append_joint(int16_t joint) { joint_list.push_back(joint); }
    void add_listener(RenderModelListener* l) { listeners.push_back(l); }
    void remove_listener(RenderModelListener* l);
    // Every listener told that the model is gone, and none left.
    void forget_listeners();

    // Bit k set when slot k has a layer bit and that bit of the mask is set.
    uint64_t layer_slots_for(uint32_t layer_mask) const;
    // Rebuilds the cached draws of the layer slots in `mask` for one object.
    void rebuild_object(RenderObject* object, uint64_t mask, DrawRecorder& recorder);
    // Rebuilds the queued objects (all slots), or every object's dirty layers when any are set.
    void update_objects(DrawRecorder& recorder);
    // Records the object's draws of the slots in `mask` into a heap command list on the model's
    // device (RenderObject::submit); the object keeps the list's stream records.
    void rebuild_object(RenderObject* object, uint64_t mask);
    // As update_objects(recorder), recording through rebuild_object(object, mask).
    void update_objects();

    // The parameters pass `key` wrote this frame ({0, 16, null} for none or a key out of range).
    PassParameterRange pass_parameters(int32_t key) const;
    // Entry j of the culling table receives view v of the pass table; false for indices out of range.
    bool export_view(int32_t v, int32_t j, CullingTable* table) const;
    // The view record `selected_view` of the pass table (null when the index is out of range).
    PassView* current_view();
    // Copies a view record up to and including its flag word; the 12 bytes after it stay.
    static PassView* copy_view(PassView* destination, const PassView* source);
    // The model's binding block of its skinning buffers: one resource set, their binding's set
    // handle in their binding slot (none without skinning buffers). Kept in the buffers, owned here.
    const RenderStateBlock* build_skin_block();

    PoseCopyJobs pose_jobs;
    RenderDevice* device = nullptr;
    // What reset hands each purged object to (null: the objects are only taken off the lists).
    void (*object_release)(RenderObject*) = nullptr;
    NameHandle* name = nullptr;
    std::vector<RenderModelListener*> listeners;
    std::vector<RenderObject*> objects;
    std::vector<RenderObject*> named_objects;
    DirtyObjectList dirty_objects;
    std::vector<RenderObject*> deleted_objects;
    RenderLayerSlot layer_slots[kLayerSlotCount];
    uint64_t dirty_layers = 0;
    float bounds_min[4];
    float bounds_max[4];
    RenderPassTable* pass_table = nullptr;
    uint8_t show_debug = 0;
    // The model's per-frame buffer: element size and segment count from the description, vertex
    // binding, named after the model (no GPU buffer without a device or with size 0).
    NamedBuffer* model_buffer = nullptr;
    static constexpr uint32_t kModelBufferBind = 1;
    uint8_t* pose_data = nullptr;  // kPoseDataBytes, cleared
    static constexpr size_t kPoseDataBytes = 1208;
    RecordBlock240* records = nullptr;
    uint8_t selected_view = 0;
    float clear_values[4] = {};
    std::vector<int16_t> joint_list;
    int32_t change_count = 0;
    RenderModelOption option;
    uint8_t dispatch_flag = 0;
    // Recording: the block combined into every draw of the scene (set by the owner), the two
    // indirect-argument buffers (CPU entries; their GPU copies are the owner's) and the skinning
    // buffers of instanced groups (null: none).
    const RenderStateBlock* shared_block = nullptr;
    IndirectArgsBuffer indirect_args_a;
    IndirectArgsBuffer indirect_args_b;
    SkinnedMeshBuffers* skin_buffers = nullptr;
    RenderStateBlock* skin_block = nullptr;  // see build_skin_block
    // The skinning device buffers (see RenderModelBufferHooks; null without them). The rings'
    // staging blocks are the data of indirect_args_a and indirect_args_b, their targets the
    // buffers the draws read; owned_skin_buffers is the instanced set made with them.
    SkinOutputBuffer* skin_output_a = nullptr;
    StreamingVertexBuffer* streaming_args_a = nullptr;
    SkinOutputBuffer* skin_output_b = nullptr;
    StreamingVertexBuffer* streaming_args_b = nullptr;
    SkinnedMeshBuffers* owned_skin_buffers = nullptr;
    static constexpr int32_t kIndirectEntriesA = 8192;
    static constexpr int32_t kIndirectEntriesB = 2048;
    CullSlot* cull_slots = nullptr;  // kModelCullSlots records
    int32_t cull_count = 0;
    uint8_t cull_flag = 0;
    // Per-instance matrices and material parameter matrices that scenes write for their objects.
    InstanceStream instance_stream;

    // Objects whose names hold this text stay out of the scene bounds.
    static constexpr const char* kNoBoundsMarker = "_nobounds";

private:
    // Takes the object off the rebuild queue and the selection list.
    void unqueue(RenderObject* object);

    bool complete_ = false;
};

struct ComponentRef;
struct EntityContext;
struct JobTypeDescriptor;
// The model's frame job: rebuilds the cached draws of its queued objects (update_objects).
// Input 0: the RenderModel, its size checked.
struct RenderModelUpdateJob {
    static void kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
};
extern const JobTypeDescriptor kRenderModelUpdateJobType;

// Uploads every queued constant buffer through the context; the batch is then empty.
void constant_upload_batch_flush(ConstantUploadBatch& batch, RenderContext& context);

struct LuaBoundClass;
extern LuaBoundClass g_render_model_class;
// The device class: devices are held by reference (the program owns its device).
extern LuaBoundClass g_render_device_class;
