#pragma once
// The framed panel: a header strip (block, joint and stretched bar) over a filled body with an
// optional image, and, in a second pass after the children, a title and a frame of edge pieces.
// The header block stands on the left or, mirrored, on the right. Each pass builds its own draw
// list under its own cache flag, so either can be rebuilt while the other stays cached.
#include <cstdint>

#include "platform/text/ui_values.h"
#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

class DrawList2D;
class NamedResourceHandle;
class NamedResourceService;

// Atlas pieces of the panel family.
enum UiPanelPiece : int32_t {
    kPieceFrameCorner = 21,
    kPieceFrameOuterSide = 22,
    kPieceFrameBottomEdge = 23,
    kPieceFrameInnerSide = 70,
    kPieceFrameBottom = 71,
    kPieceFrameTopBlock = 73,
    kPieceFrameTopJoint = 74,
    kPieceFrameTopBar = 75,
    kPieceHeaderBlock = 83,
    kPieceHeaderJoint = 84,
    kPieceHeaderBar = 85,
};

// Styles and fixed values of the panel family.
constexpr int32_t kPanelBodyStyle = 196;
constexpr int32_t kPanelFrameStyle = 198;
constexpr int32_t kPanelTitleStyle = 41;
constexpr int32_t kPanelNameStyle = 340;
constexpr int32_t kPanelTitleFont = 16;
constexpr float kFramedHeaderWidth = 316.0f;
constexpr float kFramedImageOffsetY = 40.0f;
constexpr float kFramedBandFraction = 0.25f;  // share of the height the frame's band covers
constexpr float kFramedTitleOffset = 12.0f;    // c: the title's and the sides' top offset
constexpr float kFramedTitleGap = 10.0f;       // g: between the top joint and the title
constexpr float kFramedCornerOffset = 4.0f;    // c2: the far top corner's extra drop
constexpr Colour32 kFrameTintOuter{255, 240, 200, 255};  // P: corners and outer sides
constexpr Colour32 kFrameTintInner{255, 255, 255, 255};  // Q: the other frame pieces
constexpr Colour32 kFramedImageTint{255, 255, 255, 255};

// The common geometry of the panel family's passes: the scaled box centred on the unscaled one.
struct PanelBox {
    float x, y, sw, sh, alpha, scale;
};
PanelBox panel_box(UiNode& node);
// Natural pixel size of an atlas piece.
float panel_piece_w(const UiContext& ctx, int32_t piece);
float panel_piece_h(const UiContext& ctx, int32_t piece);
Colour32 panel_style(const UiContext& ctx, int32_t style);

class UiFramedPanel : public UiNode {
public:
    UiFramedPanel() = default;
    explicit UiFramedPanel(UiEnvironment* environment);
    ~UiFramedPanel() override;

    void set_title(const char* text);
    void set_panel_colour(Colour32 value);
    void clear_panel_colour();
    void set_second_colour(Colour32 value);
    void clear_second_colour();
    void set_body_image(const char* name);

    void dispose() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    // The frame pass.
    void draw_overlay(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    NamedResourceService* resource_service = nullptr;
    uint8_t use_colour = 0;
    Colour32 colour{255, 255, 255, 255};
    uint8_t use_second_colour = 0;
    Colour32 second_colour{255, 255, 255, 255};
    uint8_t header_on_left = 1;
    float header_width = kFramedHeaderWidth;
    NameHandle* title = nullptr;
    NamedResourceHandle* image = nullptr;
    // The frame pass's own list (null only in a default-constructed panel).
    DrawList2D* frame_list = nullptr;

private:
    void draw_header(UiContext* ctx, DrawList2D* list, const PanelBox& b, Colour32 tint) const;
};

extern LuaBoundClass g_ui_framed_panel_class;
