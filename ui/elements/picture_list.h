#pragma once
// The picture list: a grid of picture tiles, several to a row, one per record of a picture
// catalogue, each with the record's picture and whether the player can take it under the
// current level, allowance and availability filter.
#include <cstdint>
#include <optional>
#include <vector>

#include "game/state/catalogue/picture_catalogue.h"
#include "ui/widgets/ui_list_view.h"

class AvailabilityFilter;
class NamedResourceHandle;

// The skin box of a tile frame, its colours, the margin between tiles and the picture's share of
// the tile height.
constexpr int32_t kTileFramePiece = 24;
constexpr uint32_t kTileSelectedColour = 0xFF40C0FFu;
constexpr float kTileMargin = 8.0f;
constexpr float kTilePictureScale = 0.75f;
// The progress record's fields read by name.
constexpr const char* kLevelFieldName = "level";
constexpr const char* kAllowanceFieldName = "allowance";

// One tile: a copy of its catalogue record (none when the id is not mapped: the entry, and every
// copy a script holds, outlives the catalogue and whatever the catalogue does to its records
// later), its picture (an owned reference: copies take their own, moves hand it over) and whether
// it can be taken.
struct PictureEntry {
    PictureEntry() = default;
    PictureEntry(const PictureEntry& o);
    PictureEntry(PictureEntry&& o) noexcept;
    PictureEntry& operator=(const PictureEntry& o);
    PictureEntry& operator=(PictureEntry&& o) noexcept;
    ~PictureEntry();
    void release_picture();

    std::optional<PictureCatalogueRecord> definition;
    NamedResourceHandle* picture = nullptr;
    bool available = true;
};

class UiPictureList : public UiListView {
public:
    UiPictureList() = default;
    explicit UiPictureList(UiEnvironment* environment);
    ~UiPictureList() override;

    int32_t item_count() override { return static_cast<int32_t>(entries.size()); }
    bool select(int32_t index) override;
    float column_width(int32_t column) override;
    void sort_rows() override {}  // every entry compares equal: the order stays
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;
    void dispose() override;

    // One entry per catalogue record, in catalogue order.
    void load_entries(const PictureCatalogue& catalogue, NamedResourceService* resources,
                      const AvailabilityFilter* filter, int32_t level, int32_t allowance);
    void release_entries();
    // Null without a selection.
    const PictureEntry* selected_entry() const;
    bool move(int32_t delta, bool within_row);

    // Keeps the catalogue's script value alive while the entries point into it (-1: none).
    void pin_catalogue(lua_State* L, int arg);
    void release_catalogue();

    std::vector<PictureEntry> entries;
    int32_t tiles_per_row = 5;
    int32_t first_row = 0;
    int32_t catalogue_ref = -1;
};

extern LuaBoundClass g_picture_entry_class;
extern LuaBoundClass g_picture_entry_array_class;
extern LuaBoundClass g_ui_picture_list_class;
