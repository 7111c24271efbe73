#pragma once
// The icon column: a vertical column of square icons on coloured backgrounds over a framed panel.
// One entry can be selected (drawn last, framed, optionally with an input icon); locked entries
// carry a lock sprite and are skipped by moves. The colours follow the current colour variant.
#include <cstdint>
#include <memory>
#include <vector>

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_node.h"

class PlayerService;

constexpr float kEntryIconMargin = 0.1f;
// The emphasis of a newly selected entry overshoots to this before settling at 1.
constexpr float kEntryEmphasisPeak = 1.2f;

struct UiIconEntry {
    UiIconEntry() : label(name_add_ref(g_empty_name)) {}
    ~UiIconEntry();
    UiIconEntry(const UiIconEntry&) = delete;
    UiIconEntry& operator=(const UiIconEntry&) = delete;

    NamedResourceHandle* icon = nullptr;          // owned
    NamedResourceHandle* overlay_icon = nullptr;  // owned, may be null
    NameHandle* label;
    float emphasis = 0.0f;
    int32_t locked = 0;
};

class UiIconColumn : public UiNode {
public:
    UiIconColumn() = default;
    explicit UiIconColumn(UiEnvironment* environment);
    ~UiIconColumn() override;

    float height() override;
    // Runs the node's tweens (the emphasis or pop level), then the children.
    void update(float dt) override;
    bool hit_test(float x, float y) override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;
    int32_t on_pointer(lua_State* L, const PointerEventState* event) override;
    void dispose() override;

    void add_item(bool locked, NameHandle* label, const char* icon, const char* overlay);
    void clear_items();
    // -1 or an entry's index; anything else selects nothing. A change starts the emphasis tweens.
    void select(int32_t index);
    bool move_selection(int32_t delta);
    void refresh_selection();
    int32_t count() const { return static_cast<int32_t>(entries.size()); }

    NamedResourceService* resource_service = nullptr;
    int32_t selected = -1;
    float cell_width = 0.0f, cell_height = 0.0f;
    float normal_scale = 0.75f;
    float icon_anchor = 0.75f;
    float row_spacing = 0.0f;
    uint8_t show_leading_icon = 0;
    uint8_t alt_input_icon = 0;
    float selected_scale = 1.0f;
    // Stable entries: the emphasis tweens point into them until clear_items drops both.
    std::vector<std::unique_ptr<UiIconEntry>> entries;
    PlayerService* variant_source = nullptr;
    int32_t cached_variant = -1;

private:
    void draw_entry(UiContext* ctx, const UiIconEntry& e, float x, float y, float alpha, bool is_selected);
};

extern LuaBoundClass g_ui_icon_column_class;
