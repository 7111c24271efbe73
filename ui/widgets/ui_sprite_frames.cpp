// The one frame painter the three sprite frames share, and their script classes.
#include "ui/widgets/ui_sprite_frames.h"

#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_dial.h"

// Three node classes turn their side switches into a UiFrameSides, pick a style and draw through a
// shared cached path. On a rebuild that path hands the node's rectangle, alpha and rotation to
// ui_paint_frame, which chooses a painter by the style's kind. The painters measure the corner and
// edge sprites in the atlas and add them as stretched, mirrored pieces. The painter can also be
// called on its own with a list and a rectangle, without a frame node. The script classes differ
// in their members and share one spec template.
LuaBoundClass g_ui_border_frame_class;
LuaBoundClass g_ui_outline_frame_class;
LuaBoundClass g_ui_outer_frame_class;
extern LuaBoundClass g_colour32_class;

// The three numbers are positional: corner, horizontal edge, vertical edge. Swapping two of them
// still compiles but stretches the wrong sprite along a side.
const UiFrameStyle kBorderFrameStyle{UiFrameKind::kBorder, 79, 75, 78, true};
const UiFrameStyle kOutlineFrameStyle{UiFrameKind::kOutline, 72, 71, 70, true};
const UiFrameStyle kOuterFrameStyle{UiFrameKind::kOuter, 21, 23, 22, false};

namespace {

// A sprite's natural size: its UV span times the atlas scale (the world scale is not applied).
float sprite_w(const UiContext& c, int32_t n) { return (c.atlas[n].right - c.atlas[n].left) * kAtlasPixelScale; }
float sprite_h(const UiContext& c, int32_t n) { return (c.atlas[n].bottom - c.atlas[n].top) * kAtlasPixelScale; }

// Bundles what stays the same for all pieces of one frame, so the painters pass just sprite, flip
// and rectangle. It holds the context by reference and lives no longer than one ui_paint_frame
// call.
struct FramePainter {
    const UiContext& context;
    DrawList2D* list;
    Colour32 tint;
    float alpha;
    float cut;
    void piece(int32_t sprite, int32_t flip, float x, float y, float w, float h) const {
        context.draw_sprite(list, sprite, flip, x, y, w, h, cut, tint, alpha, 0);
    }
};

// Goes round as top, left, right, bottom, and each side leaves behind how much of the next one its
// corner has taken. A corner is placed where both of its sides are shown; next to a hidden side
// the edge runs on to the rectangle's border. The corner sprite is used unflipped at the bottom
// left, so flip 1 serves the bottom right, 2 the top left and 3 the top right. Lengths are not
// clamped: the rectangle must have room for its corners.
void paint_border(const FramePainter& p, const UiFrameStyle& s, const UiFrameSides& f, float X, float Y, float W, float H) {
    const float O = kUiEdgeOverlap;
    const float cw = sprite_w(p.context, s.corner), ch = sprite_h(p.context, s.corner);
    const float eh = sprite_h(p.context, s.edge_h), ew = sprite_w(p.context, s.edge_v);
    // Lengths already covered by corners: tl and tr down the left and right sides from the top, bl
    // along the bottom from the left. They stay 0 where no corner was placed.
    float tl = 0, tr = 0, bl = 0;
    if (f.top) {
        float li = 0;
        if (f.left) {
            p.piece(s.corner, 2, X - O, Y - O, cw, ch);
            li = cw - O;
            tl = ch - O;
        }
        if (f.right) {
            // With an overlap of 2, corners 10 wide and W = 100, li is 8 and the edge is 100 - 8 -
            // 10 + 2 = 84 wide. It ends at X + 92, exactly where the right corner starts, and that
            // corner ends at X + 102.
            p.piece(s.edge_h, 0, X + li, Y - O, W - li - cw + O, eh);
            p.piece(s.corner, 3, X + W - cw + O, Y - O, cw, ch);
            tr = ch - O;
        } else {
            p.piece(s.edge_h, 0, X + li, Y - O, W - li, eh);
        }
    }
    if (f.left) {
        if (f.bottom) {
            // The same sum downwards: with H = 50, corners 10 high, overlap 2 and tl = 8 the edge
            // is 34 long and ends at Y + 42, where the bottom corner begins.
            p.piece(s.edge_v, 0, X - O, Y + tl, ew, H - tl - ch + O);
            p.piece(s.corner, 0, X - O, Y + H - ch + O, cw, ch);
            bl = cw - O;
        } else {
            p.piece(s.edge_v, 0, X - O, Y + tl, ew, H - tl);
        }
    }
    // Starts as the length up to the rectangle's right border and shrinks below if a bottom right
    // corner takes its share.
    float bw = W - bl;
    if (f.right) {
        if (f.bottom) {
            p.piece(s.edge_v, 0, X + W - ew + O, Y + tr, ew, H - tr - ch + O);
            p.piece(s.corner, 1, X + W - cw + O, Y + H - ch + O, cw, ch);
            bw = W - bl - cw + O;
        } else {
            p.piece(s.edge_v, 0, X + W - ew + O, Y + tr, ew, H - tr);
        }
    }
    // Drawn last because its start and length depend on the corners placed by the left and right
    // branches.
    if (f.bottom) p.piece(s.edge_h, 0, X + bl, Y + H - eh + O, bw, eh);
}

// Here the corners belong to the top and bottom sides: with corners on, a shown top gets both of
// its corners even if left or right is hidden. The corner sprite is a top left one, so flip 1
// mirrors it to the right, 2 to the bottom and 3 to both.
void paint_outline(const FramePainter& p, const UiFrameStyle& s, const UiFrameSides& f, float X, float Y, float W, float H) {
    const float cw = sprite_w(p.context, s.corner), ch = sprite_h(p.context, s.corner);
    const float eh = sprite_h(p.context, s.edge_h), vw = sprite_w(p.context, s.edge_v);
    // Grows the rectangle by one edge thickness on all four sides, whichever are shown, so that
    // the frame's inner border lies on the original rectangle. With vertical edges 4 wide and W =
    // 100, X moves left by 4 and W becomes 108.
    if (f.outset) {
        X -= vw;
        Y -= eh;
        W += 2 * vw;
        H += 2 * eh;
    }
    if (f.top) {
        if (f.corners) {
            p.piece(s.corner, 0, X, Y, cw, ch);
            p.piece(s.corner, 1, X + W - cw, Y, cw, ch);
            p.piece(s.edge_h, 0, X + cw, Y, W - 2 * cw, eh);
        } else {
            p.piece(s.edge_h, 2, X, Y, W, eh);
        }
    }
    if (f.bottom) {
        if (f.corners) {
            p.piece(s.corner, 2, X, Y + H - ch, cw, ch);
            p.piece(s.corner, 3, X + W - cw, Y + H - ch, cw, ch);
            p.piece(s.edge_h, 2, X + cw, Y + H - eh, W - 2 * cw, eh);
        } else {
            p.piece(s.edge_h, 0, X, Y + H - eh, W, eh);
        }
    }
    // The vertical edges start and stop where the top and bottom pieces end, so the two do not
    // cover each other. With H = 50 and corners 10 high they run from Y + 10 to Y + 40; with the
    // top hidden they start at Y and are 40 long.
    const float t = f.corners ? ch : eh;
    const float y0 = f.top ? Y + t : Y;
    const float y1 = f.bottom ? Y + H - t : Y + H;
    if (f.left) p.piece(s.edge_v, 0, X, y0, vw, y1 - y0);
    if (f.right) p.piece(s.edge_v, 1, X + W - vw, y0, vw, y1 - y0);
}

// All pieces touch the rectangle from outside, so edges span its full width or height and need no
// shortening for corners. A corner fills the square between two edges and is added when both of
// its sides are shown.
void paint_outer(const FramePainter& p, const UiFrameStyle& s, const UiFrameSides& f, float X, float Y, float W, float H) {
    const float cw = sprite_w(p.context, s.corner), ch = sprite_h(p.context, s.corner);
    const float eh = sprite_h(p.context, s.edge_h), ew = sprite_w(p.context, s.edge_v);
    if (f.top) {
        if (f.left) p.piece(s.corner, 0, X - cw, Y - ch, cw, ch);
        if (f.right) p.piece(s.corner, 1, X + W, Y - ch, cw, ch);
        p.piece(s.edge_h, 0, X, Y - eh, W, eh);
    }
    if (f.bottom) {
        if (f.left) p.piece(s.corner, 2, X - cw, Y + H, cw, ch);
        if (f.right) p.piece(s.corner, 3, X + W, Y + H, cw, ch);
        p.piece(s.edge_h, 2, X, Y + H, W, eh);
    }
    if (f.left) p.piece(s.edge_v, 0, X - ew, Y, ew, H);
    if (f.right) p.piece(s.edge_v, 1, X + W, Y, ew, H);
}

// The rebuild-or-flush draw of one frame node over its own rectangle.
void draw_frame(UiNode& node, UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer, const UiFrameStyle& style,
                const UiFrameSides& sides, Colour32 tint) {
    // The lambda captures by reference, and sides and tint live in the calling draw_content, so it
    // has to run before ui_cached_draw returns and must not be stored.
    ui_cached_draw(node, ctx, scissor, buffer, [&](DrawList2D& list) {
        ui_paint_frame(*ctx, &list, style, sides, node.absolute_x(), node.absolute_y(), node.width(), node.height(), tint,
                       node.world_alpha(), node.world_rotation());
    });
}

}  // namespace

void ui_paint_frame(const UiContext& context, DrawList2D* list, const UiFrameStyle& style, const UiFrameSides& sides,
                    float x, float y, float w, float h, Colour32 tint, float alpha, float rotation) {
    const FramePainter p{context, list, tint, alpha, style.rotates ? rotation : 0.0f};
    // There is no default case: a new UiFrameKind draws nothing until it has a painter and a case
    // here.
    switch (style.kind) {
        case UiFrameKind::kBorder: paint_border(p, style, sides, x, y, w, h); break;
        case UiFrameKind::kOutline: paint_outline(p, style, sides, x, y, w, h); break;
        case UiFrameKind::kOuter: paint_outer(p, style, sides, x, y, w, h); break;
    }
}

void UiBorderFrame::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    // The second value is outset, fixed to false since this frame's position comes from the
    // overlap.
    const UiFrameSides sides{corners != 0, false, left != 0, right != 0, top != 0, bottom != 0};
    draw_frame(*this, ctx, scissor, buffer, kBorderFrameStyle, sides, ui_colour_word(kBorderFrameColour));
}

void UiOutlineFrame::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    const UiFrameSides sides{corners != 0, outset != 0, left != 0, right != 0, top != 0, bottom != 0};
    draw_frame(*this, ctx, scissor, buffer, kOutlineFrameStyle, sides, ui_colour_word(kOutlineFrameColour));
}

void UiOuterFrame::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    // Corners and outset are false because paint_outer reads neither: the shown sides decide the
    // corners, and the frame is outside anyway.
    const UiFrameSides sides{false, false, left != 0, right != 0, top != 0, bottom != 0};
    draw_frame(*this, ctx, scissor, buffer, kOuterFrameStyle, sides, colour);
}

namespace {

// Builds the spec for one frame class. T and Bound have to belong together: T supplies size,
// constructor and identity, Bound the class object being registered. No methods are set, so the
// frames add just members to what the base class offers. The prerequisites are a span that does
// not own its array.
template <typename T, LuaBoundClass& Bound>
LuaClassSpec frame_class(const char* name, void (*members)(LuaClassBuilder&),
                         std::span<LuaBoundClass* const> prerequisites = {}) {
    return LuaClassSpec{.name = name,
                        .bound = &Bound,
                        .base = &g_ui_node_class,
                        .storage = kLuaStorageFrameworkRef,
                        .alignment = 8,
                        .size_of = lua_size_of<T>,
                        .bound_part_offset = lua_bound_part_offset<T>(),
                        .push = ui_node_push_callback,
                        .construct = ui_construct_from_environment<T>,
                        .ctor_arg_count = 1,
                        .identity = LuaTypeIdentity::kFromInstance,
                        .read_identity = ui_class_identity<T>,
                        .members = members,
                        .prerequisites = prerequisites};
}

void border_members(LuaClassBuilder& b) {
    using T = UiBorderFrame;
    b.add_bool_field("corners", offsetof(T, corners))
        .add_bool_field("left", offsetof(T, left))
        .add_bool_field("right", offsetof(T, right))
        .add_bool_field("top", offsetof(T, top))
        .add_bool_field("bottom", offsetof(T, bottom));
}

void outline_members(LuaClassBuilder& b) {
    using T = UiOutlineFrame;
    b.add_bool_field("corners", offsetof(T, corners))
        .add_bool_field("outset", offsetof(T, outset))
        .add_bool_field("left", offsetof(T, left))
        .add_bool_field("right", offsetof(T, right))
        .add_bool_field("top", offsetof(T, top))
        .add_bool_field("bottom", offsetof(T, bottom));
}

// There is no corners switch here, and colour is a Colour32 value, which is why this class alone
// lists a prerequisite.
void outer_members(LuaClassBuilder& b) {
    using T = UiOuterFrame;
    b.add_bool_field("left", offsetof(T, left))
        .add_bool_field("right", offsetof(T, right))
        .add_bool_field("top", offsetof(T, top))
        .add_bool_field("bottom", offsetof(T, bottom))
        .add_value_field<g_colour32_class>("colour", offsetof(T, colour));
}

// Has static storage because the spec keeps a span onto it, not a copy.
LuaBoundClass* const kOuterPrerequisites[] = {&g_colour32_class};

// Objects at namespace scope in one source file are initialised in the order they are defined, so
// the specs stand before their registrations.
const LuaClassSpec kBorderSpec = frame_class<UiBorderFrame, g_ui_border_frame_class>("UiBorderFrame", border_members);
const LuaClassSpec kOutlineSpec =
    frame_class<UiOutlineFrame, g_ui_outline_frame_class>("UiOutlineFrame", outline_members);
const LuaClassSpec kOuterSpec =
    frame_class<UiOuterFrame, g_ui_outer_frame_class>("UiOuterFrame", outer_members, kOuterPrerequisites);
LUA_REGISTER_CLASS(kBorderSpec);
LUA_REGISTER_CLASS(kOutlineSpec);
LUA_REGISTER_CLASS(kOuterSpec);

}  // namespace
