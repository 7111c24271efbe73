/*
 * Creates the objects of an in-memory GPU device and checks their descriptions against the rules
 * of the platform. A create call clears its output, passes through gpu_injected_failure, which
 * counts it and may return a scripted error, then validates and builds the object. A refused
 * description usually leaves a line in the device's message list. Textures and buffers keep their
 * contents in ResourceBytes blocks, which start zeroed and can remember a uniform fill without
 * writing it. Views hold a reference to their resource, and device children normally hold one to
 * the device, so release order is free for callers. Scripted faults, feature data and the removed
 * reason live in the shared GpuControlState and are used under its mutex.
 */
#include "host/gpu/gpu_device.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/gpu/gpu_control_state.h"
#include "host/os/page_memory.h"

namespace host::gpu {

namespace {

// One counter per object kind, raised in the GpuObject constructor and lowered in its destructor.
// Static storage starts them at zero, before an object can be created.
std::atomic<int64_t> g_live_by_kind[static_cast<uint32_t>(GpuObjectKind::kCount)];

// Expanded from the operation list macro and indexed by the enumerator's value, so the list must
// stay in enumerator order. gpu_device_op_name relies on that.
const char* const kDeviceOpNames[] = {
#define HOST_GPU_DEVICE_OP_NAME(name) #name,
    HOST_GPU_DEVICE_OPS(HOST_GPU_DEVICE_OP_NAME)
#undef HOST_GPU_DEVICE_OP_NAME
};

// Counts the levels from the largest side down to 1, halving and rounding down. 640x480x1 starts
// from 640 and takes 9 halvings (320, 160, 80, 40, 20, 10, 5, 2, 1), giving 10 levels. A size of
// all zeros gives 1; texture_valid turns such sizes down afterwards.
uint32_t full_mip_count(uint32_t w, uint32_t h, uint32_t d) {
    uint32_t m = std::max(w, std::max(h, d));
    uint32_t n = 1;
    while (m > 1) {
        m >>= 1;
        ++n;
    }
    return n;
}

// 64-bit FNV-1a: the byte is mixed in before the multiplication, and swapping the two steps would
// give different hashes. With size 0 the data is not read and the start value comes back, which is
// why create_input_layout handles a missing signature itself.
uint64_t fnv64(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

}  // namespace

const char* gpu_device_op_name(GpuDeviceOp op) {
    uint32_t i = static_cast<uint32_t>(op);
    // A value outside the list, kCount included, gives "?" instead of an index past the end of the
    // table.
    return i < static_cast<uint32_t>(GpuDeviceOp::kCount) ? kDeviceOpNames[i] : "?";
}

// Gate that the device's operations pass through, returning the scripted error or kOk. A fault
// with skip 2 and times 1 lets calls one and two succeed, fails the third and is spent from the
// fourth on. The op indexes op_counts directly, so it must be a real operation below kCount.
HResult gpu_injected_failure(GpuDeviceOp op) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Counted before the faults are looked at, so a call that is made to fail still shows up in
    // the count.
    s.op_counts[static_cast<uint32_t>(op)]++;
    for (GpuFault& f : s.faults) {
        // A spent fault stays in the list with times at 0 and is passed over here.
        if (f.op != op || f.times == 0) continue;
        // A fault that is still skipping does not end the search. Several faults for one operation
        // therefore count down during the same call, until one of them fires; those listed after
        // the one that fires are left untouched by that call.
        if (f.skip > 0) {
            --f.skip;
            continue;
        }
        --f.times;
        return f.result;
    }
    return kOk;
}

// ---- Objects ----

GpuObject::GpuObject(GpuObjectKind kind) : kind_(kind) {
    // Relaxed order is enough, because the counter publishes no other data; only its own value
    // matters.
    g_live_by_kind[static_cast<uint32_t>(kind)].fetch_add(1, std::memory_order_relaxed);
}

GpuObject::~GpuObject() { g_live_by_kind[static_cast<uint32_t>(kind_)].fetch_sub(1, std::memory_order_relaxed); }

int64_t GpuObject::live(GpuObjectKind kind) { return g_live_by_kind[static_cast<uint32_t>(kind)].load(); }

// Reads the counters one after another, so the sum is an exact snapshot only while no other thread
// creates or destroys objects.
int64_t GpuObject::live_total() {
    int64_t n = 0;
    for (auto& c : g_live_by_kind) n += c.load();
    return n;
}

GpuDeviceChild::GpuDeviceChild(GpuObjectKind kind, GpuDevice* device, bool hold_device)
    : GpuObject(kind), device_(device), holds_device_(hold_device) {
    // With a reference held, the device outlives this child. Without one, device_ is a bare
    // pointer and the child must not be used after the device is gone. A child that the device
    // itself owns needs the second form: references both ways would keep the two alive forever.
    if (holds_device_) device_->add_ref();
}

GpuDeviceChild::~GpuDeviceChild() {
    // This may drop the last reference and destroy the device. That is fine at this point, since
    // the base destructor that still follows touches only the global counters and kind_.
    if (holds_device_) device_->release();
}

void GpuDeviceChild::get_device(GpuDevice** out) const {
    // The reference is added for the caller, who has to release it. get_resource and
    // get_immediate_context hand out their objects under the same rule.
    device_->add_ref();
    *out = device_;
}

GpuView::GpuView(GpuObjectKind kind, GpuDevice* device, GpuResource* resource)
    : GpuDeviceChild(kind, device), resource_(resource) {
    // The view keeps its resource alive, so a caller may release the texture or buffer and go on
    // using the view.
    resource_->add_ref();
}

// The resource goes first and the device reference after it, in the base destructor. Even if the
// resource dies here, the view's own reference still keeps the device in place.
GpuView::~GpuView() { resource_->release(); }

void GpuView::get_resource(GpuResource** out) const {
    resource_->add_ref();
    *out = resource_;
}

// The bytecode is copied, so the caller may free its buffer after the call. The hash covers
// exactly those bytes: two shaders made from equal code have equal hashes, whatever their stage.
GpuShader::GpuShader(GpuDevice* d, ShaderStage stage, const void* code, size_t size)
    : GpuDeviceChild(GpuObjectKind::kShader, d),
      stage_(stage),
      bytecode_(static_cast<const uint8_t*>(code), static_cast<const uint8_t*>(code) + size),
      hash_(fnv64(code, size)) {}

// Bytes in the result of this kind of query. A kind without a case here gives 0, so a new kind
// needs an entry here as well as a wider limit in create_query.
uint32_t GpuQuery::data_size() const {
    switch (desc_.query) {
        case kQueryEvent: return 4;
        case kQueryOcclusion: return 8;
        case kQueryTimestamp: return 8;
        case kQueryTimestampDisjoint: return sizeof(QueryDataTimestampDisjoint);
        default: return 0;
    }
}

// ---- Device ----

GpuDevice::GpuDevice(uint32_t feature_level, uint32_t flags, GpuAdapter* adapter)
    : GpuObject(GpuObjectKind::kDevice), feature_level_(feature_level), flags_(flags), adapter_(adapter) {
    // Held until the destructor, so the adapter stays valid for as long as the device does.
    adapter_->add_ref();
    // Built last, because the context receives a device whose constructor is still running. By now
    // the feature level, flags and adapter are set.
    immediate_ = new GpuDeviceContext(this, false);
}

GpuDevice::~GpuDevice() {
    // Bindings are dropped first, while the adapter and the other members are still in place. The
    // context may live on after release() if somebody else holds a reference, so unbinding cannot
    // be left to its destructor.
    immediate_->unbind_all();
    immediate_->release();
    adapter_->release();
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Cleared only if it still points here: a device created later may have taken the slot, and
    // that entry must survive the end of an older device.
    if (s.last_device == this) s.last_device = nullptr;
}

// Formats printf-style text and appends it to the message list. Text beyond 255 characters is cut
// off, because the buffer also holds the terminator. Arguments must match the format, as nothing
// here checks them.
void GpuDevice::debug_message(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    // Taken only after formatting, so it covers just the append. check_feature_support gets here
    // with the control-state mutex held, which fixes the lock order: control state first, then
    // messages. Code that holds messages_mutex_ must not take the control-state mutex.
    std::lock_guard<std::mutex> lock(messages_mutex_);
    messages_.emplace_back(text);
}

void GpuDevice::get_immediate_context(GpuDeviceContext** out) {
    immediate_->add_ref();
    *out = immediate_;
}

uint32_t GpuDevice::get_feature_level() {
    // Called for its count alone. The getter has no way to return an error, so the result is
    // dropped, yet a fault scripted for this operation is still used up.
    gpu_injected_failure(GpuDeviceOp::kGetFeatureLevel);
    return feature_level_;
}

HResult GpuDevice::get_device_removed_reason() {
    // Here too the result is dropped. What the caller sees comes from removed_reason, so a lost
    // device is scripted through that field and not through a fault.
    gpu_injected_failure(GpuDeviceOp::kGetDeviceRemovedReason);
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.removed_reason;
}

// Answers capability queries by copying the scripted structure that belongs to the feature. An
// unknown feature fails without a message.
HResult GpuDevice::check_feature_support(uint32_t feature, void* data, uint32_t size) {
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCheckFeatureSupport); failed(hr)) return hr;
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto give = [&](const auto& value) {
        // The size must match exactly; a larger buffer is refused as well. The lambda is generic,
        // so sizeof(value) is that of whichever structure the switch below passes in.
        if (!data || size != sizeof(value)) {
            debug_message("check_feature_support: feature %u needs %zu bytes, got %u", feature, sizeof(value), size);
            return kErrorInvalidArg;
        }
        std::memcpy(data, &value, sizeof(value));
        return kOk;
    };
    switch (feature) {
        case kFeatureThreading: return give(s.threading);
        case kFeatureD3d11Options: return give(s.options);
        case kFeatureD3d11Options2: return give(s.options2);
        default: return kErrorInvalidArg;
    }
}

namespace {

// Usage, CPU access and bind combinations that the platform accepts.
bool usage_valid(GpuDevice* d, uint32_t usage, uint32_t bind, uint32_t cpu, bool has_data, bool texture,
                 uint32_t mips, uint32_t array) {
    // The binds through which the GPU can write a resource. Immutable and dynamic usage exclude
    // them all, while default usage leaves them open and staging allows no bind at all.
    const uint32_t gpu_written = kBindRenderTarget | kBindDepthStencil | kBindUnorderedAccess | kBindStreamOutput;
    // Unknown bits are turned away first, so the cases below can treat cpu as nothing but the read
    // and write bits.
    if (cpu & ~(kCpuAccessRead | kCpuAccessWrite)) {
        d->debug_message("unknown CPU access flags 0x%x", cpu);
        return false;
    }
    switch (usage) {
        case kUsageDefault:
            if (cpu) {
                d->debug_message("default usage allows no CPU access");
                return false;
            }
            return true;
        case kUsageImmutable:
            if (cpu || (bind & gpu_written)) {
                d->debug_message("immutable resources allow no CPU access and no GPU writes");
                return false;
            }
            // Neither the CPU nor the GPU can write the resource later, so without data at
            // creation it could never get any contents.
            if (!has_data) {
                d->debug_message("immutable resources need initial data");
                return false;
            }
            return true;
        case kUsageDynamic:
            // Compared for equality and not tested as a bit: no access, read only, and read with
            // write all fail.
            if (cpu != kCpuAccessWrite || (bind & gpu_written)) {
                d->debug_message("dynamic resources need CPU write access only and no GPU writes");
                return false;
            }
            // Buffers pass texture as false, so this limit does not touch them. The mip count is
            // the resolved one: a dynamic texture that asks for a full chain with mip_levels 0
            // passes only when its size gives a single level.
            if (texture && (mips != 1 || array != 1)) {
                d->debug_message("dynamic textures have one mip and one slice");
                return false;
            }
            return true;
        case kUsageStaging:
            if (bind || !cpu) {
                d->debug_message("staging resources bind nothing and need CPU access");
                return false;
            }
            return true;
        default:
            d->debug_message("unknown usage %u", usage);
            return false;
    }
}

}  // namespace

namespace {
// Blocks of at least this many bytes come straight from fresh pages: the C library would clear a
// block of this size below its own mapping threshold by writing it, touching every page of a
// resource that may never be read or written. The address-checking build keeps them all on the C
// library, whose blocks it watches.
#if defined(ENGINE_HEAP_EXACT_BLOCKS)
constexpr size_t kMappedResourceBytes = SIZE_MAX;
#else
// Read by both the constructor and the destructor of ResourceBytes, which have to agree on where a
// block came from. A block of 16383 bytes comes from calloc, one of 16384 from mapped pages.
constexpr size_t kMappedResourceBytes = 16384;
#endif
}  // namespace

// Both sources deliver zeroed memory, and the lazy fill depends on that: a block whose content is
// known to be zero is never written. A failed allocation throws, so a constructed block of
// non-zero size has memory behind it.
ResourceBytes::ResourceBytes(size_t size) {
    if (size == 0) return;
    data_ = static_cast<uint8_t*>(size >= kMappedResourceBytes ? map_zeroed_pages(size) : std::calloc(size, 1));
    if (!data_) throw std::bad_alloc();
    size_ = size;
}

ResourceBytes::ResourceBytes(const ResourceBytes& other) : ResourceBytes(other.size_) {
    // A copy of a known content is the same known content over fresh zeroed bytes.
    if (other.content_ == Content::kHandedOut) {
        // After a hand-out only the bytes themselves tell the content, so they have to be copied.
        if (size_) std::memcpy(data_, other.data_, size_);
        content_ = Content::kHandedOut;
    } else {
        // The source's memory still holds zeros here, even when a texel is recorded. Taking over
        // the record is enough, and neither block's pages are touched.
        content_ = other.content_;
        texel_size_ = other.texel_size_;
        texel_ = other.texel_;
    }
}

ResourceBytes& ResourceBytes::operator=(const ResourceBytes& other) {
    if (this == &other) return *this;
    // The block is reused only when the sizes match and real bytes must be copied; pointers into
    // it then stay valid. A source with recorded content needs fresh memory even at equal size,
    // because the record stands for bytes that are still zero, and this block may already have
    // been written.
    if (size_ != other.size_ || other.content_ != Content::kHandedOut) {
        ResourceBytes copy(other);
        // The copy is complete before anything here changes, so a failed allocation leaves this
        // block as it was. The old memory goes away with the local object.
        swap(copy);
    } else if (size_) {
        std::memcpy(data_, other.data_, size_);
        content_ = Content::kHandedOut;
    }
    return *this;
}

// Tells the value that the whole block repeats, without touching its pages. False means that the
// caller has to read the bytes.
bool ResourceBytes::known_texel(uint8_t* out, uint32_t size) const {
    if (size == 0 || size > kMaxTexel) return false;
    switch (content_) {
        case Content::kZero: std::memset(out, 0, size); return true;
        case Content::kTexel:
            // A recorded texel answers only for its own size: after a fill with 4-byte texels, a
            // question for 8 bytes is refused although the pattern would repeat. Zero content fits
            // whatever size passed the check above.
            if (texel_size_ != size) return false;
            std::memcpy(out, texel_.data(), size);
            return true;
        case Content::kHandedOut: return false;
    }
    return false;
}

// Records a fill of the whole block instead of writing it. On false nothing has changed and the
// caller must write the bytes itself. That happens once the bytes were handed out, since they may
// no longer be zero, and when the block is not a whole number of texels: 64 bytes take a texel of
// 4, but not one of 12.
bool ResourceBytes::fill_lazily(const uint8_t* texel, uint32_t size) {
    if (content_ == Content::kHandedOut || size == 0 || size > kMaxTexel || size_ % size != 0) return false;
    bool zero = true;
    for (uint32_t i = 0; i < size; ++i) zero = zero && texel[i] == 0;
    // The bytes themselves are still the system's zeros: a zero texel leaves nothing to write.
    if (zero) {
        // This also replaces a texel recorded by an earlier fill. That is correct because such a
        // texel was never written to the memory.
        content_ = Content::kZero;
        return true;
    }
    content_ = Content::kTexel;
    texel_size_ = static_cast<uint8_t>(size);
    std::memcpy(texel_.data(), texel, size);
    return true;
}

// Turns the recorded content into real bytes. It is const because a plain read can need it, so it
// changes the block's state behind a const interface, and it takes no lock of its own.
void ResourceBytes::write_content() const {
    if (content_ == Content::kTexel && size_) {
        std::memcpy(data_, texel_.data(), texel_size_);
        // Doubles the filled part with each copy. For 20 bytes and a 4-byte texel, done goes 4, 8,
        // 16, and the last copy is cut to the 4 bytes that remain. As n never exceeds done, source
        // and target do not overlap, which memcpy requires.
        for (size_t done = texel_size_; done < size_;) {
            const size_t n = std::min(done, size_ - done);
            std::memcpy(data_ + done, data_, n);
            done += n;
        }
    }
    // Set for zero content too, where nothing had to be written. From here on the block may be
    // changed through a pointer, so known_texel and fill_lazily have to refuse it.
    content_ = Content::kHandedOut;
}

ResourceBytes::~ResourceBytes() {
    // The same test as in the constructor, because mapped pages and C library blocks must go back
    // to where they came from. It works after a swap only if pointer and size move together.
    if (size_ >= kMappedResourceBytes) release_pages(data_, size_);
    else std::free(data_);
}

HResult GpuDevice::create_buffer(const BufferDesc* desc, const SubresourceData* initial, GpuBuffer** out) {
    // Checked before the gate, so a call with null arguments is not counted and uses up no
    // scripted fault. Calls refused further down do both. The texture, state and query creators
    // keep this order.
    if (!desc || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateBuffer); failed(hr)) return hr;
    const BufferDesc& b = *desc;
    if (b.byte_width == 0) {
        debug_message("create_buffer: zero size");
        return kErrorInvalidArg;
    }
    // Two refusals in one: the target binds, which need a texture, and bits above the low eight.
    if (b.bind_flags & (kBindRenderTarget | kBindDepthStencil) ||
        b.bind_flags & ~0xFFu) {
        debug_message("create_buffer: bind flags 0x%x not valid for buffers", b.bind_flags);
        return kErrorInvalidArg;
    }
    if (b.bind_flags & kBindConstantBuffer) {
        // A size of 24 fails, since 24 % 16 is 8, while 32 passes. Because the bind must stand
        // alone, the same memory cannot also serve as a vertex buffer or shader resource.
        if (b.bind_flags != kBindConstantBuffer || b.byte_width % 16 != 0 || b.byte_width > kMaxConstantBufferBytes ||
            b.misc_flags != 0) {
            debug_message("create_buffer: constant buffers bind alone, are a multiple of 16 and at most 64 KiB (%u bytes)",
                          b.byte_width);
            return kErrorInvalidArg;
        }
    }
    if (b.misc_flags & kMiscBufferStructured) {
        // The buffer must hold whole elements: 48 bytes with a stride of 12 make 4 of them, and 50
        // bytes are refused. Structured and raw access exclude each other, which lets the view
        // creators test for a structured buffer first.
        if (b.structure_byte_stride == 0 || b.structure_byte_stride % 4 != 0 || b.structure_byte_stride > 2048 ||
            b.byte_width % b.structure_byte_stride != 0 || (b.misc_flags & kMiscBufferAllowRawViews)) {
            debug_message("create_buffer: bad structured stride %u for %u bytes", b.structure_byte_stride, b.byte_width);
            return kErrorInvalidArg;
        }
    }
    // Raw views address the buffer in 4-byte elements, so a remainder could not be reached through
    // them.
    if ((b.misc_flags & kMiscBufferAllowRawViews) && b.byte_width % 4 != 0) {
        debug_message("create_buffer: raw buffers are a multiple of 4 bytes");
        return kErrorInvalidArg;
    }
    // An initial structure with a null sys_mem counts as no data: an immutable buffer then fails,
    // and other usages start zeroed. Textures differ, as fill_texture refuses null data for a
    // subresource.
    if (!usage_valid(this, b.usage, b.bind_flags, b.cpu_access_flags, initial && initial->sys_mem, false, 1, 1))
        return kErrorInvalidArg;
    auto* buffer = new GpuBuffer(this);
    buffer->desc_ = b;
    buffer->format_ = 0;
    buffer->usage_ = b.usage;
    buffer->bind_ = b.bind_flags;
    buffer->cpu_ = b.cpu_access_flags;
    buffer->misc_ = b.misc_flags;
    // A buffer is kept as a single subresource with one row, its width counted in bytes. Code that
    // walks rows and slices can then treat it like a texture of height and depth 1.
    Subresource sub{};
    sub.bytes = ResourceBytes(b.byte_width);
    sub.width = b.byte_width;
    sub.height = sub.depth = sub.rows = 1;
    sub.row_pitch = sub.depth_pitch = b.byte_width;
    // Only the pointer is used; the pitches in the initial data mean nothing for a buffer. The
    // source must hold at least byte_width bytes.
    if (initial && initial->sys_mem) std::memcpy(sub.bytes.data(), initial->sys_mem, b.byte_width);
    buffer->subresources_.push_back(std::move(sub));
    *out = buffer;
    return kOk;
}

// Common last step of the three texture creators. The sizes come as arguments because the
// descriptions differ: 3-D textures pass 1 for the slices, 1-D textures pass 1 for height and
// depth. The description must already carry the resolved mip count, since it is stored and used
// for the layout.
template <typename T, typename Desc>
HResult GpuDevice::make_texture(const Desc& t, uint32_t array_size, uint32_t width, uint32_t height, uint32_t depth,
                                const SubresourceData* initial, T** out) {
    auto* tex = new T(this);
    tex->desc_ = t;
    tex->format_ = t.format;
    tex->usage_ = t.usage;
    tex->bind_ = t.bind_flags;
    tex->cpu_ = t.cpu_access_flags;
    tex->misc_ = t.misc_flags;
    tex->mips_ = t.mip_levels;
    tex->array_ = array_size;
    if (HResult hr = fill_texture(tex, width, height, depth, initial); failed(hr)) {
        // Drops the only reference, which destroys the texture with the subresources laid out so
        // far. The output is still null from the creator's first lines.
        tex->release();
        return hr;
    }
    *out = tex;
    return kOk;
}

// Lays out the subresources of a texture (slices outer, mips inner) and copies initial data.
template <typename T>
HResult GpuDevice::fill_texture(T* t, uint32_t width, uint32_t height, uint32_t depth, const SubresourceData* initial) {
    // The subresource index is slice * mips + mip: with 3 mips, mip 1 of slice 2 is number 7. The
    // initial array is read by the same index, so the caller must supply array_ * mips_ entries.
    for (uint32_t a = 0; a < t->array_; ++a) {
        for (uint32_t m = 0; m < t->mips_; ++m) {
            Subresource s{};
            // Each side halves on its own and stops at 1. For an 8x2 texture, mip 2 is 2x1,
            // because 2 >> 2 would give 0.
            s.width = std::max(1u, width >> m);
            s.height = std::max(1u, height >> m);
            s.depth = std::max(1u, depth >> m);
            // Rows are packed without padding. Their number comes from the format and not from the
            // height, so copies have to loop over rows.
            s.row_pitch = static_cast<uint32_t>(format_row_bytes(t->format_, s.width));
            s.rows = format_row_count(t->format_, s.height);
            s.depth_pitch = s.row_pitch * s.rows;
            // Widened before the multiplication: a slice of 16 MiB times a depth of 2048 is 32
            // GiB, more than 32 bits hold. The sample count plays no part, so a multisampled
            // texture stores one value per pixel. Without initial data the zeroed block is the
            // content.
            s.bytes = ResourceBytes(static_cast<size_t>(s.depth_pitch) * s.depth);
            if (initial) {
                const SubresourceData& src = initial[a * t->mips_ + m];
                if (!src.sys_mem) {
                    debug_message("initial data of subresource %u is null", a * t->mips_ + m);
                    return kErrorInvalidArg;
                }
                // The slice pitch matters only when there is more than one depth slice. With a
                // single one it is multiplied by z = 0 below, so callers may leave it unset for
                // 1-D and 2-D data.
                if (src.sys_mem_pitch < s.row_pitch || (s.depth > 1 && src.sys_mem_slice_pitch < s.depth_pitch)) {
                    debug_message("initial data pitch %u below the row size %u", src.sys_mem_pitch, s.row_pitch);
                    return kErrorInvalidArg;
                }
                const auto* base = static_cast<const uint8_t*>(src.sys_mem);
                // Copied row by row because the source may be padded. With 40-byte rows and a
                // source pitch of 64, row 2 is read at offset 128 and stored at offset 80; the
                // padding is never copied.
                for (uint32_t z = 0; z < s.depth; ++z)
                    for (uint32_t r = 0; r < s.rows; ++r)
                        std::memcpy(s.bytes.data() + static_cast<size_t>(z) * s.depth_pitch + static_cast<size_t>(r) * s.row_pitch,
                                    base + static_cast<size_t>(z) * src.sys_mem_slice_pitch +
                                        static_cast<size_t>(r) * src.sys_mem_pitch,
                                    s.row_pitch);
            }
            t->subresources_.push_back(std::move(s));
        }
    }
    return kOk;
}

namespace {

// Format, size and flag checks shared by the three texture kinds.
bool texture_valid(GpuDevice* d, uint32_t format, uint32_t bind, uint32_t misc, uint32_t mips, uint32_t full_mips,
                   uint32_t w, uint32_t h, uint32_t depth, uint32_t array, uint32_t max_size) {
    // Only a reference is taken before the format is known to be valid; its fields are read after
    // the check on the next line.
    const FormatInfo& f = format_info(format);
    if (!format_known(format)) {
        d->debug_message("texture format %u is not supported", format);
        return false;
    }
    if (w == 0 || h == 0 || depth == 0 || array == 0 || w > max_size || h > max_size || depth > max_size ||
        array > kMaxTextureArraySize) {
        d->debug_message("texture size %ux%ux%u, %u slices out of range", w, h, depth, array);
        return false;
    }
    // The mip count arrives resolved, with 0 already replaced by the full chain. The second limit
    // is a fixed cap that holds whatever the size would allow.
    if (mips > full_mips || mips > kMaxMipLevels) {
        d->debug_message("%u mips exceed the %u the size allows", mips, full_mips);
        return false;
    }
    if (bind & (kBindVertexBuffer | kBindIndexBuffer | kBindConstantBuffer | kBindStreamOutput) || (bind & ~0xFFu)) {
        d->debug_message("bind flags 0x%x are not valid for textures", bind);
        return false;
    }
    if ((f.traits & (kTraitBlock8 | kTraitBlock16)) && (bind & (kBindRenderTarget | kBindDepthStencil | kBindUnorderedAccess))) {
        d->debug_message("block-compressed formats cannot be written by the GPU");
        return false;
    }
    if ((bind & kBindDepthStencil) && !(f.traits & kTraitDepthFamily)) {
        d->debug_message("format %s cannot hold depth", f.name);
        return false;
    }
    if ((bind & kBindDepthStencil) && (bind & (kBindRenderTarget | kBindUnorderedAccess))) {
        d->debug_message("depth textures cannot be render targets or unordered-access");
        return false;
    }
    // A texture that is both drawn as depth and sampled takes the typeless format of the family.
    // Its views then pick the typed format: view_format_valid wants a depth format for depth views
    // and refuses one for the other kinds.
    if ((f.traits & kTraitDepthView) && (bind & kBindShaderResource)) {
        d->debug_message("format %s cannot be read by shaders; use its typeless form", f.name);
        return false;
    }
    // Tests the resolved count, so a 1x1 texture that asks for a full chain fails here as well:
    // its chain has a single level.
    if ((misc & kMiscGenerateMips) && (!(bind & kBindRenderTarget) || !(bind & kBindShaderResource) || mips == 1)) {
        d->debug_message("mip generation needs render-target and shader-resource binds and several mips");
        return false;
    }
    if (misc & ~(kMiscGenerateMips | kMiscShared | kMiscTextureCube)) {
        d->debug_message("misc flags 0x%x are not valid for textures", misc);
        return false;
    }
    return true;
}

}  // namespace

HResult GpuDevice::create_texture_1d(const Texture1dDesc* desc, const SubresourceData* initial, GpuTexture1d** out) {
    if (!desc || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateTexture1d); failed(hr)) return hr;
    // Worked on as a copy, because the mip count is rewritten below and the caller's description
    // must stay as it was.
    Texture1dDesc t = *desc;
    uint32_t full = full_mip_count(t.width, 1, 1);
    // Zero asks for the full chain; a width of 256 gives 9 levels. The checks below see the
    // resolved number.
    uint32_t mips = t.mip_levels == 0 ? full : t.mip_levels;
    if (!texture_valid(this, t.format, t.bind_flags, t.misc_flags, mips, full, t.width, 1, 1, t.array_size, kMaxTexture1dSize))
        return kErrorInvalidArg;
    // texture_valid lets the cube flag through for all kinds, so the 1-D and 3-D creators each
    // have to refuse it.
    if (t.misc_flags & kMiscTextureCube) {
        debug_message("1-D textures cannot be cubes");
        return kErrorInvalidArg;
    }
    if (!usage_valid(this, t.usage, t.bind_flags, t.cpu_access_flags, initial != nullptr, true, mips, t.array_size))
        return kErrorInvalidArg;
    // Stored resolved, so a description read back from the texture gives the real number of levels
    // and never 0.
    t.mip_levels = mips;
    return make_texture(t, t.array_size, t.width, 1, 1, initial, out);
}

HResult GpuDevice::create_texture_2d(const Texture2dDesc* desc, const SubresourceData* initial, GpuTexture2d** out) {
    if (!desc || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateTexture2d); failed(hr)) return hr;
    Texture2dDesc t = *desc;
    uint32_t full = full_mip_count(t.width, t.height, 1);
    uint32_t mips = t.mip_levels == 0 ? full : t.mip_levels;
    if (!texture_valid(this, t.format, t.bind_flags, t.misc_flags, mips, full, t.width, t.height, 1, t.array_size,
                       kMaxTexture2dSize))
        return kErrorInvalidArg;
    // Twelve slices make two cubes. Zero slices would pass the remainder test, but texture_valid
    // has already refused them.
    if ((t.misc_flags & kMiscTextureCube) && (t.array_size % 6 != 0 || t.width != t.height)) {
        debug_message("cube textures are square with a multiple of 6 slices (%u)", t.array_size);
        return kErrorInvalidArg;
    }
    // Multisampled textures have exactly one level, and the count tested is the resolved one: a
    // 64x64 texture with 4 samples and mip_levels 0 comes to 7 levels and fails, so the caller
    // must ask for 1. Quality is checked only for a single sample.
    if (t.sample.count == 0 || (t.sample.count > 1 && (mips != 1 || (t.bind_flags & kBindUnorderedAccess))) ||
        (t.sample.count == 1 && t.sample.quality != 0)) {
        debug_message("bad sample description %u/%u", t.sample.count, t.sample.quality);
        return kErrorInvalidArg;
    }
    if (!usage_valid(this, t.usage, t.bind_flags, t.cpu_access_flags, initial != nullptr, true, mips, t.array_size))
        return kErrorInvalidArg;
    t.mip_levels = mips;
    return make_texture(t, t.array_size, t.width, t.height, 1, initial, out);
}

HResult GpuDevice::create_texture_3d(const Texture3dDesc* desc, const SubresourceData* initial, GpuTexture3d** out) {
    if (!desc || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateTexture3d); failed(hr)) return hr;
    Texture3dDesc t = *desc;
    // Depth counts towards the chain: 16x16x64 has 7 levels, set by the 64.
    uint32_t full = full_mip_count(t.width, t.height, t.depth);
    uint32_t mips = t.mip_levels == 0 ? full : t.mip_levels;
    if (!texture_valid(this, t.format, t.bind_flags, t.misc_flags, mips, full, t.width, t.height, t.depth, 1,
                       kMaxTexture3dSize))
        return kErrorInvalidArg;
    // Refusing depth binds here is what allows create_depth_stencil_view to choose its default
    // form without a 3-D case.
    if ((t.misc_flags & kMiscTextureCube) || (t.bind_flags & kBindDepthStencil)) {
        debug_message("3-D textures cannot be cubes or depth targets");
        return kErrorInvalidArg;
    }
    if (!usage_valid(this, t.usage, t.bind_flags, t.cpu_access_flags, initial != nullptr, true, mips, 1))
        return kErrorInvalidArg;
    t.mip_levels = mips;
    return make_texture(t, 1, t.width, t.height, t.depth, initial, out);
}

namespace {

bool cube_resource(GpuResource* r) { return (r->misc_flags() & kMiscTextureCube) != 0; }

uint32_t texture_depth(GpuResource* r) {
    // The dimension test guards the downcast, which is only valid on a 3-D texture. Other kinds
    // count as one slice deep.
    return r->dimension() == kResourceTexture3d ? static_cast<GpuTexture3d*>(r)->desc().depth : 1;
}

bool multisampled(GpuResource* r) {
    // Only 2-D textures have a sample description, so the dimension must be tested before the
    // cast.
    return r->dimension() == kResourceTexture2d && static_cast<GpuTexture2d*>(r)->desc().sample.count > 1;
}

// The view format must be typed and share the resource's family.
bool view_format_valid(GpuDevice* d, GpuResource* r, uint32_t format, bool depth_view, const char* what) {
    const FormatInfo& f = format_info(format);
    // A resource may be typeless, but a view may not. A default view takes the resource's own
    // format, so on a typeless resource it fails here and the caller has to describe the view.
    if (!format_known(format) || (f.traits & kTraitTypeless)) {
        d->debug_message("%s: format %u must be a typed format", what, format);
        return false;
    }
    // Works both ways: depth views need a depth format, and the other views must not have one.
    if (depth_view != ((f.traits & kTraitDepthView) != 0)) {
        d->debug_message("%s: format %s %s a depth format", what, f.name, depth_view ? "is not" : "is");
        return false;
    }
    // An equal format passes at once. Otherwise the families decide, which is how a typeless
    // resource gets its typed views.
    if (format != r->format() && f.family != format_info(r->format()).family) {
        d->debug_message("%s: format %s does not fit the resource's %s", what, f.name, format_info(r->format()).name);
        return false;
    }
    return true;
}

bool range_valid(GpuDevice* d, const char* what, uint32_t first, uint32_t count, uint32_t limit) {
    // Compares by subtraction so that large counts cannot wrap. With first 2, count 0xFFFFFFFF and
    // limit 4, the sum would wrap to 1 and look valid, while limit - first is 2 and refuses it.
    // Testing first >= limit beforehand keeps the subtraction from going below zero.
    if (count == 0 || first >= limit || count > limit - first) {
        d->debug_message("%s: range %u+%u outside 0..%u", what, first, count, limit);
        return false;
    }
    return true;
}

}  // namespace

HResult GpuDevice::create_shader_resource_view(GpuResource* r, const ShaderResourceViewDesc* desc, GpuShaderResourceView** out) {
    if (!r || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateShaderResourceView); failed(hr)) return hr;
    if (!(r->bind_flags() & kBindShaderResource)) {
        debug_message("create_shader_resource_view: resource not bound as a shader resource");
        return kErrorInvalidArg;
    }
    ShaderResourceViewDesc v{};
    // No description means a view of the whole resource. Buffers have no such default, as neither
    // an element format nor a form can be derived from them.
    if (desc) {
        v = *desc;
    } else {
        if (r->dimension() == kResourceBuffer) {
            debug_message("create_shader_resource_view: buffers need a view description");
            return kErrorInvalidArg;
        }
        v.format = r->format();
        // Indexed by the resource's dimension, so the order matters. The first two entries are
        // fillers, since buffers have already returned. A cube texture has several slices and gets
        // a 2-D array view here; a cube view has to be asked for.
        uint32_t dims[] = {0, 0, r->array_size() > 1 ? kSrvTexture1dArray : kSrvTexture1d,
                           multisampled(r) ? (r->array_size() > 1 ? kSrvTexture2dMsArray : kSrvTexture2dMs)
                                           : (r->array_size() > 1 ? kSrvTexture2dArray : kSrvTexture2d),
                           kSrvTexture3d};
        v.view_dimension = dims[r->dimension()];
        // Texture forms read the range as first mip, mip count, first slice, slice count. Forms
        // without slices ignore the last two.
        v.range[0] = 0;
        v.range[1] = r->mip_levels();
        v.range[2] = 0;
        v.range[3] = r->array_size();
        // Multisampled arrays have no mips to select, so their slices sit in the first two places.
        if (v.view_dimension == kSrvTexture2dMsArray) {
            v.range[0] = 0;
            v.range[1] = r->array_size();
        }
    }
    // Created before the checks because the helpers below write the resolved range straight into
    // it. The holder takes its own reference and the initial one is dropped, so a refused
    // description destroys the view on return.
    auto* view = new GpuShaderResourceView(this, r);
    GpuRef<GpuShaderResourceView> hold(view);
    view->release();
    bool ok = true;
    const char* what = "create_shader_resource_view";
    auto mips = [&](uint32_t first, uint32_t count) {
        // A count of all ones means every level from the first on: with 10 levels and first 3 it
        // becomes 7. If first is out of range the count stays as it is and the range check fails.
        // The result goes into the view, while its stored description keeps the value the caller
        // passed.
        if (count == 0xFFFFFFFFu && first < r->mip_levels()) count = r->mip_levels() - first;
        view->first_mip_ = first;
        view->mip_count_ = count;
        return range_valid(this, what, first, count, r->mip_levels());
    };
    auto slices = [&](uint32_t first, uint32_t count, uint32_t limit) {
        view->first_slice_ = first;
        view->slice_count_ = count;
        return range_valid(this, what, first, count, limit);
    };
    switch (v.view_dimension) {
        case kSrvBuffer:
        case kSrvBufferEx: {
            if (r->dimension() != kResourceBuffer) { ok = false; break; }
            auto* b = static_cast<GpuBuffer*>(r);
            // Only the extended form carries flags in the third place; for the plain form that
            // value is ignored.
            bool raw = v.view_dimension == kSrvBufferEx && (v.range[2] & kBufferExSrvRaw);
            uint32_t element;
            // The buffer's kind sets the element size: the stride for structured buffers, which
            // take no format, 4 bytes for raw views, and the format's size for typed ones. Formats
            // under 8 bits per element divide to 0 and are refused.
            if (b->misc_flags() & kMiscBufferStructured) {
                element = b->desc().structure_byte_stride;
                ok = v.format == kFormatUnknown;
            } else if (raw) {
                element = 4;
                ok = v.format == kFormatR32Typeless && (b->misc_flags() & kMiscBufferAllowRawViews);
            } else {
                element = format_info(v.format).bits / 8;
                ok = format_known(v.format) && element > 0 && !(format_info(v.format).traits & kTraitTypeless);
            }
            if (!ok) {
                debug_message("%s: view format %u does not fit the buffer", what, v.format);
                break;
            }
            // Widened before the addition, so the sum of the two 32-bit numbers cannot wrap.
            // Elements 100+28 of 16 bytes end at 2048, which just fits a buffer of that size.
            uint64_t end = (static_cast<uint64_t>(v.range[0]) + v.range[1]) * element;
            ok = v.range[1] > 0 && end <= b->desc().byte_width;
            if (!ok) debug_message("%s: elements %u+%u exceed the buffer", what, v.range[0], v.range[1]);
            break;
        }
        // The dimension is tested first in these cases, so the helpers record a range only for a
        // resource of the right kind.
        case kSrvTexture1d: ok = r->dimension() == kResourceTexture1d && mips(v.range[0], v.range[1]); break;
        case kSrvTexture1dArray:
            ok = r->dimension() == kResourceTexture1d && mips(v.range[0], v.range[1]) &&
                 slices(v.range[2], v.range[3], r->array_size());
            break;
        case kSrvTexture2d: ok = r->dimension() == kResourceTexture2d && !multisampled(r) && mips(v.range[0], v.range[1]); break;
        case kSrvTexture2dArray:
            ok = r->dimension() == kResourceTexture2d && !multisampled(r) && mips(v.range[0], v.range[1]) &&
                 slices(v.range[2], v.range[3], r->array_size());
            break;
        case kSrvTexture2dMs: ok = r->dimension() == kResourceTexture2d && multisampled(r); break;
        case kSrvTexture2dMsArray:
            ok = r->dimension() == kResourceTexture2d && multisampled(r) && slices(v.range[0], v.range[1], r->array_size());
            break;
        case kSrvTexture3d: ok = r->dimension() == kResourceTexture3d && mips(v.range[0], v.range[1]); break;
        case kSrvTextureCube:
            // A single cube view covers the first six slices; slice values in the description are
            // not read.
            ok = r->dimension() == kResourceTexture2d && cube_resource(r) && mips(v.range[0], v.range[1]) &&
                 slices(0, 6, r->array_size());
            break;
        case kSrvTextureCubeArray:
            // The count is in cubes and the start in slices: 2 cubes from slice 6 cover slices 6
            // to 17 and need an array of at least 18.
            ok = r->dimension() == kResourceTexture2d && cube_resource(r) && mips(v.range[0], v.range[1]) &&
                 v.range[3] > 0 && slices(v.range[2], v.range[3] * 6, r->array_size());
            break;
        default: ok = false;
    }
    // Buffers are left out because their format was settled together with the element size above.
    if (ok && r->dimension() != kResourceBuffer) ok = view_format_valid(this, r, v.format, false, what);
    if (!ok) {
        // Comes on top of any message a check has already written, so one refusal can leave two
        // lines.
        debug_message("%s: view dimension %u does not fit the resource", what, v.view_dimension);
        return kErrorInvalidArg;
    }
    view->desc_ = v;
    view->format_ = v.format;
    // The caller's own reference; the holder gives up the other one on return.
    view->add_ref();
    *out = view;
    return kOk;
}

namespace {

// Mip slice and slice range of the target-view forms (render target, depth stencil, unordered
// access): arrays carry (mip, first, count), 3-D views (mip, first W, W count), multisample arrays
// (first, count).
bool target_range(GpuDevice* d, const char* what, GpuResource* r, bool array_form, bool ms_form, const uint32_t* range,
                  uint32_t& mip, uint32_t& first, uint32_t& count) {
    // Multisampled forms have no mip field, so their slices start at range[0]. The form and the
    // resource must agree: this branch needs a multisampled texture, and the array and plain forms
    // at the end refuse one.
    if (ms_form) {
        mip = 0;
        first = array_form ? range[0] : 0;
        count = array_form ? range[1] : 1;
        return multisampled(r) && range_valid(d, what, first, count, r->array_size());
    }
    mip = range[0];
    if (!range_valid(d, what, mip, 1, r->mip_levels())) return false;
    if (r->dimension() == kResourceTexture3d) {
        // The slices of a volume shrink with its mips: at mip 2 a depth of 16 leaves 4. A count of
        // all ones takes the rest, so first 1 gives 3.
        uint32_t depth = std::max(1u, texture_depth(r) >> mip);
        first = range[1];
        count = range[2] == 0xFFFFFFFFu && first < depth ? depth - first : range[2];
        return range_valid(d, what, first, count, depth);
    }
    first = array_form ? range[1] : 0;
    count = array_form ? range[2] : 1;
    return !multisampled(r) && range_valid(d, what, first, count, r->array_size());
}

// The texture forms a target view can take, in the order render-target and unordered-access views
// number them from their 1-D form (depth-stencil views use the same order from theirs, without 3-D).
struct TargetForm {
    uint32_t resource_dimension;
    bool array_form;
    bool ms_form;
};
// Indexed by the distance of a view dimension from its 1-D form. The array mark on the 3-D entry
// has no effect, because target_range returns for 3-D resources before it looks at it.
constexpr TargetForm kTargetForms[] = {
    {kResourceTexture1d, false, false}, {kResourceTexture1d, true, false}, {kResourceTexture2d, false, false},
    {kResourceTexture2d, true, false},  {kResourceTexture2d, false, true}, {kResourceTexture2d, true, true},
    {kResourceTexture3d, true, false},
};
// These asserts tie the enumerators to the table order, so a change to the numbering stops the
// build instead of picking the wrong form.
static_assert(kRtvTexture1dArray - kRtvTexture1d == 1 && kRtvTexture2d - kRtvTexture1d == 2 &&
              kRtvTexture2dArray - kRtvTexture1d == 3 && kRtvTexture2dMs - kRtvTexture1d == 4 &&
              kRtvTexture2dMsArray - kRtvTexture1d == 5 && kRtvTexture3d - kRtvTexture1d == 6);
static_assert(kDsvTexture1dArray - kDsvTexture1d == 1 && kDsvTexture2d - kDsvTexture1d == 2 &&
              kDsvTexture2dArray - kDsvTexture1d == 3 && kDsvTexture2dMs - kDsvTexture1d == 4 &&
              kDsvTexture2dMsArray - kDsvTexture1d == 5);
// Unordered-access views have no multisampled forms, so offsets 4 and 5 have no enumerator.
// create_unordered_access_view lets only its named forms reach the table.
static_assert(kUavTexture1dArray - kUavTexture1d == 1 && kUavTexture2d - kUavTexture1d == 2 &&
              kUavTexture2dArray - kUavTexture1d == 3 && kUavTexture3d - kUavTexture1d == 6);

// Whether a target view of form `index` (into kTargetForms) fits the resource, and its mip and slices.
bool target_form_fits(GpuDevice* d, const char* what, GpuResource* r, uint32_t index, const uint32_t* range, uint32_t& mip,
                      uint32_t& first, uint32_t& count) {
    // The index is not checked here; callers first make sure that it lies inside the table. On a
    // dimension mismatch the outputs stay untouched, so they should be preset.
    const TargetForm& form = kTargetForms[index];
    return r->dimension() == form.resource_dimension &&
           target_range(d, what, r, form.array_form, form.ms_form, range, mip, first, count);
}

}  // namespace

// Last step after all checks have passed; it refuses nothing. The resolved mip and slices go into
// the view's own fields, while the description keeps what the caller wrote, such as a slice count
// of all ones.
template <typename View, typename Desc>
HResult GpuDevice::make_target_view(GpuResource* resource, const Desc& desc, uint32_t mip, uint32_t first, uint32_t count,
                                    View** out) {
    auto* view = new View(this, resource);
    view->desc_ = desc;
    view->format_ = desc.format;
    view->first_mip_ = mip;
    view->first_slice_ = first;
    view->slice_count_ = count;
    *out = view;
    return kOk;
}

HResult GpuDevice::create_render_target_view(GpuResource* r, const RenderTargetViewDesc* desc, GpuRenderTargetView** out) {
    if (!r || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateRenderTargetView); failed(hr)) return hr;
    const char* what = "create_render_target_view";
    if (!(r->bind_flags() & kBindRenderTarget) || r->dimension() == kResourceBuffer) {
        debug_message("%s: resource not bound as a render target", what);
        return kErrorInvalidArg;
    }
    RenderTargetViewDesc v{};
    if (desc) {
        v = *desc;
    } else {
        v.format = r->format();
        uint32_t dims[] = {0, 0, r->array_size() > 1 ? kRtvTexture1dArray : kRtvTexture1d,
                           multisampled(r) ? (r->array_size() > 1 ? kRtvTexture2dMsArray : kRtvTexture2dMs)
                                           : (r->array_size() > 1 ? kRtvTexture2dArray : kRtvTexture2d),
                           kRtvTexture3d};
        v.view_dimension = dims[r->dimension()];
        // The range layout depends on the form. Multisampled arrays use (0, slices), volumes use
        // (mip 0, first slice 0, full depth), and the rest use (mip 0, first slice 0, slices).
        bool ms_array = v.view_dimension == kRtvTexture2dMsArray;
        v.range[0] = ms_array ? 0 : 0;
        v.range[1] = ms_array ? r->array_size() : 0;
        v.range[2] = v.view_dimension == kRtvTexture3d ? texture_depth(r) : r->array_size();
    }
    bool ok;
    uint32_t mip = 0, first = 0, count = 1;
    // The bounds come first so that the subtraction gives a valid table index. They also turn away
    // the buffer forms.
    ok = v.view_dimension >= kRtvTexture1d && v.view_dimension <= kRtvTexture3d &&
         target_form_fits(this, what, r, v.view_dimension - kRtvTexture1d, v.range, mip, first, count);
    if (ok) ok = view_format_valid(this, r, v.format, false, what);
    if (!ok) {
        debug_message("%s: view dimension %u does not fit the resource", what, v.view_dimension);
        return kErrorInvalidArg;
    }
    return make_target_view(r, v, mip, first, count, out);
}

HResult GpuDevice::create_depth_stencil_view(GpuResource* r, const DepthStencilViewDesc* desc, GpuDepthStencilView** out) {
    if (!r || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateDepthStencilView); failed(hr)) return hr;
    const char* what = "create_depth_stencil_view";
    if (!(r->bind_flags() & kBindDepthStencil)) {
        debug_message("%s: resource not bound as a depth stencil", what);
        return kErrorInvalidArg;
    }
    DepthStencilViewDesc v{};
    if (desc) {
        v = *desc;
    } else {
        v.format = r->format();
        // Needs no case for buffers or volumes, since their creators refuse the depth bind and
        // they fail the bind check above.
        v.view_dimension = r->dimension() == kResourceTexture1d ? (r->array_size() > 1 ? kDsvTexture1dArray : kDsvTexture1d)
                           : multisampled(r) ? (r->array_size() > 1 ? kDsvTexture2dMsArray : kDsvTexture2dMs)
                                             : (r->array_size() > 1 ? kDsvTexture2dArray : kDsvTexture2d);
        v.range[0] = 0;
        v.range[1] = v.view_dimension == kDsvTexture2dMsArray ? r->array_size() : 0;
        v.range[2] = r->array_size();
    }
    bool ok;
    uint32_t mip = 0, first = 0, count = 1;
    ok = v.view_dimension >= kDsvTexture1d && v.view_dimension <= kDsvTexture2dMsArray &&
         target_form_fits(this, what, r, v.view_dimension - kDsvTexture1d, v.range, mip, first, count);
    if (ok) ok = view_format_valid(this, r, v.format, true, what);
    if (ok && (v.flags & ~(kDsvReadOnlyDepth | kDsvReadOnlyStencil))) ok = false;
    // Only these two formats carry stencil. Read-only depth has no such condition, as any format
    // that passed as a depth view has depth.
    if (ok && (v.flags & kDsvReadOnlyStencil) && v.format != kFormatD24UnormS8Uint && v.format != kFormatD32FloatS8X24Uint) {
        debug_message("%s: read-only stencil on a format without stencil", what);
        ok = false;
    }
    if (!ok) {
        debug_message("%s: view dimension %u does not fit the resource", what, v.view_dimension);
        return kErrorInvalidArg;
    }
    return make_target_view(r, v, mip, first, count, out);
}

HResult GpuDevice::create_unordered_access_view(GpuResource* r, const UnorderedAccessViewDesc* desc,
                                                GpuUnorderedAccessView** out) {
    if (!r || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateUnorderedAccessView); failed(hr)) return hr;
    const char* what = "create_unordered_access_view";
    if (!(r->bind_flags() & kBindUnorderedAccess)) {
        debug_message("%s: resource not bound for unordered access", what);
        return kErrorInvalidArg;
    }
    UnorderedAccessViewDesc v{};
    if (desc) {
        v = *desc;
    } else {
        if (r->dimension() == kResourceBuffer) {
            debug_message("%s: buffers need a view description", what);
            return kErrorInvalidArg;
        }
        v.format = r->format();
        v.view_dimension = r->dimension() == kResourceTexture1d ? (r->array_size() > 1 ? kUavTexture1dArray : kUavTexture1d)
                           : r->dimension() == kResourceTexture3d ? kUavTexture3d
                                                                   : (r->array_size() > 1 ? kUavTexture2dArray : kUavTexture2d);
        v.range[0] = 0;
        v.range[1] = 0;
        // For volumes the third value counts depth slices at mip 0, for the other forms array
        // slices. Buffers never get here without a description, and for them that place holds
        // flags.
        v.range[2] = r->dimension() == kResourceTexture3d ? texture_depth(r) : r->array_size();
    }
    bool ok;
    uint32_t mip = 0, first = 0, count = 1;
    if (v.view_dimension == kUavBuffer) {
        ok = r->dimension() == kResourceBuffer;
        if (ok) {
            auto* b = static_cast<GpuBuffer*>(r);
            uint32_t element;
            // Append and counter flags are open to structured buffers only, and the raw flag is
            // refused on them. Raw views take the fixed 4-byte element and need the buffer to
            // allow them.
            if (b->misc_flags() & kMiscBufferStructured) {
                element = b->desc().structure_byte_stride;
                ok = v.format == kFormatUnknown && !(v.range[2] & kBufferUavRaw);
            } else if (v.range[2] & kBufferUavRaw) {
                element = 4;
                ok = v.format == kFormatR32Typeless && (b->misc_flags() & kMiscBufferAllowRawViews) &&
                     !(v.range[2] & (kBufferUavAppend | kBufferUavCounter));
            } else {
                element = format_info(v.format).bits / 8;
                ok = format_known(v.format) && element > 0 && !(v.range[2] & (kBufferUavAppend | kBufferUavCounter));
            }
            // Computed in 64 bits even when a check above has failed; the next line keeps that
            // failure.
            uint64_t end = (static_cast<uint64_t>(v.range[0]) + v.range[1]) * element;
            ok = ok && v.range[1] > 0 && end <= b->desc().byte_width;
        }
    } else {
        switch (v.view_dimension) {
            case kUavTexture1d:
            case kUavTexture1dArray:
            case kUavTexture2d:
            case kUavTexture2dArray:
            case kUavTexture3d: ok = target_form_fits(this, what, r, v.view_dimension - kUavTexture1d, v.range, mip, first, count); break;
            default: ok = false;
        }
        // Applies to texture forms only, since the branch above has already judged a buffer view's
        // format.
        if (ok) ok = view_format_valid(this, r, v.format, false, what);
    }
    if (!ok) {
        debug_message("%s: view (dimension %u, format %u) does not fit the resource", what, v.view_dimension, v.format);
        return kErrorInvalidArg;
    }
    return make_target_view(r, v, mip, first, count, out);
}

HResult GpuDevice::create_input_layout(const InputElementDesc* elements, uint32_t count, const void* signature, size_t size,
                                       GpuInputLayout** out) {
    // A count of 0 with no element array is allowed and makes an empty layout.
    if (!out || (count && !elements)) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateInputLayout); failed(hr)) return hr;
    if (count > kInputElementLimit) {
        debug_message("create_input_layout: %u elements exceed %u", count, kInputElementLimit);
        return kErrorInvalidArg;
    }
    // All elements are checked before the layout is allocated, so a refusal has nothing to undo.
    for (uint32_t i = 0; i < count; ++i) {
        const InputElementDesc& e = elements[i];
        if (!e.semantic_name || !format_known(e.format) || e.input_slot >= kVertexBufferSlots || e.input_slot_class > 1) {
            debug_message("create_input_layout: element %u is not valid", i);
            return kErrorInvalidArg;
        }
    }
    auto* layout = new GpuInputLayout(this);
    layout->elements_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The name is copied into a string that the layout owns, as the caller's text may not
        // outlive the call. The next line still brings in the caller's pointer, which the loop
        // below replaces.
        layout->elements_[i].semantic_name = elements[i].semantic_name;
        layout->elements_[i].desc = elements[i];
    }
    // Points the descriptions at the layout's own strings. The vector has its final size by now;
    // growing it later could move the strings and leave these pointers dangling.
    for (auto& e : layout->elements_) e.desc.semantic_name = e.semantic_name.c_str();
    // Zero marks a layout without a signature. The guard is needed because fnv64 would return its
    // non-zero start value for empty input.
    layout->signature_hash_ = signature && size ? fnv64(signature, size) : 0;
    *out = layout;
    return kOk;
}

HResult GpuDevice::create_shader(ShaderStage stage, const void* bytecode, size_t size, GpuShader** out) {
    if (!out) return kErrorInvalidArg;
    *out = nullptr;
    // Indexed by stage, so the entries must follow the order of the stage values.
    static const GpuDeviceOp kOps[] = {GpuDeviceOp::kCreatePixelShader, GpuDeviceOp::kCreateVertexShader,
                                       GpuDeviceOp::kCreateHullShader, GpuDeviceOp::kCreateDomainShader,
                                       GpuDeviceOp::kCreateGeometryShader, GpuDeviceOp::kCreateComputeShader};
    // Guards the table lookup and therefore comes before the gate: a bad stage is not counted
    // under any operation, while missing bytecode is.
    if (stage >= kStageCount) return kErrorInvalidArg;
    if (HResult hr = gpu_injected_failure(kOps[stage]); failed(hr)) return hr;
    if (!bytecode || size == 0) {
        debug_message("create_shader: no bytecode");
        return kErrorInvalidArg;
    }
    *out = new GpuShader(this, stage, bytecode, size);
    return kOk;
}

HResult GpuDevice::create_blend_state(const BlendDesc* desc, GpuBlendState** out) {
    if (!desc || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateBlendState); failed(hr)) return hr;
    for (const RenderTargetBlendDesc& t : desc->render_target) {
        // Targets with blending off are not looked at, so their factors may hold anything, zeros
        // included.
        if (!t.blend_enable) continue;
        // Two ranges, because values between them are not factors. Alpha accepts the same set
        // without the colour factors, which have no meaning for a single channel.
        auto factor_ok = [](uint32_t f) { return (f >= kBlendZero && f <= kBlendSrcAlphaSat) || (f >= kBlendBlendFactor && f <= kBlendInvSrc1Alpha); };
        auto alpha_ok = [&](uint32_t f) { return factor_ok(f) && f != kBlendSrcColor && f != kBlendInvSrcColor && f != kBlendDestColor &&
                                                 f != kBlendInvDestColor && f != kBlendSrc1Color && f != kBlendInvSrc1Color; };
        if (!factor_ok(t.src_blend) || !factor_ok(t.dest_blend) || !alpha_ok(t.src_blend_alpha) ||
            !alpha_ok(t.dest_blend_alpha) || t.blend_op < kBlendOpAdd || t.blend_op > kBlendOpMax ||
            t.blend_op_alpha < kBlendOpAdd || t.blend_op_alpha > kBlendOpMax) {
            debug_message("create_blend_state: bad blend factors or operations");
            return kErrorInvalidArg;
        }
    }
    *out = new GpuBlendState(this, *desc);
    return kOk;
}

HResult GpuDevice::create_depth_stencil_state(const DepthStencilDesc* desc, GpuDepthStencilState** out) {
    if (!desc || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateDepthStencilState); failed(hr)) return hr;
    auto cmp_ok = [](uint32_t c) { return c >= kComparisonNever && c <= kComparisonAlways; };
    auto op_ok = [](uint32_t o) { return o >= kStencilKeep && o <= kStencilDecr; };
    auto face_ok = [&](const DepthStencilOpDesc& f) {
        return cmp_ok(f.stencil_func) && op_ok(f.stencil_fail_op) && op_ok(f.stencil_depth_fail_op) && op_ok(f.stencil_pass_op);
    };
    // Comparison and stencil fields count only when their test is enabled, but the write mask is
    // checked in either case. With stencil on, both faces must be valid, even if only one of them
    // will be drawn.
    bool ok = desc->depth_write_mask <= 1 && (!desc->depth_enable || cmp_ok(desc->depth_func)) &&
              (!desc->stencil_enable || (face_ok(desc->front_face) && face_ok(desc->back_face)));
    if (!ok) {
        debug_message("create_depth_stencil_state: bad comparison or stencil operation");
        return kErrorInvalidArg;
    }
    *out = new GpuDepthStencilState(this, *desc);
    return kOk;
}

HResult GpuDevice::create_rasterizer_state(const RasterizerDesc* desc, GpuRasterizerState** out) {
    if (!desc || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateRasterizerState); failed(hr)) return hr;
    // Only the two modes are checked; the other fields go into the state as given.
    if (desc->fill_mode < kFillWireframe || desc->fill_mode > kFillSolid || desc->cull_mode < kCullNone ||
        desc->cull_mode > kCullBack) {
        debug_message("create_rasterizer_state: bad fill mode %u or cull mode %u", desc->fill_mode, desc->cull_mode);
        return kErrorInvalidArg;
    }
    *out = new GpuRasterizerState(this, *desc);
    return kOk;
}

HResult GpuDevice::create_sampler_state(const SamplerDesc* desc, GpuSamplerState** out) {
    if (!desc || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateSamplerState); failed(hr)) return hr;
    auto address_ok = [](uint32_t a) { return a >= kAddressWrap && a <= kAddressMirrorOnce; };
    // The comparison bit is taken off first, so a comparison filter is judged like its plain
    // counterpart.
    uint32_t base = desc->filter & ~kFilterComparisonBit;
    // Accepts the anisotropic filter or a mix of the bits 0x1, 0x4 and 0x10: 0x14 passes and 0x2
    // fails.
    bool filter_ok = base == kFilterAnisotropic || (base & ~0x15u) == 0;
    // An anisotropy of 0 is fine unless the filter is anisotropic, and 16 is the limit in both
    // cases. The comparison function is checked only for comparison filters, so others may leave
    // it unset.
    bool ok = filter_ok && address_ok(desc->address_u) && address_ok(desc->address_v) && address_ok(desc->address_w) &&
              desc->max_anisotropy <= 16 && (base != kFilterAnisotropic || desc->max_anisotropy >= 1) &&
              desc->min_lod <= desc->max_lod && (!(desc->filter & kFilterComparisonBit) ||
                                                 (desc->comparison_func >= kComparisonNever && desc->comparison_func <= kComparisonAlways));
    if (!ok) {
        debug_message("create_sampler_state: bad filter 0x%x, address modes or LOD range", desc->filter);
        return kErrorInvalidArg;
    }
    *out = new GpuSamplerState(this, *desc);
    return kOk;
}

HResult GpuDevice::create_query(const QueryDesc* desc, GpuQuery** out) {
    if (!desc || !out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateQuery); failed(hr)) return hr;
    // Relies on the supported kinds being numbered up to the disjoint timestamp. data_size must
    // know each kind that is let through here.
    if (desc->query > kQueryTimestampDisjoint || desc->misc_flags != 0) {
        debug_message("create_query: query type %u not modelled", desc->query);
        return kErrorInvalidArg;
    }
    *out = new GpuQuery(this, *desc);
    return kOk;
}

HResult GpuDevice::create_deferred_context(uint32_t flags, GpuDeviceContext** out) {
    if (!out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateDeferredContext); failed(hr)) return hr;
    // Tested after the gate, so a refused flag value still counts as a call. This refusal leaves
    // no message.
    if (flags != 0) return kErrorInvalidArg;
    *out = new GpuDeviceContext(this, true);
    return kOk;
}

}  // namespace host::gpu
