/*
 * Simulates adapters, outputs, a device wrapper and a swap chain from settings kept in one
 * process-wide GpuControlState, guarded by its recursive mutex. Creation runs from argument checks
 * through the choice of adapter and feature level to the device and then the swap chain, which
 * builds a single back buffer. Objects are reference counted: a wrapper or swap chain holds its
 * device, and an object handed out carries a reference the caller must release. Several calls ask
 * gpu_injected_failure first, so a scripted error stops them before they change state.
 */
#include "host/gpu/gpu_display.h"

#include <cstdlib>
#include <cstring>

#include "host/gpu/gpu_control_state.h"

namespace host::gpu {

// The state is allocated on first use and not deleted, so a swap chain destroyed late in process
// exit can still lock it.
GpuControlState& gpu_control_state() {
    static GpuControlState* state = new GpuControlState();
    return *state;
}

void GpuControlState::reset() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    adapters.clear();
    present_results.clear();
    removed_reason = kOk;
    faults.clear();
    std::memset(op_counts, 0, sizeof(op_counts));
    gpu_clock = 0;
    gpu_frequency = 1000000000ull;
    // Zero means "not forced": create_device_and_swap_chain overrides the negotiated level only
    // when this is nonzero.
    forced_feature_level = 0;
    query_latency = 0;
    threading = {1, 1};
    options = {};
    options2 = {};
}

GpuAdapterSpec default_adapter_spec() {
    GpuAdapterSpec entry{};
    const char16_t name[] = u"Headless Graphics Adapter";
    // sizeof counts the terminating null, so 26 UTF-16 units are copied; the rest of the 128 stay
    // zero from the value-initialization.
    std::memcpy(entry.desc.description, name, sizeof(name));
    entry.desc.vendor_id = 0x1D0F;
    entry.desc.device_id = 0x0001;
    // The size_t operand matters: 2048 << 20 is 2^31, one more than a 32-bit int can hold.
    entry.desc.dedicated_video_memory = size_t{2048} << 20;
    entry.desc.adapter_luid = {0x1001, 0};
    entry.max_feature_level = kFeatureLevel11_1;
    entry.output_count = 1;
    return entry;
}

HResult enumerate_adapters(uint32_t index, GpuAdapter** out) {
    if (!out) return kErrorInvalidArg;
    *out = nullptr;
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Works on a copy, so adding the default entry leaves the scripted list empty. With no script,
    // index 0 gives the default adapter and index 1 gives kDxgiErrorNotFound.
    std::vector<GpuAdapterSpec> list = s.adapters;
    if (list.empty()) list.push_back(default_adapter_spec());
    if (index >= list.size()) return kDxgiErrorNotFound;
    *out = new GpuAdapter(list[index].desc, list[index].max_feature_level, list[index].output_count);
    return kOk;
}

HResult GpuAdapter::get_desc(AdapterDesc* out) {
    if (!out) return kErrorInvalidArg;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kGetDesc); failed(hr)) return hr;
    *out = desc_;
    return kOk;
}

HResult GpuAdapter::enum_outputs(uint32_t index, GpuOutput** out) {
    if (!out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kEnumOutputs); failed(hr)) return hr;
    if (index >= output_count_) return kDxgiErrorNotFound;
    *out = new GpuOutput(index);
    return kOk;
}

// Takes a reference so that the device outlives this wrapper, even if the caller has released its
// own; the destructor gives it back.
DxgiDevice::DxgiDevice(GpuDevice* device) : GpuObject(GpuObjectKind::kDxgiDevice), device_(device) { device_->add_ref(); }

DxgiDevice::~DxgiDevice() { device_->release(); }

HResult DxgiDevice::get_adapter(GpuAdapter** out) {
    if (!out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kGetAdapter); failed(hr)) return hr;
    device_->adapter_->add_ref();
    *out = device_->adapter_;
    return kOk;
}

// Builds one back buffer whatever buffer_count says. A 1920x1080 R8G8B8A8Unorm buffer gets a row
// pitch of 7680 bytes and 8294400 bytes in all.
SwapChain::SwapChain(GpuDevice* device, const SwapChainDesc& desc)
    : GpuObject(GpuObjectKind::kSwapChain), device_(device), desc_(desc) {
    device_->add_ref();
    Texture2dDesc t{};
    t.width = desc.buffer_desc.width;
    t.height = desc.buffer_desc.height;
    t.mip_levels = 1;
    t.array_size = 1;
    t.format = desc.buffer_desc.format;
    t.sample = desc.sample_desc;
    t.usage = kUsageDefault;
    // Display usage bits and bind flags are numbered differently, so they are translated one by
    // one: usage 0x30 (target and shader input) becomes bind flags 0x28.
    t.bind_flags = ((desc.buffer_usage & kUsageRenderTargetOutput) ? uint32_t{kBindRenderTarget} : 0u) |
                   ((desc.buffer_usage & kUsageShaderInput) ? uint32_t{kBindShaderResource} : 0u);
    auto* tex = new GpuTexture2d(device);
    tex->desc_ = t;
    tex->format_ = t.format;
    tex->bind_ = t.bind_flags;
    Subresource s{};
    s.width = t.width;
    s.height = s.rows = t.height;
    s.depth = 1;
    s.row_pitch = static_cast<uint32_t>(format_row_bytes(t.format, t.width));
    s.depth_pitch = s.row_pitch * t.height;
    s.bytes = ResourceBytes(s.depth_pitch);
    tex->subresources_.push_back(std::move(s));
    back_buffer_ = tex;
}

SwapChain::~SwapChain() {
    // The texture was built on the device, so it is released while this object still holds the
    // device.
    back_buffer_->release();
    device_->release();
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // The control state holds a bare pointer, which would dangle after this. The comparison keeps
    // a newer swap chain's entry intact when an older one dies.
    if (s.last_swap_chain == this) s.last_swap_chain = nullptr;
}

HResult SwapChain::present(uint32_t sync_interval, uint32_t flags) {
    (void)flags;
    // The returned code is dropped; the result of a present comes from present_results alone.
    gpu_injected_failure(GpuDeviceOp::kPresent);
    last_sync_interval_ = sync_interval;
    // Counted before the capture, so the first frame is number 1, and counted even when the
    // scripted result below is a failure.
    ++presented_;
    if (const char* capture = std::getenv("HOST_GPU_CALL_LOG"); capture && *capture && device_->immediate_)
        device_->immediate_->capture_calls(capture, static_cast<uint32_t>(presented_));
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Results are used up in order: with two queued, the third present returns kOk.
    if (s.present_results.empty()) return kOk;
    HResult hr = s.present_results.front();
    s.present_results.pop_front();
    return hr;
}

HResult SwapChain::get_buffer(uint32_t index, GpuTexture2d** out) {
    if (!out) return kErrorInvalidArg;
    *out = nullptr;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kGetBuffer); failed(hr)) return hr;
    if (index != 0) return kDxgiErrorInvalidCall;  // a discard swap chain exposes buffer 0 only
    // The swap chain keeps its own reference, so repeated calls return the same texture and the
    // caller must release it once per call.
    back_buffer_->add_ref();
    *out = back_buffer_;
    return kOk;
}

HResult SwapChain::get_device(DxgiDevice** out) {
    if (!out) return kErrorInvalidArg;
    *out = new DxgiDevice(device_);
    return kOk;
}

HResult SwapChain::set_fullscreen_state(Bool32 fullscreen, GpuOutput* output) {
    (void)output;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kSetFullscreenState); failed(hr)) return hr;
    fullscreen_ = fullscreen;
    return kOk;
}

HResult create_device_and_swap_chain(GpuAdapter* adapter, uint32_t driver_type, void* software, uint32_t flags,
                                     const uint32_t* feature_levels, uint32_t level_count, uint32_t sdk_version,
                                     const SwapChainDesc* desc, SwapChain** out_swap_chain, GpuDevice** out_device,
                                     uint32_t* out_feature_level, GpuDeviceContext** out_context) {
    // Cleared before any check, so an early error return leaves no stale pointer or level with the
    // caller.
    if (out_swap_chain) *out_swap_chain = nullptr;
    if (out_device) *out_device = nullptr;
    if (out_context) *out_context = nullptr;
    if (out_feature_level) *out_feature_level = 0;
    if (HResult hr = gpu_injected_failure(GpuDeviceOp::kCreateDeviceAndSwapChain); failed(hr)) return hr;
    if (sdk_version != kSdkVersion || software || (adapter && driver_type != kDriverUnknown) ||
        (!adapter && driver_type != kDriverHardware) || (flags & ~(kCreateDeviceSingleThreaded | kCreateDeviceDebug)))
        return kErrorInvalidArg;
    // A null desc is accepted and gives a device without a swap chain.
    if (desc && (!desc->output_window || desc->buffer_count == 0 || desc->buffer_desc.width == 0 ||
                 desc->buffer_desc.height == 0 || !format_known(desc->buffer_desc.format) ||
                 (format_info(desc->buffer_desc.format).traits & kTraitTypeless)))
        return kDxgiErrorInvalidCall;

    GpuAdapter* chosen = adapter;
    if (chosen) {
        // Both branches leave exactly one reference in chosen, so the later release is right for a
        // passed adapter and for an enumerated one.
        chosen->add_ref();
    } else if (HResult hr = enumerate_adapters(0, &chosen); failed(hr)) {
        return kDxgiErrorUnsupported;
    }
    static const uint32_t kDefaultLevels[] = {kFeatureLevel11_0, kFeatureLevel10_1, kFeatureLevel10_0,
                                              kFeatureLevel9_3, kFeatureLevel9_2, kFeatureLevel9_1};
    const uint32_t* levels = feature_levels && level_count ? feature_levels : kDefaultLevels;
    uint32_t count = feature_levels && level_count ? level_count : 6;
    uint32_t level = 0;
    // Takes the first level that fits in the caller's order, not the highest: an 11_1 adapter
    // asked for {12_0, 10_0, 11_0} gives 10_0.
    for (uint32_t i = 0; i < count && level == 0; ++i)
        if (levels[i] <= chosen->max_feature_level()) level = levels[i];
    if (level == 0) {
        chosen->release();
        return kDxgiErrorUnsupported;
    }
    GpuControlState& s = gpu_control_state();
    {
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        // Applied after the negotiation, so a forced level is not limited by the adapter or the
        // requested list.
        if (s.forced_feature_level) level = s.forced_feature_level;
    }
    auto* device = new GpuDevice(level, flags, chosen);
    chosen->release();
    // Without a place to return it nobody could release the swap chain, so none is made.
    SwapChain* swap_chain = desc && out_swap_chain ? new SwapChain(device, *desc) : nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        s.last_device = device;
        s.last_swap_chain = swap_chain;
    }
    if (out_feature_level) *out_feature_level = level;
    // Must come before the release below, which may drop the device's creation reference.
    if (out_context) device->get_immediate_context(out_context);
    if (out_swap_chain) *out_swap_chain = swap_chain;
    // The creation reference passes to the caller or is dropped here; a swap chain holds a
    // reference of its own.
    if (out_device)
        *out_device = device;
    else
        device->release();
    return kOk;
}

}  // namespace host::gpu
