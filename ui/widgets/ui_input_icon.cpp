// The input icon's size, drawing and script class.
#include "ui/widgets/ui_input_icon.h"

#include "platform/input/input_actions.h"

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "ui/core/ui_input_icons.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Shows one inline icon, chosen directly by a script or looked up from an input action. The size
// comes from the node's own box, with the icon's natural size standing in for a missing width or
// height. draw_content records the icon into the node's draw list and replays that list until the
// cache is invalidated or the icon atlas changes.
LuaBoundClass g_ui_input_icon_class;
extern LuaBoundClass g_ui_icon_enum;

TextureResource* ui_inline_icon_texture(const UiContext& context) {
    return context.icon_texture ? context.icon_texture->texture_resource() : nullptr;
}

// The action is turned into an icon index once, here, and the action itself is not kept.
// Invalidating makes the next draw record the new icon in place of the cached one.
void UiInputIcon::set_input(uint8_t action) {
    icon = static_cast<uint8_t>(ui_icon_index_for_input(action));
    invalidate();
}

// A positive width from the base node wins; otherwise the icon's metrics supply it. Without a
// context there are no metrics, so the base value is returned as it is.
float UiInputIcon::width() {
    const float w = UiNode::width();
    if (w > 0.0f || !context) return w;
    float m[2];
    context->icon_metrics(m, icon);
    return m[0];
}

// Falls back separately from the width: a node with width 50 and no height, showing a 32 by 24
// icon, measures 50 by 24.
float UiInputIcon::height() {
    const float h = UiNode::height();
    if (h > 0.0f || !context) return h;
    float m[2];
    context->icon_metrics(m, icon);
    return m[1];
}

void UiInputIcon::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    // A changed atlas forces a new recording even when the node itself is unchanged, because the
    // recorded quad refers to the icon's place in the old atlas.
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const UiScaledBox box = ui_scaled_natural_box(*this);
        ctx->draw_icon(draw_list, ui_inline_icon_texture(*ctx), icon, box.x, box.y, box.w, box.h, world_alpha());
        cache_valid = 1;
        cache_valid_b = 1;
    }
    // Runs on cached frames too; the list is kept between frames and has to be flushed each time
    // to appear.
    draw_list->flush(scissor, buffer);
}

namespace {

UiInputIcon* icon_self(lua_State* L) {
    auto* i = static_cast<UiInputIcon*>(LuaBinding::to_native(L, &g_ui_input_icon_class.descriptor, 1, nullptr));
    if (!i) luaL_argerror(L, 1, "UiInputIcon expected");
    return i;
}

// icon:set_input(action): an InputAction (or its number 0-255).
int icon_set_input(lua_State* L) {
    UiInputIcon* i = icon_self(L);
    i->set_input(input_action_arg(L, 2));
    return 0;
}

constexpr LuaMethod kIconMethods[] = {{"set_input", icon_set_input}};

// Scripts can set the icon index itself through this member, as a value of the icon enum, without
// going through an action.
void icon_members(LuaClassBuilder& b) {
    b.add_member("icon", &UiInputIcon::icon, ui_set_enum_byte_member<g_ui_icon_enum, kUiIconCount>,
                 ui_push_enum_byte_member<g_ui_icon_enum>);
}

// The icon enum types the member above, and the action enum belongs to the argument of set_input.
LuaBoundClass* const kIconPrerequisites[] = {&g_ui_constants_class, &g_ui_icon_enum, &g_input_action_enum};

const LuaClassSpec kInputIconSpec{.name = "UiInputIcon",
                                  .bound = &g_ui_input_icon_class,
                                  .base = &g_ui_node_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 8,
                                  .size_of = lua_size_of<UiInputIcon>,
                                  .bound_part_offset = lua_bound_part_offset<UiInputIcon>(),
                                  .push = ui_node_push_callback,
                                  .construct = ui_construct_from_environment<UiInputIcon>,
                                  .ctor_arg_count = 1,
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = ui_class_identity<UiInputIcon>,
                                  .methods = kIconMethods,
                                  .members = icon_members,
                                  .prerequisites = kIconPrerequisites};
LUA_REGISTER_CLASS(kInputIconSpec);

}  // namespace
