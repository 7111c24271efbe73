// The pulsing sprite's tweens, drawing and script class.
#include "ui/elements/ui_pulsing_sprite.h"

#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Draws one atlas sprite that fades and resizes over time. Two tweens share the same four
// durations and write their results into alpha_level and scale_level through pointers. Each update
// moves both tweens and then drops the cached draw list, and the next draw rebuilds the list from
// the two levels. Scripts build the node from an environment and eight numbers.
LuaBoundClass g_ui_pulsing_sprite_class;

UiPulsingSprite::UiPulsingSprite()
    : alpha_tween(&alpha_level, 1, 1, 0, 0, 0, 0), scale_tween(&scale_level, 1, 1, 0, 0, 0, 0), alpha_level(1),
      scale_level(1) {}

// The tweens are initialised before the levels they point to, as the header declares them first,
// so the levels get their starting values last. The tweens hold addresses inside this object, so a
// bytewise copy would still drive the original's levels.
UiPulsingSprite::UiPulsingSprite(UiEnvironment* environment, const PulseTiming& t)
    : UiNode(environment, 4, 0),
      alpha_tween(&alpha_level, t.alpha_from, t.alpha_to, t.ramp_up, t.hold, t.ramp_down, t.rest),
      scale_tween(&scale_level, t.scale_from, t.scale_to, t.ramp_up, t.hold, t.ramp_down, t.rest),
      alpha_level(t.alpha_from),
      scale_level(t.scale_from) {
    // The default member value has already set sprite to kPulsingSpriteDefault here, so the node
    // takes its size from that sprite. Assigning another sprite later does not resize the node.
    if (context && sprite >= 0 && sprite < kUiAtlasCount) {
        const UiAtlasRect& r = context->atlas[sprite];
        set_width(0.0f, (r.right - r.left) * kAtlasPixelScale);
        set_height(0.0f, (r.bottom - r.top) * kAtlasPixelScale);
    }
}

void UiPulsingSprite::update(float dt) {
    alpha_tween.update(dt);
    scale_tween.update(dt);
    // Without this the draw would flush the old list and the new levels would not show.
    invalidate();
}

void UiPulsingSprite::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        // An index outside the atlas leaves the list empty, and it is still marked valid below.
        if (sprite >= 0 && sprite < kUiAtlasCount) {
            const float S = world_scale() * scale_level;
            const float A = world_alpha() * alpha_level;
            const UiAtlasRect& r = ctx->atlas[sprite];
            const float sw = (r.right - r.left) * kAtlasPixelScale, sh = (r.bottom - r.top) * kAtlasPixelScale;
            // Half the size difference moves the corner so that the centre stays put: with sw 100
            // and S 0.5 the offset is 25 and the width 50, so the centre remains at 50.
            ctx->draw_sprite_ex(draw_list, sprite, flip_mode, absolute_x() + (sw - sw * S) * 0.5f,
                                absolute_y() + (sh - sh * S) * 0.5f, sw * S, sh * S, world_rotation(), colour, A, false,
                                0, 0.0f, 3);
        }
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush("UiPulsingSprite", scissor, buffer);
}

namespace {

// The environment, then the alpha start and end, the scale start and end and the four times;
// every number is read before the node is built.
void construct_pulsing(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    float v[8];
    // luaL_checknumber does not return on a bad argument, so reading first means no half-built
    // node is left in the storage.
    for (int k = 0; k < 8; ++k) v[k] = static_cast<float>(luaL_checknumber(L, first + 1 + k));
    // The values fill PulseTiming by position, so reordering its fields would change the meaning
    // of the script arguments.
    const PulseTiming t{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    (new (object) UiPulsingSprite(env, t))->adopt_script_reference();
}

void pulsing_members(LuaClassBuilder& b) {
    b.add_member("flip_mode", &UiPulsingSprite::flip_mode, ui_set_enum_int_member<g_sprite_flip_mode_enum, 4>,
                 ui_push_enum_int_member<g_sprite_flip_mode_enum>);
}

LuaBoundClass* const kPulsingPrerequisites[] = {&g_ui_constants_class};

// The argument count of 9 is the environment plus the eight numbers that construct_pulsing reads.
const LuaClassSpec kPulsingSpec{.name = "UiPulsingSprite",
                                .bound = &g_ui_pulsing_sprite_class,
                                .base = &g_ui_node_class,
                                .storage = kLuaStorageFrameworkRef,
                                .alignment = 8,
                                .size_of = lua_size_of<UiPulsingSprite>,
                                .bound_part_offset = lua_bound_part_offset<UiPulsingSprite>(),
                                .push = ui_node_push_callback,
                                .construct = construct_pulsing,
                                .ctor_arg_count = 9,
                                .identity = LuaTypeIdentity::kFromInstance,
                                .read_identity = ui_class_identity<UiPulsingSprite>,
                                .members = pulsing_members,
                                .prerequisites = kPulsingPrerequisites};
LUA_REGISTER_CLASS(kPulsingSpec);

}  // namespace
