// The record card, trend arrow, record, text-lines, caption-bars and profile panels and their
// script classes.
#include "ui/elements/ui_record_panels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/ai/team_player_database_script.h"
#include "game/state/catalogue/graph_catalogue.h"
#include "ui/core/text_line_list.h"
#include "ui/core/ui_context.h"
#include "vector/draw_list_2d.h"

// Builds and draws six small panels and exposes them to Lua. A script's populate or set_record
// call resolves its arguments to native records, and the panel turns these into counted names,
// acquired picture handles or marks. A later draw_panel call lays that stored content out from the
// x, y, w and h it is given, so apart from sizes and styles asked of the context it looks nothing
// up. The three panels with pictures report false while a picture is still loading. Names and
// handles are raw counted references, so what a constructor or populate step puts in a slot must
// be released when it is replaced or the panel ends.
LuaBoundClass g_ui_record_card_panel_class;
LuaBoundClass g_ui_trend_arrow_panel_class;
LuaBoundClass g_ui_record_panel_class;
LuaBoundClass g_ui_text_lines_panel_class;
LuaBoundClass g_ui_caption_bars_panel_class;
LuaBoundClass g_ui_profile_panel_class;

namespace {
constexpr Colour32 kWhite{255, 255, 255, 255};
constexpr int32_t kTextStyle = 299;
constexpr float kHalf = 0.5f;

// Gives each slot its own counted reference to the shared empty name, so drawing, replacing and
// releasing can treat an unset text like a set one. It overwrites the slot without releasing what
// was there, so it suits constructors, where the slots are still null.
void init_empty(std::initializer_list<NameHandle**> slots) {
    for (NameHandle** slot : slots) *slot = name_add_ref(g_empty_name);
}
// Drops one reference per slot and clears the slot. It is the counterpart of init_empty and also
// serves the rows of the record panel.
void release_all(std::initializer_list<NameHandle**> slots) {
    for (NameHandle** slot : slots) name_release_and_clear(*slot);
}
// The block height of a text: (line breaks + 1) x line height, 0 at size 0.
float block_height(UiContext* ctx, const NameHandle* text, int32_t slot, float size) {
    // Leaves before set_font_size, so a zero size never reaches the context.
    if (size == 0.0f) return 0.0f;
    // set_font_size both selects the size for the slot and returns the line height. A text with
    // two breaks at a line height of 20 gives (2 + 1) x 20 = 60.
    return static_cast<float>(ui_line_breaks(text) + 1) * ctx->set_font_size(slot, size);
}
}  // namespace

// ---- record card

namespace {
// Fractions of the panel's size, except kNameFit, which is the font size of the name. kMid gives
// the centre column and also halves widths and heights when centring.
constexpr float kPic = 0.7f, kPicY = 0.42f, kMid = 0.5f, kNameY = 0.88f, kNameFit = 1.0f;
}  // namespace

UiRecordCardPanel::UiRecordCardPanel() { init_empty({&name}); }

UiRecordCardPanel::UiRecordCardPanel(UiEnvironment* environment) : UiDataPanel(environment, UiPanelPainter::kBand) {
    init_empty({&name});
}

// Releases the name as well as the picture, since dispose() gives up only the picture.
UiRecordCardPanel::~UiRecordCardPanel() {
    release_all({&name});
    ui_handle_release(picture);
}

// Runs the base disposal and then gives up the picture; the name stays until the destructor.
void UiRecordCardPanel::dispose() {
    UiDataPanel::dispose();
    ui_handle_release(picture);
}

// Copies what the card needs out of the record, so the record itself is not kept. The picture is
// looked up by a path made from the record's picture code.
void UiRecordCardPanel::show(const DataTableItem& record) {
    // Each buffer has one character more than its field, leaving room for a terminating zero when
    // the field is full.
    char code[DataTableItem::kPictureSize + 1], text[DataTableItem::kNameSize + 1];
    data_table_item_picture(record, code);
    data_table_item_name(record, text);
    // The formatted path is an owned name; the adopting wrapper keeps it alive through the acquire
    // call and releases it on return.
    Name path = Name::adopt(ui_format_name(kRecordCardPictureFormat, code));
    ui_handle_take(picture, services.acquire(path.get()->c_str()));
    ui_name_set(name, text);
    kind = record.category;
    number = record.id;
}

// Draws the picture scaled to 70% of the panel's height with the name centred below it. Readiness
// is tested before the list and context, so a call without a list still reports whether the
// picture is ready, and nothing is drawn, not even the name, until it is.
bool UiRecordCardPanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y,
                                   float w, float h, float, float, float, float a, bool state) {
    if (!ui_handle_ready(picture)) return false;
    if (!list || !ctx) return true;
    const float ph = ui_handle_height(picture);
    // One factor for both axes keeps the picture's proportions. With h = 200 and a 100 x 280
    // picture, f = 140 / 280 = 0.5 and the result is 50 x 140, centred at y + 84. A picture of
    // height 0 gets factor 0 rather than a division by zero.
    const float f = ph > 0.0f ? h * kPic / ph : 0.0f;
    const float pw = ui_handle_width(picture) * f, pH = ph * f;
    const float column = x + w * kMid;
    ui_draw_picture(list, picture, column - pw * kMid, y + h * kPicY - pH * kMid, pw, pH, kUiPanelColour, a);
    // Measured with the same slot and size as the draw below; otherwise the name would sit off the
    // centre column.
    const float nw = ctx->measure_text(ui_name_text(name), 1, kNameFit);
    const float line = ctx->set_font_size(1, kNameFit);
    ctx->draw_text(target, list, ui_name_text(name), 1, kNameFit, state ? kUiPanelColour : ui_panel_style(ctx, kTextStyle),
                   column - nw * kMid, y + h * kNameY - static_cast<float>(ui_line_breaks(name) + 1) * line * kMid, a,
                   nullptr);
    return true;
}

// ---- trend arrow

TrendMark trend_mark(uint8_t a, uint8_t b) {
    // The comparison is by order only, so the size of the change has no effect: 3 to 4 and 3 to
    // 200 give the same mark. The lower case is the one that mirrors its sprite vertically.
    if (b == a) return {235, 84, 0};
    if (b > a) return {233, 85, 0};
    return {237, 86, kFlipMirrorY};
}

namespace {
// Distance between successive marks as a fraction of the panel's height.
constexpr float kTrendStep = 0.3f;
}  // namespace

// Replaces the old marks with exactly one. With no earlier record a current value of 7 is compared
// with 0 and gets the rising mark, while a current value of 0 gets the equal mark.
void UiTrendArrowPanel::populate(const DataTableItem* earlier, const DataTableItem& current) {
    marks.clear();
    marks.push_back(trend_mark(earlier ? earlier->number : 0, current.number));
}

// Centres each mark on its own line, starting at half the panel's height and moving down by
// kTrendStep. The single mark that populate stores therefore lands in the middle. With no marks
// there is nothing to wait for, so the result is true.
bool UiTrendArrowPanel::draw_panel(const UiTargetSize*, DrawList2D* list, UiContext* ctx, float x, float y, float w,
                                   float h, float, float, float, float a, bool) {
    if (marks.empty() || !list || !ctx) return true;
    float line = y + h * kHalf;
    for (const TrendMark& m : marks) {
        const float sw = ctx->piece_width(m.sprite), sh = ctx->piece_height(m.sprite);
        ctx->draw_sprite_ex(list, m.sprite, m.mode, x + w * kHalf - sw * kHalf, line - sh * kHalf, sw, sh, 0.0f,
                            ui_panel_style(ctx, m.style), a, false, 0, 0.0f, kQuadCutBottomRight);
        line += h * kTrendStep;
    }
    return true;
}

// ---- record panel

namespace {
// Distances in target units that do not grow with the panel: the band's top and height, the side
// margin, the centre lines of title and subtitle, and the top of the first row.
constexpr float kTop = 6.0f, kBand = 90.0f, kMargin = 12.0f, kTitle = 24.0f, kSubtitle = 48.0f, kRows = 64.0f;
// Fractions of the panel's height, except kPictureAlpha, which multiplies the panel's alpha.
constexpr float kRowPitch = 0.18f, kPicture = 0.6f, kPictureBottom = 0.95f, kPictureAlpha = 0.9f;
}  // namespace

UiRecordPanel::UiRecordPanel() { init_empty({&title, &subtitle}); }

UiRecordPanel::UiRecordPanel(UiEnvironment* environment) : UiDataPanel(environment, UiPanelPainter::kNone) {
    init_empty({&title, &subtitle});
}

// The rows hold raw counted names that the vector would not release by itself, so clear_rows has
// to run before the members are destroyed.
UiRecordPanel::~UiRecordPanel() {
    clear_rows();
    release_all({&title, &subtitle});
    ui_handle_release(picture);
}

void UiRecordPanel::dispose() {
    UiDataPanel::dispose();
    ui_handle_release(picture);
}

// Releases both names of each row before emptying the vector; clearing the vector alone would leak
// the references.
void UiRecordPanel::clear_rows() {
    for (RecordPanelRow& r : rows) release_all({&r.label, &r.value});
    rows.clear();
}

// Empties picture, texts and rows first, so nothing from the previous record remains visible when
// there is no new one. Then it fills them from the item, or sets just the keyed title.
void UiRecordPanel::populate(const DataTableItem* item, bool right) {
    ui_handle_release(picture);
    ui_name_take(title, name_add_ref(g_empty_name));
    ui_name_take(subtitle, name_add_ref(g_empty_name));
    clear_rows();
    if (item) {
        // The pointer is borrowed: the panel neither copies nor frees the record. The drawn texts
        // are held separately and do not depend on it.
        record = item;
        char text[DataTableItem::kNameSize + 1], code[DataTableItem::kPictureSize + 1];
        data_table_item_name(*item, text);
        data_table_item_picture(*item, code);
        ui_name_set(title, text);
        Name path = Name::adopt(ui_format_name(kRecordPanelPictureFormat, code));
        picture = services.acquire(path.get()->c_str());
        // The kind text is not owned here, so a reference is added before ui_name_take stores it;
        // the panel later releases that reference.
        ui_name_take(subtitle, name_add_ref(text_for_kind_a(item->category)));
        // The row owns both names. The label needs an added reference, while ui_format_name
        // already returns an owned one.
        rows.push_back(RecordPanelRow{name_add_ref(text_for_kind_b(item->category_2)),
                                      ui_format_name(kRecordPanelNumberFormat, static_cast<unsigned>(item->number))});
    } else {
        ui_name_take(title, ui_keyed_text(kRecordPanelNoRecordKey));
    }
    right_aligned = right;
}

bool UiRecordPanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w,
                               float h, float s, float, float, float a, bool) {
    // A missing picture does not hold the panel back; only one that exists and is still loading
    // gives false, and then nothing is drawn.
    if (picture && !picture->is_loaded()) return false;
    if (!list || !ctx) return true;
    ctx->fill_rect(list, x, y + kTop, w, kBand, kPanelBackground, a, 0, 0.0f, 0.5f, 0.5f);
    const Colour32 colour = ui_panel_style(ctx, kTextStyle);
    // The left edge for a text on the chosen side. Right-aligned text is measured with the slot
    // and size it is drawn with: for x = 0, w = 300 and a text 80 wide, it starts at 300 - 12 - 80
    // = 208 and ends at the margin.
    auto text_x = [&](const NameHandle* text, int32_t slot) {
        return right_aligned ? x + w - kMargin - ctx->measure_text(ui_name_text(text), slot, s) : x + kMargin;
    };
    // Subtracting half the block height centres the title on its line, so a title with line breaks
    // grows up and down equally.
    ctx->draw_text(target, list, ui_name_text(title), 0, s, colour, text_x(title, 0),
                   y + kTitle - kHalf * block_height(ctx, title, 0, s), a, nullptr);
    ctx->draw_text(target, list, ui_name_text(subtitle), 1, s, colour, text_x(subtitle, 1),
                   y + kSubtitle - kHalf * block_height(ctx, subtitle, 1, s), a, nullptr);
    float line = y + kRows;
    for (const RecordPanelRow& r : rows) {
        // Unlike the title, the label starts at the row's line, and the value goes below it by the
        // label's block height, so a label of several lines pushes the value down.
        ctx->draw_text(target, list, ui_name_text(r.label), 3, s, colour, text_x(r.label, 3), line, a, nullptr);
        ctx->draw_text(target, list, ui_name_text(r.value), 5, s, colour, text_x(r.value, 5),
                       line + block_height(ctx, r.label, 3, s), a, nullptr);
        line += h * kRowPitch;
    }
    // Drawn last, so it lies over the band and the texts, on the same side as they are.
    if (picture) {
        const float ph = h * kPicture;
        const float src_h = ui_handle_height(picture);
        // The height is fixed and the width follows the picture's proportions. With h = 200 the
        // height is 120, so a 50 x 100 source becomes 60 x 120, its bottom edge at y + 190. A
        // source height of 0 gives width 0 instead of a division by zero.
        const float pw = src_h > 0.0f ? ph * ui_handle_width(picture) / src_h : 0.0f;
        const float px = right_aligned ? x + w - pw - kMargin : x + kMargin;
        ui_draw_picture(list, picture, px, y + h * kPictureBottom - ph, pw, ph, kWhite, a * kPictureAlpha);
    }
    return true;
}

// ---- text-lines panel

UiTextLinesPanel::UiTextLinesPanel() { init_empty({&text}); }
UiTextLinesPanel::UiTextLinesPanel(UiEnvironment* environment) : UiDataPanel(environment, UiPanelPainter::kNone) {
    init_empty({&text});
}
UiTextLinesPanel::~UiTextLinesPanel() { release_all({&text}); }

// Wraps the text to the panel and centres the resulting block vertically. An empty text counts as
// drawn.
bool UiTextLinesPanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y,
                                  float w, float h, float, float, float, float a, bool state) {
    if (!list || !ctx || ui_name_empty(text)) return true;
    TextLineList lines;
    // The wrap width leaves out the left inset, so a line that fills it, drawn from x +
    // kTextLinesInset, ends at the panel's right edge.
    ui_layout_text_lines(*ctx, lines, ui_name_text(text), 5, kTextLinesSize, static_cast<int32_t>(TextWrapMode::Wrap),
                         w - kTextLinesInset, -1.0f);
    const float font_line = ctx->set_font_size(5, kTextLinesSize);
    float total = 0.0f;
    // A negative line height means the line has none of its own and takes the font's. The drawing
    // loop must use the same rule, or the block would not be centred.
    for (const TextLine& l : lines.lines) total += l.height < 0.0f ? font_line : l.height;
    // For h = 100 and three lines of 20 the total is 60 and the first line starts at y + 20. A
    // block taller than the panel starts above y and overflows equally at both ends.
    float top = y + (h - total) * kHalf;
    const Colour32 colour = state ? Colour32{0xFF, 0xFF, 0xFF, 0xFF} : Colour32{0x19, 0x19, 0x19, 0xFF};
    for (const TextLine& l : lines.lines) {
        // An empty line draws nothing but still moves the position on, which keeps blank lines in
        // the text visible as gaps.
        if (!l.text.empty())
            ctx->draw_text(target, list, l.text.c_str(), 5, kTextLinesSize, colour, x + kTextLinesInset, top, a, nullptr);
        top += l.height < 0.0f ? font_line : l.height;
    }
    return true;
}

// ---- caption-bars panel

namespace {
// kCaptionX is a fixed distance; the others are fractions of the panel's width or height.
constexpr float kCaptionX = 10.0f, kBarX = 0.45f, kBarW = 0.5f, kBarH = 0.12f, kBar1 = 0.25f, kBar2 = 0.6f;
constexpr Colour32 kCaptionBarsPlain{0x50, 0x50, 0x50, 0xFF};
}  // namespace

UiCaptionBarsPanel::UiCaptionBarsPanel() { init_empty({&text}); }
UiCaptionBarsPanel::UiCaptionBarsPanel(UiEnvironment* environment) : UiDataPanel(environment, UiPanelPainter::kNone) {
    init_empty({&text});
}
UiCaptionBarsPanel::~UiCaptionBarsPanel() { release_all({&text}); }

// Draws the fixed caption on the left and two bars of equal size on the right. The bars span 45%
// to 95% of the width; at h = 100 they cover y + 25 to y + 37 and y + 60 to y + 72.
bool UiCaptionBarsPanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y,
                                    float w, float h, float s, float, float, float a, bool state) {
    if (!list || !ctx) return true;
    ctx->draw_text(target, list, kCaptionBarsCaption, 44, s, ui_panel_style(ctx, 478), x + kCaptionX, y + h * kHalf, a,
                   nullptr);
    // The state changes only the bars' colour; the caption keeps its style.
    const Colour32 bar = state ? ui_panel_style(ctx, 469) : kCaptionBarsPlain;
    ctx->fill_rect(list, x + w * kBarX, y + h * kBar1, w * kBarW, h * kBarH, bar, a, 0, 0.0f, 0.5f, 0.5f);
    ctx->fill_rect(list, x + w * kBarX, y + h * kBar2, w * kBarW, h * kBarH, bar, a, 0, 0.0f, 0.5f, 0.5f);
    return true;
}

// ---- column record and profile panel

namespace {
// kFrame, kPictureBox and kTextX are fractions of the width, with kTextX just past the left
// picture box; kBottomBar and kLine are fixed distances.
constexpr float kFrame = 0.5f, kPictureBox = 0.25f, kBottomBar = 28.0f, kTextX = 0.27f, kLine = 18.0f;
constexpr Colour32 kProfileBar{0x10, 0x10, 0x14, 0xFF};
constexpr const char* kTwoNameFormat = "%s %s";
constexpr const char* kSecondTwoNameFormat = "%s - %s";

// Unpacks a colour with alpha in its top byte, then red, green and blue. 0xFF804020 becomes {0x80,
// 0x40, 0x20, 0xFF}; the casts drop the higher bits after each shift.
Colour32 argb(uint32_t c) {
    return Colour32{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                    static_cast<uint8_t>(c >> 24)};
}
}  // namespace

UiProfilePanel::UiProfilePanel() { init_empty({&first_name, &last_name, &line2, &caption, &line4_a, &line4_b}); }

UiProfilePanel::UiProfilePanel(UiEnvironment* environment) : UiDataPanel(environment, UiPanelPainter::kNone) {
    init_empty({&first_name, &last_name, &line2, &caption, &line4_a, &line4_b});
}

UiProfilePanel::~UiProfilePanel() {
    release_all({&first_name, &last_name, &line2, &caption, &line4_a, &line4_b});
    ui_handle_release(picture_left);
    ui_handle_release(picture_right);
}

void UiProfilePanel::dispose() {
    UiDataPanel::dispose();
    ui_handle_release(picture_left);
    ui_handle_release(picture_right);
}

// Changes the caption and nothing else. An entry takes precedence over the code, even when the
// code is in range.
void UiProfilePanel::set_record(const ColumnRecord15& record) {
    if (record.entry) {
        // One byte longer than the name field and zeroed, so a name that fills its field without a
        // terminator still ends properly after the memcpy.
        char text[sizeof record.entry->name + 1] = {};
        std::memcpy(text, record.entry->name, sizeof record.entry->name);
        ui_name_set(caption, text);
    } else if (record.code < kProfileCodeCount) {
        // The longest key, "profile_code_53", has 15 characters, well within the buffer.
        char key[32];
        std::snprintf(key, sizeof key, "profile_code_%u", static_cast<unsigned>(record.code));
        ui_name_take(caption, ui_keyed_text(key));
    }
}

bool UiProfilePanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y,
                                float w, float h, float, float, float, float a, bool) {
    const bool waiting = (picture_left && !picture_left->is_loaded()) || (picture_right && !picture_right->is_loaded());
    if (!list || !ctx) return !waiting;
    const float fw = w * kFrame;
    // The same sprite covers the left half and, mirrored, the right half, so the two meet in the
    // middle, each with its own tint.
    ctx->draw_sprite(list, kProfileFrameSprite, 0, x, y, fw, h, 0.0f, argb(frame_left), a, 0);
    ctx->draw_sprite(list, kProfileFrameSprite, kFlipMirrorX, x + w - fw, y, fw, h, 0.0f, argb(frame_right), a, 0);
    const float bw = w * kPictureBox;
    // With x = 0 and w = 400 the boxes cover 0 to 100 and 300 to 400. Pictures are stretched to
    // the box without keeping their proportions.
    const float boxes[2] = {x, x + w - bw};
    const NamedResourceHandle* pictures[2] = {picture_left, picture_right};
    for (int32_t i = 0; i < 2; ++i) {
        if (ui_handle_ready(pictures[i])) ui_draw_picture(list, pictures[i], boxes[i], y, bw, h, kWhite, a);
        else ctx->draw_sprite(list, kProfilePictureSprite, 0, boxes[i], y, bw, h, 0.0f, kWhite, a, 0);
    }
    const float bar = y + h - kBottomBar;
    ctx->fill_rect(list, x, bar, w, kBottomBar, kProfileBar, a, 0, 0.0f, 0.5f, 0.5f);
    // The two joined names are held in local wrappers because lines[] keeps only their character
    // pointers, which must stay valid until the last draw_text call.
    Name line1 = Name::adopt(ui_format_name(kTwoNameFormat, ui_name_text(first_name), ui_name_text(last_name)));
    Name line4 = Name::adopt(ui_format_name(kSecondTwoNameFormat, ui_name_text(line4_a), ui_name_text(line4_b)));
    const char* lines[4] = {line1.get()->c_str(), ui_name_text(line2), ui_name_text(caption), line4.get()->c_str()};
    const Colour32 colour = ui_panel_style(ctx, 69);
    for (int32_t i = 0; i < 4; ++i)
        ctx->draw_text(target, list, lines[i], 16, 1.0f, colour, x + w * kTextX,
                       bar + kLine * static_cast<float>(i + 1), a, nullptr);
    return !waiting;
}

// ---- script classes

namespace {

// to_native returns an untyped pointer; the cast matches the descriptor passed to it, and the two
// must be changed together.
const DataTableItem* item_arg(lua_State* L, int arg) {
    return static_cast<const DataTableItem*>(LuaBinding::to_native(L, &g_data_table_item_class.descriptor, arg, nullptr));
}
// An absent argument gives null without being converted, so callers can tell "no record" from a
// record.
const DataTableItem* optional_item(lua_State* L, int arg) { return ui_arg_present(L, arg) ? item_arg(L, arg) : nullptr; }
// Passes the argument through the database class's conversion and drops the result, as the panels
// take nothing from the database itself.
void database_arg(lua_State* L, int arg) { LuaBinding::to_native(L, &g_team_player_database_class.descriptor, arg, nullptr); }
// The two classes whose descriptors the populate functions below convert their arguments with.
LuaBoundClass* const kItemPrerequisites[] = {&g_data_table_item_class, &g_team_player_database_class};

// --- record card
int card_populate(lua_State* L) {
    UiRecordCardPanel* p = lua_self<UiRecordCardPanel>(L, g_ui_record_card_panel_class);
    database_arg(L, 2);
    if (const DataTableItem* r = optional_item(L, 3)) p->show(*r);
    return 0;
}
void card_members(LuaClassBuilder& b) {
    b.add_value_field<g_data_table_status_enum>("kind", offsetof(UiRecordCardPanel, kind))
        .field("number", &UiRecordCardPanel::number);
}
constexpr LuaMethod kCardMethods[] = {
    {"populate", card_populate},
    {"set_image", ui_panel_set_image<UiRecordCardPanel, g_ui_record_card_panel_class>}};
// Takes the specification by value and returns the changed copy, so the finished constants can be
// initialised in one expression.
LuaClassSpec with_items(LuaClassSpec c) {
    c.prerequisites = kItemPrerequisites;
    return c;
}
const LuaClassSpec kCardSpec = with_items(ui_panel_class<UiRecordCardPanel>(
    "UiRecordCardPanel", &g_ui_record_card_panel_class, kCardMethods, card_members));
LUA_REGISTER_CLASS(kCardSpec);

// --- trend arrow
int trend_populate(lua_State* L) {
    UiTrendArrowPanel* p = lua_self<UiTrendArrowPanel>(L, g_ui_trend_arrow_panel_class);
    database_arg(L, 2);
    const DataTableItem* earlier = optional_item(L, 3);
    const DataTableItem* current = item_arg(L, 4);
    // luaL_typerror raises a Lua error and does not return, so current is not null in the call
    // below.
    if (!current) luaL_typerror(L, 4, "DataTableItem");
    p->populate(earlier, *current);
    return 0;
}
constexpr LuaMethod kTrendMethods[] = {
    {"populate", trend_populate},
    {"set_image", ui_panel_set_image<UiTrendArrowPanel, g_ui_trend_arrow_panel_class>}};
const LuaClassSpec kTrendSpec = with_items(
    ui_panel_class<UiTrendArrowPanel>("UiTrendArrowPanel", &g_ui_trend_arrow_panel_class, kTrendMethods));
LUA_REGISTER_CLASS(kTrendSpec);

// --- record panel
int record_populate(lua_State* L) {
    UiRecordPanel* p = lua_self<UiRecordPanel>(L, g_ui_record_panel_class);
    database_arg(L, 2);
    const DataTableItem* r = optional_item(L, 3);
    p->populate(r, lua_toboolean(L, 4) != 0);
    return 0;
}
// Setter for the record member: field is the address of the panel's pointer, and an absent value
// clears it. It stores the pointer only; picture, texts and rows change through populate.
int set_record_member(lua_State* L, int arg, void* field) {
    *static_cast<const DataTableItem**>(field) = ui_arg_present(L, arg) ? item_arg(L, arg) : nullptr;
    return 0;
}
void record_members(LuaClassBuilder& b) { b.add_member("record", &UiRecordPanel::record, set_record_member, nullptr); }
constexpr LuaMethod kRecordMethods[] = {{"populate", record_populate},
                                        {"set_image", ui_panel_set_image<UiRecordPanel, g_ui_record_panel_class>}};
const LuaClassSpec kRecordSpec = with_items(
    ui_panel_class<UiRecordPanel>("UiRecordPanel", &g_ui_record_panel_class, kRecordMethods, record_members));
LUA_REGISTER_CLASS(kRecordSpec);

// --- text lines and caption bars
int lines_populate(lua_State* L) {
    UiTextLinesPanel* p = lua_self<UiTextLinesPanel>(L, g_ui_text_lines_panel_class);
    const char* text = luaL_checkstring(L, 2);
    const int32_t value = lua_check_int32(L, 3);
    ui_name_set(p->text, text);
    p->value = value;
    return 0;
}
constexpr LuaMethod kLinesMethods[] = {{"populate", lines_populate}};
const LuaClassSpec kLinesSpec =
    ui_panel_class<UiTextLinesPanel>("UiTextLinesPanel", &g_ui_text_lines_panel_class, kLinesMethods);
LUA_REGISTER_CLASS(kLinesSpec);

int bars_populate(lua_State* L) {
    UiCaptionBarsPanel* p = lua_self<UiCaptionBarsPanel>(L, g_ui_caption_bars_panel_class);
    LuaBinding::read_name_arg(L, 2, &p->text);
    return 0;
}
constexpr LuaMethod kBarsMethods[] = {{"populate", bars_populate}};
const LuaClassSpec kBarsSpec =
    ui_panel_class<UiCaptionBarsPanel>("UiCaptionBarsPanel", &g_ui_caption_bars_panel_class, kBarsMethods);
LUA_REGISTER_CLASS(kBarsSpec);

// --- profile panel
UiProfilePanel* profile(lua_State* L) { return lua_self<UiProfilePanel>(L, g_ui_profile_panel_class); }
// attach(a, b): two objects of bound classes, kept and never read.
int profile_attach(lua_State* L) {
    UiProfilePanel* p = profile(L);
    p->attached[0] = LuaBinding::any_native(L, 2);
    p->attached[1] = LuaBinding::any_native(L, 3);
    return 0;
}
// A null conversion result is ignored and the caption stays as it was.
int profile_set_record(lua_State* L) {
    UiProfilePanel* p = profile(L);
    const auto* r = static_cast<const ColumnRecord15*>(LuaBinding::to_native(L, &g_column_record15_class.descriptor, 2, nullptr));
    if (r) p->set_record(*r);
    return 0;
}
constexpr LuaMethod kProfileMethods[] = {{"attach", profile_attach}, {"set_record", profile_set_record}};
LuaBoundClass* const kProfilePrerequisites[] = {&g_column_record15_class};
// Builds the specification in a function because the prerequisites have to be set after
// ui_panel_class returns and before the constant is registered.
LuaClassSpec profile_class() {
    LuaClassSpec c = ui_panel_class<UiProfilePanel>("UiProfilePanel", &g_ui_profile_panel_class, kProfileMethods);
    c.prerequisites = kProfilePrerequisites;
    return c;
}
const LuaClassSpec kProfileSpec = profile_class();
LUA_REGISTER_CLASS(kProfileSpec);

}  // namespace
