// The input prompt bar's requests, matching, sliding and fading, drawing, clicks and script class.
#include "ui/widgets/ui_prompt_bar.h"

#include "platform/input/input_actions.h"

#include <algorithm>
#include <cfloat>

#include "ui/core/ui_constants.h"
#include "ui/core/ui_input_icons.h"
#include "ui/widgets/ui_input_icon.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Shows input prompts, an icon with a text, in a left and a right group that slide and fade as the
// set of prompts changes. Callers add requests ahead of each update, which matches them by action
// and text against the prompts on show, animates those and then empties the requests; a prompt
// that is not requested again therefore fades out. Drawing and pointer tests work on the shown
// lists, while width and the script listings read the pending requests. Each entry in any of the
// four lists owns a reference to its text handle.
LuaBoundClass g_ui_prompt_bar_class;
extern LuaBoundClass g_colour32_class;

namespace {
// The target of a prompt that has not been placed yet.
constexpr float kUnplaced = FLT_MAX;
}  // namespace

UiPromptBar::UiPromptBar(UiEnvironment* environment) : UiNode(environment, 32, 512) {
    left_requests.reserve(16);
    right_requests.reserve(16);
    // The new name is interned before the handle the base class left is released, and the node
    // then owns the new one.
    NameHandle* n = StringPool::instance().intern(kPromptBarName);
    name_release(name);
    name = n;
}

UiPromptBar::~UiPromptBar() {
    // All four lists hold text references, so each must be released before the vectors go.
    clear_shown();
    release_requests(left_requests);
    release_requests(right_requests);
}

void UiPromptBar::release_requests(std::vector<PromptRequest>& requests) {
    // The text is a plain handle that clearing the vector would not release, so the references are
    // given back first.
    for (PromptRequest& r : requests) name_release(r.text);
    requests.clear();
}

void UiPromptBar::add_request(std::vector<PromptRequest>& requests, uint8_t action, const char* text, int32_t order,
                              bool clickable, bool flag_b) {
    PromptRequest r{};
    // Interning gives equal texts the same handle, which lets sync compare pointers. A null text
    // is treated as an empty one.
    r.text = StringPool::instance().intern(text ? text : "");
    r.action = action;
    r.icon = static_cast<uint8_t>(ui_icon_index_for_input(action));
    float m[2] = {0.0f, 0.0f};
    if (context) {
        context->icon_metrics(m, r.icon);
        // Measured at the unscaled text size; extent() applies the world scale later. Without a
        // context the text and icon sizes stay 0.
        r.text_width = context->measure_text(r.text->c_str(), kPromptFont, kPromptTextSize);
    }
    r.icon_width = m[0];
    r.icon_height = m[1];
    // A negative order means "after those already there", using the count as the order. After a
    // single request with order 5, one without an order gets 1 and so sorts in front of it.
    r.order = order >= 0 ? order : static_cast<int32_t>(requests.size());
    r.clickable = clickable ? 1 : 0;
    r.flag_b = flag_b ? 1 : 0;
    requests.push_back(r);
    // The stable sort keeps requests with equal orders in the sequence they were added.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const PromptRequest& a, const PromptRequest& b) { return a.order < b.order; });
}

float UiPromptBar::extent(const PromptRequest& p) {
    // The two parts are floored separately: 30.5 for gap and icon plus 60.9 for scaled text make
    // 90, not 91. Layout, width and hit tests all use this sum, so a change here moves them
    // together.
    return ui_floor(icon_gap + p.icon_width) + ui_floor(world_scale() * p.text_width);
}

bool UiPromptBar::sync(std::vector<ShownPrompt>& shown, const std::vector<PromptRequest>& requests, bool forward,
                       float dt) {
    // Every prompt is presumed gone until a request claims it below.
    for (ShownPrompt& p : shown) p.present = 0;
    for (const PromptRequest& r : requests) {
        // New prompts join the list being searched, so a second identical request in the same
        // update finds the first one and the prompt is shown once.
        auto it = std::find_if(shown.begin(), shown.end(),
                               [&](const ShownPrompt& p) { return p.action == r.action && p.text == r.text; });
        if (it != shown.end()) {
            // A match just marks the prompt present; it keeps the order, sizes and animation state
            // it already has.
            it->present = 1;
            continue;
        }
        ShownPrompt p{};
        static_cast<PromptRequest&>(p) = r;
        // The shown copy needs a reference of its own, because update releases the request's
        // reference right after both groups are synced.
        p.text = name_add_ref(r.text);
        p.present = 1;
        p.target = kUnplaced;
        shown.push_back(p);
    }
    // Departing prompts sort behind the present ones. They take no room in the layout below and
    // fade at the place where they last stood.
    std::stable_sort(shown.begin(), shown.end(), [](const ShownPrompt& a, const ShownPrompt& b) {
        if (a.present != b.present) return a.present > b.present;
        return a.order < b.order;
    });
    bool changed = false;
    float pos = 0.0f;
    for (ShownPrompt& p : shown) {
        if (!p.present) {
            changed = true;
            p.alpha = instant_clear ? 0.0f : std::max(p.alpha - dt * fade_speed, 0.0f);
            continue;
        }
        const float step = extent(p) + spacing;
        // The right group steps back before placing, so its positions are negative and run
        // leftwards: steps of 50 and 40 give -50 and -90. The left group places first and steps
        // afterwards, giving 0 and 50.
        if (!forward) pos -= step;
        if (p.target != pos) {
            changed = true;
            // A new prompt appears directly at its place; one already placed slides from wherever
            // it is now, even in the middle of another slide. The old target is tested here, so it
            // must not be overwritten before this line.
            p.start = p.current = p.target == kUnplaced ? pos : p.current;
            p.target = pos;
            p.time = 0.0f;
        } else if (p.current != p.target) {
            changed = true;
            p.time += dt;
            if (p.time >= kPromptSlideSeconds) {
                // Landing on the exact target makes the comparison above false from then on, which
                // ends the slide and the rebuilds it causes.
                p.current = p.target;
            } else {
                // Equals start + (2 * C1 * t - C2 * t * t) * (target - start), a quadratic ease
                // over the slide time.
                p.current = p.start - (kPromptCurveC2 * p.time * p.time - 2.0f * kPromptCurveC1 * p.time) *
                                          (p.target - p.start);
            }
        }
        if (p.alpha < kPromptFullAlpha) {
            // A prompt requested again while fading out rises from the alpha it still has.
            p.alpha = std::min(p.alpha + dt * fade_speed, kPromptFullAlpha);
            changed = true;
        }
        // on_pointer just writes the hover flag; the change is picked up here at the next update
        // and triggers a rebuild.
        if (p.hovered != p.hovered_seen) {
            p.hovered_seen = p.hovered;
            changed = true;
        }
        if (forward) pos += step;
    }
    // Walking backwards keeps the indexes still to be visited valid after an erase. A departing
    // prompt has already set changed, so the bar is redrawn without it.
    for (size_t i = shown.size(); i-- > 0;) {
        if (!shown[i].present && shown[i].alpha <= 0.0f) {
            name_release(shown[i].text);
            shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return changed;
}

// Removes the shown prompts at once, with no fade. Pending requests are left alone, so the next
// update brings them in as new prompts.
void UiPromptBar::clear_shown() {
    for (ShownPrompt& p : left_shown) name_release(p.text);
    for (ShownPrompt& p : right_shown) name_release(p.text);
    left_shown.clear();
    right_shown.clear();
}

void UiPromptBar::update(float dt) {
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
    // Both results are stored before they are combined, because a short-circuit in the condition
    // would skip the right group whenever the left one changed.
    const bool changed_left = sync(left_shown, left_requests, true, dt);
    const bool changed_right = sync(right_shown, right_requests, false, dt);
    // Requests last for one update and must be released after both syncs, which still read their
    // texts.
    release_requests(left_requests);
    release_requests(right_requests);
    if (changed_left || changed_right) invalidate();
    // Reset once both groups have seen it, so the flag affects a single update.
    instant_clear = 0;
}

float UiPromptBar::width() {
    // With no requests pending the result is just the margin, whatever prompts are on show.
    float w = margin;
    for (const PromptRequest& r : left_requests) w += extent(r) + icon_gap + spacing;
    for (const PromptRequest& r : right_requests) w += extent(r) + icon_gap + spacing;
    return w;
}

void UiPromptBar::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float x = absolute_x(), y = absolute_y(), w = width(), h = height();
        const float s = world_scale(), a = world_alpha();
        float right_edge = w;
        for (const PromptRequest& r : right_requests) right_edge += extent(r) + icon_gap + spacing;
        // Centred using the common icon height and not each icon's own, so all the icons in the
        // row share one top edge.
        const float icon_y = ui_floor((h - kPromptIconHeight) * kUiCentring + y);
        const float text_y = ui_floor((h - ctx->set_font_size(kPromptFont, s)) * kUiCentring + y);
        const Colour32 colour = use_text_colour ? text_colour : kPromptTextColour;
        TextureResource* icons = ui_inline_icon_texture(*ctx);
        auto draw_group = [&](const std::vector<ShownPrompt>& group, float base) {
            for (const ShownPrompt& p : group) {
                const float px = base + p.current;
                // The prompt's own fade multiplies the node's alpha, so a fading prompt also
                // follows the fade of its parents.
                ctx->draw_icon(draw_list, icons, p.icon, px, icon_y, p.icon_width, p.icon_height, a * p.alpha);
                ctx->draw_text(nullptr, draw_list, p.text->c_str(), kPromptFont, s, colour, px + p.icon_width + icon_gap,
                               text_y, a * p.alpha, scissor);
            }
        };
        draw_group(left_shown, x + margin + x_offset_bar);
        // With no requests pending the two margins cancel and the base is x + x_offset_bar. The
        // group's negative positions then place its prompts to the left of that point.
        draw_group(right_shown, x + right_edge - margin + x_offset_bar);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

bool UiPromptBar::test_group(lua_State* L, std::vector<ShownPrompt>& shown, float base, const PointerEventState* s) {
    for (ShownPrompt& p : shown) {
        const float left = base + p.current;
        // Departing prompts cannot be hit although they are still drawn. Both edges count as
        // inside.
        const bool over = p.present && left <= s->x && s->x <= left + extent(p);
        p.hovered = 0;
        if (over && p.clickable) {
            p.hovered = 1;
            if (s->flag2) {
                // The action is left on the Lua stack, and on_pointer returns 1 to hand it to the
                // script.
                push_input_action(L, p.action);
                return true;
            }
        }
    }
    return false;
}

int32_t UiPromptBar::on_pointer(lua_State* L, const PointerEventState* s) {
    // The hit areas are the prompts as drawn (x_offset included). The node's own width counts only
    // pending requests, which every update empties, so only the row's height gates the test.
    if (!contains_y(s->y)) {
        // A pointer that leaves the row must clear both groups here, since test_group does not run
        // for it.
        for (ShownPrompt& p : left_shown) p.hovered = 0;
        for (ShownPrompt& p : right_shown) p.hovered = 0;
        return 0;
    }
    const float x = absolute_x();
    if (test_group(L, left_shown, x + margin + x_offset_bar, s)) {
        // A press on the left ends the search, so the right group's hover flags are cleared here
        // in place of its own test.
        for (ShownPrompt& p : right_shown) p.hovered = 0;
        return 1;
    }
    return test_group(L, right_shown, x + width() - margin + x_offset_bar, s) ? 1 : 0;
}

namespace {

UiPromptBar* bar_self(lua_State* L) {
    auto* b = static_cast<UiPromptBar*>(LuaBinding::to_native(L, &g_ui_prompt_bar_class.descriptor, 1, nullptr));
    if (!b) luaL_argerror(L, 1, "UiPromptBar expected");
    return b;
}

// Lists pending requests, not the prompts on show, so right after an update the table is empty.
// Entries are numbered from 1, in sorted order.
int push_prompts(lua_State* L, const std::vector<PromptRequest>& requests) {
    lua_createtable(L, static_cast<int>(requests.size()), 0);
    for (size_t i = 0; i < requests.size(); ++i) {
        lua_createtable(L, 0, 2);
        push_input_action(L, requests[i].action);
        lua_setfield(L, -2, "action");
        lua_pushstring(L, requests[i].text->c_str());
        lua_setfield(L, -2, "text");
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}
int bar_left_prompts(lua_State* L) { return push_prompts(L, bar_self(L)->left_requests); }
int bar_right_prompts(lua_State* L) { return push_prompts(L, bar_self(L)->right_requests); }

// add_left / add_right(action, text, [order], [clickable], [flag_b]); nil counts as not given.
int add_common(lua_State* L, bool left) {
    UiPromptBar* b = bar_self(L);
    const uint8_t action = input_action_arg(L, 2);
    const char* text = luaL_checkstring(L, 3);
    int32_t order = -1;
    if (!lua_isnoneornil(L, 4)) {
        const lua_Integer o = luaL_checkinteger(L, 4);
        // Clamped before narrowing: an order of -5 becomes 0 and a huge one INT32_MAX. That leaves
        // -1 to mean "not given" alone.
        order = static_cast<int32_t>(std::clamp<lua_Integer>(o, 0, INT32_MAX));
    }
    // Prompts are clickable unless the script passes false; nil keeps the default.
    const bool clickable = lua_isnoneornil(L, 5) ? true : lua_toboolean(L, 5) != 0;
    const bool flag_b = lua_isnoneornil(L, 6) ? false : lua_toboolean(L, 6) != 0;
    b->add_request(left ? b->left_requests : b->right_requests, action, text, order, clickable,
                   flag_b);
    return 0;
}
int bar_add_left(lua_State* L) { return add_common(L, true); }
int bar_add_right(lua_State* L) { return add_common(L, false); }
int bar_clear(lua_State* L) {
    bar_self(L)->clear_shown();
    return 0;
}
int bar_set_scale(lua_State* L) {
    UiPromptBar* b = bar_self(L);
    b->set_scale(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

constexpr LuaMethod kBarMethods[] = {{"left_prompts", bar_left_prompts}, {"right_prompts", bar_right_prompts},
                                     {"add_left", bar_add_left},         {"add_right", bar_add_right},
                                     {"clear", bar_clear},               {"set_scale", bar_set_scale}};

void bar_members(LuaClassBuilder& b) {
    b.field("extra_scale", &UiPromptBar::extra_scale)
        .field("margin", &UiPromptBar::margin)
        .add_value_field<g_colour32_class>("text_colour", offsetof(UiPromptBar, text_colour))
        .add_bool_field("use_text_colour", offsetof(UiPromptBar, use_text_colour))
        .add_bool_field("instant_clear", offsetof(UiPromptBar, instant_clear))
        .field("x_offset", &UiPromptBar::x_offset_bar);
}

// text_colour is exposed through the Colour32 class, and add_left, add_right and the listings
// exchange input action values with scripts.
LuaBoundClass* const kBarPrerequisites[] = {&g_ui_constants_class, &g_colour32_class, &g_input_action_enum};

const LuaClassSpec kPromptBarSpec{.name = "UiPromptBar",
                                  .bound = &g_ui_prompt_bar_class,
                                  .base = &g_ui_node_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 8,
                                  .size_of = lua_size_of<UiPromptBar>,
                                  .bound_part_offset = lua_bound_part_offset<UiPromptBar>(),
                                  .push = ui_node_push_callback,
                                  .construct = ui_construct_from_environment<UiPromptBar>,
                                  .ctor_arg_count = 1,
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = ui_class_identity<UiPromptBar>,
                                  .methods = kBarMethods,
                                  .members = bar_members,
                                  .prerequisites = kBarPrerequisites};
LUA_REGISTER_CLASS(kPromptBarSpec);

}  // namespace
