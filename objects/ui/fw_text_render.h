#pragma once
// The framework's text renderer: the text elements of a tree become glyph quads drawn through the
// render bridge. Each glyph is rasterized once by its face into the bridge's glyph atlas (a
// texture of the bridge's atlas size, packed in shelves with a pixel of space between glyphs) and
// drawn from there with the text program, the element's brush colour in its vertices.
//
// An element draws when it is shown (it and its ancestors not hidden, opacity above 0), has a
// face (its style's, else the face of its style name) and well-formed UTF-8 text, and its brush
// is not transparent; without a brush it draws black. Lines break at '\n'; a line's baseline is
// its top plus the face's ascent, lines follow at the face's line height, and the pen advances by
// the face's advances, as the text batch measures them. Inline content, when the element has
// some, is drawn in place of its text: runs as text, icons as their image over `size` x `size`.
//
// When the atlas has no room for a glyph of the frame, the atlas starts again empty and the frame
// is laid out once more; glyphs that still do not fit are dropped (counted).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "objects/ui/fw_render_bridge.h"
#include "objects/ui/fw_text_faces.h"
#include "script/binding/saturating_cast.h"

class FwRectGeometry;

class FwGlyphAtlas final : public FwObject {
public:
    FwGlyphAtlas(int32_t width, int32_t height);
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // A glyph's place in the atlas and its offset from the pen on the baseline.
    struct Glyph {
        int32_t x, y, width, height;
        int32_t left, top;
    };
    // Glyph sizes are kept in quarter units: one image serves every size that rounds alike. A size
    // past the key's range (far past any glyph a face rasterizes) takes the last key, and one below
    // 0 or NaN the key 0: neither has an image.
    static uint32_t size_key(float size) { return saturating_cast<uint32_t>(size * 4.0f + 0.5f); }
    // The glyph, rasterized and packed on first use; null for a glyph without ink. `full` is set
    // (and null answered) when the glyph has ink but no room is left.
    const Glyph* find(const FontFace* face, uint32_t code_point, float size, bool* full);
    // Forgets every glyph; the whole texture is sent again at the next upload.
    void reset();
    // Sends the changed rectangle of the pixels to the texture, made through the bridge on first
    // use (null when the bridge cannot make it).
    FwNamedProxy* upload(FwRenderBridge* bridge);

    int32_t width, height;
    // Premultiplied white: each of the four bytes of a pixel is the glyph's coverage.
    std::vector<uint8_t> pixels;
    FwPtr<FwNamedProxy> texture;
    uint32_t glyph_count = 0;
    uint32_t resets = 0;
    uint32_t uploads = 0;
    // The changed rectangle since the last upload (empty when x1 <= x0).
    int32_t dirty_x0 = 0, dirty_y0 = 0, dirty_x1 = 0, dirty_y1 = 0;

private:
    struct Key {
        const FontFace* face;
        uint32_t code_point;
        uint32_t size;
        bool operator==(const Key& o) const { return face == o.face && code_point == o.code_point && size == o.size; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Slot {
        Glyph glyph;
        uint8_t ink;
    };
    std::unordered_map<Key, Slot, KeyHash> glyphs_;
    int32_t shelf_x_ = 0, shelf_y_ = 0, shelf_height_ = 0;
};

// The bridge's glyph atlas, made at the bridge's atlas size on first use (the bridge keeps it).
FwGlyphAtlas* fw_glyph_atlas(FwRenderBridge* bridge);

struct FwTextDrawStats {
    uint32_t elements = 0;  // text elements that drew
    uint32_t glyphs = 0;    // glyph quads drawn
    uint32_t icons = 0;     // icon quads drawn
    uint32_t batches = 0;   // draws handed to the bridge
    uint32_t dropped = 0;   // glyphs the atlas had no room for
};

// Glyph quads per draw: the 16-bit indices of one draw reach 65536 vertices.
constexpr uint32_t kFwGlyphsPerDraw = 16384;

// Draws the text elements under `root` (positions in canvas units, the canvas `width` x `height`
// mapped onto the bridge's target), inside `clip` when one is given.
FwTextDrawStats fw_draw_text_elements(FwRenderBridge* bridge, FwElement* root, int32_t width, int32_t height,
                                      const FwRectGeometry* clip);
