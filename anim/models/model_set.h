#pragma once
// The instanced model set: one scene population of model instances drawn in large numbers. An
// instance is assembled from up to six parts, one per part kind (0 the base part chosen by name,
// 1 to 5 drawn at random), in two part groups. The set-up lists the parts; a rebuild places the
// instances of a blob into the 48-cell grids of their parts; the baked clip data animates kinds 1
// to 5; every frame the instance jobs advance the clips and the part jobs write the per-instance
// GPU records of each part's levels of detail, which the draw turns into instanced draws.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "anim/models/baked_clips.h"
#include "render/constant_blocks.h"
#include "render/file_read_contract.h"
#include "render/upload_ring.h"
#include "script/binding/name_handle.h"
#include "script/binding/registries.h"

class JobSystem;
struct JobRecord;
struct JobWaitHandle;
struct Pose;
struct InstanceRecord;

constexpr int32_t kModelGroups = 2;
constexpr int32_t kModelKinds = 6;
constexpr int32_t kModelCells = 48;  // 3 height bands x 16 sectors
constexpr int32_t kModelLods = 5;
constexpr int32_t kModelTextureSlots = 4;
constexpr int32_t kBatchTextureCapacity = 256;
constexpr int32_t kBatchLimit = 4;  // 5 slots in the set, grow step 0
constexpr int32_t kBindJointLimit = 71;
constexpr int32_t kInstanceJobCount = 5;
constexpr int32_t kInstanceBufferElementSize = 0x800000;
constexpr int32_t kInstanceBufferElements = 2;
constexpr int32_t kInitialLevel = 95;
constexpr int32_t kDrawCommandCapacity = 512;
// The most instances a set places: more than one frame's half of the instance buffer can hold.
constexpr int32_t kMaxModelInstances = 1 << 18;

// One sub-mesh of a model: its level of detail, box, bindings and draw arguments. Bindings are
// the vertex streams, then the index buffer when the mesh is indexed (binding_count 0: the
// non-zero entries of the first two).
struct ModelSubMesh {
    int32_t lod;
    float box_min[4];
    float box_max[4];
    uint16_t buffers[16];
    int16_t code;
    int32_t draw_args[4];
    int32_t draw_kind;  // 0 not indexed, 1 indexed
    int32_t binding_count = 0;
    uint8_t strides[16] = {};
    uint32_t offsets[16] = {};
    uint8_t stream_count = 0;
    uint8_t index_32bit = 0;
};

// A loaded model resource as the set reads it: its skeleton, its named joint matrices and its
// sub-mesh table. state 3 is loaded.
struct ModelData {
    int32_t state = 3;
    Pose* skeleton = nullptr;
    std::vector<std::pair<std::string, std::vector<float>>> named_matrices;  // 16 floats each
    std::vector<ModelSubMesh> sub_meshes;
};

// Where the set finds its models and textures by name.
class ModelSetResources {
public:
    virtual ~ModelSetResources() = default;
    // The model of that name with one reference, or null.
    virtual ModelData* acquire_model(const char* name) = 0;
    virtual void release_model(ModelData* model) = 0;
    // A texture id (> 0) with one reference; the same name gives the same id. 0 when it cannot be had.
    virtual int32_t acquire_texture(const char* name) = 0;
    virtual void release_texture(int32_t texture) = 0;
    virtual bool texture_loaded(int32_t texture) = 0;
    // Polls a model that is not loaded yet; true once it is (state 3).
    virtual bool model_ready(ModelData* model) { return model && model->state == 3; }
    // The device texture behind a texture id, 0 when none.
    virtual uint16_t texture_handle(int32_t texture) {
        (void)texture;
        return 0;
    }
    // The texture's size, mip count and pixel format; zeros when unknown.
    virtual void texture_desc(int32_t texture, int32_t* width, int32_t* height, int32_t* mips, int32_t* format) {
        (void)texture;
        *width = *height = *mips = *format = 0;
    }
};

// The array texture of one batch slot: one layer per texture, the first texture's size and
// format with the mip levels the quality skips dropped, and the copies that fill it.
struct TextureArrayPlan {
    static constexpr uint32_t kFlags = 0x10000442u;
    uint32_t flags = 0;
    int32_t width = 0, height = 0, layers = 0, mips = 0, format = 0;
    struct Copy {
        int32_t texture;
        int32_t source_subresource;
        int32_t target_subresource;
    };
    std::vector<Copy> copies;
};
// Mip levels skipped: 3 for quality 0, 2 for 1, 1 for 2, 0 for 3 and above.
int32_t texture_mip_skip(int32_t quality);
// The plan of a slot list (empty list: no array, flags 0).
TextureArrayPlan plan_texture_array(const std::vector<int32_t>& textures, ModelSetResources* resources, int32_t mip_skip);

// One entry of a kind list of the set-up, as the script table reader produces it.
struct ModelEntryDesc {
    std::string name;
    int32_t texture_width = 256;
    int32_t texture_height = 256;
    int32_t groups = 3;  // bit 0 group 0, bit 1 group 1
    std::string model_name;
    std::vector<std::string> texture_names[kModelTextureSlots];
    std::vector<std::string> variant_names;  // kind 0
    std::vector<int32_t> choices;            // kinds 1 and 2
    bool flag = false;                       // kinds 1 and 2
    int32_t variant_count_a = 0, variant_count_b = 0;
    std::vector<int32_t> pairing;  // kind 1
};
struct ModelSetDesc {
    std::vector<ModelEntryDesc> kinds[kModelKinds];
};
// The texture batch an entry of kind k draws in: its library entry and texture size.
int32_t model_batch_key(int32_t kind, const ModelEntryDesc& entry);
// The distinct texture batches the parts of a description draw in, counted up to one past
// kBatchLimit (a set is made only from a description within it).
int32_t model_set_batch_count(const ModelSetDesc& desc);

struct ModelKindInfo {
    int32_t part_count = 0;
    std::vector<int32_t> entry_ordinals;
    std::unordered_map<std::string, int32_t> name_index;  // kind 0: entry name -> position
    std::vector<std::vector<std::string>> variant_names;  // kind 0: per entry
    std::vector<std::vector<int32_t>> choices_a, choices_b;
    std::vector<uint8_t> part_flags;
};

struct ModelSetInstance {
    float clock;
    int32_t reserved0;
    int32_t reserved1;
    int32_t record_index;
    int16_t clip_start, clip_end, frame, next_frame;
    int32_t reserved2;
    uint8_t reserved3;
    int32_t event_cursor[2];
    int32_t event_range[2];
    int32_t serial;
    float unit_value;
    NameHandle* clip_name;
    int32_t clip_id;
    float delay, delay_remaining;
    int32_t alt_clips;
};

// What an instance's GPU records take from it each frame (its shown frames and clock), written by
// the instance kernel into a dense array beside the instances: the record writers read these 8
// bytes instead of the instance's lines, which then stay with the thread that advances them.
struct ModelShownState {
    int16_t frame, next_frame;
    float clock;
};
static_assert(sizeof(ModelShownState) == 8);

struct PlaybackRecord {
    ModelSetInstance* instance;
    const BakedClipEntry* clip;
    uint8_t pending;
};
static_assert(sizeof(PlaybackRecord) == 24);

struct ModelCellEntry {
    ModelSetInstance* instance;
    float part_value;
    float phase;
    float zero;
    uint8_t variant[4];
    uint8_t colour_slot;
};

struct ModelCell {
    alignas(16) float bounds_min[4];
    float bounds_max[4];
    std::vector<ModelCellEntry> entries;
};

struct ModelDrawItem {
    int32_t program_id;
    uint16_t buffers[16];
    uint8_t buffer_strides[16];
    uint32_t buffer_offsets[16];
    int32_t buffer_count;
    uint8_t stream_count;
    uint8_t index_32bit;
    int16_t sub_mesh_code;
    uint8_t flag;
    int32_t draw_args[4];
    int32_t draw_kind;
};

struct ModelLodRecord {
    std::vector<ModelDrawItem> items;
    float bounds_min[4];
    float bounds_max[4];
    int32_t instance_count;
    uint16_t bindings[16];
    uint8_t binding_flags[16];
    int32_t binding_offsets[16];  // [0]: byte offset of the LOD's records in the instance buffer
    int32_t binding_count;
};

// The part jobs' view of the frame: the camera and the LOD distances. A null block puts every
// instance in LOD 0.
struct ModelFrameBlock {
    float camera[4];
    float lod_distances[4];  // an instance beyond distance k is drawn at LOD k + 1 or coarser
};

// The per-instance record the part jobs write for the draw: 48 bytes.
struct ModelInstanceGpu {
    float position[3];
    uint32_t packed_value;
    int16_t frame, next_frame;
    uint8_t variant[4];
    uint8_t colour_slot;
    uint8_t reserved[3];
    float part_value;
    float phase;
    float tint_scale;
    float reserved2[2];
};
static_assert(sizeof(ModelInstanceGpu) == 48);

// The instance buffer: two elements of 0x800000 bytes used alternately; writers reserve byte
// ranges of the current element by atomic fetch-add.
struct ModelInstanceBuffer {
    std::unique_ptr<unsigned char[]> storage;  // without a device
    unsigned char* base = nullptr;              // the current element's first byte while mapped
    int32_t element_size = kInstanceBufferElementSize;
    int32_t element_count = kInstanceBufferElements;
    int32_t stride = kInstanceBufferElementSize;
    int64_t write_base = 0;
    int32_t frame_counter = 0;
    std::atomic<int64_t> used{0};
    uint16_t bind_handle = 1;
    bool mapped = false;

    unsigned char* window() { return base; }
};

struct ModelTextureBatch {
    int32_t key;
    std::vector<int32_t> textures[kModelTextureSlots];  // at most 256 each
    int32_t library_index;
    TextureArrayPlan arrays[kModelTextureSlots];  // built by the first job preparation
    // On the device: the array textures, their resource set and the block that binds it.
    uint16_t array_texture[kModelTextureSlots] = {};
    ResourceSetBinding resource_binding{nullptr, nullptr, kNoResourceSet, 0};
    RenderStateBlock* batch_state = nullptr;
};

struct ModelPart {
    std::vector<int32_t> pairing;
    std::vector<int32_t> texture_indices[kModelTextureSlots];
    bool is_kind_1 = false;
    uint8_t hidden = 0;
    int32_t kind = 0;
    int32_t instance_count = 0;
    int32_t variant_count_a = -1, variant_count_b = -1;
    const ModelFrameBlock* frame_block = nullptr;
    ModelCell cells[kModelCells];
    int32_t program_id = 0;
    int32_t lod_slots = 6;
    ModelData* model = nullptr;
    int32_t batch = -1;
    ModelLodRecord lods[kModelLods];
    int32_t library_index = -1;
    bool released = false;

    // The LOD records from the model's sub-meshes: L levels counted in table order (at most 5),
    // empty levels copying the previous one; counts 0, the instance buffer as binding 0.
    void build_lod_records(uint16_t instance_bind_handle);
};

// A piece of a part's frame work: a range of its cells. The part jobs of a frame on the workers
// run in pieces so that no one large part bounds the frame: every piece first takes the LOD of
// its entries and counts them, the last piece of a part to count reserves the part's records
// and gives every piece its place, then the pieces write. A part's records per LOD stay in one
// range in cell order, as a whole-part job writes them.
struct alignas(64) ModelPartPiece {  // a line each: pieces are counted by different threads
    const ModelPart* part;
    int32_t part_index;  // into the frame's part progress
    int32_t cell_begin, cell_end;
    int32_t entry_begin;  // of the part's entries in cell order
    uint32_t write_taken;  // the last frame whose write a runner took (atomically; 0 none)
    int32_t counts[kModelLods];
    int64_t offsets[kModelLods];  // byte offsets in the current element where the piece writes
};

// A part's frame state lasts from one plan of its pieces to the next, so that the frame's start
// does not write it (its line was last written by a runner on another processor).
struct alignas(64) ModelPartProgress {
    std::atomic<uint64_t> counted{0};     // pieces counted since the plan: a frame's last one is a multiple of the count
    std::atomic<uint32_t> ready_frame{0};  // the last frame whose pieces' places are set
    int32_t first_piece = 0, piece_count = 0;
    bool write = false;           // records reserved: the pieces write (set before ready_frame)
    std::vector<uint8_t> lod_of_entry;  // kModelLods: not drawn
};

struct ModelPartList {
    std::vector<ModelPart*> parts;
    int32_t kind = 0;
};

// One draw the set records: the part, its LOD, the item and the instances to draw.
struct ModelDrawCommand {
    const ModelPart* part;
    int32_t lod;
    const ModelDrawItem* item;
    int32_t instance_count;
    int32_t first_offset;
};

struct InstancedModelSetConfig {
    ModelSetResources* resources = nullptr;
    JobSystem* jobs = nullptr;
    // With a device the set keeps its instance buffer, texture arrays, colour block and clip
    // buffer on it and draws through the global shader library; without one they stay in memory.
    RenderDevice* device = nullptr;
    // The loader the set reads its two data files through (none: they are handed in).
    FileReadService* files = nullptr;
    std::string name;
    int32_t quality = 3;
    bool variants_enabled = false;
    int32_t random_seed = 0;  // 0: from the performance counter
    bool no_instance_file = false;
};

class InstancedModelSet {
public:
    static constexpr float kRingRadius = 10.0f;
    static constexpr float kRingHeight = 2.0f;

    InstancedModelSet(const InstancedModelSetConfig& config, const ModelSetDesc& desc);
    // The paths the set reads its data files from.
    static std::string instance_file_path(const std::string& set_name);
    static constexpr const char* kAnimationFilePath = "models/crowd/animation.bin";
    ~InstancedModelSet();
    InstancedModelSet(const InstancedModelSet&) = delete;
    InstancedModelSet& operator=(const InstancedModelSet&) = delete;

    // Gives the bytes of the two data files (the caller keeps them until finish_loading is true).
    void set_instance_file(const unsigned char* data, int64_t size, bool complete);
    void set_animation_file(const unsigned char* data, int64_t size, bool complete);
    // True once both files and every model and texture are loaded; the first true rebuilds from
    // the instance file.
    bool finish_loading();
    // Places the instances of a blob {int32 count, 60-byte records} (null: the own instance file).
    bool rebuild(const unsigned char* blob, int64_t blob_size, bool kind0_only);
    void assign_clips(const std::vector<std::string>& list_a, const std::vector<std::string>& list_b, bool restart);
    // Runs the frame's jobs: the instance jobs advance by dt seconds, then the part jobs write the
    // instance buffer. With a job system the part jobs are left running under frame_jobs.
    void run_frame_jobs(float dt);
    // The same kernels over the same records in a plain loop on this thread.
    void run_frame_jobs_inline(float dt);
    void wait_frame_jobs();
    // Waits for the frame's jobs, then records one draw per draw item of every non-empty LOD.
    void draw(std::vector<ModelDrawCommand>& commands);
    // The same on the device: the commands are recorded into a command list and run in `pass`
    // (null: the context's current targets) on the context. The frame's scene-constants block and
    // depth-state block (either may be null) come first in every draw's state, so they win over
    // the set's own blocks. Returns the draws run.
    int32_t draw(RenderContext& ctx, const RenderPass* pass, const RenderStateBlock* scene_block = nullptr,
                 const RenderStateBlock* depth_block = nullptr);
    void release_gpu();

    void set_level(int32_t value) { level = value < 0 ? 0 : value > 100 ? 100 : value; }
    void set_level_capped(int32_t value, int32_t tier);
    void set_kind1_hidden(bool hidden);
    void set_frame_block(const ModelFrameBlock* block) { frame_block = block; }

    static BakedClipEvent const* find_next(int32_t target_clip_id, const ModelSetInstance* instance, const BakedClipTables& tables,
                                      float time_offset);
    static void bind_clip(const BakedClipEvent* event, const BakedClipEntry* clip, ModelSetInstance* instance, int32_t clip_id,
                          const BakedClipTables& tables);

    // Members read by tests, the script class and the kernels.
    float scaled_value = 0.0f;
    float scale = 1.0f;
    bool jobs_prepared = false;
    int32_t random_state = 0;
    ModelKindInfo kind_info[kModelGroups][kModelKinds];
    int32_t reserved_word = 0;
    bool no_instance_file = false;
    bool visible = true;
    alignas(16) float tint[4] = {1, 1, 1, 1};
    ModelPartList part_lists[kModelGroups][kModelKinds];
    bool loaded = false;
    const ModelFrameBlock* frame_block = nullptr;
    ModelInstanceBuffer instance_buffer;
    bool variants_enabled = false;
    int32_t quality = 3;
    std::vector<ModelTextureBatch> batches;
    float colour_table[128][4] = {};
    bool colour_table_dirty = false;
    BakedClipTables clips;
    BakedClips baked;
    bool clip_buffer_built = false;
    alignas(16) float reference_points[kModelCells][4];
    std::vector<ModelSetInstance> instances;
    std::vector<float> instance_positions;  // 4 floats each
    std::vector<uint32_t> packed_instance_values;
    std::vector<PlaybackRecord> playback;
    int32_t level = kInitialLevel;
    int32_t script_value = -1;
    int32_t instance_serial = 0;
    int32_t max_instances_per_part = 0;
    bool has_instances = false;
    float frame_step = 0.0f;  // the instance jobs' step in seconds
    std::vector<std::string> reports;  // what was dropped or left out, in order

    JobRecord* instance_jobs = nullptr;
    JobRecord* part_jobs = nullptr;
    int32_t part_job_count = 0;
    JobWaitHandle* frame_jobs = nullptr;
    // Up to kPartJobBins runners, one submission each so that every worker starts at once. Each
    // runner first advances its own range of the instances (the same range every frame, so that
    // their lines stay in one processor's cache), then takes the part pieces' counts by a cursor,
    // then writes the pieces it counted and any left; a runner done early takes the instance
    // chunks and pieces of one that was preempted, so it only holds the frame up by so much.
    static constexpr int32_t kPartJobBins = 4;
    JobRecord* part_bins[kPartJobBins] = {};
    int32_t part_bin_counts[kPartJobBins] = {};
    int32_t part_bin_count = 0;
    // The cursors lie on a line of their own: every runner writes them once per piece it takes,
    // and the members around them (the pieces, the progress records) are read by every runner
    // for every piece.
    alignas(64) std::atomic<int32_t> part_cursor{0};    // over the pieces' counts
    uint32_t frame_serial = 0;                           // the frame the runners run (never 0)
    std::atomic<int32_t> write_cursor{0};                // over the pieces whose writes are left
    std::atomic<int32_t> instance_chunks_done{0};        // the part writes start once all are done
    // Each runner's range of instances in kInstanceChunks chunks, taken by the runner's own
    // cursor (a line each: the owner takes every chunk, others only once it is late). Chunk k
    // covers instances [instance_bounds[k], instance_bounds[k + 1]); the bounds fall where the
    // instance and shown-state arrays start a cache line, so no line is written by two runners.
    static constexpr int32_t kInstanceChunks = 4;
    struct alignas(64) ChunkCursor {
        std::atomic<int32_t> next{0};
    };
    ChunkCursor chunk_cursors[kPartJobBins];
    int32_t instance_bounds[kPartJobBins * kInstanceChunks + 1] = {};
    // Runners of the frame still running: the last one out wakes the thread that waits for the
    // frame, which sleeps meanwhile rather than spin on a processor the runners need.
    alignas(64) std::atomic<int32_t> runners_left{0};
    alignas(64) JobWaitHandle* bin_jobs[kPartJobBins] = {};
    // The shown state of every instance, by its index in `instances` (the storage holds a line
    // more, so that the array starts where the runners' bounds need it).
    std::vector<ModelShownState> shown_storage;
    ModelShownState* shown_states = nullptr;
    // Starts a frame of the runners (its step, the mapped buffer, the plan and the cursors); false
    // when the set has no runners. The runners are then dispatched, one each.
    bool begin_runner_frame(float dt);
    // Sets the shown-state array and the runners' instance bounds for the current instances.
    void plan_instance_ranges();
    // The runners' part work of the frame: pieces of about piece_entries entries (whole cells),
    // in the order of the part jobs; the part cursor runs over their counts, the write cursor
    // over the writes their counters left.
    static constexpr int32_t kPieceEntries = 2048;
    int32_t piece_entries = kPieceEntries;
    int32_t planned_piece_entries = 0;  // of the current plan; 0: none (the parts changed)
    std::vector<ModelPartPiece> part_pieces;
    // Whether every instance's serial is its index in `instances` (as a rebuild places them), so
    // that the pieces' counts take the serial from the entry's instance pointer and leave the
    // instances' lines, which the instance jobs write at the same time, to those jobs.
    bool serials_are_indices = false;
    std::unique_ptr<ModelPartProgress[]> part_progress;
    int32_t part_progress_count = 0;
    // Splits the part jobs' parts into pieces (before the runners start), unless the parts and the
    // piece size are those of the last plan.
    void plan_part_pieces();

    // Builds the per-joint bind block of the animated parts' models (null when none).
    unsigned char* collect_bind_matrices();
    void prepare_jobs(const unsigned char* bind_matrices);
    // The part jobs' level filter: whether an entry of a kind 1-5 part is drawn at `level`.
    static bool kept_at_level(int32_t serial, int32_t level) {
        const uint32_t h = static_cast<uint32_t>(serial) * 2654435761u;
        return static_cast<int32_t>((h >> 16) % 100) < level;
    }

    // Device side (without a device these do nothing).
    static constexpr const char* kLibraryEntryNames[2] = {"crowd_base", "crowd_animated"};
    static constexpr const char* kProgramNames[2] = {"crowd_animated_program", "crowd_base_program"};
    static constexpr const char* kColourBlockName = "CrowdColours";
    static constexpr const char* kTextureGroupName = "CrowdTextures";
    static constexpr const char* kTextureSlotNames[kModelTextureSlots] = {"colour_array", "detail_array", "normal_array",
                                                                          "gloss_array"};
    static constexpr const char* kClipGroupName = "CrowdClips";
    static constexpr const char* kClipSlotName = "clip_frames";
    static constexpr const char* kInstanceBufferName = "crowd instances";
    RenderDevice* device = nullptr;
    int32_t library_index[2] = {-1, -1};
    const RenderStateBlock* library_state[2] = {};
    int32_t program_ids[2] = {};
    NamedBuffer gpu_instances;
    ConstantBlock colour_block{};
    RenderStateBlock* colour_state = nullptr;
    uint16_t clip_buffer = 0;  // the baked clip buffer as a resource slot; 0 until built
    ResourceSetBinding clip_binding{nullptr, nullptr, kNoResourceSet, 0};
    RenderStateBlock* animation_state = nullptr;
    int32_t baked_element_count = 0;

private:
    void init_gpu();
    void build_texture_arrays_gpu();
    void create_clip_buffer();
    void release_gpu_objects();
    // Maps the instance buffer's current element (or points at the memory one).
    void map_instance_buffer();
    // After the draw: the next frame writes the other element.
    void finish_instance_frame();
    bool poll_files();
    void setup(const ModelSetDesc& desc);
    void add_to_cell(ModelSetInstance* instance, const float* position, int32_t group, int32_t kind, int32_t part_index,
                     int32_t band, int32_t sector, float part_value, const uint8_t* variant, uint8_t colour_slot);
    void report(std::string text);
    void free_jobs();

    // The steps of a rebuild: empty every cell, size the instance arrays, then place each record's
    // instance and its parts.
    struct PartPlace {
        ModelSetInstance* instance;
        const float* position;
        int32_t group, band, sector;
        uint8_t colour_slot;
    };
    // The choices one instance's parts share: kind 1's choice, kind 2's, and whether kinds 4 and 5
    // are placed.
    struct PartChoices {
        int32_t first = 0, second = 0;
        bool kind4 = false, kind5 = false;
    };
    void clear_part_cells();
    // The count the arrays have room for (0 above the limit or without memory), the arrays emptied.
    int32_t reserve_instances(int32_t n);
    void place_instance(const InstanceRecord& rec, int32_t index, bool supplied, bool kind0_only, const NameHandle* none);
    // The record's colour into its slot of the colour table; returns the slot.
    uint8_t take_record_colour(const InstanceRecord& rec);
    // The facing direction and a group-ranged draw packed into the instance's GPU value.
    uint32_t pack_instance_value(const InstanceRecord& rec, int32_t group);
    int32_t nearest_reference_cell(const float* pos) const;
    void place_parts(const PartPlace& at, const InstanceRecord& rec, bool kind0_only, const NameHandle* none);
    // Kind 0: the part named by the record's first text, its variant by the second.
    void place_named_part(const PartPlace& at, const InstanceRecord& rec, const NameHandle* none);
    // Kind 1: a drawn pair of variants; kind 2: a drawn choice; kind 3: kind 1's choice with kind 2's
    // textures; the others: a drawn texture.
    void place_paired_part(const PartPlace& at, const InstanceRecord& rec, const ModelKindInfo& info, const ModelPart* part,
                           int32_t y, PartChoices& choices);
    void place_chosen_part(const PartPlace& at, const InstanceRecord& rec, const ModelKindInfo& info, const ModelPart* part,
                           int32_t y, PartChoices& choices);
    void place_matching_part(const PartPlace& at, const InstanceRecord& rec, const std::vector<ModelPart*>& parts,
                             const PartChoices& choices);
    void place_textured_part(const PartPlace& at, const InstanceRecord& rec, int32_t kind, const ModelPart* part, int32_t y);

    ModelSetResources* resources_;
    JobSystem* jobs_;
    FileReadService* files_ = nullptr;
    FileReadRequest instance_read_{};
    FileReadRequest animation_read_{};
    bool instance_reading_ = false, animation_reading_ = false;
    const unsigned char* instance_file_ = nullptr;
    int64_t instance_file_size_ = 0;
    bool instance_file_complete_ = false;
    const unsigned char* animation_file_ = nullptr;
    int64_t animation_file_size_ = 0;
    bool animation_file_complete_ = false;
    std::vector<const ModelPart*> job_parts_;  // the part of each part job, in job order
};

// Job types of the module, the instance job type first.
extern const JobTypeDescriptor kModelInstanceJobType;
extern const JobTypeDescriptor kModelPartJobType;

// The set's quaternion of three rotation angles (x, y, z): q = qy qx qz.
void quat_from_euler_simd(float* out, const float* angles);
