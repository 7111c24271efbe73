#pragma once
// Two grid lists of framed cells: the label grid (entries of four texts and a flag, up to three
// keyed special entries after them) and the text tile grid (one text per tile, one optional
// special tile with a picture). Both keep their entries behind stable pointers, so an entry a
// script holds stays the same object while the grid grows.
#include <cstdint>
#include <memory>
#include <vector>

#include "script/binding/named_resource_service.h"
#include "ui/controls/ui_data_panel.h"
#include "ui/elements/grid_list.h"

// Cell layout: the vertical room a text line is centred in, and the lift of the bottom text.
constexpr float kGridCellPadding = 24.0f;
constexpr float kGridTextInset = 40.0f;
constexpr Colour32 kLabelColour{200, 200, 200, 255};
constexpr Colour32 kLabelColourSelected{255, 255, 255, 255};
// The keys of the three special entries' texts (the first is the text tile grid's special too).
constexpr const char* kGridSpecialKeyA = "grid_more";
constexpr const char* kGridSpecialKeyB = "grid_new_item";
constexpr const char* kGridSpecialKeyC = "grid_random_one";

struct UiLabelGridItem {
    UiLabelGridItem();
    ~UiLabelGridItem();
    UiLabelGridItem(const UiLabelGridItem&) = delete;
    UiLabelGridItem& operator=(const UiLabelGridItem&) = delete;

    NameHandle* text_a;
    NameHandle* text_b;
    NameHandle* text_c;
    NameHandle* text_d;
    uint8_t flag = 0;
    NamedResourceHandle* texture = nullptr;  // owned reference (special entries only)
    uint8_t special_a = 0, special_b = 0, special_c = 0;
};

class UiLabelGrid : public UiGridList {
public:
    UiLabelGrid() = default;
    explicit UiLabelGrid(UiEnvironment* environment);
    ~UiLabelGrid() override;

    int32_t item_count() override { return static_cast<int32_t>(entries.size()); }
    void dispose() override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    void clear();
    UiLabelGridItem* add_entry(NameHandle* a, NameHandle* b, NameHandle* c, NameHandle* d, bool flag);
    UiLabelGridItem* entry(int32_t index);
    // Appends the special entries the add_special flags ask for, then selects entry 0 in view.
    void finish_load();
    bool is_special_selected();
    bool select_by_text(NameHandle* text);

    std::vector<std::unique_ptr<UiLabelGridItem>> entries;
    uint8_t add_special_a = 0, add_special_b = 0, add_special_c = 0;
    NameHandle* special_texture = nullptr;  // owned; null or the empty name: none
    uint8_t show_labels = 0;
};

struct UiTextTile {
    UiTextTile();
    ~UiTextTile();
    UiTextTile(const UiTextTile&) = delete;
    UiTextTile& operator=(const UiTextTile&) = delete;

    NameHandle* text;
    NamedResourceHandle* picture = nullptr;  // owned reference (the special tile only)
    uint8_t special = 0;
};

class UiTextTileGrid : public UiGridList {
public:
    UiTextTileGrid() = default;
    explicit UiTextTileGrid(UiEnvironment* environment);
    ~UiTextTileGrid() override;

    int32_t item_count() override { return static_cast<int32_t>(tiles.size()); }
    void dispose() override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    void clear();
    UiTextTile* add_text(NameHandle* text);
    UiTextTile* tile(int32_t index);
    void finish_load();
    bool is_special_selected();

    std::vector<std::unique_ptr<UiTextTile>> tiles;
    uint8_t add_special_tile = 0;
    NameHandle* special_picture = nullptr;  // owned; null or the empty name: none
    uint8_t show_labels = 0;
};

// The start of a grid's content draw: false (the draw list flushed as it stands) while the cached
// geometry is valid; else the list cleared and clipped to the node's rows.
bool ui_grid_begin_draw(UiGridList* grid, UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer);

extern LuaBoundClass g_ui_label_grid_item_class;
extern LuaBoundClass g_ui_label_grid_class;
extern LuaBoundClass g_ui_text_tile_class;
extern LuaBoundClass g_ui_text_tile_grid_class;
