// The selector label's placement, its arrow pulses and its script class.
#include "ui/widgets/ui_selector_label.h"

#include "script/binding/named_resource_service.h"
#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_progress_bar.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Draws one line of text with an arrow on either side into a cached draw list, and replays that
// list until something invalidates it. A pulse queues tweens that write straight into an arrow's
// offset. The per-frame update runs them and drops the cache while they last, so the next draw
// lays the label out again with the arrow moved. The text is an interned name, and the label holds
// one reference to it at a time. The Lua functions at the end check their receiver and then
// forward to these methods.
LuaBoundClass g_ui_selector_label_class;

UiSelectorLabel::UiSelectorLabel(UiEnvironment* environment) : UiNode(environment, 2, 128) {
    // The pool's empty name is shared, so the label takes a reference of its own for the
    // destructor or set_text to give back. Starting from a real name matters because draw_content
    // calls c_str() on text without a null check.
    text = name_add_ref(StringPool::instance().empty());
}

UiSelectorLabel::~UiSelectorLabel() { name_release(text); }

void UiSelectorLabel::set_text(const char* value) {
    // Interning hands this call a reference. It is either stored in text or, when the name is
    // already the one held, released again, so the label ends with one reference on both paths.
    // Comparing pointers is enough because equal strings intern to the same handle.
    NameHandle* n = StringPool::instance().intern(value ? value : "");
    if (n != text) {
        name_release(text);
        text = n;
    } else {
        name_release(n);
    }
    invalidate();
}

// The progress bar's end-piece pulse: out to the target and back, each half as long.
void UiSelectorLabel::pulse(float* target, float to) {
    // The start value is read now, so a pulse begun while the arrow is displaced sets out from
    // where it stands. The second tween waits for the first and ends at a literal 0, the rest
    // position. For pulse_left the offset goes 0, -6, 0.
    add_tween(new FloatTween(target, *target, to, 0.0f, kBarPulseSeconds, 0));
    add_tween(new FloatTween(target, to, 0.0f, kBarPulseSeconds, kBarPulseSeconds, 0));
}

void UiSelectorLabel::update(float dt) {
    // The count is taken before the tweens are stepped, so the update in which the last one
    // finishes still invalidates and the final position gets drawn. With no tweens the cached
    // drawing is left alone.
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
}

void UiSelectorLabel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float x = absolute_x(), y = absolute_y(), w = width(), h = height();
        const float opacity = world_alpha(), s = world_scale();
        const float C = kUiCentring, G = kSelectorArrowGap;
        const float m = ctx->measure_text(text->c_str(), font, s);
        // The value returned by set_font_size serves as the line height when ty is worked out
        // below.
        const float L = ctx->set_font_size(font, s);
        const UiAtlasRect& r = ctx->atlas[kSelectorArrowSprite];
        const float aw = (r.right - r.left) * kAtlasPixelScale * s, ah = (r.bottom - r.top) * kAtlasPixelScale * s;
        const float ty = ui_floor(h * v_position + y - L * C);
        float tx = 0.0f;
        // Values 1 and 2 both centre, and 3 and 4 both align right. With x = 100, w = 200 and a
        // text width of 60, left alignment starts at 100 + 200 * 0 = 100 and right alignment at
        // 100 + 200 * 1 - 60 = 240.
        switch (halign) {
            case 0: tx = ui_floor(x + w * kSelectorLeftFraction); break;
            case 1:
            case 2: tx = ui_floor(x + w * C - m * C); break;
            case 3:
            case 4: tx = ui_floor(x + w * kSelectorRightFraction - m); break;
            default: break;  // an unknown alignment puts the text at 0
        }
        // The arrows hang from the same vertical anchor as the text but are raised by a further G.
        // The gap is not multiplied by the node's scale, here or horizontally.
        const float ay = ui_floor(h * v_position + y - ah * C - G);
        if (show_ends) {
            TextureResource* atlas = ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr;
            // The pulse offset is added after the gap. With tx = 100, aw = 20 and an offset of -6,
            // the left arrow stands at 100 - 8 - 20 - 6 = 66.
            draw_list->add_quad(atlas, tx - G - aw + left_offset, ay, aw, ah, UvRect{r.left, r.top, r.right, r.bottom}, 3,
                                0.0f, kUiDefaultColour, opacity, 0, 0, C, C);
            // Swapping the left and right texture coordinates mirrors the same sprite, so one
            // atlas entry serves both arrows.
            draw_list->add_quad(atlas, tx + m + G + right_offset, ay, aw, ah, UvRect{r.right, r.top, r.left, r.bottom}, 3,
                                0.0f, kUiDefaultColour, opacity, 0, 0, C, C);
        }
        Colour32 tint{};
        // When no tint comes back the text is left out, yet the drawing still counts as complete
        // and is cached with the arrows alone.
        if (ui_widget_tint(*ctx, colour, kUiDefaultColour, &tint))
            ctx->draw_text(nullptr, draw_list, text->c_str(), font, s, tint, tx, ty, opacity, scissor);
        cache_valid = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

UiSelectorLabel* selector_self(lua_State* L) {
    // luaL_argerror raises a Lua error and does not return, so callers can use the result without
    // a null check.
    auto* s = static_cast<UiSelectorLabel*>(LuaBinding::to_native(L, &g_ui_selector_label_class.descriptor, 1, nullptr));
    if (!s) luaL_argerror(L, 1, "UiSelectorLabel expected");
    return s;
}

int selector_set_text(lua_State* L) {
    UiSelectorLabel* s = selector_self(L);
    // A value that is neither a string nor a number raises an error here, so set_text's null case
    // is not reached from scripts.
    s->set_text(luaL_checkstring(L, 2));
    return 0;
}
int selector_pulse_left(lua_State* L) {
    selector_self(L)->pulse_left();
    return 0;
}
int selector_pulse_right(lua_State* L) {
    selector_self(L)->pulse_right();
    return 0;
}

constexpr LuaMethod kSelectorMethods[] = {
    {"set_text", selector_set_text}, {"pulse_left", selector_pulse_left}, {"pulse_right", selector_pulse_right}};

// The numbers stored in halign are the ones draw_content switches on.
void selector_members(LuaClassBuilder& b) {
    b.add_member("font", &UiSelectorLabel::font, ui_set_enum_int_member<g_ui_font_id_enum, 0>,
                 ui_push_enum_int_member<g_ui_font_id_enum>)
        .add_member("colour", &UiSelectorLabel::colour, ui_set_enum_int_member<g_ui_style_id_enum, 0>,
                    ui_push_enum_int_member<g_ui_style_id_enum>)
        .add_member("halign", &UiSelectorLabel::halign, ui_set_enum_int_member<g_text_align_enum, 0>,
                    ui_push_enum_int_member<g_text_align_enum>)
        .add_bool_field("show_ends", offsetof(UiSelectorLabel, show_ends))
        .field("v_position", &UiSelectorLabel::v_position);
}

LuaBoundClass* const kSelectorPrerequisites[] = {&g_ui_constants_class};

const LuaClassSpec kSelectorSpec{.name = "UiSelectorLabel",
                                 .bound = &g_ui_selector_label_class,
                                 .base = &g_ui_node_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 8,
                                 .size_of = lua_size_of<UiSelectorLabel>,
                                 .bound_part_offset = lua_bound_part_offset<UiSelectorLabel>(),
                                 .push = ui_node_push_callback,
                                 .construct = ui_construct_from_environment<UiSelectorLabel>,
                                 .ctor_arg_count = 1,
                                 .identity = LuaTypeIdentity::kFromInstance,
                                 .read_identity = ui_class_identity<UiSelectorLabel>,
                                 .methods = kSelectorMethods,
                                 .members = selector_members,
                                 .prerequisites = kSelectorPrerequisites};
LUA_REGISTER_CLASS(kSelectorSpec);

}  // namespace
