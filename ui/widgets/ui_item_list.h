#pragma once
// The item list: the general scrolling menu, a scrolling list whose entries are list items that
// scripts create and add. It lays the entries out in rows, paints zebra stripes and the selection
// highlight, lets each entry draw itself in up to three layers, keeps its geometry cached until
// something changes, forwards pointer input to the selected entry and follows a colour state.
#include <cstdint>

#include "online/player_service.h"
#include "script/binding/dyn_array.h"
#include "ui/widgets/ui_scroll_list.h"

class NamedResourceService;
class UiListItem;

// Environment name of the source of the colour variant: the player service (the resource
// service is the texture service, kEnvTextureService).
constexpr const char* kVariantSourceName = kPlayerServiceName;
constexpr const char* kItemListNodeName = "item_list";
constexpr float kHighlightFillAlpha = 0.5f;
constexpr float kOffsetAPeak = -8.0f;
constexpr float kOffsetBPeak = 8.0f;
constexpr float kOffsetTweenTime = 0.1f;

// The colour variant of the player service's current record; `fallback` without a service or
// without a current record.
inline int32_t ui_current_variant(PlayerService* service, int32_t fallback) {
    const PlayerServiceRecord* record = service ? service->current_record() : nullptr;
    return record ? record->nested.colour_variant : fallback;
}

class UiItemList : public UiScrollList {
public:
    UiItemList() { items.init(-1); }
    explicit UiItemList(UiEnvironment* environment);
    ~UiItemList() override;

    int32_t item_count() override { return items.count; }
    // Indices outside the entries are not selectable.
    bool is_selectable(int32_t index) override;
    int32_t item_rows(int32_t index, bool selected) override;
    int32_t handle_pointer(lua_State* L, const PointerEventState* event, uint8_t* custom, int32_t index) override;
    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    void dispose() override;

    UiListItem* item(int32_t i) const { return items.as<UiListItem*>(i); }
    int32_t add_item(UiListItem* item);
    // False (nothing added) for an index outside 0..count.
    bool insert_item(UiListItem* item, int32_t index);
    UiListItem* get_item(int32_t index) const;
    void clear_items();
    bool select_by_name(const NameHandle* name);
    // Nothing for an empty list (the generator does not advance).
    void select_random(int32_t& state);
    void clear_selection();
    void set_clip_rect(float x, float y, float w, float h);
    void nudge_a();
    void nudge_b();
    void set_show_overlays(bool on);

    DynArray8 items;  // UiListItem*, each holding a reference
    int32_t clip_x = 0, clip_y = 0, clip_w = 0, clip_h = 0;
    uint8_t use_clip_rect = 0;
    NamedResourceService* resource_service = nullptr;
    NamedResourceHandle* texture_a = nullptr;  // owned references
    NamedResourceHandle* texture_b = nullptr;
    float item_size_hint = 44.0f;
    float item_scale = 1.0f;
    float overlay_scale = 1.0f;
    float spare_value = 0.0f;
    float side_margin = 0.0f;
    float margin_factor = 2.0f;
    float width_adjust = 0.0f;
    float offset_a = 0.0f, offset_b = 0.0f;
    uint8_t spare_toggle = 0, show_leading_icon = 0;
    uint8_t show_markers = 0;
    uint8_t even_stripes = 1;
    uint8_t odd_stripes = 1;
    uint8_t draw_backgrounds = 1;
    uint8_t show_overlays = 1;
    Colour32 even_colour{253, 253, 253, 255};
    Colour32 odd_colour{240, 240, 240, 255};
    float item_stripe_alpha = 1.0f;
    PlayerService* variant_source = nullptr;  // not owned
    int32_t variant_number = -1;

private:
    void take(UiListItem* item);
    void nudge(float* target, float peak);
};

extern LuaBoundClass g_ui_item_list_class;
