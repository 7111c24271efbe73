/*
 * Draws two kinds of picture row for a list and registers both as Lua classes. A script builds an
 * item from the UI environment, which supplies the texture service; set_image then acquires a
 * picture handle, and the remaining fields hold the texts and values that draw reads on each call.
 * Both draw methods stop early when there is no picture or it is not loaded yet, and otherwise put
 * the wrapped title beside it and the other parts around that. The picture handle and the names
 * are counted references that the items give back in their destructors.
 */
#include "ui/elements/timestamp_items.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <string>

#include "host/os/time.h"
#include "ui/controls/ui_data_panel.h"
#include "ui/core/ui_constants.h"
#include "ui/core/ui_context.h"
#include "ui/elements/label_grid.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_scroll_list.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_timestamp_item_class;
LuaBoundClass g_ui_rating_item_class;
extern LuaBoundClass g_calendar_value_class;

// Goes from local time to UTC and then to Unix seconds, because now_unix_seconds counts in UTC. A
// stored time 90 seconds ago gives 90, and one in the future gives a negative age. A failed
// conversion gives 0, which a caller cannot tell from a time equal to now.
int64_t ui_age_of_local_time(const UiCalendarTime& stored, int64_t now_unix_seconds) {
    const host::SystemTime st{stored.year,   stored.month,  stored.day_of_week, stored.day,
                              stored.hour,   stored.minute, stored.second,      stored.milliseconds};
    int64_t local = 0, utc = 0;
    if (!host::system_time_to_file_time(st, &local) || !host::file_time_local_to_utc(local, &utc)) return 0;
    return now_unix_seconds - host::file_time_to_unix_seconds(utc);
}

namespace {

bool ready(const NamedResourceHandle* h) { return h && h->is_loaded(); }

// Positions are floored to whole units here, so callers may pass fractional sums such as y + used.
void text_at(const UiItemRow& row, const char* t, int32_t slot, Colour32 c, float x, float y) {
    row.context->draw_text(row.target, row.list, t, slot, row.scale, c, std::floor(x), std::floor(y), row.alpha,
                           nullptr);
}

// The keyed text under a key, as characters (the key's own text when absent).
std::string keyed(const char* key) {
    // The lookup hands back a counted reference, so the characters are copied into the string
    // before the name is released.
    NameHandle* n = ui_keyed_text(key);
    std::string s = n ? n->c_str() : key;
    name_release(n);
    return s;
}

// A scale of 0 gives height 0 without selecting a font size at all.
float line_height(UiContext* ctx, int32_t slot, float scale) { return scale == 0.0f ? 0.0f : ctx->set_font_size(slot, scale); }

// Draws the laid-out lines of a text one under the other; returns the height used.
float draw_lines(const UiItemRow& row, const char* text, int32_t slot, Colour32 c, float x, float y, float width) {
    // wrap_text marks the line ends with '\n', so n breaks give n + 1 drawn lines. An empty text
    // still counts as one line and returns one line height, which keeps whatever follows below it
    // in place.
    const std::string wrapped = row.context->wrap_text(text, slot, row.scale, 1, width);
    const float lh = line_height(row.context, slot, row.scale);
    size_t start = 0;
    // The height is summed unrounded and floored only when drawn, so rounding does not build up
    // from line to line.
    float used = 0;
    for (;;) {
        const size_t end = wrapped.find('\n', start);
        const std::string line = wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start);
        text_at(row, line.c_str(), slot, c, x, y + used);
        used += lh;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return used;
}

}  // namespace

// --- shared picture ---------------------------------------------------------------------------

UiPictureRowItem::~UiPictureRowItem() { named_resource_release(image); }

void UiPictureRowItem::set_image(const char* name) {
    // The old handle goes first and the pointer is cleared, so a null or empty name, or an item
    // without a service, ends with no picture rather than a released handle.
    named_resource_release(image);
    image = nullptr;
    if (image_service && name && *name) image = image_service->acquire(name);
}

bool UiPictureRowItem::draw_image(const UiItemRow& row, float size) {
    if (!ready(image)) return false;
    // Centres within the indent left of the text, not within the whole row. With text_indent 85
    // and size 64 the margin is 10.5, so a row at x 0 gets its picture at 10.
    const float x = std::floor(row.x + (text_indent - size) * 0.5f);
    const float y = std::floor(row.y + (row.h - size) * 0.5f);
    row.list->add_quad(image->texture_resource(), x, y, std::floor(size), std::floor(size), UvRect{0, 0, 1, 1}, 0, 0.0f,
                       Colour32{255, 255, 255, 255}, row.alpha, 0, 0, 0.5f, 0.5f);
    return true;
}

// --- timestamp row ----------------------------------------------------------------------------

UiTimestampItem::UiTimestampItem(NamedResourceService* service)
    : UiPictureRowItem(service), detail_text(name_add_ref(g_empty_name)), label_a(name_add_ref(g_empty_name)),
      label_b(name_add_ref(g_empty_name)) {
    // A new item starts at the current local time, so its age is about zero until a script writes
    // the timestamp.
    host::SystemTime now{};
    host::system_time_local_now(&now);
    timestamp = {now.year, now.month, now.day_of_week, now.day, now.hour, now.minute, now.second, now.milliseconds};
}

UiTimestampItem::~UiTimestampItem() {
    name_release_and_clear(label_b);
    name_release_and_clear(label_a);
    name_release_and_clear(detail_text);
}

bool UiTimestampItem::draw(const UiItemRow& row, bool highlighted) {
    const Colour32 c = text_colour(row.context, highlighted);
    // No picture and a picture still loading differ: the first returns true, the second returns
    // false from draw_image. Neither draws any text, so the title never appears ahead of its
    // picture.
    if (!image) return true;  // nothing to show
    const float k = scale_by_ui ? kItemUiScale : 1.0f;
    if (!draw_image(row, kItemIconSize * k)) return false;
    const float x = row.x + text_indent;
    // y moves below the last title line, so a title that wraps pushes both detail lines down.
    float y = row.y + draw_lines(row, name->c_str(), 1, c, x, row.y, row.w - text_indent);
    char line[261];
    // detail_text is printed as it is, while label_b in the next line is itself a key and goes
    // through the lookup. snprintf cuts the result at 260 characters plus the terminator, and the
    // temporary strings live until the call has finished.
    std::snprintf(line, sizeof line, kTimestampLineFormat, keyed(kTimestampDetailKey).c_str(), detail_text->c_str());
    text_at(row, line, 26, c, x, y);
    y += line_height(row.context, 26, row.scale);
    std::snprintf(line, sizeof line, kTimestampLineFormat, keyed(kTimestampLabelKey).c_str(),
                  keyed(label_b->c_str()).c_str());
    text_at(row, line, 26, c, x, y);

    if (show_label) {
        std::snprintf(line, sizeof line, kTimestampLineFormat, keyed(kTimestampTagKey).c_str(),
                      keyed(label_a->c_str()).c_str());
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold for bytes above 127. The change is made byte by byte.
        for (char* p = line; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    } else {
        // The age is worked out afresh on every draw, so it advances without the item being
        // written to.
        ui_age_text(ui_age_of_local_time(timestamp, host::file_time_to_unix_seconds(host::file_time_now())), line,
                    sizeof line);
    }
    // The text is measured so that its right edge lands on the row's inset. With row.x 0, width
    // 500, inset 10 and a text 40 wide it starts at 450, level with the first title line.
    const float w = row.context->measure_text(line, 26, row.scale);
    text_at(row, line, 26, c, row.x + row.w - w - row.inset, row.y);
    return true;
}

// --- rating row -------------------------------------------------------------------------------

UiRatingItem::UiRatingItem(NamedResourceService* service)
    : UiPictureRowItem(service), bar_label(name_add_ref(g_empty_name)) {}

// Only the name is released here; the base destructor gives back the picture.
UiRatingItem::~UiRatingItem() { name_release_and_clear(bar_label); }

bool UiRatingItem::draw(const UiItemRow& row, bool highlighted) {
    UiContext* ctx = row.context;
    const Colour32 c = text_colour(ctx, highlighted);
    if (!image) return true;
    const float k = scale_by_ui ? kItemUiScale : 1.0f;
    if (!draw_image(row, kItemIconSize * k)) return false;
    const float x = row.x + text_indent, text_w = row.w - text_indent;
    const float used = draw_lines(row, name->c_str(), 1, c, x, row.y, text_w);
    draw_lines(row, detail->c_str(), 26, c, x, row.y + used, text_w);
    // Hiding the rating also leaves out the progress bar and its label, since both are drawn after
    // this point.
    if (hide_rating) return true;

    const float pip = kPipSize * k;
    // Places the pips from the right edge. For a row 600 wide at x 0 and k 1 this is 600 - 20 - 18
    // * 5 = 490, so the pips start at 490, 508, 526, 544 and 562 and end 20 short of the edge.
    // Their width is whole at both scales (18 and 27), so flooring the first position keeps the
    // rest whole.
    float px = std::floor(row.x + row.w - kPipMargin * k - pip * kPipCount);
    const float py = std::floor(row.y + (row.h - pip) * 0.5f);
    auto piece = [&](int32_t index, float at) {
        ctx->draw_sprite(row.list, index, 0, at, py, std::floor(pip), std::floor(pip), 0.0f, Colour32{255, 255, 255, 255},
                         row.alpha, 0);
    };
    for (int32_t i = 0; i < kPipCount; ++i, px += pip) {
        piece(kPipBackground, px);
        // Compares the pip's index with the rating, so a part counts as a full pip: 2.5 fills the
        // pips 0, 1 and 2. A rating of 0 or less fills none, and one above 5 fills all five.
        if (static_cast<float>(i) < rating) piece(kPipFill, px);
        piece(kPipOverlay, px);
    }
    // The label decides whether there is a bar: with an empty one bar_fraction is not shown at
    // all.
    if (bar_label->length() > 0) {
        // The bar starts two bar heights above the row's bottom, which leaves one bar height free
        // beneath it.
        const float bw = std::floor(row.w * kBarFraction), bx = x, by = std::floor(row.y + row.h - kBarHeight * k * 2.0f);
        ctx->fill_rect(row.list, bx, by, bw, kBarHeight * k, ui_colour_of(kBarBackColour), row.alpha, 0, 0.0f, 0.5f, 0.5f);
        // Limited to 0 to 1 so that the fill cannot run past the background or get a negative
        // width.
        const float f = bar_fraction < 0 ? 0 : (bar_fraction > 1 ? 1 : bar_fraction);
        ctx->fill_rect(row.list, bx, by, std::floor(bw * f), kBarHeight * k, ui_colour_of(kBarFillColourRating), row.alpha,
                       0, 0.0f, 0.5f, 0.5f);
        int32_t breaks = 0;
        for (const char* p = bar_label->c_str(); *p; ++p) breaks += *p == '\n';
        // Lifts the label by its number of lines so that its last line ends level with the bar's
        // bottom. With by 100, a bar 8 high and two lines of 20, the text starts at 100 - 40 + 8 =
        // 68 and ends at 108.
        text_at(row, bar_label->c_str(), 25, c, bx + bw + kBarLabelGap,
                by - static_cast<float>(breaks + 1) * line_height(ctx, 25, row.scale) + kBarHeight * k);
    }
    return true;
}

void UiRatingItem::draw_overlay(const UiItemRow& row, float, float, bool) {
    UiContext* ctx = row.context;
    if (shows_arrows) {
        // The arrow of atlas piece 5 at the left, its horizontal mirror at the right.
        const float s = std::floor(row.h);
        const Colour32 white{255, 255, 255, 255};
        ctx->draw_sprite(row.list, 5, 0, row.x, row.y, s, s, 0.0f, white, row.alpha, 0);
        ctx->draw_sprite(row.list, 5, 1, std::floor(row.x + row.w - s), row.y, s, s, 0.0f, white, row.alpha, 0);
    }
    if (offers_action)
        ctx->draw_icon_anchored(row.x + row.w - row.inset, 0.5f, row.inset, row.y, 0.5f, row.h, row.list, row.alpha, 56,
                                row.scale);
}

// --- script classes ---------------------------------------------------------------------------

namespace {

NamedResourceService* env_textures(lua_State* L, int arg) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, arg, nullptr));
    // Without an environment the item gets a null service; set_image then acquires nothing and
    // draw shows nothing.
    return env ? static_cast<NamedResourceService*>(env->find(kEnvTextureService)) : nullptr;
}

template <typename T>
void construct_item(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    (new (object) T(env_textures(L, first)))->adopt_script_reference();
}

template <typename T, LuaBoundClass& C>
int item_set_image(lua_State* L) {
    T* item = lua_self<T>(L, C);
    item->set_image(luaL_checkstring(L, 2));
    return 0;
}
int rating_set_hide_rating(lua_State* L) {
    // Follows Lua truth: nil, false or a missing argument shows the rating again, while the number
    // 0 hides it.
    lua_self<UiRatingItem>(L, g_ui_rating_item_class)->hide_rating = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}

void timestamp_members(LuaClassBuilder& b) {
    // The offsets and member pointers tie the script fields straight to the object, so a script's
    // write shows at the next draw without a setter.
    b.field("extra_value", &UiTimestampItem::extra_value)
        .add_bool_field("scale_by_ui", offsetof(UiTimestampItem, scale_by_ui))
        .field("detail_text", &UiTimestampItem::detail_text)
        .add_value_field<g_calendar_value_class>("timestamp", offsetof(UiTimestampItem, timestamp))
        .add_bool_field("show_label", offsetof(UiTimestampItem, show_label))
        .field("label_a", &UiTimestampItem::label_a)
        .field("label_b", &UiTimestampItem::label_b);
}
void rating_members(LuaClassBuilder& b) {
    // hide_rating is not a field here; scripts can set it through set_hide_rating but not read it
    // back.
    b.field("rating", &UiRatingItem::rating)
        .add_bool_field("scale_by_ui", offsetof(UiRatingItem, scale_by_ui))
        .field("bar_fraction", &UiRatingItem::bar_fraction)
        .field("bar_label", &UiRatingItem::bar_label);
}

template <typename T, LuaBoundClass& C>
constexpr LuaClassSpec item_spec(const char* name, void (*members)(LuaClassBuilder&), std::span<const LuaMethod> methods) {
    // Both classes share everything but name, type, methods and members. The single constructor
    // argument is the environment that construct_item reads.
    return LuaClassSpec{.name = name,
                        .bound = &C,
                        .base = &g_ui_list_item_class,
                        .storage = kLuaStorageFrameworkRef,
                        .alignment = 16,
                        .size_of = lua_size_of<T>,
                        .bound_part_offset = lua_bound_part_offset<T>(),
                        .push = ui_list_item_push_callback,
                        .construct = construct_item<T>,
                        .ctor_arg_count = 1,
                        .identity = LuaTypeIdentity::kFromInstance,
                        .read_identity = ui_class_identity<T>,
                        .methods = methods,
                        .members = members,
                        .prerequisites = {}};
}

const LuaMethod kTimestampMethods[] = {{"set_image", item_set_image<UiTimestampItem, g_ui_timestamp_item_class>}};
const LuaMethod kRatingMethods[] = {{"set_image", item_set_image<UiRatingItem, g_ui_rating_item_class>},
                                    {"set_hide_rating", rating_set_hide_rating}};
LuaBoundClass* const kTimestampFirst[] = {&g_calendar_value_class};

const LuaClassSpec kTimestampSpec = [] {
    LuaClassSpec s = item_spec<UiTimestampItem, g_ui_timestamp_item_class>("UiTimestampItem", timestamp_members,
                                                                            kTimestampMethods);
    // The timestamp field is typed by the calendar value class, so that class is named as a
    // prerequisite; the rating class keeps the empty list.
    s.prerequisites = kTimestampFirst;
    return s;
}();
LUA_REGISTER_CLASS(kTimestampSpec);
const LuaClassSpec kRatingSpec =
    item_spec<UiRatingItem, g_ui_rating_item_class>("UiRatingItem", rating_members, kRatingMethods);
LUA_REGISTER_CLASS(kRatingSpec);

}  // namespace
