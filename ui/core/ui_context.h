#pragma once
// The interface context: the skin (atlas rectangles, style colours, inline-icon rectangles), the
// font table and the two skin textures, and the text, icon and sprite services every widget draws
// with. Scripts push the skin into it by name; the engine installs the atlas texture and the font
// list; nothing is drawn until both textures have loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/service_environment.h"
#include "platform/text/ui_values.h"
#include "ui/core/ui_skin_names.h"
#include "vector/draw_list_2d.h"

extern "C" {
#include <lua.h>
}

class NamedResourceHandle;
class NamedResourceService;
class TextRenderBatch;
class UiNode;
struct TextBatchEntry;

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
// The interface pixels an atlas UV span of 1 stands for in the widgets and the list-item bars (a
// sprite's natural size is its span times it).
constexpr float kAtlasPixelScale = 2048.0f;
// The colour of skin pieces drawn without a caller's colour.
constexpr Colour32 kUiPieceColourA{255, 255, 255, 255};
constexpr Colour32 kUiPieceColourB{255, 255, 255, 255};
// Frame g's left and top offsets.
constexpr float kUiFrameGOffsetA = 2.0f, kUiFrameGOffsetB = 2.0f;
// The space added beside inline icons, also the capped bar's padding around its fill.
constexpr float kUiIconPadding = 4.0f;
// The capped bar's default background and fill colours and the fill's inset.
constexpr Colour32 kUiBarBackground{40, 40, 40, 255};
constexpr Colour32 kUiBarFill{255, 255, 255, 255};
constexpr float kUiBarInset = 2.0f;
// Filled column b's fraction when the caller gives a negative one.
constexpr float kUiColumnDefaultFraction = 1.0f;
// List-item texts: the margins kept free beside the title and the secondary text, the smallest
// size a title is fitted down to, the title position factor of layout mode 7, the factor from
// the start size to the text inset, and the underline end's adjustment.
constexpr float kUiItemTitleMargin = 20.0f;
constexpr float kUiItemSecondaryMargin = 10.0f;
constexpr float kUiItemFitLowerBound = 0.5f;
constexpr float kUiItemMode7Factor = 0.5f;
constexpr float kUiItemInsetFactor = 10.0f;
constexpr float kUiItemUnderlineAdjust = 0.0f;
constexpr int32_t kUiItemTitleFont = 14;
constexpr int32_t kUiItemSecondaryFont = 16;

// Names under which the environment holds the context's services.
constexpr const char* kUiServiceName = "UiService";
// The texture service (looks up or creates textures by name), shared with every interface class.
constexpr const char* kEnvTextureService = "texture_service";
constexpr const char* kUiTextHostName = "TextHost";

struct UiFontSlot {
    std::string name;
    int32_t base_size = 0;
    TextBatchEntry* font = nullptr;  // the font's measuring entry; null once released
};

// The variant style table: colour variant v (0 to 2) takes, in each of the five columns, the
// column's first id plus v; any other variant takes none (kUiStyleCount).
constexpr int32_t kUiVariantColumnCount = 5;
constexpr int32_t kUiVariantCount = 3;
constexpr int32_t kUiVariantFirstIds[kUiVariantColumnCount] = {469, 472, 475, 478, 481};
// The style id of a column for variant v (callers count a negative variant as 0 first).
constexpr int32_t ui_variant_style_id(int32_t column, int32_t v) {
    return v >= 0 && v < kUiVariantCount ? kUiVariantFirstIds[column] + v : kUiStyleCount;
}

struct UiStyleVariant {
    int32_t variant = -1;
    int32_t colour_ids[kUiVariantColumnCount] = {kUiStyleCount, kUiStyleCount, kUiStyleCount, kUiStyleCount,
                                                 kUiStyleCount};
    uint32_t colour(const struct UiContext& context, int32_t k) const;
};

// Selects the variant's five style ids (variants above 2 select none); nothing when unchanged.
void ui_select_style_variant(UiStyleVariant& variant, int32_t number);

// The pixel size of a render target (null: the 1920 x 1080 canvas).
struct UiTargetSize {
    int32_t width, height;
};

enum class TextWrapMode : int32_t { NoWrap = 0, Wrap = 1, KeepTail = 2, Truncate = 3 };

// The most sizes a fit of a text to a width tries, stepping down from its start size: a start far
// above any font's size (or one where a float's step no longer moves it) ends the walk there.
constexpr int32_t kUiFitMaxSteps = 1000;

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

// The moving highlight: the phase and span of its UV window and the window's top and bottom.
struct UiHighlightSweep {
    float phase = 0, start = 0, end = 0, uv_top = 0, uv_bottom = 1;
};
// One white rectangle over the window; the element's index (-1 when the list cannot grow).
int32_t ui_draw_highlight_sweep(const UiHighlightSweep& sweep, DrawList2D* list, float x, float y, float alpha, float w,
                                float h, TextureResource* texture, float alpha_scale);

// The window of a panning image a list item or grid cell shows; pan_phase is written by the
// pan tween.
class PulseTween;
struct UiPanImage {
    PulseTween* tween = nullptr;  // owned
    float pan_phase = 0.0f;
    float pan_start = 0.0f;
    float pan_end = 0.0f;
    float pan_v0 = 0.0f;
    float pan_v1 = 0.0f;
};

// What the two lines of a list or grid item are drawn from (every field as the caller has it).
struct UiItemTextLines {
    const char* title = "";
    float title_size = 1;
    bool active = false;
    float x = 0, inset = 0, title_top = 0, alpha = 1;
    float secondary_height = 0;  // 0: no secondary line
    float title_line_height = 0, bottom_margin = 0, secondary_alpha = 1;
    const char* secondary = "";
    float secondary_size = 0;
    bool underline = false;
    float bar_scale = 1, underline_position = 1, item_width = 0;
    int32_t layout_mode = 0;
    float box_top = 0, box_height = 0, bar_fill = 1, bar_alpha = 1;
    int32_t variant = 0;
};

// A list item's texts before fitting: the title (replaced by its fitted form) and the secondary
// text (wrapped once in place for layout modes other than 1, `wrapped` then set).
struct UiItemTexts {
    std::string* title = nullptr;
    std::string* secondary = nullptr;  // null: the item has no secondary text
    bool* wrapped = nullptr;
    bool active = false;
    float x = 0, box_top = 0, alpha = 1, item_width = 0, box_height = 0;
    int32_t layout_mode = 0;
    float secondary_width = 0, bottom_margin = 0, gap = 0, underline_position = 1, start_size = 1;
    float secondary_anchor = 1, secondary_alpha = 1, bar_fill = 1;
    bool underline = false;
    float title_offset = 0;
    int32_t variant = 0;
};
// The rectangle after a flip mode (modes outside 1-3 leave it unchanged).
UiAtlasRect ui_flip_rect(UiAtlasRect r, int32_t mode);

// The engine's interface service as a context sees it: a context made in an environment that
// holds one is given the engine's font list (and loads its fonts) and the skin's atlas texture.
struct UiContext;
class UiService {
public:
    virtual ~UiService() = default;
    virtual void install(UiContext& context) = 0;
};

struct UiContext {
    UiContext();
    explicit UiContext(UiEnvironment* environment);
    virtual ~UiContext();
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;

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
    // Calls given a font slot outside the table (they measure 0 and draw nothing); each such slot
    // is reported once for each widget that draws in it (the texts reported so far).
    uint32_t bad_font_slots = 0;
    std::vector<std::string> reported_font_slots;
    // Set once the context has said what kept a draw from happening (report_not_ready).
    bool unready_reported = false;
    // The nodes made under the context (their `context`), linked through the nodes: a node keeps
    // the context it draws with, and a context destroyed all the same (the engine's own at the
    // interface's shutdown, any at the state's close) leaves none of them pointing at it.
    UiNode* first_node = nullptr;
    // A context a script made (its script value owns it) is kept while nodes point at it: the
    // registry reference to its value (-1 none).
    bool script_made = false;
    int node_pin_ref = -1;

    // --- resources
    // Reads the font list (count at +4, 68-byte records {name[64], int32 base size} from +8);
    // false, and no fonts, when the count runs past `size`.
    bool load_fonts(const uint8_t* list, size_t size);
    void release_resources();
    void set_icon_texture(const char* name);
    // Takes one reference the caller acquired.
    void install_atlas_texture(NamedResourceHandle* texture);
    // Both skin textures are there and report loaded; asked afresh at every draw, so a context
    // whose textures are released or not yet loaded draws nothing.
    bool is_ready() const;
    // Called by a draw that is skipped because the context is not ready: the first such call says
    // which skin texture is missing or not loaded (the icon texture is the script's to set), later
    // ones say nothing.
    void report_not_ready();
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
    int32_t draw_sprite_va(DrawList2D* list, int32_t index, int32_t flip, float x, float y, float w, float h,
                           float cut, Colour32 colour, float alpha, bool shaped, int32_t blend, float cut2) const;
    // A rectangle rotated by the angle (degrees) about the pivot, blend 0.
    int32_t draw_sprite_flipped(DrawList2D* list, int32_t index, int32_t flip, float x, float y, float w, float h,
                                Colour32 colour, float alpha, float angle, float pivot_x, float pivot_y) const;
    // An atlas-texture rectangle with the given UV rectangle, rotated about its centre.
    int32_t draw_font_quad(DrawList2D* list, const UiAtlasRect& uv, float x, float y, float w, float h, float angle,
                           Colour32 colour, float alpha) const;
    // The sprite over the part of a w x h ring centred on (cx, cy) from start to end (degrees).
    int32_t draw_sprite_arc(DrawList2D* list, int32_t index, float cx, float cy, float w, float h, float start,
                            float end, Colour32 colour, float alpha) const;
    int32_t draw_icon_atlas(DrawList2D* list, int32_t code, float x, float y, float w, float h, float alpha) const;
    // Draws a copy of the description (the inline rectangle only when it has one).
    int32_t draw_sprite_desc_copy(DrawList2D* list, const UiSpriteDesc& desc) const;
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
    // the box, the edge thickness the height of 55; a size below 0 is drawn as 1.
    int32_t draw_list_item_piece_c(DrawList2D* list, float x, float y, float w, float h, float alpha) const;
    // Inner frame of corner 34 and edges 37 and 38 inside the box, its bottom-right corner square.
    int32_t draw_list_item_piece_a(DrawList2D* list, float x, float y, float alpha, float w, float h) const;
    // Filled column: body 14 topped by end 13 down to the fraction of the height (a negative
    // fraction takes the default).
    int32_t draw_list_item_piece_b(DrawList2D* list, float x, float y, float alpha, float w, float h,
                                   float fraction) const;
    // Outer frame of corners 21 and edges 22 and 23 around the box, in the caller's colour.
    int32_t draw_list_item_piece_d(DrawList2D* list, float x, float y, float alpha, float w, float h,
                                   Colour32 colour) const;
    // A left cap, a stretched middle and a right cap across the box, the caps at their sprite width
    // (at most half the box each); the last element's index.
    int32_t draw_three_part_bar(DrawList2D* list, float x, float y, float w, float h, Colour32 colour, float alpha,
                                int32_t left, int32_t middle, int32_t right) const;
    // The panning image: one white quad of the texture over the box showing the record's window
    // (its left edge start + (end - start) x phase, its width 1 - end + start, v0 to v1), at
    // alpha x factor; the element's index.
    int32_t draw_list_item_highlight(const UiPanImage& pan, DrawList2D* list, float x, float y, float alpha, float w,
                                     float h, TextureResource* texture, float factor) const;
    // Outer frame around the box from a corner authored for the bottom left and two edges.
    int32_t draw_sprite_frame(DrawList2D* list, float x, float y, float w, float h, Colour32 colour, float alpha,
                              int32_t corner, int32_t vertical, int32_t horizontal) const;
    int32_t draw_frame_set_a(DrawList2D* list, float x, float y, float alpha, float w, float h, Colour32 colour) const;
    int32_t draw_frame_set_b(DrawList2D* list, float x, float y, float alpha, float w, float h, Colour32 colour) const;
    // Four solid bars of thickness t just inside the box.
    int32_t draw_rect_outline(DrawList2D* list, float x, float y, float alpha, float w, float h, float t,
                              Colour32 colour) const;
    // A progress bar sized by rectangle 114 (or the overrides above 0), its fill a fraction of
    // the width, with optional caps of rectangle 5; style ids above 0 replace the default colours.
    int32_t draw_capped_bar(DrawList2D* list, float x, float y, float width, float height, float alpha, float fraction,
                            int32_t background_id, int32_t fill_id, bool caps, float left_offset,
                            float right_offset) const;
    // The title, secondary line and underline bar of an item.
    void draw_list_item_text_lines(const UiTargetSize* target, DrawList2D* list, const UiItemTextLines& item);
    // Fits the title and lays both texts out in the item box, then draws them as above.
    void draw_list_item_texts(const UiTargetSize* target, DrawList2D* list, const UiItemTexts& item);

    // Fitting: the scale that brings a text to a width (at least the minimum scale).
    float fit_text_scale(int32_t slot, float width, const char* text, float min_scale);
    // The text to show and (in *size) its size factor: the text at the largest size from `start`
    // down to `lower` narrower than the width, else the alternative text likewise down to
    // `alt_lower`, else the text (or alternative) cut to its tail at the lower bound.
    std::string fit_font_size(float* size, int32_t slot, float width, const char* text, const char* alternative,
                              float start, float lower, float alt_lower);
    // The first size of the descent start, start + step, ... (a running float sum, while at least
    // `lower`, at most kUiFitMaxSteps sizes) at which the text measures below the width; false
    // when none does. Widths grow with the size, so the sizes are bisected: about log2 of the
    // step count measures, with the answer of a measure at every size.
    bool first_fitting_size(const char* text, int32_t slot, float width, float start, float lower, float step,
                            float* size);
    int32_t draw_edge_frame_b(DrawList2D* list, float x, float y, float w, float h, float c, float cut,
                              Colour32 colour, float alpha) const;
    int32_t draw_edge_frame_c(DrawList2D* list, float x, float y, float w, float h, float c, float cut,
                              Colour32 colour, float alpha) const;

private:
    UiFontSlot* font_slot(int32_t slot);
    TextureResource* atlas_resource() const;
};

// Two copies of a sprite description. Both copy every field; they differ when the source has no
// inline rectangle. The script class's assignment keeps the destination's own rectangle (and its
// flag) then:
void ui_sprite_desc_copy(UiSpriteDesc* destination, const UiSpriteDesc& source);
// while the copy that drawing and the widgets make gives the destination the default rectangle.
struct OptionalBlock16 {
    static UiSpriteDesc* copy(UiSpriteDesc* destination, const UiSpriteDesc& source);
};

struct LuaStackRef;
// Keeps a registry reference to the extra-style sub-table of the table: when the table has one,
// the slot's old reference (not LUA_NOREF) is released and replaced; otherwise the slot stays.
// The stack is left as it was.
void ui_style_subtable_ref(const LuaStackRef& table, int* slot);
