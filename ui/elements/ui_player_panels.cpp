// The icon grid, detail rows, random statistic and rating bars panels and their script classes.
#include "ui/elements/ui_player_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/ai/player_ratings.h"
#include "game/ai/team_player_database_script.h"
#include "game/data/defs/skill_table.h"
#include "geometry/random.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_skin_pieces.h"
#include "vector/draw_list_2d.h"

// Fills and draws four panels about one player: a grid of icons, rows of details, one randomly
// chosen statistic, and bars for the ratings. Each populate copies what it needs from the database
// into names, handles and numbers held by the panel, and draw_panel works from those alone. The
// grid and the detail rows look up the selected player, the other two the user's own player; when
// the lookup fails, the earlier content stays. Names are counted handles that the panels release
// on replacement or destruction. The Lua functions at the end forward to these methods.
LuaBoundClass g_ui_icon_grid_panel_class;
LuaBoundClass g_ui_detail_rows_panel_class;
LuaBoundClass g_ui_random_stat_panel_class;
LuaBoundClass g_ui_rating_bars_panel_class;
extern LuaBoundClass g_player_entry_class;

// Indexed by h in UiRandomStatPanel::pick, which reads entries 0 to 2; for an h of 3 it shows the
// statistic's name alone.
const char* const kFormatLabelKeys[4] = {"format_label_0", "format_label_1", "format_label_2", "format_label_3"};

// The length of 21 is tied to the s3 % 21 in UiRandomStatPanel::pick, so both have to change
// together.
const char* const kStatNameKeys[21] = {
    "stat_0",  "stat_1",  "stat_2",  "stat_3",  "stat_4",  "stat_5",  "stat_6",  "stat_7",  "stat_8",  "stat_9", "stat_10",
    "stat_11", "stat_12", "stat_13", "stat_14", "stat_15", "stat_16", "stat_17", "stat_18", "stat_19", "stat_20"};

namespace {
constexpr Colour32 kWhite{255, 255, 255, 255};
constexpr int32_t kTextStyle = 299;
constexpr float kHalf = 0.5f;
}  // namespace

// ---- icon grid

namespace {
constexpr float kGridGap = 4.0f, kGridInsetX = 3.0f * kGridGap, kColumns = 0.25f, kRows = 0.5f, kFill = 0.8f;
}  // namespace

// The shared empty name gives the caption a real handle, so it can be read and replaced before the
// first populate.
UiIconGridPanel::UiIconGridPanel() { caption = name_add_ref(g_empty_name); }

UiIconGridPanel::UiIconGridPanel(UiEnvironment* environment) : UiDataPanel(environment, UiPanelPainter::kImageOnly) {
    caption = name_add_ref(g_empty_name);
}

UiIconGridPanel::~UiIconGridPanel() {
    name_release_and_clear(caption);
    release_cells();
}

void UiIconGridPanel::dispose() {
    UiDataPanel::dispose();
    release_cells();
}

// Called by populate, dispose and the destructor, so it has to cope with cells that are already
// empty.
void UiIconGridPanel::release_cells() {
    for (NamedResourceHandle*& cell : cells) ui_handle_release(cell);
}

void UiIconGridPanel::populate(const TeamPlayerDatabase& db) {
    const PlayerEntry* player = db.find_player(db.selected_player_id);
    // An unknown player returns before anything is released, so the previous icons and caption
    // remain.
    if (!player) return;
    // The loop skips empty attributes, so without this an icon of the previous player would stay
    // in such a cell.
    release_cells();
    ui_name_take(caption, ui_keyed_text(kIconGridCaptionKey));
    for (int32_t i = 0; i < 7; ++i) {
        const uint8_t code = player->attributes[i][0];
        // Code 0 leaves its own cell empty, and later icons do not move up: attribute i always
        // belongs to cell i.
        if (code == 0) continue;
        // One byte longer than the stored name and filled with zeros, so the copy is terminated
        // even when the name uses all its bytes.
        char name[SkillDefinition::kNameBytes + 1] = {};
        std::memcpy(name, g_skill_table.entry(code).name, SkillDefinition::kNameBytes);  // entry 0 from 74 on
        // adopt takes over the reference that ui_format_name returns, and the path is released at
        // the end of this pass.
        Name path = Name::adopt(ui_format_name(kIconTextureFormat, name));
        cells[i] = services.acquire(path.get()->c_str());
    }
}

bool UiIconGridPanel::draw_panel(const UiTargetSize*, DrawList2D* list, UiContext* ctx, float x, float y, float w,
                                 float h, float s, float, float, float a, bool) {
    if (!list || !ctx) return false;
    // Three gaps separate the four columns and one gap the two rows. A panel of 212 by 104 gives
    // cells of (212 - 12) / 4 = 50 by (104 - 4) / 2 = 50.
    const float cw = (w - kGridInsetX) * kColumns, ch = (h - kGridGap) * kRows;
    // Becomes the result: true only if each cell had a ready picture in this pass.
    bool all = true;
    for (int32_t i = 0; i < kIconGridCells; ++i) {
        // Cells run row by row. Cell 5 is column 1 of row 1, so with cells of 50 by 50 it starts
        // at x + 54, y + 54.
        const float cx = x + static_cast<float>(i % 4) * (cw + kGridGap);
        const float cy = y + static_cast<float>(i / 4) * (ch + kGridGap);
        // The tile is painted before the readiness test, so a cell whose picture is still loading
        // shows its background.
        ui_draw_skin_piece(kIconGridSkinPiece, list, *ctx, kUiPanelColour, cx, cy, cw, ch, a * kHalf, 0.0f, 3);
        if (!ui_handle_ready(cells[i])) {
            all = false;
            continue;
        }
        const float sw = std::floor(ui_handle_width(cells[i]) * s), sh = std::floor(ui_handle_height(cells[i]) * s);
        // Scales the picture to 80 % of the cell height, up or down, and keeps its proportions:
        // 100 by 80 in a cell 50 high gives a factor of 0.5 and a size of 50 by 40. A picture
        // without height gets factor 0 instead of a division by zero.
        const float f = sh > 0.0f ? ch * kFill / sh : 0.0f;
        const float iw = sw * f, ih = sh * f;
        ui_draw_picture(list, cells[i], cx + (cw - iw) * kHalf, cy + (ch - ih) * kHalf, iw, ih, kWhite, a);
    }
    return all;
}

// ---- detail rows

int32_t detail_age(uint16_t by, uint8_t bm, uint8_t bd, uint16_t y, uint8_t m, uint8_t d) {
    // A birth year equal to or after the current year counts as age 0.
    if (by >= y) return 0;
    int32_t age = y - by;
    // Takes off the year whose birthday is still to come: born on 20 May 2000, the age is 23 on 10
    // May 2024 and 24 from 20 May. The test above guarantees a difference of at least 1, so the
    // result cannot drop below 0.
    if (m < bm || (m == bm && d < bd)) --age;
    return age;
}

int32_t detail_rating_band(uint8_t rating) {
    // The first limit that the rating reaches wins, so the order of the table decides: an entry is
    // tried only when the rating is below the ones before it.
    for (int32_t k = 0; k < 5; ++k)
        if (kDetailRatingBands[k] <= rating) return k;
    return 0;
}

namespace {
constexpr float kDetailTop = 0.1f, kDetailPad = 8.0f, kDetailIcon = 0.7f, kDetailAtlas = 1.0f / kUiAtlasPageSize;
constexpr float kDetailFit = 1.0f;
constexpr Colour32 kDetailIconColour{0xFF, 0xFF, 0xFF, 0xFF};
}  // namespace

UiDetailRowsPanel::~UiDetailRowsPanel() {
    // A row does not release its handles itself, so both are given back here.
    for (DetailRow& r : rows) {
        name_release_and_clear(r.label);
        name_release_and_clear(r.value);
    }
}

// Takes over the caller's reference on value, which the destructor releases later. A negative icon
// adds none. draw_panel shows the icons only in a row whose value text is empty, so a row uses one
// or the other.
void UiDetailRowsPanel::append(const char* label_key, NameHandle* value, int32_t icon) {
    DetailRow row{ui_keyed_text(label_key), value, {}};
    if (icon >= 0) row.icons.push_back(icon);
    rows.push_back(std::move(row));
}

void UiDetailRowsPanel::populate(const TeamPlayerDatabase& db, bool numeric) {
    const PlayerEntry* p = db.find_player(db.selected_player_id);
    if (!p) return;
    char key[48];
    // The text key is built from the number: kind 3 looks up "player_kind_3".
    std::snprintf(key, sizeof key, "player_kind_%u", static_cast<unsigned>(p->kind));
    // The order of these calls is the order of the rows on the panel.
    append("detail_kind", ui_keyed_text(key));
    append("detail_flag", ui_keyed_text(p->flag ? "detail_flag_yes" : "detail_flag_no"));
    append("detail_pair", StringPool::instance().intern(db.detail_pair_text(*p).c_str()));
    append("detail_number", numeric ? ui_format_name("%u", static_cast<unsigned>(p->detail_byte))
                                    : ui_keyed_text(db.detail_byte_key(p->detail_byte).c_str()));
    append("detail_age", ui_int_text(detail_age(p->birth_year, p->birth_month, p->birth_day, db.current_year,
                                                db.current_month, db.current_day)));
    // The rating depends on the position the player holds in this match, so without a match the
    // row is left out and the remaining rows share the height.
    if (const DatabaseMatch* match = db.filtered_match()) {
        const uint8_t format = match->format_code();
        const int32_t first = match->team_ids[0], second = match->team_ids[1];
        // Membership is tested for the first team only, and otherwise the second is taken. A team
        // id of 0 gives position -1, which adds no row.
        const int32_t team = db.team_has_player(first, p->id) ? first : second;
        const int32_t position = team != 0 ? db.player_position(team, p->id) : -1;
        // Positions past the 12 rating bytes of a format have no rating: no icon row.
        if (position >= 0 && position < PlayerEntry::kFormatRatings)
            append("detail_rating", name_add_ref(g_empty_name),
                   kDetailRatingSprite + detail_rating_band(p->format_ratings[format][position]));
    }
    NameHandle* status = nullptr;
    // The first entry for this player decides and the break ends the search, so later entries for
    // the same player are ignored.
    for (const PlayerStatusEntry& e : db.statuses) {
        if (e.player_id != p->id) continue;
        if (e.kind == 1 || e.kind == 2) {
            const char* keys[2][2] = {{"status_a_one", "status_a_many"}, {"status_b_one", "status_b_many"}};
            // The kind picks the pair and the number picks singular or plural: kind 2 with number
            // 1 uses "status_b_one", with 3 "status_b_many". The local Name keeps the text alive
            // while it is formatted below.
            Name text = Name::adopt(ui_keyed_text(keys[e.kind - 1][e.number == 1 ? 0 : 1]));
            status = ui_format_name("%d %s", e.number, text.get()->c_str());
        } else {
            // An empty name rather than null, because null means below that no entry was found and
            // would show the "status_none" text.
            status = name_add_ref(g_empty_name);
        }
        break;
    }
    append("detail_status", status ? status : ui_keyed_text("status_none"));
}

bool UiDetailRowsPanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y,
                                   float w, float h, float s, float, float, float a, bool) {
    // Besides skipping useless work, this protects the access to rows[0] and the division by the
    // row count below.
    if (rows.empty() || !list || !ctx) return true;
    const float ls = ctx->set_font_size(5, kDetailFit), lv = ctx->set_font_size(16, kDetailFit);
    // The line breaks of the first row stand for all rows when their texts are centred.
    const float nl = static_cast<float>(ui_line_breaks(rows[0].label)), nv = static_cast<float>(ui_line_breaks(rows[0].value));
    // A tenth of the height stays free at the top and the rows share the rest: height 200 with 6
    // rows gives (200 - 20) / 6 = 30 each.
    const float r = (h - h * kDetailTop) / static_cast<float>(rows.size());
    const Colour32 colour = ui_panel_style(ctx, kTextStyle);
    const float right = x + w - kDetailPad;
    for (size_t i = 0; i < rows.size(); ++i) {
        const DetailRow& row = rows[i];
        // With rows of 30 in a height of 200, row 2 starts at y + 20 + 60 = y + 80 and has its
        // centre at y + 95.
        const float top = y + h * kDetailTop + static_cast<float>(i) * r, centre = top + r * kHalf;
        // Even and odd rows take different styles, which gives the stripes.
        ui_panel_fill(list, ctx, x, top, w, r, i % 2 ? 106 : 105, a);
        ctx->draw_text(target, list, ui_name_text(row.label), 5, s, colour, x + kDetailPad,
                       centre - (nl + 1.0f) * ls * kHalf, a, nullptr);
        if (ui_name_empty(row.value)) {
            for (size_t j = 0; j < row.icons.size(); ++j) {
                const UiAtlasRect uv = ctx->atlas_rect(row.icons[j]);
                // The icon height comes to 70 % of the row, so 21 in a row of 30.
                const float ih = r * kDetailIcon / kDetailAtlas * kDetailAtlas;
                const float span_v = uv.bottom - uv.top;
                // The width follows the sprite's proportions in the atlas: a sprite twice as wide
                // as high gets 42 for a height of 21. An entry without height gets width 0 instead
                // of a division by zero.
                const float iw = span_v > 0.0f ? ih * (uv.right - uv.left) / span_v : 0.0f;
                const float jx = static_cast<float>(j);
                // Icons are placed from the right edge inwards with a gap of 8: at a width of 42
                // the first starts at right - 42 and the second at right - 92. The formula uses
                // the current icon's width for the earlier ones too, so even spacing needs icons
                // of equal width.
                ctx->draw_sprite(list, row.icons[j], 0, right - (jx + 1.0f) * iw - jx * kDetailPad, centre - ih * kHalf,
                                 iw, ih, 0.0f, kDetailIconColour, a, 0);
            }
        } else {
            // The width is needed to make the value end at the right margin.
            const float vw = ctx->measure_text(ui_name_text(row.value), 16, kDetailFit);
            ctx->draw_text(target, list, ui_name_text(row.value), 16, s, colour, right - vw,
                           centre - (nv + 1.0f) * lv * kHalf, a, nullptr);
        }
    }
    return true;
}

// ---- random statistic

namespace {
constexpr float kStatX = 10.0f, kStatMid = 0.3f, kStatValue = 0.6f;
constexpr const char* kStatCaptionFormat = "%s %s";
constexpr const char* kStatPairFormat = "%d%s%d";
constexpr const char* kStatMarkerFormat = "%d%s";
}  // namespace

UiRandomStatPanel::UiRandomStatPanel() {
    caption = name_add_ref(g_empty_name);
    value_text = name_add_ref(g_empty_name);
}

UiRandomStatPanel::UiRandomStatPanel(UiEnvironment* environment)
    : UiDataPanel(environment, UiPanelPainter::kBandUnlessState) {
    caption = name_add_ref(g_empty_name);
    value_text = name_add_ref(g_empty_name);
}

UiRandomStatPanel::~UiRandomStatPanel() {
    name_release_and_clear(caption);
    name_release_and_clear(value_text);
}

void UiRandomStatPanel::populate(const TeamPlayerDatabase& db) {
    // pick takes its seed as a parameter, so the clock makes the choice vary here, while a fixed
    // seed with the same player repeats it.
    if (const PlayerEntry* p = db.find_player(db.profile.user_player_id)) pick(*p, lcg31_clock_seed());
}

// Draws a random statistic until it meets one that is not zero. Returns the number of attempts
// used, or 0 when all attempts met a zero; in that case the caption and the value keep their
// earlier texts.
int32_t UiRandomStatPanel::pick(const PlayerEntry& player, int32_t seed) {
    int32_t s = seed;
    for (int32_t attempt = 0; attempt < kRandomStatTries; ++attempt) {
        // Each step feeds the next, and each of the three choices uses a result of its own.
        const int32_t s1 = lcg31_step(s), s2 = lcg31_step(s1), s3 = lcg31_step(s2);
        const int32_t h = s1 & 3, v = s2 & 1, i = s3 % 21;
        // Blocks 0 to 3 belong to v = 0, and 4 to 6 to v = 1. An h of 2 gives block 2 or 6, while
        // an h of 3 gives block 3 for either v.
        const int32_t block = v == 0 || h == 3 ? h : 4 + h;
        const uint16_t x = player.statistics[block][i];
        if (x == 0) {
            // Continues from the last step. With the old seed the next attempt would draw the same
            // statistic again.
            s = s3;
            continue;
        }
        Name stat = Name::adopt(ui_keyed_text(kStatNameKeys[i]));
        if (h == 3) {
            // stat gives up its own reference at the end of the block, so the caption needs an
            // extra one.
            ui_name_take(caption, name_add_ref(stat.get()));
        } else {
            Name format = Name::adopt(ui_keyed_text_variant(kFormatLabelKeys[h], v));
            ui_name_take(caption, ui_format_name(kStatCaptionFormat, format.get()->c_str(), stat.get()->c_str()));
        }
        // Some statistics are packed into their 16 bits. For index 11 the top bit selects a marker
        // text and the lower 15 bits are the number: 0x8019 shows 25 and marker 1. For 14 and 15
        // the upper 6 and lower 10 bits are two numbers: 3117 is 3 * 1024 + 45 and shows 3 and 45
        // with the separator between them. The others are shown as they are.
        if (i == 11) ui_name_take(value_text, ui_format_name(kStatMarkerFormat, x & 0x7FFF, kStatMarkerTexts[x >> 15]));
        else if (i == 14 || i == 15) ui_name_take(value_text, ui_format_name(kStatPairFormat, x >> 10, kStatSeparator, x & 0x3FF));
        else ui_name_take(value_text, ui_int_text(x));
        return attempt + 1;
    }
    return 0;
}

bool UiRandomStatPanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y,
                                   float, float h, float s, float, float, float a, bool state) {
    if (!list || !ctx) return true;
    const Colour32 colour = ui_panel_style(ctx, state ? 481 : 478);
    // The caption starts at 30 % of the height and the value at 60 %, so at y + 30 and y + 60 in a
    // panel 100 high.
    ctx->draw_text(target, list, ui_name_text(caption), 5, s, colour, x + kStatX, y + h * kStatMid, a, nullptr);
    ctx->draw_text(target, list, ui_name_text(value_text), 16, s, colour, x + kStatX, y + h * kStatValue, a, nullptr);
    return true;
}

// ---- rating bars

namespace {
// The row sizes depend on each other. A pitch of 24 holds a track of 16 with a gap of 4 above and
// below, and the track holds a fill of 8 with the same gap. kBarsText is half the pitch and marks
// the row's centre line, so these values have to change together.
constexpr float kBarsTop = 0.05f, kBarsPitch = 24.0f, kBarsMid = 0.5f, kBarsPad = 8.0f, kBarsText = 12.0f;
constexpr float kBarsGap = 4.0f, kBarsTrack = 0.45f, kBarsTrackH = 16.0f, kBarsFillH = 8.0f, kBarsBig = 2.0f;
constexpr const char* kBarsSampleText = "Ag";
}  // namespace

UiRatingBarsPanel::UiRatingBarsPanel() { overall_text = name_add_ref(g_empty_name); }

UiRatingBarsPanel::UiRatingBarsPanel(UiEnvironment* environment)
    : UiDataPanel(environment, UiPanelPainter::kImageOrBaseUnlessState) {
    overall_text = name_add_ref(g_empty_name);
}

UiRatingBarsPanel::~UiRatingBarsPanel() {
    release_bars();
    name_release_and_clear(overall_text);
}

// Also resets the count, so that draw_panel shows no bars until fill_from has stored new ones.
void UiRatingBarsPanel::release_bars() {
    for (RatingBar& b : bars) {
        name_release_and_clear(b.label);
        name_release_and_clear(b.value_text);
        b.fill = 0.0f;
    }
    bar_count = 0;
}

void UiRatingBarsPanel::populate(const TeamPlayerDatabase& db) {
    if (const PlayerEntry* p = db.find_player(db.profile.user_player_id)) fill_from(*p);
}

void UiRatingBarsPanel::fill_from(const PlayerEntry& player) {
    // The loop below overwrites whole RatingBar values, so the old name handles have to be
    // released first or they would leak.
    release_bars();
    // The offset and the clamp to [0, the cap] are the overall rating's own.
    const float total = rating_model::overall_rating_value(player.category_values, player.role);
    ui_name_take(overall_text, ui_int_text(ui_float_to_int(total)));
    for (int32_t i = 0; i < kRatingBars; ++i) {
        const float r = player.category_values[i];
        // The fill is a share of the track's inner width, so a scaled rating of 0.5 fills half of
        // it. The bar owns both names until release_bars.
        bars[i] = RatingBar{ui_keyed_text(kPlayerAspectKeys[i]), ui_int_text(ui_float_to_int(r)), r * kRatingFillScale};
        ++bar_count;
    }
}

bool UiRatingBarsPanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y,
                                   float w, float h, float s, float, float, float a, bool state) {
    if (!list || !ctx) return true;
    if (!state) ui_panel_fill(list, ctx, x, y, w, h, 105, a);
    const float top = y + h * kBarsTop;
    // The head takes what the margin and the bars leave. With a height of 400 and 5 bars that is
    // 400 - 20 - 120 = 260, and the last bar then ends exactly at the lower edge.
    const float head = h - h * kBarsTop - static_cast<float>(bar_count) * kBarsPitch;
    ui_panel_fill(list, ctx, x, top, w, head, 472, a);
    const Colour32 badge_colour = ui_panel_style(ctx, style_variant.colour_ids[3]);
    const float bw = ctx->piece_width(kRatingBadgeSprite), bh = ctx->piece_height(kRatingBadgeSprite);
    const float cx = x + w * kBarsMid, cy = top + head * kBarsMid;
    // Drawn before the overall number, which is centred on the same point and has to lie on top of
    // the badge.
    ctx->draw_sprite(list, kRatingBadgeSprite, 0, cx - bw * kBarsMid, cy - bh * kBarsMid, bw, bh, 0.0f, badge_colour, a, 0);
    // Width and height are measured at the doubled scale at which the number is drawn, or it would
    // sit off centre.
    const float ow = ctx->measure_text(ui_name_text(overall_text), 15, s * kBarsBig);
    const float oh = static_cast<float>(ui_line_breaks(overall_text) + 1) * ctx->set_font_size(15, s * kBarsBig);
    ctx->draw_text(target, list, ui_name_text(overall_text), 15, s * kBarsBig, badge_colour, cx - ow * kBarsMid,
                   cy - oh * kBarsMid, a, nullptr);
    // The sample text has no line break, so this is the height of a single line. It is worked out
    // once for all bars.
    const float lh = ctx->set_font_size(5, s) * static_cast<float>(ui_count_newlines(kBarsSampleText) + 1);
    const Colour32 text = ui_panel_style(ctx, 299);
    for (int32_t i = 0; i < bar_count; ++i) {
        const RatingBar& b = bars[i];
        const float band = top + head + static_cast<float>(i) * kBarsPitch;
        const int32_t band_style = i % 2 ? 106 : 105;
        ui_panel_fill(list, ctx, x, band, w, kBarsPitch, band_style, a);
        // Half a line above the row's centre, and used for both label and value so that they
        // align.
        const float line = band + kBarsText - lh * kBarsMid;
        ctx->draw_text(target, list, ui_name_text(b.label), 5, s, text, x + kBarsPad, line, a, nullptr);
        // The track starts at the middle and takes 45 % of the width: in a panel 200 wide it
        // starts at x + 100 and is 90 wide.
        ui_panel_fill(list, ctx, x + w * kBarsMid, band + kBarsGap, w * kBarsTrack, kBarsTrackH, band_style, a);
        // The fill is inset by 4 at each end of the track, hence the 8 taken off its width: a
        // track of 90 leaves 82, and a fill of 0.5 paints 41.
        ui_panel_fill(list, ctx, x + w * kBarsMid + kBarsGap, band + 2.0f * kBarsGap, (w * kBarsTrack - kBarsPad) * b.fill,
                      kBarsFillH, 177, a);
        const float vw = ctx->measure_text(ui_name_text(b.value_text), 5, s);
        ctx->draw_text(target, list, ui_name_text(b.value_text), 5, s, text, x + w - kBarsPad - vw, line, a, nullptr);
    }
    return true;
}

// ---- script classes

namespace {

const TeamPlayerDatabase& database_arg(lua_State* L, int arg) {
    return *static_cast<const TeamPlayerDatabase*>(
        LuaBinding::to_native(L, &g_team_player_database_class.descriptor, arg, nullptr));
}
LuaBoundClass* const kDatabasePrerequisites[] = {&g_team_player_database_class, &g_player_entry_class};
// Works on a copy of the spec and returns it, so the four panel classes can share one prerequisite
// list.
LuaClassSpec with_database(LuaClassSpec c) {
    c.prerequisites = kDatabasePrerequisites;
    return c;
}

// --- icon grid
int grid_populate(lua_State* L) {
    UiIconGridPanel* p = lua_self<UiIconGridPanel>(L, g_ui_icon_grid_panel_class);
    p->populate(database_arg(L, 2));
    return 0;
}
int grid_caption(lua_State* L) {
    // Lua makes its own copy of the string, so the script's value stays valid when the caption is
    // replaced.
    lua_pushstring(L, ui_name_text(lua_self<UiIconGridPanel>(L, g_ui_icon_grid_panel_class)->caption));
    return 1;
}
constexpr LuaMethod kGridMethods[] = {{"populate", grid_populate},
                                      {"get_caption", grid_caption},
                                      {"set_image", ui_panel_set_image<UiIconGridPanel, g_ui_icon_grid_panel_class>}};
const LuaClassSpec kGridSpec =
    with_database(ui_panel_class<UiIconGridPanel>("UiIconGridPanel", &g_ui_icon_grid_panel_class, kGridMethods));
LUA_REGISTER_CLASS(kGridSpec);

// --- detail rows
int detail_populate(lua_State* L) {
    UiDetailRowsPanel* p = lua_self<UiDetailRowsPanel>(L, g_ui_detail_rows_panel_class);
    const TeamPlayerDatabase& db = database_arg(L, 2);
    // A missing third argument reads as false, which shows the detail number as words instead of
    // digits.
    p->populate(db, lua_toboolean(L, 3) != 0);
    return 0;
}
constexpr LuaMethod kDetailMethods[] = {
    {"populate", detail_populate},
    {"set_image", ui_panel_set_image<UiDetailRowsPanel, g_ui_detail_rows_panel_class>}};
const LuaClassSpec kDetailSpec = with_database(
    ui_panel_class<UiDetailRowsPanel>("UiDetailRowsPanel", &g_ui_detail_rows_panel_class, kDetailMethods));
LUA_REGISTER_CLASS(kDetailSpec);

// --- random statistic
int stat_populate(lua_State* L) {
    UiRandomStatPanel* p = lua_self<UiRandomStatPanel>(L, g_ui_random_stat_panel_class);
    p->populate(database_arg(L, 2));
    return 0;
}
// set_image(name): accepted and ignored.
int stat_set_image(lua_State* L) {
    lua_self<UiRandomStatPanel>(L, g_ui_random_stat_panel_class);
    // The argument is still checked, so a call without a name raises an error.
    luaL_checkstring(L, 2);
    return 0;
}
constexpr LuaMethod kStatMethods[] = {{"populate", stat_populate}, {"set_image", stat_set_image}};
const LuaClassSpec kStatSpec =
    with_database(ui_panel_class<UiRandomStatPanel>("UiRandomStatPanel", &g_ui_random_stat_panel_class, kStatMethods));
LUA_REGISTER_CLASS(kStatSpec);

// --- rating bars
UiRatingBarsPanel* bars_self(lua_State* L) { return lua_self<UiRatingBarsPanel>(L, g_ui_rating_bars_panel_class); }
int bars_populate(lua_State* L) {
    UiRatingBarsPanel* p = bars_self(L);
    p->populate(database_arg(L, 2));
    return 0;
}
// Shows a player the script already holds, without a lookup in the database.
int bars_populate_player(lua_State* L) {
    UiRatingBarsPanel* p = bars_self(L);
    const auto* player = static_cast<const PlayerEntry*>(LuaBinding::to_native(L, &g_player_entry_class.descriptor, 2, nullptr));
    // luaL_typerror raises a Lua error, so fill_from is reached only with a player.
    if (!player) luaL_typerror(L, 2, "PlayerEntry");
    p->fill_from(*player);
    return 0;
}
// "refresh" runs the same function as "populate", so it also needs the database as its argument.
constexpr LuaMethod kBarsMethods[] = {{"populate", bars_populate},
                                      {"refresh", bars_populate},
                                      {"populate_player", bars_populate_player},
                                      {"set_image", ui_panel_set_image<UiRatingBarsPanel, g_ui_rating_bars_panel_class>}};
const LuaClassSpec kBarsSpec =
    with_database(ui_panel_class<UiRatingBarsPanel>("UiRatingBarsPanel", &g_ui_rating_bars_panel_class, kBarsMethods));
LUA_REGISTER_CLASS(kBarsSpec);

}  // namespace
