// The side banner's side, drawing and script class.
#include "ui/widgets/ui_side_banner.h"

#include <algorithm>

#include "game/records/match_state.h"
#include "script/binding/named_resource_service.h"
#include "ui/widgets/ui_framed_panel.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"
#include "vector/scene/team_emblem.h"

// Shows one side of a match as a stretched bar with an emblem and a centred team name. A script's
// set_side call copies what is needed out of the match state into the node, replacing the emblem
// and the names and giving back the references they held. Drawing works from those stored values
// alone and is cached in a draw list, except that the list is rebuilt on each draw while the
// emblem is still loading. The node keeps no pointer to the match state.
LuaBoundClass g_ui_side_banner_class;
extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_vector_scene_class;

DefaultTeamNameOption g_default_team_name;

// The default wins only when the team has no own name, the option is on and its name is not null.
// In the other cases own_name is returned even if has_own_name is 0, with null turned into an
// empty string. The result is borrowed: it may point into the caller's own_name and lasts no
// longer than that does.
const char* side_team_display_name(const char* own_name, uint8_t has_own_name) {
    if (!has_own_name && g_default_team_name.on && g_default_team_name.name) return g_default_team_name.name;
    return own_name ? own_name : "";
}

UiSideBanner::UiSideBanner(UiEnvironment* environment) : UiNode(environment, 128, 128) {
    StringPool& pool = StringPool::instance();
    // The same text is interned three times because each handle needs a reference of its own,
    // which the destructor releases separately.
    name_a = pool.intern(kSideBannerDefaultName);
    name_b = pool.intern(kSideBannerDefaultName);
    name_c = pool.intern(kSideBannerDefaultName);
    // Without an environment both service pointers stay null. The casts make no run-time check, so
    // the object registered under each key must be of the type named here.
    if (environment) {
        resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
        second_service = static_cast<VectorRenderer*>(environment->find(kEnvEmblemBuilder));
    }
}

// The emblem may already be null here, either because dispose has run or because no side was ever
// set.
UiSideBanner::~UiSideBanner() {
    named_resource_release(emblem);
    name_release(name_c);
    name_release(name_b);
    name_release(name_a);
}

void UiSideBanner::dispose() {
    named_resource_release(emblem);
    // Clearing the pointer keeps the destructor from giving back the same reference twice, and
    // makes a later draw treat the banner as having no emblem.
    emblem = nullptr;
    UiNode::dispose();
}

void UiSideBanner::set_side(VectorScene* scene, const MatchState& state, int32_t side, float value_arg) {
    // Side 1 reads block 0 and any other value reads block 1, the same split that decides
    // emblem_on_left below.
    const SideTeamState& team = state.side_blocks[side == 1 ? 0 : 1].team;
    NamedResourceHandle* made =
        build_team_emblem(scene, team.team_id, team.info.word_a, resource_service, second_service);
    // The new emblem is built before the old reference is given back. Should the builder return
    // the handle already held, its count cannot drop to zero in between.
    named_resource_release(emblem);
    emblem = made;
    // The stored name is zero-terminated within its field; a full field is cut at its end.
    const TeamInfo& info = team.info;
    const size_t n = strnlen(info.name, sizeof info.name);
    // This copy must live until both names are interned, because the string chosen next may point
    // into it.
    const std::string own(info.name, n);
    // A non-zero name_lock is what counts as the team having a name of its own.
    const char* shown = side_team_display_name(own.c_str(), info.name_lock);
    StringPool& pool = StringPool::instance();
    // Both handles get the same text, with one reference each. name_c is left as the constructor
    // set it.
    name_release(name_a);
    name_release(name_b);
    name_a = pool.intern(shown);
    name_b = pool.intern(shown);
    // The team's colours are its badge colour word, red in the low byte.
    team_colour[0] = static_cast<uint8_t>(info.word_b);
    // The casts drop everything above the byte wanted, and the top byte of the word is ignored. A
    // word of 0x00336699 gives 0x99, 0x66, 0x33.
    team_colour[1] = static_cast<uint8_t>(info.word_b >> 8);
    team_colour[2] = static_cast<uint8_t>(info.word_b >> 16);
    emblem_on_left = side == 1 ? 1 : 0;
    value = value_arg;
}

void UiSideBanner::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!cache_valid || ctx->atlas_changed) {
        draw_list->clear();
        const PanelBox b = panel_box(*this);
        const float k = kUiCentring;
        TextureResource* atlas = ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr;
        const UiAtlasRect& bar = ctx->atlas[kSideBannerBarSprite];
        // The bar's height comes from its sprite, so only the width follows the widget's box. The
        // name is centred on this height further down.
        const float hb = panel_piece_h(*ctx, kSideBannerBarSprite);
        draw_list->add_quad(atlas, b.x, b.y, b.sw, hb, UvRect{bar.left, bar.top, bar.right, bar.bottom},
                            kQuadCutBottomRight, 0.0f, kUiDefaultColour, b.alpha, 0, 0, k, k);
        // An emblem still loading leaves the cache open, so it shows once it has loaded.
        bool final_drawing = true;
        if (emblem && !emblem->is_loaded()) final_drawing = false;
        if (emblem && emblem->is_loaded()) {
            // ex and ey are the emblem's centre. With b.x = 0, b.sw = 388 and the initial offset
            // of 116, the centre is at 116 on the left or at 388 - 116 = 272 on the right, and 116
            // * 0.5 = 58 above the bar's top.
            const float ex = emblem_on_left ? b.x + emblem_offset_x : b.x + b.sw - emblem_offset_x;
            const float ey = b.y - emblem_offset_y * kSideBannerEmblemRise;
            // Width and height are capped separately, so a 256 by 128 emblem is drawn 192 by 128.
            // Smaller ones keep their own size.
            const float w = std::min(static_cast<float>(emblem->width()), kSideBannerEmblemMaxWidth);
            const float h = std::min(static_cast<float>(emblem->height()), kSideBannerEmblemMaxHeight);
            draw_list->add_quad(emblem->texture_resource(), ui_floor(ex - w * k), ui_floor(ey - h * k), w, h,
                                UvRect{0, 0, 1, 1}, kQuadRect, 0.0f, kUiDefaultColour, b.alpha, 0, 0, 0.5f, 0.5f);
        }
        // name_b is the handle that gets drawn. It is null in a default-constructed banner, which
        // then shows an empty name.
        const char* text = name_b ? name_b->c_str() : "";
        const float lh = ctx->set_font_size(kSideBannerFont, b.scale);
        const float tw = ctx->measure_text(text, kSideBannerFont, b.scale);
        ctx->draw_text(nullptr, draw_list, text, kSideBannerFont, b.scale, panel_style(*ctx, kSideBannerNameStyle),
                       b.x + b.sw * k - tw * k, ui_floor(b.y + hb * k - lh * k), b.alpha, scissor);
        // A banner with no emblem at all counts as final. With one still loading, the next draw
        // comes through here again, and the first draw after loading closes the cache.
        cache_valid = final_drawing ? 1 : 0;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

UiSideBanner* banner_self(lua_State* L) {
    auto* b = static_cast<UiSideBanner*>(LuaBinding::to_native(L, &g_ui_side_banner_class.descriptor, 1, nullptr));
    if (!b) luaL_argerror(L, 1, "UiSideBanner expected");
    return b;
}

// A failed check leaves through a Lua error before set_side is called, so a bad argument changes
// nothing in the banner. Any side other than 1 is passed on as 2.
int banner_set_side(lua_State* L) {
    UiSideBanner* b = banner_self(L);
    auto* scene = static_cast<VectorScene*>(LuaBinding::to_native(L, &g_vector_scene_class.descriptor, 2, nullptr));
    if (!scene) luaL_argerror(L, 2, "VectorScene expected");
    const auto* state = static_cast<const MatchState*>(LuaBinding::to_native(L, &g_match_state_class.descriptor, 3, nullptr));
    if (!state) luaL_argerror(L, 3, "MatchState expected");
    const lua_Integer side = luaL_checkinteger(L, 4);
    const auto value = static_cast<float>(luaL_checknumber(L, 5));
    b->set_side(scene, *state, side == 1 ? 1 : 2, value);
    return 0;
}
constexpr LuaMethod kBannerMethods[] = {{"set_side", banner_set_side}};

// Of the banner's own data only the header width is opened as a field. The team's data comes in
// through set_side, which keeps the emblem and name references balanced.
void banner_members(LuaClassBuilder& b) { b.field("header_width", &UiSideBanner::header_width); }

// These are the two classes whose descriptors set_side checks its arguments against.
LuaBoundClass* const kBannerPrerequisites[] = {&g_match_state_class, &g_vector_scene_class};

const LuaClassSpec kBannerSpec{.name = "UiSideBanner",
                               .bound = &g_ui_side_banner_class,
                               .base = &g_ui_node_class,
                               .storage = kLuaStorageFrameworkRef,
                               .alignment = 8,
                               .size_of = lua_size_of<UiSideBanner>,
                               .bound_part_offset = lua_bound_part_offset<UiSideBanner>(),
                               .push = ui_node_push_callback,
                               .construct = ui_construct_from_environment<UiSideBanner>,
                               .ctor_arg_count = 1,
                               .identity = LuaTypeIdentity::kFromInstance,
                               .read_identity = ui_class_identity<UiSideBanner>,
                               .methods = kBannerMethods,
                               .members = banner_members,
                               .prerequisites = kBannerPrerequisites};
LUA_REGISTER_CLASS(kBannerSpec);

}  // namespace
