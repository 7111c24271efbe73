#pragma once
// The render device: the single owner of the graphics device, its swap chain and every GPU object
// the engine creates. It holds the resource pools addressed by 16-bit handles, the six state-object
// caches, the immediate render context and a pool of deferred contexts, a lock-free ring of
// deferred jobs that run a fixed number of frames later (releases wait out the frames in flight),
// the frame counter and a running estimate of GPU memory in use.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/gpu/gpu_display.h"
#include "render/handle_pool.h"
#include "render/pixel_format.h"
#include "render/render_handles.h"
#include "render/render_state.h"
#include "render/state_object_cache.h"
#include "script/binding/name_handle.h"

namespace gpu = host::gpu;

class RenderContext;
class RenderDevice;
class VertexFormatLibraryLoader;
struct ArenaScope;

struct RenderSettings {
    uint8_t debug_layer;
    uint8_t reserved_flag;
    uint32_t texture_capacity;
    uint32_t shader_library_capacity;
    uint32_t vertex_format_library_capacity;
    uint32_t buffer_capacity;
    uint32_t constant_buffer_capacity;
    uint32_t query_capacity;
    uint32_t deferred_queue_capacity;
    uint32_t frame_latency;
    uint32_t graphics_context_count;
    uint32_t compute_context_count;
    uint32_t small_context_count;
    int32_t min_feature_level;
    int32_t max_feature_level;
    uint32_t output_index;
    uint64_t adapter_luid;
    uint8_t letterbox_16_9;

    // Fills the defaults; the constant-buffer capacity and the letterbox flag are left as they are.
    static void set_defaults(RenderSettings* settings);
};

// Used when the caller leaves the constant-buffer capacity at 0.
constexpr uint32_t kDefaultConstantBufferCapacity = 4096;

// The game window as the device sees it.
struct RenderDisplay {
    uint8_t vsync;
};

class RenderWindow {
public:
    virtual ~RenderWindow() = default;
    virtual void* native_handle() = 0;
    virtual const RenderDisplay* display() = 0;
};

struct RenderWindowDesc {
    uint32_t width;
    uint32_t height;
    uint8_t fullscreen;
};

// Internal feature-level codes, as settings compare them.
int32_t internal_feature_level(uint32_t level);

enum RenderCapsBit : uint32_t {
    kCapsDriverConcurrentCreates = 1u << 0,
    kCapsDriverCommandLists = 1u << 1,
    kCapsTypedUavLoadAdditionalFormats = 1u << 4,
    kCapsOutputMergerLogicOp = 1u << 5,
    kCapsPsSpecifiedStencilRef = 1u << 6,
    kCapsRovs = 1u << 7,
    kCapsAlways = (1u << 15) | (1u << 17),
};

struct RenderCaps {
    int32_t feature_level;
    uint32_t vendor_id;
    uint32_t device_id;
    uint32_t graphics_contexts;
    uint32_t compute_contexts;
    uint32_t small_contexts;
    uint32_t caps;
};

struct AdapterMemory {
    uint32_t words[20];  // dedicated MiB, 85 % of it, 55 % of it, then zero
};

struct RenderDeviceConfig {
    uint32_t texture_capacity;
    uint32_t shader_library_capacity;
    uint32_t vertex_format_library_capacity;
    uint32_t buffer_capacity;
    uint32_t constant_buffer_capacity;
    uint32_t deferred_queue_capacity;
    uint32_t graphics_contexts;
    uint32_t compute_contexts;
    uint32_t small_contexts;
    uint32_t query_capacity;
    uint32_t width;
    uint32_t height;
    PixelFormat back_buffer_format;
    uint32_t frame_latency;
    gpu::SwapChain* swap_chain;
    gpu::GpuDeviceContext* immediate;
    RenderCaps caps;
    AdapterMemory memory;
    uint8_t letterbox;
    uint8_t debug;
    NameHandle* adapter_description;
};

// ---- Resource entries ----

enum TextureFlag : uint32_t {
    kTextureRenderTarget = 0x1,
    kTextureShaderResource = 0x2,
    kTextureShaderResourceAlt = 0x4,
    kTexturePresentable = 0x8,
    kTextureCpuWrite = 0x10,
    kTextureCube = 0x20,
    kTextureMipChain = 0x40,
    kTextureVolume = 0x100,
    kTextureDepthStencil = 0x200,
    kTextureArray = 0x400,
    kTextureCpuRead = 0x800,
    kTextureAlias = 0x4000,
    kTextureBorrowed = 0x8000,
    kTextureUnorderedAccess = 0x10000,
    kTextureFresh = 0x20000,
    kTextureKeepInitialState = 0x40000,
    kTextureReadOnlyDepth = 0x80000,
    kTextureGenerateMips = 0x100000,
};

struct TextureEntry {
    gpu::GpuResource* resource;
    gpu::GpuShaderResourceView* shader_view;
    gpu::GpuRenderTargetView* target_view;
    gpu::GpuDepthStencilView* depth_view;
    gpu::GpuUnorderedAccessView* unordered_view;
    PixelFormat format;
    uint32_t flags;
    uint16_t width, height;
    uint16_t depth;  // depth or array size (cubes not multiplied by 6)
    uint16_t mips;
    uint16_t first_mip, first_slice;
    uint32_t multisample;
    uint32_t memory_estimate;
    uint16_t generation;
    TextureHandle parent;
    uint32_t initial_state;  // 1 shader-readable, 3 render target, 4 depth write

    void release();
};

struct TextureInfo {
    uint32_t width, height, depth, mips, array_size, format, flags, multisample;
    gpu::GpuResource* resource;
};

struct TextureCreated {
    void (*callback)(void* context, const TextureInfo& info, TextureHandle handle);
    void* context;
};

struct BufferFormatDesc {
    uint32_t kind;  // 0 none, 1 PixelFormat elements, 2 explicit stride
    PixelFormat format;
    uint32_t stride;
};

enum BufferBindFlag : uint32_t {
    kBufferVertex = 0x1,
    kBufferIndex16 = 0x2,
    kBufferIndex32 = 0x4,
    kBufferShaderResource = 0x8,
    kBufferStreamOutput = 0x10,
    kBufferUnorderedAccess = 0x20,
    kBufferStructured = 0x40,
    kBufferRaw = 0x80,
    kBufferAppend = 0x100,
    kBufferCounter = 0x200,
    kBufferIndirectArgs = 0x400,
};

struct BufferMapping {
    void* mapped;
    uint32_t map_count;
    int32_t map_kind;  // -1 none
};

struct BufferEntry {
    union {
        gpu::GpuBuffer* buffer;
        void* cpu_block;  // CPU-only buffers (bind flags 0)
    };
    gpu::GpuShaderResourceView* shader_view;
    gpu::GpuUnorderedAccessView* unordered_view;
    uint32_t size;
    uint32_t bind_flags;
    uint32_t access_flags;
    uint32_t memory_estimate;
    BufferFormatDesc format;
    BufferMapping mappings[8];
    uint16_t generation;

    static void release(BufferEntry* entry, RenderDevice* device);
};

// Heap record, 64-byte aligned: the GPU buffer (null when CPU-only), size, flags, then the shadow.
struct ConstantBufferRecord {
    gpu::GpuBuffer* buffer;
    uint32_t size;
    uint32_t flags;
    uint8_t* shadow() { return reinterpret_cast<uint8_t*>(this + 1); }
};
constexpr uint32_t kConstantBufferCallerOwned = 0x40000000u;

struct ResourceSetRecord {
    uint32_t count;
    uint16_t* handles() { return reinterpret_cast<uint16_t*>(this + 1); }
};

struct QueryEntry {
    gpu::GpuQuery* query;
    RenderContext* owner;
    uint64_t value;
    uint32_t flags;
};

// A pool of fixed-size entries behind handles, with its mutex.
template <typename Entry>
struct EntryPool {
    HandlePool pool;
    bool init(uint32_t capacity);
    void free_storage();
    Entry& at(int32_t index) const { return static_cast<Entry*>(pool.entries)[index]; }
    Entry* get(uint16_t handle) const {
        int32_t i = static_cast<int32_t>(handle) - 1;
        return handle && pool.in_use(i) ? &at(i) : nullptr;
    }
};

struct TexturePool : EntryPool<TextureEntry> {
    TextureEntry* allocate_entry(TextureHandle* out_handle);
    void release_entry(TextureEntry* entry);
    TextureHandle handle_of(const TextureEntry* entry) const {
        return TextureHandle(static_cast<uint16_t>(entry - static_cast<TextureEntry*>(pool.entries) + 1));
    }
};

// ---- Deferred jobs ----

struct DeferredJob {
    void (*callback)(DeferredJob* job, RenderDevice* device);  // frees the job
    uint32_t frame;
};

// Multi-producer, single-consumer ring. Slot sequence for turn T: 4T empty, 4T+1 being written,
// 4T+2 holding a job, 4T+3 being taken, 4T+4 after.
struct DeferredReleaseQueue {
    struct Slot {
        DeferredJob* job;
        uint32_t sequence;
    };
    uint32_t head;
    Slot* slots;
    uint32_t capacity;
    uint32_t tail;
};

// Pooled deferred contexts: up to 3 graphics (kind 4), 2 small (kind 1) and 2 compute (kind 2).
struct ContextPool {
    static constexpr uint32_t kMaxGraphics = 3, kMaxSmall = 2, kMaxCompute = 2;
    std::recursive_mutex mutex;
    struct Group {
        uint32_t count;
        uint32_t free_mask;  // bit i: context i is free
        RenderContext* contexts[3];
    };
    Group graphics{}, small{}, compute{};

    // A free context of the kind (4, 2 or 1), or null.
    RenderContext* acquire(uint16_t kind);
    void release(RenderContext* context);
};

struct RenderPass;
struct ClearValues;
class RangeAllocator;

// The process-wide render system: the device and the loaded shader library (null until loaded),
// and what the interface and render-to-texture code draw with: the main pass (the pass that draws
// to the main target, set by the frame's owner), the begin-pass options of passes into texture
// targets (null: none), the flag byte that selects the interface's state value and the global
// default block of interface passes (null: none).
struct RenderSystem {
    RenderDevice* device;
    void* shader_library;
    RenderPass* main_pass = nullptr;
    const ClearValues* texture_target_options = nullptr;
    uint8_t interface_state_flag = 0;
    const RenderStateBlock* global_default_block = nullptr;
    // The upload ring into which interface draw lists copy their vertices (null: none yet), and
    // the common 2-D block combined into every vector-graphics draw (null: none).
    struct UploadRing* upload_ring = nullptr;
    const RenderStateBlock* common_2d_block = nullptr;
    // The shared range allocator whose ranges models hold (null: none set up).
    RangeAllocator* model_ranges = nullptr;
};
extern RenderSystem g_render_system;

// Published by the render backend for interface drawing: the vertex-format id of the 20-byte
// interface vertex, and the sampler slot and sampler-state handle of the interface's second
// sampler (selected by draw-flag bits 0 and 2).
extern uint32_t g_interface_vertex_layout;
extern uint32_t g_interface_sampler_slot;
extern uint16_t g_interface_sampler;
// Set outside the vector renderer: while non-zero, graphics flagged as user graphics are not drawn.
extern uint8_t g_hide_user_graphics;

// The engine's blend description (input of get_blend_state); operations are 0-based.
struct BlendDesc {
    uint8_t write_red = 1, write_green = 1, write_blue = 1, write_alpha = 1;
    uint8_t blend_enable = 0;
    uint8_t separate_alpha = 0;
    int32_t src_color = 1, dst_color = 0, color_op = 0;
    int32_t src_alpha = 1, dst_alpha = 0, alpha_op = 0;
    float blend_factor[4] = {0, 0, 0, 0};
    uint32_t sample_mask = 0;  // 0: all samples
    uint8_t alpha_to_coverage = 0;
};

struct SamplerDesc {
    int32_t min_filter;  // 1 point, 2 linear, 3 anisotropic
    int32_t mag_filter;
    int32_t mip_filter;  // 0 none, 1 point, 2+ linear
    int32_t address_u, address_v, address_w;  // 0-based
    uint8_t max_anisotropy;
    uint8_t min_lod;
    uint8_t max_lod;  // 255 unlimited
    float mip_lod_bias;
    float border_color[4];
    int32_t comparison;  // 0 none, else comparison function - 1
};

// Caps the anisotropy of new samplers when non-zero.
extern uint32_t g_max_anisotropy;
// The maximum LOD a sampler gets for "unlimited".
constexpr float kUnlimitedMaxLod = gpu::kFloat32Max;

// Values of the six caches.
struct BlendKeyValue {
    gpu::GpuBlendState* state;
    uint32_t sample_mask;
    float blend_factor[4];
    uint32_t ready;
};
struct BlendObjectValue {
    gpu::GpuBlendState* state;
    uint32_t ready;
};
struct SamplerValue {
    gpu::GpuSamplerState* state;
    uint32_t ready;
};
struct DepthStencilKeyValue {
    uint32_t stencil_ref;
    float bounds_min;
    float bounds_max;
    gpu::GpuDepthStencilState* state;
    uint32_t ready;
};
struct DepthStencilObjectValue {
    gpu::GpuDepthStencilState* state;
    uint32_t ready;
};
struct RasterizerValue {
    gpu::GpuRasterizerState* variants[4];  // indexed by 2 x multisample + scissor
    uint32_t ready;
};

// Level-1 keys: the device description followed by the values set at bind time.
struct BlendKey {
    gpu::BlendDesc desc;
    float blend_factor[4];
    uint32_t sample_mask;
};
static_assert(sizeof(BlendKey) == 284);

struct DepthStencilKey {
    gpu::DepthStencilDesc desc;
    uint32_t stencil_ref;
    float bounds_min;
    float bounds_max;
};
static_assert(sizeof(DepthStencilKey) == 64);

// Scratch record of a render-state block of the device: {a zero word, the combined default block}.
struct DefaultStateRecord {
    uint64_t zero;
    RenderStateBlock* combined;
};

// Letterbox thresholds: a window of aspect at or below the first gets bars above and below, at or
// above the second bars left and right.
constexpr float kLetterboxTallAspect = 1.75f;
constexpr float kLetterboxWideAspect = 1.8125f;

class RenderDevice {
public:
    static RenderDevice* create(RenderWindow* window, const RenderWindowDesc& window_desc, const RenderSettings& settings);
    RenderDevice(gpu::GpuDevice* device, const RenderDeviceConfig& config);
    ~RenderDevice();
    // Destroys a device made by create().
    static void destroy(RenderDevice* device);

    void present(RenderWindow* window, const uint32_t* sync_interval);

    // Extension of vertex-format library files.
    static constexpr const char* kVertexFormatLibraryExtension = ".vfl";
    // Starts loading "<name>.vfl" (the name cut to 261 characters) through the loader.
    bool load_vertex_format_library_file(const char* name, ArenaScope* arena, VertexFormatLibraryLoader* loader);

    // Queues a job for its frame; any thread. False when the ring was full: the job then waits in
    // an overflow list that run_deferred also drains, so no release is lost.
    bool enqueue_deferred(DeferredJob* job);
    // Runs the jobs whose frame has come (presenting thread only); true when none is left waiting.
    bool run_deferred();
    void defer_free(void* block, host::RefCounted* second);
    // Queues the release of up to 8 objects for frame counter + latency + 1.
    void defer_release(host::RefCounted* const* objects, uint32_t count);

    TextureHandle create_texture(const FixedName128& name, uint32_t flags, uint32_t width, uint32_t height,
                                 uint32_t depth_or_array, uint32_t mips, PixelFormat format, const void* data,
                                 TextureHandle existing, const TextureCreated* on_created);
    TextureHandle create_texture_alias(const FixedName128& name, TextureHandle parent, uint32_t array_slice,
                                       uint32_t first_mip, uint32_t flags, uint32_t width, uint32_t height,
                                       uint32_t mips, PixelFormat format, TextureHandle existing);
    // out_result (optional) receives the loader's result: kOk, or why the file was refused.
    TextureHandle create_texture_from_dds(const FixedName128& name, const void* bytes, size_t size, TextureHandle existing,
                                          host::HResult* out_result = nullptr);
    TextureInfo texture_info(TextureHandle handle) const;
    // The program reference of the loaded shader library's technique whose name hash is given
    // (library_name_hash), 0 when there is no library or no such technique.
    uint32_t find_program(uint32_t name_hash) const;
    void destroy_texture(TextureHandle handle);

    BufferHandle create_buffer(const FixedName128& name, const void* data, uint32_t size, uint32_t bind_flags,
                               uint32_t access_flags, const BufferFormatDesc& format, BufferHandle existing);
    void destroy_buffer(BufferHandle handle);
    ConstantBufferHandle create_constant_buffer(const FixedName128& name, const void* data, uint32_t size, uint32_t flags,
                                                ConstantBufferHandle existing);
    void destroy_constant_buffer(ConstantBufferHandle handle);
    ResourceSetHandle create_resource_set(uint32_t count, uint32_t source_count, const uint16_t* source_handles,
                                          ResourceSetHandle existing);
    void destroy_resource_set(ResourceSetHandle handle);

    uint32_t get_blend_state(const BlendDesc& desc);
    // The level-1 value (null when the cache is full) and its index.
    DepthStencilKeyValue* get_depth_stencil_state(const DepthStencilKey& key, int32_t* out_index);
    uint32_t get_sampler_state(const SamplerDesc& desc);

    TextureEntry* texture(TextureHandle h) const { return textures.get(h.value); }
    BufferEntry* buffer(BufferHandle h) const { return buffers.get(h.value); }
    ConstantBufferRecord* constant_buffer(ConstantBufferHandle h) const {
        return constant_buffers.valid(h.value) ? static_cast<ConstantBufferRecord*>(constant_buffers.slot(h.value)) : nullptr;
    }
    ResourceSetRecord* resource_set(ResourceSetHandle h) const {
        return resource_sets.valid(h.value) ? static_cast<ResourceSetRecord*>(resource_sets.slot(h.value)) : nullptr;
    }
    int64_t gpu_memory() const { return gpu_memory_.load(); }
    void add_gpu_memory(int64_t bytes) { gpu_memory_.fetch_add(bytes); }
    uint32_t frame() const { return frame_counter; }
    uint32_t release_frame() const { return frame_counter + frame_latency + 1; }

    // Members, in the order of the device record.
    gpu::GpuDevice* device;
    uint32_t frame_latency;
    uint32_t context_count;
    RenderContext* immediate;
    RenderStateBlock* default_block;
    DefaultStateRecord* default_state;
    uint32_t width, height;
    TexturePool textures;
    EntryPool<void*> shader_libraries;
    EntryPool<void*> vertex_format_libraries;
    EntryPool<BufferEntry> buffers;
    EntryPool<QueryEntry> queries;
    gpu::SwapChain* swap_chain;
    TextureEntry* back_buffer;
    TextureHandle parity_textures[2];
    uint8_t back_buffer_handed_out;
    RenderCaps caps;
    uint32_t frame_counter;
    StateObjectCache blend_keys, blend_objects, samplers, depth_stencil_keys, depth_stencil_objects, rasterizers;
    ContextPool* context_pool;
    DeferredReleaseQueue deferred;
    AdapterMemory adapter_memory;
    PointerHandleTable constant_buffers;
    PointerHandleTable resource_sets;
    NameHandle* adapter_description;

private:
    std::atomic<int64_t> gpu_memory_{0};
    // Jobs offered while the ring is full wait here instead of being lost.
    std::mutex overflow_mutex_;
    std::vector<DeferredJob*> overflow_;
};

// Bytes of GPU memory a texture is estimated to take.
uint32_t texture_memory_size(uint32_t width, uint32_t height, uint32_t depth, uint32_t mips, uint32_t bits_per_pixel,
                             bool gpu_written);

// A new engine-heap block of new_size bytes with the first min(old, new) bytes of old; null for 0.
void* heap_copy_resize(void* context, const void* old_block, size_t old_size, size_t new_size);
