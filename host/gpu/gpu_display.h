#pragma once
// The display layer: adapters and their outputs, the swap chain with its back buffers, and the
// combined creation of a device and a swap chain. Adapters, presentation results and device
// failures are scripted through the control face (host/testing/gpu_control.h); by default there is
// one hardware adapter of feature level 11_1 and every present succeeds.
#include <cstdint>

#include "host/gpu/gpu_device.h"

namespace host::gpu {

class GpuOutput : public GpuObject {
public:
    uint32_t index() const { return index_; }

private:
    friend class GpuAdapter;
    explicit GpuOutput(uint32_t index) : GpuObject(GpuObjectKind::kOutput), index_(index) {}
    uint32_t index_;
};

class GpuAdapter : public GpuObject {
public:
    HResult get_desc(AdapterDesc* out);
    // kDxgiErrorNotFound past the last output.
    HResult enum_outputs(uint32_t index, GpuOutput** out);
    uint32_t max_feature_level() const { return max_feature_level_; }

private:
    friend HResult enumerate_adapters(uint32_t index, GpuAdapter** out);
    friend HResult create_device_and_swap_chain(GpuAdapter*, uint32_t, void*, uint32_t, const uint32_t*, uint32_t,
                                                uint32_t, const SwapChainDesc*, class SwapChain**, GpuDevice**,
                                                uint32_t*, GpuDeviceContext**);
    GpuAdapter(const AdapterDesc& desc, uint32_t max_level, uint32_t outputs)
        : GpuObject(GpuObjectKind::kAdapter), desc_(desc), max_feature_level_(max_level), output_count_(outputs) {}
    AdapterDesc desc_;
    uint32_t max_feature_level_;
    uint32_t output_count_;
};

// The display-layer face of a device (what a swap chain reports as its device).
class DxgiDevice : public GpuObject {
public:
    HResult get_adapter(GpuAdapter** out);
    GpuDevice* device() const { return device_; }

private:
    friend class SwapChain;
    explicit DxgiDevice(GpuDevice* device);
    ~DxgiDevice() override;
    GpuDevice* device_;
};

class SwapChain : public GpuObject {
public:
    // Pops the next scripted result (kOk when none is scripted) and counts the frame.
    HResult present(uint32_t sync_interval, uint32_t flags);
    HResult get_buffer(uint32_t index, GpuTexture2d** out);
    HResult get_device(DxgiDevice** out);
    HResult set_fullscreen_state(Bool32 fullscreen, GpuOutput* output);
    HResult get_desc(SwapChainDesc* out) const { *out = desc_; return kOk; }
    Bool32 fullscreen() const { return fullscreen_; }
    uint64_t presented_frames() const { return presented_; }
    uint32_t last_sync_interval() const { return last_sync_interval_; }

private:
    friend HResult create_device_and_swap_chain(GpuAdapter*, uint32_t, void*, uint32_t, const uint32_t*, uint32_t,
                                                uint32_t, const SwapChainDesc*, SwapChain**, GpuDevice**, uint32_t*,
                                                GpuDeviceContext**);
    SwapChain(GpuDevice* device, const SwapChainDesc& desc);
    ~SwapChain() override;
    GpuDevice* device_;
    SwapChainDesc desc_;
    GpuTexture2d* back_buffer_ = nullptr;
    Bool32 fullscreen_ = 0;
    uint64_t presented_ = 0;
    uint32_t last_sync_interval_ = 0;
};

// The adapter at `index` of the process's adapter list, or kDxgiErrorNotFound past the end.
HResult enumerate_adapters(uint32_t index, GpuAdapter** out);

// Creates a device at the first of the requested feature levels the adapter reaches (no list: the
// platform's default list from 11_0 down to 9_1), its immediate context and a swap chain. A null
// adapter needs the hardware driver type, an explicit one the unknown driver type.
HResult create_device_and_swap_chain(GpuAdapter* adapter, uint32_t driver_type, void* software, uint32_t flags,
                                     const uint32_t* feature_levels, uint32_t level_count, uint32_t sdk_version,
                                     const SwapChainDesc* swap_chain_desc, SwapChain** out_swap_chain,
                                     GpuDevice** out_device, uint32_t* out_feature_level,
                                     GpuDeviceContext** out_context);

}  // namespace host::gpu
