#pragma once
// The value panel: a label and a value on a skin panel, the label left-aligned and the value
// right-aligned on the same line; either one line in the larger font or a header band with a
// separator and rows in the smaller font, whose height reserves `item_count` rows.
#include <cstdint>
#include <vector>

#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

constexpr int32_t kValuePanelLineStyle = 20, kValuePanelRowStyle = 21;
constexpr int32_t kValuePanelLineFont = 16, kValuePanelRowFont = 5;
constexpr float kValuePanelSeparator = 2.0f;

class UiValuePanel : public UiNode {
public:
    UiValuePanel() = default;
    explicit UiValuePanel(UiEnvironment* environment) : UiNode(environment, 32, 256) {}
    ~UiValuePanel() override;

    // Replaces every row by this one (the panel holds at most one) and invalidates the node.
    void set_row(NameHandle* label, NameHandle* value);
    // The content height (the world scale is not applied).
    float height() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    std::vector<NameHandle*> labels;  // each holds a reference
    std::vector<NameHandle*> values;
    int32_t item_count = 0;
    float header_height = 28.0f;
    float row_height = 26.0f;
    float top_padding = 8.0f;
    float row_gap = 8.0f;
    float side_padding = 18.0f;

private:
    void clear_rows();
};

extern LuaBoundClass g_ui_value_panel_class;
