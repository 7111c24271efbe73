#pragma once
// The interface context: the skin (atlas rectangles, style colours, inline-icon rectangles), the
// font table and the two skin textures, and the text, icon and sprite services every widget draws
// with. Scripts push the skin into it by name; the engine installs the atlas texture and the font
// list; nothing is drawn until both textures have loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/ui_values.h"
#include "ui/core/ui_skin_names.h"
#include "vector/draw_list_2d.h"

extern "C" {
#include <lua.h>
}

class NamedResourceHandle;
class NamedResourceService;
class TextRenderBatch;
struct TextBatchEntry;
struct UiEnvironment;

struct UiAtlasRect {
    float left, top, right, bottom;
};
static_assert(sizeof(UiAtlasRect) == 16);
constexpr UiAtlasRect kUiDefaultRect{0.0f, 0.0f, 1.0f, 1.0f};

constexpr uint32_t kUiStyleDefault = 0xFFFFFFFFu;
// The colour a variant's id 497 (no style) reads: transparent white.
constexpr uint32_t kUiNoStyleColour = 0x00FFFFFFu;
// Icon rectangles are pixel positions times this scale.
constexpr float kUiIconScale = 0.125f;
// Atlas pixels per unit of texture coordinate, for the frames' edge thickness.
constexpr float kUiAtlasPageSize = 1024.0f;
// The colour of skin pieces drawn without a caller's colour.
constexpr Colour32 kUiPieceColourA{255, 255, 255, 255};
constexpr Colour32 kUiPieceColourB{255, 255, 255, 255};
// Frame g's left and top offsets.
constexpr float kUiFrameGOffsetA = 2.0f, kUiFrameGOffsetB = 2.0f;

// Names under which the environment holds the context's services.
constexpr const char* kUiServiceName = "UiService";
constexpr const char* kUiTextureServiceName = "TextureService";
constexpr const char* kUiTextHostName = "TextHost";

struct UiFontSlot {
    std::string name;
    int32_t base_size = 0;
    TextBatchEntry* font = nullptr;  // the font's measuring entry; null once released
};

struct UiStyleVariant {
    int32_t variant = -1;
    int32_t colour_ids[5] = {kUiStyleCount, kUiStyleCount, kUiStyleCount, kUiStyleCount, kUiStyleCount};
    uint32_t colour(const struct UiContext& context, int32_t k) const;
};

// Selects the variant's five style ids (variants above 2 select none); nothing when unchanged.
void ui_select_style_variant(UiStyleVariant& variant, int32_t number);

// The pixel size of a render target (null: the 1920 x 1080 canvas).
struct UiTargetSize {
    int32_t width, height;
};

enum class TextWrapMode : int32_t { NoWrap = 0, Wrap = 1, KeepTail = 2, Truncate = 3 };

enum SpriteFlipMode : int32_t { kFlipNone = 0, kFlipMirrorX = 1, kFlipMirrorY = 2, kFlipMirrorXY = 3 };

struct UiSpriteDesc {
    Colour32 colour{255, 255, 255, 255};
    float pivot[2] = {0.5f, 0.5f};
    UiAtlasRect inline_rect = kUiDefaultRect;
    bool has_inline_rect = false;
    float x = 0, y = 0, width = 0, height = 0;
    float shape_param = 0;
    float alpha = 0;
    int32_t atlas_index = kUiAtlasCount;
    int32_t flip = 4;
    int32_t blend = 0;
    int32_t shape = 0;
};

// Icon codes: names compare equal ignoring ASCII case only; 58 when no name matches.
uint8_t ui_icon_index_by_name(const char* text);
// The icon of an input code (0 for codes the table does not list).
uint8_t ui_input_code_icon(uint8_t input_code);
// Exchanges the icons of input codes 56 and 57 while set (owned by the input system).
extern uint8_t g_input_icons_swapped;
constexpr float kUiIcon45Width = 128.0f;

int32_t ui_count_newlines(const char* text);
// The rectangle after a flip mode (modes outside 1-3 leave it unchanged).
UiAtlasRect ui_flip_rect(UiAtlasRect r, int32_t mode);

struct UiContext {
    UiContext();
    explicit UiContext(UiEnvironment* environment);
    virtual ~UiContext();
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;

    // The drawing gate nodes test; set by is_ready() once both textures have loaded (or by the
    // script member for contexts that draw without a skin).
    uint8_t ready = 0;

    uint32_t extra_style[kUiExtraStyleCount];
    UiAtlasRect atlas[kUiAtlasCount];
    uint32_t style[kUiStyleCount];
    UiAtlasRect icon_rects[kUiIconCount];
    std::vector<UiFontSlot> fonts;
    NamedResourceService* texture_service = nullptr;
    void* ui_service = nullptr;
    void* text_host = nullptr;
    NamedResourceHandle* icon_texture = nullptr;
    NamedResourceHandle* atlas_texture = nullptr;
    // The plain texture solid fills draw with (the interface service's; may be null).
    TextureResource* plain_texture = nullptr;
    TextRenderBatch* text_batch = nullptr;
    float canvas_width = 1920.0f, canvas_height = 1080.0f;
    float default_texel_width = 1.0f / 1920.0f, default_texel_height = 1.0f / 1080.0f;
    bool atlas_changed = false;
    // Calls given a font slot outside the table (they measure 0 and draw nothing).
    uint32_t bad_font_slots = 0;

    // --- resources
    // Reads the font list (count at +4, 68-byte records {name[64], int32 base size} from +8);
    // false, and no fonts, when the count runs past `size`.
    bool load_fonts(const uint8_t* list, size_t size);
    void release_resources();
    void set_icon_texture(const char* name);
    // Takes one reference the caller acquired.
    void install_atlas_texture(NamedResourceHandle* texture);
    bool is_ready();
    uint32_t* style_value_ptr(int32_t id) { return &style[id]; }
    void set_style_colour0(uint8_t r, uint8_t g, uint8_t b);
    void set_style_variant_ids(UiStyleVariant& variant, int32_t number) const;

    // --- skin tables (the table at `index` of L); a value that is not a number raises a script error
    void load_atlas(lua_State* L, int index, float width, float height);
    void load_style(lua_State* L, int index);
    void load_icon_rects(lua_State* L, int index);

    // --- icons
    void icon_metrics(float out[2], int32_t code) const;
    // The last element's index; -1 (nothing drawn) for a code above 57.
    int32_t draw_icon(DrawList2D* list, TextureResource* texture, int32_t code, float x, float y, float w, float h,
                      float alpha) const;
    int32_t draw_icon_anchored(float x0, float x_ratio, float ref_w, float y0, float y_ratio, float ref_h,
                               DrawList2D* list, float alpha, int32_t code, float scale) const;
    int32_t draw_input56_icon(DrawList2D* list, float x, float y, float w, float h, float alpha) const;

    // --- text
    float set_font_size(int32_t slot, float size_factor);
    float texel_width(const UiTargetSize* target) const;
    float texel_height(const UiTargetSize* target) const;
    float text_block_height(const char* text, int32_t slot, float size_factor);
    float measure_text(const char* text, int32_t slot, float size_factor);
    std::string wrap_text(const char* text, int32_t slot, float size_factor, int32_t mode, float width);
    void draw_text(const UiTargetSize* target, DrawList2D* list, const char* text, int32_t slot, float size_factor,
                   Colour32 colour, float x, float y, float alpha, const ScissorStack* scissor);

    // --- sprites
    UiAtlasRect atlas_rect(int32_t index) const { return atlas[index]; }
    int32_t fill_rect(DrawList2D* list, float x, float y, float w, float h, Colour32 colour, float alpha,
                      int32_t shape, float shape_param, float pivot_x, float pivot_y) const;
    int32_t draw_sprite_desc(DrawList2D* list, const UiSpriteDesc& desc) const;
    int32_t draw_sprite(DrawList2D* list, int32_t index, int32_t flip, float x, float y, float w, float h, float cut,
                        Colour32 colour, float alpha, int32_t blend) const;
    int32_t draw_sprite_ex(DrawList2D* list, int32_t index, int32_t flip, float x, float y, float w, float h,
                           float cut, Colour32 colour, float alpha, bool shaped, int32_t blend, float cut2,
                           int32_t shape) const;
    int32_t draw_edge_frame_a(DrawList2D* list, float x, float y, float w, float h, float c, float cut,
                              Colour32 colour, float alpha) const;

    // Skin pieces. The pixel size of atlas rectangle i is its UV span times the atlas page size.
    float piece_width(int32_t index) const { return (atlas[index].right - atlas[index].left) * kUiAtlasPageSize; }
    float piece_height(int32_t index) const { return (atlas[index].bottom - atlas[index].top) * kUiAtlasPageSize; }
    // Level strip: nothing at level 0 or below; rectangle 44 at level 1, 46 above, along the bottom.
    int32_t draw_list_item_piece_f(DrawList2D* list, float x, float y, float w, float h, int32_t level,
                                   float alpha) const;
    // Outer frame of eight pieces 622-629 around the box; corners and edges at most half its width.
    int32_t draw_list_item_piece_g(DrawList2D* list, float x, float y, float w, float h, float alpha) const;
    // Outer frame of corner 53 (top-left and, mirrored, bottom-right) and edges 55 and 56 around
    // the box, the edge thickness the height of 55; a size below 0 is drawn as 0.
    int32_t draw_list_item_piece_c(DrawList2D* list, float x, float y, float w, float h, float alpha) const;

    // Fitting: the scale that brings a text to a width (at least the minimum scale).
    float fit_text_scale(int32_t slot, float width, const char* text, float min_scale);
    // The text to show and (in *size) its size factor: the text at the largest size from `start`
    // down to `lower` narrower than the width, else the alternative text likewise down to
    // `alt_lower`, else the text (or alternative) cut to its tail at the lower bound.
    std::string fit_font_size(float* size, int32_t slot, float width, const char* text, const char* alternative,
                              float start, float lower, float alt_lower);
    int32_t draw_edge_frame_b(DrawList2D* list, float x, float y, float w, float h, float c, float cut,
                              Colour32 colour, float alpha) const;
    int32_t draw_edge_frame_c(DrawList2D* list, float x, float y, float w, float h, float c, float cut,
                              Colour32 colour, float alpha) const;

private:
    UiFontSlot* font_slot(int32_t slot);
    TextureResource* atlas_resource() const;
};

void ui_sprite_desc_copy(UiSpriteDesc* destination, const UiSpriteDesc& source);
