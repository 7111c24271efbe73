#pragma once
// Ranked table entries (order, name, two values and four extra names) read from script tables,
// their sort order, and the ordered table panel that draws up to nine of them.
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/controls/name_quad.h"
#include "ui/controls/ui_data_panel.h"

struct RankEntry {
    int32_t order;
    NameHandle* name;
    int32_t value_a;
    int32_t value_b;
    NameQuad extras;  // names 1 to 4 of the entry's `extras` table, kept and not drawn
};
static_assert(sizeof(RankEntry) == 56);

// Entry p comes before q: smaller `order`, then larger `value_b`, then larger `value_a`, then the
// name smaller by unsigned bytes.
bool rank_entry_before(const RankEntry& p, const RankEntry& q);

// The entries of a table, each owning its five names. Entries only grow until the list is freed.
class RankEntryList {
public:
    RankEntryList() = default;
    ~RankEntryList();
    RankEntryList(const RankEntryList&) = delete;
    RankEntryList& operator=(const RankEntryList&) = delete;

    // Appends one entry per value of the table at `index`, in traversal order (its __pairs when
    // the metatable has one); each key must be an integer and each value an entry table with
    // `extras`. A script error otherwise (entries read before it stay).
    void set_data(lua_State* L, int index);
    // Appends the entry table at `index` (without extras), then sorts every entry.
    void add_entry(lua_State* L, int index);
    void sort();
    int32_t count() const { return static_cast<int32_t>(rows.size()); }

    std::vector<RankEntry> rows;

private:
    // Reads and appends one entry table; its extras too when asked.
    void append_from(lua_State* L, int index, bool with_extras);
};

constexpr float kRankRowHeight = 30.0f;
constexpr float kRankRowPitch = 35.0f;
constexpr int32_t kRankPanelRows = 9;
constexpr int32_t kRankNodeRows = 7;
constexpr int32_t kRankTextStyle = 285;
constexpr Colour32 kRankBandEven{0x30, 0x34, 0x3C, 0xFF};
constexpr Colour32 kRankBandOdd{0x24, 0x28, 0x30, 0xFF};

// The ordered table panel: entries owned until disposal, a row image drawn in every row.
class UiOrderedTablePanel : public UiDataPanel {
public:
    UiOrderedTablePanel() = default;
    explicit UiOrderedTablePanel(UiEnvironment* environment);
    ~UiOrderedTablePanel() override;
    // The panel's disposal, then the row image and every entry are freed; the panel is not
    // filled or drawn again.
    void dispose() override;
    // False while the row image is loading.
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    void populate(const char* row_image_name);

    std::unique_ptr<RankEntryList> entries;
    NamedResourceHandle* row_image = nullptr;
    float row_height = kRankRowHeight;
    float row_pitch = kRankRowPitch;
};

extern LuaBoundClass g_ui_ordered_table_panel_class;
