// The framed panel's passes, its title, tints and image, and its script class.
#include "ui/widgets/ui_framed_panel.h"

#include <cstring>

#include "script/binding/named_resource_service.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Draws a panel in two passes over the same box: draw_content puts the header strip, body and
// optional image into the node's own list, and draw_overlay puts a second header, a band, the
// title and the edge pieces into `frame_list`. Both take their geometry from panel_box() and share
// draw_header(), and each rebuilds only when its own cache flag is unset or the atlas changed. The
// setters store a value and invalidate the node, which is how a change reaches the lists. The
// panel holds one reference to its title, one image handle and the frame list.
LuaBoundClass g_ui_framed_panel_class;
extern LuaBoundClass g_colour32_class;

// The box grows or shrinks about the node's centre: a node 100 wide at x 10 with scale 1.5 gives a
// width of 150 and a left edge of 10 - 25 = -15. Position and size are floored, so pieces laid out
// from them start on whole pixels.
PanelBox panel_box(UiNode& node) {
    const float w = node.width(), h = node.height();
    const float s = node.world_scale();
    const float sw = ui_floor(s * w), sh = ui_floor(s * h);
    return {ui_floor(node.absolute_x() - (sw - w) * kUiCentring), ui_floor(node.absolute_y() - (sh - h) * kUiCentring),
            sw, sh, node.world_alpha(), s};
}

// Atlas rectangles are in texture coordinates, and the scale turns them into pixels. `piece`
// indexes the atlas directly, so it must be a valid atlas index. The node's scale plays no part.
float panel_piece_w(const UiContext& ctx, int32_t piece) {
    return (ctx.atlas[piece].right - ctx.atlas[piece].left) * kAtlasPixelScale;
}
float panel_piece_h(const UiContext& ctx, int32_t piece) {
    return (ctx.atlas[piece].bottom - ctx.atlas[piece].top) * kAtlasPixelScale;
}
// Copying the bytes reads the style entry as a colour without a pointer cast between unrelated
// types. `style` must be a valid index into the context's table.
Colour32 panel_style(const UiContext& ctx, int32_t style) {
    Colour32 c;
    std::memcpy(&c, &ctx.style[style], sizeof c);
    return c;
}

UiFramedPanel::UiFramedPanel(UiEnvironment* environment) : UiNode(environment, 128, 128) {
    // Takes a reference on the shared empty name, so the title is non-null for drawing and the
    // release in set_title() or the destructor has a reference to match.
    title = name_add_ref(StringPool::instance().empty());
    frame_list = new DrawList2D(128, 128);
    if (environment) resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
}

UiFramedPanel::~UiFramedPanel() {
    named_resource_release(image);
    name_release(title);
    delete frame_list;
}

void UiFramedPanel::set_title(const char* text) {
    // Interned names are compared by pointer. When the text is unchanged, the reference gained
    // from intern() is given back, so the panel still holds exactly one; otherwise the old title's
    // reference is released and the new one kept. Null text counts as an empty title.
    NameHandle* n = StringPool::instance().intern(text ? text : "");
    if (n != title) {
        name_release(title);
        title = n;
    } else {
        name_release(n);
    }
    invalidate();
}

void UiFramedPanel::set_panel_colour(Colour32 value) {
    use_colour = 1;
    colour = value;
    invalidate();
}
void UiFramedPanel::clear_panel_colour() {
    // Only the flag is reset. The stored colour stays but is ignored, and the body returns to
    // kPanelBodyStyle.
    use_colour = 0;
    invalidate();
}
void UiFramedPanel::set_second_colour(Colour32 value) {
    use_second_colour = 1;
    second_colour = value;
    invalidate();
}
void UiFramedPanel::clear_second_colour() {
    use_second_colour = 0;
    invalidate();
}

void UiFramedPanel::set_body_image(const char* name) {
    // Acquired before the old handle is released, so naming the current image again does not let
    // go of it in between. With no service or a null name the panel ends up without an image.
    NamedResourceHandle* n = resource_service && name ? resource_service->acquire(name) : nullptr;
    named_resource_release(image);
    image = n;
    invalidate();
}

// The title and the frame list outlive this call and go in the destructor; the list is only
// emptied. The image pointer is nulled because the destructor releases it too.
void UiFramedPanel::dispose() {
    named_resource_release(image);
    image = nullptr;
    if (frame_list) frame_list->clear();
    UiNode::dispose();
}

// Lays three pieces side by side across the box. Only the bar stretches; the block keeps
// `header_width` and the joint its natural size, whatever the node's scale.
void UiFramedPanel::draw_header(UiContext* ctx, DrawList2D* list, const PanelBox& b, Colour32 tint) const {
    const float B = header_width;
    const float w84 = panel_piece_w(*ctx, kPieceHeaderJoint), h84 = panel_piece_h(*ctx, kPieceHeaderJoint);
    const float h83 = panel_piece_h(*ctx, kPieceHeaderBlock), h85 = panel_piece_h(*ctx, kPieceHeaderBar);
    // The bar takes what is left, so the three widths add up to the box: 600 wide with a block of
    // 316 and a joint of 24 leaves 260.
    const float M = b.sw - B - w84;
    if (header_on_left) {
        ctx->draw_sprite(list, kPieceHeaderBlock, kFlipNone, b.x, b.y, B, h83, 0, tint, b.alpha, 0);
        ctx->draw_sprite(list, kPieceHeaderJoint, kFlipNone, b.x + B, b.y, w84, h84, 0, tint, b.alpha, 0);
        // Dropping the bar by h83 - h85 lines its lower edge up with the block's, where the body
        // fill starts.
        ctx->draw_sprite(list, kPieceHeaderBar, kFlipNone, b.x + B + w84, b.y + h83 - h85, M, h85, 0, tint, b.alpha, 0);
    } else {
        // The same strip in reverse order. With the widths 260, 24 and 316 the joint starts at 260
        // and the block at 284, ending at 600; only the joint is mirrored.
        ctx->draw_sprite(list, kPieceHeaderBar, kFlipNone, b.x, b.y + h83 - h85, M, h85, 0, tint, b.alpha, 0);
        ctx->draw_sprite(list, kPieceHeaderJoint, kFlipMirrorX, b.x + M, b.y, w84, h84, 0, tint, b.alpha, 0);
        ctx->draw_sprite(list, kPieceHeaderBlock, kFlipNone, b.x + M + w84, b.y, B, h83, 0, tint, b.alpha, 0);
    }
}

void UiFramedPanel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!cache_valid || ctx->atlas_changed) {
        draw_list->clear();
        const PanelBox b = panel_box(*this);
        const Colour32 tint = use_colour ? colour : panel_style(*ctx, kPanelBodyStyle);
        draw_header(ctx, draw_list, b, tint);
        const float h83 = panel_piece_h(*ctx, kPieceHeaderBlock);
        ctx->fill_rect(draw_list, b.x, b.y + h83, b.sw, b.sh - h83, tint, b.alpha, 0, 0.0f, kUiCentring, kUiCentring);
        if (image && image->is_loaded() && image->texture_resource()) {
            // Drawn at the image's own pixel size from the box's left edge, so it neither
            // stretches nor scales with the panel.
            draw_list->add_quad(image->texture_resource(), b.x, b.y + kFramedImageOffsetY,
                                static_cast<float>(image->width()), static_cast<float>(image->height()),
                                UvRect{0, 0, 1, 1}, 0, 0.0f, kFramedImageTint, b.alpha, 0, 0, kUiCentring, kUiCentring);
        }
        cache_valid = 1;
    }
    draw_list->flush(scissor, buffer);
}

void UiFramedPanel::draw_overlay(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!frame_list) return;
    if (!cache_valid_b || ctx->atlas_changed) {
        DrawList2D* dl = frame_list;
        dl->clear();
        const PanelBox b = panel_box(*this);
        const Colour32 band = panel_style(*ctx, kPanelFrameStyle);
        draw_header(ctx, dl, b, band);
        const float h83 = panel_piece_h(*ctx, kPieceHeaderBlock);
        // The band's share of the height includes the header: a box 400 high with a header of 40
        // gets 400 * 0.25 - 40 = 60 of fill below it.
        ctx->fill_rect(dl, b.x, b.y + h83, b.sw, ui_floor(b.sh * kFramedBandFraction - h83), band, b.alpha, 0, 0.0f,
                       0.5f, 0.5f);

        const float B = header_width, c = kFramedTitleOffset;
        const float w74 = panel_piece_w(*ctx, kPieceFrameTopJoint), h74 = panel_piece_h(*ctx, kPieceFrameTopJoint);
        const float h75 = panel_piece_h(*ctx, kPieceFrameTopBar), h73 = panel_piece_h(*ctx, kPieceFrameTopBlock);
        const float w21 = panel_piece_w(*ctx, kPieceFrameCorner), h21 = panel_piece_h(*ctx, kPieceFrameCorner);
        const float w22 = panel_piece_w(*ctx, kPieceFrameOuterSide), w70 = panel_piece_w(*ctx, kPieceFrameInnerSide);
        const float h71 = panel_piece_h(*ctx, kPieceFrameBottom);
        const float ty = ui_floor(b.y + c);
        float tx;
        if (header_on_left) {
            tx = ui_floor(b.x + B + w74 + kFramedTitleGap);
        } else {
            // With the header on the right the title is aligned to its right end, so its width has
            // to be measured first. For a box 600 wide, a block of 316, a joint of 24 and text 100
            // wide, it starts at 600 - 316 - 24 - 10 - 100 = 150 and ends 10 short of the joint.
            // On the left no measuring is needed.
            const float tw = ctx->measure_text(title->c_str(), kPanelTitleFont, b.scale);
            tx = ui_floor(b.x + b.sw - B - w74 - kFramedTitleGap - tw);
        }
        // The title goes into the list before the frame pieces, so they are drawn over it where
        // they overlap.
        ctx->draw_text(nullptr, dl, title->c_str(), kPanelTitleFont, b.scale, panel_style(*ctx, kPanelTitleStyle), tx,
                       ty, b.alpha, scissor);

        const Colour32 P = kFrameTintOuter, Q = kFrameTintInner;
        const float a = b.alpha;
        const float bar = ui_floor(b.sw - B - w74);
        if (header_on_left) {
            ctx->draw_sprite(dl, kPieceFrameCorner, kFlipNone, b.x - w21, b.y - h21 + c, w21, h21, 0, P, a, 0);
            ctx->draw_sprite(dl, kPieceFrameTopBlock, kFlipNone, b.x, b.y, B, h73, 0, Q, a, 0);
            ctx->draw_sprite(dl, kPieceFrameTopJoint, kFlipNone, b.x + B, b.y, w74, h74, 0, Q, a, 0);
            ctx->draw_sprite(dl, kPieceFrameTopBar, kFlipNone, b.x + B + w74, b.y + h74 - h75, bar, h75, 0, Q, a, 0);
            ctx->draw_sprite(dl, kPieceFrameCorner, kFlipMirrorX, b.x + b.sw, b.y + h74 - h75 + kFramedCornerOffset - h21,
                             w21, h21, 0, P, a, 0);
        } else {
            ctx->draw_sprite(dl, kPieceFrameTopBar, kFlipNone, b.x, b.y + h74 - h75, bar, h75, 0, Q, a, 0);
            ctx->draw_sprite(dl, kPieceFrameTopJoint, kFlipMirrorX, b.x + bar, b.y, w74, h74, 0, Q, a, 0);
            ctx->draw_sprite(dl, kPieceFrameTopBlock, kFlipNone, b.x + b.sw - B, b.y, B, h73, 0, Q, a, 0);
            ctx->draw_sprite(dl, kPieceFrameCorner, kFlipMirrorX, b.x + b.sw, b.y, w21, h21, 0, P, a, 0);
        }
        // The side below the block starts near the top, the side below the thin bar further down,
        // and the header's position decides which is which. Each height is the box height less its
        // start: with a height of 400, c = 12 and h74 = 50 the starts are 12 and 38 and the
        // heights 388 and 362, so both sides end at the bottom edge.
        const float start_a = ui_floor(b.y + c), start_b = b.y + h74 - c;
        const float tl = header_on_left ? start_a : start_b, tr = header_on_left ? start_b : start_a;
        const float hl = ui_floor(b.sh - (tl - b.y)), hr = ui_floor(b.sh - (tr - b.y));
        // Outer sides lie outside the box and inner sides within it, so the frame reaches w22
        // beyond the box on the left and right.
        ctx->draw_sprite(dl, kPieceFrameOuterSide, kFlipNone, b.x - w22, tl, w22, hl, 0, P, a, 0);
        ctx->draw_sprite(dl, kPieceFrameInnerSide, kFlipNone, b.x, tl, w70, hl, 0, Q, a, 0);
        ctx->draw_sprite(dl, kPieceFrameOuterSide, kFlipMirrorX, b.x + b.sw, tr, w22, hr, 0, P, a, 0);
        ctx->draw_sprite(dl, kPieceFrameInnerSide, kFlipMirrorX, b.x + b.sw - w70, tr, w70, hr, 0, Q, a, 0);
        // Fits between the two inner sides, hence the width less twice w70, with its lower edge on
        // the box's.
        ctx->draw_sprite(dl, kPieceFrameBottom, kFlipNone, b.x + w70, b.y + b.sh - h71, ui_floor(b.sw - 2 * w70), h71, 0,
                         Q, a, 0);
        cache_valid_b = 1;
    }
    frame_list->flush(scissor, buffer);
}

namespace {

UiFramedPanel* framed_self(lua_State* L) {
    auto* p = static_cast<UiFramedPanel*>(LuaBinding::to_native(L, &g_ui_framed_panel_class.descriptor, 1, nullptr));
    if (!p) luaL_argerror(L, 1, "UiFramedPanel expected");
    return p;
}

// Returns a copy, so the panel keeps no pointer into script memory. The dereference is reached
// only with a non-null pointer, as luaL_argerror does not return.
Colour32 colour_arg(lua_State* L, int arg) {
    const auto* c = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, arg, nullptr));
    if (!c) luaL_argerror(L, arg, "Colour32 expected");
    return *c;
}

int framed_set_title(lua_State* L) {
    UiFramedPanel* p = framed_self(L);
    // luaL_checkstring raises an error for nil, so a script clears the title with an empty string;
    // the null case in set_title() serves native callers.
    p->set_title(luaL_checkstring(L, 2));
    return 0;
}
int framed_set_second_colour(lua_State* L) {
    UiFramedPanel* p = framed_self(L);
    p->set_second_colour(colour_arg(L, 2));
    return 0;
}
int framed_clear_second_colour(lua_State* L) {
    framed_self(L)->clear_second_colour();
    return 0;
}
int framed_set_panel_colour(lua_State* L) {
    UiFramedPanel* p = framed_self(L);
    p->set_panel_colour(colour_arg(L, 2));
    return 0;
}
int framed_clear_panel_colour(lua_State* L) {
    framed_self(L)->clear_panel_colour();
    return 0;
}
int framed_set_body_image(lua_State* L) {
    UiFramedPanel* p = framed_self(L);
    p->set_body_image(luaL_checkstring(L, 2));
    return 0;
}

constexpr LuaMethod kFramedMethods[] = {{"set_title", framed_set_title},
                                        {"set_second_colour", framed_set_second_colour},
                                        {"clear_second_colour", framed_clear_second_colour},
                                        {"set_panel_colour", framed_set_panel_colour},
                                        {"clear_panel_colour", framed_clear_panel_colour},
                                        {"set_body_image", framed_set_body_image}};

// Only the header's side and width are exposed as fields. Title, colours and image go through
// methods, because setting them also involves flags, references and an invalidation.
void framed_members(LuaClassBuilder& b) {
    b.add_bool_field("header_on_left", offsetof(UiFramedPanel, header_on_left))
        .field("header_width", &UiFramedPanel::header_width);
}

LuaBoundClass* const kFramedPrerequisites[] = {&g_colour32_class};

const LuaClassSpec kFramedSpec{.name = "UiFramedPanel",
                               .bound = &g_ui_framed_panel_class,
                               .base = &g_ui_node_class,
                               .storage = kLuaStorageFrameworkRef,
                               .alignment = 8,
                               .size_of = lua_size_of<UiFramedPanel>,
                               .bound_part_offset = lua_bound_part_offset<UiFramedPanel>(),
                               .push = ui_node_push_callback,
                               .construct = ui_construct_from_environment<UiFramedPanel>,
                               .ctor_arg_count = 1,
                               .identity = LuaTypeIdentity::kFromInstance,
                               .read_identity = ui_class_identity<UiFramedPanel>,
                               .methods = kFramedMethods,
                               .members = framed_members,
                               .prerequisites = kFramedPrerequisites};
LUA_REGISTER_CLASS(kFramedSpec);

}  // namespace
