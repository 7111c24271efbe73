// The banner list's entries, motion, layout, drawing and script classes.
#include "ui/widgets/ui_banner_list.h"

#include <cstring>

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_skin_names.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Keeps a fixed array of banners, lays them out in a column, animates the selected one and gives
// Lua access to both the list and its entries. update advances the motion and invalidates, then
// draw_content rebuilds the draw list by calling draw_banner for each entry and moving down by the
// height it reports. Slots are reused: add and clear both reset them, so names, images and tweens
// are given back there. Scripts hold a list reference plus an index, which is resolved again at
// each use.
LuaBoundClass g_ui_banner_list_class;
LuaBoundClass g_ui_banner_class;

namespace {
Colour32 style_colour(const UiContext* ctx, int32_t id) {
    Colour32 c;
    // The style word's bytes are copied rather than converted, so its byte layout must match
    // Colour32. id has to be a valid style index.
    std::memcpy(&c, &ctx->style[id], sizeof c);
    return c;
}
Colour32 word_colour(uint32_t word) {
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}
}  // namespace

// Returns a slot to its blank state and drops what it owned. Afterwards the slot still holds two
// references to the empty name, which the list's destructor must release.
void UiBanner::reset() {
    NameHandle* empty = StringPool::instance().empty();
    name_release(title);
    name_release(subtitle);
    title = name_add_ref(empty);
    subtitle = name_add_ref(empty);
    named_resource_release(image);
    image = nullptr;
    // The tween writes to extra_height, so it goes before that field is set to zero.
    delete extra_tween;
    extra_tween = nullptr;
    motion.stop();
    motion.mode = kMotionStill;
    motion.progress = 0.0f;
    motion.pan_speed = 0.0f;
    std::memcpy(motion.uv, kMotionFullUv, sizeof motion.uv);
    extra_height = 0.0f;
    lines = 1;
    show_icon = show_arrows = show_overlay = flag_a = flag_b = 0;
}

void UiBanner::tween_extra(float duration, float target) {
    // A running tween is replaced, and the new one starts from the current extra_height, so
    // changing the target halfway causes no jump.
    delete extra_tween;
    extra_tween = new FloatTween(&extra_height, extra_height, target, 0.0f, duration, 3);
}

void UiBanner::advance(float dt, float w, float h) {
    const bool ready = image && image->is_loaded();
    // w and h are the size of the area the picture fills. With no image the motion gets ready =
    // false and a picture size of zero.
    motion.advance(dt, ready, image ? static_cast<float>(image->width()) : 0.0f,
                   image ? static_cast<float>(image->height()) : 0.0f, w, h);
    if (extra_tween) {
        extra_tween->update(dt);
        // A finished tween is dropped and extra_height keeps the last value written to it.
        if (extra_tween->done) {
            delete extra_tween;
            extra_tween = nullptr;
        }
    }
}

UiBannerList::UiBannerList()
    : banner_pulse(&banner_pulse_level, 0.0f, 1.0f, kBannerPulseRamp, kBannerFadeTime, kBannerPulseRamp, 0.0f) {}

UiBannerList::UiBannerList(UiEnvironment* environment)
    : UiScrollList(environment, 512, 512),
      banner_pulse(&banner_pulse_level, 0.0f, 1.0f, kBannerPulseRamp, kBannerFadeTime, kBannerPulseRamp, 0.0f) {
    row_height = kBannerRowHeight;
    NameHandle* n = StringPool::instance().intern(kBannerListNodeName);
    name_release(name);
    name = n;
}

UiBannerList::~UiBannerList() {
    clear();
    // clear resets only the live entries and leaves empty names in them, and slots used earlier
    // may hold names too. The loop therefore covers the whole array, not just the first count
    // entries.
    for (UiBanner& b : banners) {
        name_release(b.title);
        name_release(b.subtitle);
        b.title = b.subtitle = nullptr;
    }
}

void UiBannerList::dispose() {
    // Entries go first, so their images and tweens are released before the base class is taken
    // down.
    clear();
    UiScrollList::dispose();
}

UiBanner* UiBannerList::add() {
    // A full list gives null and changes nothing. The returned pointer is to a slot in the array,
    // which a later clear and add will reuse for another banner.
    if (count >= capacity || count >= kBannerCapacity) return nullptr;
    UiBanner& b = banners[count++];
    b.reset();
    return &b;
}

void UiBannerList::clear() {
    // Slots are reset, not destroyed, so pointers to them stay addressable but their content is
    // gone.
    for (int32_t i = 0; i < count; ++i) banners[i].reset();
    count = 0;
}

float UiBannerList::banner_height(const UiBanner& b) const {
    // With 2 lines, a row_height of 40 and an entry_gap of 5 the height is 85; an extra_height of
    // 30 with an extra_gap of 4 makes it 119. The extra gap counts only while the extra panel has
    // height.
    float h = static_cast<float>(b.lines) * row_height + entry_gap;
    if (b.extra_height > 0.0f) h += extra_gap + b.extra_height;
    return h;
}

// The sum includes the gap below the last banner and is 0 for an empty list. It matches the steps
// draw_content takes down the column.
float UiBannerList::height() {
    float h = 0.0f;
    for (int32_t i = 0; i < count; ++i) h += banner_height(banners[i]);
    return h;
}

// Gives the top of a banner's extra panel, measured from the top of the list. Extra panels of
// earlier banners are not counted. With one-line banners, a row_height of 40, an entry_gap of 5
// and an extra_gap of 4, index 1 gives 45 + 44 = 89. A negative index gives 0, and one past the
// end gives the sum over all banners.
float UiBannerList::extra_top(int32_t index) const {
    float y = 0.0f;
    const int32_t before = std::min(std::max(index, 0), count);
    for (int32_t i = 0; i < before; ++i) y += static_cast<float>(banners[i].lines) * row_height + entry_gap;
    if (index >= 0 && index < count) y += static_cast<float>(banners[index].lines) * row_height + extra_gap;
    return y;
}

// Queues a push out to peak and a return to 0. The return tween's delay equals the push's
// duration, so the second takes over where the first ends.
void UiBannerList::nudge(float* field, float peak) {
    auto* out = new FloatTween(field, *field, peak, 0.0f, kBannerNudgeSeconds, 0);
    tweens.append(out);
    out->update(0.0f);
    tweens.append(new FloatTween(field, peak, 0.0f, kBannerNudgeSeconds, kBannerNudgeSeconds, 0));
}

// Fades the arrows in or out to suit the newly selected banner. The fade starts from the current
// arrow_level, so a quick change of selection turns back smoothly, and no tween is made when the
// level is already at its goal.
void UiBannerList::on_item_selected(int32_t index) {
    const UiBanner* b = banner(index);
    FloatTween* t = nullptr;
    // An index without a banner is treated like a banner without arrows and fades them out.
    if (b && b->show_arrows) {
        if (arrow_level < 1.0f) t = new FloatTween(&arrow_level, arrow_level, 1.0f, 0.0f, kBannerFadeTime, 2);
    } else if (arrow_level > 0.0f) {
        t = new FloatTween(&arrow_level, arrow_level, 0.0f, 0.0f, kBannerFadeTime, 1);
    }
    if (!t) return;
    tweens.append(t);
    t->update(0.0f);
}

void UiBannerList::update(float dt) {
    UiScrollList::update(dt);
    banner_pulse.update(dt);
    // Only the selected banner advances, so the picture motion and extra tween of the others stand
    // still until they are selected. The height passed covers the text rows alone, without gaps or
    // extra panel.
    if (UiBanner* b = banner(selected)) b->advance(dt, width(), static_cast<float>(b->lines) * row_height);
    // The list is invalidated on each update, so setters and script fields that do not invalidate
    // still show at the next draw.
    invalidate();
}

// Adds one banner to the draw list from back to front, so the order of the calls decides what
// covers what. The result is false while a picture is still loading, and advance receives the
// distance to the next banner.
bool UiBannerList::draw_banner(UiContext* ctx, const UiBanner& b, float x, float y, float w, float a, float s,
                               bool selected_banner, float* advance) {
    bool complete = true;
    const float rh = static_cast<float>(b.lines) * row_height;
    auto sprite_size = [&](int32_t n, float* sw, float* sh) {
        const UiAtlasRect r = ctx->atlas_rect(n);
        *sw = (r.right - r.left) * kAtlasPixelScale;
        *sh = (r.bottom - r.top) * kAtlasPixelScale;
    };
    // The backing covers the banner and its extra panel together, and the banner itself is then
    // drawn over the upper part.
    if (b.extra_height != 0.0f) {
        ctx->fill_rect(draw_list, x, y, w, rh + extra_gap + b.extra_height, style_colour(ctx, 39), a, 0, 0.0f, 0.5f,
                       0.5f);
        float w70, h70, w71, h71;
        sprite_size(70, &w70, &h70);
        sprite_size(71, &w71, &h71);
        // The frame is two horizontal edges with two sides between them. With an extra_height of
        // 100 and h71 = 12, the top edge starts at ty, the sides run from ty + 12 for 76, and the
        // bottom edge starts at ty + 88.
        const float ty = y + rh + extra_gap;
        ctx->draw_sprite(draw_list, 71, 2, x, ty, w, h71, 0.0f, kBannerFrameColour, a, 0);
        ctx->draw_sprite(draw_list, 71, 0, x, ty + b.extra_height - h71, w, h71, 0.0f, kBannerFrameColour, a, 0);
        ctx->draw_sprite(draw_list, 70, 0, x, ty + h71, w70, b.extra_height - 2.0f * h71, 0.0f, kBannerFrameColour, a, 0);
        ctx->draw_sprite(draw_list, 70, 1, x + w - w70, ty + h71, w70, b.extra_height - 2.0f * h71, 0.0f,
                         kBannerFrameColour, a, 0);
    }
    // Stands in for a missing or loading picture: a full fill with a second fill over its upper
    // half.
    auto placeholder = [&] {
        ctx->fill_rect(draw_list, x, y, w, rh, style_colour(ctx, 33), a, 0, 0.0f, 0.5f, 0.5f);
        ctx->fill_rect(draw_list, x, y, w, 0.5f * rh, style_colour(ctx, 162), a, 0, 0.0f, 0.5f, 0.5f);
    };
    if (b.image) {
        if (b.image->is_loaded()) {
            // The motion's uv window selects the part of the picture to show, so panning changes
            // only these coordinates and not the quad.
            const UvRect uv{b.motion.uv[0], b.motion.uv[1], b.motion.uv[2], b.motion.uv[3]};
            draw_list->add_quad(b.image->texture_resource(), x, y, w, rh, uv, 0, 0.0f, kBannerFrameColour, a, 0, 0,
                                0.5f, 0.5f);
        } else {
            placeholder();
            complete = false;
        }
        // These pieces go over the picture and the placeholder alike, so only the area beneath
        // them changes when loading ends.
        ctx->draw_list_item_piece_a(draw_list, x, y, a, w, rh);
        ctx->draw_list_item_piece_b(draw_list, x, y, a, w, rh, kBannerColumnFraction);
        if (b.show_overlay) ctx->draw_sprite(draw_list, 47, 1, x, y, w, rh, 0.0f, kBannerOverlayColour, a, 0);
    } else if (selected_banner) {
        draw_highlight(ctx, x, y, w, rh, a, 0.0f, colour_variant);
    } else {
        placeholder();
    }
    // The border: the selected picture banner's two bars (the outer one pulsing), the others' frame.
    if (selected_banner && b.image) {
        // The outer bar's alpha follows the pulse, and the steady bar is added after it.
        ctx->draw_three_part_bar(draw_list, x, y, w, rh, style_colour(ctx, 2), a * banner_pulse_level, 31, 32, 33);
        ctx->draw_three_part_bar(draw_list, x, y, w, rh, style_colour(ctx, 2), a, 26, 27, 28);
    } else {
        ctx->draw_list_item_piece_d(draw_list, x, y, a, w, rh, style_colour(ctx, 9));
    }
    ctx->draw_list_item_piece_c(draw_list, x, y, w, rh, a);
    const char* title_text = b.title ? b.title->c_str() : "";
    // From two lines on, the title and subtitle are placed at text_x and text_y, each with a
    // shadow one unit right and down that must be drawn first. More than two lines only make the
    // banner taller; no further text is drawn.
    if (b.lines > 1) {
        const Colour32 shadow = word_colour(kListTextColourAlt);
        ctx->draw_text(nullptr, draw_list, title_text, 16, s, shadow, x + text_x + 1.0f, y + text_y + 1.0f, a, nullptr);
        ctx->draw_text(nullptr, draw_list, title_text, 16, s, style_colour(ctx, 36), x + text_x, y + text_y, a, nullptr);
        // The subtitle sits below the title by the title font's line height, although it uses a
        // font of its own.
        const float lh = ctx->set_font_size(16, s);
        const char* sub = b.subtitle ? b.subtitle->c_str() : "";
        ctx->draw_text(nullptr, draw_list, sub, 21, s, shadow, x + text_x + 1.0f, y + text_y + lh + 1.0f, a, nullptr);
        ctx->draw_text(nullptr, draw_list, sub, 21, s, style_colour(ctx, 37), x + text_x, y + text_y + lh, a, nullptr);
    } else {
        // A single line shows the title alone, centred and floored to whole units: with x = 100, w
        // = 400 and tw = 101, 249.5 becomes 249.
        const float tw = ctx->measure_text(title_text, 16, s);
        const float lh = ctx->set_font_size(16, s);
        ctx->draw_text(nullptr, draw_list, title_text, 16, s, style_colour(ctx, selected_banner ? 35 : 34),
                       ui_floor(x + 0.5f * w - 0.5f * tw), ui_floor(y + 0.5f * rh - 0.5f * lh), a, nullptr);
    }
    // The arrows stand outside the banner's edges. With x = 100, arrow_gap = 8 and a scaled width
    // of 20, the left one starts at 72 plus left_nudge. They need both show_arrows and a nonzero
    // arrow_level to be seen.
    if (selected_banner && b.show_arrows) {
        float aw, ah;
        sprite_size(5, &aw, &ah);
        aw *= arrow_scale;
        ah *= arrow_scale;
        const float ay = ui_floor(y + 0.5f * rh - 0.5f * ah);
        ctx->draw_sprite(draw_list, 5, 0, x - arrow_gap - aw + left_nudge, ay, aw, ah, 0.0f, kBannerFrameColour,
                         a * arrow_level, 0);
        ctx->draw_sprite(draw_list, 5, 1, x + w + arrow_gap + right_nudge, ay, aw, ah, 0.0f, kBannerFrameColour,
                         a * arrow_level, 0);
    }
    *advance = banner_height(b);
    return complete;
}

void UiBannerList::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (is_cache_valid() && !ctx->atlas_changed) {
        // The cached list is reused, so the highlight's current alpha has to be applied before the
        // flush.
        apply_highlight_alpha();
        draw_list->flush(scissor, buffer);
        return;
    }
    const float x = absolute_x(), w = width();
    // y is floored once here, and the banner heights are then added to it unrounded.
    float y = ui_floor(absolute_y());
    const float a = parent ? alpha * parent->world_alpha() : alpha;
    const float s = parent ? scale * parent->world_scale() : scale;
    draw_list->clear();
    // Reset along with the cleared list, before any banner is drawn again.
    highlight_element = -1;
    bool complete = true;
    for (int32_t i = 0; i < count; ++i) {
        float step = 0.0f;
        if (!draw_banner(ctx, banners[i], x, y, w, a, s, i == selected, &step)) complete = false;
        y += step;
    }
    // The cache counts as valid only if no picture was still loading. Otherwise the next draw
    // rebuilds, and the placeholder gives way once the image has loaded.
    if (complete) {
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

// ---------------------------------------------------------------------------------------------
// Script classes. A banner's script value names its list (a counted reference) and its index, so
// it never points into a list that is gone; a banner removed by `clear` reads as a script error.
namespace {

// The index is looked up at each use, so after a clear and a new add the value names whichever
// banner then stands at that index.
struct BannerRef {
    UiBannerList* list;
    int32_t index;
};

void push_banner(lua_State* L, UiBannerList* list, int32_t index) {
    void* p = LuaBinding::new_instance(L, &g_ui_banner_class.descriptor, static_cast<int32_t>(sizeof(BannerRef)), 0);
    if (!p) return;
    // The reference is taken only once the storage exists, so a failed allocation leaves the count
    // alone. destruct_banner_ref gives it back.
    list->add_ref();
    new (p) BannerRef{list, index};
}

void destruct_banner_ref(LuaClassDescriptor*, void* object) {
    auto* r = static_cast<BannerRef*>(object);
    if (r->list) r->list->release();
    // Cleared so that banner_self rejects the value and a second destruct releases nothing.
    r->list = nullptr;
}

// Both error calls leave the function, so the result is never null. Use it only within the current
// call, since the slot can be reused later.
UiBanner* banner_self(lua_State* L) {
    auto* r = static_cast<BannerRef*>(LuaBinding::to_native(L, &g_ui_banner_class.descriptor, 1, nullptr));
    if (!r || !r->list) luaL_argerror(L, 1, "UiBanner expected");
    UiBanner* b = r->list->banner(r->index);
    if (!b) luaL_error(L, "this banner is no longer in its list");
    return b;
}

int banner_set_image(lua_State* L) {
    UiBanner* b = banner_self(L);
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, 2, nullptr));
    if (!env) return luaL_argerror(L, 2, "ServiceEnvironment expected");
    const char* name = luaL_checkstring(L, 3);
    auto* service = static_cast<NamedResourceService*>(env->find(kEnvTextureService));
    // The new image is acquired before the old one is released, so setting the same name again
    // does not drop its last reference in between. Without a texture service the banner ends up
    // with no image.
    NamedResourceHandle* image = service ? service->acquire(name) : nullptr;
    named_resource_release(b->image);
    b->image = image;
    b->motion.stop();
    b->motion.progress = 1.0f;
    return 0;
}
int banner_configure(lua_State* L) {
    UiBanner* b = banner_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    b->motion.configure(L, 2);
    return 0;
}
int banner_tween_extra(lua_State* L) {
    UiBanner* b = banner_self(L);
    const float duration = static_cast<float>(luaL_checknumber(L, 2));
    // Both numbers are checked before tween_extra deletes the running tween, so a bad argument
    // leaves it in place.
    b->tween_extra(duration, static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}

// The member pointer is a template argument, so one function body serves both title and subtitle
// while keeping the plain Lua function signature.
template <NameHandle* UiBanner::*Field>
int get_name(lua_State* L) {
    UiBanner* b = banner_self(L);
    lua_pushstring(L, (b->*Field) ? (b->*Field)->c_str() : "");
    return 1;
}
template <NameHandle* UiBanner::*Field>
int set_name(lua_State* L) {
    UiBanner* b = banner_self(L);
    // Checking and interning come before the release, so an argument that is not a string raises
    // an error with the old name still in place.
    NameHandle* n = LuaBinding::intern_script_name(L, luaL_checkstring(L, 2));
    name_release(b->*Field);
    b->*Field = n;
    return 0;
}
template <uint8_t UiBanner::*Field>
int get_flag(lua_State* L) {
    lua_pushboolean(L, banner_self(L)->*Field);
    return 1;
}
template <uint8_t UiBanner::*Field>
int set_flag(lua_State* L) {
    UiBanner* b = banner_self(L);
    b->*Field = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int get_lines(lua_State* L) {
    lua_pushinteger(L, banner_self(L)->lines);
    return 1;
}
// Each line adds one row_height to the banner, and going above 1 switches draw_banner from the
// centred title to the title and subtitle layout.
int set_lines(lua_State* L) {
    UiBanner* b = banner_self(L);
    b->lines = lua_check_int32(L, 2);
    return 0;
}

constexpr LuaMethod kBannerMethods[] = {
    {"set_image", banner_set_image}, {"configure", banner_configure}, {"tween_extra", banner_tween_extra}};
constexpr LuaProperty kBannerProperties[] = {
    {"lines", get_lines, set_lines},
    {"title", get_name<&UiBanner::title>, set_name<&UiBanner::title>},
    {"subtitle", get_name<&UiBanner::subtitle>, set_name<&UiBanner::subtitle>},
    {"show_icon", get_flag<&UiBanner::show_icon>, set_flag<&UiBanner::show_icon>},
    {"show_arrows", get_flag<&UiBanner::show_arrows>, set_flag<&UiBanner::show_arrows>},
    {"show_overlay", get_flag<&UiBanner::show_overlay>, set_flag<&UiBanner::show_overlay>},
    {"flag_a", get_flag<&UiBanner::flag_a>, set_flag<&UiBanner::flag_a>},
    {"flag_b", get_flag<&UiBanner::flag_b>, set_flag<&UiBanner::flag_b>},
};
// There is no construct entry, so scripts get banners from the list's add and banner methods. The
// size is that of BannerRef, not of UiBanner.
const LuaClassSpec kBannerSpec{.name = "UiBanner",
                               .bound = &g_ui_banner_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<BannerRef>,
                               .destruct = destruct_banner_ref,
                               .methods = kBannerMethods,
                               .properties = kBannerProperties};
LUA_REGISTER_CLASS(kBannerSpec);

UiBannerList* list_self(lua_State* L) {
    auto* l = static_cast<UiBannerList*>(LuaBinding::to_native(L, &g_ui_banner_list_class.descriptor, 1, nullptr));
    if (!l) luaL_argerror(L, 1, "UiBannerList expected");
    return l;
}
int list_clear(lua_State* L) {
    list_self(L)->clear();
    return 0;
}
int list_add(lua_State* L) {
    UiBannerList* l = list_self(L);
    // A full list gives the script nil rather than an error.
    if (!l->add()) {
        lua_pushnil(L);
        return 1;
    }
    push_banner(L, l, l->count - 1);
    return 1;
}
int list_banner(lua_State* L) {
    UiBannerList* l = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Scripts count from 1. The range is tested on the full Lua integer before narrowing, so a
    // huge value gives nil instead of wrapping to a valid index; 1 becomes index 0.
    if (i < 1 || i > l->count) {
        lua_pushnil(L);
        return 1;
    }
    push_banner(L, l, static_cast<int32_t>(i - 1));
    return 1;
}
int list_nudge_left(lua_State* L) {
    UiBannerList* l = list_self(L);
    l->nudge(&l->left_nudge, kBannerNudgeLeftPeak);
    return 0;
}
int list_nudge_right(lua_State* L) {
    UiBannerList* l = list_self(L);
    l->nudge(&l->right_nudge, kBannerNudgeRightPeak);
    return 0;
}
int list_extra_top(lua_State* L) {
    UiBannerList* l = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    luaL_checknumber(L, 3);
    // Values whose zero-based index does not fit 32 bits become -1, for which extra_top returns 0:
    // 3000000000 gives -1, while 1 gives index 0.
    const int32_t index = i < INT32_MIN + 1 || i > INT32_MAX ? -1 : static_cast<int32_t>(i - 1);
    lua_pushnumber(L, l->extra_top(index));
    return 1;
}

constexpr LuaMethod kListMethods[] = {{"clear", list_clear},           {"add", list_add},
                                      {"banner", list_banner},         {"nudge_left", list_nudge_left},
                                      {"nudge_right", list_nudge_right}, {"extra_top", list_extra_top}};

void list_members(LuaClassBuilder& b) {
    b.field("spare", &UiBannerList::spare)
        .field("entry_gap", &UiBannerList::entry_gap)
        .field("icon_x", &UiBannerList::icon_x)
        .field("text_x", &UiBannerList::text_x)
        .field("text_y", &UiBannerList::text_y)
        .field("arrow_gap", &UiBannerList::arrow_gap)
        .field("arrow_scale", &UiBannerList::arrow_scale)
        .field("extra_gap", &UiBannerList::extra_gap);
}

// add and banner push UiBanner values, so the list class depends on that class.
LuaBoundClass* const kListPrerequisites[] = {&g_ui_banner_class};

const LuaClassSpec kBannerListSpec{.name = "UiBannerList",
                                   .bound = &g_ui_banner_list_class,
                                   .base = &g_ui_scroll_list_class,
                                   .storage = kLuaStorageFrameworkRef,
                                   .alignment = 8,
                                   .size_of = lua_size_of<UiBannerList>,
                                   .bound_part_offset = lua_bound_part_offset<UiBannerList>(),
                                   .push = ui_node_push_callback,
                                   .construct = ui_construct_from_environment<UiBannerList>,
                                   .ctor_arg_count = 1,
                                   .identity = LuaTypeIdentity::kFromInstance,
                                   .read_identity = ui_class_identity<UiBannerList>,
                                   .methods = kListMethods,
                                   .members = list_members,
                                   .prerequisites = kListPrerequisites};
LUA_REGISTER_CLASS(kBannerListSpec);

}  // namespace
