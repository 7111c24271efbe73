// The header card lists: the shared header and picture, the timestamp details rows with the age
// of an entry, and the star and meter cards.
#include "ui/controls/card_lists.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/text/text_table.h"
#include "ui/controls/ui_data_panel.h"
#include "script/binding/named_resource_service.h"
#include "ui/core/text_line_list.h"
#include "ui/core/ui_constants.h"
#include "ui/core/ui_skin_pieces.h"
#include "vector/draw_list_2d.h"

// Fills and draws three scroll lists that share a header of two texts and a picture. set_header
// and set_details store names and rows, and the draw_content methods turn them into text and
// quads. Each draw_content leaves early without a draw list or context, or when begin_cached_draw
// returns true; past that it clears the draw list, records everything again and tells
// end_cached_draw whether the picture was ready. The age helper returns 0 when the calendar time
// cannot be converted, and takes the local file time as UTC when only the zone step fails.
int64_t ui_age_seconds(const host::SystemTime& local_time, int64_t now_unix_seconds) {
    int64_t local = 0, utc = 0;
    if (!host::system_time_to_file_time(local_time, &local)) return 0;
    if (!host::file_time_local_to_utc(local, &utc)) utc = local;
    return now_unix_seconds - host::file_time_to_unix_seconds(utc);
}

// Only the first directive is replaced, so "%s of %s" with "A" gives "A of %s". A format without
// one comes back unchanged, a null format counts as empty text, and a null argument just removes
// the directive.
std::string ui_format_one(const char* format, const char* argument) {
    std::string out(format ? format : "");
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, argument ? argument : "");
    // The result stays within the 261-character buffer of formatted labels.
    if (out.size() > 260) out.resize(260);
    return out;
}

namespace {
// The keyed text of a key, copied (the lookup's result lives only until the next lookup).
std::string keyed(const char* key) {
    // A key with no text is shown as the key itself, so a label is never null.
    NameHandle** t = text_lookup(NameArg(key));
    return t && *t ? std::string((*t)->c_str()) : std::string(key);
}
// The reference obtained here belongs to the caller; set_details passes it straight to append_row,
// which takes it over.
NameHandle* intern(const std::string& s) { return StringPool::instance().intern(s.c_str()); }
std::string age_text(int64_t age) {
    char text[48];
    ui_age_text(age, text, sizeof text);
    return text;
}
}  // namespace

// --- header

UiHeaderList::UiHeaderList(UiEnvironment* environment)
    : UiScrollList(environment, 256, 2048) {
    // The service pointer stays null without an environment. set_header then returns false and no
    // picture is ever acquired.
    if (environment) image_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
}

// The picture may already have gone back through dispose. release_image clears the pointer, so
// calling it again here does not release the same picture twice.
UiHeaderList::~UiHeaderList() {
    release_image();
    name_release_and_clear(header_text);
    name_release_and_clear(header_title);
    name_release_and_clear(name_c);
}

void UiHeaderList::release_image() {
    if (image && image_service) image_service->release(image);
    image = nullptr;
}

void UiHeaderList::dispose() {
    // The picture is handed back before the base class disposes of its own part.
    release_image();
    UiScrollList::dispose();
}

bool UiHeaderList::set_header(NameHandle* title, NameHandle* text, NameHandle* image_name) {
    // A null title or text leaves the stored one as it is, which lets a caller change the picture
    // alone.
    if (title && title != header_title) name_assign(header_title, title);
    if (text && text != header_text) name_assign(header_text, text);
    // The old picture goes back before the name is looked up, even when the name is the same.
    release_image();
    if (!image_service) return false;
    // A null image name still counts as success: the header simply has no picture from now on.
    if (image_name) image = image_service->acquire(image_name->c_str());
    return true;
}

void UiHeaderList::draw_card_texts(UiContext* ctx, float tx, float ty, float wrap_width, float scale, float alpha) {
    const Colour32 colour = ui_colour_of(ui_style_colour(ctx, 110));
    const float lh1 = ctx->set_font_size(1, scale);
    // Both blocks wrap to the same width but use different font slots. The text block starts one
    // title line height below ty, which is why the title font is measured before the loop.
    const struct {
        NameHandle* text;
        int32_t slot;
        float top;
    } blocks[2] = {{header_title, 1, ty}, {header_text, 26, ty + lh1}};
    for (const auto& b : blocks) {
        const float lh = ctx->set_font_size(b.slot, scale);
        TextLineList lines;
        ui_layout_text_lines(*ctx, lines, b.text->c_str(), b.slot, scale, 1, wrap_width, -1.0f);
        float y = b.top;
        for (const TextLine& line : lines.lines) {
            // A negative line height means the line has none of its own, so the font's height is
            // used. In a taller line the text is centred: with a height of 30 and a font height of
            // 20 it moves down by 5. Empty lines draw nothing but still advance y.
            const float hh = line.height < 0.0f ? lh : line.height;
            if (!line.text.empty())
                ctx->draw_text(nullptr, draw_list, line.text.c_str(), b.slot, scale, colour, tx,
                               y + (hh - lh) * kCardCentreRatio, alpha, nullptr);
            y += hh;
        }
    }
}

bool UiHeaderList::draw_picture(float x, float y, float alpha) {
    // Having no picture counts as ready, since there is nothing to wait for; only a picture that
    // is still loading reports false.
    if (!image) return true;
    if (!image->is_loaded()) return false;
    // x and y are the centre of the picture, not its corner: a centre x of 100 puts the left edge
    // at 52.
    draw_list->add_quad(image->texture_resource(), x - kPictureSize * 0.5f, y - kPictureSize * 0.5f, kPictureSize,
                        kPictureSize, UvRect{0, 0, 1, 1}, 0, 0.0f, kCardTint, alpha, 0, 0, 0.5f, 0.5f);
    return true;
}

// --- timestamp details

UiTimestampList::~UiTimestampList() {
    clear_rows();
    rows.release();
}

void UiTimestampList::clear_rows() { rows.clear(); }

namespace {
// A row of the details table: the label and the value names are taken.
void append_row(NamedList& rows, NameHandle* label, NameHandle* value) {
    // Both references are used up whatever happens. If no entry can be appended they are released
    // here, so callers must not release them again.
    NamedEntry40* e = rows.append();
    if (!e) {
        name_release(label);
        name_release(value);
        return;
    }
    // A fresh entry already holds names of its own, which have to be released before they are
    // overwritten.
    name_release(e->name_a);
    name_release(e->name_b);
    e->name_a = label;
    e->name_b = value;
}
}  // namespace

void UiTimestampList::clear() {
    // The shared empty name is assigned instead of null because draw_card_texts calls c_str on
    // both names without a check.
    name_assign(header_title, g_empty_name);
    name_assign(header_text, g_empty_name);
    release_image();
    clear_rows();
    invalidate();
}

void UiTimestampList::set_details(NameHandle* const texts[5], const host::SystemTime& time, bool hide_age,
                                  NameHandle* format_key, int64_t now_unix) {
    namespace k = details_keys;
    clear_rows();
    // A null or zero-length format key selects the plain labels for all rows.
    const bool formatted = format_key && format_key->length() != 0;
    const std::string format_arg = formatted ? keyed(format_key->c_str()) : std::string();
    for (int32_t r = 0; r < 5; ++r) {
        std::string label;
        // r counts from zero, so 2 and 4 are the third and fifth rows. Their label is a keyed
        // format with the text of format_key put in: a format "By %s" and the text "Name" give "By
        // Name".
        if (formatted && (r == 2 || r == 4)) label = ui_format_one(keyed(r == 2 ? k::kFormat3 : k::kFormat5).c_str(), format_arg.c_str());
        else label = keyed(k::kLabels[r]);
        // The caller keeps its own reference, so one is added for the row to own. A null text
        // becomes the empty name: the row keeps its place and label and shows no value.
        append_row(rows, intern(label), name_add_ref(texts[r] ? texts[r] : g_empty_name));
    }
    // The age is worked out once, here, and stored as text, so it does not advance until
    // set_details runs again. With hide_age the table has five rows instead of six.
    if (!hide_age) append_row(rows, intern(keyed(k::kLabels[5])), intern(age_text(ui_age_seconds(time, now_unix))));
    invalidate();
}

void UiTimestampList::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    if (begin_cached_draw(ctx, scissor, buffer)) return;
    draw_list->clear();
    const float x0 = absolute_x(), y0 = std::floor(absolute_y()), w = width();
    const float alpha = world_alpha(), scale = world_scale();
    // The shift moves only the header, 20 units per step; the table below starts 120 units under
    // y0 whatever its value.
    const float shifted = y0 + layout_shift * kDetailsShiftStep;
    draw_card_texts(ctx, x0 + kDetailsMargin, shifted, w - kPictureSize, scale, alpha);
    bool ready = draw_picture(x0 + w - kPictureSize * 0.5f, shifted + kPictureSize * 0.5f, alpha);
    const Colour32 colour = ui_colour_of(ui_style_colour(ctx, 110));
    const float lh5 = ctx->set_font_size(kDetailsFont, scale);
    float label_raise = 0.0f, value_raise = 0.0f;
    if (rows.count > 0) {
        // Text stands on the bottom of its row, raised by its number of lines. The first row's
        // line counts serve every row. At scale 1 with a line height of 20, a one-line label
        // starts 10 units below the top of its 30-unit row.
        label_raise = static_cast<float>(ui_count_newlines(rows.entry(0).name_a->c_str()) + 1) * lh5 * scale;
        value_raise = static_cast<float>(ui_count_newlines(rows.entry(0).name_b->c_str()) + 1) * lh5 * scale;
    }
    const UiAtlasRect band = ctx->atlas_rect(kDetailsBandSprite);
    float y = y0 + kDetailsTableTop;
    for (int32_t i = 0; i < rows.count; ++i, y += kDetailsRowStep) {
        const NamedEntry40& row = rows.entry(i);
        // Rows 0, 2 and 4 get the band, drawn before the text so that it lies behind it.
        if (i % 2 == 0)
            draw_list->add_quad(nullptr, x0, y, w, kDetailsRowStep, UvRect{band.left, band.top, band.right, band.bottom},
                                0, 0.0f, kDetailsBandColour, alpha, 0, 0, 0.5f, 0.5f);
        ctx->draw_text(nullptr, draw_list, row.name_a->c_str(), kDetailsFont, scale, colour, x0 + kDetailsMargin,
                       y + kDetailsRowStep - label_raise, alpha, nullptr);
        // The label is already drawn at this point, so an empty value skips only the measuring and
        // drawing of the right-hand text. The loop header still advances y.
        if (row.name_b->length() == 0) continue;
        // The measured width aligns the value to the right: in a list 400 wide, a value 50 wide
        // starts at x0 + 340.
        const float vw = ctx->measure_text(row.name_b->c_str(), kDetailsFont, scale);
        ctx->draw_text(nullptr, draw_list, row.name_b->c_str(), kDetailsFont, scale, colour,
                       x0 + w - kDetailsMargin - vw, y + kDetailsRowStep - value_raise, alpha, nullptr);
    }
    end_cached_draw(ready, scissor, buffer);
}

// --- star and meter cards

void UiStarCardList::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    if (begin_cached_draw(ctx, scissor, buffer)) return;
    const float x0 = absolute_x(), y0 = absolute_y(), w = width();
    const float alpha = world_alpha(), scale = world_scale();
    draw_list->clear();
    const float tx = std::floor(x0 + kCardUnit);
    const float lh1 = ctx->set_font_size(1, scale);
    // The title's first line ends at half of layout_shift below y0. With a shift of 128 and a line
    // height of 24 it starts at y0 + 40.
    const float title_top = kCardCentreRatio * layout_shift + y0 - lh1;
    const float ty = std::floor(title_top);
    draw_card_texts(ctx, tx, ty, w * kCardTextWidth, scale, alpha);
    const bool ready = draw_picture(tx, std::floor(title_top - kPictureRaise), alpha);
    if (show_rating) {
        // Five stars of 32 units take 160 of the 200 units reserved, leaving 40 free at the right
        // edge.
        float sx = std::floor(x0 + w - kStarsRight);
        for (int32_t i = 0; i < 5; ++i, sx += kCardUnit) {
            ctx->draw_sprite(draw_list, 97, 0, sx, ty, kCardUnit, kCardUnit, 0.0f, kCardTint, alpha, 0);
            // A started star is lit whole: a rating of 3.5 lights indexes 0 to 3, so four stars.
            // Zero or less lights none, and more than 4 lights all five. The lit sprite goes
            // between sprites 97 and 99, so the order of the three calls matters.
            if (static_cast<float>(i) < rating)
                ctx->draw_sprite_ex(draw_list, 98, 0, sx, ty, kCardUnit, kCardUnit, 0.0f, kCardTint, alpha, false, 0,
                                    0.0f, 0);
            ctx->draw_sprite(draw_list, 99, 0, sx, ty, kCardUnit, kCardUnit, 0.0f, kCardTint, alpha, 0);
        }
    }
    end_cached_draw(ready, scissor, buffer);
}

void UiMeterCardList::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    if (begin_cached_draw(ctx, scissor, buffer)) return;
    const float x0 = absolute_x(), y0 = absolute_y(), w = width(), h = height();
    const float alpha = world_alpha(), scale = world_scale();
    draw_list->clear();
    const float tx = std::floor(x0 + kPictureSize);
    const float lh1 = ctx->set_font_size(1, scale);
    const float title_top = h * kCardTitleRow + y0 - lh1;
    const float ty = std::floor(title_top);
    draw_card_texts(ctx, tx, ty, w * kCardTextWidth, scale, alpha);
    const bool ready = draw_picture(tx, std::floor(title_top - kPictureRaise), alpha);

    const float mx = x0 + kPictureSize, my = std::floor(h * kMeterRow + y0);
    ui_draw_skin_piece(24, draw_list, *ctx, ui_colour_of(ui_style_colour(ctx, 172)), mx, my, meter_width, kMeterHeight,
                       alpha, 0.0f, 3);
    // The cap's whole part read as an unsigned byte: -1 stands for every segment.
    const int32_t cap = std::isfinite(meter_cap) && std::fabs(meter_cap) < 2147483648.0f
                            ? static_cast<int32_t>(static_cast<uint8_t>(static_cast<int32_t>(meter_cap)))
                            : 255;
    // Each of the five groups gets a fifth of the inner width: (480 - 16) * 0.2 = 92.8 at the
    // default width.
    const float group_width = (meter_width - kMeterInset) * kMeterGroupScale;
    const Colour32 on = ui_colour_of(style_variant.colour(*ctx, 0));
    const Colour32 off = ui_colour_of(ui_style_colour(ctx, 185));
    const float sy = my + kSegmentTop;
    float x = mx + kSegmentGap;
    int32_t number = 0;
    bool stopped = false;
    for (int32_t g = 0; g < 5 && !stopped; ++g) {
        const int32_t n = kMeterGroups[g];
        // A group of n segments has n + 1 gaps around and between them. For four segments in 92.8
        // units, (92.8 - 5 * 2) / 4 gives segments 20.7 wide.
        const float sw = (group_width - static_cast<float>(n + 1) * kSegmentGap) / static_cast<float>(n);
        x += kSegmentGap;
        for (int32_t s = 0; s < n; ++s) {
            // The number runs on across the groups, counting from 1. A cap of 12.7 is cut to 12
            // and stops before segment 13, while -1 reads as 255, beyond the 20 segments there
            // are.
            if (++number > cap) {
                // This keeps the space before the closing sprite at 6 units. A stop inside a group
                // has passed one 2-unit gap and adds 4; a stop at the start of a later group has
                // already passed three gaps.
                if (s > 0) x += kSegmentTop;
                stopped = true;
                break;
            }
            // A partly filled segment is lit whole: a fill of 2.5 lights segments 1, 2 and 3.
            ctx->fill_rect(draw_list, x, sy, sw, kSegmentHeight, static_cast<float>(number - 1) < meter_fill ? on : off,
                           alpha, 0, 0.0f, 0.5f, 0.5f);
            x += sw + kSegmentGap;
        }
        if (!stopped) x += kSegmentGap;
    }
    // A full meter ends exactly at the limit: at the default width x reaches mx + 476 and the room
    // is about 0. With a cap of 12, x stops at mx + 288.4 and the sprite covers the remaining
    // 187.6 units.
    const float room = mx + meter_width - kSegmentTop - x;
    if (room > 0.0f)
        ctx->draw_sprite(draw_list, 514, 0, x, sy, room, kSegmentHeight, 0.0f, ui_colour_of(ui_style_colour(ctx, 182)),
                         alpha, 0);
    end_cached_draw(ready, scissor, buffer);
}
