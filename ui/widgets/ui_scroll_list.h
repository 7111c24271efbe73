#pragma once
// The scrolling list: the abstract base of every interface list. It keeps one selected item out
// of items its subclass owns, a first visible row, a tweened scroll position and a fade level,
// draws the selection highlight with a pulsing accent, feeds an optional scroll bar and turns
// pointer events into selection reports. It knows its items only through virtual operations, and
// draws only when a subclass's draw routine calls it.
#include <cstdint>

#include "platform/text/ui_values.h"
#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_node.h"

class UiScrollBar;

// Seconds the highlight accent takes to rise (and to fall again).
constexpr float kHighlightPulseRise = 0.5f;
constexpr uint32_t kVariantColourSpareDefault = 0xFF808080u;

enum UiHighlightMode : int32_t { kHighlightPulse = 0, kHighlightSteady = 1, kHighlightHidden = 2 };

// A 32-bit colour word (red in the low byte) as the draw list's colour.
Colour32 ui_colour_of(uint32_t word);
// The style colour of an id; the none id (497) and ids outside the table read the no-colour value.
uint32_t ui_style_colour(const UiContext* context, int32_t id);
// Pushes the pointer report {hover, index, action} (a field is left out when `with_hover` is false).
void ui_push_pointer_report(lua_State* L, bool with_hover, int32_t index, bool action);

class UiScrollList : public UiNode {
public:
    UiScrollList();
    UiScrollList(UiEnvironment* environment, int32_t capacity, int32_t layer);

    // --- item operations the subclasses supply
    virtual int32_t item_count() { return 0; }
    virtual bool is_selectable(int32_t index) { return index >= 0 && index < item_count(); }
    virtual int32_t item_rows(int32_t index, bool selected) {
        (void)index;
        (void)selected;
        return 1;
    }
    // The height one item takes in its owner's layout; the list's own walks count rows instead.
    virtual float item_extent(int32_t index) {
        (void)index;
        return row_height;
    }
    virtual int32_t visible_row_count() { return visible_rows; }
    virtual bool select(int32_t index);
    virtual void on_item_selected(int32_t index) { (void)index; }
    virtual void on_item_deselected(int32_t index) { (void)index; }
    virtual int32_t item_at(float y);
    virtual bool wants_pointer_events() { return false; }
    virtual int32_t handle_pointer(lua_State* L, const PointerEventState* event, uint8_t* custom, int32_t index);

    void update(float dt) override;
    int32_t on_pointer(lua_State* L, const PointerEventState* event) override;

    // --- selection and scrolling
    int32_t selected_index() const { return selected; }
    bool move_selection(int32_t delta);
    void refresh_selection();
    bool scroll_pages(int32_t n);
    bool scroll_rows(int32_t n);
    void scroll_to_row(int32_t row);
    void set_centre_selection(bool on);
    void set_instant_scroll(bool on) { instant_scroll = on ? 1 : 0; }
    void stop_scrolling();
    void set_highlight_mode(int32_t mode);
    void set_marked(int32_t value);
    // The list keeps a reference of its own to the bar it drives (given back when another bar, or
    // none, is attached and when the list is destroyed), so a bar whose script value is collected
    // stays while the list calls it.
    void attach_scroll_bar(UiScrollBar* bar);
    ~UiScrollList() override;
    float content_height() const { return (row_spacing + row_height) * static_cast<float>(visible_rows); }
    // The y of item 0 for a view from `top` of `view_height`; runs the scroll and fade tweens.
    float update_scroll(float top, float view_height, float pitch);
    void sync_scrollbar(int32_t first_drawn);
    // The empty rows that fill a view from `top` to `bottom` below its items, the first at `y`:
    // only those the canvas can show are drawn (a view may be far taller than any screen, or
    // start far above it). Rows wholly above the canvas are passed over at once: `y` is the first
    // to draw and `passed` the parity of the rows passed (to add to the stripe index); a filler
    // loop draws while below `bottom`, at most `most` rows (a canvas's height of rows, or of
    // pixels for rows thinner than one) and while another pitch still moves its position.
    struct FillerRows {
        float y;
        int32_t passed;
        float bottom;
        int32_t most;
    };
    static FillerRows filler_rows(const UiContext* ctx, float y, float top, float bottom, float pitch);

    // --- the cached draw every derived list follows: begin_cached_draw answers true (and has
    // refreshed the accent and flushed) when the geometry is still valid, else the list rebuilds
    // and ends with end_cached_draw, which keeps the geometry only when every piece was final.
    bool begin_cached_draw(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer);
    void end_cached_draw(bool final_drawing, ScissorStack* scissor, DrawBuffer* buffer);

    // --- drawing pieces for the subclasses' draw routines
    // 1.0 in mode 0, 0.5 in mode 1, else 0.
    float highlight_factor() const;
    void draw_highlight(UiContext* ctx, float x, float y, float w, float h, float alpha, float rotation, int32_t state);
    void apply_highlight_alpha();
    int32_t fill_rect_centred(UiContext* ctx, float x, float y, float w, float h, float alpha, uint32_t colour);
    int32_t fill_white(UiContext* ctx, float x, float y, float w, float h, float alpha);
    int32_t fill_row_colour(UiContext* ctx, float x, float y, float w, float h, float alpha);
    int32_t fill_focus_rect(UiContext* ctx, float x, float y, float w, float h, float alpha);

    PulseTween pulse;
    Colour32 tint_colour{255, 255, 255, 255};
    UiScrollBar* scroll_bar = nullptr;  // a reference of the list's own
    int32_t highlight_mode = kHighlightPulse;
    int32_t accent_style = 107;
    int32_t alternate_style = 422;
    int32_t visible_rows = 10;
    float row_height = 24.0f;
    float secondary_size = -1.0f;
    float row_spacing = 0.0f;
    float spare_size = -1.0f;
    int32_t selected = -1;
    int32_t marked = -1;
    // What the last scroll layout was made for: -1 none yet, -2 forces a scroll tween.
    int32_t scroll_key = -1;
    float position = 0.0f;
    float animated_position = 0.0f;
    float scroll_duration = 1.0f;
    uint8_t scroll_easing = 2;
    int32_t first_visible = 0;
    float fade_level = 0.0f;
    float fade_duration = 1.0f;
    uint8_t fade_easing = 2;
    int32_t highlight_element = -1;
    float pulse_level = 0.0f;
    uint8_t custom_pointer = 0;
    uint8_t centre_selection = 1;
    uint8_t instant_scroll = 0;
    uint8_t option_a = 0;
    uint8_t option_b = 0;
    uint8_t wrap = 1;
    int32_t colour_variant = -1;
    int32_t colour_variant_copy = 3;
    uint32_t variant_colour_a = 0xFFFFFFFFu;
    uint32_t variant_colour_b = 0xFFFFFFFFu;
    uint32_t variant_colour_c = 0xFFFFFFFFu;
    uint32_t variant_colour_spare = kVariantColourSpareDefault;
    uint32_t variant_colour_d = 0xFFFFFFFFu;
    uint8_t use_custom_row_colour = 0;
    Colour32 custom_row_colour{255, 255, 255, 255};
    Colour32 custom_row_colour_b{255, 255, 255, 255};
    Colour32 stripe_colour_even{253, 253, 253, 255};
    Colour32 stripe_colour_odd{240, 240, 240, 255};
    float stripe_alpha = 1.0f;

private:
    // Rows the selected item takes (1 without a selection).
    int32_t selected_rows();
    int32_t max_first();
    void start_fade();
};

extern LuaBoundClass g_ui_scroll_list_class;
extern LuaBoundClass g_ui_highlight_mode_enum;
