#pragma once
// The grid view of grid cells: up to sixteen cells by value on a lattice, a cursor cell that
// pulses, a shared pulse for the frame bars, a panning texture, focus. Only what the cells rely on
// is here: adding and selecting cells, the per-frame update, the painting order, focus changes,
// panning and page cycling.
#include <cstdint>

#include "ui/core/ui_node.h"
#include "ui/widgets/ui_grid_item.h"

class UiVariantSource;

class UiGridView : public UiNode {
public:
    static constexpr int32_t kMaxCells = 16;

    UiGridView() : bar_pulse_tween(&bar_pulse, 0.5f, 0.0f) {}
    explicit UiGridView(UiEnvironment* environment);
    ~UiGridView() override;

    // Null once sixteen cells exist.
    UiGridItem* add_cell();
    UiGridItem* find_cell(uint32_t row, uint32_t column);
    UiGridItem* cursor_cell();
    // Moves the cursor: the previous cell loses it, the new one pulses. True when it changed.
    bool select_cell(int32_t row, int32_t column, bool force);
    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    void set_focus(bool focused);
    void set_pan_texture(TextureResource* texture, float w, float h, float opacity, float speed);
    void start_pans();
    // Moves the cursor cell's page by delta with wrap-around and shows its texts.
    void cycle_page(int32_t delta);
    void set_subtitles_wrapped();
    UiGridPaintInputs paint_inputs(UiContext* context, bool selected);

    UiGridItem cells[kMaxCells];
    int32_t cell_count = 0;
    float cell_width = 570.0f, cell_height = 150.0f, spacing = 10.0f;
    int32_t cursor_row = -1, cursor_column = -1;
    float pulse_duration = 0.1f, pulse_hold = 0.1f, highlight_duration = 0.1f;
    float text_layout[4] = {12.0f, 4.0f, 0.68f, 10.0f};
    uint8_t option_piece_a = 0, option_bottom_strip = 0, option_piece_b = 0, option_piece_c = 0, option_frame_bars = 0;
    uint8_t all_selected = 0;
    // Optional cell settings copied into new cells: {value, present}.
    uint8_t single_line_setting[2] = {0, 0};
    uint8_t hide_lock_text_setting[2] = {0, 0};
    TextureResource* pan_texture = nullptr;  // not owned
    uint8_t pan_ready = 1;
    float pan_width = 0, pan_height = 0, pan_opacity = 1.0f, pan_speed = 0;
    float bar_pulse = 0.0f;
    PulseTween bar_pulse_tween;
    UiVariantSource* variant_source = nullptr;
    int32_t style_variant = 0;
    uint8_t focused = 0;
    // The script function called with each new cell (-1: none).
    int32_t new_cell_handler = -1;
    // Whether the last paint of the cursor cell was final.
    uint8_t drawn = 0;
};

extern LuaBoundClass g_ui_grid_view_class;
