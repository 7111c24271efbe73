#pragma once
// Two small atlas-sprite nodes: a sprite that scales about a fixed point of itself and turns about
// a pivot scripts can move, and a row or column of sprites each with its own colour, size, flip
// and bottom alignment.
#include <cstdint>
#include <vector>

#include "platform/text/ui_values.h"
#include "ui/core/ui_node.h"
#include "ui/widgets/ui_widget_constants.h"

class UiPivotSprite : public UiNode {
public:
    UiPivotSprite() = default;
    explicit UiPivotSprite(UiEnvironment* environment) : UiNode(environment, 1, 0) {}

    void clear_sprite();
    void set_sprite(int32_t id);
    // Stored only: the next rebuild turns about the new pivot.
    void set_pivot(float x, float y) {
        pivot_x = x;
        pivot_y = y;
    }
    float width() override;
    float height() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    int32_t sprite = kUiNoSprite;
    int32_t colour = kUiNoStyle;
    Colour32 custom_colour{255, 255, 255, 255};
    int32_t flip = 0;
    float pivot_x = 0.5f, pivot_y = 1.0f;
};

struct StripEntry {
    int32_t sprite;
    uint32_t colour;  // packed, first component in the lowest byte
    float width, height;
    int32_t flip;
    bool bottom_align;
};

// The colour of strip entries added without a style.
constexpr uint32_t kStripDefaultColour = 0xFFFFFFFFu;

class UiSpriteStrip : public UiNode {
public:
    UiSpriteStrip() = default;
    explicit UiSpriteStrip(UiEnvironment* environment) : UiNode(environment, 64, 0) {}

    // A width or height below 0 takes the sprite's natural one. Does not invalidate.
    void add(int32_t sprite, uint32_t colour, float w, float h, int32_t flip, bool bottom_align);
    float width() override;
    float height() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    std::vector<StripEntry> entries;
    uint8_t horizontal = 1;
};

// Natural size of an atlas sprite (0 for an id outside the atlas).
float ui_sprite_natural_w(const UiContext* ctx, int32_t sprite);
float ui_sprite_natural_h(const UiContext* ctx, int32_t sprite);

extern LuaBoundClass g_ui_pivot_sprite_class;
extern LuaBoundClass g_ui_sprite_strip_class;
