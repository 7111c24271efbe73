#pragma once
// The item card: an item of the game's data tables as a card with its image, the kind as title,
// the item's name, its status line and one labelled row with the item's value.
#include <cstdint>
#include <vector>

#include "game/data/defs/data_table_item.h"
#include "ui/elements/team_grid.h"

constexpr int32_t kItemStatuses = 3;
extern const char* const kItemStatusKeys[kItemStatuses];

struct ItemCardRow {
    NameHandle* label;
    NameHandle* second;  // always the empty name
    NameHandle* value;
};

class UiItemCardPanel : public UiNode {
public:
    UiItemCardPanel() = default;
    explicit UiItemCardPanel(UiEnvironment* environment);
    ~UiItemCardPanel() override;

    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    // Empties the card; with an item, shows it (the image from the resource service under
    // `image_name`, the title from the kind 0 to 3). Without an item the card stays empty.
    void populate(int32_t kind, const char* image_name, const DataTableItem* item);

    BadgeRenderer* renderer = nullptr;
    NamedResourceService* resources = nullptr;
    NamedResourceHandle* image = nullptr;
    NameHandle* title = nullptr;
    NameHandle* name = nullptr;
    NameHandle* status = nullptr;
    std::vector<ItemCardRow> rows;

private:
    void clear();
};

extern LuaBoundClass g_ui_item_card_panel_class;
