#pragma once
// The team rows panel: up to three teams of the team database that concern the profile's
// player, one row each: a badge graphic, the display name, a headline from the team's most
// notable event and up to three labelled entries, one per match format.
#include <cstdint>
#include <vector>

#include "game/ai/team_player_database.h"
#include "ui/controls/ui_data_panel.h"

class BadgeRenderer;

class VectorScene;

struct UiRowsPanelEntry {
    uint8_t present;
    uint8_t highlight;
    NameHandle* label;
    NameHandle* value;
};

struct UiRowsPanelRow {
    NamedResourceHandle* graphic;
    NameHandle* display_name;
    NameHandle* headline;
    uint8_t headline_grade;
    UiRowsPanelEntry entries[3];
};

// A band of event values: the first band whose threshold is above a value names its headline.
struct RowHeadlineBand {
    float threshold;
    const char* key_a;
    const char* key_b;
};
extern const RowHeadlineBand kRowHeadlineBands[9];

constexpr int32_t kRowsPanelRows = 3;
constexpr float kRowsNameMargin = 45.0f;
constexpr uint8_t kRowsStatusFirst = 6, kRowsStatusSecond = 7;

// The candidate team ids of the panel's rows, in order, without repeats (before the three-row cut).
std::vector<int32_t> rows_panel_candidates(const TeamPlayerDatabase& db);

class UiRowsPanel : public UiDataPanel {
public:
    UiRowsPanel() = default;
    explicit UiRowsPanel(UiEnvironment* environment);
    ~UiRowsPanel() override;
    void dispose() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    // Rebuilds the rows; candidate ids without a team entry give no row.
    void populate(const TeamPlayerDatabase& db, VectorScene* scene);
    void clear_rows();

    NameHandle* caption = nullptr;
    // The badge renderer of the environment (its own entry: the vector renderer's is another type).
    BadgeRenderer* badges = nullptr;
    int32_t row_count = 0;
    int32_t row_capacity = kRowsPanelRows;
    UiRowsPanelRow rows[kRowsPanelRows] = {};
    float name_margin = kRowsNameMargin;

private:
    void fill_entry(UiRowsPanelRow& row, int32_t k, uint8_t quantity, uint8_t grade, float value);
};

extern LuaBoundClass g_ui_rows_panel_class;
