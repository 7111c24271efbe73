// The countdown, card and comparison panels and their script classes.
#include "ui/controls/ui_small_panels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/os/time.h"
#include "platform/text/ui_values.h"
#include "script/binding/named_resource_script.h"
#include "ui/core/ui_context.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_countdown_panel_class;
LuaBoundClass g_ui_card_panel_class;
LuaBoundClass g_ui_comparison_panel_class;
extern LuaBoundClass g_calendar_time_class;
extern LuaBoundClass g_colour32_class;


namespace {

// Overwrites the slots without releasing them, so it suits only slots that own nothing yet, as in
// the constructors. Each slot takes its own reference to the shared empty name and can later be
// replaced or released like one with real text.
void init_empty(std::initializer_list<NameHandle**> slots) {
    for (NameHandle** slot : slots) *slot = name_add_ref(g_empty_name);
}
void release_all(std::initializer_list<NameHandle**> slots) {
    for (NameHandle** slot : slots) name_release_and_clear(*slot);
}
const char* text_of(const NameHandle* n) { return ui_name_text(n); }
// The block height of a text: line height times (line breaks + 1).
float block_height(UiContext* ctx, const char* text, int32_t slot, float size) {
    // With a line height of 20, a text with one line break is 40 high; an empty text still counts
    // as one line of 20.
    return ctx->set_font_size(slot, size) * static_cast<float>(ui_count_newlines(text) + 1);
}
constexpr Colour32 kWhite{255, 255, 255, 255};

}  // namespace

// ---- countdown panel

namespace {
// The order is tied to the `labels` array in the constructor, which pairs keys and labels by
// index.
constexpr const char* kCountdownKeys[6] = {"countdown_count_gap", "countdown_value_a", "countdown_value_b",
                                           "countdown_spare",     "countdown_value_d", "countdown_time"};
constexpr const char* kCountdownCountKey = "countdown_count";
constexpr const char* kCountdownCountFormat = "%s %d";
constexpr Colour32 kCountdownText{0xFF, 0xFF, 0xFF, 0xFF};
constexpr float kBlockSize = 1.0f;
constexpr float kMargin = 8.0f, kCaptionRise = 4.0f, kTextLeftTimed = 12.0f, kTextLeft = 6.0f;
constexpr float kImageK1 = 0.3f, kImageK2 = 0.8f, kImageMax = 2.0f, kImageLeft = 0.05f, kImageMid = 0.5f;
// kHalf is also used by the comparison panel further down, for the height of its bar and the
// centring of the filled part.
constexpr float kImageAlpha = 1.0f, kCountLineAdvance = 1.0f, kCountLineOffset = 6.0f, kHalf = 0.5f;
}  // namespace

UiCountdownPanel::UiCountdownPanel() { init_empty({&countdown_text}); }

UiCountdownPanel::UiCountdownPanel(UiEnvironment* environment) : UiDataPanel(environment, UiPanelPainter::kNone) {
    style_source = environment ? environment->find(kCountdownStyleEntry) : nullptr;
    // Same order as kCountdownKeys. Each label owns the name stored in it, and the destructor
    // releases all six along with countdown_text.
    NameHandle** labels[6] = {&label_e_spacing, &label_a, &label_b, &label_spare, &label_d, &countdown_label};
    for (int32_t i = 0; i < 6; ++i) *labels[i] = ui_keyed_text(kCountdownKeys[i]);
    init_empty({&countdown_text});
}

UiCountdownPanel::~UiCountdownPanel() {
    release_all({&countdown_text, &countdown_label, &label_d, &label_spare, &label_b, &label_a, &label_e_spacing});
}

void UiCountdownPanel::set_image_resource(NamedResourceHandle* resource) {
    // ui_handle_take keeps the reference it is given, elsewhere a new one from acquire. The handle
    // here belongs to the caller, so a reference is added first.
    if (resource) ++resource->references;
    ui_handle_take(services.image, resource);
}

void UiCountdownPanel::set_colour(uint8_t r, uint8_t g, uint8_t b) {
    colour[0] = r, colour[1] = g, colour[2] = b;
    // Until a colour has been set, draw_panel leaves the band sprite out; the space for the band
    // is kept all the same.
    has_colour = true;
}

void UiCountdownPanel::set_end_time(const host::SystemTime& date) {
    const int32_t d = ui_countdown_seconds(date);
    // Whole days only: 200000 seconds give 2.
    const int32_t days = d / 86400;
    if (days < 0) {
        // The empty text is what draw_panel tests: it drops the time row and moves the labels from
        // 12 to 6 units off the left edge. A reference is added because ui_name_take takes one
        // over.
        ui_name_take(countdown_text, name_add_ref(g_empty_name));
        days_left = -1;
        return;
    }
    ui_name_take(countdown_text, ui_countdown_text(d));
    days_left = days;
}

bool UiCountdownPanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y,
                                  float w, float h, float s, float, float, float a, bool) {
    if (!list || !ctx) return true;
    // The band takes the top share of the panel. `row` is a running position that starts below it
    // and moves down with each line drawn, and the row height is a share of what the band leaves
    // over.
    const float band = h * kCountdownBandShare;
    float row = y + band + kCountdownRowOffset;
    const float rh = (h - band) * kCountdownRowShare;
    const float right = x + w - kMargin;
    if (caption[0]) {
        // The caption is measured first so that it can end 8 units before the right edge, with its
        // block's bottom 4 above the lower edge of the band.
        const float cw = ctx->measure_text(caption, 14, s);
        const float ch = block_height(ctx, caption, 14, kBlockSize);
        ctx->draw_text(target, list, caption, 14, s, kCountdownText, x + w - kMargin - cw, y + band - kCaptionRise - ch,
                       a, nullptr);
    }
    if (has_colour) ctx->draw_sprite(list, kCountdownBandSprite, 0, x, y, w, band, 0.0f,
                                     Colour32{colour[0], colour[1], colour[2], 255}, 1.0f, 0);
    if (NamedResourceHandle* image = services.image) {
        const float iw = ui_handle_width(image) * s, ih = ui_handle_height(image) * s;
        // The image may take 30% of the panel's width and 80% of the band's height, enlarged at
        // most twice; the smaller factor keeps its proportions. With w = 400, a band of 50 and an
        // image of 60 x 40, the factors are 2 and 1, so it is drawn at 60 x 40, 5 below the top.
        // An image without size gets factor 0.
        const float fx = iw > 0.0f ? std::clamp(w * kImageK1 / iw, 0.0f, kImageMax) : 0.0f;
        const float fy = ih > 0.0f ? std::clamp(band * kImageK2 / ih, 0.0f, kImageMax) : 0.0f;
        const float f = std::min(fx, fy);
        ui_draw_picture(list, image, x + w * kImageLeft, y + (band - ih * f) * kImageMid, iw * f, ih * f, kWhite,
                        a * kImageAlpha);
    }
    if (value_e > 0) {
        // The inner temporary Name lives until the end of this full expression, so its text is
        // still there while ui_format_name reads it.
        Name line = Name::adopt(ui_format_name(kCountdownCountFormat, ui_name_text(Name::adopt(ui_keyed_text(kCountdownCountKey)).get()), value_e));
        // label_e_spacing is not drawn: half the block height of its text sets how far below `row`
        // the count line stands, so a line break added to that text lowers the line.
        ctx->draw_text(target, list, line.get()->c_str(), 14, s, kCountdownText, x + kCountLineOffset,
                       row + block_height(ctx, text_of(label_e_spacing), 5, kBlockSize) * kHalf, a, nullptr);
        // The count line uses up a full row height but does not touch `index`, so the bands below
        // start afresh with the first labelled row.
        row += rh * kCountLineAdvance;
    }
    const bool timed = !ui_name_empty(countdown_text);
    const float left = x + (timed ? kTextLeftTimed : kTextLeft);
    int32_t index = 0;
    // Draws one row, then advances `row` and `index`, which it captures by reference. Bands go
    // under rows 0, 2 and so on, counted over the rows shown: with the time row on and value_a
    // hidden, value_b becomes row 1 and has no band.
    auto draw_row = [&](const char* label, const char* value, bool time_row) {
        if (index % 2 == 0) {
            if (time_row) ctx->draw_sprite(list, kCountdownRowSprite, 0, x, row, w, rh, 0.0f, kCountdownRowBand, a, 0);
            else ctx->draw_sprite_ex(list, kCountdownRowSprite, 0, x, row, w, rh, 0.0f, kCountdownRowBand, a, false, 0,
                                     0.0f, 0);
        }
        // Label and value are centred separately, since their line counts may differ: in a row of
        // 40, a block of 20 starts 10 down and one of 40 at the top.
        const float lh = block_height(ctx, label, 16, kBlockSize), vh = block_height(ctx, value, 16, kBlockSize);
        ctx->draw_text(target, list, label, 16, s, kCountdownText, left, row + (rh - lh) * kHalf, a, nullptr);
        ctx->draw_text(target, list, value, 16, s, kCountdownText, right - ctx->measure_text(value, 16, s),
                       row + (rh - vh) * kHalf, a, nullptr);
        row += rh;
        ++index;
    };
    if (timed) draw_row(text_of(countdown_label), text_of(countdown_text), true);
    // value_a and value_b are shown from 0 up, so a negative number hides them, while value_d
    // needs at least 1. With 0, -1 and 0 only the value_a row appears.
    const struct {
        bool shown;
        const NameHandle* label;
        int32_t value;
    } rows[3] = {{value_a >= 0, label_a, value_a}, {value_b >= 0, label_b, value_b}, {value_d > 0, label_d, value_d}};
    for (const auto& r : rows) {
        if (!r.shown) continue;
        // The Name must outlive draw_row, which works on the bare character pointer.
        Name number = Name::adopt(ui_int_text(r.value));
        draw_row(text_of(r.label), number.get()->c_str(), false);
    }
    return true;
}

// ---- card panel

namespace {
// kFit caps the image scale in both this panel and the comparison panel, and is also passed to
// wrap_text and to the comparison bar's fill_rect; a change reaches all of these.
constexpr float kFit = 1.0f, kWrap = 12.0f, kImageLine = 0.5f, kCentre = 0.5f, kBadge = 0.9f, kTitleRise = 30.0f;
constexpr float kLine1 = 0.62f, kLine2 = 0.74f, kLine3 = 0.86f, kColumn1 = 0.3f;
constexpr int32_t kCardTextStyle = 285;
}  // namespace

UiCardPanel::UiCardPanel() {
    init_empty({&title, &subtitle, &line1, &tagged_text, &count_text, &points_text, &countdown_text});
}

UiCardPanel::UiCardPanel(UiEnvironment* environment) : UiDataPanel(environment, UiPanelPainter::kImageOrBase) {
    init_empty({&title, &subtitle, &line1, &tagged_text, &count_text, &points_text, &countdown_text});
}

UiCardPanel::~UiCardPanel() {
    // The same seven slots that both constructors fill. A new name has to go into all three lists,
    // or it is left unset or its reference is not given back.
    release_all({&title, &subtitle, &line1, &tagged_text, &count_text, &points_text, &countdown_text});
    ui_handle_release(main_image);
    ui_handle_release(badge_image);
}

void UiCardPanel::dispose() {
    UiDataPanel::dispose();
    // Only the images and the two service pointers go here; the texts keep their references until
    // the destructor.
    ui_handle_release(main_image);
    ui_handle_release(badge_image);
    services.texture_service = nullptr;
    services.graphic_service = nullptr;
}

// Common part of both ways to fill the card. `countdown` only selects the format of the points
// text; the badge and the countdown text are left to the callers.
void UiCardPanel::fill(const Fill& f, bool countdown) {
    ui_handle_take(main_image, services.acquire(f.main_image));
    reserved_width = f.reserved_width;
    ui_name_set(title, f.title);
    ui_name_set(subtitle, f.subtitle);
    ui_name_set(line1, f.line1);
    // The new subtitle is not broken into lines yet; clearing the flag lets layout_panel_text wrap
    // it once more.
    subtitle_wrapped = false;
    // The sign of tag_number picks the format: -1 uses the negative one, 0 and up the usual one.
    ui_name_take(tagged_text, ui_format_name(f.tag_number < 0 ? kCardTagNegativeFormat : kCardTagFormat, f.tag_name,
                                             f.tag_number));
    ui_name_take(count_text, ui_format_name(kCardCountFormat, f.count));
    has_count = f.count > 0;
    ui_name_take(points_text, ui_format_name(countdown ? kCardCountdownPointsFormat : kCardPointsFormat, f.points));
    points = f.points;
    is_filled = true;
}

void UiCardPanel::populate(const Fill& f, bool badge, const char* badge_name) {
    fill(f, false);
    badge_visible = badge;
    // Without a name the badge image already held stays. A name is acquired even when the badge is
    // hidden, so it can be shown later by the flag alone.
    if (badge_name) ui_handle_take(badge_image, services.acquire(badge_name));
}

void UiCardPanel::populate_countdown(const Fill& f, const host::SystemTime& date) {
    fill(f, true);
    ui_name_take(countdown_text, ui_countdown_text(ui_countdown_seconds(date)));
}

void UiCardPanel::layout_panel_text(float width) {
    // The wrapped text replaces the subtitle, so a second pass would work on lines already broken.
    // A later change of width therefore has no effect until fill brings a new subtitle. Without a
    // context the flag stays false and a later call tries again.
    if (subtitle_wrapped || !context) return;
    // The room for the text is the width less the reserved part and a gap of 12: a width of 400
    // with 60 reserved wraps at 328.
    const std::string wrapped =
        context->wrap_text(text_of(subtitle), 5, kFit, 1, width - static_cast<float>(reserved_width) - kWrap);
    ui_name_set(subtitle, wrapped.c_str());
    subtitle_wrapped = true;
}

bool UiCardPanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w,
                             float h, float s, float, float, float a, bool) {
    if (!ui_handle_ready(main_image)) return false;
    // A hidden badge does not hold the card back, but turning it on makes drawing wait until its
    // image is ready.
    if (badge_visible && !ui_handle_ready(badge_image)) return false;
    if (!list || !ctx) return true;
    // Fits by height alone and does not enlarge; the width follows and has no limit of its own.
    // With h = 100, an image of 150 x 200 after scaling gets factor 0.5 and becomes 75 x 100.
    auto fitted = [&](const NamedResourceHandle* img, float& iw, float& ih) {
        ih = ui_handle_height(img) * s;
        iw = ui_handle_width(img) * s;
        const float f = ih > 0.0f ? std::min(h / ih, kFit) : 0.0f;
        iw *= f, ih *= f;
    };
    float mw, mh;
    fitted(main_image, mw, mh);
    float line = y + h * kImageLine;
    ui_draw_picture(list, main_image, x, std::floor(line - mh * kCentre), mw, mh, kUiPanelColour, a);
    if (badge_visible) {
        float bw, bh;
        fitted(badge_image, bw, bh);
        ui_draw_picture(list, badge_image, x + w - bw, y + h - mh * kBadge, bw, bh, kUiPanelColour, a);
    }
    const float tx = x + mw;
    // Rounded only now: the picture above is centred on the exact middle and rounds its own top,
    // while the title and subtitle start from the rounded line.
    line = std::floor(line);
    const Colour32 c = ui_panel_style(ctx, kCardTextStyle);
    auto at = [&](float k) { return std::floor(y + h * k); };
    ctx->draw_text(target, list, text_of(title), 14, s, c, tx, line - kTitleRise, a, nullptr);
    ctx->draw_text(target, list, text_of(subtitle), 5, s, c, tx, line, a, nullptr);
    ctx->draw_text(target, list, text_of(line1), 5, s, c, tx, at(kLine1), a, nullptr);
    ctx->draw_text(target, list, text_of(tagged_text), 5, s, c, x + w * kColumn1, at(kLine2), a, nullptr);
    ctx->draw_text(target, list, text_of(count_text), 5, s, c, x + w * kColumn1, at(kLine3), a, nullptr);
    // kLine1 and kLine2 are row shares above but serve here as column shares too: the points text
    // starts at 62% of the width and the countdown at 74%. Moving one of these rows also moves a
    // column.
    ctx->draw_text(target, list, text_of(points_text), 5, s, c, x + w * kLine1, at(kLine3), a, nullptr);
    if (!ui_name_empty(countdown_text))
        ctx->draw_text(target, list, text_of(countdown_text), 5, s, c, x + w * kLine2, at(kLine3), a, nullptr);
    return true;
}

// ---- comparison panel

namespace {
// The kCol, kHead and kBar values are shares of the panel's size, whereas kRise and kDrop are
// fixed distances from its top edge: the first heading pair stands above the panel, the second
// inside it.
constexpr float kCol2 = 0.36f, kCol3 = 0.68f, kMid = 0.5f, kHead1 = 0.05f, kHead2 = 0.55f, kRise1 = 40.0f;
constexpr float kRise2 = 18.0f, kDrop1 = 4.0f, kDrop2 = 26.0f, kBarY = 0.5f, kBarW = 0.9f, kInner = 1.0f;
constexpr float kBarW2 = 1.0f, kFill = 0.6f, kImageFit = 0.8f;
constexpr int32_t kComparisonTextStyle = 285;
}  // namespace

UiComparisonPanel::UiComparisonPanel() {
    init_empty({&heading1, &subline1, &heading2, &subline2, &names[0], &names[1], &names[2]});
}

UiComparisonPanel::UiComparisonPanel(UiEnvironment* environment)
    : UiDataPanel(environment, UiPanelPainter::kImageOrBase) {
    init_empty({&heading1, &subline1, &heading2, &subline2, &names[0], &names[1], &names[2]});
}

UiComparisonPanel::~UiComparisonPanel() {
    release_all({&heading1, &subline1, &heading2, &subline2, &names[0], &names[1], &names[2]});
    for (NamedResourceHandle*& image : images) ui_handle_release(image);
}

void UiComparisonPanel::dispose() {
    UiDataPanel::dispose();
    for (NamedResourceHandle*& image : images) ui_handle_release(image);
}

void UiComparisonPanel::populate(const char* const headings[4], const char* const image_names[3],
                                 const char* const texts[3], float scale, int32_t first, int32_t second) {
    // This order is also that of script arguments 2 to 5: a heading, its subline, then the second
    // pair.
    NameHandle** heads[4] = {&heading1, &subline1, &heading2, &subline2};
    for (int32_t i = 0; i < 4; ++i) ui_name_set(*heads[i], headings[i]);
    image_scale = scale;
    for (int32_t i = 0; i < 3; ++i) {
        ui_handle_take(images[i], services.acquire(image_names[i]));
        ui_name_set(names[i], texts[i]);
    }
    // The counts are added as floats, so two large int32_t values cannot overflow. A first of 3
    // and a second of 1 pass 1 out of 4; the result becomes the filled part of the bar.
    share = ui_count_share(static_cast<float>(second), static_cast<float>(first) + static_cast<float>(second), 0.0f);
}

bool UiComparisonPanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y,
                                   float w, float h, float s, float, float, float a, bool state) {
    // One image that is not ready holds back the whole panel, so the columns do not appear one at
    // a time.
    for (const NamedResourceHandle* image : images)
        if (!ui_handle_ready(image)) return false;
    if (!list || !ctx) return true;
    const float columns[3] = {x, x + w * kCol2, x + w * kCol3};
    const float m = y + h * kMid;
    float widths[3];
    for (int32_t i = 0; i < 3; ++i) {
        // The pictures are sized by image_scale from populate, not by `s`, which scales the texts.
        // They are limited to 80% of the panel's height: with h = 100, a picture 160 high gets
        // factor 0.5, is drawn 80 high and starts 40 above the middle.
        const float ph = ui_handle_height(images[i]) * image_scale;
        const float f = ph > 0.0f ? std::min(h * kImageFit / ph, kFit) : 0.0f;
        widths[i] = ui_handle_width(images[i]) * image_scale * f;
        const int32_t e = ui_draw_picture(list, images[i], columns[i], std::floor(m - ph * f * kMid), widths[i], ph * f,
                                          kWhite, a);
        // A negative result is no element index, so it is tested before the flags are written.
        // They become 0 when `state` is true and 1 otherwise.
        if (e >= 0) list->element(e).draw_flags = state ? 0 : 1;
    }
    const Colour32 c = ui_panel_style(ctx, kComparisonTextStyle);
    const float h1 = x + w * kHead1, h2 = x + w * kHead2;
    ctx->draw_text(target, list, text_of(heading1), 14, s, c, h1, std::floor(y - kRise1), a, nullptr);
    ctx->draw_text(target, list, text_of(subline1), 5, s, c, h1, std::floor(y - kRise2), a, nullptr);
    ctx->draw_text(target, list, text_of(heading2), 14, s, c, h2, std::floor(y + kDrop1), a, nullptr);
    ctx->draw_text(target, list, text_of(subline2), 5, s, c, h2, std::floor(y + kDrop2), a, nullptr);
    // Each name starts where its picture ends, so this loop needs the fitted widths gathered
    // above.
    for (int32_t i = 0; i < 3; ++i)
        ctx->draw_text(target, list, text_of(names[i]), 5, s, c, columns[i] + widths[i], std::floor(m), a, nullptr);
    // One factor gives the bar's height and centres its filled part.
    const float bw = w * kBarW, bh = h * kHalf, top = std::floor(y + h * kBarY);
    ctx->fill_rect(list, h1, top, bw, bh, kComparisonBarColour, kFit, 0, 0.0f, 0.5f, 0.5f);
    // With w = 400 and h = 100 the bar is 360 x 50. Its filled part is 60% as high, 30, and starts
    // 10 lower; a share of 0.25 makes it 90 wide.
    ctx->fill_rect(list, h1 * kInner, top + (bh - bh * kFill) * kHalf, bw * kBarW2 * share, bh * kFill,
                   ui_panel_style(ctx, kComparisonFillStyle), kFit, 0, 0.0f, 0.5f, 0.5f);
    return true;
}

// ---- script classes

namespace {

host::SystemTime date_arg(lua_State* L, int arg) {
    host::SystemTime t{};
    // The current UTC time is the fallback: it stays when the argument yields no time object.
    // Otherwise the object's value is copied, so the result does not depend on its lifetime.
    host::system_time_utc_now(&t);
    if (const auto* v = static_cast<const host::SystemTime*>(
            LuaBinding::to_native(L, &g_calendar_time_class.descriptor, arg, nullptr)))
        t = *v;
    return t;
}

// --- countdown panel
UiCountdownPanel* countdown(lua_State* L) { return lua_self<UiCountdownPanel>(L, g_ui_countdown_panel_class); }
int countdown_set_image(lua_State* L) {
    UiCountdownPanel* p = countdown(L);
    p->set_image_resource(named_resource_arg(L, 2));
    return 0;
}
int countdown_set_colour(lua_State* L) {
    UiCountdownPanel* p = countdown(L);
    const auto* c = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, 2, nullptr));
    // When the argument yields no colour, the panel keeps the one it has and no error is raised
    // here.
    if (c) p->set_colour(c->r, c->g, c->b);
    return 0;
}
int countdown_set_end_time(lua_State* L) {
    UiCountdownPanel* p = countdown(L);
    p->set_end_time(date_arg(L, 2));
    return 0;
}
// days_left can be written by scripts, yet draw_panel goes by countdown_text, so writing it alone
// changes no row. value_c can be set as well but is not drawn.
void countdown_members(LuaClassBuilder& b) {
    b.field("value_a", &UiCountdownPanel::value_a)
        .field("value_b", &UiCountdownPanel::value_b)
        .field("value_c", &UiCountdownPanel::value_c)
        .field("value_d", &UiCountdownPanel::value_d)
        .field("value_e", &UiCountdownPanel::value_e)
        .field("days_left", &UiCountdownPanel::days_left)
        .add_fixed_text<kCountdownCaptionSize>("caption", offsetof(UiCountdownPanel, caption));
}
constexpr LuaMethod kCountdownMethods[] = {
    {"set_image", countdown_set_image}, {"set_colour", countdown_set_colour}, {"set_end_time", countdown_set_end_time}};
// date_arg and countdown_set_colour convert through the descriptors of these two classes. The card
// class shares the list, as its countdown form takes a date too.
LuaBoundClass* const kCountdownPrerequisites[] = {&g_calendar_time_class, &g_colour32_class};
LuaClassSpec countdown_class() {
    LuaClassSpec c = ui_panel_class<UiCountdownPanel>("UiCountdownPanel", &g_ui_countdown_panel_class,
                                                      kCountdownMethods, countdown_members);
    c.prerequisites = kCountdownPrerequisites;
    return c;
}
const LuaClassSpec kCountdownSpec = countdown_class();
LUA_REGISTER_CLASS(kCountdownSpec);

// --- card panel
UiCardPanel* card(lua_State* L) { return lua_self<UiCardPanel>(L, g_ui_card_panel_class); }
// Reads arguments 2 to 10, in order because the initialiser is braced. The strings are borrowed
// from Lua and held by the arguments on the stack, so the Fill must not outlive the script call.
UiCardPanel::Fill fill_args(lua_State* L) {
    return UiCardPanel::Fill{luaL_checkstring(L, 2), lua_check_int32(L, 3), luaL_checkstring(L, 4),
                             luaL_checkstring(L, 5), luaL_checkstring(L, 6), luaL_checkstring(L, 7),
                             lua_check_int32(L, 8),       lua_check_int32(L, 9),       lua_check_int32(L, 10)};
}
int card_populate(lua_State* L) {
    UiCardPanel* p = card(L);
    const UiCardPanel::Fill f = fill_args(L);
    const bool badge = lua_toboolean(L, 11) != 0;
    // Argument 12 may be left out, but when present it must be a string; null tells populate to
    // keep the current badge image.
    const char* badge_name = ui_arg_present(L, 12) ? luaL_checkstring(L, 12) : nullptr;
    p->populate(f, badge, badge_name);
    return 0;
}
int card_populate_countdown(lua_State* L) {
    UiCardPanel* p = card(L);
    const UiCardPanel::Fill f = fill_args(L);
    // The two forms part at argument 11: a date here, the badge flag in card_populate.
    p->populate_countdown(f, date_arg(L, 11));
    return 0;
}
int card_set_badge_visible(lua_State* L) {
    card(L)->badge_visible = lua_toboolean(L, 2) != 0;
    return 0;
}
// Scripts reach `title` under the name caption. has_count and points are read-only, so they change
// only through fill, which rebuilds their texts at the same time.
void card_members(LuaClassBuilder& b) {
    b.field("is_filled", &UiCardPanel::is_filled)
        .field("caption", &UiCardPanel::title)
        .field_readonly("has_count", &UiCardPanel::has_count)
        .field_readonly("points", &UiCardPanel::points);
}
constexpr LuaMethod kCardMethods[] = {{"populate", card_populate},
                                      {"populate_countdown", card_populate_countdown},
                                      {"set_image", ui_panel_set_image<UiCardPanel, g_ui_card_panel_class>},
                                      {"set_badge_visible", card_set_badge_visible}};
LuaClassSpec card_class() {
    LuaClassSpec c = ui_panel_class<UiCardPanel>("UiCardPanel", &g_ui_card_panel_class, kCardMethods, card_members);
    c.prerequisites = kCountdownPrerequisites;
    return c;
}
const LuaClassSpec kCardSpec = card_class();
LUA_REGISTER_CLASS(kCardSpec);

// --- comparison panel
int comparison_populate(lua_State* L) {
    UiComparisonPanel* p = lua_self<UiComparisonPanel>(L, g_ui_comparison_panel_class);
    const char* headings[4] = {luaL_checkstring(L, 2), luaL_checkstring(L, 3), luaL_checkstring(L, 4),
                               luaL_checkstring(L, 5)};
    lua_check_int32(L, 6);  // accepted and not used
    // Pictures and their texts alternate in the argument list: 7 and 8 belong to the first column,
    // 9 and 10 to the second, 11 and 12 to the third.
    const char* images[3] = {luaL_checkstring(L, 7), luaL_checkstring(L, 9), luaL_checkstring(L, 11)};
    const char* names[3] = {luaL_checkstring(L, 8), luaL_checkstring(L, 10), luaL_checkstring(L, 12)};
    const float scale = static_cast<float>(luaL_checknumber(L, 13));
    p->populate(headings, images, names, scale, lua_check_int32(L, 14), lua_check_int32(L, 15));
    return 0;
}
constexpr LuaMethod kComparisonMethods[] = {
    {"populate", comparison_populate},
    {"set_image", ui_panel_set_image<UiComparisonPanel, g_ui_comparison_panel_class>}};
const LuaClassSpec kComparisonSpec =
    ui_panel_class<UiComparisonPanel>("UiComparisonPanel", &g_ui_comparison_panel_class, kComparisonMethods);
LUA_REGISTER_CLASS(kComparisonSpec);

}  // namespace
