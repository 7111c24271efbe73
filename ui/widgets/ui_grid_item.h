#pragma once
// Grid cells: one tile of a grid view, held by value in the grid's block of sixteen. A cell owns
// its texts, flags and colours, a list of tweens and cell effects that animate its scale, alpha
// and highlight, up to two content panels drawn inside the tile and a panning background image;
// it paints itself into the grid's draw list in one of four layouts.
#include <cstdint>

#include "platform/text/tween.h"
#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"
#include "script/binding/script_bound_object.h"
#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_context.h"

class UiGridView;
class UiNode;
class UiPanelElement;
class PulseTween;

enum UiGridItemLayout : int32_t { kLayoutFrame = 0, kLayoutFrameAlt = 1, kLayoutCaption = 2, kLayoutPlain = 3 };
constexpr int32_t kGridItemContentDefault = 6;
constexpr int32_t kGridItemContentCount = 9;


// What the grid view hands to a cell's painting.
struct UiGridPaintInputs {
    UiTargetSize* target = nullptr;
    DrawList2D* list = nullptr;
    UiContext* context = nullptr;
    bool selected = false;
    float grid_y = 0.0f;
    float opacity = 1.0f;
    TextureResource* pan_texture = nullptr;
    bool pan_ready = true;
    float pan_opacity = 1.0f;
    float bar_pulse = 1.0f;
    float text_layout[4] = {12.0f, 4.0f, 0.68f, 10.0f};
    bool option_piece_a = false, option_bottom_strip = false, option_piece_b = false, option_piece_c = false,
         option_frame_bars = false;
    int32_t style_variant = 0;
};

// A cell's script value is cleared when the cell is destroyed (its grid drops it or goes away).
struct UiGridItem : ScriptBoundObject {
    UiGridItem();
    ~UiGridItem() override;
    UiGridItem(const UiGridItem&) = delete;
    UiGridItem& operator=(const UiGridItem&) = delete;

    // The tile rectangle in screen pixels: on the grid's lattice (a cell the grid does not hold
    // keeps the rectangle passed in), scaled about its centre.
    void rect(float& x, float& y, float& w, float& h) const;
    float world_alpha() const;
    // This cell is its grid's cursor cell (the first placed cell holding the cursor).
    bool contains_cursor() const;
    // Taking the cursor: pulse from 0.4 to 1.0, pulse_delayed from 0 after `in`.
    void start_pulse(float in, float hold);
    // Losing the cursor: highlight back to 1.0.
    void start_highlight(float duration);
    void start_pan_image(float texture_w, float texture_h, float speed, float cell_w, float cell_h, float spacing,
                         int32_t& random_state);
    // Setting the panel a slot holds keeps it.
    void set_content_panel(UiNode* panel);
    void set_overlay_panel(UiNode* panel);
    void release_panels();
    // Deletes every tween and effect, the pan tween, and releases both panels.
    void reset();
    // Takes ownership of the tween.
    void add_tween(UiTween* tween) { tweens.append(tween); }
    void update_rect();
    // The painting: false while something still has to load.
    bool draw(const UiGridPaintInputs& in);

    TweenList tweens;
    DynArray8 title_pages;     // NameHandle*, one reference each
    DynArray8 subtitle_pages;  // NameHandle*
    int32_t page_index = 0;
    int32_t page_count = 0;
    UiNode* content_panel = nullptr;  // one reference while present
    uint8_t has_content_panel = 0;
    UiNode* overlay_panel = nullptr;
    uint8_t has_overlay_panel = 0;
    UiGridView* grid = nullptr;
    NameHandle* lock_text;
    NameHandle* title;
    NameHandle* subtitle;
    NameHandle* top_caption;
    NameHandle* bottom_caption;
    NameHandle* corner_label;
    uint32_t colour_frame_selected = 0xFFFFFFFFu, colour_frame = 0xFFFFFFFFu;
    uint32_t colour_text_selected = 0xFFFFFFFFu, colour_text = 0xFFFFFFFFu;
    uint32_t row = 0xFFFFFFFFu, column = 0xFFFFFFFFu;
    uint32_t row_span = 0xFFFFFFFFu, column_span = 0xFFFFFFFFu;
    float rect_x = 0, rect_y = 0, rect_w = 0, rect_h = 0;
    float scale = 0.0f;
    float highlight = 1.0f;
    float pulse = 1.0f;
    float pulse_delayed = 1.0f;
    float lock_text_size = 1.0f;
    float spare_value = 0.3f;
    float alpha_factor = 1.0f;
    UiPanImage pan_image;
    int32_t content_kind = kGridItemContentDefault;
    int32_t layout = kLayoutFrame;
    uint8_t locked = 0;
    uint8_t unselectable = 0;
    uint8_t dim_unselected = 1;
    uint8_t subtitle_wrapped = 0;
    uint8_t shaped_background = 0;
    uint8_t show_pan_image = 1;
    uint8_t grid_focused = 0;
    uint8_t panel_below_texts = 1;
    uint8_t same_text_colour = 0;
    uint8_t hidden = 0;
    float dot_gap = 7.0f;
    float dot_scale = 1.25f;
    float caption_offset = 0.0f;
    float text_top = 7.0f;
    float dots_top = 10.0f;
    uint8_t fill_background = 0;
    uint8_t show_background = 1;
    uint8_t text_option = 0;
    uint8_t single_line = 1;
    uint8_t hide_lock_text = 1;
    uint8_t show_lock_icon = 1;
    uint8_t always_selected = 0;

private:
    void set_panel(UiNode*& slot, uint8_t& present, UiNode* panel);
    void drop_panel(UiNode*& slot, uint8_t& present);
};

// The cell's rectangle without the grid: the lattice rectangle of the position and span.
void ui_grid_lattice_rect(uint32_t row, uint32_t column, uint32_t row_span, uint32_t column_span, float cell_w,
                          float cell_h, float spacing, float origin_x, float origin_y, float& x, float& y, float& w,
                          float& h);

extern LuaBoundClass g_ui_grid_item_class;
extern LuaBoundClass g_ui_tween_array_class;
extern LuaBoundClass g_ui_grid_item_content_enum;
extern LuaBoundClass g_ui_grid_item_layout_enum;
