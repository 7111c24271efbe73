/*
 * Turns a context's call log into text. describe_draws walks the pipeline snapshots, finds the log
 * entry of each through its call_index and decodes vertices from the bytes of the buffers bound in
 * that snapshot. Snapshots refer to the log by position, so the two lists must be emptied
 * together, as clear does. Buffer bytes are read when the text is asked for, not when the draw was
 * logged.
 */
#include "host/gpu/gpu_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "host/gpu/gpu_device.h"
#include "host/gpu/gpu_formats.h"

namespace host::gpu {

namespace {

// Four 4-byte floats and four colour bytes: 16 + 4 = 20.
constexpr uint32_t kInterfaceStride = 20;

struct Vertex {
    float x, y, u, v;
    uint8_t rgba[4];
};
// read_vertex copies raw buffer bytes over the struct, so padding or an extra member would shift
// every field after it; this stops the build instead.
static_assert(sizeof(Vertex) == kInterfaceStride);

bool is_draw(GpuCallOp op) { return op == GpuCallOp::kDraw || op == GpuCallOp::kDrawIndexed; }

// The vertex at `index` of the bound stream 0, false when it lies outside the buffer.
bool read_vertex(const PipelineState& s, int64_t index, Vertex* out) {
    GpuBuffer* vb = s.vertex_buffers[0];
    if (!vb || index < 0) return false;
    const Subresource& bytes = vb->subresource(0);
    // Computed in 64 bits so the sum does not wrap before the bounds test. Offset 40, index 3 and
    // stride 20 give byte 100.
    const uint64_t at = uint64_t{s.vertex_offsets[0]} + static_cast<uint64_t>(index) * s.vertex_strides[0];
    if (at + kInterfaceStride > bytes.bytes.size()) return false;
    std::memcpy(out, bytes.bytes.data() + at, kInterfaceStride);
    return true;
}

// The vertex index of position `i` of an indexed draw, -1 outside the index buffer.
int64_t read_index(const PipelineState& s, uint64_t i) {
    GpuBuffer* ib = s.index_buffer;
    if (!ib) return -1;
    const Subresource& bytes = ib->subresource(0);
    const uint32_t size = s.index_format == kFormatR32Uint ? 4 : 2;
    const uint64_t at = uint64_t{s.index_offset} + i * size;
    if (at + size > bytes.bytes.size()) return -1;
    // Zeroed first because a 2-byte index overwrites only half of the variable.
    uint32_t v = 0;
    std::memcpy(&v, bytes.bytes.data() + at, size);
    return v;
}

// Positions and texture coordinates are bounded separately, so u0 and v0 are the smallest
// coordinates, not those of one particular corner. The colour is that of the first vertex.
void append_quad(std::string& out, const std::vector<Vertex>& vs) {
    if (vs.empty()) return;
    float x0 = vs[0].x, y0 = vs[0].y, x1 = x0, y1 = y0, u0 = vs[0].u, v0 = vs[0].v, u1 = u0, v1 = v0;
    for (const Vertex& v : vs) {
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        u0 = std::min(u0, v.u), u1 = std::max(u1, v.u), v0 = std::min(v0, v.v), v1 = std::max(v1, v.v);
    }
    char line[192];
    std::snprintf(line, sizeof line, "quad %.2f %.2f %.2f %.2f uv %.4f %.4f %.4f %.4f colour %02x%02x%02x%02x\n", x0, y0,
                  x1, y1, u0, v0, u1, v1, vs[0].rgba[0], vs[0].rgba[1], vs[0].rgba[2], vs[0].rgba[3]);
    out += line;
}

void resource_size(const GpuResource* r, uint32_t* w, uint32_t* h) {
    *w = *h = 0;
    if (r && r->subresource_count()) *w = r->subresource(0).width, *h = r->subresource(0).height;
}

}  // namespace

size_t GpuCapture::call_count(const GpuDeviceContext* context) { return context ? context->calls_.size() : 0; }

void GpuCapture::clear(GpuDeviceContext* context) {
    if (!context) return;
    context->calls_.clear();
    context->snapshots_.clear();
    context->recorded_from_ = 0;
}

size_t GpuCapture::draw_count(const GpuDeviceContext* context, size_t from) {
    size_t n = 0;
    if (!context) return 0;
    // The comparison result adds 1 for a draw and 0 otherwise; a start past the end of the log
    // gives 0.
    for (size_t i = from; i < context->calls_.size(); ++i) n += is_draw(context->calls_[i].op);
    return n;
}

std::string GpuCapture::describe_draws(const GpuDeviceContext* context, size_t from) {
    std::string out;
    if (!context) return out;
    std::map<const GpuResource*, int> numbers;
    int draw = 0;
    for (const PipelineSnapshot& snap : context->snapshots_) {
        if (snap.call_index < from || !is_draw(snap.op)) continue;
        const GpuCall& call = context->calls_[snap.call_index];
        const PipelineState& s = snap.state;
        uint32_t tw = 0, th = 0;
        const GpuRenderTargetView* rtv = s.render_targets[0];
        resource_size(rtv ? rtv->resource() : nullptr, &tw, &th);
        char texture[48] = "none";
        if (const GpuShaderResourceView* srv = s.stages[kStagePixel].shader_resources[0]) {
            const GpuResource* r = srv->resource();
            // Keyed by resource, so two views of one texture share a number. emplace keeps an
            // existing entry, and the first texture met gets 0 + 1 = 1.
            auto [it, added] = numbers.emplace(r, static_cast<int>(numbers.size()) + 1);
            uint32_t w, h;
            resource_size(r, &w, &h);
            std::snprintf(texture, sizeof texture, "t%d:%ux%u", it->second, w, h);
        }
        char head[192];
        std::snprintf(head, sizeof head, "draw %d %s target %ux%u texture %s topology %u vertices %u\n", ++draw,
                      snap.op == GpuCallOp::kDraw ? "strip" : "indexed", tw, th, texture, s.topology, call.count);
        out += head;
        // Other vertex layouts keep their head line but cannot be decoded as Vertex.
        if (s.vertex_strides[0] != kInterfaceStride) continue;
        const bool indexed = snap.op == GpuCallOp::kDrawIndexed;
        // draw_indexed stores the base vertex sign-extended, so the cast brings back a negative
        // one.
        const int64_t base = indexed ? static_cast<int64_t>(call.args[0]) : 0;
        // An index or vertex outside its buffer yields false, and the callers below leave that
        // vertex out.
        auto vertex_at = [&](uint32_t k, Vertex* v) {
            const int64_t index = indexed ? read_index(s, uint64_t{call.start} + k) : int64_t{call.start} + k;
            return index >= 0 && read_vertex(s, index + (indexed ? base : 0), v);
        };
        std::vector<Vertex> quad;
        if (s.topology == kTopologyTriangleStrip) {
            for (uint32_t k = 0; k < call.count; ++k)
                if (Vertex v; vertex_at(k, &v)) quad.push_back(v);
            append_quad(out, quad);
        } else if (s.topology == kTopologyTriangleList) {
            for (uint32_t k = 0; k < call.count; ++k) {
                if (Vertex v; vertex_at(k, &v)) quad.push_back(v);
                // Groups are closed by position, not by how many vertices were readable, so a
                // skipped vertex does not shift later quads. Twelve indices close at k = 5 and k =
                // 11.
                if (k % 6 == 5) append_quad(out, quad), quad.clear();
            }
            // Writes a last group of fewer than six, or nothing when the count was a multiple of
            // six.
            append_quad(out, quad);
        }
    }
    return out;
}

}  // namespace host::gpu
