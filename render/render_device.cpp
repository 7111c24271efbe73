/*
 * Builds, runs and tears down the render device. create makes the swap chain, GPU device and
 * immediate context, gathers capabilities into a config and hands it to the constructor, which
 * fills the pools, caches, contexts, parity textures and default render state. Objects whose
 * release must wait go through a queue: defer_free and defer_release stamp a job with a frame, and
 * run_deferred calls it once frame_counter gets there. present advances that counter after
 * finishing the immediate frame, and the destructor keeps raising it until the queue is empty.
 */
#include "render/render_device.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <thread>
#include <utility>

#include "host/os/utf16.h"
#include "render/dds_loader.h"
#include "render/render_context.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

RenderSystem g_render_system = {nullptr, nullptr};
uint32_t g_interface_vertex_layout = 0;
uint32_t g_interface_sampler_slot = 1;
uint16_t g_interface_sampler = 0;
uint8_t g_hide_user_graphics = 0;
uint32_t g_max_anisotropy = 0;

namespace {

using host::HResult;

void release_object(host::RefCounted* object) {
    if (object) object->release();
}

template <typename T>
void release_slot(T*& slot) {
    if (slot) {
        slot->release();
        slot = nullptr;
    }
}

uint32_t current_thread_ordinal() {
    return static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

// ---- Deferred jobs ----

struct ReleaseViewsJob {
    // Must stay the first member: the queue stores DeferredJob pointers and the callbacks cast
    // them back to the full record.
    DeferredJob base;
    uint32_t count;
    host::RefCounted* objects[8];
};

struct ReleaseMemoryJob {
    DeferredJob base;
    void* block;
    host::RefCounted* second;
};

void run_release_views(DeferredJob* job, RenderDevice*) {
    auto* j = reinterpret_cast<ReleaseViewsJob*>(job);
    for (uint32_t i = 0; i < j->count; ++i) release_object(j->objects[i]);
    engine_heap().free(j);
}

void run_release_memory(DeferredJob* job, RenderDevice*) {
    auto* j = reinterpret_cast<ReleaseMemoryJob*>(job);
    engine_heap().free(j->block);
    release_object(j->second);
    engine_heap().free(j);
}

// Engine-heap construction of the device's owned records.
template <typename T, typename... Args>
T* heap_construct(Args&&... args) {
    void* memory = engine_heap().allocate(sizeof(T), alignof(T) > 16 ? alignof(T) : 16);
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T>
void heap_destroy(T* object) {
    if (!object) return;
    object->~T();
    engine_heap().free(object);
}

// frame is the earliest frame_counter value at which the callback may run. The record starts
// zeroed, so a field left unset reads as null or 0.
template <typename Job>
Job* new_job(void (*callback)(DeferredJob*, RenderDevice*), uint32_t frame) {
    auto* job = static_cast<Job*>(engine_heap().allocate(sizeof(Job)));
    if (!job) return nullptr;
    std::memset(job, 0, sizeof(Job));
    job->base.callback = callback;
    job->base.frame = frame;
    return job;
}

void back_off() { std::this_thread::yield(); }

}  // namespace

// Gives feature levels codes that rise with capability, so they compare directly with the minimum
// and maximum in the settings. Unlisted values below 0xB101 get the lowest code, 32, and those
// from 0xB101 up the highest, 82.
int32_t internal_feature_level(uint32_t level) {
    switch (level) {
        case gpu::kFeatureLevel9_1: return 32;
        case gpu::kFeatureLevel9_2: return 33;
        case gpu::kFeatureLevel9_3: return 34;
        case gpu::kFeatureLevel10_0: return 64;
        case gpu::kFeatureLevel10_1: return 65;
        case gpu::kFeatureLevel11_0: return 80;
        case gpu::kFeatureLevel11_1:
        case gpu::kFeatureLevel12_0:
        case gpu::kFeatureLevel12_1: return 82;
        default: return level < 0xB101 ? 32 : 82;
    }
}

void RenderSettings::set_defaults(RenderSettings* s) {
    s->debug_layer = 0;
    s->reserved_flag = 0;
    s->texture_capacity = 8192;
    s->shader_library_capacity = 2;
    s->vertex_format_library_capacity = 4;
    s->buffer_capacity = 1024;
    s->query_capacity = 1024;
    s->deferred_queue_capacity = 16384;
    s->frame_latency = 2;
    s->graphics_context_count = 3;
    s->compute_context_count = 2;
    s->small_context_count = 2;
    s->min_feature_level = 32;
    s->max_feature_level = 101;
    s->output_index = 0;
    s->adapter_luid = 0;
}

// Estimates a texture's memory in bytes; sizes are worked in bits until the last shift, and no
// result is below 64 KiB. A 256x256 texture at 32 bits with 9 mips starts at 2097152 bits, adds
// 712704 for its smaller levels and gives 351232 bytes.
uint32_t texture_memory_size(uint32_t width, uint32_t height, uint32_t depth, uint32_t mips, uint32_t bits, bool gpu_written) {
    auto round_up = [](uint32_t v) {
        // Rounds up to a power of two by finding the top bit of twice the value: 5 gives 10, whose
        // top bit is bit 3, so 8. Zero and exact powers return early, as doubling would push a
        // power one step too far.
        if (v == 0 || (v & (v - 1)) == 0) return v;
        uint32_t twice = 2 * v;
        uint32_t top = 31;
        while (!(twice >> top)) --top;
        return 1u << top;
    };
    const bool flat = height == 1 && depth == 1 && mips == 1;
    uint32_t w = flat ? width : round_up(width);
    uint32_t h = flat ? height : round_up(height);
    uint32_t a = (h * w * depth * bits) & 0xFFFF0000u;
    // From 1024 rows up the real height is counted in place of the rounded one, so 1080 rows are
    // not charged as 2048; the mip chain below still starts from the rounded figure in a.
    uint32_t b = ((height < 1024 ? h : height) * w * depth * bits) & 0xFFFF0000u;
    // Extra memory for textures the GPU writes, one byte per 64 pixels rounded up to 256:
    // 2048x1024 adds 32768 bytes. It is multiplied by 8 below to match the bit totals.
    uint32_t m = gpu_written ? ((((w >> 3) * h >> 3) + 255) & ~255u) : 0;
    a += 8 * m;
    b += 8 * m;
    uint32_t level = a;
    for (uint32_t i = 1; i < mips; ++i) {
        level = std::max(level / 4, 4096u);
        b += level;
    }
    return std::max(b >> 3, 65536u);
}

// Works like a resize, except that old_block is not freed here. A null return means either that
// new_size was 0 or that the allocation failed.
void* heap_copy_resize(void*, const void* old_block, size_t old_size, size_t new_size) {
    if (new_size == 0) return nullptr;
    void* block = engine_heap().allocate(new_size);
    if (block && old_block) std::memcpy(block, old_block, std::min(old_size, new_size));
    return block;
}

// ---- Pools ----

template <typename Entry>
bool EntryPool<Entry>::init(uint32_t capacity) {
    if (!pool.init(capacity)) return false;
    // Zeroed by the heap, so the pages of entries never used stay untouched.
    pool.entries = capacity ? engine_heap().allocate_zeroed(sizeof(Entry) * capacity) : nullptr;
    if (capacity && !pool.entries) return false;
    return true;
}

template <typename Entry>
void EntryPool<Entry>::free_storage() {
    engine_heap().free(pool.entries);
    pool.entries = nullptr;
    pool.free_storage();
}

// The member functions are defined in this source only, so each entry type used elsewhere must be
// instantiated here or it will not link.
template struct EntryPool<TextureEntry>;
template struct EntryPool<BufferEntry>;
template struct EntryPool<QueryEntry>;
template struct EntryPool<void*>;

// Handles are the entry index plus 1, so index 0 has handle 1 and no entry has handle 0. The cast
// keeps 16 bits, so the pool must not exceed 65535 entries. When the pool is full the result is
// null and out_handle is left as it was.
TextureEntry* TexturePool::allocate_entry(TextureHandle* out_handle) {
    std::lock_guard<std::recursive_mutex> lock(*pool.mutex);
    int32_t i = pool.allocate();
    if (i < 0) return nullptr;
    *out_handle = TextureHandle(static_cast<uint16_t>(i + 1));
    return &at(i);
}

void TexturePool::release_entry(TextureEntry* e) {
    std::lock_guard<std::recursive_mutex> lock(*pool.mutex);
    // The index goes back to the pool before the entry is cleaned, which works because the mutex
    // is held to the end and no other thread can allocate it in between. The new generation tells
    // later users of the slot apart from this one.
    pool.release(static_cast<int32_t>(handle_of(e).value - 1));
    e->release();
    e->generation++;
    e->depth = e->mips = 0;
    e->flags = kTextureFresh;
    e->width = e->height = 0;
    e->memory_estimate = 0;
}

void TextureEntry::release() {
    // A borrowed entry does not own its GPU objects, so its pointers are dropped without releasing
    // the references.
    if (flags & kTextureBorrowed) {
        resource = nullptr;
        shader_view = nullptr;
        target_view = nullptr;
        depth_view = nullptr;
        unordered_view = nullptr;
        return;
    }
    release_slot(unordered_view);
    release_slot(shader_view);
    release_slot(target_view);
    release_slot(depth_view);
    release_slot(resource);
}

void BufferEntry::release(BufferEntry* e, RenderDevice* device) {
    // The device's destructor passes null, which skips the memory accounting. Zeroing the estimate
    // keeps a repeated call from subtracting it twice.
    if (device) {
        device->add_gpu_memory(-static_cast<int64_t>(e->memory_estimate));
        e->memory_estimate = 0;
    }
    // No bind flags means a plain memory buffer, the same test map_buffer uses; it has no GPU
    // objects to release.
    if (e->bind_flags == 0) {
        engine_heap().free(e->cpu_block);
        e->cpu_block = nullptr;
        return;
    }
    release_slot(e->buffer);
    release_slot(e->shader_view);
    release_slot(e->unordered_view);
}

// Hands out the lowest free context of the group: 4 is graphics, 2 compute and anything else
// small. With free_mask 0b110 the context at index 1 is taken and the mask becomes 0b100. Null
// means the group is used up; the call does not wait for one to come back.
RenderContext* ContextPool::acquire(uint16_t kind) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Group& g = kind == 4 ? graphics : kind == 2 ? compute : small;
    for (uint32_t i = 0; i < g.count; ++i)
        if (g.free_mask & (1u << i)) {
            g.free_mask &= ~(1u << i);
            return g.contexts[i];
        }
    return nullptr;
}

void ContextPool::release(RenderContext* context) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (Group* g : {&graphics, &compute, &small})
        for (uint32_t i = 0; i < g->count; ++i)
            if (g->contexts[i] == context) g->free_mask |= 1u << i;
}

// ---- Creation ----

RenderDevice* RenderDevice::create(RenderWindow* window, const RenderWindowDesc& wd, const RenderSettings& settings) {
    gpu::SwapChainDesc sc{};
    sc.buffer_desc.width = wd.width;
    sc.buffer_desc.height = wd.height;
    sc.buffer_desc.format = render_format_to_dxgi(0, true, false);
    sc.sample_desc = {1, 0};
    sc.buffer_usage = gpu::kUsageRenderTargetOutput;
    sc.buffer_count = settings.frame_latency;
    sc.output_window = window->native_handle();
    sc.windowed = wd.fullscreen ? 0 : 1;
    sc.swap_effect = gpu::kSwapEffectDiscard;
    sc.flags = gpu::kSwapChainAllowModeSwitch;

    uint32_t levels[3];
    uint32_t level_count = 0;
    // Listed from best to worst, since device creation takes the first level the driver supports.
    // A minimum of 65 with the default maximum would leave only 11_0 and 10_1.
    for (uint32_t level : {uint32_t{gpu::kFeatureLevel11_0}, uint32_t{gpu::kFeatureLevel10_1}, uint32_t{gpu::kFeatureLevel10_0}}) {
        int32_t code = internal_feature_level(level);
        if (settings.min_feature_level <= code && code <= settings.max_feature_level) levels[level_count++] = level;
    }

    // The process's adapters, each with its description; the one whose LUID matches is used.
    gpu::GpuAdapter* adapter = nullptr;
    // The chosen adapter keeps its reference until the swap chain exists; the others are released
    // at once. If no LUID matches, adapter stays null and the default hardware driver is used.
    for (uint32_t i = 0;; ++i) {
        gpu::GpuAdapter* candidate = nullptr;
        if (host::failed(gpu::enumerate_adapters(i, &candidate))) break;
        gpu::AdapterDesc desc;
        if (!adapter && host::succeeded(candidate->get_desc(&desc)) && gpu::luid_value(desc.adapter_luid) == settings.adapter_luid) {
            adapter = candidate;
            continue;
        }
        candidate->release();
    }

    gpu::SwapChain* swap_chain = nullptr;
    gpu::GpuDevice* device = nullptr;
    gpu::GpuDeviceContext* context = nullptr;
    uint32_t obtained = 0;
    // An explicit adapter must go with the unknown driver type; the API rejects it with the
    // hardware type. An empty level list is passed as null, which makes the API use its own
    // default list.
    HResult hr = gpu::create_device_and_swap_chain(
        adapter, adapter ? gpu::kDriverUnknown : gpu::kDriverHardware, nullptr,
        settings.debug_layer ? gpu::kCreateDeviceDebug : 0u, level_count ? levels : nullptr, level_count, gpu::kSdkVersion,
        &sc, &swap_chain, &device, &obtained, &context);
    if (host::failed(hr)) {
        release_slot(adapter);
        return nullptr;
    }
    if (adapter) {
        gpu::GpuOutput* output = nullptr;
        if (host::failed(adapter->enum_outputs(settings.output_index, &output))) adapter->enum_outputs(0, &output);
        if (output) {
            swap_chain->set_fullscreen_state(wd.fullscreen ? 1 : 0, output);
            output->release();
        }
        adapter->release();
    }

    RenderDeviceConfig config{};
    // Starts as a reference to the empty string, so each exit below can release it without asking
    // whether a description was found.
    config.adapter_description = name_add_ref(StringPool::instance().empty());
    gpu::DxgiDevice* dxgi = nullptr;
    if (host::succeeded(swap_chain->get_device(&dxgi))) {
        gpu::GpuAdapter* own = nullptr;
        if (host::succeeded(dxgi->get_adapter(&own))) {
            gpu::AdapterDesc desc{};
            if (host::succeeded(own->get_desc(&desc))) {
                desc.description[127] = 0;
                const size_t units = host::utf16_length(desc.description);
                const size_t n = host::utf16_to_utf8(desc.description, units, nullptr, 0);
                char* text = static_cast<char*>(engine_heap().allocate(n + 1));
                if (text) {
                    host::utf16_to_utf8(desc.description, units, text, n + 1);
                    name_release(config.adapter_description);
                    config.adapter_description = StringPool::instance().intern(text, static_cast<uint32_t>(n));
                    engine_heap().free(text);
                }
                config.caps.vendor_id = desc.vendor_id;
                config.caps.device_id = desc.device_id;
                uint64_t bytes = desc.dedicated_video_memory;
                config.memory.words[0] = static_cast<uint32_t>(bytes >> 20);
                // This word and the next are 85 and 55 percent of the dedicated memory in MiB,
                // 104857600 being 100 times 1 MiB. For 8 GiB the three words are 8192, 6963 and
                // 4505.
                config.memory.words[1] = static_cast<uint32_t>(bytes * 85 / 104857600ull);
                config.memory.words[2] = static_cast<uint32_t>(bytes * 55 / 104857600ull);
            }
            own->release();
        }
        dxgi->release();
    }

    const int32_t level = internal_feature_level(obtained);
    // The minimum is checked again on the level obtained, because a range that matched none of the
    // listed levels left the choice to the API.
    if (level < settings.min_feature_level) {
        name_release(config.adapter_description);
        context->release();
        swap_chain->release();
        device->release();
        return nullptr;
    }

    config.caps.feature_level = level;
    config.graphics_contexts = std::min(settings.graphics_context_count, ContextPool::kMaxGraphics);
    config.compute_contexts = std::min(settings.compute_context_count, ContextPool::kMaxCompute);
    config.small_contexts = std::min(settings.small_context_count, ContextPool::kMaxSmall);
    config.caps.graphics_contexts = config.graphics_contexts;
    config.caps.compute_contexts = config.compute_contexts;
    config.caps.small_contexts = config.small_contexts;
    uint32_t caps = kCapsAlways;
    gpu::FeatureDataThreading threading{};
    if (host::succeeded(device->check_feature_support(gpu::kFeatureThreading, &threading, sizeof(threading)))) {
        if (threading.driver_concurrent_creates) caps |= kCapsDriverConcurrentCreates;
        if (threading.driver_command_lists) caps |= kCapsDriverCommandLists;
    }
    gpu::FeatureDataOptions options{};
    if (host::succeeded(device->check_feature_support(gpu::kFeatureD3d11Options, &options, sizeof(options))) &&
        options.output_merger_logic_op)
        caps |= kCapsOutputMergerLogicOp;
    // The host counts as a system of the newest platform generation, so the second options block is asked.
    gpu::FeatureDataOptions2 options2{};
    if (host::succeeded(device->check_feature_support(gpu::kFeatureD3d11Options2, &options2, sizeof(options2)))) {
        if (options2.typed_uav_load_additional_formats) caps |= kCapsTypedUavLoadAdditionalFormats;
        if (options2.ps_specified_stencil_ref_supported) caps |= kCapsPsSpecifiedStencilRef;
        if (options2.rovs_supported) caps |= kCapsRovs;
    }
    config.caps.caps = caps;

    config.texture_capacity = settings.texture_capacity;
    config.shader_library_capacity = settings.shader_library_capacity;
    config.vertex_format_library_capacity = settings.vertex_format_library_capacity;
    config.buffer_capacity = settings.buffer_capacity;
    config.constant_buffer_capacity = settings.constant_buffer_capacity ? settings.constant_buffer_capacity
                                                                        : kDefaultConstantBufferCapacity;
    config.deferred_queue_capacity = settings.deferred_queue_capacity;
    config.query_capacity = settings.query_capacity;
    config.width = wd.width;
    config.height = wd.height;
    config.back_buffer_format = 0;
    config.frame_latency = settings.frame_latency;
    config.swap_chain = swap_chain;
    config.immediate = context;
    config.letterbox = settings.letterbox_16_9;
    config.debug = settings.debug_layer;

    void* memory = engine_heap().allocate(sizeof(RenderDevice), alignof(RenderDevice));
    RenderDevice* result = nullptr;
    // The constructor throws when a pool, cache or context cannot be allocated. No destructor runs
    // for a half-built object, so the block and the GPU references are given back here before the
    // exception goes on.
    try {
        result = memory ? new (memory) RenderDevice(device, config) : nullptr;
    } catch (const std::bad_alloc&) {
        engine_heap().free(memory);
        name_release(config.adapter_description);
        context->release();
        swap_chain->release();
        device->release();
        throw;
    }
    // The device took its own reference in its constructor, so this one is surplus.
    name_release(config.adapter_description);
    if (!result) {
        context->release();
        swap_chain->release();
        device->release();
    }
    return result;
}

void RenderDevice::destroy(RenderDevice* device) {
    if (!device) return;
    device->~RenderDevice();
    engine_heap().free(device);
}

RenderDevice::RenderDevice(gpu::GpuDevice* d, const RenderDeviceConfig& c) : device(d), frame_latency(c.frame_latency) {
    immediate = heap_construct<RenderContext>(this, c.immediate, current_thread_ordinal());
    width = c.width;
    height = c.height;
    // Pools and caches the process cannot have (an address-space limit) make no device: the
    // start of the render device reports it as a start out of memory (create gives the block
    // back).
    bool had = immediate != nullptr;
    // Calling init before && had means that each pool is tried even after one has failed, and a
    // single test covers them all.
    had = textures.init(c.texture_capacity) && had;
    had = shader_libraries.init(c.shader_library_capacity) && had;
    had = vertex_format_libraries.init(c.vertex_format_library_capacity) && had;
    had = buffers.init(c.buffer_capacity) && had;
    had = queries.init(c.query_capacity) && had;
    if (!had) throw std::bad_alloc();
    swap_chain = c.swap_chain;
    TextureHandle back_handle = kNoTexture;
    back_buffer = textures.allocate_entry(&back_handle);
    parity_textures[0] = parity_textures[1] = kNoTexture;
    back_buffer_handed_out = 0;
    caps = c.caps;
    frame_counter = 0;
    context_count = c.graphics_contexts + c.compute_contexts + c.small_contexts;

    had = blend_keys.init(sizeof(BlendKey), sizeof(BlendKeyValue), 192, 128) && had;
    had = blend_objects.init(sizeof(gpu::BlendDesc), sizeof(BlendObjectValue), 192, 128) && had;
    had = samplers.init(sizeof(gpu::SamplerDesc), sizeof(SamplerValue), 192, 128) && had;
    had = depth_stencil_keys.init(sizeof(DepthStencilKey), sizeof(DepthStencilKeyValue), 192, 128) && had;
    had = depth_stencil_objects.init(sizeof(gpu::DepthStencilDesc), sizeof(DepthStencilObjectValue), 192, 128) && had;
    had = rasterizers.init(sizeof(gpu::RasterizerDesc), sizeof(RasterizerValue), 6144, 4096) && had;

    deferred.head = deferred.tail = 0;
    deferred.capacity = c.deferred_queue_capacity;
    // Zeroed memory is needed, as a sequence of 0 marks a slot free for turn 0. At least one slot
    // is allocated, so capacity 0 still gives a non-null pointer for the check below.
    deferred.slots = static_cast<DeferredReleaseQueue::Slot*>(
        engine_heap().allocate_zeroed(sizeof(DeferredReleaseQueue::Slot) * std::max(1u, deferred.capacity)));
    adapter_memory = c.memory;

    had = constant_buffers.init(c.constant_buffer_capacity) && had;
    had = resource_sets.init(0x7fff) && had;
    adapter_description = name_add_ref(c.adapter_description);

    context_pool = heap_construct<ContextPool>();
    if (!had || !deferred.slots || !context_pool) throw std::bad_alloc();
    // Indices run on across the groups in the order they are made: with 3 graphics, 2 small and 2
    // compute contexts they are 1 to 3, 4 to 5 and 6 to 7.
    uint16_t index = 1;
    auto make_contexts = [&](ContextPool::Group& group, uint32_t count, uint16_t kind) {
        for (uint32_t i = 0; i < count; ++i) {
            gpu::GpuDeviceContext* dc = nullptr;
            device->create_deferred_context(0, &dc);
            auto* ctx = heap_construct<RenderContext>();
            if (!ctx) throw std::bad_alloc();
            ctx->init_base(0xFFFFFFFFu, this, index++, kind);
            ctx->context = dc;
            if (kind == 4) {
                ctx->open_query_capacity = RenderContext::kDisjointQueryCapacity;
                ctx->reset_state();
            } else if (kind == 2 && dc) {
                dc->clear_state();
            }
            group.contexts[group.count++] = ctx;
            group.free_mask |= 1u << i;
        }
    };
    make_contexts(context_pool->graphics, c.graphics_contexts, 4);
    make_contexts(context_pool->small, c.small_contexts, 1);
    make_contexts(context_pool->compute, c.compute_contexts, 2);
    // Books 4 MiB per context and frame in flight as a flat estimate: 7 contexts at a latency of 2
    // count as 56 MiB.
    add_gpu_memory(static_cast<uint32_t>((4u << 20) * frame_latency * context_count));

    // The back buffer.
    gpu::GpuTexture2d* bb = nullptr;
    gpu::GpuRenderTargetView* bb_view = nullptr;
    if (host::succeeded(swap_chain->get_buffer(0, &bb))) device->create_render_target_view(bb, nullptr, &bb_view);
    if (back_buffer) {
        // frame_latency stands in for depth, so the estimate covers one image per buffered frame;
        // the same figure is stored in the entry for the destructor to subtract.
        uint32_t estimate = texture_memory_size(width, height, frame_latency, 1, pixel_format_bits(c.back_buffer_format), true);
        add_gpu_memory(estimate);
        *back_buffer = TextureEntry{};
        back_buffer->resource = bb;
        back_buffer->target_view = bb_view;
        back_buffer->format = c.back_buffer_format;
        back_buffer->flags = kTextureRenderTarget | kTexturePresentable;
        back_buffer->width = static_cast<uint16_t>(width);
        back_buffer->height = static_cast<uint16_t>(height);
        back_buffer->depth = 1;
        back_buffer->mips = 1;
        back_buffer->memory_estimate = estimate;
        back_buffer->initial_state = 1;
    } else {
        release_slot(bb);
        release_slot(bb_view);
    }

    // The frame-parity textures: a 2x2-cell green and magenta check, and its inverse.
    uint32_t texels[64];
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            // Colour changes every two texels and alpha every single one: (0,0) is 0x0000FF00,
            // (1,0) is 0xFF00FF00 and (2,0) is 0x00FF00FF.
            uint32_t t = (((x >> 1) + (y >> 1)) & 1) == 0 ? 0x0000FF00u : 0x00FF00FFu;
            if ((x + y) & 1) t |= 0xFF000000u;
            texels[y * 8 + x] = t;
        }
    FixedName128 name;
    FixedName128::assign(&name, "frame parity even");
    parity_textures[0] = create_texture(name, kTextureShaderResource, 8, 8, 1, 1, 3, texels, kNoTexture, nullptr);
    static const uint32_t kParityMask[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // Complementing all bits flips alpha too, so (0,0) becomes 0xFFFF00FF.
    for (uint32_t i = 0; i < 64; ++i) texels[i] = kParityMask[i & 3] & ~texels[i];
    FixedName128::assign(&name, "frame parity odd");
    parity_textures[1] = create_texture(name, kTextureShaderResource, 8, 8, 1, 1, 3, texels, kNoTexture, nullptr);

    if (c.letterbox && height > 0) {
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        gpu::Viewport& v = immediate->back_buffer_viewport;
        bool set = true;
        if (aspect <= kLetterboxTallAspect) {
            v.top_left_x = 0;
            v.width = static_cast<float>(width);
            uint32_t h = (width * 9) >> 4;
            v.height = static_cast<float>(h);
            v.top_left_y = static_cast<float>((static_cast<int32_t>(height) - static_cast<int32_t>(h)) / 2);
        } else if (aspect >= kLetterboxWideAspect) {
            v.top_left_y = 0;
            v.height = static_cast<float>(height);
            // Too wide a window gets bars at the sides: 2560x1080 has a picture 1920 wide starting
            // at column 320.
            uint32_t w = (height * 16) / 9;
            v.width = static_cast<float>(w);
            v.top_left_x = static_cast<float>((width - w) >> 1);
        } else {
            set = false;
        }
        if (set) {
            v.min_depth = 0.0f;
            v.max_depth = 1.0f;
            immediate->back_buffer_viewport_active = 1;
        }
    }

    // The default render state.
    RenderStateBuilder builder{};
    builder.arena = nullptr;
    builder.device = this;
    builder.desc.blend_id = get_blend_state(BlendDesc{});
    builder.desc.presence |= kPresenceBlend;
    DepthStencilKey ds;
    std::memset(&ds, 0, sizeof(ds));
    ds.desc.depth_enable = 1;
    ds.desc.depth_write_mask = gpu::kDepthWriteAll;
    ds.desc.depth_func = gpu::kComparisonGreaterEqual;
    ds.bounds_min = 0.0f;
    ds.bounds_max = 1.0f;
    int32_t ds_index = -1;
    get_depth_stencil_state(ds, &ds_index);
    // Stored ids are the index plus 1, so an index still at -1 becomes 0.
    builder.desc.depth_stencil_id = static_cast<uint32_t>(ds_index + 1);
    builder.desc.presence |= kPresenceDepthStencil;
    RasterizerDesc raster{};
    raster.cull = 0;
    raster.fill = 2;
    builder.rasterizer_id(raster);
    default_block = RenderStateBlock::create_from_desc(nullptr, builder.desc);
    const RenderStateBlock* twice[2] = {default_block, default_block};
    default_state = static_cast<DefaultStateRecord*>(engine_heap().allocate(sizeof(DefaultStateRecord)));
    if (!default_block || !default_state) throw std::bad_alloc();  // a start out of memory, as the pools above
    default_state->zero = 0;
    default_state->combined = RenderStateBlock::build(nullptr, 2, twice);

    immediate->frame_count++;
    immediate->reset_state();
}

RenderDevice::~RenderDevice() {
    destroy_texture(parity_textures[0]);
    destroy_texture(parity_textures[1]);
    if (back_buffer) {
        back_buffer_handed_out = 0;
        // The back buffer's entry is released now: no frame follows.
        add_gpu_memory(-static_cast<int64_t>(back_buffer->memory_estimate));
        back_buffer->memory_estimate = 0;
        textures.release_entry(back_buffer);
    }
    while (!run_deferred()) ++frame_counter;

    // By now run_deferred has been repeated with a rising frame_counter until it returned true, so
    // no queued job is left that could use what is freed from here on.
    for (ContextPool::Group* g : {&context_pool->compute, &context_pool->small, &context_pool->graphics})
        for (uint32_t i = 0; i < g->count; ++i) {
            RenderContext* ctx = g->contexts[i];
            release_slot(ctx->held_command_list);
            release_slot(ctx->context);
            heap_destroy(ctx);
        }
    heap_destroy(context_pool);

    blend_objects.for_each_entry([&](int32_t i) { release_slot(blend_objects.value<BlendObjectValue>(i).state); });
    samplers.for_each_entry([&](int32_t i) { release_slot(samplers.value<SamplerValue>(i).state); });
    depth_stencil_objects.for_each_entry(
        [&](int32_t i) { release_slot(depth_stencil_objects.value<DepthStencilObjectValue>(i).state); });
    rasterizers.for_each_entry([&](int32_t i) {
        for (auto*& s : rasterizers.value<RasterizerValue>(i).variants) release_slot(s);
    });

    // A swap chain must leave full-screen mode before its last release.
    swap_chain->set_fullscreen_state(0, nullptr);
    release_slot(swap_chain);
    // Clearing the state drops the pipeline's references, and the flush lets the API destroy
    // objects whose release it has put off.
    immediate->context->clear_state();
    immediate->context->flush();
    release_slot(immediate->context);
    heap_destroy(immediate);
    engine_heap().free(default_block);
    engine_heap().free(default_state->combined);
    engine_heap().free(default_state);

    // Live constant buffers and resource sets still held by their tables.
    for (uint16_t h = 1; h <= constant_buffers.pointers.count; ++h)
        if (constant_buffers.valid(h)) {
            auto* r = static_cast<ConstantBufferRecord*>(constant_buffers.slot(h));
            release_slot(r->buffer);
            // The memory of a caller-owned record does not belong to the table, so just its GPU
            // buffer is released.
            if (!(r->flags & kConstantBufferCallerOwned)) engine_heap().free(r);
        }
    for (uint16_t h = 1; h <= resource_sets.pointers.count && h != 0; ++h)
        if (resource_sets.valid(h)) engine_heap().free(resource_sets.slot(h));
    for (int32_t i = queries.pool.in_use_head; i >= 0; i = queries.pool.next_in_use(i)) release_slot(queries.at(i).query);
    // Free entries are visited as well, because read_query returns an entry to the pool with its
    // GPU query still attached for reuse.
    for (uint32_t i = 0; i < queries.pool.capacity; ++i) release_slot(queries.at(i).query);
    for (int32_t i = buffers.pool.in_use_head; i >= 0; i = buffers.pool.next_in_use(i)) BufferEntry::release(&buffers.at(i), nullptr);
    for (int32_t i = textures.pool.in_use_head; i >= 0; i = textures.pool.next_in_use(i)) textures.at(i).release();

    release_slot(device);
    name_release(adapter_description);
    constant_buffers.free_storage();
    resource_sets.free_storage();
    engine_heap().free(deferred.slots);
    blend_keys.free_storage();
    blend_objects.free_storage();
    samplers.free_storage();
    depth_stencil_keys.free_storage();
    depth_stencil_objects.free_storage();
    rasterizers.free_storage();
    queries.free_storage();
    buffers.free_storage();
    vertex_format_libraries.free_storage();
    shader_libraries.free_storage();
    textures.free_storage();
}

// ---- Deferred jobs ----

bool RenderDevice::enqueue_deferred(DeferredJob* job) {
    // Each slot's sequence goes through four values per turn of the ring: 4 * turn free, +1 being
    // filled, +2 ready, +3 being taken. With 16384 slots, t = 16385 is slot 1 in turn 1, so its
    // sequence runs 4, 5, 6, 7 and then 8 for the next turn. False means the job went to the
    // overflow list; it is kept either way.
    std::atomic_ref<uint32_t> head(deferred.head), tail(deferred.tail);
    const uint32_t c = deferred.capacity;
    for (;;) {
        uint32_t h = head.load(std::memory_order_acquire);
        uint32_t t = tail.load(std::memory_order_acquire);
        // One slot is kept empty: with 4 slots, the fourth job (t = 3, h = 0) goes to the overflow
        // list. A capacity of 0 sends all jobs there, which also avoids the division by zero
        // below.
        if (c == 0 || t + 1 - h >= c) {
            std::lock_guard<std::mutex> lock(overflow_mutex_);
            overflow_.push_back(job);
            return false;
        }
        DeferredReleaseQueue::Slot& slot = deferred.slots[t % c];
        uint32_t turn = t / c;
        std::atomic_ref<uint32_t> seq(slot.sequence);
        uint32_t expected = 4 * turn;
        if (!seq.compare_exchange_strong(expected, 4 * turn + 1, std::memory_order_acq_rel)) {
            back_off();
            continue;
        }
        uint32_t t_expected = t;
        // The slot is claimed before tail moves, so a consumer that sees the new tail can wait for
        // the ready mark. If another thread moved tail first, the claim is undone and the loop
        // starts again.
        if (!tail.compare_exchange_strong(t_expected, t + 1, std::memory_order_acq_rel)) {
            seq.store(4 * turn, std::memory_order_release);
            back_off();
            continue;
        }
        slot.job = job;
        seq.store(4 * turn + 2, std::memory_order_release);
        return true;
    }
}

bool RenderDevice::run_deferred() {
    // Returns true when nothing is left waiting. Jobs leave the ring in order, so the first one
    // not yet due ends the pass, even if later ones are due, and the overflow list is left for
    // another call.
    std::atomic_ref<uint32_t> head(deferred.head), tail(deferred.tail);
    const uint32_t c = deferred.capacity;
    for (;;) {
        uint32_t h = head.load(std::memory_order_acquire);
        uint32_t t = tail.load(std::memory_order_acquire);
        if (h == t) break;
        DeferredReleaseQueue::Slot& slot = deferred.slots[h % c];
        uint32_t turn = h / c;
        std::atomic_ref<uint32_t> seq(slot.sequence);
        while (seq.load(std::memory_order_acquire) != 4 * turn + 2) back_off();
        DeferredJob* job = slot.job;
        if (frame_counter < job->frame) return false;
        uint32_t expected = 4 * turn + 2;
        if (!seq.compare_exchange_strong(expected, 4 * turn + 3, std::memory_order_acq_rel)) continue;
        head.store(h + 1, std::memory_order_release);
        // The slot is free for the next turn.
        seq.store(4 * (turn + 1), std::memory_order_release);
        job->callback(job, this);
    }
    std::vector<DeferredJob*> due;
    bool waiting;
    {
        std::lock_guard<std::mutex> lock(overflow_mutex_);
        // Waiting jobs move to the front and due ones to the back, each group in its old order.
        // The due ones are then taken out so that their callbacks run without the mutex, which
        // enqueue_deferred may need to lock.
        auto split = std::stable_partition(overflow_.begin(), overflow_.end(),
                                           [&](DeferredJob* j) { return frame_counter < j->frame; });
        due.assign(split, overflow_.end());
        overflow_.erase(split, overflow_.end());
        waiting = !overflow_.empty();
    }
    for (DeferredJob* j : due) j->callback(j, this);
    return !waiting;
}

void RenderDevice::defer_free(void* block, host::RefCounted* second) {
    auto* job = new_job<ReleaseMemoryJob>(run_release_memory, release_frame());
    if (!job) return;
    job->block = block;
    job->second = second;
    enqueue_deferred(&job->base);
}

void RenderDevice::defer_release(host::RefCounted* const* objects, uint32_t count) {
    auto* job = new_job<ReleaseViewsJob>(run_release_views, release_frame());
    if (!job) return;
    job->count = std::min(count, 8u);
    for (uint32_t i = 0; i < job->count; ++i) job->objects[i] = objects[i];
    enqueue_deferred(&job->base);
}

// ---- Presentation ----

void RenderDevice::present(RenderWindow* window, const uint32_t* sync_interval) {
    immediate->flush_pending_releases(this);
    if (!immediate->finished) immediate->finish_frame();
    ++frame_counter;
    const RenderDisplay* display = window ? window->display() : nullptr;
    // A window whose display has vsync off forces interval 0, even over an explicit sync_interval;
    // otherwise the caller's value counts, and 1 if there is none.
    uint32_t interval = (display && !display->vsync) ? 0 : (sync_interval ? *sync_interval : 1);
    HResult hr = swap_chain->present(interval, 0);
    if (hr == gpu::kDxgiErrorDeviceRemoved) {
        device->get_device_removed_reason();
    } else if (hr == gpu::kDxgiErrorDeviceReset) {
        fatal_error("render device: the device was reset");
    }
    immediate->frame_count++;
    immediate->finished = 0;
    immediate->reset_state();
    // Runs after the counter has advanced, so jobs that become due with the new frame are called
    // now.
    run_deferred();
    TextureEntry* a = texture(parity_textures[0]);
    TextureEntry* b = texture(parity_textures[1]);
    if (a && b) {
        // The handles stay put while their contents trade places, so parity_textures[0] shows the
        // even check in one frame and the odd one in the next. Resource and views move together,
        // or a view would point into the other texture.
        std::swap(a->resource, b->resource);
        std::swap(a->shader_view, b->shader_view);
        std::swap(a->target_view, b->target_view);
        std::swap(a->depth_view, b->depth_view);
        std::swap(a->unordered_view, b->unordered_view);
    }
}
