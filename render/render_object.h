#pragma once
// Render objects: mesh groups with materials, split into levels of detail (sub-parts) that keep
// their cached draws, plus the pass keys that say where the object is drawn. The pass table and
// upload batch are the per-model outputs the visibility job appends to each frame.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "render/pose.h"
#include "render/pose_jobs.h"
#include "render/render_device.h"

class CommandList;
class MaterialInstance;
class ResourceRegistry;
class SceneResource;
struct FinishedStreamList;
struct RenderObject;
struct RenderPassTable;
struct RenderStateBlock;
struct SkinnedMeshBuffers;

inline constexpr int32_t kRenderObjectMaxKeys = 96;
inline constexpr int32_t kSubpartMaxDraws = 9;
inline constexpr int32_t kPassKeyCount = 108;
inline constexpr int32_t kPassTableViews = 32;
inline constexpr uint8_t kNoSortView = 0xFF;

struct CachedDraw {
    int32_t layer_slot;
    uint64_t sort_key;
    const void* command;
    void* draw_data[2];
    void* args_entry[2];
    uint32_t args_offset;
    void* args_buffer;
    uint64_t disabled;
    int32_t tail;
};
static_assert(sizeof(CachedDraw) == 88);

struct RenderGroup;
class RenderDevice;

inline constexpr int32_t kLayerSlotCount = 36;
inline constexpr int32_t kNoLayerSlot = 36;
// The layer slots whose draws take their arguments from the first and the second indirect-argument
// buffer of the model; every other slot draws directly.
inline constexpr int32_t kIndirectSlotA = 34;
inline constexpr int32_t kIndirectSlotB = 35;

// The two states a layer slot's draws are recorded with (the slot owns the pair, not the blocks).
struct LayerPassStates {
    const RenderStateBlock* states[2] = {};
};

struct RenderLayerSlot {
    int32_t layer_bit = -1;  // the bit of a 32-bit layer mask that selects the slot
    LayerPassStates* pass_states = nullptr;
    uint32_t word = 0;
    uint16_t flags = 0xFF00;
};

// Bit k set when slot k has a layer bit and that bit of the mask is set.
uint64_t layer_slots_for(const RenderLayerSlot* slots, uint32_t layer_mask);

// Indirect draw arguments in 24-byte entries: five argument words and a link word. Given-back
// entries form a list through their link words (head kEmpty: none); otherwise entries are taken
// at the top, which grows by 24.
struct IndirectArgsBuffer {
    static constexpr uint32_t kEntryBytes = 24;
    static constexpr uint32_t kEmpty = 0xFEFEFEFEu;
    uint8_t* data = nullptr;
    uint32_t capacity = 0;  // bytes
    uint32_t top = 0;
    uint32_t free_head = kEmpty;
    BufferHandle buffer = kNoBuffer;  // the GPU copy the draws read

    // The byte offset of a free entry, or kEmpty when the buffer is full.
    uint32_t take();
    void give_back(uint32_t offset);
    uint32_t* entry(uint32_t offset) { return reinterpret_cast<uint32_t*>(data + offset); }
};

// Records the draw of one layer slot and frees recorded commands (the command-list side).
class DrawRecorder {
public:
    // The command of the sub-part's draw in `slot` with n indices and its sort key, or null.
    virtual const void* record(const RenderGroup& group, int32_t slot, uint32_t index_count, uint64_t* sort_key) = 0;
    virtual void free_command(const void* command) = 0;

protected:
    ~DrawRecorder() = default;
};

// What one recording of a model's objects draws with: the list the draws go to, the state block
// combined into every draw of the scene, the model's layer slots and pass table, its two indirect
// argument buffers and its skinning buffers (each may be null when the scene has none).
struct SceneSubmit {
    RenderDevice* device = nullptr;
    const RenderStateBlock* shared_block = nullptr;
    CommandList* list = nullptr;
    const RenderLayerSlot* layer_slots = nullptr;
    const RenderPassTable* pass_table = nullptr;
    IndirectArgsBuffer* args_a = nullptr;
    IndirectArgsBuffer* args_b = nullptr;
    SkinnedMeshBuffers* skin = nullptr;
};

inline constexpr int32_t kSubpartMaxStreams = static_cast<int32_t>(InputBytes::kMaxStreams);

struct RenderSubpart {
    uint32_t primitive_count = 0;
    int32_t base_vertex = 0;
    uint32_t start_index = 0;
    int32_t cached_count = 0;
    CachedDraw draws[kSubpartMaxDraws];
    // Vertex input.
    uint32_t vertex_format_id = 0;
    BufferHandle vertex_buffers[kSubpartMaxStreams] = {};
    uint8_t vertex_strides[kSubpartMaxStreams] = {};
    uint32_t vertex_offsets[kSubpartMaxStreams] = {};
    uint8_t stream_count = 0;
    BufferHandle index_buffer = kNoBuffer;  // 0: not indexed
    uint8_t index_32bit = 0;
    // Instance input.
    uint32_t instance_count = 1;
    BufferHandle instance_buffers[kSubpartMaxStreams] = {};
    uint8_t instance_strides[kSubpartMaxStreams] = {};
    uint32_t instance_offsets[kSubpartMaxStreams] = {};
    uint8_t instance_stream_count = 0;
    uint32_t start_instance = 0;
    // Bits 0 and 4: draws keep the out-pointers of their per-draw data; bit 3: draws keep pointers
    // into their indirect-argument entry.
    uint32_t draw_flags = 0;

    // False when the sub-part already holds its nine draws.
    bool add_draw(const CachedDraw& draw);
    // Keeps the cached draws in step with the layer slots that apply (bit k = slot k): draws of
    // slots that no longer apply, or that are rebuilt, are freed; each rebuilt slot that applies
    // gets a new draw, lowest slot first, while there is room.
    void update_draws(const RenderGroup& group, uint64_t slots, uint64_t rebuild, DrawRecorder& recorder);
    // The same with the draws recorded into the submit's list: the draw state is combined from
    // the skinning block, the sub-part's inputs, the material's presets, the constant buffer
    // `cb`, the material's own block, the shared block and the technique, and each draw's sort
    // key comes from the group or from the recorded bindings.
    void build_draws(RenderGroup& group, ConstantBufferHandle cb, uint64_t rebuild, const SceneSubmit& submit);
    // Frees one cached draw: its indirect-argument entry goes back, its heap command is freed.
    static void free_draw(CachedDraw& draw);
};

// The sort key of a recorded draw command whose key binds resources: the command key with its
// low 19 bits replaced by a mix of the hashes of its resource-set and constant-buffer handles.
uint64_t draw_sort_key(const uint8_t* command);

// Indices a group's topology draws for p primitives.
uint32_t topology_index_count(int32_t topology, uint32_t primitives);

struct RenderGroup {
    MaterialInstance* material = nullptr;
    float* matrix_record = nullptr;  // current world matrix, then the previous one
    uint64_t layer_sort_key = 0;
    int32_t layer_key = -1;
    uint32_t layer_mask = 0;
    int32_t topology = 0;
    int16_t joint = 0;
    uint16_t mask_index = 0;
    ConstantBufferHandle cb = kNoConstantBuffer;
    int32_t frame_word = 0;
    uint16_t subpart_count = 0;
    uint8_t flags = 0;  // bit 0: owns cb, carries its own transform
    int32_t group_key_count = 0;
    int16_t group_keys[4] = {};
    uint8_t counted = 0;
    int32_t skin_index = -1;
    int32_t instance_slot = 0;
    RenderSubpart* subparts = nullptr;  // subpart_count levels of detail

    bool owns_cb() const { return (flags & 1) != 0; }
};

// The objects of a model waiting for their draws to be rebuilt.
struct DirtyObjectList {
    int32_t count = 0;
    int32_t capacity = 0;
    RenderObject** items = nullptr;
};

// A model resource attached to an object: the reference is given back to its registry when the
// object is purged.
struct RenderObjectAttachment {
    ResourceRegistry* registry = nullptr;
    SceneResource* model = nullptr;
};
inline constexpr int32_t kRenderObjectAttachments = 31;

struct RenderObject {
    float bounds_min[4] = {};
    float bounds_max[4] = {};
    NameHandle* name = nullptr;
    DirtyObjectList* dirty_objects = nullptr;
    Pose* pose = nullptr;
    void* skin_data = nullptr;
    JointMask* joint_mask = nullptr;
    float* matrix_record = nullptr;
    int32_t group_count = 0;
    float box_margin = 0;
    float bounding_radius = 0;
    float lod_thresholds[4] = {};
    ConstantBufferHandle cb_override = kNoConstantBuffer;
    uint32_t frame_word = 0;
    uint8_t key_count = 0;
    int16_t keys[kRenderObjectMaxKeys] = {};
    uint16_t cull_flags = 0;  // bit 0 visible in all views, bit 1 test the whole object's box
    uint16_t flags = 0;       // bit 0 queued, bit 1 owns pose, bit 2 use group keys
    uint16_t max_subparts = 0;
    uint32_t built_mask = 0;
    uint8_t layer_mask = 0xFF;
    uint8_t instanced = 0;
    uint8_t visible = 1;  // mirrors the visible byte of the scene node the object hangs from
    FinishedStreamList* command_list = nullptr;  // the stream records the object's draws use
    RenderObjectAttachment attachments[kRenderObjectAttachments];
    RenderGroup* groups = nullptr;

    // False when the key is present or the 96 keys are used; else appends it and queues the object.
    bool add_key(int16_t key);
    bool remove_key(int16_t key);
    // Appends the object to its model's dirty list unless it is queued already.
    void queue();
    // Takes one reference of the model resource into a free attachment; false when all 31 are used.
    bool attach_model(ResourceRegistry* registry, SceneResource* model);
    // Gives every attached model reference back to its registry.
    void release_attachments();
    // Gives back what the object holds: owned constant buffers, cached draws (through the
    // recorder), the joint mask, skin data and an owned pose. The object's storage stays.
    void release(RenderDevice* device, DrawRecorder& recorder);
    // The same for draws recorded by submit (heap commands), and the object's stream records.
    void release(RenderDevice* device);
    // Records the draws of the layer slots in `mask` that the object's keys select (see
    // RenderSubpart::build_draws); built_mask is then all ones. The object may be queued again.
    void submit(const SceneSubmit& submit, uint64_t mask);
    // The layer slots the object's pass keys (and with flag bit 2 its groups' keys) draw into.
    uint64_t pass_slots(const RenderPassTable& table) const;
};

// ---- Per-model frame outputs ----

struct PassSideRecord {
    float box[8];
    uint32_t args_offset;
    uint32_t zero[3];
};
static_assert(sizeof(PassSideRecord) == 48);

struct PassSideArray {
    int32_t capacity = 0;
    PassSideRecord* records = nullptr;
    alignas(64) std::atomic<int32_t> count{0};
};

// One pass of a model's pass table (48 bytes). The visibility jobs append to `parameter_count`
// atomically (count()); the other fields are written by the code that prepares the frame's passes.
struct RenderPassRecord {
    int32_t pass_kind = 3;  // 0 depth buckets, 1 back to front, 2 by height; others keep the draw's key
    int32_t layer_slot = kNoLayerSlot;
    int32_t parameter_first = -1;
    int32_t parameter_capacity = 0;
    int32_t parameter_count = 0;
    uint8_t flag = 0;
    uint8_t pad0[3] = {};
    uint32_t view_mask = 0;
    uint8_t sort_view = 0;  // kNoSortView or above: none
    uint8_t pad1[3] = {};
    PassSideArray* side_array = nullptr;
    uint8_t reserved[8] = {};

    std::atomic_ref<int32_t> count() { return std::atomic_ref<int32_t>(parameter_count); }
    int32_t written() const { return std::atomic_ref<int32_t>(const_cast<int32_t&>(parameter_count)).load(std::memory_order_relaxed); }
};
static_assert(sizeof(RenderPassRecord) == 48 && offsetof(RenderPassRecord, parameter_count) == 16 &&
              offsetof(RenderPassRecord, flag) == 20 && offsetof(RenderPassRecord, view_mask) == 24 &&
              offsetof(RenderPassRecord, sort_view) == 28 && offsetof(RenderPassRecord, side_array) == 32);

// Flag-word bits of a view record.
inline constexpr uint32_t kViewRebuildFirstMatrix = 1u << 0;  // first_matrix is rebuilt from `view` before use
inline constexpr uint32_t kViewComputedProjection = 1u << 3;  // the view-projection is view x projection
inline constexpr uint32_t kViewRebuilding = 1u << 30;         // a job is writing first_matrix

// One view of a pass table (448 bytes). The scene reads the fields up to and including the flag
// word; `view` and `projection` are the parameters the view records are rebuilt from.
struct PassView {
    float first_matrix[16] = {};  // the camera's world matrix; its second row widens the LOD probe
    float view_projection[16] = {};
    float camera[4] = {};
    float direction[4] = {0, 0, 1, 0};
    float far_distance = 1;
    uint32_t pad0[3] = {};
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint8_t parameters[128] = {};
    uint32_t flags = 0;
    uint8_t tail[12] = {};

    // The view-projection matrix culling uses: the stored one, or view x projection when the flag
    // word asks for it (nothing is stored back).
    void view_projection_matrix(float out[16]) const;
    // Row `row` of the first matrix, rebuilt first when the flag word asks for it. Safe for any
    // number of jobs at once: one of them stores the rebuilt matrix and clears the bit, the others
    // use their own copy meanwhile.
    void first_matrix_row(int32_t row, float out[4]);
};
static_assert(sizeof(PassView) == 448 && offsetof(PassView, view_projection) == 64 && offsetof(PassView, camera) == 128 &&
              offsetof(PassView, direction) == 144 && offsetof(PassView, far_distance) == 160 && offsetof(PassView, flags) == 432);

struct PassParameter {
    uint64_t key;
    const void* command;
};
static_assert(sizeof(PassParameter) == 16);

// A model's passes and views: one heap block of 19,552 + 16 x e bytes whose last part holds the e
// parameter vectors that the visibility jobs fill. Made by create, freed by destroy.
struct RenderPassTable {
    RenderPassRecord passes[kPassKeyCount];
    uint8_t flag;
    uint8_t pad0[15];
    PassView views[kPassTableViews];
    int32_t parameter_total;  // e
    int32_t zero;
    uint8_t pad1[8];

    // A table with every pass and view in its initial state and e cleared vectors (e >= 0); null
    // when its block cannot be had.
    static RenderPassTable* create(int32_t parameter_vectors);
    static void destroy(RenderPassTable* table);
    // The block's size for a table of e vectors.
    static constexpr size_t bytes_for(int32_t e) { return 19552 + 16 * static_cast<size_t>(e < 0 ? 0 : e); }
    size_t bytes() const { return bytes_for(parameter_total); }

    PassParameter* parameters() { return reinterpret_cast<PassParameter*>(this + 1); }
    const PassParameter* parameters() const { return reinterpret_cast<const PassParameter*>(this + 1); }
    // Pass counts and side arrays back to empty.
    void reset_frame();
    // Orders the entries the pass received by their sort keys, ascending (ties keep their order).
    void sort_pass(int32_t key);
};
static_assert(sizeof(RenderPassTable) == 19552 && offsetof(RenderPassTable, flag) == 5184 &&
              offsetof(RenderPassTable, views) == 5200 && offsetof(RenderPassTable, parameter_total) == 19536);

// Constant buffers queued for upload by the visibility jobs: one 64-byte-aligned block of
// capacity x 130 + 64 bytes: the count and the capacity, at byte 64 capacity x 128 bytes of entry
// data, then capacity handles. Made by create, freed by destroy; appends add to the count
// atomically, and the count has the line to itself apart from the capacity the appenders read.
struct alignas(64) ConstantUploadBatch {
    int32_t count;
    int32_t capacity;
    uint8_t pad[56];

    // An empty batch for `capacity` handles (0 or more).
    static ConstantUploadBatch* create(int32_t capacity);
    static void destroy(ConstantUploadBatch* batch);
    static constexpr size_t bytes_for(int32_t capacity) { return 64 + 130 * static_cast<size_t>(capacity < 0 ? 0 : capacity); }
    size_t bytes() const { return bytes_for(capacity); }
    uint8_t* entry_data() { return reinterpret_cast<uint8_t*>(this) + 64; }
    ConstantBufferHandle* handles() { return reinterpret_cast<ConstantBufferHandle*>(entry_data() + 128 * static_cast<size_t>(capacity)); }
    const ConstantBufferHandle* handles() const { return const_cast<ConstantUploadBatch*>(this)->handles(); }
    std::atomic_ref<int32_t> counter() { return std::atomic_ref<int32_t>(count); }
    // The handles queued so far (at most the capacity).
    int32_t queued() const;

    // False (the count restored) when the batch is full.
    bool push(ConstantBufferHandle handle);
    // n handles with one atomic add; those beyond the capacity are dropped (false).
    bool push_many(const ConstantBufferHandle* handles, int32_t n);
};
static_assert(sizeof(ConstantUploadBatch) == 64 && offsetof(ConstantUploadBatch, capacity) == 4);

// ---- The frame's views as culling sees them ----

struct alignas(16) CullView {
    float view_projection[16];
    uint8_t enabled;
    uint8_t pad0[3];
    int32_t plane_count;
    uint8_t pad1[8];
    float planes[8][4];
    uint8_t use_planes;
    uint8_t layer_mask;
    uint8_t pad2[30];
};
static_assert(sizeof(CullView) == 240 && offsetof(CullView, planes) == 80 && offsetof(CullView, use_planes) == 208);

struct CullingTable {
    uint8_t header[16];  // byte 1: view count, byte 2: culling active
    CullView views[31];

    uint8_t view_count() const { return header[1]; }
    bool active() const { return header[2] != 0; }
};
