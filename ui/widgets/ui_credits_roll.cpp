// The credits roll's column, roll tween, drawing and script class.
#include "ui/widgets/ui_credits_roll.h"

#include "script/binding/named_resource_service.h"
#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Rolls a centred column of text lines and pictures upwards through the node's rectangle, and
// offers this to Lua. Entries are appended with a height each, and start adds these up into one
// tween that drives scroll at constant speed. Every update with a live tween invalidates the
// cached drawing, which is then recorded again with the column shifted by scroll and clipped to
// the node. Entries should be in place before start, as the distance is worked out once. The roll
// owns the text and picture handles of its entries until it is disposed or destroyed.
LuaBoundClass g_ui_credits_roll_class;

UiCreditsRoll::UiCreditsRoll(UiEnvironment* environment) : UiNode(environment, 12, 10240) {
    if (environment) resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
}

UiCreditsRoll::~UiCreditsRoll() { release_items(); }

// Drops both handles of each entry and empties the list, so that the destructor finds nothing left
// to release after dispose has run.
void UiCreditsRoll::release_items() {
    for (RollItem& item : items) {
        named_resource_release(item.image);
        name_release(item.text);
    }
    items.clear();
}

void UiCreditsRoll::add_text(const char* text, int32_t font, int32_t style, bool has_height, float height) {
    // A given height is taken as it is, even 0. Otherwise the value that set_font_size returns for
    // the font at scale 1 is used, or 0 without a context, in which case the next entry starts at
    // the same y.
    const float h = has_height ? height : context ? context->set_font_size(font, 1.0f) : 0.0f;
    items.push_back({StringPool::instance().intern(text ? text : ""), font, style, nullptr, h});
}

void UiCreditsRoll::add_image(const char* name, float height) {
    NamedResourceHandle* image = resource_service && name ? resource_service->acquire(name) : nullptr;
    // The entry takes its own reference to the empty name because release_items releases the text
    // of every entry, pictures included. The height comes from the caller, so the column's length
    // is known before the picture has loaded.
    items.push_back({name_add_ref(g_empty_name), 0, 0, image, height});
}

float UiCreditsRoll::start(float speed) {
    // Written as a negated comparison so that NaN is refused along with zero and negative speeds.
    // No tween is added then, and 0 is returned.
    if (!(speed > 0.0f)) return 0.0f;
    // The distance is the node's height plus the whole column: the first entry starts at the
    // bottom edge and the last one ends just above the top. With a height of 600, entries
    // totalling 200 and a speed of 100, the roll covers 800 and takes 8 seconds.
    float total = height();
    for (const RollItem& item : items) total += item.height;
    const float duration = total / speed;
    scroll = 0.0f;
    add_tween(new FloatTween(&scroll, 0.0f, total, 0.0f, duration, 0));
    return duration;
}

void UiCreditsRoll::update(float dt) {
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
}

void UiCreditsRoll::dispose() {
    UiNode::dispose();
    release_items();
}

void UiCreditsRoll::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    ui_cached_draw(*this, ctx, scissor, buffer, [&](DrawList2D& list) {
        const float X = absolute_x(), Y = absolute_y(), W = width(), H = height();
        const float A = world_alpha(), S = world_scale();
        // The clip rectangle hides entries that have not yet entered or have already left; the
        // loop below records them without testing their position.
        list.clip_enabled = 1;
        list.clip[0] = ui_trunc_int(X);
        list.clip[1] = ui_trunc_int(Y);
        list.clip[2] = ui_trunc_int(W);
        list.clip[3] = ui_trunc_int(H);
        // At scroll 0 the column's top sits on the node's bottom edge, and it moves up as scroll
        // grows.
        float y = Y + H - scroll;
        const UvRect full{0.0f, 0.0f, 1.0f, 1.0f};
        for (const RollItem& item : items) {
            if (item.image) {
                // A picture still loading leaves its gap; a later rebuild draws it.
                if (item.image->is_loaded()) {
                    // A picture is drawn at its own size; the entry's height only sets the spacing
                    // to the next one. Flooring puts the left edge on a whole pixel: with X 0, W
                    // 400 and a picture 101 wide, 149.5 becomes 149.
                    const float iw = static_cast<float>(item.image->width()), ih = static_cast<float>(item.image->height());
                    list.add_quad(item.image->texture_resource(), ui_floor(X + 0.5f * W - 0.5f * iw), y, iw, ih, full, 0,
                                  0.0f, Colour32{255, 255, 255, 255}, A, 0, 0, 0.5f, 0.5f);
                }
            } else if (item.text && item.text->length() > 0) {
                Colour32 colour{};
                // Text is skipped when no colour is found for its style.
                if (ui_widget_tint(*ctx, item.style, kUiDefaultColour, &colour)) {
                    const float tw = ctx->measure_text(item.text->c_str(), item.font, S);
                    ctx->draw_text(nullptr, &list, item.text->c_str(), item.font, S, colour,
                                   ui_floor(X + 0.5f * W - 0.5f * tw), y, A, nullptr);
                }
            }
            // Runs for every entry, drawn or not, so a loading picture or an empty text keeps its
            // space and the column stays as long as start reckoned.
            y += item.height;
        }
    });
}

namespace {

UiCreditsRoll& roll_self(lua_State* L) {
    auto* r = lua_self<UiCreditsRoll>(L, g_ui_credits_roll_class);
    // luaL_argerror does not return, so the dereference below is reached only with a valid object.
    if (!r) luaL_argerror(L, 1, "UiCreditsRoll expected");
    return *r;
}

int roll_add_text(lua_State* L) {
    UiCreditsRoll& r = roll_self(L);
    const char* text = luaL_checkstring(L, 2);
    const int32_t font = ui_enum_value(L, 3, g_ui_font_id_enum);
    const int32_t style = ui_enum_value(L, 4, g_ui_style_id_enum);
    // Nil or a missing fifth argument selects the font's height; an explicit 0 counts as a height.
    const bool has_height = !lua_isnoneornil(L, 5);
    const float height = has_height ? static_cast<float>(luaL_checknumber(L, 5)) : 0.0f;
    r.add_text(text, font, style, has_height, height);
    return 0;
}

int roll_add_image(lua_State* L) {
    UiCreditsRoll& r = roll_self(L);
    const char* name = luaL_checkstring(L, 2);
    r.add_image(name, static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}

int roll_start(lua_State* L) {
    UiCreditsRoll& r = roll_self(L);
    // Hands the duration in seconds back to the script, or 0 when the speed was refused.
    lua_pushnumber(L, r.start(static_cast<float>(luaL_checknumber(L, 2))));
    return 1;
}

constexpr LuaMethod kRollMethods[] = {{"add_text", roll_add_text}, {"add_image", roll_add_image}, {"start", roll_start}};

LuaBoundClass* const kRollPrerequisites[] = {&g_ui_constants_class};

const LuaClassSpec kRollSpec{.name = "UiCreditsRoll",
                             .bound = &g_ui_credits_roll_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<UiCreditsRoll>,
                             .bound_part_offset = lua_bound_part_offset<UiCreditsRoll>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiCreditsRoll>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiCreditsRoll>,
                             .methods = kRollMethods,
                             .prerequisites = kRollPrerequisites};
LUA_REGISTER_CLASS(kRollSpec);

}  // namespace
