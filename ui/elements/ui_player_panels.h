#pragma once
// Small panels about one player of the team database: the icon grid (the player's attribute
// icons in four columns and two rows), the detail rows (labelled facts and a rating icon), the
// random statistic (one statistic picked at random) and the rating bars (the overall rating and
// seven aspect bars).
#include <cstdint>
#include <vector>

#include "game/ai/team_player_database.h"
#include "ui/controls/ui_data_panel.h"

// The keys of the match-format labels 0 to 3 (each in two variants).
extern const char* const kFormatLabelKeys[4];

// ---- icon grid
constexpr int32_t kIconGridCells = 8;
constexpr const char* kIconGridCaptionKey = "perks";  // five characters
constexpr const char* kIconTextureFormat = "ui/icons/attributes/%s.dds";
constexpr int32_t kIconGridSkinPiece = 23;

class UiIconGridPanel : public UiDataPanel {
public:
    UiIconGridPanel();
    explicit UiIconGridPanel(UiEnvironment* environment);
    ~UiIconGridPanel() override;
    void dispose() override;
    // False unless every cell drew a ready icon (the eighth never does).
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    // The selected player's icons; a selected id without a player leaves the panel as it is.
    void populate(const TeamPlayerDatabase& db);
    void release_cells();

    NamedResourceHandle* cells[kIconGridCells] = {};
    NameHandle* caption = nullptr;
};

// ---- detail rows
struct DetailRow {
    NameHandle* label;
    NameHandle* value;  // the empty name for an icon row
    std::vector<int32_t> icons;
};
constexpr uint8_t kDetailRatingBands[5] = {90, 80, 70, 60, 50};
constexpr int32_t kDetailRatingSprite = 233;

// Whole years between a birth date and a date (0 when the birth year is not before the date's).
int32_t detail_age(uint16_t birth_year, uint8_t birth_month, uint8_t birth_day, uint16_t year, uint8_t month,
                   uint8_t day);
// The first band 0 to 4 whose threshold is not above the rating; 0 below every threshold.
int32_t detail_rating_band(uint8_t rating);

class UiDetailRowsPanel : public UiDataPanel {
public:
    UiDetailRowsPanel() = default;
    explicit UiDetailRowsPanel(UiEnvironment* environment) : UiDataPanel(environment, UiPanelPainter::kNone) {}
    ~UiDetailRowsPanel() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    // Appends the selected player's rows after those present; a selected id without a player
    // appends nothing.
    void populate(const TeamPlayerDatabase& db, bool numeric);

    std::vector<DetailRow> rows;

private:
    void append(const char* label_key, NameHandle* value, int32_t icon = -1);
};

// ---- random statistic
constexpr int32_t kRandomStatTries = 100;
extern const char* const kStatNameKeys[21];
constexpr const char* kStatMarkerTexts[2] = {"", "*"};
constexpr const char* kStatSeparator = "/";

class UiRandomStatPanel : public UiDataPanel {
public:
    UiRandomStatPanel();
    explicit UiRandomStatPanel(UiEnvironment* environment);
    ~UiRandomStatPanel() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    // Picks from the engine clock's seed; the profile's player without an entry changes nothing.
    void populate(const TeamPlayerDatabase& db);
    // Up to 100 tries from the seed: the try (1 to 100) that found a statistic, or 0 (texts kept)
    // when every try met an absent one.
    int32_t pick(const PlayerEntry& player, int32_t seed);

    NameHandle* caption = nullptr;
    NameHandle* value_text = nullptr;
};

// ---- rating bars
constexpr int32_t kRatingBars = 7;
constexpr int32_t kRatingBadgeSprite = 391;
constexpr float kRatingFillScale = 0.01f;

struct RatingBar {
    NameHandle* label;
    NameHandle* value_text;
    float fill;
};

class UiRatingBarsPanel : public UiDataPanel {
public:
    UiRatingBarsPanel();
    explicit UiRatingBarsPanel(UiEnvironment* environment);
    ~UiRatingBarsPanel() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    // The profile's player; without an entry nothing changes.
    void populate(const TeamPlayerDatabase& db);
    void fill_from(const PlayerEntry& player);
    void release_bars();

    NameHandle* overall_text = nullptr;
    int32_t bar_count = 0;
    int32_t bar_capacity = kRatingBars;
    RatingBar bars[kRatingBars] = {};
};

extern LuaBoundClass g_ui_icon_grid_panel_class;
extern LuaBoundClass g_ui_detail_rows_panel_class;
extern LuaBoundClass g_ui_random_stat_panel_class;
extern LuaBoundClass g_ui_rating_bars_panel_class;
