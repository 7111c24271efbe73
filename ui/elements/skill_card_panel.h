#pragma once
// The skill card: an image, a title, a name, a subtitle and one row per skill category of a
// player, each the sum of the player's skills that the category table selects, with an optional
// change marker on one category.
#include <cstdint>
#include <vector>

#include "game/ai/team_player_database.h"
#include "game/data/tags/byte_sheet.h"
#include "ui/elements/team_grid.h"

constexpr int32_t kSkillCategories = 7;
constexpr int32_t kSkillCategoryTableSize = sizeof(ByteSheet);
// The environment entry of the category table: a byte sheet. Row c of its first grid gates the
// 38 skills of category c, row c of its second grid the 17 extra skills (39 columns each, so the
// two sets of one category never reach into another's).
constexpr const char* kEnvSkillCategoryTable = kSkillCategoryTableName;
// The keys of the seven category labels.
extern const char* const kSkillCategoryLabelKeys[kSkillCategories];

struct SkillCardRow {
    NameHandle* label;
    int32_t value;
    int32_t change;  // 0 none, else 1 to 255
};

class UiSkillCardPanel : public UiNode {
public:
    UiSkillCardPanel() = default;
    explicit UiSkillCardPanel(UiEnvironment* environment);
    ~UiSkillCardPanel() override;

    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    // Optional parts are null (strings, player) or absent (has_category / has_change false). The
    // change keeps its low 8 bits. Category sums stay whole numbers.
    void populate(const char* title_text, const char* name_text, const char* subtitle_text, const char* image_name,
                  const PlayerEntry* player, bool has_category, int32_t category, bool has_change, int32_t change);

    BadgeRenderer* renderer = nullptr;
    NamedResourceService* resources = nullptr;
    NamedResourceHandle* image = nullptr;
    NameHandle* title = nullptr;
    NameHandle* name = nullptr;
    NameHandle* subtitle = nullptr;
    std::vector<SkillCardRow> rows;
    ByteSheet category_table{};

private:
    void clear();
};

extern LuaBoundClass g_ui_skill_card_panel_class;
extern LuaBoundClass g_player_entry_class;
