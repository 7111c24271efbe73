#pragma once
// The stat rows panel: one page of rows at a time, each a label, a value right-aligned near the
// panel's right edge and an optional bar, on alternating row backgrounds. Panels that own one
// place its row backgrounds and call its draw with the rectangle they give it.
#include <cstdint>
#include <vector>

#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

class NamedResourceService;

constexpr int32_t kStatRowPages = 3;
constexpr float kStatRowHeight = 30.0f;
constexpr float kStatRowValueInset = 12.0f;
constexpr float kStatRowBarHeight = 4.0f;
constexpr int32_t kStatRowStyleEven = 87, kStatRowStyleOdd = 88;
constexpr int32_t kStatRowBoldFont = 32, kStatRowFont = 33;
constexpr float kStatRowNoClip = 1000.0f;

struct StatRow {
    NameHandle* label;  // each name holds a reference
    NameHandle* value;
    float bar_fraction;
    float second_bar;
    uint8_t bold;
    uint8_t no_background;
};

class UiStatRowsPanel : public UiNode {
public:
    UiStatRowsPanel() = default;
    explicit UiStatRowsPanel(UiEnvironment* environment) : UiNode(environment, 128, 1024) {}
    ~UiStatRowsPanel() override;

    // Mode 2, keeping the interface resource service the owner found in its environment.
    void apply_style(NamedResourceService* service);
    // Appends a copy of the row (its names referenced) to the current page.
    void add_row(const StatRow& row);
    const std::vector<StatRow>& rows() const { return pages[page]; }
    // Clears the list, clips it unless the mode is 1, draws the current page from (x, y) down and
    // flushes.
    void draw_rows(DrawBuffer* buffer, ScissorStack* scissor, UiContext* context, float x, float y, float width);

    std::vector<StatRow> pages[kStatRowPages];
    int32_t page = 0;
    float row_x = 0.0f, row_width = 0.0f;
    uint8_t no_bars = 0;
    float clip[4] = {kStatRowNoClip, kStatRowNoClip, kStatRowNoClip, kStatRowNoClip};
    int32_t mode = 1;
    NamedResourceService* resource_service = nullptr;
};
