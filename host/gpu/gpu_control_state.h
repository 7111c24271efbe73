#pragma once
// Shared state behind the control face: what tests script (adapters, present results, injected
// failures, capabilities, the GPU clock) and what the stand-in counts. Only host/gpu and
// host/testing include this header.
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "host/gpu/gpu_device.h"
#include "host/gpu/gpu_display.h"

namespace host::gpu {

struct GpuAdapterSpec {
    AdapterDesc desc;
    uint32_t max_feature_level;
    uint32_t output_count;
};

struct GpuFault {
    GpuDeviceOp op;
    HResult result;
    uint32_t skip;   // calls that still succeed first
    uint32_t times;  // failures after those
};

struct GpuControlState {
    std::recursive_mutex mutex;
    std::vector<GpuAdapterSpec> adapters;  // empty: the default adapter
    std::deque<HResult> present_results;
    HResult removed_reason = kOk;
    std::vector<GpuFault> faults;
    uint64_t op_counts[static_cast<uint32_t>(GpuDeviceOp::kCount)] = {};
    uint64_t gpu_clock = 0;
    uint64_t gpu_frequency = 1000000000ull;
    uint32_t forced_feature_level = 0;  // non-zero: the level every new device reports
    uint32_t query_latency = 0;         // polls that answer "not ready" after a query ends
    FeatureDataThreading threading = {1, 1};
    FeatureDataOptions options = {};
    FeatureDataOptions2 options2 = {};
    GpuDevice* last_device = nullptr;         // not owned
    SwapChain* last_swap_chain = nullptr;     // not owned

    void reset();
};

GpuControlState& gpu_control_state();
GpuAdapterSpec default_adapter_spec();

}  // namespace host::gpu
