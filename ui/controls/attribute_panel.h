#pragma once
// The attribute panel: one player attribute (an entry of the 74-entry skill table: its title,
// subtitle and description, and one line with an arrow for every rating its chosen level changes)
// above a player's seven aspect rows, each with its name, a bar and its value.
#include <cstdint>

#include "game/data/defs/skill_table.h"
#include "ui/widgets/ui_scroll_list.h"

struct PlayerEntry;

// The attribute records are the skill table's entries: the first byte says whether the record
// is shown, the next two index the title and subtitle names, the name is the record's code and
// the level rows are its modifiers.
using AttributeRecord = SkillDefinition;

namespace attribute_panel {
constexpr float kInset = 8.0f;
constexpr float kTitleWrap = 0.7f;
constexpr float kTitleSize = 1.2f;
constexpr float kSubtitleWrap = 0.3f;
constexpr float kSubtitleSize = 0.8f;
constexpr float kArrowSize = 32.0f;
constexpr float kArrowRight = 40.0f;
constexpr float kLineGap = 6.0f;
constexpr float kPad = 4.0f;
constexpr float kNameX = 12.0f;
constexpr float kTrackX = 6.0f;
constexpr float kTrackWidth = 0.35f;
constexpr float kCentre = 0.5f;
constexpr float kOverallOffset = -5.0f;
constexpr float kOverallMax = 99.0f;
constexpr float kFillScale = 0.01f;
constexpr Colour32 kTextColour{32, 32, 32, 255};
constexpr Colour32 kNoteColour{0xD5, 0xD5, 0x00, 0xFF};  // 0xFF00D5D5 as ARGB
constexpr int32_t kRowFont = 5;
constexpr int32_t kTitleFont = 16;
constexpr const char* kNodeName = "attr";
constexpr const char* kNoteKey = "ui_attribute_note";
constexpr const char* kTitleFormat = "%s_%s";         // code, title name
constexpr const char* kSubtitleFormat = "%s";         // subtitle or rating name
constexpr const char* kDescriptionFormat = "%s_%s_desc";  // code, title name
constexpr const char* kSampleText = "Ag";
constexpr int32_t kLevels = 5;
}  // namespace attribute_panel

// The arrow sprite of a modifier and whether it is mirrored (negative modifiers point down).
int32_t attribute_arrow_sprite(int32_t modifier, bool* mirrored);

struct AspectRow {
    NameHandle* label;
    NameHandle* value_text;
    float fill;
};

class UiAttributePanel : public UiScrollList {
public:
    UiAttributePanel();
    explicit UiAttributePanel(UiEnvironment* environment);
    ~UiAttributePanel() override;

    // Entry 0 for an index past the table; `level` must be 0 to 4 (the caller checks).
    void set_attribute(uint8_t index, int32_t level, bool note);
    void set_player(const PlayerEntry& player);
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    AttributeRecord attribute;
    int32_t level = 0;
    uint8_t name_style = 5;
    uint8_t name_flag_a = 1;
    uint8_t name_flag_b = 0;
    uint8_t show_note = 0;
    AspectRow rows[7] = {};
    int32_t row_count = 0;
    NameHandle* overall_text;

private:
    void init();
    void clear_rows();
};

extern LuaBoundClass g_ui_attribute_panel_class;
