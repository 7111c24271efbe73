#pragma once
// An atlas sprite over the node's rectangle as a shaped quad (cut corners of a chosen size, or
// side cuts the width of a fixed atlas piece), with an optional frame piece over it: one of the
// edge frames or the list-item frame.
#include <cstdint>

#include "platform/text/ui_values.h"
#include "ui/core/ui_node.h"

constexpr int32_t kFramedSpriteDefault = 363;
constexpr int32_t kFramedSpriteSidePiece = 52;
constexpr int32_t kFramedSpriteEdgePiece = 51;
constexpr Colour32 kFramedSpriteTint{255, 255, 255, 255};

class UiFramedSprite : public UiNode {
public:
    UiFramedSprite() = default;
    explicit UiFramedSprite(UiEnvironment* environment);

    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    // Copies the other's layout and every field below.
    void assign(const UiFramedSprite& other);

    Colour32 custom_colour{255, 255, 255, 255};
    float cut_size = 10.0f;
    int32_t flip = 0;
    int32_t sprite_id = kFramedSpriteDefault;
    uint8_t item_flag_4 = 0;
    uint8_t cut_a = 0;
    uint8_t cut_b = 0;
    uint8_t edge_frame = 0;
    uint8_t edge_frame_a = 0;
    uint8_t edge_frame_c = 0;
    uint8_t cut_corners = 0;
    float frame_value = 1.0f;
};

extern LuaBoundClass g_ui_framed_sprite_class;
