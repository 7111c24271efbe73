#pragma once
// The carousel: a row of square items around a selected one. The selected item sits in the middle
// at the front, its neighbours beside it smaller and behind, further items behind those, and items
// beyond the visible count are hidden. A new selection shifts every item, wrapping around the
// list, and pops the emphasis level. The items are child nodes that paint themselves.
#include <cstdint>
#include <vector>

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_node.h"

class PlayerService;

constexpr float kPopPeak = 1.15f;
constexpr float kPopSeconds = 0.1f;
constexpr float kFarY = 0.05f;
constexpr float kCentreY = kPopSeconds;
constexpr float kNeighbourY = 0.15f;

enum UiCarouselPlace : uint8_t {
    kPlaceFarLeft = 0,
    kPlaceLeft = 1,
    kPlaceCentre = 2,
    kPlaceRight = 3,
    kPlaceFarRight = 4,
    kPlaceHidden = 5,
};

class UiCarouselItem : public UiNode {
public:
    UiCarouselItem() = default;
    explicit UiCarouselItem(UiEnvironment* environment);
    ~UiCarouselItem() override;

    void set_textures(const char* a, const char* b);
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    NamedResourceService* resource_service = nullptr;
    NamedResourceHandle* texture_a = nullptr;  // owned
    NamedResourceHandle* texture_b = nullptr;  // owned
    uint8_t place = kPlaceCentre;
    uint8_t highlight = 0;
    uint8_t placed = 0;
};

class UiCarousel : public UiNode {
public:
    UiCarousel() = default;
    explicit UiCarousel(UiEnvironment* environment);
    ~UiCarousel() override;

    float width() override;
    float height() override;
    // Runs the node's tweens (the emphasis or pop level), then the children.
    void update(float dt) override;
    // The layout: runs on every draw, redone after a selection, highlight or colour change.
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;
    void dispose() override;

    UiCarouselItem* add_item(const char* a, const char* b);
    // Detaches the items and drops the carousel's references to them.
    void clear_items();
    void select(int32_t index);
    bool move_selection(int32_t delta);
    void refresh_selection();
    void set_highlight(bool on);
    void layout();
    // The number of items shown: at most the visible count, odd above 2.
    int32_t shown_count() const;
    int32_t count() const { return static_cast<int32_t>(items.size()); }

    NamedResourceService* resource_service = nullptr;
    UiEnvironment* environment = nullptr;
    std::vector<UiCarouselItem*> items;  // each holding a reference
    float cell_width = 0.0f, cell_height = 0.0f;
    float normal_scale = 0.75f;
    float spare_factor = 0.3f;
    float centre_scale = 0.85f;
    float side_scale = 0.7f;
    float item_gap = 0.0f;
    float x_inset = 0.0f;
    float x_offset = 0.0f;
    float pop_level = 1.0f;
    int32_t selected = 0;
    int32_t visible_count = 0;
    int32_t min_visible = 3;
    uint8_t laid_out = 0;
    uint8_t highlight = 0;
    PlayerService* variant_source = nullptr;
    int32_t cached_variant = -1;

private:
    void place(int32_t offset, uint8_t where, int32_t& placed);
};

extern LuaBoundClass g_ui_carousel_item_class;
extern LuaBoundClass g_ui_carousel_class;
