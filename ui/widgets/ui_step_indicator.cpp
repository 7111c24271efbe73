// The step indicator's selection fades, its row of pieces and its script class.
#include "ui/widgets/ui_step_indicator.h"

#include "script/binding/named_resource_service.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Keeps one highlight level per step and draws the row from those levels. set_count sizes the
// levels and has to come before any step can be selected; select then starts fades that write into
// them as they are applied. draw_content reads the levels when it rebuilds its list, laying each
// highlight over its base piece with the level as extra opacity. Scripts use the same two calls,
// with range checks in front and steps counted from 1.
LuaBoundClass g_ui_step_indicator_class;

namespace {

// A fade of one step's level. The indicator finds its own fades by this type, so that a new step
// count can drop them before the levels they write into go away.
class StepLevelTween final : public UiTween {
public:
    StepLevelTween(float* target, float from, float to)
        : UiTween(from, to, 0.0f, kStepFadeSeconds, kStepFadeEasing), target_(target) {}
    void apply(float value) override { *target_ = value; }

private:
    // Points into the indicator's levels vector and does not own it. Anything that resizes that
    // vector must first remove the tweens.
    float* target_;
};

}  // namespace

// Compacts the tween list in place: highlight fades are deleted and other tweens move forward in
// their old order. From fade, A, fade, B remain A and B in slots 0 and 1, with a count of 2. This
// happens before assign, which may move or shrink the storage the fades point into. A count of 0
// or less leaves no steps.
void UiStepIndicator::set_count(int32_t n) {
    int32_t kept = 0;
    for (int32_t i = 0; i < tweens.count(); ++i) {
        UiTween* t = tweens.at(i);
        // Other kinds of tween may be running on the same node, so the type decides which ones go.
        if (dynamic_cast<StepLevelTween*>(t))
            delete t;
        else
            tweens.tweens.as<UiTween*>(kept++) = t;
    }
    tweens.tweens.count = kept;
    levels.assign(n > 0 ? static_cast<size_t>(n) : 0u, 0.0f);
    selected = -1;
}

// Starts from the level's present value, not from 0 or 1, so a step caught at 0.4 fades on from
// 0.4 without a jump. The step must be a valid index; select has checked it. The tween is owned by
// the node's list from here on, and set_count deletes it from there.
void UiStepIndicator::fade(int32_t step, float to) {
    add_tween(new StepLevelTween(&levels[static_cast<size_t>(step)], levels[static_cast<size_t>(step)], to));
}

bool UiStepIndicator::select(int32_t index) {
    if (index < -1 || index >= count()) return false;
    if (index == selected) return true;
    // The old step has to be faded before selected is overwritten; -1 means there is none and must
    // not reach levels as an index.
    if (selected >= 0) fade(selected, 0.0f);
    selected = index;
    if (index >= 0) fade(index, 1.0f);
    return true;
}

float UiStepIndicator::piece_w(int32_t piece) const {
    return context ? (context->atlas[piece].right - context->atlas[piece].left) * kAtlasPixelScale : 0.0f;
}
float UiStepIndicator::piece_h(int32_t piece) const {
    return context ? (context->atlas[piece].bottom - context->atlas[piece].top) * kAtlasPixelScale : 0.0f;
}

float UiStepIndicator::width() {
    // A negative overlap is a gap: with -5 and pieces 30 wide, steps are 35 apart. Four steps with
    // an end piece 40 wide then take 35 * 3 + 40 = 145; a single step is just the end piece.
    return (piece_w(kStepPiece) - overlap) * static_cast<float>(count() - 1) + piece_w(kStepEndPiece);
}
float UiStepIndicator::height() { return piece_h(kStepEndPiece); }

void UiStepIndicator::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        float x = absolute_x();
        const float y = absolute_y();
        const float opacity = world_alpha(), turn = world_rotation();
        TextureResource* atlas = ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr;
        auto uv = [&](int32_t piece) {
            const UiAtlasRect& r = ctx->atlas[piece];
            return UvRect{r.left, r.top, r.right, r.bottom};
        };
        const float pw = piece_w(kStepPiece), ph = piece_h(kStepPiece);
        const float ew = piece_w(kStepEndPiece), eh = piece_h(kStepEndPiece);
        const int32_t n = count();
        // Covers all steps but the last, which has its own sprite. With no steps or one the loop
        // does not run.
        for (int32_t i = 0; i + 1 < n; ++i) {
            draw_list->add_quad(atlas, x, y, pw, ph, uv(kStepPiece), 3, turn, kUiDefaultColour, opacity, 0, 0, 0.5f, 0.5f);
            // The highlight takes the base piece's place and size. Its opacity is the product of
            // both: a node at 0.5 with a level of 0.5 gives 0.25. At level 0 no quad is added.
            if (levels[i] > 0.0f)
                draw_list->add_quad(atlas, x, y, pw, ph, uv(kStepHighlight), 3, turn, kUiDefaultColour,
                                    opacity * levels[i], 0, 0, kUiCentring, kUiCentring);
            // The same spacing as in width(); change both together or the drawn row no longer fits
            // the reported size.
            x += pw - overlap;
        }
        // Also guards levels.back(), which is undefined on an empty vector.
        if (n > 0) {
            draw_list->add_quad(atlas, x, y, ew, eh, uv(kStepEndPiece), 3, turn, kUiDefaultColour, opacity, 0, 0,
                                kUiCentring, kUiCentring);
            if (levels.back() > 0.0f)
                ctx->draw_sprite(draw_list, kStepEndHighlight, kFlipNone, x, y, ew, eh, turn, kUiDefaultColour,
                                 opacity * levels.back(), 0);
        }
        cache_valid = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

UiStepIndicator* step_self(lua_State* L) {
    auto* s = static_cast<UiStepIndicator*>(LuaBinding::to_native(L, &g_ui_step_indicator_class.descriptor, 1, nullptr));
    if (!s) luaL_argerror(L, 1, "UiStepIndicator expected");
    return s;
}

int step_set_count(lua_State* L) {
    UiStepIndicator* s = step_self(L);
    const lua_Integer n = luaL_checkinteger(L, 2);
    // Checked on the full lua_Integer before the cast to 32 bits, so a huge count cannot wrap
    // round to a small one.
    luaL_argcheck(L, n >= 0 && n <= 4096, 2, "step count must be between 0 and 4096");
    s->set_count(static_cast<int32_t>(n));
    return 0;
}

// 1-based from scripts; 0 clears the selection.
int step_select(lua_State* L) {
    UiStepIndicator* s = step_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The range is tested before the cast. Script value 1 becomes index 0, and 0 becomes -1, which
    // select takes as no step.
    if (i < 0 || i > s->count() || !s->select(static_cast<int32_t>(i) - 1))
        return luaL_argerror(L, 2, "step outside the indicator's steps");
    return 0;
}

constexpr LuaMethod kStepMethods[] = {{"set_count", step_set_count}, {"select", step_select}};

// No members are listed, so this spec gives scripts the two methods but not levels, selected or
// overlap.
const LuaClassSpec kStepSpec{.name = "UiStepIndicator",
                             .bound = &g_ui_step_indicator_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<UiStepIndicator>,
                             .bound_part_offset = lua_bound_part_offset<UiStepIndicator>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiStepIndicator>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiStepIndicator>,
                             .methods = kStepMethods};
LUA_REGISTER_CLASS(kStepSpec);

}  // namespace
