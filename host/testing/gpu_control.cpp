#include "host/testing/gpu_control.h"

#include <algorithm>
#include <cstdio>

#include <stb_image_write.h>

#include "host/gpu/gpu_control_state.h"

namespace host::gpu {

void GpuControl::reset() { gpu_control_state().reset(); }

void GpuControl::set_adapters(const std::vector<AdapterDesc>& descs, const std::vector<uint32_t>& levels,
                              uint32_t outputs) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.adapters.clear();
    // A level list shorter than the adapter list is allowed: with three descriptions and one
    // level, the first adapter gets that level and the other two get 11_1. Extra levels are
    // ignored.
    for (size_t i = 0; i < descs.size(); ++i)
        s.adapters.push_back({descs[i], i < levels.size() ? levels[i] : kFeatureLevel11_1, outputs});
}

AdapterDesc GpuControl::make_adapter_desc(const char16_t* description, uint64_t luid, uint64_t memory, uint32_t vendor_id,
                                          uint32_t device_id) {
    AdapterDesc d{};
    // Copies at most 127 characters into the zeroed field; a null description leaves it empty.
    for (size_t i = 0; description && description[i] && i < 127; ++i) d.description[i] = description[i];
    d.vendor_id = vendor_id;
    d.device_id = device_id;
    d.dedicated_video_memory = static_cast<size_t>(memory);
    // Splits the 64-bit id into its halves: 0x100000002 gives low part 2 and high part 1.
    d.adapter_luid.low_part = static_cast<uint32_t>(luid);
    d.adapter_luid.high_part = static_cast<int32_t>(luid >> 32);
    return d;
}

void GpuControl::force_feature_level(uint32_t level) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.forced_feature_level = level;
}

void GpuControl::script_present(HResult result) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Each call appends one result, so to make the third present fail, script two successes and
    // then the failure.
    s.present_results.push_back(result);
}

void GpuControl::set_device_removed_reason(HResult reason) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.removed_reason = reason;
}

void GpuControl::fail(GpuDeviceOp op, HResult result, uint32_t times, uint32_t skip) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Skip goes before times here, the reverse of the parameter order. Both are uint32_t, so a
    // swap would be easy to miss.
    s.faults.push_back({op, result, skip, times});
}

uint64_t GpuControl::call_count(GpuDeviceOp op) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.op_counts[static_cast<uint32_t>(op)];
}

void GpuControl::set_threading(bool concurrent_creates, bool command_lists) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.threading = {concurrent_creates ? 1 : 0, command_lists ? 1 : 0};
}

void GpuControl::set_options(const FeatureDataOptions& options) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.options = options;
}

void GpuControl::set_options2(const FeatureDataOptions2& options) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.options2 = options;
}

void GpuControl::advance_gpu_clock(uint64_t ticks) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Adds to the clock, so two calls of 100 move it by 200; the frequency below is replaced
    // instead.
    s.gpu_clock += ticks;
}

void GpuControl::set_gpu_frequency(uint64_t f) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.gpu_frequency = f;
}

void GpuControl::set_query_latency(uint32_t polls) {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.query_latency = polls;
}

GpuDevice* GpuControl::last_device() {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.last_device;
}

SwapChain* GpuControl::last_swap_chain() {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.last_swap_chain;
}

// Returns the context's own log, not a copy: clear_log empties what the caller holds, so copy it
// to compare before and after.
const std::vector<GpuCall>& GpuControl::calls(const GpuDeviceContext* c) { return c->calls_; }

const std::vector<PipelineSnapshot>& GpuControl::snapshots(const GpuDeviceContext* c) { return c->snapshots_; }

void GpuControl::clear_log(GpuDeviceContext* c) {
    c->calls_.clear();
    c->snapshots_.clear();
    c->recorded_from_ = 0;
}

std::vector<GpuCallOp> GpuControl::ops(const GpuDeviceContext* c) {
    std::vector<GpuCallOp> out;
    for (const GpuCall& call : c->calls_) out.push_back(call.op);
    return out;
}

size_t GpuControl::count(const GpuDeviceContext* c, GpuCallOp op) {
    size_t n = 0;
    for (const GpuCall& call : c->calls_) n += call.op == op;
    return n;
}

std::string GpuControl::describe(const GpuDeviceContext* c) {
    std::string out;
    for (const GpuCall& call : c->calls_) {
        out += gpu_call_name(call.op);
        out += '\n';
    }
    return out;
}

bool GpuControl::write_png(const GpuTexture2d* texture, const char* path) {
    if (!texture || !path) return false;
    const uint32_t format = texture->format();
    const bool bgra = format == kFormatB8G8R8A8Unorm || format == kFormatB8G8R8A8UnormSrgb || format == kFormatB8G8R8A8Typeless;
    const bool rgba = format == kFormatR8G8B8A8Unorm || format == kFormatR8G8B8A8UnormSrgb || format == kFormatR8G8B8A8Typeless;
    if (!bgra && !rgba) return false;
    const Subresource& s = texture->subresource(0);
    if (s.width == 0 || s.height == 0) return false;
    // Tightly packed RGBA rows for the image writer.
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(s.width) * s.height * 4);
    for (uint32_t y = 0; y < s.height; ++y) {
        // Rows are found by row_pitch, which can be larger than width * 4; any padding at the end
        // of a row is left out of the output.
        const uint8_t* row = s.bytes.data() + static_cast<size_t>(y) * s.row_pitch;
        for (uint32_t x = 0; x < s.width; ++x) {
            const uint8_t* t = row + 4 * x;
            // BGRA texels swap their first and third bytes: 10 20 30 40 in memory is written as 30
            // 20 10 40. RGBA texels pass unchanged.
            pixels.insert(pixels.end(), {bgra ? t[2] : t[0], t[1], bgra ? t[0] : t[2], t[3]});
        }
    }
    return stbi_write_png(path, static_cast<int>(s.width), static_cast<int>(s.height), 4, pixels.data(),
                          static_cast<int>(s.width * 4)) != 0;
}

// The buffer obtained from the swap chain is released whether or not the PNG could be written, so
// its result is kept in a local first.
bool GpuControl::write_back_buffer_png(SwapChain* swap_chain, const char* path) {
    GpuTexture2d* bb = nullptr;
    if (!swap_chain || failed(swap_chain->get_buffer(0, &bb))) return false;
    const bool ok = write_png(bb, path);
    bb->release();
    return ok;
}

}  // namespace host::gpu
