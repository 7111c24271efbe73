#include "vector/draw_list_2d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/services/service_registry.h"
#include "platform/ui/draw_buffer.h"
#include "platform/ui/text_run_batch.h"
#include "render/command_list.h"
#include "render/material.h"
#include "render/render_context.h"
#include "render/texture_resource.h"
#include "render/upload_ring.h"
#include "script/binding/heap.h"
#include "script/binding/saturating_cast.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegrees = kPi / 180.0f;

// Positions map to texture coordinates linearly over the element's rectangle.
struct UvMap {
    float x, y, w, h;
    UvRect uv;
    void put(Vertex2D& v, float px, float py) const {
        v.x = px;
        v.y = py;
        v.u = w != 0.0f ? uv.u0 + (px - x) / w * (uv.u1 - uv.u0) : uv.u0;
        v.v = h != 0.0f ? uv.v0 + (py - y) / h * (uv.v1 - uv.v0) : uv.v0;
    }
};

void paint(DrawElement2D& e, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    for (int32_t i = 0; i < e.vertex_count; ++i) {
        Vertex2D& v = e.vertices[i];
        v.r = r;
        v.g = g;
        v.b = b;
        v.a = a;
    }
}

// Colour alpha times the caller's factor, cut toward zero.
uint8_t scaled_alpha(uint8_t alpha, float factor) {
    const float v = static_cast<float>(alpha) * factor;
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int32_t>(v));
}

float wrap_degrees(float a) {
    if (a < 0.0f) return std::fmod(a, 360.0f) + 360.0f;
    if (a > 360.0f) return std::fmod(a, 360.0f);
    return a;
}

struct Point2 {
    float x, y;
};

// The point where the direction (degrees) leaves a w x h rectangle centred on the origin.
Point2 draw2d_rect_edge_point(float degrees, float w, float h) {
    const float c = std::cos(degrees * kDegrees), s = std::sin(degrees * kDegrees);
    float X, Y;
    if (std::fabs(c) > std::fabs(s)) {
        X = c > 0.0f ? 1.0f : -1.0f;
        Y = s / std::fabs(c);
    } else {
        Y = s > 0.0f ? 1.0f : -1.0f;
        X = c / std::fabs(s);
    }
    return {X * w * 0.5f, -Y * h * 0.5f};
}

// ---- Keys of kept flushes ----

// A key written into storage that grows as it must (and is kept between flushes), compared byte
// for byte.
struct KeyWriter {
    std::vector<uint8_t>& storage;
    uint8_t* at = storage.data();
    uint8_t* end = storage.data() + storage.size();

    size_t length() const { return static_cast<size_t>(at - storage.data()); }
    [[gnu::noinline]] void grow(size_t n) {
        const size_t used = length();
        storage.resize(std::max(storage.size() * 2, used + n + 256));
        at = storage.data() + used;
        end = storage.data() + storage.size();
    }
    uint8_t* room(size_t n) {
        if (static_cast<size_t>(end - at) < n) grow(n);
        uint8_t* p = at;
        at += n;
        return p;
    }
    template <typename T>
    void put(const T& value) {
        std::memcpy(room(sizeof value), &value, sizeof value);
    }
    // A block by address, size and contents: one freed and made again at the same address with
    // other contents still differs.
    void put_block(const RenderStateBlock* block) {
        put(reinterpret_cast<uintptr_t>(block));
        const uint32_t size = block ? RenderStateBlock::size(block) : 0;
        put(size);
        if (size) std::memcpy(room(size), block, size);
    }
};

// What the draws recorded with a material depend on. False while the material is unsettled
// (not bound yet, or with constants still to apply): recording binds and applies them.
bool put_material(KeyWriter& key, const MaterialInstance* m) {
    key.put(reinterpret_cast<uintptr_t>(m));
    if (!m) return true;
    if (m->bind_state == kMaterialUnbound || m->dirty_bits) return false;
    key.put(m->bind_state);
    key.put(m->option_flags);
    key.put(m->library_id);
    key.put(reinterpret_cast<uintptr_t>(m->technique));
    key.put_block(m->technique_block);
    key.put(m->presets.count);
    for (int32_t i = 0; i < m->presets.count; ++i) key.put_block(m->presets.items[i]);
    key.put(m->constant_blocks.count);
    for (int32_t i = 0; i < m->constant_blocks.count; ++i) {
        const ConstantBlock* b = m->constant_blocks.items[i].block;
        key.put(reinterpret_cast<uintptr_t>(b));
        if (!b) continue;
        key.put(reinterpret_cast<uintptr_t>(b->layout));
        key.put(b->handle);
    }
    key.put(m->resource_sets);
    return true;
}

}  // namespace

// The commands of one flush, their stream records and what they were recorded from. The records
// sit back to back as they are copied into a frame's arena: the stream records first (8-byte
// aligned), then the draw records (4-byte aligned), then `tail` zero bytes for the last record's
// slot groups.
struct DrawList2D::KeptFlush {
    static constexpr int32_t kMaxStreams = 8;

    bool valid = false;
    std::vector<uint8_t> key;  // device, clip, globals, base block, materials, textures
    size_t key_length = 0;
    std::vector<uint8_t> probe;  // the key of the flush being made
    size_t probe_length = 0;
    std::vector<uint8_t> elements;  // the element array as recorded
    std::vector<uint8_t> records;
    std::vector<uint32_t> stream_at;       // each stream record's offset in `records`
    std::vector<uint32_t> command_at;      // each draw record's offset
    std::vector<uint32_t> command_stream;  // the offset of the stream record it points to
    std::vector<uint32_t> stream_word;     // the offset of its pointer to that record
    uint32_t tail = 0;
    std::vector<const uint8_t*> recorded;  // the draws of the flush being recorded, in order
    // Where the kept vertices were last uploaded: later flushes draw from there while the ring
    // still holds those bytes (to the end of the frame after the upload).
    bool uploaded = false;
    const UploadRing* upload_node = nullptr;
    uint32_t upload_offset = 0;
    BufferHandle upload_buffer = kNoBuffer;
    uint64_t upload_frames = 0;
    uint32_t upload_setup = 0;

    void hold(const UploadRing& ring, const UploadReservation& upload) {
        uploaded = true;
        upload_node = upload.node;
        upload_offset = upload.offset;
        upload_buffer = upload.node->buffer;
        upload_frames = ring.frames_ended;
        upload_setup = ring.setups;
    }

    bool same_key() const {
        return probe_length == key_length && std::memcmp(probe.data(), key.data(), key_length) == 0;
    }
    bool same_elements(const DynArray<sizeof(DrawElement2D)>& list) const {
        const size_t bytes = sizeof(DrawElement2D) * static_cast<size_t>(list.count);
        return elements.size() == bytes && (bytes == 0 || std::memcmp(elements.data(), list.data, bytes) == 0);
    }

    // Copies the draws just recorded (all of one upload at `offset` in buffer `handle`); false,
    // keeping nothing, for a record of another form or streams not over that one upload.
    bool keep(const DynArray<sizeof(DrawElement2D)>& list, uint32_t offset, BufferHandle handle) {
        valid = false;
        uploaded = false;
        const CommandStreamRecord* streams[kMaxStreams];
        int32_t stream_count = 0;
        records.clear();
        stream_at.clear();
        command_at.clear();
        command_stream.clear();
        stream_word.clear();
        tail = 0;
        std::vector<int32_t>& which = scratch_;
        which.clear();
        uint32_t command_bytes = 0;
        for (const uint8_t* command : recorded) {
            uint32_t slack = 0;
            const uint32_t size = CommandList::direct_draw_size(command, &slack);
            if (!size) return false;
            uint64_t word;
            std::memcpy(&word, command + CommandList::stream_word_offset(command), 8);
            const auto* stream = reinterpret_cast<const CommandStreamRecord*>(static_cast<uintptr_t>(word));
            int32_t k = 0;
            while (k < stream_count && streams[k] != stream) ++k;
            if (k == stream_count) {
                uint32_t at;
                BufferHandle h;
                if (!stream || stream->stream_count() != 1 || stream_count == kMaxStreams) return false;
                std::memcpy(&at, stream->offsets(), 4);
                std::memcpy(&h, stream->handles(), 2);
                if (at != offset || h != handle) return false;
                streams[stream_count++] = stream;
            }
            which.push_back(k);
            command_bytes = ((command_bytes + 3) & ~3u) + size;
            tail = std::max(tail, slack);
        }
        for (int32_t k = 0; k < stream_count; ++k) {
            const uint32_t at = static_cast<uint32_t>((records.size() + 7) & ~size_t{7});
            const uint32_t size = CommandStreamRecord::size_for(streams[k]->stream_count());
            records.resize(at + size);
            std::memcpy(records.data() + at, streams[k], size);
            stream_at.push_back(at);
        }
        uint32_t at = static_cast<uint32_t>((records.size() + 7) & ~size_t{7});
        records.reserve(at + command_bytes);
        for (size_t i = 0; i < recorded.size(); ++i) {
            at = (at + 3) & ~3u;
            const uint32_t size = CommandList::direct_draw_size(recorded[i], nullptr);
            records.resize(at + size);
            std::memcpy(records.data() + at, recorded[i], size);
            command_at.push_back(at);
            command_stream.push_back(stream_at[static_cast<size_t>(which[i])]);
            stream_word.push_back(at + CommandList::stream_word_offset(recorded[i]));
            at += size;
        }
        const size_t bytes = sizeof(DrawElement2D) * static_cast<size_t>(list.count);
        elements.resize(bytes);
        if (bytes) std::memcpy(elements.data(), list.data, bytes);
        valid = true;
        return true;
    }

    // The kept draws copied into the arena, their streams over this upload; null when the arena
    // has no room.
    uint8_t* replay(ArenaScope* arena, uint32_t offset, BufferHandle handle) const {
        auto* block = static_cast<uint8_t*>(arena->try_allocate(records.size() + tail, 8));
        if (!block) return nullptr;
        std::memcpy(block, records.data(), records.size());
        if (tail) std::memset(block + records.size(), 0, tail);
        for (uint32_t at : stream_at) {
            auto* r = reinterpret_cast<CommandStreamRecord*>(block + at);
            std::memcpy(r->offsets(), &offset, 4);
            std::memcpy(r->handles(), &handle, 2);
        }
        for (size_t i = 0; i < stream_word.size(); ++i) {
            const uint64_t word = reinterpret_cast<uintptr_t>(block + command_stream[i]);
            std::memcpy(block + stream_word[i], &word, 8);
        }
        return block;
    }

private:
    std::vector<int32_t> scratch_;
};

// ---- Scissor stack ----

ScissorStack::ScissorStack(RenderDevice* device) {
    float width = kInterfaceCanvasWidth, height = kInterfaceCanvasHeight;
    if (device) {
        const RenderContext* ctx = device->immediate;
        if (ctx && ctx->back_buffer_viewport_active) {
            width = static_cast<float>(static_cast<int32_t>(ctx->back_buffer_viewport.width));
            height = static_cast<float>(static_cast<int32_t>(ctx->back_buffer_viewport.height));
        } else {
            width = static_cast<float>(device->width);
            height = static_cast<float>(device->height);
        }
    }
    scale_x = width * (1.0f / kInterfaceCanvasWidth);
    scale_y = height * (1.0f / kInterfaceCanvasHeight);
}

ScissorStack::~ScissorStack() { engine_heap().free(entries); }

bool ScissorStack::push(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (count == capacity) {
        const int32_t grown = capacity ? capacity + kGrowStep : kInitialCapacity;
        void* p = engine_heap().reallocate(entries, sizeof(Entry) * static_cast<size_t>(grown));
        if (!p) return false;
        entries = static_cast<Entry*>(p);
        capacity = grown;
    }
    // A rectangle given near the ends of the int range (a clip of a node placed far away) scales
    // to the nearest int, and the intersection sums its edges in 64 bits.
    Entry e;
    e.x = saturating_cast<int32_t>(std::floor(static_cast<float>(x) * scale_x));
    e.y = saturating_cast<int32_t>(std::floor(static_cast<float>(y) * scale_y));
    e.width = saturating_cast<int32_t>(std::floor(static_cast<float>(width) * scale_x));
    e.height = saturating_cast<int32_t>(std::floor(static_cast<float>(height) * scale_y));
    e.enabled = 1;
    if (count) {
        const Entry& t = entries[count - 1];
        const int64_t left = std::max(e.x, t.x), top = std::max(e.y, t.y);
        const int64_t right = std::min(int64_t{e.x} + e.width, int64_t{t.x} + t.width);
        const int64_t bottom = std::min(int64_t{e.y} + e.height, int64_t{t.y} + t.height);
        const auto extent = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        e = {static_cast<int32_t>(left), static_cast<int32_t>(top), extent(right - left), extent(bottom - top), 1};
    }
    entries[count++] = e;
    return true;
}

// ---- Element geometry ----

int32_t draw2d_fill_shape(Vertex2D* out, int32_t shape, float x, float y, float w, float h, const UvRect& uv, float e,
                          float f, float angle, float px, float py) {
    const UvMap m{x, y, w, h, uv};
    const float x1 = x + w, y1 = y + h;
    switch (shape) {
    case kQuadRect: {
        if (std::isnan(angle) || angle == 0.0f) {
            m.put(out[0], x, y);
            m.put(out[1], x1, y);
            m.put(out[2], x, y1);
            m.put(out[3], x1, y1);
            return 4;
        }
        const float t = angle * kDegrees, c = std::cos(t), s = std::sin(t);
        const float cx = x + px * w, cy = y + py * h;
        const float dxs[2] = {-px * w, (1.0f - px) * w}, dys[2] = {-py * h, (1.0f - py) * h};
        const float us[2] = {uv.u0, uv.u1}, vs[2] = {uv.v0, uv.v1};
        for (int32_t i = 0; i < 4; ++i) {
            const float dx = dxs[i & 1], dy = dys[i >> 1];
            out[i] = Vertex2D{cx + dx * c - dy * s, cy + dx * s + dy * c, us[i & 1], vs[i >> 1], 0, 0, 0, 0};
        }
        return 4;
    }
    case kQuadCutBottomCorners:
        m.put(out[0], x1, y);
        m.put(out[1], x1, y1 - f);
        m.put(out[2], x, y);
        m.put(out[3], x1 - f, y1);
        m.put(out[4], x, y1 - e);
        m.put(out[5], x + e, y1);
        return 6;
    case kQuadCutBottomLeft:
        m.put(out[0], x1, y);
        m.put(out[1], x, y);
        m.put(out[2], x1, y1);
        m.put(out[3], x, y1 - e);
        m.put(out[4], x + e, y1);
        return 5;
    case kQuadCutBottomRight:
        m.put(out[0], x1, y);
        m.put(out[1], x, y);
        m.put(out[2], x1, y1 - e);
        m.put(out[3], x, y1);
        m.put(out[4], x1 - e, y1);
        return 5;
    case kQuadCutBottomRightTopLeft:
        m.put(out[0], x1 - e, y1);
        m.put(out[1], x, y1);
        m.put(out[2], x1, y1 - e);
        m.put(out[3], x, y + f);
        m.put(out[4], x1, y);
        m.put(out[5], x + f, y);
        return 6;
    case kQuadCutBottomLeftTopRight:
        m.put(out[0], x + e, y1);
        m.put(out[1], x1, y1);
        m.put(out[2], x, y1 - e);
        m.put(out[3], x1, y + f);
        m.put(out[4], x, y);
        m.put(out[5], x1 - f, y);
        return 6;
    case kQuadTab:
        m.put(out[0], x1, y);
        m.put(out[1], x + e, y);
        m.put(out[2], x1, y1 - f);
        m.put(out[3], x + e, y1 - f);
        m.put(out[4], x1 - f, y1);
        m.put(out[5], x, y1);
        return 6;
    case kQuadCutTopLeft:
        m.put(out[0], x, y1);
        m.put(out[1], x1, y1);
        m.put(out[2], x, y + e);
        m.put(out[3], x1, y);
        m.put(out[4], x + e, y);
        return 5;
    default:
        return 0;
    }
}

void DrawElement2D::set_rotated_quad(float x, float y, float w, float h, float angle, float u0, float v0, float u1,
                                     float v1, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha_byte,
                                     float pivot_x, float pivot_y) {
    primitive_kind = 1;
    vertex_count = draw2d_fill_shape(vertices, kQuadRect, x, y, w, h, UvRect{u0, v0, u1, v1}, 0, 0, angle, pivot_x, pivot_y);
    primitive_count = vertex_count - 2;
    paint(*this, red, green, blue, alpha_byte);
}

void DrawElement2D::set_arc(float cx, float cy, float w, float h, float start, float end, const UvRect& uv,
                            Colour32 colour) {
    const float s = wrap_degrees(-start);
    float e = wrap_degrees(-end);
    if (std::fabs(s - e) < kArcSameAngle) e += 1.0f;
    const float sweep = e > s ? e - s : (360.0f - s) + e;
    int32_t n = 0;
    for (int32_t k = 0; k < 4; ++k)
        if (45.0f + 90.0f * static_cast<float>(k) <= sweep) ++n;

    // The cyclic polygon in the local frame: corners passed, END, centre, START.
    Point2 polygon[7];
    int32_t count = 0;
    const Point2 corners[4] = {{w * 0.5f, -h * 0.5f}, {-w * 0.5f, -h * 0.5f}, {-w * 0.5f, h * 0.5f}, {w * 0.5f, h * 0.5f}};
    for (int32_t k = 0; k < n; ++k) polygon[count++] = corners[k];
    polygon[count++] = draw2d_rect_edge_point(sweep, w, h);
    polygon[count++] = {0.0f, 0.0f};
    polygon[count++] = draw2d_rect_edge_point(0.0f, w, h);

    float r = kArcBaseAngle + start;
    if (r < 0.0f) r = std::fmod(r, 360.0f) + 360.0f;
    const float rc = std::cos(r * kDegrees), rs = std::sin(r * kDegrees);
    auto place = [&](Vertex2D& v, const Point2& p) {
        v.u = w != 0.0f ? uv.u0 + (p.x + w * 0.5f) / w * (uv.u1 - uv.u0) : uv.u0;
        v.v = h != 0.0f ? uv.v0 + (h * 0.5f - p.y) / h * (uv.v1 - uv.v0) : uv.v0;
        v.x = p.x * rc - p.y * rs + cx;
        v.y = p.x * rs + p.y * rc + cy;
    };
    // Strip order: from the last slot down, odd slots take points from the back of the polygon,
    // even ones from its front.
    int32_t front = 0, back = count - 1;
    for (int32_t slot = count - 1; slot >= 0; --slot) place(vertices[slot], (slot & 1) ? polygon[back--] : polygon[front++]);
    primitive_kind = 1;
    vertex_count = count;
    primitive_count = count - 2;
    paint(*this, colour.r, colour.g, colour.b, colour.a);
}

// ---- Draw list ----

DrawList2D::DrawList2D(ServiceRegistry* environment, int32_t capacity, int32_t layer_arg)
    : render_system(&g_render_system), layer(layer_arg) {
    if (environment) {
        material_service = environment->get<InterfaceMaterialService>(kDrawListMaterialServiceName);
        render_device = environment->get<RenderDevice>(kDrawListRenderDeviceName);
        text_service = environment->find(kDrawListTextServiceName);
    }
    elements.init(-1);
    commands.init(-1);
    if (capacity > 0) elements.reserve(capacity);
}

DrawList2D::~DrawList2D() {
    // The texture references go; a batch the list did not make is not touched (its owner may
    // have destroyed it already).
    if (!owns_text_batch) text_batch = nullptr;
    clear();
    elements.release();
    commands.release();
    // A draw buffer that has not flushed yet may still hold the batch: it goes with the last hold.
    if (owns_text_batch && text_batch) text_batch->drop();
    delete recorder_;
    delete kept_;
}

CommandList& DrawList2D::recorder(RenderDevice* device, DrawBuffer* buffer) {
    if (!recorder_) recorder_ = new CommandList(device, buffer->scope);
    CommandList& list = *recorder_;
    // The stream records interned last time lived in an arena that may since have been reset:
    // forget them (keeping the table) and start as a new list would.
    list.cache.clear();
    list.owner = device;
    list.arena = buffer->scope;
    list.first_block = list.last_block = nullptr;
    list.finished = nullptr;
    list.pending_slack = 0;
    list.pass_index = 0;
    list.arena_refusals = 0;
    return list;
}

void DrawList2D::reserve(int32_t n, int32_t layer_arg) {
    if (elements.capacity < n) elements.reserve(n);
    layer = layer_arg;
}

void DrawList2D::clear() {
    clip_enabled = 0;
    for (int32_t i = 0; i < elements.count; ++i) {
        DrawElement2D& e = element(i);
        if (!e.texture) continue;
        if (e.texture->owner) e.texture->owner->release(e.texture);
        e.texture = nullptr;
    }
    elements.count = 0;
    draw_counter = 0;
    if (text_batch) text_batch->hide_all();
    // A list cleared is being built again: its next flush records afresh.
    if (kept_) kept_->valid = false;
}

DrawElement2D* DrawList2D::append_element(TextureResource* texture) {
    auto* e = static_cast<DrawElement2D*>(elements.insert_at(elements.count));
    if (!e) return nullptr;
    e->texture = texture;
    if (texture) ++texture->references;
    return e;
}

int32_t DrawList2D::append(TextureResource* texture, float alpha, int32_t blend, int32_t draw_flags, DrawElement2D** out) {
    DrawElement2D* e = append_element(texture);
    if (!e) return -1;
    // The fillers write every vertex they use; only the other fields are set here.
    e->vertex_count = 0;
    e->primitive_count = 0;
    e->alpha = 0;
    e->primitive_kind = 1;
    e->blend = blend;
    e->draw_flags = draw_flags;
    (void)alpha;
    *out = e;
    return elements.count - 1;
}

int32_t DrawList2D::add_quad(TextureResource* texture, float x, float y, float w, float h, const UvRect& uv,
                             int32_t shape, float cut, Colour32 colour, float alpha, int32_t blend, int32_t draw_flags,
                             float pivot_x, float pivot_y) {
    DrawElement2D* e = nullptr;
    const int32_t index = append(texture, alpha, blend, draw_flags, &e);
    if (index < 0) return -1;
    const bool filled = shape == kQuadRect || shape == kQuadCutBottomCorners || shape == kQuadCutBottomLeft ||
                        shape == kQuadCutBottomRight || shape == kQuadCutTopLeft;
    e->vertex_count = filled ? draw2d_fill_shape(e->vertices, shape, x, y, w, h, uv, cut, cut,
                                                 shape == kQuadRect ? cut : 0.0f, pivot_x, pivot_y)
                             : 0;
    e->primitive_count = e->vertex_count ? e->vertex_count - 2 : 0;
    e->alpha = colour.a;
    paint(*e, colour.r, colour.g, colour.b, scaled_alpha(colour.a, alpha));
    return index;
}

int32_t DrawList2D::add_shaped_quad(TextureResource* texture, float x, float y, float w, float h, const UvRect& uv,
                                    int32_t shape, float cut1, float cut2, Colour32 colour, float alpha, int32_t blend) {
    DrawElement2D* e = nullptr;
    const int32_t index = append(texture, alpha, blend, 0, &e);
    if (index < 0) return -1;
    const bool filled = shape == kQuadCutBottomRightTopLeft || shape == kQuadCutBottomLeftTopRight || shape == kQuadTab;
    e->vertex_count = filled ? draw2d_fill_shape(e->vertices, shape, x, y, w, h, uv, cut1, cut2, 0, 0, 0) : 0;
    e->primitive_count = e->vertex_count ? e->vertex_count - 2 : 0;
    e->alpha = colour.a;
    paint(*e, colour.r, colour.g, colour.b, scaled_alpha(colour.a, alpha));
    return index;
}

int32_t DrawList2D::add_arc(TextureResource* texture, float cx, float cy, float w, float h, float start, float end,
                            const UvRect& uv, Colour32 colour, float alpha, int32_t blend) {
    DrawElement2D* e = nullptr;
    const int32_t index = append(texture, alpha, blend, 0, &e);
    if (index < 0) return -1;
    Colour32 c = colour;
    c.a = scaled_alpha(colour.a, alpha);
    e->set_arc(cx, cy, w, h, start, end, uv, c);
    e->alpha = colour.a;
    return index;
}

void DrawList2D::set_element_alpha(int32_t index, float opacity) {
    if (index < 0 || index >= elements.count) return;
    DrawElement2D& e = element(index);
    for (int32_t i = 0; i < e.vertex_count; ++i) e.vertices[i].a = scaled_alpha(e.alpha, opacity);
}

void DrawList2D::add_text_glyphs(const char* text, float x, float y, float size, int32_t font_index, Colour32 colour,
                                 const void* font, const char* style, const ScissorStack* scissor) {
    if (!text_batch) {
        text_batch = make_text_run_batch();
        owns_text_batch = 1;
        text_batch->text_service = text_service;
    }
    TextRunBatch& b = *text_batch;
    const ScissorStack::Entry* top = scissor ? scissor->top() : nullptr;
    if (top && top->enabled) {
        const int32_t rect[4] = {top->x, top->y, top->width, top->height};
        if (std::memcmp(b.clip, rect, sizeof rect) != 0 || b.clip_enabled != top->enabled) {
            std::memcpy(b.clip, rect, sizeof rect);
            b.clip_enabled = top->enabled;
            b.changed = 1;
            b.clip_changed = 1;
        }
    } else if (clip_enabled && (std::memcmp(b.clip, clip, sizeof clip) != 0 || b.clip_enabled != clip_enabled)) {
        std::memcpy(b.clip, clip, sizeof clip);
        b.clip_enabled = clip_enabled;
        b.changed = 1;
        b.clip_changed = 1;
    }
    const uint8_t rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    b.add_text(text, x, y, size, font_index, rgba, font);
    // The run also takes the batch's next text entry (x and y are fractions of the target), so a
    // frame that draws the same texts reuses the same entries and changes nothing in them.
    b.place_run(text, x, y, size, rgba, style);
}

bool DrawList2D::flush(const char*, ScissorStack* scissor, DrawBuffer* buffer) {
    const bool pushed = clip_enabled && scissor && scissor->push(clip[0], clip[1], clip[2], clip[3]);
    auto finish = [&] {
        if (pushed) scissor->pop();
        commands.count = 0;
        return true;
    };
    if (!buffer) return finish();

    // A list opens a segment of its own unless it can join the last one: it has no text of its
    // own and asks for no segment.
    const bool open = buffer->layer_count == 0 || buffer->batch_count == 0 || text_batch || begins_segment;
    if (open && !buffer->open_layer(text_batch)) {
        ++refused;
        std::fprintf(stderr, "draw buffer: all %d segments are taken; a draw list of %d elements is dropped\n",
                     DrawBuffer::kLayerCapacity, elements.count);
        return finish();
    }
    DynArray8& segment = buffer->layers[buffer->layer_count - 1];
    // What a flush the arena refuses takes back: its commands in the segment, the segment it
    // opened, and its counts, so that nothing of it stays in the buffer.
    const int32_t segment_before = segment.count;
    const int32_t draws_before = draw_counter;
    const uint32_t skipped_at_start = skipped;
    auto refuse = [&] {
        segment.count = segment_before;
        if (open) buffer->close_last_layer();
        draw_counter = draws_before;
        skipped = skipped_at_start;
        ++refused;
        std::fprintf(stderr, "draw buffer: its arena has no room for the draws of a draw list of %d elements; the list is dropped\n",
                     elements.count);
        finish();
        return false;
    };
    // Room for every command this list can add, taken at once: a segment starts empty each frame,
    // and growing it one doubling at a time costs an allocation and a copy per step.
    if (const int64_t need = int64_t{segment.count} + elements.count + commands.count; need > segment.capacity) {
        const int64_t doubled = int64_t{segment.capacity} * 2;
        const int64_t n = need > doubled ? need : doubled;
        // A segment that cannot grow that far drops this list, as a full buffer does.
        if (n > INT32_MAX || !segment.reserve(static_cast<int32_t>(n))) {
            ++refused;
            std::fprintf(stderr, "draw buffer: no memory for a segment of %lld commands; a draw list of %d elements is dropped\n",
                         static_cast<long long>(n), elements.count);
            return finish();
        }
    }
    auto add_to_segment = [&segment](const uint8_t* command) {
        if (segment.count < segment.capacity) segment.as<const uint8_t*>(segment.count++) = command;
        else if (!segment.push(command)) throw std::bad_alloc();  // past the room taken above: never met
    };

    RenderDevice* device = render_device ? render_device : buffer->renderer;
    RenderContext* ctx = device ? device->immediate : nullptr;

    ScissorRect rect{};
    bool clipped = false;
    if (const ScissorStack::Entry* top = scissor ? scissor->top() : nullptr; top && top->enabled) {
        int32_t ox = 0, oy = 0;
        if (ctx && ctx->back_buffer_viewport_active) {
            ox = static_cast<int32_t>(ctx->back_buffer_viewport.top_left_x);
            oy = static_cast<int32_t>(ctx->back_buffer_viewport.top_left_y);
        }
        // The scissor words are 16 bits; the sums are taken in 64 (an entry may reach the int's ends).
        const auto x0 = static_cast<uint16_t>(int64_t{top->x} + ox), y0 = static_cast<uint16_t>(int64_t{top->y} + oy);
        const auto x1 = static_cast<uint16_t>(int64_t{x0} + top->width), y1 = static_cast<uint16_t>(int64_t{y0} + top->height);
        if (!(x0 < x1) || !(y1 > y0)) return finish();
        rect = {x0, y0, x1, y1};
        clipped = true;
    }

    // The pre-recorded commands follow the list's own draws.
    auto done = [&] {
        for (int32_t i = 0; i < commands.count; ++i) add_to_segment(commands.as<const uint8_t*>(i));
        return finish();
    };
    UploadRing* ring = render_system ? render_system->upload_ring : nullptr;
    auto drawable = [&](const DrawElement2D& e) { return e.vertex_count >= 3 && (!e.texture || e.texture->is_ready()); };
    uint32_t total = 0;
    for (int32_t i = 0; i < elements.count; ++i)
        if (drawable(element(i))) total += static_cast<uint32_t>(element(i).vertex_count) * sizeof(Vertex2D);
    if (!total) return done();
    if (!device || !ctx || !ring) {
        skipped += static_cast<uint32_t>(elements.count);
        return done();
    }

    // The material of each blend is asked for once a flush, in the order the elements first use
    // it; a list of more blends than the table holds asks again and is never kept.
    struct BlendMaterial {
        int32_t blend;
        MaterialInstance* material;
    };
    constexpr int32_t kBlendTable = 8;
    BlendMaterial materials[kBlendTable];
    int32_t material_count = 0;
    bool blends_fit = true;
    auto material_of = [&](int32_t blend) -> MaterialInstance* {
        for (int32_t k = 0; k < material_count; ++k)
            if (materials[k].blend == blend) return materials[k].material;
        MaterialInstance* m = material_service ? material_service->material_for_blend(blend) : nullptr;
        if (material_count < kBlendTable) materials[material_count++] = {blend, m};
        else blends_fit = false;
        return m;
    };
    // Everything besides the elements that the recorded draws depend on. False when the flush
    // must not be kept or replayed.
    auto make_key = [&](std::vector<uint8_t>& storage, size_t& length) {
        KeyWriter key{storage};
        key.put(reinterpret_cast<uintptr_t>(device));
        key.put(clipped);
        key.put(rect);
        key.put(g_interface_vertex_layout);
        key.put(g_interface_sampler_slot);
        key.put(g_interface_sampler);
        key.put_block(buffer->base_block);
        key.put(reinterpret_cast<uintptr_t>(material_service));
        for (int32_t i = 0; i < elements.count; ++i) {
            const DrawElement2D& e = element(i);
            const uint8_t shown = drawable(e) ? 1 : 0;
            key.put(shown);
            if (!shown) continue;
            key.put(texture_resource_handle(e.texture));
            material_of(e.blend);
        }
        bool settled = blends_fit;
        for (int32_t k = 0; k < material_count; ++k) {
            key.put(materials[k].blend);
            settled = put_material(key, materials[k].material) && settled;
        }
        length = key.length();
        return settled;
    };
    if (!kept_) kept_ = new KeptFlush();
    KeptFlush& kept = *kept_;
    const bool replay = make_key(kept.probe, kept.probe_length) && kept.valid && kept.same_key() &&
                        kept.same_elements(elements);

    // Replayed over the vertices uploaded earlier while the ring still holds them.
    auto replay_over = [&](uint32_t offset, BufferHandle handle) {
        uint8_t* block = kept.replay(buffer->scope, offset, handle);
        if (!block) return refuse();
        for (uint32_t at : kept.command_at) add_to_segment(block + at);
        draw_counter += static_cast<int32_t>(kept.command_at.size());
        ++replayed;
        return done();
    };
    if (replay && kept.uploaded && ring->still_holds(kept.upload_node, kept.upload_frames, kept.upload_setup))
        return replay_over(kept.upload_offset, kept.upload_buffer);

    // The vertices of the whole list go into the ring with one reservation, each element's
    // written straight into it.
    UploadReservation upload{};
    if (!UploadRing::reserve_in_chain(ring, *ctx, &upload, total)) {
        skipped += static_cast<uint32_t>(elements.count);
        return done();
    }
    auto* out = static_cast<uint8_t*>(upload.range.pointer);
    const BufferHandle vertex_buffer = upload.node->buffer;
    auto end_upload = [&] {
        --upload.node->outstanding;
        ctx->unmap_buffer(&upload.range, vertex_buffer);
    };

    if (replay) {
        // Nothing the draws were recorded from has changed: the same records, over this upload.
        uint32_t written = 0;
        for (int32_t i = 0; i < elements.count; ++i) {
            const DrawElement2D& e = element(i);
            if (!drawable(e)) continue;
            const uint32_t bytes = static_cast<uint32_t>(e.vertex_count) * sizeof(Vertex2D);
            std::memcpy(out + written, e.vertices, bytes);
            written += bytes;
        }
        end_upload();
        kept.hold(*ring, upload);
        return replay_over(upload.offset, vertex_buffer);
    }

    kept.valid = false;
    kept.recorded.clear();
    const uint32_t skipped_before = skipped;
    {
        uint32_t written = 0;
        CommandList& list = recorder(device, buffer);
        // The material blocks of the blends seen in this flush, with the slot the element block takes.
        struct MaterialBlocks {
            int32_t blend;
            int32_t count;
            int32_t element_slot;
            RenderStateBlock* blocks[64];
        };
        constexpr int32_t kCachedBlends = 4;
        MaterialBlocks cache[kCachedBlends];
        int32_t cache_count = 0;
        alignas(8) uint8_t vertex_input[sizeof(VertexInputDesc) + 8] = {};
        auto* vi = reinterpret_cast<VertexInputDesc*>(vertex_input);
        vi->vertex_format_id = g_interface_vertex_layout;
        vi->stream_count = 1;
        std::memcpy(vertex_input + sizeof(VertexInputDesc) + 4, &vertex_buffer, 2);
        vertex_input[sizeof(VertexInputDesc) + 6] = sizeof(Vertex2D);
        // One vertex stream over the whole upload; each draw starts at its element's first vertex.
        std::memcpy(vertex_input + sizeof(VertexInputDesc), &upload.offset, 4);
        // Elements that bind what the one before bound share its combined state.
        DrawState state{};
        bool have_state = false;
        const uint8_t* last_command = nullptr;  // the last draw of the current state
        uint16_t last_texture = 0;
        int32_t last_blend = 0;
        bool last_sampler = false;
        for (int32_t i = 0; i < elements.count; ++i) {
            const DrawElement2D& e = element(i);
            if (!drawable(e)) continue;
            const uint32_t bytes = static_cast<uint32_t>(e.vertex_count) * sizeof(Vertex2D);
            std::memcpy(out + written, e.vertices, bytes);
            const uint32_t first_vertex = written / sizeof(Vertex2D);
            written += bytes;

            const uint16_t texture = static_cast<uint16_t>(texture_resource_handle(e.texture).value | 0x4000);
            const bool sampler = (e.draw_flags & 0x5) && g_interface_sampler_slot < 8;
            if (!have_state || texture != last_texture || e.blend != last_blend || sampler != last_sampler) {
                RenderStateDesc desc{};
                desc.presence = kPresenceBindings | (clipped ? kPresenceScissor : 0u);
                desc.scissor = rect;
                draw_bindings_reset(desc.bindings);
                desc.bindings.vertex_input = vi;
                desc.bindings.resource_set_mask = 0x1;
                desc.bindings.resource_sets[0] = texture;
                if (sampler) {
                    desc.bindings.sampler_mask = static_cast<uint8_t>(1u << g_interface_sampler_slot);
                    desc.bindings.samplers[g_interface_sampler_slot] = g_interface_sampler;
                }
                RenderStateBlock* block = RenderStateBlock::create_from_desc(buffer->scope, desc);
                if (!block) {
                    ++skipped;
                    have_state = false;
                    last_command = nullptr;
                    continue;
                }
                RenderStateBlock* blocks[64];
                int32_t n = 0;
                const MaterialBlocks* found = nullptr;
                for (int32_t k = 0; k < cache_count; ++k)
                    if (cache[k].blend == e.blend) found = &cache[k];
                if (!found) {
                    if (MaterialInstance* material = material_of(e.blend)) {
                        MaterialBlocks& m = cache[cache_count < kCachedBlends ? cache_count++ : kCachedBlends - 1];
                        m.blend = e.blend;
                        m.count = material->gather_bindings(m.blocks, buffer->scope, block,
                                                            const_cast<RenderStateBlock*>(buffer->base_block));
                        m.element_slot = -1;
                        for (int32_t k = 0; k < m.count; ++k)
                            if (m.blocks[k] == block) m.element_slot = k;
                        found = &m;
                    }
                }
                if (found && found->element_slot >= 0) {
                    std::memcpy(blocks, found->blocks, sizeof(RenderStateBlock*) * static_cast<size_t>(found->count));
                    blocks[found->element_slot] = block;
                    n = found->count;
                } else {
                    if (buffer->base_block) blocks[n++] = const_cast<RenderStateBlock*>(buffer->base_block);
                    blocks[n++] = block;
                }
                state = DrawState{};
                draw_bindings_reset(state.bindings);
                RenderStateBlock::combine_b(&state.key, device, list.pass_index, static_cast<uint32_t>(n), blocks,
                                            list.first_block, list.last_block, &state.scissor, state.bindings,
                                            &state.signature);
                have_state = true;
                last_command = nullptr;
                last_texture = texture;
                last_blend = e.blend;
                last_sampler = sampler;
            }
            const DrawDesc draw{static_cast<uint32_t>(e.primitive_count), first_vertex, 0, kNoBuffer, 0, 0, kDrawNonIndexed,
                                kPrimitiveTriangleStrip};
            const uint8_t* command = last_command ? list.add_draw_like(last_command, draw) : nullptr;
            if (!command) command = list.add_draw(draw, state);
            last_command = command;
            if (list.arena_refusals) break;
            if (!command) {
                ++skipped;
                continue;
            }
            add_to_segment(command);
            kept.recorded.push_back(command);
            ++draw_counter;
        }
        end_upload();
        if (list.arena_refusals) {
            kept.recorded.clear();
            return refuse();
        }
    }
    // Kept for the next flush when every element drew: the key is taken again now that recording
    // has bound the materials and applied their constants.
    if (skipped == skipped_before && make_key(kept.key, kept.key_length) &&
        kept.keep(elements, upload.offset, vertex_buffer))
        kept.hold(*ring, upload);
    return done();
}
