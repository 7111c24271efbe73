#pragma once
// The statistics overview: a level bar across the top (the current level at its left end, the
// next at its right, a progress bar between them) and two columns of statistic rows under their
// headings, the right one ending with a verdict chosen by bands of a signed score.
#include <cstdint>

#include "ui/controls/ui_stat_rows_panel.h"
#include "ui/core/ui_node.h"

class NamedResourceHandle;

constexpr float kStatsColumnHeightRatio = 0.7f;
constexpr float kStatsColumnTopRatio = 0.3f;
constexpr float kLevelBarHeightRatio = 0.2f;
constexpr float kLevelBarTopRatio = 0.05f;
constexpr float kStatsHeightOffset = -4.0f;
constexpr float kStatsTopOffset = 4.0f;
constexpr float kLevelBarWidthRatio = 0.6f;
constexpr float kLevelBarTextBand = 40.0f;
constexpr float kLevelBarThickness = 12.0f;  // the shared text inset
constexpr uint32_t kLevelBarBackColour = 0xFF303030u;
constexpr float kStatsColumnGap = 100.0f;
constexpr float kStatsClipMargin = 10.0f;
constexpr float kLevelBarCentreOffset = 15.0f;
constexpr int32_t kLevelMax = 99;
constexpr int32_t kStatsHeadingFont = 13, kLevelTextFont = 16, kLevelBarFont = 33;
constexpr int32_t kLevelFillStyle = 469, kLevelTextStyle = 445;

// The statistics record the overview reads. Keys need no terminator within their 64 bytes.
struct StatsOverviewRecord {
    char second_section_key[64];
    char first_section_key[64];
    float ratio;
    int32_t count_a;
    int32_t score;
    int32_t unused;
    int32_t count_b;
    int32_t count_c;
    int32_t count_d;
    int32_t count_e;
    int32_t count_f;
    int32_t first_section_count;
    int32_t second_section_count;
    uint8_t valid;
};
static_assert(sizeof(StatsOverviewRecord) == 176);
static_assert(offsetof(StatsOverviewRecord, ratio) == 128 && offsetof(StatsOverviewRecord, score) == 136);
static_assert(offsetof(StatsOverviewRecord, second_section_count) == 168 && offsetof(StatsOverviewRecord, valid) == 172);

// The verdict band (1 best to 7 worst) of a score.
int32_t stats_verdict_band(int32_t score);

class UiLevelBar : public UiNode {
public:
    UiLevelBar() { own_tweens.init(); }
    UiLevelBar(UiEnvironment* environment, int32_t level, float remaining, float span);
    ~UiLevelBar() override;

    void update(float dt) override;
    void dispose() override;
    // Draws into the bar's own list over the rectangle the panel gives and flushes it.
    void draw_bar(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer, float x, float y, float w, float h);
    // The filled share: 1 - remaining / span, 0 for a span of 0 or less, never outside 0-1.
    float fill_fraction() const;

    TweenList own_tweens;
    NamedResourceHandle* texture = nullptr;
    int32_t level = 0;
    float remaining = 0.0f;
    float span = 0.0f;
    int32_t next_level = 1;
};

class UiStatsOverview : public UiNode {
public:
    UiStatsOverview() = default;
    explicit UiStatsOverview(UiEnvironment* environment) : UiNode(environment, 128, 1024) {}
    ~UiStatsOverview() override;

    void set_stats(UiEnvironment* environment, const StatsOverviewRecord& record);
    void set_level(UiEnvironment* environment, int32_t level, float remaining, float span);
    void set_column_layout(float left_x, float left_width, float right_x, float right_width);
    void dispose() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    UiLevelBar* level_bar = nullptr;  // children, each also held by a reference of the panel
    UiStatRowsPanel* left_column = nullptr;
    UiStatRowsPanel* right_column = nullptr;
    float left_row_x = 0.0f, left_row_width = 0.0f;
    float right_row_x = 0.0f, right_row_width = 0.0f;

private:
    UiStatRowsPanel* make_column(UiEnvironment* environment, float row_x, float row_width, float x);
};

extern LuaBoundClass g_ui_stats_overview_class;
