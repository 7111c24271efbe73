#pragma once
// The list column header: a node above a list view that reports the column under the pointer so
// that a script can sort by it. It holds a reference on its list; the list owns the columns, their
// widths, the sort column and the column scrolling. The header rebuilds when the list scrolls its
// columns.
#include <cstdint>
#include <vector>

#include "ui/widgets/ui_list_view.h"

constexpr float kHeaderWidthScale = 1.25f;
// The sort arrow's sprite, the smallest title size, the arrow's share in centring a title, and
// the title styles (plain and of the sorted column).
constexpr int32_t kHeaderArrowSprite = 7;
constexpr float kHeaderMinTitleSize = 0.1f;
constexpr float kArrowCentreFactor = -0.5f;
constexpr int32_t kHeaderTitleStyle = 163;
constexpr int32_t kHeaderSelectedTitleStyle = 164;

class UiListHeader : public UiNode {
public:
    UiListHeader() = default;
    UiListHeader(UiEnvironment* environment, UiListView* list);
    ~UiListHeader() override;

    float width() override;
    int32_t on_pointer(lua_State* L, const PointerEventState* event) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    void set_column_spacing(float spacing);
    void set_colour_variant(int32_t variant);

    // The columns the header walks: the list's alternative columns when asked for and present,
    // else its columns; null without a list.
    const std::vector<ColumnSpec>* header_columns() const;
    // How many columns a walk covers: the shorter of the header's columns and the list's.
    int32_t walk_count() const;
    bool column_drawn(int32_t index) const;
    // The drawn column under the x offset from the header's left edge (the leading column taken
    // off); the last column when none is; -1 without columns.
    int32_t column_at(float dx) const;
    // Whether the sorted column gets its fill and arrow: highlighting on and the column drawn.
    bool sort_column_highlighted() const;
    // Invalidates when the list's column scroll moved since the last rebuild; true when it did.
    bool refresh_cache_key();

private:
    void draw_titles(UiContext* ctx, DrawList2D& d);

public:

    UiListView* list = nullptr;  // one reference held
    float arrow_gap = 4.0f;
    float title_margin = 4.0f;
    int32_t font_slot = 16;
    bool highlight_sort_column = true;
    bool use_alternative_columns = false;
    bool widen = false;
    bool no_clip = false;
    int32_t cache_key = -1;
    int32_t colour_variant = -1;
    int32_t colour_variant_copy = 3;
    uint32_t variant_colour_a = 0xFFFFFFFFu;
    uint32_t variant_colour_b = 0xFFFFFFFFu;
};

extern LuaBoundClass g_ui_list_header_class;
