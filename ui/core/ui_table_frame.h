#pragma once
// The table frame: a node that frames a table, with the band colours, the frame's layout values
// and the header band; subclasses draw the captions of the header band. The frame keeps the
// values of its whole layout; the header reads the table width, the band height and the left
// edge of the first column.
#include <cstdint>

#include "ui/core/ui_node.h"

// ARGB colours of the frame.
constexpr uint32_t kPanelColour = 0xFF303030u;
constexpr uint32_t kFrameBandColourA = 0xFFE2E6E5u;
constexpr uint32_t kFrameBandColourB = 0xFFEFF2F3u;
constexpr uint32_t kFrameLineColour = 0xFFA9ABABu;

// An ARGB word as the draw list's colour.
Colour32 ui_colour_from_argb(uint32_t argb);

class UiTableFrame : public UiNode {
public:
    UiTableFrame();
    UiTableFrame(UiEnvironment* environment, int32_t capacity, int32_t layer);
    ~UiTableFrame() override;

    // Paints the header band and calls draw_captions with its top.
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    virtual void draw_captions(UiContext* context, UiTargetSize* target, float band_y) {
        (void)context;
        (void)target;
        (void)band_y;
    }

    uint64_t words[6] = {};
    NameHandle* frame_name;
    float frame_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t frame_index = -1;
    uint32_t band_colour_a = kFrameBandColourA;
    uint32_t band_colour_b = kFrameBandColourB;
    uint32_t text_colour = kPanelColour;
    uint32_t line_colour = kFrameLineColour;
    int32_t frame_mode_index = -1;
    int32_t frame_mode = 3;
    int32_t index_a = -1, index_b = -1;
    float frame_left = 100.0f;
    float frame_value_2 = 250.0f;
    float table_width = 1732.0f;
    float frame_value_4 = 827.0f;
    float frame_value_5 = 50.0f;
    float header_height = 40.0f;
    float frame_value_7 = 35.0f;
    float frame_value_8 = 84.0f;
    float frame_value_9 = 702.0f;
    float frame_value_10 = 40.0f;
    float frame_value_11 = 250.0f;
    float frame_value_12 = 300.0f;
    float header_left = 135.0f;
    float frame_value_14 = 1027.0f;
};

extern LuaBoundClass g_ui_table_frame_class;
