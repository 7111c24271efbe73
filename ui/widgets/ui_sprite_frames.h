#pragma once
// Sprite frames: nodes that draw a frame around their rectangle from a corner, a horizontal edge
// and a vertical edge sprite of the skin, stretched and mirrored into place. The border frame
// stands a small overlap outside the rectangle and always joins shown sides with corners; the
// outline frame draws inside (or, with `outset`, around) it with corners on request; the outer
// frame draws wholly outside it in a settable colour. Members switch the sides; setting one does
// not invalidate, the frame shows it at its next rebuild.
#include <cstdint>

#include "ui/core/ui_node.h"
#include "ui/widgets/ui_widget_constants.h"

constexpr uint32_t kBorderFrameColour = 0xFFFFFFFFu;
constexpr uint32_t kOutlineFrameColour = 0xFFD0D0D0u;

enum class UiFrameKind : uint8_t { kBorder, kOutline, kOuter };

// What distinguishes one frame class from another.
struct UiFrameStyle {
    UiFrameKind kind;
    int32_t corner;       // atlas sprite of the corner piece
    int32_t edge_h;       // horizontal edge
    int32_t edge_v;       // vertical edge
    bool rotates;         // the world rotation becomes every piece's corner cut
};
extern const UiFrameStyle kBorderFrameStyle, kOutlineFrameStyle, kOuterFrameStyle;

struct UiFrameSides {
    bool corners, outset, left, right, top, bottom;
};

// Adds the pieces of a frame around (x, y, w, h) to the list, tinted at alpha `alpha`; `rotation`
// is used only by styles that rotate.
void ui_paint_frame(const UiContext& context, DrawList2D* list, const UiFrameStyle& style, const UiFrameSides& sides,
                    float x, float y, float w, float h, Colour32 tint, float alpha, float rotation);

class UiBorderFrame : public UiNode {
public:
    UiBorderFrame() = default;
    explicit UiBorderFrame(UiEnvironment* environment) : UiNode(environment, 32, 0) {}
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    uint8_t corners = 0, left = 1, right = 1, top = 1, bottom = 1;
};

class UiOutlineFrame : public UiNode {
public:
    UiOutlineFrame() = default;
    explicit UiOutlineFrame(UiEnvironment* environment) : UiNode(environment, 32, 0) {}
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    uint8_t corners = 0, outset = 0, left = 1, right = 1, top = 1, bottom = 1;
};

class UiOuterFrame : public UiNode {
public:
    UiOuterFrame() = default;
    explicit UiOuterFrame(UiEnvironment* environment) : UiNode(environment, 32, 0) {}
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    uint8_t left = 1, right = 1, top = 1, bottom = 1;
    Colour32 colour = ui_colour_word(kListTextColourAlt);
};

extern LuaBoundClass g_ui_border_frame_class;
extern LuaBoundClass g_ui_outline_frame_class;
extern LuaBoundClass g_ui_outer_frame_class;
