// The page indicator's layout, drawing and script class.
#include "ui/controls/ui_page_indicator.h"

#include <cmath>
#include <cstring>

#include "platform/text/text_table.h"
#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_page_indicator_class;
extern LuaBoundClass g_ui_icon_enum;

namespace {
constexpr float kAtlas = kUiAtlasPageSize;
constexpr float kFallback = 1.0f;
constexpr float kBox = 0.5f;
constexpr float kCentre = 0.5f;
constexpr float kBoxTop = 0.0f;
constexpr float kIconBase = 1.0f;
constexpr float kIconSpan = 1.0f;
constexpr float kIconDefault = 1.0f;
constexpr float kIconWideA = 1.5f;
constexpr float kIconWideB = 2.0f;
constexpr Colour32 kLabelColour{255, 255, 255, 255};
constexpr Colour32 kFrameColour{160, 160, 160, 255};

// Copies the bits unchanged, the reverse of the copy in set_type. The default selected_colour of
// -1 has every bit set, which gives 255 in all channels.
Colour32 argb_colour(int32_t word) {
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}

// Width of an icon relative to its height. With a 20 pixel icon height, code 43 is drawn 30 wide,
// code 45 is drawn 40 wide and an unlisted code 20 wide.
float icon_factor(int32_t code) {
    switch (code) {
    case 43: case 46: case 52: case 53: case 54: case 57: return kIconWideA;
    case 45: return kIconWideB;
    default: return kIconDefault;
    }
}
}  // namespace

UiPageIndicator::UiPageIndicator(UiEnvironment* environment, int32_t count)
    : UiNode(environment, 32, 512), box_count(count) {
    // The label holds a counted reference from the start, which the destructor gives back.
    label = name_add_ref(g_empty_name);
}

UiPageIndicator::~UiPageIndicator() { name_release_and_clear(label); }

void UiPageIndicator::set_type(int32_t type) {
    // A type outside 0 to 2, or a node without a context, keeps the previous colour but still
    // causes a redraw. Type 2 reads style 471.
    if (type >= 0 && type <= 2 && context) {
        const uint32_t word = context->style[469 + type];
        std::memcpy(&selected_colour, &word, sizeof word);
    }
    invalidate();
}

void UiPageIndicator::set_text(const char* key) {
    NameHandle** found = text_lookup(NameArg(key));
    NameHandle* text = found ? *found : nullptr;
    // A key that is not found leaves the old text in place. Assigning is skipped when the label
    // already is that text.
    if (text && text != label) name_assign(label, text);
    invalidate();
}

namespace {
float scale_of(const UiNode* n) { return n->scale * (n->parent ? n->parent->world_scale() : 1.0f); }
}  // namespace

// Refreshes label_width and box_scale, which width and frame_length read. Call it after changing
// the text or height and before asking for the width, unless a redraw has updated both already.
void UiPageIndicator::measure() {
    if (!context) return;
    const float s = scale_of(this);
    label_width = context->measure_text(label ? label->c_str() : "", font_slot, s);
    const UiAtlasRect r = context->atlas[kSelectedBoxSprite];
    const float bh = (r.bottom - r.top) * kAtlas;
    // Scales the box sprite to half of the height basis: with a height of 40 and a sprite 25 high,
    // the scale is 40 * 0.5 / 25 = 0.8. A sprite of no height gives 0 instead of a division by
    // zero.
    box_scale = bh != 0.0f ? height_basis() * kBox / bh : 0.0f;
}

float UiPageIndicator::frame_length() {
    if (!context) return 0.0f;
    const UiAtlasRect r = context->atlas[kSelectedBoxSprite];
    const float bw = (r.right - r.left) * kAtlas;
    float metrics[2] = {0, 0};
    context->icon_metrics(metrics, icon);
    // Spacing lies between boxes, so there is one less than there are boxes. Three boxes 20 wide
    // after scaling take 60 + 2 * 7 = 74, to which the icon's width and two gaps of 10 are added.
    return bw * box_scale * static_cast<float>(box_count) + (static_cast<float>(box_count) - 1.0f) * box_spacing +
           metrics[0] * kIconSpan + 2.0f * gap;
}

float UiPageIndicator::width() {
    if (!context) return 0.0f;
    const UiAtlasRect e = context->atlas[kFrameRight];
    // The single height_basis term is the left frame piece, which is drawn as a square of that
    // height.
    return label_width + margin + height_basis() + frame_length() + (e.right - e.left) * kAtlas;
}

void UiPageIndicator::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    // The quads are kept between frames and rebuilt after an invalidation or an atlas change,
    // since they store atlas coordinates.
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float h = height_basis();
        const float x0 = absolute_x(), y0 = std::floor(absolute_y());
        const float a = alpha * (parent ? parent->world_alpha() : 1.0f);
        const float s = scale_of(this);
        const UiAtlasRect sel = ctx->atlas[kSelectedBoxSprite];
        float bw = (sel.right - sel.left) * kAtlas, bh = (sel.bottom - sel.top) * kAtlas;
        if (bw < 0) bw = kFallback;
        if (bh < 0) bh = kFallback;
        const float f = h * kBox;
        // Must be set before the frame_length call below, which multiplies by it.
        box_scale = bh != 0.0f ? f / bh : 0.0f;
        const float box_w = box_scale * bw;
        const char* text = label ? label->c_str() : "";
        int32_t lines = 1;
        for (const char* p = text; *p; ++p) lines += *p == '\n';
        // Counts one line more than there are newlines, so "a\nb" is two lines high. The block's
        // total height then centres the label in h. At scale 0 the font call is skipped.
        const float k = s == 0.0f ? 0.0f : ctx->set_font_size(font_slot, s) * static_cast<float>(lines);
        ctx->draw_text(nullptr, draw_list, text, font_slot, s, kLabelColour, x0, y0 + kCentre * (h - k), a, nullptr);
        label_width = ctx->measure_text(text, font_slot, s);
        float x = x0 + label_width + margin;
        const float length = frame_length();
        const auto piece = [&](int32_t sprite, float px, float py, float w, float ph, Colour32 c, float pivot) {
            const UiAtlasRect& r = ctx->atlas[sprite];
            draw_list->add_quad(ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr, px, py, w, ph,
                                UvRect{r.left, r.top, r.right, r.bottom}, 3, 0.0f, c, a, 0, 0, pivot, pivot);
        };
        const UiAtlasRect end = ctx->atlas[kFrameRight];
        piece(kFrameLeft, x, y0, h, h, kFrameColour, 0.0f);
        // The middle piece stretches to the frame length between the two end pieces, so the frame
        // grows with the box count.
        piece(kFrameMiddle, x + h, y0, length, h, kFrameColour, 0.0f);
        piece(kFrameRight, x + h + length, y0, (end.right - end.left) * kAtlas, h, kFrameColour, 0.0f);
        x += h;
        for (int32_t i = 0; i < box_count; ++i) {
            // A selected index outside the row highlights no box, as set_selected does not limit
            // it.
            const bool on = i == selected;
            piece(on ? kSelectedBoxSprite : kBoxSprite, x, y0 + kBoxTop, box_w, f,
                  on ? argb_colour(selected_colour) : kFrameColour, 0.5f);
            // Spacing is added after the last box too, so the icon starts one spacing plus one gap
            // past it: 17 pixels with the defaults.
            x += box_w + box_spacing;
        }
        x += gap;
        const float w = f * kIconBase;
        const float ih = w * kIconDefault, iw = w * icon_factor(icon);
        ctx->draw_icon(draw_list, nullptr, icon, x, y0 + kCentre * (h - ih), iw, ih, a);
        // Both flags are set once the list is complete; later frames go straight to the flush.
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

// luaL_argerror does not return, so callers get a non-null pointer.
UiPageIndicator* pi_self(lua_State* L) {
    auto* p =
        static_cast<UiPageIndicator*>(LuaBinding::to_native(L, &g_ui_page_indicator_class.descriptor, 1, nullptr));
    if (!p) luaL_argerror(L, 1, "UiPageIndicator expected");
    return p;
}


int pi_set_type(lua_State* L) {
    UiPageIndicator* p = pi_self(L);
    p->set_type(lua_check_int32(L, 2));
    return 0;
}
int pi_set_selected(lua_State* L) {
    UiPageIndicator* p = pi_self(L);
    p->set_selected(lua_check_int32(L, 2));
    return 0;
}
int pi_set_text(lua_State* L) {
    UiPageIndicator* p = pi_self(L);
    p->set_text(luaL_checkstring(L, 2));
    return 0;
}
int pi_set_count(lua_State* L) {
    UiPageIndicator* p = pi_self(L);
    // The count is held to this range because each box adds a quad to the list; the constructor
    // applies the same limits.
    p->set_count(lua_check_int32(L, 2, 0, kUiPageIndicatorMaxBoxes));
    return 0;
}
int pi_measure(lua_State* L) {
    UiPageIndicator* p = pi_self(L);
    // The argument is checked for its type but not read further.
    luaL_checktype(L, 2, LUA_TUSERDATA);  // the render target; its measures are the context's
    p->measure();
    return 0;
}

constexpr LuaMethod kPageMethods[] = {{"set_type", pi_set_type},
                                      {"set_selected", pi_set_selected},
                                      {"set_text", pi_set_text},
                                      {"set_count", pi_set_count},
                                      {"measure", pi_measure}};

void page_members(LuaClassBuilder& b) {
    b.add_member("icon", &UiPageIndicator::icon, ui_set_enum_byte_member<g_ui_icon_enum, 58>,
                 ui_push_enum_byte_member<g_ui_icon_enum>)
        .field("fixed_height", &UiPageIndicator::fixed_height);
}

// Builds the object in storage supplied by the binding. The environment is at index first and the
// count follows it, which matches ctor_arg_count of 2.
void construct_page(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    const int32_t count = lua_check_int32(L, first + 1, 0, kUiPageIndicatorMaxBoxes);
    (new (object) UiPageIndicator(env, count))->adopt_script_reference();
}

const LuaClassSpec kPageSpec{.name = "UiPageIndicator",
                             .bound = &g_ui_page_indicator_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<UiPageIndicator>,
                             .bound_part_offset = lua_bound_part_offset<UiPageIndicator>(),
                             .push = ui_node_push_callback,
                             .construct = construct_page,
                             .ctor_arg_count = 2,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiPageIndicator>,
                             .methods = kPageMethods,
                             .members = page_members};
LUA_REGISTER_CLASS(kPageSpec);

}  // namespace
