// The team banner and its script class.
#include "ui/elements/team_banner.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "game/ai/team_player_database_script.h"
#include "script/binding/kept_values.h"
#include "ui/core/ui_context.h"
#include "ui/widgets/ui_scroll_list.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_team_banner_class;
extern LuaBoundClass g_vector_scene_class;

std::string banner_name_text(UiContext* ctx, const char* name, float width, float reserve, float size) {
    // With a width of 300 and a reserve of 45 the room is 255: a name measuring exactly 255 comes
    // back unchanged, one measuring 256 goes through wrap_text.
    const float room = width - reserve;
    if (ctx->measure_text(name, kBannerNameFont, size) <= room) return name;
    return ctx->wrap_text(name, kBannerNameFont, size, kBannerNameLines, room);
}

void paint_team_banner(UiContext* ctx, DrawList2D* list, ScissorStack* scissor, float x, float y, float w, float h,
                       float alpha, const char* name, const char* second, uint32_t primary, uint32_t secondary,
                       NamedResourceHandle* badge) {
    // draw_content makes the same check before it clears its list and sets drawn, so this early
    // return cannot leave an empty banner recorded as drawn.
    if (!ctx || !list || !badge || !badge->is_loaded()) return;
    // Rounding down keeps the edge a whole number: a height of 60 gives 4.8, hence an edge of 4
    // under a band of 56. Below a height of 12.5 the edge is 0 and its rectangle is left out.
    const float edge = std::floor(h * kBannerEdgeShare);
    ctx->fill_rect(list, x, y, w, h - edge, ui_colour_of(primary), alpha, 0, 0.0f, 0.5f, 0.5f);
    if (edge > 0.0f) ctx->fill_rect(list, x, y + h - edge, w, edge, ui_colour_of(secondary), alpha, 0, 0.0f, 0.5f, 0.5f);
    list->add_quad(badge->texture_resource(), x, y, h, h, UvRect{0, 0, 1, 1}, 0, 0.0f, Colour32{255, 255, 255, 255},
                   alpha, 0, 0, 0.5f, 0.5f);
    const float tx = x + h + kBannerNameGap;
    const float line = ctx->text_block_height("A", kBannerNameFont, kBannerTextSize);
    const float name_h = ctx->text_block_height(name, kBannerNameFont, kBannerTextSize);
    const bool has_second = second && second[0];
    const float block = name_h + (has_second ? line : 0.0f);
    // The text block is centred on the band, without the edge. With h 60, edge 4, a name 20 high
    // and a second line of 20, the block is 40 and starts (56 - 40) / 2 = 8 below y.
    const float ty = y + std::floor((h - edge - block) * 0.5f);
    ctx->draw_text(nullptr, list, name, kBannerNameFont, kBannerTextSize, ui_colour_of(kBannerNameColour), tx, ty, alpha,
                   scissor);
    if (has_second)
        ctx->draw_text(nullptr, list, second, kBannerNameFont, kBannerTextSize, ui_colour_of(secondary), tx, ty + name_h,
                       alpha, scissor);
}

UiTeamBanner::UiTeamBanner(UiEnvironment* environment, VectorScene* banner_scene)
    : UiNode(environment, 16, 32), scene(banner_scene) {
    // Each handle starts as a counted reference to the shared empty name, so draw_content can call
    // c_str on it without a null test and the destructor has a reference to release for each.
    team_name = name_add_ref(g_empty_name);
    spare_text = name_add_ref(g_empty_name);
    caption = name_add_ref(g_empty_name);
    // Without an environment the renderer stays null and set_data then makes no badge, so nothing
    // is painted.
    if (environment) {
        renderer = static_cast<BadgeRenderer*>(environment->find(kEnvBadgeRenderer));
        resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
    }
}

UiTeamBanner::~UiTeamBanner() {
    named_resource_release(badge_texture);
    badge_texture = nullptr;
    name_release_and_clear(caption);
    name_release_and_clear(spare_text);
    name_release_and_clear(team_name);
}

void UiTeamBanner::dispose() {
    // The pointer is cleared so that the destructor, which releases the badge too, does not give
    // the same reference back twice.
    named_resource_release(badge_texture);
    badge_texture = nullptr;
    UiNode::dispose();
}

void UiTeamBanner::set_data(const TeamRecord* team) {
    // The team is read only during this call: the banner keeps the name, the colours and the badge
    // picture, but no pointer to the record. A null team empties the name and removes the badge,
    // while both colours keep their last values.
    NameHandle* name = StringPool::instance().intern(team ? team_display_name(*team) : "");
    name_assign(team_name, name);
    // intern hands over a reference of its own; once the field has been assigned it must be given
    // back, or each call would leak one.
    name_release(name);
    if (team) {
        // The three bytes become a word with the first byte lowest: 0x10, 0x20, 0x30 gives
        // 0xFF302010. The second colour comes from the next three bytes.
        primary_colour = team_colour_word(team_colour_triple(*team, 0));
        secondary_colour = team_colour_word(team_colour_triple(*team, 1));
    }
    named_resource_release(badge_texture);
    badge_texture = nullptr;
    if (team && renderer) badge_texture = renderer->render_badge(team_badge(*team), scene, kBadgeObjectName, 0, 0);
    drawn = false;
    invalidate();
}

void UiTeamBanner::set_caption(const char* text) {
    NameHandle* name = StringPool::instance().intern(text ? text : "");
    name_assign(caption, name);
    name_release(name);
    drawn = false;
    invalidate();
}

void UiTeamBanner::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // While the badge is missing or still loading, drawn stays false and every later draw tries
    // again, so the banner is painted at the first draw after the picture is ready. A changed
    // atlas forces a rebuild even when the banner itself has not changed.
    if ((!drawn || ctx->atlas_changed) && badge_texture && badge_texture->is_loaded()) {
        draw_list->clear();
        const float x = absolute_x(), y = absolute_y(), w = width(), h = height(), alpha = world_alpha();
        const std::string name = banner_name_text(ctx, team_name->c_str(), w, name_reserve, kBannerTextSize);
        paint_team_banner(ctx, draw_list, scissor, x, y, w, h, alpha, name.c_str(), spare_text->c_str(), primary_colour,
                          secondary_colour, badge_texture);
        drawn = true;
        const float line = ctx->text_block_height("A", kBannerCaptionFont, kBannerTextSize);
        const char* text = caption->c_str();
        // The caption is lifted by its number of lines so that the last one ends at the bottom:
        // with one line break, a line of 20 and a height of 100, it starts 2 * 20 above the
        // bottom, at y + 60.
        const float breaks = static_cast<float>(std::count(text, text + caption->length(), '\n'));
        const float cw = ctx->measure_text(text, kBannerCaptionFont, kBannerTextSize);
        ctx->draw_text(nullptr, draw_list, text, kBannerCaptionFont, kBannerTextSize, ui_colour_of(secondary_colour),
                       x + w - cw - kBannerCaptionInset, y + h - (breaks + 1.0f) * line, alpha, scissor);
    }
    draw_list->flush("team_banner", scissor, buffer);
}

namespace {

UiTeamBanner* banner(lua_State* L) { return lua_self<UiTeamBanner>(L, g_ui_team_banner_class); }
int banner_set_data(lua_State* L) {
    UiTeamBanner* b = banner(L);
    b->set_data(static_cast<const TeamRecord*>(LuaBinding::to_native(L, &g_team_record_class.descriptor, 2, nullptr)));
    return 0;
}
int banner_set_caption(lua_State* L) {
    UiTeamBanner* b = banner(L);
    b->set_caption(luaL_checkstring(L, 2));
    return 0;
}
int banner_name(lua_State* L) {
    lua_pushstring(L, banner(L)->team_name->c_str());
    return 1;
}
constexpr LuaMethod kBannerMethods[] = {{"set_data", banner_set_data}, {"set_caption", banner_set_caption}};
// team_name has a getter only; scripts change it through set_data.
constexpr LuaProperty kBannerProperties[] = {{"team_name", banner_name, nullptr}};

void construct_banner(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    // The vector scene whose objects draw the badge (nil: none, and no badge is drawn).
    auto* scene = lua_optional_native<VectorScene>(L, g_vector_scene_class, first + 1);
    (new (object) UiTeamBanner(env, scene))->adopt_script_reference();
    // The banner renders its badge from the scene at each set_data: its value keeps the scene's.
    LuaBinding::keep_constructor_argument(L, first + 1, 1);
}
LuaBoundClass* const kBannerPrerequisites[] = {&g_team_record_class, &g_vector_scene_class};
const LuaClassSpec kBannerSpec{.name = "UiTeamBanner",
                               .bound = &g_ui_team_banner_class,
                               .base = &g_ui_node_class,
                               .storage = kLuaStorageFrameworkRef,
                               .alignment = 16,
                               .size_of = lua_size_of<UiTeamBanner>,
                               .bound_part_offset = lua_bound_part_offset<UiTeamBanner>(),
                               .push = ui_node_push_callback,
                               .construct = construct_banner,
                               .ctor_arg_count = 2,
                               .identity = LuaTypeIdentity::kFromInstance,
                               .read_identity = ui_class_identity<UiTeamBanner>,
                               .methods = kBannerMethods,
                               .properties = kBannerProperties,
                               .prerequisites = kBannerPrerequisites};
LUA_REGISTER_CLASS(kBannerSpec);

}  // namespace
