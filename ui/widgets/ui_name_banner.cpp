// The name banner's tracking, its idle and showing handlers, its drawing and its script class.
#include "ui/widgets/ui_name_banner.h"

#include <cstdio>
#include <cstring>

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_skin_names.h"
#include "ui/widgets/ui_item_list.h"
#include "vector/draw_list_2d.h"

// Shows one tracked name through the slide machinery inherited from the notice banner. Tracking
// stores the name and sets active; the idle handler then slides the banner in, the showing handler
// counts shown_time up to show_time and sends it out again, and the painter draws the name unless
// a started notice is at the front of the queue. These handlers share the inherited queue, state
// and slide tween, so a step that changes state also restarts the tween that state waits for.
LuaBoundClass g_ui_name_banner_class;

UiNameBanner::UiNameBanner(UiEnvironment* environment) : UiNoticeBanner(environment) {
    spare_name = name_add_ref(StringPool::instance().empty());
    resource_service =
        environment ? static_cast<NamedResourceService*>(environment->find(kEnvTextureService)) : nullptr;
}

UiNameBanner::~UiNameBanner() {
    name_release(spare_name);
    name_release(tracked);
}

void UiNameBanner::track(NameHandle* name) {
    // The new reference is taken before the old one is released, so tracking the name already held
    // cannot drop its last reference in between.
    NameHandle* held = name ? name_add_ref(name) : name_add_ref(StringPool::instance().empty());
    name_release(tracked);
    tracked = held;
    active = 1;
    shown_time = 0.0f;
}

void UiNameBanner::stop_tracking() {
    active = 0;
    name_release(tracked);
    tracked = nullptr;
}

void UiNameBanner::dismiss_all() {
    // Unlike the base version this empties the whole queue, the notice on show included; tracked
    // and active keep their values.
    clear_queue();
    restart_slide(0.0f, kNoticeEaseOut);
    state = kNoticeSlidingOut;
}

void UiNameBanner::on_idle(float) {
    if (!active || !notices.empty()) return;
    // The side gives the sign: a width of 300 makes the target 300 for kNoticeSlideRight and -300
    // otherwise.
    restart_slide(width() * (side == kNoticeSlideRight ? 1.0f : -1.0f), kNoticeEaseIn);
    state = kNoticeSlidingIn;
}

void UiNameBanner::on_showing(float dt) {
    if (notices.empty()) {
        // The time is compared before this frame's dt is added, and a show_time of zero or less
        // never runs out. With show_time 10 and dt 4, shown_time goes 4, 8, 12 and the fourth call
        // slides the banner out.
        if (show_time > 0.0f && shown_time >= show_time) {
            restart_slide(0.0f, kNoticeEaseOut);
            state = kNoticeSlidingOut;
            stop_tracking();
        }
        shown_time += dt;
        return;
    }
    if (!notices.front().started && state != kNoticeSlidingOut) dismiss_current();
}

void UiNameBanner::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        if (state != kNoticeIdle) {
            draw_text_notice(ctx, draw_list, absolute_x(), absolute_y(), width(), height(), world_alpha(),
                             world_scale());
        }
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

void UiNameBanner::draw_text_notice(UiContext* ctx, DrawList2D* list, float x, float y, float w, float h,
                                    float alpha, float scale) {
    // A started notice takes precedence over the tracked name and is painted by the base class as
    // text.
    if (!notices.empty() && notices.front().started) {
        UiNoticeBanner::draw_text_notice(ctx, list, x, y, w, h, alpha, scale);
        return;
    }
    if (!tracked) return;
    char buffer[kNoticePartLength];
    std::snprintf(buffer, sizeof buffer, kTrackedTextFormat, tracked->c_str());
    const float tw = ctx->measure_text(buffer, kTrackedMeasureFont, scale);
    Colour32 colour;
    std::memcpy(&colour, &ctx->style[kTrackedNameStyle], sizeof colour);
    // The text begins tw to the left of x + text_inset: with x 100, an inset of 20 and a tw of 50
    // that is 70.
    ctx->draw_text(nullptr, list, tracked->c_str(), kTrackedNameFont, scale, colour, x + text_inset - tw,
                   y + text_offset_y, alpha, nullptr);
}

namespace {

UiNameBanner* name_banner_self(lua_State* L) {
    auto* b = static_cast<UiNameBanner*>(LuaBinding::to_native(L, &g_ui_name_banner_class.descriptor, 1, nullptr));
    // luaL_argerror does not return, so callers get a non-null banner.
    if (!b) luaL_argerror(L, 1, "UiNameBanner expected");
    return b;
}

// track(object): the object's name source is its `name` (a string; a plain string stands for
// itself); an object without one shows the empty name.
int name_banner_track(lua_State* L) {
    UiNameBanner* b = name_banner_self(L);
    if (lua_isnoneornil(L, 2)) return luaL_argerror(L, 2, "object expected");
    const char* text = nullptr;
    if (lua_type(L, 2) == LUA_TSTRING) {
        text = lua_tostring(L, 2);
    } else if (lua_istable(L, 2) || lua_isuserdata(L, 2)) {
        lua_getfield(L, 2, "name");
        // The field value stays on the stack, which keeps text valid until it is interned.
        if (lua_type(L, -1) == LUA_TSTRING) text = lua_tostring(L, -1);
    } else {
        return luaL_argerror(L, 2, "object expected");
    }
    NameHandle* name = StringPool::instance().intern(text ? text : "");
    b->track(name);
    // track holds a reference of its own, so the one from intern is given back here.
    name_release(name);
    return 0;
}
int name_banner_stop(lua_State* L) {
    name_banner_self(L)->stop_tracking();
    return 0;
}

constexpr LuaMethod kNameBannerMethods[] = {{"track", name_banner_track}, {"stop_tracking", name_banner_stop}};

void name_banner_members(LuaClassBuilder& b) { b.add_bool_field_readonly("active", offsetof(UiNameBanner, active)); }

const LuaClassSpec kNameBannerSpec{.name = "UiNameBanner",
                                   .bound = &g_ui_name_banner_class,
                                   .base = &g_ui_notice_banner_class,
                                   .storage = kLuaStorageFrameworkRef,
                                   .alignment = 8,
                                   .size_of = lua_size_of<UiNameBanner>,
                                   .bound_part_offset = lua_bound_part_offset<UiNameBanner>(),
                                   .push = ui_node_push_callback,
                                   .construct = ui_construct_from_environment<UiNameBanner>,
                                   .ctor_arg_count = 1,
                                   .identity = LuaTypeIdentity::kFromInstance,
                                   .read_identity = ui_class_identity<UiNameBanner>,
                                   .methods = kNameBannerMethods,
                                   .members = name_banner_members};
LUA_REGISTER_CLASS(kNameBannerSpec);

}  // namespace
