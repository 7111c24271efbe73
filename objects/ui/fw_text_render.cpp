/*
 * Turns the text elements of a tree into textured quads and hands them to the render bridge. A
 * walk over the tree looks up each glyph in an atlas the bridge keeps between frames, rasterizing
 * and packing it on first use, and records quads holding atlas coordinates. The atlas's changed
 * pixels are then uploaded, one vertex buffer and one index buffer are filled, and the draws are
 * issued. The upload has to follow the layout, because layout is what adds pixels. Resetting the
 * atlas invalidates quads already laid out, so the walk is then repeated.
 */
#include "objects/ui/fw_text_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "objects/ui/fw_image_source.h"
#include "objects/ui/icon_text.h"

// ---- atlas ----------------------------------------------------------------------------------------

FwType* FwGlyphAtlas::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwGlyphAtlas", fw_type_factory_class, fw_type_init_base_object);
}
static const FwTypeRegistration s_atlas_type([] { FwGlyphAtlas::type(); });

// A size of 0 or less becomes 1, which keeps the divisions by atlas size in the layout defined.
// The pixel buffer is sized from the corrected members, so they must stay declared before it.
FwGlyphAtlas::FwGlyphAtlas(int32_t w, int32_t h)
    : width(w > 0 ? w : 1), height(h > 0 ? h : 1), pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {}

// The quarter-unit size fills the low 20 bits beneath the code point. Larger sizes overlap it,
// which costs only collisions, since Key equality decides.
size_t FwGlyphAtlas::KeyHash::operator()(const Key& k) const {
    const uint64_t a = reinterpret_cast<uintptr_t>(k.face) * 0x9E3779B97F4A7C15ull;
    const uint64_t b = (static_cast<uint64_t>(k.code_point) << 20) ^ k.size;
    return static_cast<size_t>(a ^ (b * 0xC2B2AE3D27D4EB4Full));
}

// The result points into a map node, so it survives later insertions but not reset(). Null has two
// meanings: no ink, or no room, and only the latter sets `full`.
const FwGlyphAtlas::Glyph* FwGlyphAtlas::find(const FontFace* face, uint32_t code_point, float size, bool* full) {
    const Key key{face, code_point, size_key(size)};
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second.ink ? &it->second.glyph : nullptr;
    GlyphImage image;
    // Rasterizes at the key's size, not the caller's, so the image does not depend on who asked
    // first: 13.1 gives key 52 and is drawn at 13.0. The coverage length is checked because the
    // copy below reads width x height bytes.
    const bool ink = face->rasterize(code_point, static_cast<float>(key.size) / 4.0f, &image) && image.width > 0 &&
                     image.height > 0 && image.coverage.size() >= static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    // A glyph larger than the whole atlas is never drawn: it is kept as one without ink.
    if (!ink || image.width > width || image.height > height) {
        // Remembering the empty result spares rasterizing a space again at each use.
        glyphs_.emplace(key, Slot{{}, 0});
        return nullptr;
    }
    // Starts a new shelf when the glyph does not fit on the right: in a 64 wide atlas with the
    // shelf at 50, a glyph 20 wide would reach 70. The added 1 leaves an empty row between
    // shelves.
    if (shelf_x_ + image.width > width) {
        shelf_y_ += shelf_height_ + 1;
        shelf_x_ = 0;
        shelf_height_ = 0;
    }
    if (shelf_y_ + image.height > height) {
        *full = true;
        // No slot is stored for a glyph refused for room, so it is tried afresh after a reset.
        return nullptr;
    }
    const Glyph g{shelf_x_, shelf_y_, image.width, image.height, image.left, image.top};
    for (int32_t row = 0; row < g.height; ++row) {
        uint8_t* out = pixels.data() + (static_cast<size_t>(g.y + row) * static_cast<size_t>(width) + static_cast<size_t>(g.x)) * 4;
        const uint8_t* in = image.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(g.width);
        for (int32_t col = 0; col < g.width; ++col) std::memset(out + 4 * col, in[col], 4);
    }
    shelf_x_ += g.width + 1;
    shelf_height_ = std::max(shelf_height_, g.height);
    // An empty rectangle is replaced rather than united with the glyph's box, since a union with
    // its zeros would stretch the upload to the atlas origin.
    if (dirty_x1 <= dirty_x0) {
        dirty_x0 = g.x, dirty_y0 = g.y, dirty_x1 = g.x + g.width, dirty_y1 = g.y + g.height;
    } else {
        dirty_x0 = std::min(dirty_x0, g.x), dirty_y0 = std::min(dirty_y0, g.y);
        dirty_x1 = std::max(dirty_x1, g.x + g.width), dirty_y1 = std::max(dirty_y1, g.y + g.height);
    }
    ++glyph_count;
    return &glyphs_.emplace(key, Slot{g, 1}).first->second.glyph;
}

// Pointers from find() and texture coordinates taken before this call are stale afterwards. The
// texture object itself is kept, and the whole area is marked changed so the old glyphs are
// overwritten there too.
void FwGlyphAtlas::reset() {
    glyphs_.clear();
    std::fill(pixels.begin(), pixels.end(), uint8_t{0});
    shelf_x_ = shelf_y_ = shelf_height_ = 0;
    dirty_x0 = dirty_y0 = 0;
    dirty_x1 = width;
    dirty_y1 = height;
    glyph_count = 0;
    ++resets;
}

// When no texture can be made, the changed rectangle is left as it is, so a later call still sends
// those pixels.
FwNamedProxy* FwGlyphAtlas::upload(FwRenderBridge* bridge) {
    if (!texture && bridge) texture = FwPtr<FwNamedProxy>::adopt(bridge->create_texture("ui_glyph_atlas", width, height, 1, false));
    if (!texture) return nullptr;
    if (dirty_x1 > dirty_x0 && dirty_y1 > dirty_y0) {
        const int32_t w = dirty_x1 - dirty_x0, h = dirty_y1 - dirty_y0;
        // Atlas rows lie a full atlas width apart, so the rectangle is repacked without gaps: 10 x
        // 12 pixels become 480 bytes.
        std::vector<uint8_t> rect(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(rect.data() + static_cast<size_t>(row) * static_cast<size_t>(w) * 4,
                        pixels.data() + (static_cast<size_t>(dirty_y0 + row) * static_cast<size_t>(width) + static_cast<size_t>(dirty_x0)) * 4,
                        static_cast<size_t>(w) * 4);
        bridge->update_texture(texture.get(), dirty_x0, dirty_y0, w, h, rect.data());
        ++uploads;
    }
    dirty_x0 = dirty_y0 = dirty_x1 = dirty_y1 = 0;
    return texture.get();
}

FwGlyphAtlas* fw_glyph_atlas(FwRenderBridge* bridge) {
    if (!bridge) return nullptr;
    if (!bridge->glyph_atlas) bridge->glyph_atlas = FwPtr<FwObject>::adopt(fw_new<FwGlyphAtlas>(bridge->atlas_width, bridge->atlas_height));
    return fw_cast<FwGlyphAtlas>(bridge->glyph_atlas.get());
}

// ---- layout ---------------------------------------------------------------------------------------

namespace {

struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    uint32_t colour;
};
// The image is borrowed from the tree, which must keep it until the draws are issued.
struct IconQuad {
    float x, y, size;
    uint32_t colour;
    FwNamedProxy* image;
};

// Colour is premultiplied by its alpha, red in the lowest byte: opaque red at alpha 0.5 packs to
// 0x80000080.
uint32_t pack_colour(const FwColourValue& c, float alpha) {
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const float a = std::clamp(c.a, 0.0f, 1.0f) * alpha;
    return byte(c.r * a) | byte(c.g * a) << 8 | byte(c.b * a) << 16 | byte(a) << 24;
}

FwNamedProxy* icon_texture(FwObject* image) {
    if (auto* proxy = fw_cast<FwNamedProxy>(image)) return proxy;
    if (auto* source = fw_cast<FwImageSource>(image)) return source->proxy.get();
    return nullptr;
}

// Lays out the shown text elements of a tree into glyph and icon quads.
struct TextLayout {
    FwGlyphAtlas* atlas;
    std::vector<GlyphQuad> glyphs;
    std::vector<IconQuad> icons;
    uint32_t elements = 0;
    uint32_t dropped = 0;
    // Stays set for the rest of the pass once find() runs out of room; fw_draw_text_elements reads
    // it to decide on a second pass.
    bool full = false;

    // One line of text from the pen on; false when the text is not well-formed UTF-8.
    struct Pen {
        const FontFace* face;
        float size;
        float origin_x, origin_y;
        // Measured from origin_x, unrounded, and carried from one inline to the next, so a run
        // continues where the previous one ended.
        float x;
        int32_t line;
        float line_height, ascent;
        uint32_t colour;
    };

    void text(Pen& pen, const char* s, size_t n) {
        size_t i = 0;
        uint32_t cp;
        while (i < n && utf8_next(s, n, i, cp)) {
            if (cp == '\n') {
                pen.x = 0.0f;
                ++pen.line;
                continue;
            }
            const FwGlyphAtlas::Glyph* g = atlas->find(pen.face, cp, pen.size, &full);
            if (g) {
                // Rounding applies to the position, not to the pen, so errors do not add up:
                // advances of 6.5 put glyphs at 0, 7 and 13.
                const float gx = pen.origin_x + std::floor(pen.x + 0.5f) + static_cast<float>(g->left);
                // With origin 10, line height 15.6 and ascent 13, the second line's baseline is
                // 38.6, rounded to 39. Rounding before adding `top` keeps a line's glyphs on one
                // baseline.
                const float baseline = std::floor(pen.origin_y + static_cast<float>(pen.line) * pen.line_height + pen.ascent + 0.5f);
                const float gy = baseline + static_cast<float>(g->top);
                const float aw = static_cast<float>(atlas->width), ah = static_cast<float>(atlas->height);
                glyphs.push_back({gx, gy, gx + static_cast<float>(g->width), gy + static_cast<float>(g->height),
                                  static_cast<float>(g->x) / aw, static_cast<float>(g->y) / ah,
                                  static_cast<float>(g->x + g->width) / aw, static_cast<float>(g->y + g->height) / ah, pen.colour});
            } else if (full) {
                ++dropped;
            }
            // Advances for glyphs without ink and dropped ones too, so the positions of the rest
            // do not depend on the atlas.
            pen.x += pen.face->advance(cp, pen.size);
        }
    }

    void element(FwTextElement* t, float x, float y, float alpha) {
        const FontFace* face = fw_text_face(t->style.get(), fw_symbol_text(t->style_name));
        // Written as a negation so that a NaN size is refused as well.
        if (!face || !(t->font_size > 0.0f)) return;
        // All text is validated before anything is recorded, so one malformed run hides the whole
        // element instead of cutting it off midway.
        if (t->inlines.empty() && !utf8_is_valid(t->text.data(), t->text.size())) return;
        for (const FwInline& in : t->inlines)
            if (in.kind == FwInline::kRun && !utf8_is_valid(in.text.data(), in.text.size())) return;
        static const FwColourValue kBlack{0.0f, 0.0f, 0.0f, 1.0f};
        auto* brush = fw_cast<FwSolidBrush>(t->foreground.get());
        const uint32_t colour = pack_colour(brush ? brush->colour : kBlack, alpha);
        // Tests the packed byte, so an alpha that rounds to 0, such as 0.001, also skips the
        // element and leaves it uncounted.
        if (!(colour >> 24)) return;
        Pen pen{face, t->font_size, std::floor(x), std::floor(y), 0.0f, 0, face->line_height(t->font_size), face->ascent(t->font_size),
                colour};
        ++elements;
        if (t->inlines.empty()) return text(pen, t->text.data(), t->text.size());
        for (const FwInline& in : t->inlines) {
            if (in.kind == FwInline::kRun) {
                text(pen, in.text.data(), in.text.size());
                continue;
            }
            // An icon hangs from the top of its line, not from the baseline. Its white tint
            // carries only the opacity, so the foreground brush does not colour it.
            if (FwNamedProxy* image = icon_texture(in.image.get()))
                icons.push_back({pen.origin_x + std::floor(pen.x + 0.5f),
                                 pen.origin_y + static_cast<float>(pen.line) * pen.line_height, in.size,
                                 pack_colour(FwColourValue{1.0f, 1.0f, 1.0f, 1.0f}, alpha), image});
            // Space is reserved even when the inline yields no texture.
            pen.x += in.size;
        }
    }

    // Offsets add up and opacities multiply down the tree: 0.5 inside 0.5 draws at 0.25. A hidden
    // or fully transparent element ends the walk for its whole subtree. `e` must not be null.
    void walk(FwElement* e, float ox, float oy, float alpha) {
        auto* visual = fw_cast<FwVisual>(e);
        if (visual && visual->hidden) return;
        const float a = alpha * e->opacity;
        if (!(a > 0.0f)) return;
        const float x = ox + e->left, y = oy + e->top;
        if (auto* t = fw_cast<FwTextElement>(e)) element(t, x, y, a);
        for (uint32_t i = 0; i < e->child_count(); ++i)
            if (FwElement* c = e->child_at(i)) walk(c, x, y, a);
    }
};

// Writes 20 bytes: position, texture coordinates, then the packed colour. Copying bytes asks no
// alignment of the mapped memory.
void write_vertex(uint8_t* p, float x, float y, float u, float v, uint32_t colour) {
    const float f[4] = {x, y, u, v};
    std::memcpy(p, f, 16);
    std::memcpy(p + 16, &colour, 4);
}

}  // namespace

FwTextDrawStats fw_draw_text_elements(FwRenderBridge* bridge, FwElement* root, int32_t width, int32_t height,
                                      const FwRectGeometry* clip) {
    FwTextDrawStats stats;
    FwGlyphAtlas* atlas = fw_glyph_atlas(bridge);
    if (!atlas || !root) return stats;
    TextLayout layout{atlas, {}, {}};
    layout.walk(root, 0.0f, 0.0f, 1.0f);
    if (layout.full) {
        // The frame's glyphs did not fit beside the glyphs of earlier frames: start the atlas
        // again with this frame's alone.
        atlas->reset();
        // A fresh layout discards the first pass's quads, whose coordinates refer to the old
        // packing, and its counts. There is no third pass; what still finds no room is left out.
        layout = TextLayout{atlas, {}, {}};
        layout.walk(root, 0.0f, 0.0f, 1.0f);
    }
    stats.elements = layout.elements;
    stats.dropped = layout.dropped;
    // Without an atlas texture the glyph count becomes 0, yet icons still draw, as they bring
    // their own textures.
    FwNamedProxy* texture = atlas->upload(bridge);
    const uint32_t glyphs = texture ? static_cast<uint32_t>(layout.glyphs.size()) : 0;
    const auto icons = static_cast<uint32_t>(layout.icons.size());
    const uint32_t quads = glyphs + icons;
    if (!quads) return stats;

    // Glyph quads come first and icon quads after them, four vertices each; the draws below rely
    // on this order. If mapping fails, the stats keep elements and dropped but report nothing
    // drawn.
    auto* vertices = static_cast<uint8_t*>(bridge->map_vertices(quads * 4 * kFwVertexStride));
    if (!vertices) return stats;
    for (uint32_t q = 0; q < glyphs; ++q) {
        const GlyphQuad& g = layout.glyphs[q];
        uint8_t* p = vertices + q * 4 * kFwVertexStride;
        // Corners run top left, top right, bottom right, bottom left, the order the index pattern
        // expects.
        write_vertex(p, g.x0, g.y0, g.u0, g.v0, g.colour);
        write_vertex(p + kFwVertexStride, g.x1, g.y0, g.u1, g.v0, g.colour);
        write_vertex(p + 2 * kFwVertexStride, g.x1, g.y1, g.u1, g.v1, g.colour);
        write_vertex(p + 3 * kFwVertexStride, g.x0, g.y1, g.u0, g.v1, g.colour);
    }
    for (uint32_t q = 0; q < icons; ++q) {
        const IconQuad& c = layout.icons[q];
        uint8_t* p = vertices + (glyphs + q) * 4 * kFwVertexStride;
        write_vertex(p, c.x, c.y, 0, 0, c.colour);
        write_vertex(p + kFwVertexStride, c.x + c.size, c.y, 1, 0, c.colour);
        write_vertex(p + 2 * kFwVertexStride, c.x + c.size, c.y + c.size, 1, 1, c.colour);
        write_vertex(p + 3 * kFwVertexStride, c.x, c.y + c.size, 0, 1, c.colour);
    }
    bridge->unmap_vertices();
    // Indices restart in each draw's own vertex range (given by its vertex offset).
    const uint32_t per_draw = std::min(quads, kFwGlyphsPerDraw);
    // Holds indices for the largest draw only, since each draw reuses them from the start: 40000
    // quads still need just 16384 x 6 indices.
    auto* indices = static_cast<uint16_t*>(bridge->map_indices(per_draw * 6 * 2));
    if (!indices) return stats;
    for (uint32_t q = 0; q < per_draw; ++q) {
        // The last quad of a full draw starts at vertex 65532 and ends at 65535, the largest
        // 16-bit index.
        const auto b = static_cast<uint16_t>(4 * q);
        const uint16_t k[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                               b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
        std::memcpy(indices + 6 * q, k, sizeof(k));
    }
    bridge->unmap_indices();

    // Canvas units (y down) to clip space.
    const float cw = static_cast<float>(width > 0 ? width : 1), ch = static_cast<float>(height > 0 ? height : 1);
    float transform[16];
    pixel_to_clip_matrix(transform, cw, ch);
    // Built from the canvas size, the only input of the matrix: 1920 x 1080 gives 0x47800438.
    const uint32_t transform_key = (static_cast<uint32_t>(cw) << 16) ^ static_cast<uint32_t>(ch) ^ 0x40000000u;
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // A clip comes from a node's box, which a script sizes: its edges are held to the int range.
    if (clip)
        bridge->set_clip_rect(saturating_cast<int32_t>(clip->x), saturating_cast<int32_t>(ch - clip->y - clip->height),
                              saturating_cast<int32_t>(clip->width), saturating_cast<int32_t>(clip->height),
                              saturating_cast<int32_t>(ch));
    auto draw = [&](uint8_t program, FwNamedProxy* image, uint32_t first_quad, uint32_t count) {
        FwRenderBatch b{};
        b.program = program;
        b.flags = kFwBatchColourWrites | (1u << kFwBatchBlendShift);
        // A byte offset, which makes index 0 mean the first vertex of this draw's first quad.
        b.vertex_offset = first_quad * 4 * kFwVertexStride;
        b.first_index = 0;
        b.index_count = count * 6;
        b.textures[0] = {image, fw_sampler_key(1, 0, 0)};
        b.transform = transform;
        b.transform_key = transform_key;
        b.colour = kWhite;
        b.colour_key = 0xFFFFFFFFu;
        bridge->draw_batch(b);
        ++stats.batches;
    };
    // 40000 glyphs go out as draws of 16384, 16384 and 7232 quads.
    for (uint32_t first = 0; first < glyphs; first += kFwGlyphsPerDraw)
        draw(kFwProgramText, texture, first, std::min(kFwGlyphsPerDraw, glyphs - first));
    // Each icon takes a draw of its own because its texture may differ from the next one's. Coming
    // after the glyphs, icons land on top of text they overlap.
    for (uint32_t q = 0; q < icons; ++q) draw(kFwProgramTexture, layout.icons[q].image, glyphs + q, 1);
    // Lifts the clip so that it does not carry over to whatever the bridge draws next.
    if (clip) bridge->clear_scissor();
    stats.glyphs = glyphs;
    stats.icons = icons;
    return stats;
}
