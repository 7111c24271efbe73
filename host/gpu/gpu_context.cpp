/*
 * Implements a device context that records work instead of rendering it. API calls are appended to
 * calls_ before their arguments are checked, so rejected calls show up in the log too. Setters
 * change state_ at once, while draws and dispatches copy it into snapshots_. Updates, copies,
 * clears and mip generation change resource bytes through record, which runs them now on an
 * immediate context and queues them on a deferred one. finish_command_list moves that queue into a
 * command list, and execute_command_list runs it on the immediate context.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/gpu/gpu_control_state.h"
#include "host/gpu/gpu_device.h"

namespace host::gpu {

namespace {

// gpu_call_name indexes this table by enum value, so the order of HOST_GPU_CONTEXT_OPS must match
// that of GpuCallOp, or the log would print wrong names.
const char* const kCallNames[] = {
#define HOST_GPU_CONTEXT_OP_NAME(name) #name,
    HOST_GPU_CONTEXT_OPS(HOST_GPU_CONTEXT_OP_NAME)
#undef HOST_GPU_CONTEXT_OP_NAME
};

// Puts an object into a state slot and keeps the reference counts in step. The new object is
// referenced before the old one is released, so it survives even if the old one held its last
// reference. Binding null only releases, and rebinding the same object changes nothing.
template <typename T>
void bind(T*& slot, T* object) {
    if (object == slot) return;
    if (object) object->add_ref();
    if (slot) slot->release();
    slot = object;
}

// The slot count is deduced from the array, so resizing a slot array needs no change here.
template <typename T, size_t N>
void unbind_array(T* (&slots)[N]) {
    for (T*& s : slots) bind(s, static_cast<T*>(nullptr));
}

// The clock lives in the shared control state and is read under its lock. The mutex is recursive,
// so a thread that already holds it may call this.
uint64_t gpu_clock_now() {
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.gpu_clock;
}

// ---- Texel encoding for clears ----

uint32_t to_unorm(float v, uint32_t bits) {
    // Out-of-range values are clamped before scaling. With 8 bits the scale is 255: 0.5 gives
    // 127.5 and rounds to 128, while 2.0 gives 255.
    float c = std::clamp(v, 0.0f, 1.0f);
    return static_cast<uint32_t>(std::lround(c * static_cast<float>((1u << bits) - 1)));
}

// Converts by moving the bit fields: the exponent bias changes from 127 to 15 and the mantissa
// drops its low 13 bits without rounding. 1.0f has the stored exponent 127, which becomes 15, and
// 15 << 10 is 0x3C00.
uint16_t to_half(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    uint32_t sign = (x >> 16) & 0x8000;
    int32_t exp = static_cast<int32_t>((x >> 23) & 0xFF) - 127 + 15;
    uint32_t mant = x & 0x7FFFFF;
    // Values too small for a normal half keep only their sign. 2^-15 gives exponent 0 here and
    // becomes zero.
    if (exp <= 0) return static_cast<uint16_t>(sign);
    // Values too large become infinity: 65536 gives 16 + 15 = 31.
    if (exp >= 31) return static_cast<uint16_t>(sign | 0x7C00);
    return static_cast<uint16_t>(sign | (exp << 10) | (mant >> 13));
}

// Encodes one texel of a colour clear; false for formats the stand-in does not encode.
bool encode_color(uint32_t format, const float c[4], uint8_t* out, uint32_t& size) {
    // Set before the format is checked, so the size means something to the caller only when the
    // function returns true.
    size = format_info(format).bits / 8;
    switch (format) {
        case kFormatR8G8B8A8Unorm:
        case kFormatR8G8B8A8UnormSrgb:
            for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(to_unorm(c[i], 8));
            return true;
        case kFormatB8G8R8A8Unorm:
        case kFormatB8G8R8A8UnormSrgb:
        case kFormatB8G8R8X8Unorm:
            // Bytes are stored blue first, so channels 0 and 2 trade places.
            out[0] = static_cast<uint8_t>(to_unorm(c[2], 8));
            out[1] = static_cast<uint8_t>(to_unorm(c[1], 8));
            out[2] = static_cast<uint8_t>(to_unorm(c[0], 8));
            out[3] = static_cast<uint8_t>(to_unorm(c[3], 8));
            return true;
        case kFormatR8Unorm: out[0] = static_cast<uint8_t>(to_unorm(c[0], 8)); return true;
        case kFormatR8G8Unorm:
            out[0] = static_cast<uint8_t>(to_unorm(c[0], 8));
            out[1] = static_cast<uint8_t>(to_unorm(c[1], 8));
            return true;
        case kFormatR10G10B10A2Unorm: {
            // Red sits in the lowest ten bits and alpha in the top two. Colour (1, 0, 0, 1) packs
            // to 0x3FF | 3 << 30 = 0xC00003FF.
            uint32_t v = to_unorm(c[0], 10) | to_unorm(c[1], 10) << 10 | to_unorm(c[2], 10) << 20 | to_unorm(c[3], 2) << 30;
            std::memcpy(out, &v, 4);
            return true;
        }
        case kFormatR32G32B32A32Float: std::memcpy(out, c, 16); return true;
        case kFormatR32G32B32Float: std::memcpy(out, c, 12); return true;
        case kFormatR32G32Float: std::memcpy(out, c, 8); return true;
        case kFormatR32Float: std::memcpy(out, c, 4); return true;
        case kFormatR16G16B16A16Float:
        case kFormatR16G16Float:
        case kFormatR16Float:
            // size / 2 is the channel count: an 8-byte texel takes four halves, a 2-byte texel
            // one.
            for (uint32_t i = 0; i < size / 2; ++i) {
                uint16_t h = to_half(c[i]);
                std::memcpy(out + 2 * i, &h, 2);
            }
            return true;
        default: return false;
    }
}

// Integer clear: each channel takes the low bits of its value.
bool encode_uint(uint32_t format, const uint32_t v[4], uint8_t* out, uint32_t& size) {
    size = format_info(format).bits / 8;
    switch (format) {
        case kFormatR32G32B32A32Uint: case kFormatR32G32B32A32Sint: case kFormatR32G32B32A32Float:
        case kFormatR32G32B32Uint: case kFormatR32G32B32Float:
        case kFormatR32G32Uint: case kFormatR32G32Sint: case kFormatR32G32Float:
        case kFormatR32Uint: case kFormatR32Sint: case kFormatR32Float: case kFormatR32Typeless:
            // The bits are stored unconverted, for the float formats too, so the value 0x3F800000
            // reads back as 1.0 from a float channel.
            std::memcpy(out, v, size);
            return true;
        case kFormatR16G16B16A16Uint: case kFormatR16G16B16A16Unorm: case kFormatR16G16B16A16Float:
        case kFormatR16G16Uint: case kFormatR16G16Unorm: case kFormatR16G16Float:
        case kFormatR16Uint: case kFormatR16Unorm: case kFormatR16Float:
            for (uint32_t i = 0; i < size / 2; ++i) {
                // Keeps the low 16 bits: 0x12345 is stored as 0x2345.
                uint16_t h = static_cast<uint16_t>(v[i]);
                std::memcpy(out + 2 * i, &h, 2);
            }
            return true;
        case kFormatR8G8B8A8Uint: case kFormatR8G8B8A8Unorm: case kFormatR8G8Uint: case kFormatR8G8Unorm:
        case kFormatR8Uint: case kFormatR8Unorm:
            for (uint32_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(v[i]);
            return true;
        case kFormatR10G10B10A2Uint: case kFormatR10G10B10A2Unorm: {
            // Each value is masked before it is shifted, otherwise an oversized one would spill
            // into the next channel. A red of 0x400 becomes 0, and an alpha of 5 becomes 1.
            uint32_t w = (v[0] & 0x3FF) | (v[1] & 0x3FF) << 10 | (v[2] & 0x3FF) << 20 | (v[3] & 3) << 30;
            std::memcpy(out, &w, 4);
            return true;
        }
        default: return false;
    }
}

// Writes one texel pattern over every texel the view covers.
void fill_view(GpuView* view, const uint8_t* texel, uint32_t size) {
    GpuResource* r = view->resource();
    if (r->dimension() == kResourceBuffer) {
        Subresource& s = r->subresource(0);
        // A true result means the fill has been taken over. Otherwise the pattern is copied out
        // here, and a tail shorter than one texel stays as it was.
        if (s.bytes.fill_lazily(texel, size)) return;
        for (size_t off = 0; off + size <= s.bytes.size(); off += size) std::memcpy(s.bytes.data() + off, texel, size);
        return;
    }
    uint32_t mips = r->mip_levels();
    bool volume = r->dimension() == kResourceTexture3d;
    // A volume keeps all its depth layers in one subresource per mip, so it needs a single pass;
    // the view's slices then choose z layers instead.
    for (uint32_t slice = 0; slice < (volume ? 1 : view->slice_count()); ++slice) {
        // Subresources are ordered mip by mip within each slice. With 3 mips, mip 1 of slice 2 is
        // 1 + 2 * 3 = 7.
        uint32_t index = view->first_mip() + (view->first_slice() + slice) * mips;
        if (volume) index = view->first_mip();
        if (index >= r->subresource_count()) continue;
        Subresource& s = r->subresource(index);
        uint32_t z0 = volume ? view->first_slice() : 0;
        // The layer range is cut to the depth of this mip, since smaller mips of a volume have
        // fewer layers than the view may name.
        uint32_t z1 = volume ? std::min(s.depth, view->first_slice() + view->slice_count()) : s.depth;
        // A fill of every byte (whole rows of whole slices, packed) may be left to the first access.
        const size_t slice_bytes = static_cast<size_t>(s.rows) * s.row_pitch;
        // The lazy path repeats one pattern over the whole allocation, so it is allowed only when
        // nothing has to be kept and the pattern stays aligned. A row pitch that is no multiple of
        // the texel size would shift the pattern from row to row. For one slice of 64 rows of 256
        // bytes, the storage must be exactly 16384 bytes.
        const bool every_byte = size > 0 && z0 == 0 && z1 == s.depth && s.row_pitch % size == 0 &&
                                (s.depth <= 1 || s.depth_pitch == slice_bytes) && slice_bytes * s.depth == s.bytes.size();
        if (every_byte && s.bytes.fill_lazily(texel, size)) continue;
        // Goes slice by slice and row by row through the pitches, which leaves layers outside z0
        // to z1 untouched.
        for (uint32_t z = z0; z < z1; ++z)
            for (uint32_t y = 0; y < s.rows; ++y)
                for (uint32_t x = 0; x + size <= s.row_pitch; x += size)
                    std::memcpy(s.bytes.data() + static_cast<size_t>(z) * s.depth_pitch + static_cast<size_t>(y) * s.row_pitch + x,
                                texel, size);
    }
}

}  // namespace

// A value outside the op list gives "?" instead of reading past the table.
const char* gpu_call_name(GpuCallOp op) {
    uint32_t i = static_cast<uint32_t>(op);
    return i < static_cast<uint32_t>(GpuCallOp::kCount) ? kCallNames[i] : "?";
}

// Sets the same non-zero defaults as unbind_all, a full sample mask and a blend factor of ones;
// keep the two in step so that a new context equals a cleared one.
GpuDeviceContext::GpuDeviceContext(GpuDevice* device, bool deferred)
    : GpuDeviceChild(GpuObjectKind::kContext, device, deferred), deferred_(deferred) {
    state_.sample_mask = 0xFFFFFFFFu;
    for (float& f : state_.blend_factor) f = 1.0f;
}

// Gives back the references that the state slots still hold.
GpuDeviceContext::~GpuDeviceContext() { unbind_all(); }

// Appends the log as one frame block, a line per call with its name, start, count and detail. The
// log is emptied even when the file cannot be opened, so it does not grow from frame to frame.
// Snapshots go with it because they hold positions in calls_, and recorded_from_ returns to 0
// because it is such a position too.
void GpuDeviceContext::capture_calls(const char* path, uint32_t frame) {
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "frame %u\n", frame);
        for (const GpuCall& call : calls_)
            std::fprintf(f, "%s %u %u%s\n", gpu_call_name(call.op), call.start, call.count, call.detail.c_str());
        std::fclose(f);
    }
    calls_.clear();
    snapshots_.clear();
    recorded_from_ = 0;
}

// Returns a reference into the vector, good only until the next entry is added. Callers fill in
// the fields straight away and must not log again while they still use it.
GpuCall& GpuDeviceContext::log(GpuCallOp op) {
    calls_.push_back(GpuCall{op});
    return calls_.back();
}

namespace {

// The variable must be set and not empty; its value is not looked at.
bool capture_on() {
    const char* capture = std::getenv("HOST_GPU_CALL_LOG");
    return capture && *capture;
}

// Bytecode made only of printable ASCII is shown as text and other code by its size, such as "512
// bytes". An empty shader counts as not printable and gives "0 bytes"; no shader gives "-".
std::string shader_text(const GpuShader* shader) {
    if (!shader) return "-";
    const std::vector<uint8_t>& code = shader->bytecode();
    bool printable = !code.empty();
    for (uint8_t c : code) printable = printable && c >= 0x20 && c < 0x7F;
    return printable ? std::string(code.begin(), code.end()) : std::to_string(code.size()) + " bytes";
}

// The first vertex a draw reads: the start vertex, or for indexed draws the base vertex plus the
// first index; indirect draws take theirs from the argument buffer.
bool first_vertex(const PipelineState& s, const GpuCall& call, int64_t* out) {
    uint32_t start_index = call.start;
    int64_t base = 0;
    bool indexed = false;
    switch (call.op) {
        case GpuCallOp::kDraw: case GpuCallOp::kDrawInstanced: *out = call.start; return true;
        case GpuCallOp::kDrawIndexed: base = static_cast<int64_t>(call.args[0]); indexed = true; break;
        case GpuCallOp::kDrawIndexedInstanced: base = static_cast<int64_t>(call.args[1]); indexed = true; break;
        case GpuCallOp::kDrawInstancedIndirect:
        case GpuCallOp::kDrawIndexedInstancedIndirect: {
            // The log keeps untyped addresses, and the indirect draws put their argument buffer
            // first. This entry was logged a moment ago by the same call, so the address still
            // belongs to the caller's buffer.
            auto* args = call.objects.empty() ? nullptr : static_cast<GpuBuffer*>(const_cast<void*>(call.objects[0]));
            const size_t at = static_cast<size_t>(call.args[0]);
            if (!args || at + 20 > args->desc().byte_width) return false;
            uint32_t w[5];
            std::memcpy(w, args->data() + at, sizeof w);
            if (call.op == GpuCallOp::kDrawInstancedIndirect) {
                *out = w[2];
                return true;
            }
            // Words 2 and 3 of indexed arguments are the start index and the base vertex. The base
            // is read as signed, so 0xFFFFFFFF means -1.
            start_index = w[2];
            base = static_cast<int32_t>(w[3]);
            indexed = true;
            break;
        }
        default: return false;
    }
    if (!indexed || !s.index_buffer) return false;
    const uint32_t size = s.index_format == 42 ? 4 : 2;
    // The start index counts indices, not bytes: with 2-byte indices at offset 100, index 3 is at
    // byte 106.
    const size_t at = s.index_offset + size_t{start_index} * size;
    if (at + size > s.index_buffer->desc().byte_width) return false;
    // The upper half must already be zero, as a 2-byte index fills only part of the variable.
    uint32_t index = 0;
    std::memcpy(&index, s.index_buffer->data() + at, size);
    *out = base + index;
    return true;
}

// Builds the text that capture_calls prints after the call: both shaders, the instance count of
// direct instanced draws and the first vertex position. Parts that cannot be read are left out, so
// a draw without a vertex buffer still gets its shader names.
std::string describe_draw(const PipelineState& s, const GpuCall& call) {
    std::string d = " vs " + shader_text(s.stages[kStageVertex].shader) + " ps " + shader_text(s.stages[kStagePixel].shader);
    // Direct instanced draws name their instance count.
    if (call.op == GpuCallOp::kDrawInstanced || call.op == GpuCallOp::kDrawIndexedInstanced)
        d += " instances " + std::to_string(call.args[0]);
    int64_t vertex = 0;
    GpuBuffer* vb = s.vertex_buffers[0];
    // The base vertex can be negative, so the sum is checked before it is turned into an unsigned
    // offset.
    if (vb && first_vertex(s, call, &vertex) && vertex >= 0) {
        const size_t at = s.vertex_offsets[0] + static_cast<size_t>(vertex) * s.vertex_strides[0];
        // Three floats are read, so 12 bytes must fit whatever the stride is.
        if (at + 12 <= vb->desc().byte_width) {
            float p[3];
            std::memcpy(p, vb->data() + at, sizeof p);
            char text[96];
            std::snprintf(text, sizeof text, " v0 %g %g %g", p[0], p[1], p[2]);
            d += text;
        }
    }
    return d;
}

}  // namespace

// Stores a copy of the current state next to the position of the newest log entry. It must follow
// log directly, with the entry's fields already filled in: the position is taken as the last one,
// and describe_draw reads count, start and args from that entry.
void GpuDeviceContext::snapshot(GpuCallOp op) {
    snapshots_.push_back(PipelineSnapshot{calls_.size() - 1, op, state_});
    // The environment is read once, at the first snapshot of the process; changing the variable
    // later has no effect.
    static const bool capture = capture_on();
    // Dispatches read no vertices, so they get no draw text.
    if (capture && op != GpuCallOp::kDispatch && op != GpuCallOp::kDispatchIndirect)
        calls_.back().detail = describe_draw(state_, calls_.back());
}

// The one place that decides between running and queueing. A queued action may run long after the
// call returns, so actions own what they use: resources and views through GpuRef, everything else
// by value. Arguments are checked before this point, so that errors are reported at the call
// itself.
void GpuDeviceContext::record(std::function<void(GpuDeviceContext&)> action) {
    if (deferred_)
        pending_actions_.push_back(std::move(action));
    else
        action(*this);
}

// Releases each slot through bind and then resets the plain values.
void GpuDeviceContext::unbind_all() {
    for (StageBindings& s : state_.stages) {
        bind(s.shader, static_cast<GpuShader*>(nullptr));
        unbind_array(s.constant_buffers);
        unbind_array(s.samplers);
        unbind_array(s.shader_resources);
    }
    unbind_array(state_.compute_uavs);
    bind(state_.input_layout, static_cast<GpuInputLayout*>(nullptr));
    unbind_array(state_.vertex_buffers);
    bind(state_.index_buffer, static_cast<GpuBuffer*>(nullptr));
    bind(state_.blend, static_cast<GpuBlendState*>(nullptr));
    bind(state_.depth_stencil, static_cast<GpuDepthStencilState*>(nullptr));
    bind(state_.rasterizer, static_cast<GpuRasterizerState*>(nullptr));
    unbind_array(state_.render_targets);
    bind(state_.depth_stencil_view, static_cast<GpuDepthStencilView*>(nullptr));
    unbind_array(state_.output_uavs);
    // Must come after the releases above. Overwriting the pointers first would lose them with
    // their references still counted.
    state_ = PipelineState{};
    // These two defaults are not zero, so they are set again after the reset.
    state_.sample_mask = 0xFFFFFFFFu;
    for (float& f : state_.blend_factor) f = 1.0f;
}

void GpuDeviceContext::clear_state() {
    log(GpuCallOp::kClearState);
    unbind_all();
}

// Needs no further work: immediate actions have already run in record, and deferred ones wait for
// their command list.
void GpuDeviceContext::flush() { log(GpuCallOp::kFlush); }

// Checks the map type against the resource's usage and CPU access, then hands out the address of
// the subresource's own bytes. This happens during the call and does not pass through record. A
// successful map must be paired with unmap before the subresource can be mapped again.
HResult GpuDeviceContext::map(GpuResource* r, uint32_t subresource, uint32_t map_type, uint32_t map_flags,
                              MappedSubresource* out) {
    GpuCall& c = log(GpuCallOp::kMap);
    c.objects = {r};
    c.start = subresource;
    c.args[0] = map_type;
    c.args[1] = map_flags;
    // Cleared first, so that a failed map leaves the caller with a null pointer instead of an old
    // one.
    if (out) *out = MappedSubresource{};
    GpuDevice* d = device();
    if (!r || !out || subresource >= r->subresource_count()) {
        d->debug_message("map: bad resource or subresource %u", subresource);
        return kErrorInvalidArg;
    }
    Subresource& s = r->subresource(subresource);
    bool ok;
    switch (map_type) {
        case kMapRead: ok = r->usage() == kUsageStaging && (r->cpu_access_flags() & kCpuAccessRead); break;
        case kMapWrite: ok = r->usage() == kUsageStaging && (r->cpu_access_flags() & kCpuAccessWrite); break;
        // Needs exactly both access flags, while the two cases above test just their own.
        case kMapReadWrite: ok = r->usage() == kUsageStaging && r->cpu_access_flags() == (kCpuAccessRead | kCpuAccessWrite); break;
        case kMapWriteDiscard: ok = r->usage() == kUsageDynamic; break;
        // Keeping the old contents while writing is allowed for dynamic buffers only; dynamic
        // textures have to use discard.
        case kMapWriteNoOverwrite: ok = r->usage() == kUsageDynamic && r->dimension() == kResourceBuffer; break;
        default: ok = false;
    }
    // A deferred context may only write, so the read and staging types are turned down even if the
    // resource would permit them.
    if (ok && deferred_ && map_type != kMapWriteDiscard && map_type != kMapWriteNoOverwrite) ok = false;
    if (!ok) {
        d->debug_message("map: type %u not allowed for usage %u, CPU access 0x%x%s", map_type, r->usage(),
                         r->cpu_access_flags(), deferred_ ? " on a deferred context" : "");
        return kErrorInvalidArg;
    }
    // map_type doubles as the mapped flag: zero means unmapped, and unmap sets it back.
    if (s.map_type != 0) {
        d->debug_message("map: subresource %u is already mapped", subresource);
        return kErrorInvalidArg;
    }
    if (map_type == kMapWriteDiscard) {
        // A discard gives fresh memory whose contents are undefined.
        ResourceBytes fresh(s.bytes.size());
        // A visible filler makes code that relies on the old contents after a discard show up,
        // where leftover data would hide it.
        std::memset(fresh.data(), 0xCD, fresh.size());
        // The old storage now belongs to the local and is freed at the end of this block, so
        // addresses from earlier maps stop being valid. The version count marks the change of
        // contents.
        s.bytes.swap(fresh);
        ++s.version;
    }
    s.map_type = map_type;
    // Taken after the swap, since the address before it belongs to the discarded storage.
    out->data = s.bytes.data();
    out->row_pitch = s.row_pitch;
    out->depth_pitch = s.depth_pitch;
    return kOk;
}

// Only clears the mapped mark. The caller wrote straight into the subresource's bytes, so there is
// nothing to copy back.
void GpuDeviceContext::unmap(GpuResource* r, uint32_t subresource) {
    GpuCall& c = log(GpuCallOp::kUnmap);
    c.objects = {r};
    c.start = subresource;
    if (!r || subresource >= r->subresource_count() || r->subresource(subresource).map_type == 0) {
        device()->debug_message("unmap: subresource %u is not mapped", subresource);
        return;
    }
    r->subresource(subresource).map_type = 0;
}

// Copies the caller's data into a packed block right away and writes it to the resource in an
// action. Without that copy, a deferred context would read the caller's memory after the call had
// returned.
void GpuDeviceContext::update_subresource(GpuResource* dst, uint32_t subresource, const Box* box, const void* data,
                                          uint32_t row_pitch, uint32_t depth_pitch) {
    GpuCall& c = log(GpuCallOp::kUpdateSubresource);
    c.objects = {dst};
    c.start = subresource;
    if (!dst || !data || subresource >= dst->subresource_count() || dst->usage() != kUsageDefault) {
        device()->debug_message("update_subresource: only default-usage resources can be updated");
        return;
    }
    const Subresource& s = dst->subresource(subresource);
    Box b = box ? *box : Box{0, 0, 0, dst->dimension() == kResourceBuffer ? s.width : s.width, s.height, s.depth};
    // Buffers are addressed in bytes, so a box from 16 to 48 covers 32 bytes whatever the format.
    uint32_t texel = dst->dimension() == kResourceBuffer ? 1 : std::max(1u, format_info(dst->format()).bits / 8);
    // An empty or reversed box is rejected together with one that reaches too far.
    // Block-compressed formats are refused as well, because the row arithmetic below counts single
    // texels.
    if (b.right > s.width || b.bottom > s.height || b.back > s.depth || b.left >= b.right || b.top >= b.bottom ||
        b.front >= b.back || (format_info(dst->format()).traits & (kTraitBlock8 | kTraitBlock16))) {
        device()->debug_message("update_subresource: box outside the subresource");
        return;
    }
    // Bytes of one box row: left 8 and right 24 with 4-byte texels give 64.
    size_t row_bytes = static_cast<size_t>(b.right - b.left) * texel;
    std::vector<uint8_t> copy;
    for (uint32_t z = 0; z < b.back - b.front; ++z)
        for (uint32_t y = 0; y < b.bottom - b.top; ++y) {
            // The source is stepped with the caller's pitches and starts at its first byte, not at
            // the box position; the box places the data in the destination only.
            const auto* src = static_cast<const uint8_t*>(data) + static_cast<size_t>(z) * depth_pitch + static_cast<size_t>(y) * row_pitch;
            copy.insert(copy.end(), src, src + row_bytes);
        }
    GpuRef<GpuResource> hold(dst);
    record([hold, subresource, b, texel, row_bytes, copy](GpuDeviceContext&) {
        Subresource& t = hold->subresource(subresource);
        // The rows lie packed in the copy, so this offset moves on by row_bytes while the
        // destination moves by its own pitches.
        size_t i = 0;
        for (uint32_t z = b.front; z < b.back; ++z)
            for (uint32_t y = b.top; y < b.bottom; ++y, i += row_bytes)
                std::memcpy(t.bytes.data() + static_cast<size_t>(z) * t.depth_pitch + static_cast<size_t>(y) * t.row_pitch +
                                static_cast<size_t>(b.left) * texel,
                            copy.data() + i, row_bytes);
    });
}

// Copies whole resources, subresource by subresource. Both must have the same dimension,
// subresource count, format family and byte sizes; formats may differ within a family, as bytes
// are copied without conversion.
void GpuDeviceContext::copy_resource(GpuResource* dst, GpuResource* src) {
    GpuCall& c = log(GpuCallOp::kCopyResource);
    c.objects = {dst, src};
    bool ok = dst && src && dst != src && dst->dimension() == src->dimension() &&
              dst->subresource_count() == src->subresource_count() && dst->usage() != kUsageImmutable &&
              format_info(dst->format()).family == format_info(src->format()).family;
    // Stops at the first size mismatch. The check covers all subresources before anything is
    // written, so a rejected copy changes nothing.
    for (uint32_t i = 0; ok && i < dst->subresource_count(); ++i)
        ok = dst->subresource(i).bytes.size() == src->subresource(i).bytes.size();
    if (!ok) {
        device()->debug_message("copy_resource: resources differ in kind, size or format family");
        return;
    }
    GpuRef<GpuResource> d(dst), s(src);
    // The source is read when the action runs, so on a deferred context the copy sees the contents
    // at execution, not at recording.
    record([d, s](GpuDeviceContext&) {
        for (uint32_t i = 0; i < d->subresource_count(); ++i) d->subresource(i).bytes = s->subresource(i).bytes;
    });
}

// Copies a box between two subresources, possibly of the same resource. Coordinates arrive in
// texels and are turned into blocks for compressed formats and bytes for buffers, so one loop
// serves all three.
void GpuDeviceContext::copy_subresource_region(GpuResource* dst, uint32_t dst_sub, uint32_t x, uint32_t y, uint32_t z,
                                               GpuResource* src, uint32_t src_sub, const Box* box) {
    GpuCall& c = log(GpuCallOp::kCopySubresourceRegion);
    c.objects = {dst, src};
    // The log entry uses start for the destination subresource and count for the source
    // subresource.
    c.start = dst_sub;
    c.count = src_sub;
    c.args[0] = x;
    c.args[1] = y;
    c.args[2] = z;
    GpuDevice* d = device();
    if (!dst || !src || dst_sub >= dst->subresource_count() || src_sub >= src->subresource_count() ||
        dst->dimension() != src->dimension() || dst->usage() == kUsageImmutable ||
        (dst->dimension() != kResourceBuffer && format_info(dst->format()).family != format_info(src->format()).family)) {
        d->debug_message("copy_subresource_region: incompatible resources");
        return;
    }
    const Subresource& s = src->subresource(src_sub);
    const Subresource& t = dst->subresource(dst_sub);
    bool buffer = dst->dimension() == kResourceBuffer;
    // Compressed formats store 4x4 texel blocks; for the others a block is one texel.
    uint32_t block = (format_info(src->format()).traits & (kTraitBlock8 | kTraitBlock16)) ? 4 : 1;
    Box b = box ? *box : Box{0, 0, 0, s.width, s.height, s.depth};
    // The sums are widened to 64 bits, so a huge destination offset cannot wrap around and pass.
    // OR-ing the four coordinates tests them together: the result is a multiple of 4 only if each
    // of them is. The right and bottom edges are not tested, which lets a box end at the edge of a
    // small mip.
    if (b.right > s.width || b.bottom > s.height || b.back > s.depth || b.left >= b.right || b.top >= b.bottom ||
        b.front >= b.back || uint64_t{x} + (b.right - b.left) > t.width || uint64_t{y} + (b.bottom - b.top) > t.height ||
        uint64_t{z} + (b.back - b.front) > t.depth || (block > 1 && ((b.left | b.top | x | y) % 4 != 0))) {
        d->debug_message("copy_subresource_region: box outside the subresources");
        return;
    }
    // Bytes per copied unit: one for buffers, one block (the row size of 4 texels) for compressed
    // formats, one texel otherwise.
    uint32_t unit = buffer ? 1 : (block > 1 ? static_cast<uint32_t>(format_row_bytes(src->format(), 4)) : format_info(src->format()).bits / 8);
    GpuRef<GpuResource> dh(dst), sh(src);
    record([dh, sh, dst_sub, src_sub, b, x, y, z, block, unit](GpuDeviceContext&) {
        const Subresource& from = sh->subresource(src_sub);
        Subresource& to = dh->subresource(dst_sub);
        // Rounded up so that a partly covered block is copied whole: 10 texels make (10 + 3) / 4 =
        // 3 blocks.
        uint32_t cols = (b.right - b.left + block - 1) / block;
        uint32_t rows = (b.bottom - b.top + block - 1) / block;
        for (uint32_t k = 0; k < b.back - b.front; ++k)
            for (uint32_t r = 0; r < rows; ++r)
                std::memmove(to.bytes.data() + static_cast<size_t>(z + k) * to.depth_pitch +
                                 static_cast<size_t>(y / block + r) * to.row_pitch + static_cast<size_t>(x / block) * unit,
                             from.bytes.data() + static_cast<size_t>(b.front + k) * from.depth_pitch +
                                 static_cast<size_t>(b.top / block + r) * from.row_pitch +
                                 static_cast<size_t>(b.left / block) * unit,
                             static_cast<size_t>(cols) * unit);
    });
}

// Encodes the colour once for the view's format and lets fill_view repeat it. Encoding comes
// before record, so a format that cannot be encoded is reported at the call and queues nothing.
void GpuDeviceContext::clear_render_target_view(GpuRenderTargetView* view, const float color[4]) {
    GpuCall& c = log(GpuCallOp::kClearRenderTargetView);
    c.objects = {view};
    // Read before the view is checked, so the colour must not be null even when the view is.
    std::memcpy(c.values, color, sizeof(c.values));
    if (!view) return;
    // Large enough for the widest format encode_color accepts, four 32-bit floats.
    uint8_t texel[16];
    uint32_t size;
    if (!encode_color(view->view_format(), color, texel, size)) {
        device()->debug_message("clear_render_target_view: format %s not encoded by the stand-in",
                                format_info(view->view_format()).name);
        return;
    }
    GpuRef<GpuRenderTargetView> hold(view);
    // The local array is gone when a deferred action runs, so the lambda owns a copy of the
    // pattern.
    std::vector<uint8_t> t(texel, texel + size);
    record([hold, t](GpuDeviceContext&) { fill_view(hold.get(), t.data(), static_cast<uint32_t>(t.size())); });
}

// Unlike the colour clears, this may touch only part of a texel, so it edits existing texels
// instead of repeating a finished pattern. The flags choose depth, stencil or both.
void GpuDeviceContext::clear_depth_stencil_view(GpuDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) {
    GpuCall& c = log(GpuCallOp::kClearDepthStencilView);
    c.objects = {view};
    c.args[0] = flags;
    c.args[1] = stencil;
    c.values[0] = depth;
    if (!view) return;
    GpuRef<GpuDepthStencilView> hold(view);
    record([hold, flags, depth, stencil](GpuDeviceContext&) {
        GpuResource* r = hold->resource();
        uint32_t format = hold->view_format();
        uint32_t size = format_info(format).bits / 8;
        // The clear of one texel: depth, stencil or both, the other part kept.
        const auto clear_texel = [&](uint8_t* p) {
            switch (format) {
                case kFormatD32Float:
                    if (flags & kClearDepth) std::memcpy(p, &depth, 4);
                    break;
                case kFormatD16Unorm:
                    if (flags & kClearDepth) {
                        uint16_t v = static_cast<uint16_t>(to_unorm(depth, 16));
                        std::memcpy(p, &v, 2);
                    }
                    break;
                // Depth fills the low 24 bits and stencil the top 8, and each mask keeps the other
                // part. Clearing 0xAB123456 to depth 1.0 without the stencil flag gives
                // 0xABFFFFFF.
                case kFormatD24UnormS8Uint: {
                    uint32_t v;
                    std::memcpy(&v, p, 4);
                    if (flags & kClearDepth) v = (v & 0xFF000000u) | to_unorm(depth, 24);
                    if (flags & kClearStencil) v = (v & 0x00FFFFFFu) | static_cast<uint32_t>(stencil) << 24;
                    std::memcpy(p, &v, 4);
                    break;
                }
                case kFormatD32FloatS8X24Uint:
                    if (flags & kClearDepth) std::memcpy(p, &depth, 4);
                    // The stencil byte follows the 4-byte depth; the three bytes after it are left
                    // alone.
                    if (flags & kClearStencil) p[4] = stencil;
                    break;
                default: break;
            }
        };
        for (uint32_t slice = 0; slice < hold->slice_count(); ++slice) {
            // The same mip-within-slice order as in fill_view; indices past the end are skipped.
            uint32_t index = hold->first_mip() + (hold->first_slice() + slice) * r->mip_levels();
            if (index >= r->subresource_count()) continue;
            Subresource& s = r->subresource(index);
            // Every texel the same before the clear: clear that one and record it for every byte.
            uint8_t texel[ResourceBytes::kMaxTexel];
            // When one texel value is known to fill the whole subresource, editing that value once
            // is enough and the result can again be recorded lazily. This keeps repeated clears
            // cheap.
            if (size > 0 && s.bytes.size() % size == 0 && s.bytes.known_texel(texel, size)) {
                clear_texel(texel);
                if (s.bytes.fill_lazily(texel, size)) continue;
            }
            // Runs if the texels may differ or the lazy fill was declined, so the parts that are
            // kept stay right for each texel.
            for (size_t off = 0; off + size <= s.bytes.size(); off += size) clear_texel(s.bytes.data() + off);
        }
    });
}

// Stores integer values as they are, cut to the channel width, where the float variant clamps and
// scales for normalised formats. The same value can therefore leave different bytes behind.
void GpuDeviceContext::clear_unordered_access_view_uint(GpuUnorderedAccessView* view, const uint32_t values[4]) {
    GpuCall& c = log(GpuCallOp::kClearUnorderedAccessViewUint);
    c.objects = {view};
    for (int i = 0; i < 4; ++i) c.args[i] = values[i];
    if (!view) return;
    uint8_t texel[16];
    uint32_t size;
    // A view without a format is filled as single 32-bit values, so only values[0] matters.
    uint32_t format = view->view_format() ? view->view_format() : kFormatR32Uint;
    if (!encode_uint(format, values, texel, size)) {
        device()->debug_message("clear_unordered_access_view_uint: format %s not encoded by the stand-in", format_info(format).name);
        return;
    }
    GpuRef<GpuUnorderedAccessView> hold(view);
    std::vector<uint8_t> t(texel, texel + size);
    record([hold, t](GpuDeviceContext&) { fill_view(hold.get(), t.data(), static_cast<uint32_t>(t.size())); });
}

// Shares encode_color with the render target clear, so it accepts the same formats and rounds in
// the same way.
void GpuDeviceContext::clear_unordered_access_view_float(GpuUnorderedAccessView* view, const float values[4]) {
    GpuCall& c = log(GpuCallOp::kClearUnorderedAccessViewFloat);
    c.objects = {view};
    std::memcpy(c.values, values, sizeof(c.values));
    if (!view) return;
    uint8_t texel[16];
    uint32_t size;
    if (!encode_color(view->view_format(), values, texel, size)) {
        device()->debug_message("clear_unordered_access_view_float: format not encoded by the stand-in");
        return;
    }
    GpuRef<GpuUnorderedAccessView> hold(view);
    std::vector<uint8_t> t(texel, texel + size);
    record([hold, t](GpuDeviceContext&) { fill_view(hold.get(), t.data(), static_cast<uint32_t>(t.size())); });
}

// Rebuilds the levels below the view's first mip and leaves that first mip unchanged as the
// source. The resource must have been created with the mip generation flag.
void GpuDeviceContext::generate_mips(GpuShaderResourceView* view) {
    GpuCall& c = log(GpuCallOp::kGenerateMips);
    c.objects = {view};
    if (!view || !(view->resource()->misc_flags() & kMiscGenerateMips)) {
        device()->debug_message("generate_mips: the resource was not created for mip generation");
        return;
    }
    GpuRef<GpuShaderResourceView> hold(view);
    // Each level takes the top-left texel of its 2x2 parent block.
    record([hold](GpuDeviceContext&) {
        GpuResource* r = hold->resource();
        uint32_t texel = format_info(r->format()).bits / 8;
        // Levels must be built from large to small, because each one reads the level written just
        // before it.
        for (uint32_t a = 0; a < r->array_size(); ++a)
            for (uint32_t m = hold->first_mip() + 1; m < hold->first_mip() + hold->mip_count(); ++m) {
                const Subresource& p = r->subresource(a * r->mip_levels() + m - 1);
                Subresource& s = r->subresource(a * r->mip_levels() + m);
                // Texel (3, 1) takes parent texel (6, 2). The clamps keep the read inside the
                // parent whatever its size.
                for (uint32_t z = 0; z < s.depth; ++z)
                    for (uint32_t y = 0; y < s.height; ++y)
                        for (uint32_t x = 0; x < s.width; ++x)
                            std::memcpy(s.bytes.data() + static_cast<size_t>(z) * s.depth_pitch + static_cast<size_t>(y) * s.row_pitch +
                                            static_cast<size_t>(x) * texel,
                                        p.bytes.data() + static_cast<size_t>(std::min(2 * z, p.depth - 1)) * p.depth_pitch +
                                            static_cast<size_t>(std::min(2 * y, p.height - 1)) * p.row_pitch +
                                            static_cast<size_t>(std::min(2 * x, p.width - 1)) * texel,
                                        texel);
            }
    });
}

// Replaces the whole set of targets: slots at or beyond count are unbound, and so are the output
// unordered access views. A null array unbinds all targets. Too many targets change nothing but
// the log.
void GpuDeviceContext::om_set_render_targets(uint32_t count, GpuRenderTargetView* const* views, GpuDepthStencilView* depth) {
    GpuCall& c = log(GpuCallOp::kOmSetRenderTargets);
    c.count = count;
    for (uint32_t i = 0; i < count && views; ++i) c.objects.push_back(views[i]);
    // The depth view goes last, so in the log the targets come first and the final object is the
    // depth view, null or not.
    c.objects.push_back(depth);
    if (count > kRenderTargetSlots) {
        device()->debug_message("om_set_render_targets: %u targets exceed %u", count, kRenderTargetSlots);
        return;
    }
    for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
        bind(state_.render_targets[i], i < count && views ? views[i] : static_cast<GpuRenderTargetView*>(nullptr));
    bind(state_.depth_stencil_view, depth);
    unbind_array(state_.output_uavs);
}

// Sets targets and unordered access views in one call, where either half can be left as it is by
// passing the keep count.
void GpuDeviceContext::om_set_render_targets_and_unordered_access_views(uint32_t rtv_count, GpuRenderTargetView* const* views,
                                                                        GpuDepthStencilView* depth, uint32_t uav_start,
                                                                        uint32_t uav_count,
                                                                        GpuUnorderedAccessView* const* uavs,
                                                                        const uint32_t* initial_counts) {
    GpuCall& c = log(GpuCallOp::kOmSetRenderTargetsAndUnorderedAccessViews);
    constexpr uint32_t kKeep = 0xFFFFFFFFu;  // the platform's "keep the bound targets" count
    c.count = rtv_count;
    c.start = uav_start;
    c.args[0] = uav_count;
    c.args[1] = initial_counts ? initial_counts[0] : 0;
    // The keep count is the largest 32-bit value, so it must never be used as a loop bound over
    // the array.
    if (rtv_count != kKeep)
        for (uint32_t i = 0; i < rtv_count && views; ++i) c.objects.push_back(views[i]);
    c.objects.push_back(depth);
    for (uint32_t i = 0; i < uav_count && uavs && uav_count != kKeep; ++i) c.objects.push_back(uavs[i]);
    // Keeping the targets keeps the bound depth view as well; the depth argument is then logged
    // but not bound.
    if (rtv_count != kKeep) {
        if (rtv_count > kRenderTargetSlots) return;
        for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
            bind(state_.render_targets[i], i < rtv_count && views ? views[i] : static_cast<GpuRenderTargetView*>(nullptr));
        bind(state_.depth_stencil_view, depth);
    }
    if (uav_count != kKeep) {
        if (uav_start + uav_count > kUnorderedAccessSlots) {
            device()->debug_message("om_set_render_targets_and_unordered_access_views: slots %u+%u exceed %u", uav_start,
                                    uav_count, kUnorderedAccessSlots);
            return;
        }
        // All output slots are emptied first, so views outside the new range do not stay bound.
        unbind_array(state_.output_uavs);
        for (uint32_t i = 0; i < uav_count; ++i)
            bind(state_.output_uavs[uav_start + i], uavs ? uavs[i] : static_cast<GpuUnorderedAccessView*>(nullptr));
    }
}

void GpuDeviceContext::om_set_blend_state(GpuBlendState* s, const float factor[4], uint32_t sample_mask) {
    GpuCall& c = log(GpuCallOp::kOmSetBlendState);
    c.objects = {s};
    c.args[0] = sample_mask;
    float f[4] = {1, 1, 1, 1};
    // Without a factor the blend factor is all ones, the same default as in a cleared state.
    if (factor) std::memcpy(f, factor, sizeof(f));
    std::memcpy(c.values, f, sizeof(f));
    bind(state_.blend, s);
    std::memcpy(state_.blend_factor, f, sizeof(f));
    state_.sample_mask = sample_mask;
}

void GpuDeviceContext::om_set_depth_stencil_state(GpuDepthStencilState* s, uint32_t ref) {
    GpuCall& c = log(GpuCallOp::kOmSetDepthStencilState);
    c.objects = {s};
    c.args[0] = ref;
    bind(state_.depth_stencil, s);
    state_.stencil_ref = ref;
}

void GpuDeviceContext::rs_set_state(GpuRasterizerState* s) {
    log(GpuCallOp::kRsSetState).objects = {s};
    bind(state_.rasterizer, s);
}

// Stores up to kViewportSlots viewports. A count of zero is valid and leaves none active; entries
// beyond the count keep old values, so readers must go by viewport_count.
void GpuDeviceContext::rs_set_viewports(uint32_t count, const Viewport* viewports) {
    GpuCall& c = log(GpuCallOp::kRsSetViewports);
    c.count = count;
    // The log records the first viewport only, and does so before the count is checked.
    if (count && viewports) {
        c.values[0] = viewports[0].top_left_x;
        c.values[1] = viewports[0].top_left_y;
        c.values[2] = viewports[0].width;
        c.values[3] = viewports[0].height;
    }
    if (count > kViewportSlots || (count && !viewports)) {
        device()->debug_message("rs_set_viewports: bad viewport count %u", count);
        return;
    }
    state_.viewport_count = count;
    for (uint32_t i = 0; i < count; ++i) state_.viewports[i] = viewports[i];
}

void GpuDeviceContext::rs_set_scissor_rects(uint32_t count, const Rect* rects) {
    GpuCall& c = log(GpuCallOp::kRsSetScissorRects);
    c.count = count;
    if (count && rects)
        for (int i = 0; i < 4; ++i) c.args[i] = static_cast<uint64_t>(static_cast<int64_t>((&rects[0].left)[i]));
    if (count > kViewportSlots || (count && !rects)) {
        device()->debug_message("rs_set_scissor_rects: bad rectangle count %u", count);
        return;
    }
    state_.scissor_count = count;
    for (uint32_t i = 0; i < count; ++i) state_.scissors[i] = rects[i];
}

void GpuDeviceContext::ia_set_input_layout(GpuInputLayout* layout) {
    log(GpuCallOp::kIaSetInputLayout).objects = {layout};
    bind(state_.input_layout, layout);
}

void GpuDeviceContext::ia_set_primitive_topology(uint32_t topology) {
    log(GpuCallOp::kIaSetPrimitiveTopology).args[0] = topology;
    state_.topology = topology;
}

// Changes only the given slot range and leaves the others bound. Strides and offsets are stored
// even for a null buffer, while a range that does not fit is rejected as a whole.
void GpuDeviceContext::ia_set_vertex_buffers(uint32_t start, uint32_t count, GpuBuffer* const* buffers,
                                             const uint32_t* strides, const uint32_t* offsets) {
    GpuCall& c = log(GpuCallOp::kIaSetVertexBuffers);
    c.start = start;
    c.count = count;
    for (uint32_t i = 0; i < count && buffers; ++i) c.objects.push_back(buffers[i]);
    if (start + count > kVertexBufferSlots || (count && (!buffers || !strides || !offsets))) {
        device()->debug_message("ia_set_vertex_buffers: bad slot range %u+%u", start, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The message is a warning here: the buffer is bound all the same.
        if (buffers[i] && !(buffers[i]->bind_flags() & kBindVertexBuffer))
            device()->debug_message("ia_set_vertex_buffers: buffer in slot %u is not a vertex buffer", start + i);
        bind(state_.vertex_buffers[start + i], buffers[i]);
        state_.vertex_strides[start + i] = strides[i];
        state_.vertex_offsets[start + i] = offsets[i];
    }
}

void GpuDeviceContext::ia_set_index_buffer(GpuBuffer* buffer, uint32_t format, uint32_t offset) {
    GpuCall& c = log(GpuCallOp::kIaSetIndexBuffer);
    c.objects = {buffer};
    c.args[0] = format;
    c.args[1] = offset;
    // The format matters only with a buffer, so unbinding with null accepts any format.
    if (buffer && format != kFormatR16Uint && format != kFormatR32Uint) {
        device()->debug_message("ia_set_index_buffer: index format %u is neither R16_UINT nor R32_UINT", format);
        return;
    }
    bind(state_.index_buffer, buffer);
    state_.index_format = format;
    state_.index_offset = offset;
}

// Serves all shader stages; stage_op turns the pixel-stage op into that of the given stage, so the
// log names the right call. A shader made for another stage is refused and the earlier one stays
// bound.
void GpuDeviceContext::set_shader(ShaderStage stage, GpuShader* shader) {
    log(stage_op(GpuCallOp::kPsSetShader, stage)).objects = {shader};
    if (shader && shader->stage() != stage) {
        device()->debug_message("set_shader: a shader of stage %u bound to stage %u", shader->stage(), stage);
        return;
    }
    bind(state_.stages[stage].shader, shader);
}

// Binds a slot range for one stage. Null entries unbind their slots, but a null array is accepted
// only with a count of zero.
void GpuDeviceContext::set_constant_buffers(ShaderStage stage, uint32_t start, uint32_t count, GpuBuffer* const* buffers) {
    GpuCall& c = log(stage_op(GpuCallOp::kPsSetConstantBuffers, stage));
    c.start = start;
    c.count = count;
    for (uint32_t i = 0; i < count && buffers; ++i) c.objects.push_back(buffers[i]);
    if (start + count > kConstantBufferSlots || (count && !buffers)) {
        device()->debug_message("set_constant_buffers: slots %u+%u exceed %u", start, count, kConstantBufferSlots);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (buffers[i] && !(buffers[i]->bind_flags() & kBindConstantBuffer)) {
            device()->debug_message("set_constant_buffers: buffer in slot %u is not a constant buffer", start + i);
            // Skips this slot alone: its earlier buffer stays bound and the rest of the range is
            // still processed.
            continue;
        }
        bind(state_.stages[stage].constant_buffers[start + i], buffers[i]);
    }
}

void GpuDeviceContext::set_samplers(ShaderStage stage, uint32_t start, uint32_t count, GpuSamplerState* const* samplers) {
    GpuCall& c = log(stage_op(GpuCallOp::kPsSetSamplers, stage));
    c.start = start;
    c.count = count;
    for (uint32_t i = 0; i < count && samplers; ++i) c.objects.push_back(samplers[i]);
    if (start + count > kSamplerSlots || (count && !samplers)) {
        device()->debug_message("set_samplers: slots %u+%u exceed %u", start, count, kSamplerSlots);
        return;
    }
    // Samplers carry no bind flags to check, so a valid range is bound directly.
    for (uint32_t i = 0; i < count; ++i) bind(state_.stages[stage].samplers[start + i], samplers[i]);
}

void GpuDeviceContext::set_shader_resources(ShaderStage stage, uint32_t start, uint32_t count,
                                            GpuShaderResourceView* const* views) {
    GpuCall& c = log(stage_op(GpuCallOp::kPsSetShaderResources, stage));
    c.start = start;
    c.count = count;
    for (uint32_t i = 0; i < count && views; ++i) c.objects.push_back(views[i]);
    if (start + count > kShaderResourceSlots || (count && !views)) {
        device()->debug_message("set_shader_resources: slots %u+%u exceed %u", start, count, kShaderResourceSlots);
        return;
    }
    // Null views clear their slots; slots outside the range keep their views.
    for (uint32_t i = 0; i < count; ++i) bind(state_.stages[stage].shader_resources[start + i], views[i]);
}

// Compute views have their own slots, apart from the output views, so binding targets does not
// disturb them. Only the first initial count is logged, or 0 if none are given.
void GpuDeviceContext::cs_set_unordered_access_views(uint32_t start, uint32_t count, GpuUnorderedAccessView* const* views,
                                                     const uint32_t* initial_counts) {
    GpuCall& c = log(GpuCallOp::kCsSetUnorderedAccessViews);
    c.start = start;
    c.count = count;
    c.args[0] = initial_counts ? initial_counts[0] : 0;
    for (uint32_t i = 0; i < count && views; ++i) c.objects.push_back(views[i]);
    if (start + count > kUnorderedAccessSlots || (count && !views)) {
        device()->debug_message("cs_set_unordered_access_views: slots %u+%u exceed %u", start, count, kUnorderedAccessSlots);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) bind(state_.compute_uavs[start + i], views[i]);
}

// A draw leaves a log entry and a snapshot and writes no pixels. All draw methods share this
// order: log, fill in the entry, then snapshot.
void GpuDeviceContext::draw(uint32_t vertex_count, uint32_t start_vertex) {
    GpuCall& c = log(GpuCallOp::kDraw);
    c.count = vertex_count;
    c.start = start_vertex;
    snapshot(GpuCallOp::kDraw);
}

void GpuDeviceContext::draw_indexed(uint32_t index_count, uint32_t start_index, int32_t base_vertex) {
    GpuCall& c = log(GpuCallOp::kDrawIndexed);
    c.count = index_count;
    c.start = start_index;
    // Sign-extended into the unsigned argument, so that casting back to a signed 64-bit value
    // restores it: -4 comes back as -4.
    c.args[0] = static_cast<uint64_t>(static_cast<int64_t>(base_vertex));
    snapshot(GpuCallOp::kDrawIndexed);
}

void GpuDeviceContext::draw_instanced(uint32_t vertex_count, uint32_t instance_count, uint32_t start_vertex,
                                      uint32_t start_instance) {
    GpuCall& c = log(GpuCallOp::kDrawInstanced);
    c.count = vertex_count;
    c.start = start_vertex;
    // describe_draw takes the instance count from args[0] for both direct instanced draws, so the
    // two methods must keep it there.
    c.args[0] = instance_count;
    c.args[1] = start_instance;
    snapshot(GpuCallOp::kDrawInstanced);
}

void GpuDeviceContext::draw_indexed_instanced(uint32_t index_count, uint32_t instance_count, uint32_t start_index,
                                              int32_t base_vertex, uint32_t start_instance) {
    GpuCall& c = log(GpuCallOp::kDrawIndexedInstanced);
    c.count = index_count;
    c.start = start_index;
    c.args[0] = instance_count;
    // The base vertex sits in args[1] here but in args[0] for draw_indexed; first_vertex depends
    // on this difference.
    c.args[1] = static_cast<uint64_t>(static_cast<int64_t>(base_vertex));
    c.args[2] = start_instance;
    snapshot(GpuCallOp::kDrawIndexedInstanced);
}

void GpuDeviceContext::draw_instanced_indirect(GpuBuffer* args, uint32_t offset) {
    GpuCall& c = log(GpuCallOp::kDrawInstancedIndirect);
    c.objects = {args};
    c.args[0] = offset;
    // The arguments are four 32-bit words, 16 bytes, at a 4-byte aligned offset. The 64-bit sum
    // keeps an offset near the 32-bit limit from wrapping. A bad buffer is reported, yet the call
    // still gets its snapshot.
    if (!args || !(args->misc_flags() & kMiscDrawIndirectArgs) || offset % 4 != 0 || offset + 16ull > args->desc().byte_width)
        device()->debug_message("draw_instanced_indirect: argument buffer or offset not valid");
    snapshot(GpuCallOp::kDrawInstancedIndirect);
}

void GpuDeviceContext::draw_indexed_instanced_indirect(GpuBuffer* args, uint32_t offset) {
    GpuCall& c = log(GpuCallOp::kDrawIndexedInstancedIndirect);
    c.objects = {args};
    c.args[0] = offset;
    // Indexed arguments have a fifth word for the base vertex, hence 20 bytes.
    if (!args || !(args->misc_flags() & kMiscDrawIndirectArgs) || offset % 4 != 0 || offset + 20ull > args->desc().byte_width)
        device()->debug_message("draw_indexed_instanced_indirect: argument buffer or offset not valid");
    snapshot(GpuCallOp::kDrawIndexedInstancedIndirect);
}

// Snapshots the state as the draws do, so the compute bindings at this point are kept; the group
// counts are in args.
void GpuDeviceContext::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    GpuCall& c = log(GpuCallOp::kDispatch);
    c.args[0] = x;
    c.args[1] = y;
    c.args[2] = z;
    snapshot(GpuCallOp::kDispatch);
}

void GpuDeviceContext::dispatch_indirect(GpuBuffer* args, uint32_t offset) {
    GpuCall& c = log(GpuCallOp::kDispatchIndirect);
    c.objects = {args};
    c.args[0] = offset;
    // Three group counts of 4 bytes each make 12.
    if (!args || !(args->misc_flags() & kMiscDrawIndirectArgs) || offset % 4 != 0 || offset + 12ull > args->desc().byte_width)
        device()->debug_message("dispatch_indirect: argument buffer or offset not valid");
    snapshot(GpuCallOp::kDispatchIndirect);
}

// Starts a query that measures a span. Clearing ended_ withdraws the previous result, so get_data
// answers kFalse until the next end.
void GpuDeviceContext::begin(GpuQuery* q) {
    log(GpuCallOp::kBegin).objects = {q};
    if (!q || q->desc_.query == kQueryEvent || q->desc_.query == kQueryTimestamp) {
        device()->debug_message("begin: event and timestamp queries are only ended");
        return;
    }
    q->begun_ = true;
    q->ended_ = false;
    q->begin_ticks_ = gpu_clock_now();
}

void GpuDeviceContext::end(GpuQuery* q) {
    log(GpuCallOp::kEnd).objects = {q};
    if (!q) return;
    // Occlusion and disjoint queries cover a span and need a begin. Event and timestamp queries
    // mark one point in time, so they pass without one.
    if ((q->desc_.query == kQueryOcclusion || q->desc_.query == kQueryTimestampDisjoint) && !q->begun_) {
        device()->debug_message("end: query was not begun");
        return;
    }
    q->begun_ = false;
    q->ended_ = true;
    q->end_ticks_ = gpu_clock_now();
    GpuControlState& s = gpu_control_state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // The latency is fixed at this moment, so changing the setting later does not affect a query
    // that has already ended.
    q->polls_until_ready_ = s.query_latency;
}

// Polls a query. kFalse means not ready yet, and kOk means the result is there and has been copied
// if data was given.
HResult GpuDeviceContext::get_data(GpuQuery* q, void* data, uint32_t size, uint32_t flags) {
    GpuCall& c = log(GpuCallOp::kGetData);
    c.objects = {q};
    c.args[0] = flags;
    // The size must match exactly; a null pointer skips the check, which allows polling for
    // completion alone.
    if (!q || (data && size != q->data_size())) {
        device()->debug_message("get_data: data size %u does not fit the query", size);
        return kErrorInvalidArg;
    }
    if (!q->ended_) return kFalse;
    // Counts down one step per poll: with a latency of 2, the first two calls return kFalse and
    // the third delivers the result.
    if (q->polls_until_ready_ > 0) {
        --q->polls_until_ready_;
        return kFalse;
    }
    if (!data) return kOk;
    switch (q->desc_.query) {
        case kQueryEvent: {
            Bool32 done = 1;
            std::memcpy(data, &done, 4);
            break;
        }
        // Nothing is rasterised, so the 64-bit sample count is zero.
        case kQueryOcclusion: std::memset(data, 0, 8); break;
        case kQueryTimestamp: std::memcpy(data, &q->end_ticks_, 8); break;
        case kQueryTimestampDisjoint: {
            GpuControlState& s = gpu_control_state();
            std::lock_guard<std::recursive_mutex> lock(s.mutex);
            // Gives the tick rate for turning timestamps into time; the zero says that the
            // interval was not disjoint.
            QueryDataTimestampDisjoint d{s.gpu_frequency, 0};
            std::memcpy(data, &d, sizeof(d));
            break;
        }
        default: break;
    }
    return kOk;
}

// Packs what a deferred context has recorded since its last list into a new command list, both the
// log entries and the queued actions.
HResult GpuDeviceContext::finish_command_list(Bool32 restore_state, GpuCommandList** out) {
    log(GpuCallOp::kFinishCommandList).args[0] = static_cast<uint64_t>(restore_state);
    if (!out) return kErrorInvalidArg;
    *out = nullptr;
    if (!deferred_) {
        device()->debug_message("finish_command_list: only deferred contexts record command lists");
        return kDxgiErrorInvalidCall;
    }
    auto* list = new GpuCommandList(device());
    // Leaves out the last entry, which is this very call. If recording began at 10 and the log now
    // has 16 entries, entries 10 to 14 are copied.
    list->calls_.assign(calls_.begin() + static_cast<std::ptrdiff_t>(recorded_from_), calls_.end() - 1);
    // The new list is empty, so the swap also leaves the context with an empty queue for its next
    // list.
    list->actions_.swap(pending_actions_);
    // The next list starts after the entry of this call.
    recorded_from_ = calls_.size();
    // Without a restore request the context goes on from default state, so bindings do not leak
    // into the next list.
    if (!restore_state) unbind_all();
    *out = list;
    return kOk;
}

// Replays a list on the immediate context: its log entries are appended after this call's own,
// then its actions run in recorded order. The list is left unchanged and can be executed again.
void GpuDeviceContext::execute_command_list(GpuCommandList* list, Bool32 restore_state) {
    GpuCall& c = log(GpuCallOp::kExecuteCommandList);
    c.objects = {list};
    c.args[0] = static_cast<uint64_t>(restore_state);
    // Also turns down a deferred context, so lists cannot be nested.
    if (!list || deferred_) {
        device()->debug_message("execute_command_list: needs a command list on the immediate context");
        return;
    }
    for (const GpuCall& call : list->calls_) {
        // Adding entries may move the log's storage, so the reference c from above must not be
        // used from here on. The mark tells these copies from calls made directly.
        calls_.push_back(call);
        calls_.back().replayed = true;
    }
    // The actions change resource contents and not state_, so the immediate context's own bindings
    // stay in place until the reset below.
    for (auto& action : list->actions_) action(*this);
    if (!restore_state) unbind_all();
}

}  // namespace host::gpu
