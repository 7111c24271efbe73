#pragma once
// A small list of three rating rows (label and right-aligned number) beside one overall rating
// drawn large on a sprite inside a ring that shows the overall rating's fractional part, with a
// caption. The values come from a player record or a script table; until revealed the panel
// shows placeholders in place of the numbers.
#include <cstdint>

#include "ui/widgets/ui_scroll_list.h"

struct PlayerRecord;
class NamedResourceHandle;

constexpr float kRatingPanelRowHeight = 38.0f;
// The panel is laid out as one item as tall as its three rating rows.
constexpr float kRatingRowExtent = 3.0f;
constexpr const char* kRatingPanelNodeName = "RTNG";
constexpr const char* kRatingPanelResource = "ui_rating_panel";
constexpr float kRatingFractionScale = 100.0f;
constexpr int32_t kRatingPanelSprite = 379;
constexpr int32_t kRatingPanelRingSprite = 406;
constexpr int32_t kRatingPanelFont = 3;
constexpr int32_t kRatingPanelOverallFont = 14;
constexpr float kRatingBoxFactor = 2.0f;
constexpr float kRatingSpriteFactor = 1.0f;
constexpr float kRatingColumnGap = 10.0f;
constexpr float kRatingCaptionGap = 10.0f;
constexpr float kRatingValueGap = 8.0f;
constexpr float kRatingRingFactor = 1.1f;
constexpr float kRatingRingOffset = 2.0f;
constexpr float kRatingSweepFactor = -3.6f;
constexpr float kRatingSweepNegative = 1.0f;
constexpr uint32_t kRatingTextColour = 0xFFFFFFFFu;
// The keyed texts and the table fields.
constexpr const char* kRatingCaptionKey = "ui_rating_overall";
constexpr const char* kRatingRowKeys[3] = {"ui_rating_batting", "ui_rating_bowling", "ui_rating_fielding"};
constexpr const char* kRatingRowSuffixKey = "ui_rating_suffix";
constexpr const char* kRatingRowFormat = "%s%s";
constexpr const char* kRatingPlaceholder = "--";
constexpr const char* kRatingHiddenKey = "ui_rating_hidden";
constexpr const char* kRatingTableFields[4] = {"batting", "bowling", "fielding", "overall"};

class UiRatingPanel : public UiScrollList {
public:
    UiRatingPanel() = default;
    explicit UiRatingPanel(UiEnvironment* environment);
    ~UiRatingPanel() override;

    // The three row ratings and the overall rating with its fraction from the player's skills.
    void set_from_record(const PlayerRecord& record);
    // The overall rating and its fraction from a weighted sum already clamped to the rating range.
    void set_overall(float value);
    // Reads the four fields of the table at `index`: nil keeps a value, a non-number raises.
    void set_from_table(lua_State* L, int index);
    void dispose() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    float item_extent(int32_t) override { return row_height * kRatingRowExtent; }

    int32_t rating[3] = {0, 0, 0};
    float text_scale = 1.0f;
    int32_t overall = 0;
    int32_t overall_fraction = 0;
    uint8_t revealed = 1;
    NamedResourceHandle* resource = nullptr;
    // The ring's sweep of the last rebuild, for callers and tests.
    float drawn_sweep = 0.0f;
};

// The ring's sweep for a fraction (times the fraction scale).
float ui_rating_sweep(int32_t fraction);

extern LuaBoundClass g_ui_rating_panel_class;
