#pragma once
// Small panels over data-table records and plain texts: the record card (a record's picture and
// name), the trend arrow (an earlier and a current record's value byte compared), the record
// panel (picture, title, subtitle and one labelled value), the text-lines panel, the
// caption-bars panel and the profile panel (a frame, two picture boxes and four text lines).
#include <cstdint>
#include <vector>

#include "game/data/defs/data_table_item.h"
#include "ui/controls/ui_data_panel.h"
#include "ui/elements/column_record15.h"

// ---- record card
constexpr const char* kRecordCardPictureFormat = "ui/pictures/records/%s_portrait.dds";  // 35 characters
constexpr uint8_t kRecordCardDefaultKind = 4;

class UiRecordCardPanel : public UiDataPanel {
public:
    UiRecordCardPanel();
    explicit UiRecordCardPanel(UiEnvironment* environment);
    ~UiRecordCardPanel() override;
    void dispose() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    void show(const DataTableItem& record);

    NamedResourceHandle* picture = nullptr;
    NameHandle* name = nullptr;
    uint8_t number = 0;
    uint8_t kind = kRecordCardDefaultKind;
};

// ---- trend arrow
struct TrendMark {
    int32_t sprite;
    int32_t style;
    int32_t mode;  // the sprite's flip mode
};
// The mark of a current value b against an earlier value a.
TrendMark trend_mark(uint8_t a, uint8_t b);

class UiTrendArrowPanel : public UiDataPanel {
public:
    UiTrendArrowPanel() = default;
    explicit UiTrendArrowPanel(UiEnvironment* environment) : UiDataPanel(environment, UiPanelPainter::kNone) {}
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    // No earlier record counts as the value 0.
    void populate(const DataTableItem* earlier, const DataTableItem& current);

    std::vector<TrendMark> marks;
};

// ---- record panel
constexpr const char* kRecordPanelPictureFormat = "ui/pictures/items/%s.dds";
constexpr const char* kRecordPanelNoRecordKey = "record_none";
constexpr const char* kRecordPanelNumberFormat = "%u";
constexpr Colour32 kPanelBackground{0x18, 0x1C, 0x24, 0xE0};

struct RecordPanelRow {
    NameHandle* label;
    NameHandle* value;
};

class UiRecordPanel : public UiDataPanel {
public:
    UiRecordPanel();
    explicit UiRecordPanel(UiEnvironment* environment);
    ~UiRecordPanel() override;
    void dispose() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    // With a record: its name, picture, kind text and one row; without one: the fixed keyed title.
    void populate(const DataTableItem* record, bool right);
    void clear_rows();

    NamedResourceHandle* picture = nullptr;
    const DataTableItem* record = nullptr;
    bool right_aligned = false;
    NameHandle* title = nullptr;
    NameHandle* subtitle = nullptr;
    std::vector<RecordPanelRow> rows;
};

// ---- text-lines and caption-bars panels
class UiTextLinesPanel : public UiDataPanel {
public:
    UiTextLinesPanel();
    explicit UiTextLinesPanel(UiEnvironment* environment);
    ~UiTextLinesPanel() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;

    NameHandle* text = nullptr;
    int32_t value = 0;
};
constexpr float kTextLinesSize = 1.0f;
constexpr float kTextLinesInset = 10.0f;

constexpr const char* kCaptionBarsCaption = "FORM";
class UiCaptionBarsPanel : public UiDataPanel {
public:
    UiCaptionBarsPanel();
    explicit UiCaptionBarsPanel(UiEnvironment* environment);
    ~UiCaptionBarsPanel() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;

    NameHandle* text = nullptr;
};

// ---- profile panel
constexpr int32_t kProfileCodeCount = 54;
constexpr int32_t kProfileFrameSprite = 104;
constexpr int32_t kProfilePictureSprite = 559;

class UiProfilePanel : public UiDataPanel {
public:
    UiProfilePanel();
    explicit UiProfilePanel(UiEnvironment* environment);
    ~UiProfilePanel() override;
    void dispose() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    // The caption from the record: its own name text, else the name of its code below 54, else
    // left as it is.
    void set_record(const ColumnRecord15& record);

    const void* attached[2] = {};  // kept for scripts, never read
    NameHandle* first_name = nullptr;
    NameHandle* last_name = nullptr;
    NameHandle* line2 = nullptr;
    NameHandle* caption = nullptr;
    NameHandle* line4_a = nullptr;
    NameHandle* line4_b = nullptr;
    NamedResourceHandle* picture_left = nullptr;
    NamedResourceHandle* picture_right = nullptr;
    uint32_t frame_left = 0xFFFFFFFFu;
    uint32_t frame_right = 0xFFFFFFFFu;
};

extern LuaBoundClass g_ui_record_card_panel_class;
extern LuaBoundClass g_ui_trend_arrow_panel_class;
extern LuaBoundClass g_ui_record_panel_class;
extern LuaBoundClass g_ui_text_lines_panel_class;
extern LuaBoundClass g_ui_caption_bars_panel_class;
extern LuaBoundClass g_ui_profile_panel_class;
