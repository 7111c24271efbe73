#pragma once
// Control face of the graphics stand-in, for tests only: adapters, scripted presentation results,
// injected failures, capabilities, the virtual GPU clock, call logs, pipeline snapshots and
// live-object counts.
#include <cstdint>
#include <string>
#include <vector>

#include "host/gpu/gpu_display.h"

namespace host::gpu {

class GpuControl {
public:
    // Back to the defaults: one hardware adapter of level 11_1, presents that succeed, no faults.
    static void reset();

    // Replaces the process's adapter list (enumeration order).
    static void set_adapters(const std::vector<AdapterDesc>& descs, const std::vector<uint32_t>& max_feature_levels,
                             uint32_t outputs_per_adapter = 1);
    static AdapterDesc make_adapter_desc(const char16_t* description, uint64_t luid, uint64_t dedicated_video_memory,
                                         uint32_t vendor_id = 0x1D0F, uint32_t device_id = 1);
    // Every device created from now on reports this level (0: the level creation chose).
    static void force_feature_level(uint32_t level);

    // Results of the next presents, in order; afterwards presents succeed again.
    static void script_present(HResult result);
    static void set_device_removed_reason(HResult reason);

    // The next `times` calls of `op` after `skip` successful ones fail with `result`.
    static void fail(GpuDeviceOp op, HResult result, uint32_t times = 1, uint32_t skip = 0);
    static uint64_t call_count(GpuDeviceOp op);

    static void set_threading(bool concurrent_creates, bool command_lists);
    static void set_options(const FeatureDataOptions& options);
    static void set_options2(const FeatureDataOptions2& options);

    static void advance_gpu_clock(uint64_t ticks);
    static void set_gpu_frequency(uint64_t ticks_per_second);
    // Queries answer "not ready" this many times after they end.
    static void set_query_latency(uint32_t polls);

    // The device and swap chain of the latest creation (not referenced; null once destroyed).
    static GpuDevice* last_device();
    static SwapChain* last_swap_chain();

    static const std::vector<GpuCall>& calls(const GpuDeviceContext* context);
    static const std::vector<PipelineSnapshot>& snapshots(const GpuDeviceContext* context);
    static void clear_log(GpuDeviceContext* context);
    // The operations of the log in order (a compact form for assertions).
    static std::vector<GpuCallOp> ops(const GpuDeviceContext* context);
    // Calls of the log with the given operation.
    static size_t count(const GpuDeviceContext* context, GpuCallOp op);
    static std::string describe(const GpuDeviceContext* context);

    // Writes subresource 0 of an 8-bit RGBA or BGRA texture as a PNG file; false for other formats
    // or when the file cannot be written.
    static bool write_png(const GpuTexture2d* texture, const char* path);
    static bool write_back_buffer_png(SwapChain* swap_chain, const char* path);

    static int64_t live_objects() { return GpuObject::live_total(); }
    static int64_t live_objects(GpuObjectKind kind) { return GpuObject::live(kind); }
};

}  // namespace host::gpu
