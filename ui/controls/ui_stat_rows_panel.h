#pragma once
// The stat rows panel: a player's statistics as three pages of rows, each a label, a number
// right-aligned near the panel's right edge and between them a progress bar toward the next level
// of that statistic, on alternating row backgrounds. Panels that own one place its row
// backgrounds, pick the page and call its draw with the position and width they give it. The
// module also registers UiIntQuad (four integers read back from script handlers) and the
// UiStyleKinds table (kind number to style id).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text/tween.h"
#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

class NamedResourceHandle;
class TeamPlayerDatabase;

constexpr int32_t kStatRowPages = 3;
constexpr int32_t kStatRowStatistics = 39;  // statistic ids 0 to 38
constexpr int32_t kStatRowLevels = 15;
constexpr int32_t kStatRowTableSize = 27;
constexpr int32_t kStatRowValueBase = 263;   // values[263 + s] is the number shown for s
constexpr int32_t kStatRowRecordBase = 922;  // the statistics record's float for s
constexpr float kStatRowHeight = 30.0f;
constexpr float kStatRowMargin = 12.0f;
constexpr int32_t kStatRowStyleEven = 87, kStatRowStyleOdd = 88;
constexpr int32_t kStatRowTextStyle = 445, kStatRowBarStyle = 177;
constexpr int32_t kStatRowBoldFont = 32, kStatRowFont = 33;
constexpr float kStatRowNoClip = 1000.0f;
// The environment entry apply_style keeps.
constexpr const char* kStatRowStyleSourceName = "TextureService";

struct StatRow {
    NameHandle* label;  // each name holds a reference
    NameHandle* value;
    float bar_capped;
    float bar;  // the drawn fill, 0 to 1 of the track
    uint8_t bold;
    uint8_t no_background;
};

// Something an owner hands the panel to keep until it is disposed.
class StatRowsAttachment {
public:
    virtual ~StatRowsAttachment() = default;
};

// The statistic ids the panel shows, in order: 13 on page 0 (ids 0-12), 9 on page 1 (13-21) and
// 5 on page 2 (22-38).
extern const uint8_t kStatRowIds[kStatRowTableSize];
// The page of a statistic id: 0 up to 12, 1 up to 21, else 2.
constexpr int32_t stat_row_page(int32_t s) { return s <= 12 ? 0 : (s <= 21 ? 1 : 2); }
// The threshold of level k for statistic s (the value one more level needs).
float stat_row_threshold(int32_t level, int32_t s);
// The level a value reaches: the first k whose running threshold sum exceeds v, 15 past them all.
int32_t stat_row_level(float v, int32_t s);

// The statistics record a source answers: the player it describes and its floats (index 922 + s
// holds statistic s).
struct StatRowsRecord {
    static constexpr int32_t kFloats = kStatRowRecordBase + kStatRowStatistics;
    int32_t player_id = 0;
    float values[kFloats] = {};
};

class UiStatRowsPanel : public UiNode {
public:
    UiStatRowsPanel() { own_tweens.init(); }
    explicit UiStatRowsPanel(UiEnvironment* environment) : UiNode(environment, 128, 1024) { own_tweens.init(); }
    ~UiStatRowsPanel() override;

    void update(float dt) override;
    void dispose() override;

    // Mode 2 (clipped) for good; keeps the environment's style source entry (null when absent).
    void apply_style(UiEnvironment* environment);
    // Appends a copy of the row (its names referenced) to page 0.
    void add_row(const StatRow& row);
    // Fills the three pages from the record the source answers for `values` (`count` floats):
    // false, and no rows, when the record's player is not one of the source's players.
    bool build_from_stats(const TeamPlayerDatabase& source, const StatRowsRecord& record, const float* values,
                          size_t count);
    const std::vector<StatRow>& rows() const { return pages[page_index]; }
    // Clears the list, clips it unless the mode is 1, draws the current page from (x, y) down and
    // flushes. A page index outside 0 to 2 draws nothing.
    void draw_rows(DrawBuffer* buffer, ScissorStack* scissor, UiContext* context, float x, float y, float width);

    void* style_source = nullptr;
    NamedResourceHandle* image = nullptr;
    StatRowsAttachment* owned_object = nullptr;
    std::vector<StatRow> pages[kStatRowPages];
    TweenList own_tweens;  // the panel's own tweens, beside the node's
    int32_t page_index = 0;
    float clip_rect[4] = {kStatRowNoClip, kStatRowNoClip, kStatRowNoClip, kStatRowNoClip};
    int32_t mode = 1;
    float row_left = 0.0f, row_width = 0.0f;
    uint8_t hide_bars = 0;
};

// The style id of a kind for each of the five kind tables (a negative kind counts as 0; kinds
// past 2 give 497, no style).
int32_t ui_kind_style(int32_t table, int32_t kind);

// Four integers a script handler answers with.
struct UiIntQuad {
    int32_t value1, value2, value3, value4;
};
static_assert(sizeof(UiIntQuad) == 16);

extern LuaBoundClass g_ui_stat_rows_panel_class;
extern LuaBoundClass g_ui_int_quad_class;
