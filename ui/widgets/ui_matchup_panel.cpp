// The match-up panel's sides, drawing and script class.
#include "ui/widgets/ui_matchup_panel.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/records/match_state.h"
#include "game/records/match_title.h"
#include "script/binding/named_resource_service.h"
#include "ui/widgets/ui_framed_panel.h"
#include "ui/widgets/ui_side_banner.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"
#include "vector/scene/team_emblem.h"

// Holds two sides with their names, numbers, colours and emblems, plus a title and a subtitle, and
// draws them as a framed panel. The script functions at the end check their arguments and pass
// them on: one replaces the subtitle, the other replaces both sides and the title together.
// Drawing records everything into the node's draw list and repeats that work only while the cache
// flag is clear or the atlas has changed; other calls just flush the recorded list. The panel owns
// a reference to each name and emblem it stores, so each replacement gives the old one back.
LuaBoundClass g_ui_matchup_panel_class;
extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_vector_scene_class;

namespace {

// The name a side's team shows, with the default-name option applied.
std::string side_name(const SideTeamState& team) {
    // strnlen stops at the array size, so a name that fills the whole array without a terminator
    // is still read within its bounds.
    const std::string own(team.info.name, strnlen(team.info.name, sizeof team.info.name));
    return side_team_display_name(own.c_str(), team.info.name_lock);
}

}  // namespace

UiMatchupPanel::UiMatchupPanel(UiEnvironment* environment) : UiNode(environment, 128, 128) {
    // Both texts start as counted references to the empty name, so the setters and the destructor
    // can release them without asking whether a text was ever set.
    match_title = name_add_ref(StringPool::instance().empty());
    subtitle = name_add_ref(StringPool::instance().empty());
    if (environment) {
        resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
        second_service = static_cast<VectorRenderer*>(environment->find(kEnvEmblemBuilder));
    }
}

UiMatchupPanel::~UiMatchupPanel() {
    name_release(subtitle);
    clear_sides();
    name_release(match_title);
}

// Gives back the four references of each used entry. Resetting the entry and the count makes a
// second call do nothing, which matters because dispose() and the destructor both come through
// here.
void UiMatchupPanel::clear_sides() {
    for (int32_t i = side_count - 1; i >= 0; --i) {
        Side& s = sides[i];
        named_resource_release(s.emblem);
        name_release(s.name_b);
        name_release(s.name_a);
        name_release(s.number);
        s = Side{};
    }
    side_count = 0;
}

void UiMatchupPanel::set_title(const char* text) {
    // A null text counts as the empty one. intern hands back a reference that belongs to this
    // call, so it must be either stored or released.
    NameHandle* n = StringPool::instance().intern(text ? text : "");
    if (n != subtitle) {
        name_release(subtitle);
        subtitle = n;
    } else {
        // The same text yields the handle already held. The extra reference just taken is given
        // back, so the panel still owns exactly one.
        name_release(n);
    }
    invalidate();
}

void UiMatchupPanel::set_side(VectorScene* scene, const MatchState& state, const SideRecords& records, int32_t kind) {
    // A filled panel gets both entries anew (the old ones given back), never a third.
    clear_sides();
    StringPool& pool = StringPool::instance();
    // Indexed by side block, not by drawn entry: names[0] is the team shown on the right. The
    // strings are copies and serve both the entries and the title below.
    const std::string names[2] = {side_name(state.side_blocks[0].team), side_name(state.side_blocks[1].team)};
    // Entry 0 (A, left) is side 2 with the second record's number; entry 1 (B, right) is side 1
    // with the first record's.
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t block = i == 0 ? 1 : 0;
        const SideTeamState& team = state.side_blocks[block].team;
        Side& s = sides[i];
        char number[16];
        std::snprintf(number, sizeof number, kMatchupNumberFormat,
                      static_cast<unsigned>(records.sides[i == 0 ? 1 : 0].number));
        s.number = pool.intern(number);
        // The emblem may still be loading when it is stored; draw_content asks is_loaded() before
        // using its size. The entry keeps the reference until clear_sides().
        s.emblem = build_team_emblem(scene, team.team_id, team.info.word_a, resource_service, second_service);
        // The same text is interned twice on purpose: each field needs its own reference, because
        // clear_sides() releases name_a and name_b separately.
        s.name_a = pool.intern(names[block].c_str());
        s.name_b = pool.intern(names[block].c_str());
        // Unpacks the colour from the lowest byte up: 0x00332211 gives 0x11, 0x22, 0x33. The top
        // byte is dropped.
        s.colour[0] = static_cast<uint8_t>(team.info.word_b);
        s.colour[1] = static_cast<uint8_t>(team.info.word_b >> 8);
        s.colour[2] = static_cast<uint8_t>(team.info.word_b >> 16);
    }
    side_count = 2;
    match_kind = kind;
    // The names go in block order, first side first, the reverse of the left-to-right order on the
    // panel. The result is an owned reference that takes the place of the old title.
    NameHandle* title = compose_match_title(records, state, names[0].c_str(), names[1].c_str(),
                                            state.config.rules.format == 2);
    name_release(match_title);
    match_title = title;
}

// Returns the side references before the base class tears the node down. The title and subtitle
// stay held until the destructor.
void UiMatchupPanel::dispose() {
    clear_sides();
    UiNode::dispose();
}

void UiMatchupPanel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    // The recorded quads contain texture coordinates taken from the atlas, so a changed atlas
    // forces a new recording even when the panel itself is unchanged.
    if (!cache_valid || ctx->atlas_changed) {
        DrawList2D* dl = draw_list;
        dl->clear();
        const PanelBox b = panel_box(*this);
        const float k = kUiCentring, a = b.alpha, s = b.scale, B = header_width;
        const float x = b.x, y = b.y, sw = b.sw, sh = b.sh;
        const float h83 = panel_piece_h(*ctx, kPieceHeaderBlock);
        const float w84 = panel_piece_w(*ctx, kPieceHeaderJoint), h84 = panel_piece_h(*ctx, kPieceHeaderJoint);
        const float h85 = panel_piece_h(*ctx, kPieceHeaderBar);
        // Width of the stretched middle bar, whatever the two end blocks and the joints leave
        // over. With sw 600, B 100, w84 20 and a joint share of 40, M is 360: the right joint
        // starts at 480 and the last block at 500, ending at 600.
        const float M = ui_floor(sw - 2 * B - w84 * kMatchupJointFactor);
        TextureResource* atlas = ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr;
        auto atlas_quad = [&](int32_t piece, float px, float py, float w, float h, Colour32 tint) {
            const UiAtlasRect& r = ctx->atlas[piece];
            dl->add_quad(atlas, px, py, w, h, UvRect{r.left, r.top, r.right, r.bottom}, kQuadCutBottomRight, 0.0f, tint,
                         a, 0, 0, k, k);
        };

        // Background layer.
        const Colour32 body = panel_style(*ctx, kPanelBodyStyle);
        atlas_quad(kPieceHeaderBlock, x, y, B, h83, body);
        atlas_quad(kPieceHeaderJoint, x + B, y, w84, h84, body);
        // The bar is aligned by its lower edge with the end blocks: for h83 40 and h85 30 it
        // starts 10 below y.
        ctx->draw_sprite(dl, kPieceHeaderBar, kFlipNone, x + B + w84, y + h83 - h85, M, h85, 0, body, a, 0);
        ctx->draw_sprite(dl, kPieceHeaderJoint, kFlipMirrorX, x + B + w84 + M, y, w84, h84, 0, body, a, 0);
        ctx->draw_sprite(dl, kPieceHeaderBlock, kFlipNone, x + B + w84 + M + w84, y, B, h83, 0, body, a, 0);
        ctx->fill_rect(dl, x, y + h83, sw, sh - h83, body, a, 0, 0.0f, k, k);

        // Emblems, names and the title.
        bool final_drawing = true;
        for (int32_t i = 0; i < side_count; ++i) {
            const Side& side = sides[i];
            const bool left = i == 0;
            // Only an emblem that exists but has not loaded keeps the drawing provisional; a side
            // without an emblem does not.
            if (side.emblem && !side.emblem->is_loaded()) final_drawing = false;
            if (side.emblem && side.emblem->is_loaded()) {
                const float w = static_cast<float>(side.emblem->width()), h = static_cast<float>(side.emblem->height());
                // The right side mirrors the left by measuring from the right edge: with x 0, sw
                // 600 and emblem_x 80 the centres are 80 and 520. The emblem keeps its texture
                // size and is not multiplied by the panel scale.
                const float cx = left ? x + emblem_x : x + sw - emblem_x, cy = y + emblem_y;
                dl->add_quad(side.emblem->texture_resource(), ui_floor(cx - w * k), ui_floor(cy - h * k), w, h,
                             UvRect{0, 0, 1, 1}, kQuadRect, 0.0f, kUiDefaultColour, a, 0, 0, 0.5f, 0.5f);
            }
            const struct {
                const NameHandle* text;
                int32_t font;
                Colour32 colour;
                float line_y;
            } lines[2] = {{side.name_a, kMatchupNameFont, kMatchupNameColour, name_y},
                          {side.name_b, kPanelTitleFont, panel_style(*ctx, kPanelNameStyle), name2_y}};
            for (const auto& line : lines) {
                const char* text = line.text ? line.text->c_str() : "";
                const float lh = ctx->set_font_size(line.font, s);
                const float ly = ui_floor(y + line.line_y - k * lh);
                // Left names start at name_x; right names end at that distance from the right
                // edge, so their measured width is subtracted. With x 0, sw 600, name_x 120 and a
                // text 90 wide, the text runs from 390 to 480.
                const float lx = left ? ui_floor(x + name_x)
                                      : ui_floor(x + sw - name_x - ctx->measure_text(text, line.font, s));
                ctx->draw_text(nullptr, dl, text, line.font, s, line.colour, lx, ly, a, scissor);
            }
        }
        {
            const char* text = match_title ? match_title->c_str() : "";
            const float lh = ctx->set_font_size(kPanelTitleFont, s);
            const float tw = ctx->measure_text(text, kPanelTitleFont, s);
            // Match kind 2 puts the title at its own height; every other kind shares title_y.
            const float ty = match_kind == 2 ? title_y_alt : title_y;
            ctx->draw_text(nullptr, dl, text, kPanelTitleFont, s, panel_style(*ctx, kPanelNameStyle),
                           ui_floor(x + k * sw - k * tw), ui_floor(y + ty - k * lh), a, scissor);
        }

        // Frame layer: the header strip again, the band and the subtitle.
        const Colour32 band = panel_style(*ctx, kPanelFrameStyle);
        ctx->draw_sprite(dl, kPieceHeaderBlock, kFlipNone, x, y, B, h83, 0, band, a, 0);
        ctx->draw_sprite(dl, kPieceHeaderJoint, kFlipNone, x + B, y, w84, h84, 0, band, a, 0);
        ctx->draw_sprite(dl, kPieceHeaderBar, kFlipNone, x + B + w84, y + h83 - h85, M, h85, 0, band, a, 0);
        ctx->draw_sprite(dl, kPieceHeaderJoint, kFlipMirrorX, x + B + w84 + M, y, w84, h84, 0, band, a, 0);
        ctx->draw_sprite(dl, kPieceHeaderBlock, kFlipNone, x + B + w84 + M + w84, y, B, h83, 0, band, a, 0);
        // The band's lower edge is a fraction of the panel height counted from y, so the header
        // height already covered is taken off.
        ctx->fill_rect(dl, x, y + h83, sw, ui_floor(sh * kFramedBandFraction - h83), band, a, 0, 0.0f, 0.5f, 0.5f);
        const float c = kFramedTitleOffset;
        const float w74 = panel_piece_w(*ctx, kPieceFrameTopJoint), h74 = panel_piece_h(*ctx, kPieceFrameTopJoint);
        ctx->draw_text(nullptr, dl, subtitle ? subtitle->c_str() : "", kPanelTitleFont, s,
                       panel_style(*ctx, kPanelTitleStyle), ui_floor(x + B + w74 + kFramedTitleGap), ui_floor(y + c), a,
                       scissor);

        // Frame pieces.
        const Colour32 P = kFrameTintOuter, Q = kFrameTintInner;
        const float h75 = panel_piece_h(*ctx, kPieceFrameTopBar), h73 = panel_piece_h(*ctx, kPieceFrameTopBlock);
        const float w21 = panel_piece_w(*ctx, kPieceFrameCorner), h21 = panel_piece_h(*ctx, kPieceFrameCorner);
        const float w22 = panel_piece_w(*ctx, kPieceFrameOuterSide), w70 = panel_piece_w(*ctx, kPieceFrameInnerSide);
        const float h71 = panel_piece_h(*ctx, kPieceFrameBottom), h23 = panel_piece_h(*ctx, kPieceFrameBottomEdge);
        // The side pieces begin c below the top and run to the bottom edge: with sh 400 and c 30
        // they start at y + 30 and are 370 high.
        const float M2 = ui_floor(sw - 2 * B - 2 * w74), ty = y + c, hs = ui_floor(sh - c);
        // This corner lies outside the panel's left edge, and its lower end meets the top of the
        // outer side piece at y + c.
        ctx->draw_sprite(dl, kPieceFrameCorner, kFlipNone, x - w21, y - h21 + c, w21, h21, 0, P, a, 0);
        ctx->draw_sprite(dl, kPieceFrameTopBlock, kFlipNone, x, y, B, h73, 0, Q, a, 0);
        ctx->draw_sprite(dl, kPieceFrameTopJoint, kFlipNone, x + B, y, w74, h74, 0, Q, a, 0);
        ctx->draw_sprite(dl, kPieceFrameTopBar, kFlipNone, x + B + w74, y + h74 - h75, M2, h75, 0, Q, a, 0);
        ctx->draw_sprite(dl, kPieceFrameCorner, kFlipMirrorX, x + B + w74 + M2, y + h74 - h75 + kFramedCornerOffset - h21,
                         w21, h21, 0, P, a, 0);
        // The right-hand pieces are placed from the right edge instead of after M2, so the
        // fraction lost by flooring M2 cannot pull them away from the border.
        ctx->draw_sprite(dl, kPieceFrameTopBlock, kFlipNone, x + sw - B, y, B, h73, 0, Q, a, 0);
        ctx->draw_sprite(dl, kPieceFrameTopJoint, kFlipMirrorX, x + sw - B - w74, y, w74, h74, 0, Q, a, 0);
        ctx->draw_sprite(dl, kPieceFrameOuterSide, kFlipNone, x - w22, ty, w22, hs, 0, P, a, 0);
        ctx->draw_sprite(dl, kPieceFrameInnerSide, kFlipNone, x, ty, w70, hs, 0, Q, a, 0);
        ctx->draw_sprite(dl, kPieceFrameOuterSide, kFlipMirrorX, x + sw, ty, w22, hs, 0, P, a, 0);
        ctx->draw_sprite(dl, kPieceFrameInnerSide, kFlipMirrorX, x + sw - w70, ty, w70, hs, 0, Q, a, 0);
        // The bottom piece fills the space between the two inner sides: sw 600 with w70 10 gives
        // 580. The corners and the outer edge below it start at y + sh, just under the panel.
        const float wb = ui_floor(sw - 2 * w70);
        ctx->draw_sprite(dl, kPieceFrameBottom, kFlipNone, x + w70, y + sh - h71, wb, h71, 0, Q, a, 0);
        ctx->draw_sprite(dl, kPieceFrameCorner, kFlipMirrorY, x + w70 - w21, y + sh, w21, h21, 0, P, a, 0);
        ctx->draw_sprite(dl, kPieceFrameCorner, kFlipMirrorXY, x + w70 + wb, y + sh, w21, h21, 0, P, a, 0);
        ctx->draw_sprite(dl, kPieceFrameBottomEdge, kFlipMirrorY, x + w70, y + sh, wb, h23, 0, P, a, 0);
        // An emblem still loading leaves the cache open, so it shows once it has loaded.
        cache_valid = final_drawing ? 1 : 0;
    }
    // Runs on every call that has a draw list, whether it was just recorded or kept from an
    // earlier frame.
    draw_list->flush(scissor, buffer);
}

namespace {

// luaL_argerror does not return, so callers get a non-null panel and need no check of their own.
UiMatchupPanel* panel_self(lua_State* L) {
    auto* p = static_cast<UiMatchupPanel*>(LuaBinding::to_native(L, &g_ui_matchup_panel_class.descriptor, 1, nullptr));
    if (!p) luaL_argerror(L, 1, "UiMatchupPanel expected");
    return p;
}

int panel_set_title(lua_State* L) {
    UiMatchupPanel* p = panel_self(L);
    // The string belongs to Lua; set_title interns the text, so the panel keeps no pointer into
    // Lua memory. A value that is not a string or number raises a Lua error here.
    p->set_title(luaL_checkstring(L, 2));
    return 0;
}

// Script arguments after the panel are scene, match state, side records and match kind. All are
// checked before set_side runs, so a bad argument raises an error while the old sides are still in
// place.
int panel_set_side(lua_State* L) {
    UiMatchupPanel* p = panel_self(L);
    auto* scene = static_cast<VectorScene*>(LuaBinding::to_native(L, &g_vector_scene_class.descriptor, 2, nullptr));
    if (!scene) luaL_argerror(L, 2, "VectorScene expected");
    const auto* state = static_cast<const MatchState*>(LuaBinding::to_native(L, &g_match_state_class.descriptor, 3, nullptr));
    if (!state) luaL_argerror(L, 3, "MatchState expected");
    const auto* records = static_cast<const SideRecords*>(LuaBinding::to_native(L, &g_side_records_class.descriptor, 4, nullptr));
    if (!records) luaL_argerror(L, 4, "SideRecords expected");
    const auto* kind = static_cast<const MatchKind*>(LuaBinding::to_native(L, &g_match_kind_class.descriptor, 5, nullptr));
    if (!kind) luaL_argerror(L, 5, "MatchKind expected");
    p->set_side(scene, *state, *records, kind->value);
    return 0;
}

constexpr LuaMethod kPanelMethods[] = {{"set_title", panel_set_title}, {"set_side", panel_set_side}};

void panel_members(LuaClassBuilder& b) {
    // header_width is the width draw_content gives each end block of the header; a cached drawing
    // shows a new value only after the next recording.
    b.add_bool_field("header_on_left", offsetof(UiMatchupPanel, header_on_left))
        .field("header_width", &UiMatchupPanel::header_width);
}

// The classes whose descriptors panel_set_side uses to convert its arguments. The base class is
// named separately in the spec.
LuaBoundClass* const kPanelPrerequisites[] = {&g_match_state_class, &g_vector_scene_class, &g_side_records_class,
                                              &g_match_kind_class};

// The single constructor argument is the environment that the UiMatchupPanel constructor takes.
const LuaClassSpec kPanelSpec{.name = "UiMatchupPanel",
                              .bound = &g_ui_matchup_panel_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiMatchupPanel>,
                              .bound_part_offset = lua_bound_part_offset<UiMatchupPanel>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiMatchupPanel>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiMatchupPanel>,
                              .methods = kPanelMethods,
                              .members = panel_members,
                              .prerequisites = kPanelPrerequisites};
LUA_REGISTER_CLASS(kPanelSpec);

}  // namespace
