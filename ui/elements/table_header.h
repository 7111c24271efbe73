#pragma once
// The table header: the caption row of a table frame, each caption shrunk when needed to fit its
// column (a share of the frame's table width) and aligned left, centred or right in it.
#include <cstdint>
#include <vector>

#include "ui/core/ui_table_frame.h"

constexpr float kCaptionBase = 1.0f;  // the captions' base size and alpha
constexpr float kCaptionHalf = 0.5f;
constexpr int32_t kCaptionFont = 1;

class UiTableHeader : public UiTableFrame {
public:
    UiTableHeader() = default;
    explicit UiTableHeader(UiEnvironment* environment) : UiTableFrame(environment, 256, 1024) {}
    ~UiTableHeader() override;

    void draw_captions(UiContext* context, UiTargetSize* target, float band_y) override;
    void clear_names();

    std::vector<NameHandle*> column_names;  // owned references
    std::vector<float> column_widths;
    std::vector<int32_t> column_aligns;
    Colour32 caption_colour = ui_colour_from_argb(kPanelColour);  // script member `text_colour`
};

extern LuaBoundClass g_ui_table_header_class;
