/*
 * Replays encoded path streams into textures through a vector graphics context. Graphics can be
 * queued with named_target and drawn together by render_all, or drawn at once by the other render
 * and fill methods; both ways end in run, which clears the target and decodes the stream command
 * by command. create_vg must have succeeded before paths are drawn; without the view a run can
 * only clear. All runs share that one view, set its targets at the start and drop them at the end,
 * so one run must not start inside another. A queue entry owns a texture reference and its extra
 * stream but only borrows its item and main stream, which must outlive it.
 */
#include "vector/renderer/vector_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/services/service_registry.h"
#include "render/render_context.h"
#include "render/texture_resource.h"
#include "script/binding/arena.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "vector/graphics/graphic_item.h"
#include "vector/shapes/path_stream.h"
#include "vector/shapes/vector_shape.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegrees = kPi / 180.0f;
constexpr float kTransparent[4] = {0, 0, 0, 0};

// FNV-1a over the used bytes only, so spare capacity does not change the hash.
uint32_t fnv32(const GraphicData* d) {
    uint32_t h = 0x811c9dc5u;
    // Null gives 0 while an empty block gives the start value; a missing stream therefore leaves
    // the other hash unchanged when the two are joined by exclusive or.
    if (!d) return 0;
    for (uint32_t i = 0; i < d->used; ++i) {
        h ^= d->bytes()[i];
        h *= 16777619u;
    }
    return h;
}

FixedName128 object_name(const char* text) {
    FixedName128 n;
    FixedName128::assign(&n, text);
    return n;
}

uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Runs a pass with nothing but a clear on the targets.
void clear_pass(RenderContext* ctx, ArenaScope* scope, RenderDevice* device, TextureHandle colour, TextureHandle depth,
                const float* colour_value) {
    CommandList list(device, scope);
    RenderPass* pass = list.begin_pass(0, nullptr, colour ? 1 : 0, &colour, depth, nullptr, nullptr);
    if (!pass) return;
    ClearDesc c{};
    if (colour_value) {
        c.colour_op = 2;
        for (int i = 0; i < 4; ++i) c.colour[i] = float_bits(colour_value[i]);
    }
    if (depth) {
        c.depth_op = 2;
        c.depth = 1.0f;
        c.stencil_op = 2;
        c.stencil = 0;
    }
    // The clear happens by beginning the pass with these values, so no draw follows; if they
    // cannot be encoded the pass is not begun at all.
    if (const ClearValues* v = encode_clear_values(scope, c)) ctx->begin_pass(*pass, v);
}

uint8_t scaled_alpha(uint8_t a, float opacity) {
    const float v = static_cast<float>(a) * opacity;
    // Written as a negated test so that a NaN opacity also gives 0 instead of reaching the integer
    // cast.
    if (!(v > 0.0f)) return 0;
    // The fraction is cut off: alpha 255 at opacity 0.5 is 127.5 and becomes 127. An opacity above
    // 1 stops at 255.
    return v >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int32_t>(v));
}

// A preset: its size by rule, in the order of the kind table.
struct PresetSize {
    int32_t width, height;
};
// The preset numbers in kKindRules index this table, so its order is fixed: "emblem" has preset 0
// and gets 170 by 189.
constexpr PresetSize kPresetSizes[VectorRenderer::kPresetCount] = {
    {170, 189}, {82, 32}, {304, 312}, {304, 312}, {525, 605}, {800, 1080}, {480, 302},
    {155, 50},  {230, 120}, {128, 256}, {164, 111}, {256, 512}, {160, 128}, {256, 256}};

enum class Match { kStarts, kEquals, kContains };
struct KindRule {
    Match match;
    const char* text;
    int32_t preset;  // -1: the template
};
// Tested in order; the first that holds gives the description.
constexpr KindRule kKindRules[] = {
    {Match::kStarts, "banner", 9},      {Match::kEquals, "scorecard", 6}, {Match::kEquals, "badge", 10},
    {Match::kEquals, "tag", 1},         {Match::kEquals, "ribbon", 7},    {Match::kStarts, "pennant", 8},
    {Match::kStarts, "crest_", 2},      {Match::kStarts, "portrait", 11}, {Match::kStarts, "thumb_", 12},
    {Match::kStarts, "emblem", 0},      {Match::kEquals, "icon", 13},     {Match::kEquals, "logo", 3},
    {Match::kEquals, "poster", 4},      {Match::kContains, "fullscreen", 5}, {Match::kContains, "ribbon", 7},
    {Match::kContains, "pennant", 8},
};

// A graphic of one shape: its encoded operations framed as a whole stream; null when the block
// cannot be allocated. The caller releases it.
GraphicData* shape_graphic(const VectorShape& shape) {
    const uint32_t size = static_cast<uint32_t>(shape.encoded_size());
    GraphicData* data = GraphicData::allocate(size + kPathGraphicOverhead);
    if (!data) return nullptr;
    // The operations go behind the room kept for the frame command, which frame_path_stream fills
    // in next; the length it returns becomes the used size.
    shape.encode(data->bytes() + kPathFrameBytes);
    data->used = frame_path_stream(data->bytes(), size);
    return data;
}

}  // namespace

VectorRenderer::VectorRenderer(TextureResourceTable* owner_arg) : owner(owner_arg) {
    target_template.width = target_template.height = kTemplateSize;
    target_template.flags[0] = target_template.flags[1] = target_template.flags[2] = 1;
    target_template.format = kTextureFormatColour;
    // Each preset starts as a copy of the template, so the template must be complete before this
    // loop; only the sizes differ.
    for (int32_t i = 0; i < kPresetCount; ++i) {
        size_presets[i] = target_template;
        size_presets[i].width = kPresetSizes[i].width;
        size_presets[i].height = kPresetSizes[i].height;
    }
}

VectorRenderer::~VectorRenderer() { destroy_vg(); }

bool VectorRenderer::create_vg(RenderDevice* device) {
    // A second call keeps the existing view and does not look at the device it is given.
    if (vg_view) return true;
    if (!device) return false;
    auto* view = static_cast<VgView*>(engine_heap().allocate(sizeof(VgView)));
    if (!view) return false;
    // The heap block is raw memory and no constructor runs on it, so every field not set below
    // relies on this zeroing.
    std::memset(view, 0, sizeof *view);
    // Offsets are fractions of the canvas side: 0.5 puts the middle of the drawing in the middle
    // of the square canvas.
    view->offset[0] = view->offset[1] = 0.5f;
    view->scale = 1.0f;
    view->target.device = device;
    VgBackend* backend = VgBackend::make(&view->target, 3);
    view->context = backend ? VgContext::create(backend->params(1)) : nullptr;
    if (!view->context) {
        view->target.release();
        engine_heap().free(view);
        return false;
    }
    vg_view = view;
    return true;
}

void VectorRenderer::destroy_vg() {
    // Runs before the view check because entries can be queued without a view and still hold
    // references.
    clear_targets();
    if (!vg_view) return;
    // The backend was made with a pointer to the view's target, so the context goes first, then
    // the target, and the memory of both last.
    VgContext::destroy(vg_view->context);
    vg_view->target.release();
    engine_heap().free(vg_view);
    vg_view = nullptr;
}

// Gives back what the entry owns and nulls it; the item and the main stream are borrowed and left
// alone.
void VectorRenderer::release_entry(VectorTargetEntry& e) {
    if (e.texture && e.texture->owner) e.texture->owner->release(e.texture);
    e.texture = nullptr;
    GraphicData::release(e.extra);
    e.extra = nullptr;
}

void VectorRenderer::clear_targets() {
    for (int32_t i = target_count - 1; i >= 0; --i) release_entry(targets[i]);
    target_count = 0;
}

void VectorRenderer::remove_target(TextureResource* texture) {
    for (int32_t i = target_count - 1; i >= 0; --i) {
        if (targets[i].texture != texture) continue;
        release_entry(targets[i]);
        // Closes the gap and keeps the order of the rest; for the last entry zero bytes are moved.
        std::memmove(&targets[i], &targets[i + 1], sizeof(VectorTargetEntry) * static_cast<size_t>(target_count - i - 1));
        --target_count;
        return;
    }
}

// Finds or creates the texture for this content and queues it for drawing. The call takes over
// `extra` on every path, either storing it in the entry or releasing it, so the caller must not
// use it afterwards. A texture that is returned carries one reference for the caller.
TextureResource* VectorRenderer::named_target(GraphicItem* item, GraphicData* stream, GraphicData* extra, float angle,
                                              NamedTextureDesc& desc, bool use_description_name) {
    char text[160];
    if (item) {
        const int32_t data_id = graphic_header_is_set(item->header) ? item->header.document_id : 0;
        // The name is the cache key: item 12 of document 5 without an extra stream at 170 by 189
        // is "vg00000000_12_5_189x170", height first. The main stream is not part of it, so two
        // streams under the same ids and size share a texture.
        std::snprintf(text, sizeof text, "vg%08x_%d_%d_%dx%d", fnv32(extra), item->id, data_id, desc.height, desc.width);
    } else {
        // Without an item the content itself is the key, through the hashes of both streams; here
        // the width comes first.
        std::snprintf(text, sizeof text, "%s%08x_%dx%d", kVectorTargetPrefix, fnv32(extra) ^ fnv32(stream), desc.width,
                      desc.height);
    }
    Name name(text);
    TextureResource* found = owner ? owner->find(name.get()) : nullptr;
    // A texture already waiting in the queue is not queued twice. Its entry keeps the extra stream
    // and angle it was queued with, and the reference from find goes to the caller.
    if (found) {
        for (int32_t i = 0; i < target_count; ++i)
            if (targets[i].texture == found) {
                GraphicData::release(extra);
                return found;
            }
    }
    if (target_count >= target_capacity) {
        // find counted a use, which must go back when the queue is full, or the texture would
        // never be freed.
        if (found) owner->release(found);
        GraphicData::release(extra);
        return nullptr;
    }
    // A texture the table knows but the queue does not is reused and queued again, so it is
    // redrawn without a new allocation.
    TextureResource* texture = found;
    if (!texture) {
        if (use_description_name) name_assign(desc.name, name.get());
        texture = owner ? owner->create(name.get(), desc.width, desc.height, desc.format) : nullptr;
        if (!texture) {
            GraphicData::release(extra);
            return nullptr;
        }
    }
    targets[target_count++] = VectorTargetEntry{item, stream, extra, texture, 1.0f, angle};
    // Two holders now: the entry, which gives its use back in release_entry, and the caller.
    ++texture->references;
    return texture;
}

TextureResource* VectorRenderer::target_for_item(GraphicItem* item) {
    if (!item) return nullptr;
    // The template is passed by reference but stays unchanged, since named_target writes a name
    // into it only when the last argument is true.
    return named_target(item, item->data, nullptr, 0.0f, target_template, false);
}

NamedTextureDesc VectorRenderer::preset_for_kind(const char* kind) const {
    const char* k = kind ? kind : "";
    // Order decides between overlapping rules: "crest_ribbon" stops at the "crest_" rule, while
    // "big_ribbon" passes the exact "ribbon" rule and is caught by the later contains rule. Null
    // or unknown kinds fall through to the template.
    for (const KindRule& r : kKindRules) {
        const size_t n = std::strlen(r.text);
        const bool hit = r.match == Match::kStarts   ? std::strncmp(k, r.text, n) == 0
                         : r.match == Match::kEquals ? std::strcmp(k, r.text) == 0
                                                     : std::strstr(k, r.text) != nullptr;
        if (hit) return r.preset < 0 ? target_template : size_presets[r.preset];
    }
    return target_template;
}

void VectorRenderer::render_all(RenderDevice* device) {
    // Without a view the queue is kept for a later call; with one it is emptied below, even of
    // entries that drew nothing.
    if (!vg_view) return;
    for (int32_t i = 0; i < target_count; ++i) render_target(device, targets[i]);
    clear_targets();
}

void VectorRenderer::render_target(RenderDevice* device, VectorTargetEntry& e) {
    if (!vg_view || !e.stream || e.stream->used == 0 || !device) return;
    const GraphicData* s = e.stream;
    GraphicData* joined = nullptr;
    // The extra stream is spliced in only when both are whole: the stream ends with the end
    // command and the extra opens with a frame command.
    const bool whole = s->used >= 1 && s->bytes()[s->used - 1] == kOpEnd && e.extra &&
                       e.extra->used >= kPathGraphicOverhead && e.extra->bytes()[0] == kOpFrame;
    if (whole) {
        // The stream gives up its end command and the extra its frame, so the joined stream has
        // one of each: of a 100-byte stream the first 99 bytes are copied.
        const uint32_t used = s->used + e.extra->used - kPathGraphicOverhead;
        joined = GraphicData::allocate(used);
        // If the block cannot be had, the main stream is drawn alone.
        if (joined) {
            std::memcpy(joined->bytes(), s->bytes(), s->used - 1);
            std::memcpy(joined->bytes() + s->used - 1, e.extra->bytes() + kPathFrameBytes, e.extra->used - kPathFrameBytes);
            joined->used = used;
            s = joined;
        }
    }
    const TextureHandle handle = texture_resource_handle(e.texture);
    const TextureInfo info = device->texture_info(handle);
    // A 256 by 128 target gives 2, which stretches y twofold about the centre, because run always
    // begins a square canvas. A height of zero falls back to 1.
    const float aspect = info.height ? static_cast<float>(info.width) / static_cast<float>(info.height) : 1.0f;
    // A hidden user graphic still goes through run, so its target ends up cleared rather than
    // holding old pixels.
    const bool skip = e.item && e.item->is_user() && g_hide_user_graphics;
    run(device, s, handle, kNoTexture, true, {0.5f, 0.5f}, e.angle, {1.0f, aspect}, e.opacity, skip, nullptr, kTransparent);
    // Only after run, which reads the joined bytes directly.
    GraphicData::release(joined);
}

bool VectorRenderer::draw_shape(RenderDevice* device, const GraphicData* stream, TextureHandle texture, TextureHandle depth,
                                bool skip) {
    return run(device, stream, texture, depth, true, {0.5f, 0.5f}, 0.0f, {1.0f, 1.0f}, 1.0f, skip, nullptr, kTransparent);
}

// Draws at once into the given texture, outside the queue. With `clear` false the graphic goes on
// top of what the texture already holds.
void VectorRenderer::render_item(ServiceRegistry* env, GraphicItem* item, TextureResource* texture, bool clear,
                                 VgPoint2 pivot, float angle, VgPoint2 scale, float opacity) {
    if (!vg_view || !item || !item->data || !env) return;
    RenderDevice* device = env->get<RenderDevice>(kVectorRenderDeviceName);
    const bool skip = item->is_user() && g_hide_user_graphics;
    run(device, item->data, texture_resource_handle(texture), kNoTexture, clear, pivot, angle, scale, opacity, skip, nullptr,
        kTransparent);
}

void VectorRenderer::fill_target(ServiceRegistry* env, TextureResource* texture, const float colour[4]) {
    if (!env) return;
    VectorShape shape;
    shape.byte_budget = 8192;
    shape.move_to(-5000, -5000, 0);
    shape.line_to(5000, -5000, 0);
    shape.line_to(5000, 5000, 0);
    shape.line_to(-5000, 5000, 0);
    shape.set_fill_colour(colour);
    GraphicData* data = shape_graphic(shape);
    if (!data) return;
    // No clear, so the colour is drawn over the present content. The x scale of -1 mirrors the
    // outline, which also reverses the direction it runs in.
    run(env->get<RenderDevice>(kVectorRenderDeviceName), data, texture_resource_handle(texture), kNoTexture, false, {0.5f, 0.5f},
        0.0f, {-1.0f, 1.0f}, 1.0f, false, nullptr, kTransparent);
    GraphicData::release(data);
}

// Draws several streams into one target as horizontal bands, stream i in band i from the top
// offset i times the band height. True only when each of the `count` streams was drawn to its end
// command.
bool VectorRenderer::render_scene(RenderDevice* device, const GraphicData* const* streams, const VgPoint2* pivots,
                                  const float* angles, const VgPoint2* scales, int32_t count, float band_count,
                                  const float clear_colour[4], TextureHandle target) {
    // The negated test also turns away NaN, and it keeps the division below away from zero.
    if (!device || !(band_count >= 1.0f)) return false;  // no bands: nothing is drawn
    const TextureInfo info = device->texture_info(target);
    // Cut to whole rows: height 512 in 4 bands gives 128 each, so stream 2 starts at row 256;
    // height 100 in 3 bands gives 33 and leaves one row unused.
    const uint32_t band = static_cast<uint32_t>(static_cast<float>(info.height) / band_count);
    const TextureHandle depth = info.width && info.height
                                    ? device->create_texture(object_name(kVectorDepthName), kTextureDepthStencil,
                                                             info.width, info.height, 1, 1, 25, nullptr, kNoTexture, nullptr)
                                    : kNoTexture;
    int32_t drawn = 0;
    bool first = true;
    for (int32_t i = 0; i < count && vg_view; ++i) {
        // A null stream leaves its band empty and is not counted, so the result is then false. It
        // also leaves `first` set, so the clear falls to the next real stream.
        if (!streams[i]) continue;
        const PassViewport viewport{0, static_cast<uint16_t>(info.width), static_cast<uint16_t>(i * band),
                                    static_cast<uint16_t>(band), 0.0f, 1.0f};
        // Pivots arrive here as offsets from the centre, while run expects 0.5 for the centre.
        const VgPoint2 pivot{pivots[i].x + 0.5f, pivots[i].y + 0.5f};
        const VgPoint2 scale{scales[i].x, scales[i].y * kBandScale};
        // Only the first run clears the colour, since a clear covers the whole target and would
        // wipe earlier bands. The shared depth is cleared in every run because it is passed in.
        if (run(device, streams[i], target, depth, first, pivot, angles[i], scale, 1.0f, false, &viewport, clear_colour))
            ++drawn;
        first = false;
    }
    if (depth) device->destroy_texture(depth);
    // When nothing was drawn the target is still cleared, to transparent and not to clear_colour,
    // so old content does not show. This also covers a count of zero and a renderer without a
    // view.
    if (drawn == 0) {
        unsigned char region[1024];
        Arena arena;
        arena.init(region, sizeof region);
        ArenaScope scope;
        scope.begin(&arena, 0);
        clear_pass(device->immediate, &scope, device, target, kNoTexture, kTransparent);
        scope.end();
        device->immediate->generate_mips(target, false);
    }
    return drawn == count;
}

// The one place where streams are decoded. True means that the end command was reached or that the
// drawing was skipped on request; false covers a missing device, memory, stream or view, and a
// stream that stops early.
bool VectorRenderer::run(RenderDevice* device, const GraphicData* stream, TextureHandle colour, TextureHandle depth_stencil,
                         bool clear, VgPoint2 pivot, float angle, VgPoint2 scale, float opacity, bool skip,
                         const PassViewport* viewport, const float clear_colour[4]) {
    if (!device || !device->immediate) return false;
    RenderContext* ctx = device->immediate;
    // Backs the scope from which the clear passes and the view's drawing take their memory, so it
    // must stay until the run is over.
    auto* block = static_cast<unsigned char*>(engine_heap().allocate(kArenaBytes, 16));
    if (!block) return false;
    Arena arena;
    arena.init(block, kArenaBytes);
    ArenaScope scope;
    scope.begin(&arena, 0);
    TextureHandle temp_depth = kNoTexture;
    // Every return below has to go through this: it unhooks the view, rebuilds the mips from the
    // finished image, destroys the depth made here, and frees the block only after the scope
    // inside it has ended.
    auto finish = [&](bool result) {
        // Nothing may draw through the view outside a run: its arena and depth are gone.
        if (vg_view) {
            vg_view->target.arena = nullptr;
            vg_view->target.colour = vg_view->target.depth_stencil = kNoTexture;
        }
        ctx->generate_mips(colour, false);
        if (temp_depth) device->destroy_texture(temp_depth);
        scope.end();
        engine_heap().free(block);
        return result;
    };

    // Comes before the skip and stream checks, so a skipped or missing graphic still leaves a
    // blank target.
    if (clear) clear_pass(ctx, &scope, device, colour, kNoTexture, clear_colour ? clear_colour : kTransparent);
    if (skip) return finish(true);
    const TextureInfo info = device->texture_info(colour);
    TextureHandle depth = depth_stencil;
    // Callers without a depth texture get one of the target's size for this run; a target of zero
    // width or height gets none.
    if (!depth && info.width && info.height) {
        temp_depth = device->create_texture(object_name(kVectorDepthName), kTextureDepthStencil, info.width, info.height, 1,
                                            1, 25, nullptr, kNoTexture, nullptr);
        depth = temp_depth;
    }
    // A depth passed in is cleared even when the colour is kept, so one drawing does not meet the
    // stencil left by the one before.
    if ((clear || depth_stencil) && depth) clear_pass(ctx, &scope, device, kNoTexture, depth, nullptr);
    if (!stream || !vg_view) return finish(false);

    VgView& view = *vg_view;
    VgContext& vg = *view.context;
    // The targets are bound for the whole run; a frame command binds them again with its canvas.
    view.target.colour = colour;
    view.target.depth_stencil = depth;
    view.target.has_viewport = viewport ? 1 : 0;
    if (viewport) view.target.viewport = *viewport;
    view.target.arena = &scope;
    VgBackend::cancel(vg.params.user_data);
    const float C = kDefaultLinearEnd;
    // The angle is in degrees; one too small to matter skips the turn and leaves the coordinates
    // exact.
    const bool rotate = std::fabs(angle) > kVectorEpsilon;
    const float ra = angle * kDegrees, rc = std::cos(ra), rs = std::sin(ra);
    // Tests the length of the scale, so (0, 0) counts as no scaling and draws at full size, while
    // (0, 1) does flatten x.
    const bool scaled = std::hypot(scale.x, scale.y) > kVectorEpsilon;
    // The pivot becomes a shift in stream coordinates: 0.5 gives none, 0.75 a quarter of
    // kMaxCoordinate.
    const float px = (pivot.x - 0.5f) * kMaxCoordinate, py = (pivot.y - 0.5f) * kMaxCoordinate;
    // Turns (x, y) about (C, C) by the angle of cosine c and sine s when the graphic rotates,
    // then scales it about C when it scales.
    auto turn_and_scale = [&](float& x, float& y, float c, float s) {
        if (rotate) {
            // Both differences are taken first because x is overwritten before y is worked out. At
            // 90 degrees (C + 10, C) becomes (C, C + 10), and a y scale of 2 then makes it (C, C +
            // 20).
            const float dx = x - C, dy = y - C;
            x = C + dx * c - dy * s;
            y = C + dx * s + dy * c;
        }
        if (scaled) {
            x = C + scale.x * (x - C);
            y = C + scale.y * (y - C);
        }
    };
    auto map_xy = [&](float x, float y) {
        turn_and_scale(x, y, rc, rs);
        // The shift is added last, so it is neither turned nor scaled.
        return VgPoint2{x + px, y + py};
    };
    auto map = [&](const uint8_t* p) { return map_xy(decode_coordinate(p), decode_coordinate(p + 2)); };
    // The view's angle is used as radians, unlike the graphic's angle, which is converted from
    // degrees.
    const float vc = std::cos(view.angle), vs = std::sin(view.angle);
    // Moves a point from the graphic's canvas to the square one: on a 200 by 100 canvas the side
    // is 200 and the centre (100, 50), which the starting view settings map to (100, 100). It
    // reads the side and centre set by the frame command, so that command must come before the
    // points.
    auto through_view = [&](VgPoint2 p) {
        const float x = view.scale * (p.x - view.canvas_centre[0]), y = view.scale * (p.y - view.canvas_centre[1]);
        const float side = static_cast<float>(view.canvas_side);
        return VgPoint2{x * vc - y * vs + view.offset[0] * side, x * vs + y * vc + view.offset[1] * side};
    };
    // Used for path points; the gradient and mask commands take map alone.
    auto path_point = [&](const uint8_t* p) { return through_view(map(p)); };
    auto colour_of = [&](const uint8_t* p, uint8_t out[4]) {
        std::memcpy(out, p, 4);
        out[3] = scaled_alpha(p[3], opacity);
    };

    const uint8_t* bytes = stream->bytes();
    // Takes the smaller count, so a used size above the block's capacity does not lead the loop
    // past its end.
    const uint32_t used = std::min(uint32_t{stream->used}, uint32_t{stream->capacity});
    uint32_t pos = 0;
    while (pos < used) {
        const uint8_t op = bytes[pos++];
        const uint32_t n = path_operand_length(op);
        // Leaves the loop, not just this command, so a cut-off stream ends in the flush at the
        // bottom with a false result.
        if (n > used - pos) break;  // operands past the stream are never read
        const uint8_t* a = bytes + pos;
        switch (op) {
        case kOpFrame: {
            const uint16_t w = read_be16(a), h = read_be16(a + 2);
            // The frame is begun as a square of the longer side; the true width and height live on
            // only in the centre below.
            view.canvas_side = std::max(w, h);
            view.target.colour = colour;
            view.target.depth_stencil = depth;
            view.target.has_viewport = viewport ? 1 : 0;
            if (viewport) view.target.viewport = *viewport;
            view.target.arena = &scope;
            // A ratio byte of 0 means 1.
            vg.begin_frame(static_cast<float>(view.canvas_side), static_cast<float>(view.canvas_side),
                           a[4] ? static_cast<float>(a[4]) : 1.0f);
            view.canvas_centre[0] = w * 0.5f;
            view.canvas_centre[1] = h * 0.5f;
            break;
        }
        case kOpEnd:
            vg.end_frame();
            // Bytes after the end command are ignored.
            return finish(true);
        case kOpBeginPath: vg.begin_path(); break;
        case kOpClosePath: vg.close_path(); break;
        case kOpQuadTo: {
            // The stream stores the end point before the control point, while the context wants it
            // last; the Bezier case reorders in the same way.
            const VgPoint2 e = path_point(a), c = path_point(a + 4);
            vg.quad_to(c.x, c.y, e.x, e.y);
            break;
        }
        case kOpLineTo: {
            const VgPoint2 e = path_point(a);
            vg.line_to(e.x, e.y);
            break;
        }
        case kOpSolidColour: vg.fill_colour_rgba(a[0], a[1], a[2], scaled_alpha(a[3], opacity)); break;
        case kOpFill: vg.fill(); break;
        case kOpMoveTo: {
            const VgPoint2 p = path_point(a);
            vg.move_to(p.x, p.y);
            break;
        }
        case kOpLinearDefault: {
            uint8_t c0[4], c1[4];
            colour_of(a, c0);
            colour_of(a + 4, c1);
            const VgPoint2 e = map(a + 8);
            // The start is the centre (C, C), which turning and scaling leave in place, so only
            // the pivot shift is added.
            vg.linear_gradient(C + px, C + py, e.x, e.y, c0, c1);
            break;
        }
        case kOpRadialDefault: {
            uint8_t c0[4], c1[4];
            colour_of(a, c0);
            colour_of(a + 4, c1);
            const VgPoint2 centre = map(a + 8);
            // The default radii: (0, C) turned about (C, C), scaled about C, moved by the pivot.
            float rx = 0.0f, ry = C;
            const float t = ra * kRadialAngleFactor;
            // Without turn, scale or shift the pair stays (0, C): an inner radius of 0 and an
            // outer one of C.
            turn_and_scale(rx, ry, rotate ? std::cos(t) : 1.0f, rotate ? std::sin(t) : 0.0f);
            vg.radial_gradient(centre.x, centre.y, rx + px, ry + py, c0, c1);
            break;
        }
        case kOpBezierTo: {
            const VgPoint2 e = path_point(a), c1 = path_point(a + 4), c2 = path_point(a + 8);
            vg.bezier_to(c1.x, c1.y, c2.x, c2.y, e.x, e.y);
            break;
        }
        case kOpSolidPath: vg.set_winding(1); break;
        case kOpHolePath: vg.set_winding(2); break;
        case kOpLinearGradient: {
            uint8_t c0[4], c1[4];
            colour_of(a, c0);
            colour_of(a + 4, c1);
            const VgPoint2 s = map(a + 8), e = map(a + 12);
            vg.linear_gradient(s.x, s.y, e.x, e.y, c0, c1);
            break;
        }
        case kOpRadialGradient: {
            uint8_t c0[4], c1[4];
            colour_of(a, c0);
            colour_of(a + 4, c1);
            const VgPoint2 centre = map(a + 8);
            // A radius is a length, so it is not turned or shifted. Only the y scale applies, and
            // the absolute value keeps a mirrored graphic's radius positive.
            const float outer = std::fabs(static_cast<float>(read_be16(a + 12)) * kRadiusScale * scale.y);
            // Stored as a share of the outer radius, so it already follows the scale through
            // `outer`.
            const float inner = std::fabs(static_cast<float>(read_be16(a + 14)) * kRadiusRatioScale) * outer;
            vg.radial_gradient(centre.x, centre.y, inner, outer, c0, c1);
            break;
        }
        case kOpFadeMask: {
            // The two alpha bytes come first, so the points start at byte 2; these alphas are
            // passed on without the opacity.
            const VgPoint2 s = map(a + 2), e = map(a + 6);
            vg.mask_gradient(s.x, s.y, e.x, e.y, a[0], a[1]);
            break;
        }
        default: break;
        }
        // Moves by the length from path_operand_length, not by what the case read, so commands
        // without a case are stepped over.
        pos += n;
    }
    // Ran out without the end command: what was recorded is still drawn.
    if (vg.params.backend_flush) vg.params.backend_flush(vg.params.user_data);
    // False although something may be visible: render_scene does not count such a stream as drawn.
    return finish(false);
}

void vector_shape_render_to_target(VectorShape& shape, ServiceRegistry* env, VectorRenderer* renderer) {
    if (!env || !renderer) return;
    RenderDevice* device = env->get<RenderDevice>(kVectorRenderDeviceName);
    TextureResourceTable* table = env->get<TextureResourceTable>(kVectorTextureTableName);
    // The renderer's own table serves when the registry has none.
    if (!table) table = renderer->owner;
    // The target is made once and stays with the shape, so later calls draw into the same texture.
    if (!shape.render_target && table) shape.render_target = table->create("vector shape", 128, 128, kTextureFormatColour);
    if (!shape.render_target || !device) return;
    GraphicData* data = shape_graphic(shape);
    if (!data) return;
    // With user graphics hidden the target is only cleared, so the shape's earlier image
    // disappears too.
    renderer->draw_shape(device, data, texture_resource_handle(shape.render_target), kNoTexture, g_hide_user_graphics != 0);
    GraphicData::release(data);
}
