// The statistics sheet: its orderings, tables, drawing and script class.
#include "ui/elements/stat_sheet.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "game/ai/team_player_database_script.h"
#include "platform/text/text_table.h"
#include "ui/core/ui_context.h"
#include "ui/elements/competition_panel.h"
#include "ui/widgets/ui_scroll_list.h"
#include "vector/draw_list_2d.h"

// Turns a competition's fixtures into four tables of text and image cells and draws them through a
// cached draw list. Both populate calls end in fill, which empties the old tables, gathers the
// fixtures into one record per player, feeds those records to small ordered lists and writes the
// winners out as cells. Cells, column headers and titles hold counted references that clear_tables
// gives back, so tables must be cleared before they are built again. draw_content replays its list
// while that stays valid, and does not mark a new one valid while a logo is still loading.
LuaBoundClass g_ui_stat_sheet_class;
extern LuaBoundClass g_vector_scene_class;

namespace {

constexpr const char* kLogoResourceName = "stat_sheet_logo";
// In build order, which is also the drawing order: fill uses index k for the three rankings and 3
// for the records.
constexpr const char* kTitleKeys[kStatSheetTables] = {"STAT_SHEET_TITLE_RUNS", "STAT_SHEET_TITLE_WICKETS",
                                                      "STAT_SHEET_TITLE_RATING", "STAT_SHEET_TITLE_RECORDS"};
constexpr const char* kRunsHeaderKey = "STAT_SHEET_HEADER_RUNS";
constexpr const char* kWicketsHeaderKey = "STAT_SHEET_HEADER_WICKETS";
constexpr const char* kAverageHeaderKey = "STAT_SHEET_HEADER_AVERAGE";
constexpr const char* kRatingHeaderKey = "STAT_SHEET_HEADER_RATING";
constexpr const char* kNoAverageKey = "STAT_SHEET_NO_AVERAGE";
// Parallel to the held array in fill: entry k labels record k, so the two must be reordered
// together.
constexpr const char* kRecordKeys[5] = {"STAT_SHEET_RECORD_BEST_INNINGS", "STAT_SHEET_RECORD_BEST_BOWLING",
                                        "STAT_SHEET_RECORD_STAT_3", "STAT_SHEET_RECORD_STAT_9",
                                        "STAT_SHEET_RECORD_WICKETS"};
constexpr const char* kIntegerFormat = "%d";
constexpr const char* kAverageFormat = "%.2f";
constexpr const char* kNotOutFormat = "%d*";
constexpr const char* kBowlingFormat = "%d/%d";

// Statistics the sheet reads.
constexpr int32_t kRuns = 0, kStat3 = 3, kDismissals = 5, kConceded = 7, kWickets = 8, kStat9 = 9, kBestInnings = 11,
                  kBestBowling = 14;

// Column widths of tables 2 to 4 (table 1 has its own five).
constexpr float kW1 = 0.06f, kW2 = 0.2f, kW3 = 0.34f, kW4 = 0.54f, kW5 = 0.3f;
constexpr int32_t kLeft = 0, kCentred = 1;

// Layout: the title and header bands and the rows as fractions of a table's height.
constexpr float kTitleBand = 0.12f, kHeaderBand = 0.08f, kRowsBand = 0.8f;
constexpr float kTitleInset = 8.0f, kTextInset = 6.0f, kGridGap = 10.0f, kImageFactor = 0.8f;
// Odd rows share the band's style number and even rows have their own, which gives the stripes.
constexpr int32_t kBandStyle = 106, kEvenRowStyle = 105, kOddRowStyle = 106, kTextStyle = 299;
constexpr int32_t kTitleFont = 1, kHeaderFont = 26, kCellFont = 43;

// The lookup may give no slot or an empty one; both fall back to the shared empty name. A
// reference is added either way, so the caller owns the result and must release it once.
NameHandle* keyed(const char* key) {
    NameHandle** text = text_lookup(NameArg(key));
    return name_add_ref(text && *text ? *text : g_empty_name);
}

// b is passed even to formats with one placeholder, as printf ignores surplus arguments. Two
// 32-bit numbers and a slash need at most 23 characters, well within the buffer.
NameHandle* formatted(const char* format, int32_t a, int32_t b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return StringPool::instance().intern(text);
}

// 250 runs over 4 dismissals give 62.50. A divisor of zero, as for a batter never dismissed or a
// bowler without wickets, gives the no-average text instead of a division.
NameHandle* average_text(int32_t total, int32_t divisor) {
    if (divisor == 0) return keyed(kNoAverageKey);
    char text[64];
    std::snprintf(text, sizeof text, kAverageFormat,
                  static_cast<double>(static_cast<float>(total) / static_cast<float>(divisor)));
    return StringPool::instance().intern(text);
}

// The cell takes over the caller's reference to the text; clear_tables releases it.
StatSheetCell text_cell(NameHandle* text) { return StatSheetCell{nullptr, text}; }

// Newlines plus one, so null and empty text still count as one line.
int32_t line_count(const NameHandle* text) {
    const char* t = text ? text->c_str() : "";
    return static_cast<int32_t>(std::count(t, t + std::char_traits<char>::length(t), '\n')) + 1;
}

// The x of an item of width iw in a column by its alignment.
float aligned_x(int32_t alignment, float table_x, float col_x, float col_w, float iw, float inset) {
    // For a column at 100 that is 100 wide, an item of 40 and an inset of 6, the results are 106
    // (left), 130 (centred) and 154 (right). Centring ignores the inset.
    switch (alignment) {
        case 0: return col_x + inset;
        case 1: return col_x + (col_w - iw) * 0.5f;
        case 2: return col_x + col_w - iw - inset;
        default: return table_x;
    }
}

}  // namespace

// --- top lists

bool StatTopList::beats(const StatTopEntry& a, const StatTopEntry& b) const {
    // The primary value decides alone unless it is equal. Then a not-out innings beats a completed
    // one, or fewer runs conceded win; two equal not-out scores do not beat each other, so the
    // earlier one stays ahead.
    if (a.primary != b.primary) return a.primary > b.primary;
    if (tie == kTieNotOutFirst) return a.secondary != 0 && b.secondary == 0;
    if (tie == kTieFewerConceded) return a.secondary < b.secondary;
    return false;
}

// With capacity 5 and primaries 90, 80, 80, 60, 50, a new 80 under kTieNone passes the equal ones
// and lands at index 3. The 60 moves to index 4 and the 50 falls out.
void StatTopList::insert(const StatTopEntry& e) {
    int32_t at = 0;
    while (at < count && !beats(e, entries[at])) ++at;
    if (at >= capacity) return;
    // Dropping the last entry first keeps the shift below inside the array: the highest index
    // written is then capacity - 1.
    if (count == capacity) --count;
    for (int32_t i = count; i > at; --i) entries[i] = entries[i - 1];
    entries[at] = e;
    ++count;
}

// --- the sheet

UiStatSheet::UiStatSheet(UiEnvironment* environment) : UiNode(environment, 64, 100) {
    // Without an environment both pointers stay null. A null renderer leaves the logo cells blank;
    // the text is still filled in.
    if (environment) {
        resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
        renderer = static_cast<BadgeRenderer*>(environment->find(kEnvBadgeRenderer));
    }
}

UiStatSheet::~UiStatSheet() { clear_tables(); }

// Gives back the references held by cells, headers and titles, then resets the counts so that
// add_table starts at the first table again. The leader list is not touched.
void UiStatSheet::clear_tables() {
    for (StatSheetTable& t : tables) {
        for (auto& row : t.rows) {
            for (StatSheetCell& c : row) {
                named_resource_release(c.image);
                name_release(c.text);
            }
            row.clear();
        }
        for (StatSheetColumn& c : t.columns) name_release(c.header);
        t.columns.clear();
        // Headers and cells disappear with their vectors, but the title is a field that outlives
        // the call, so its pointer has to be cleared too or a second clear would release it twice.
        name_release_and_clear(t.title);
        t.row_count = 0;
    }
    table_count = 0;
}

// There is no bounds check: fill clears first and then calls this exactly four times, the size of
// the array. The returned reference stays valid because the tables are a member array.
StatSheetTable& UiStatSheet::add_table(const char* title_key) {
    StatSheetTable& t = tables[table_count++];
    t.title = keyed(title_key);
    return t;
}

// One fill adds at most 3 table leaders and 5 record holders, which matches the 8 slots; further
// ids are dropped. A player who leads several tables may be stored several times, which does not
// affect is_leader.
void UiStatSheet::add_leader(int32_t player_id) {
    if (leader_count < kStatSheetLeaders) leaders[leader_count++] = player_id;
}

bool UiStatSheet::is_leader(int32_t player_id) const {
    for (int32_t i = 0; i < leader_count; ++i)
        if (leaders[i] == player_id) return true;
    return false;
}

void UiStatSheet::populate(const TeamPlayerDatabase* db, const Competition* competition, VectorScene* scene) {
    fill(db, competition, scene, false);
}

void UiStatSheet::populate_from_database(const CompetitionDatabase* db, VectorScene* scene) {
    fill(db, db ? db->competition() : nullptr, scene, true);
}

void UiStatSheet::fill(const TeamPlayerDatabase* db, const Competition* competition, VectorScene* scene,
                       bool from_database) {
    clear_tables();

    // The match format of the designated fixture (else the first); "other" when no rules are known.
    uint8_t format = 3;
    // The format matters to the rating table alone, where it is passed to player_format_rating for
    // each player.
    const CompetitionFixture* model = competition ? competition->designated_fixture() : nullptr;
    if (!model && competition) model = competition->fixture_at(0);
    if (model && db)
        if (const MatchRules* rules = db->rules_for(model->rules_id)) format = rules->format_of(false);

    StatTopList runs(5, StatTopList::kTieNone), wickets(5, StatTopList::kTieNone), rating(5, StatTopList::kTieNone);
    StatTopList innings(1, StatTopList::kTieNotOutFirst), bowling(1, StatTopList::kTieFewerConceded);
    StatTopList stat3(1, StatTopList::kTieNone), stat9(1, StatTopList::kTieNone), wicket_record(1, StatTopList::kTieNone);
    if (competition) {
        HeapIntHashMap map;
        // The slot size given here is what allows a slot to be read as a PlayerStatRecord further
        // down.
        map.init(-1, -1, sizeof(PlayerStatRecord));
        // All fixtures go into the same map before any ranking starts. Ranking fixture by fixture
        // would enter a player once per match instead of once with the competition's figures.
        for (int32_t i = 0; i < competition->fixture_count(); ++i) competition->add_fixture_stats(i, map);
        // Slots come in storage order, and insert keeps the earlier of two tied entries, so the
        // map's order settles ties that the list's own rule leaves open.
        for (int32_t s = 0; s < map.capacity(); ++s) {
            if (!map.is_live(s)) continue;
            const auto& r = *reinterpret_cast<const PlayerStatRecord*>(map.slot(s));
            const uint16_t* v = r.stats;
            auto entry = [&](uint16_t primary, uint16_t secondary) {
                return StatTopEntry{r.player_id, r.team_id, primary, secondary};
            };
            runs.insert(entry(v[kRuns], v[kDismissals]));
            wickets.insert(entry(v[kWickets], v[kConceded]));
            // The clamp comes before the cast because converting a float outside the 16-bit range
            // is undefined. The fraction is cut, so 71.2 and 71.9 tie at 71.
            const float rated = std::clamp(player_format_rating(r, format), 0.0f, 65535.0f);
            rating.insert(entry(static_cast<uint16_t>(rated), 0));
            // The top bit marks a not-out innings and the low 15 bits hold the runs: 32868 is 100
            // with the bit set, shown as 100* and ranked above a plain 100.
            innings.insert(entry(v[kBestInnings] & 0x7FFF, v[kBestInnings] >> 15));
            // Wickets sit in the upper 6 bits and runs conceded in the lower 10: 5152 is 5 * 1024
            // + 32, shown as 5/32, and it beats 5/40.
            bowling.insert(entry(v[kBestBowling] >> 10, v[kBestBowling] & 0x3FF));
            stat3.insert(entry(v[kStat3], 0));
            stat9.insert(entry(v[kStat9], 0));
            // Same entries in the same order as the wickets list, so the holder of this record is
            // also the first row of that table.
            wicket_record.insert(entry(v[kWickets], v[kConceded]));
        }
        // The lists hold copies of the numbers, so the map can go before the cells are built.
        map.release();
    }

    // The two shared cells of a player: the team's logo and the player's name.
    auto logo_cell = [&](int32_t team_id) {
        // The empty name is what makes draw_table look at the image. It needs its own reference
        // because clear_tables releases the text of image cells as well.
        StatSheetCell c{nullptr, name_add_ref(g_empty_name)};
        const TeamRecord* t = team_id != 0 ? find_team_by_id(db, team_id) : nullptr;
        // The badge may still be loading when it is returned; draw_table checks for that at
        // drawing time. Without a team or a renderer the cell stays blank.
        if (t && renderer) c.image = renderer->render_badge(team_badge(*t), scene, kLogoResourceName, 0, 0);
        return c;
    };
    auto name_cell = [&](int32_t player_id) {
        const PlayerEntry* p = db ? db->find_player(player_id) : nullptr;
        std::string name = p ? player_table_name(*p, p->link_id == -1) : std::string();
        // The cut is made in bytes, at 260, before the case conversion. An unknown player yields
        // an empty name, and the row is kept.
        if (name.size() > kStatSheetNameCapacity - 1) name.resize(kStatSheetNameCapacity - 1);
        return text_cell(StringPool::instance().intern(display_case(name).c_str()));
    };
    auto add_column = [](StatSheetTable& t, float width, int32_t alignment, const char* header_key) {
        t.columns.push_back({width, alignment, header_key ? keyed(header_key) : name_add_ref(g_empty_name)});
    };
    // Pads to five rows without cells. Row height is derived from row_count, so two players still
    // get rows of a fifth of the band, with three blank stripes below.
    auto fill_rows = [](StatSheetTable& t) {
        while (t.row_count < kStatSheetRows) t.rows[static_cast<size_t>(t.row_count++)].clear();
    };

    // Tables 1 to 3: place, logo, name, figure (and the average for the first two).
    const StatTopList* ranked[3] = {&runs, &wickets, &rating};
    for (int32_t k = 0; k < 3; ++k) {
        StatSheetTable& t = add_table(kTitleKeys[k]);
        if (k == 0) {
            // The fractions add up to 1, as they do for the other three tables, so the columns
            // fill the table's width exactly.
            const float widths[5] = {0.06f, 0.2f, 0.34f, 0.2f, 0.2f};
            add_column(t, widths[0], kCentred, nullptr);
            add_column(t, widths[1], kLeft, nullptr);
            add_column(t, widths[2], kLeft, nullptr);
            add_column(t, widths[3], kCentred, kRunsHeaderKey);
            add_column(t, widths[4], kCentred, kAverageHeaderKey);
        } else {
            add_column(t, kW1, kCentred, nullptr);
            add_column(t, kW2, kLeft, nullptr);
            add_column(t, k == 1 ? kW3 : kW4, kLeft, nullptr);
            add_column(t, kW2, kCentred, k == 1 ? kWicketsHeaderKey : kRatingHeaderKey);
            if (k == 1) add_column(t, kW2, kCentred, kAverageHeaderKey);
        }
        const StatTopList& list = *ranked[k];
        for (int32_t i = 0; i < list.count; ++i) {
            const StatTopEntry& e = list.entries[i];
            // The ranked lists hold at most five entries, so row_count cannot run past the rows
            // array.
            auto& row = t.rows[static_cast<size_t>(t.row_count++)];
            row.push_back(text_cell(formatted(kIntegerFormat, i + 1)));
            row.push_back(logo_cell(e.team_id));
            row.push_back(name_cell(e.player_id));
            row.push_back(text_cell(formatted(kIntegerFormat, e.primary)));
            // The operands swap: batting average is runs over dismissals, primary by secondary,
            // while bowling average is conceded over wickets, secondary by primary.
            if (k < 2) row.push_back(text_cell(average_text(k == 0 ? e.primary : e.secondary, k == 0 ? e.secondary : e.primary)));
        }
        // Starting from an empty leader list, the database path passes 0 < 1, 1 < 2 and 2 < 3 and
        // so takes one leader from each ranking that has entries.
        if (list.count > 0 && (!from_database || leader_count < k + 1)) add_leader(list.entries[0].player_id);
        fill_rows(t);
    }

    // Table 4: one row per record that has a holder.
    StatSheetTable& records = add_table(kTitleKeys[3]);
    add_column(records, kW5, kLeft, nullptr);
    add_column(records, kW2, kLeft, nullptr);
    add_column(records, kW5, kLeft, nullptr);
    add_column(records, kW2, kCentred, nullptr);
    const StatTopList* held[5] = {&innings, &bowling, &stat3, &stat9, &wicket_record};
    for (int32_t k = 0; k < 5; ++k) {
        // Skipped records leave no gap: rows are numbered by row_count, while the label still
        // follows k.
        if (held[k]->count == 0) continue;
        const StatTopEntry& e = held[k]->entries[0];
        // The innings record reads secondary as the not-out flag and the bowling record as runs
        // conceded; the other three print the primary alone.
        NameHandle* figure = k == 0   ? formatted(e.secondary ? kNotOutFormat : kIntegerFormat, e.primary)
                             : k == 1 ? formatted(kBowlingFormat, e.primary, e.secondary)
                                      : formatted(kIntegerFormat, e.primary);
        auto& row = records.rows[static_cast<size_t>(records.row_count++)];
        row.push_back(text_cell(keyed(kRecordKeys[k])));
        row.push_back(logo_cell(e.team_id));
        row.push_back(name_cell(e.player_id));
        row.push_back(text_cell(figure));
        // With three leaders already taken from the rankings, the first record adds the fourth and
        // the later ones add none.
        if (!from_database || leader_count < 4) add_leader(e.player_id);
    }
    fill_rows(records);
    // The sheet is drawn from a cached list, so new content has to mark it stale.
    invalidate();
}

bool UiStatSheet::draw_table(UiContext* ctx, ScissorStack* scissor, const StatSheetTable& t, float x, float y, float w,
                             float h, float alpha, float size) {
    const Colour32 text_colour = ui_colour_of(ui_style_colour(ctx, kTextStyle));
    // Title, header and rows take 0.12, 0.08 and 0.8 of the height. At 500 that is 60, 40 and 400,
    // or 80 for each of five rows.
    const float title_h = h * kTitleBand, header_h = h * kHeaderBand;
    ctx->fill_rect(draw_list, x, y, w, title_h + header_h, ui_colour_of(ui_style_colour(ctx, kBandStyle)), alpha, 0,
                   0.0f, 0.5f, 0.5f);
    // At size zero the height is taken as zero and the font is not set.
    auto line_height = [&](int32_t slot) { return size == 0.0f ? 0.0f : ctx->set_font_size(slot, size); };
    const float title_lines = static_cast<float>(line_count(t.title));
    const char* title = t.title ? t.title->c_str() : "";
    ctx->draw_text(nullptr, draw_list, title, kTitleFont, size, text_colour, x + kTitleInset,
                   y + (title_h - title_lines * line_height(kTitleFont)) * 0.5f, alpha, scissor);
    const float header_y = y + title_h + (header_h - title_lines * line_height(kHeaderFont)) * 0.5f;
    float col_x = x;
    for (const StatSheetColumn& c : t.columns) {
        const float cw = w * c.width;
        if (c.header && c.header->length() > 0) {
            const float tw = ctx->measure_text(c.header->c_str(), kHeaderFont, size);
            ctx->draw_text(nullptr, draw_list, c.header->c_str(), kHeaderFont, size, text_colour,
                           aligned_x(c.alignment, x, col_x, cw, tw, kTextInset), header_y, alpha, scissor);
        }
        col_x += cw;
    }
    // Leaves before the row height is divided by row_count; the band and headers are already
    // drawn.
    if (t.row_count == 0) return true;
    bool ready = true;
    const float row_h = h * kRowsBand / static_cast<float>(t.row_count);
    float row_y = y + title_h + header_h;
    for (int32_t i = 0; i < t.row_count; ++i, row_y += row_h) {
        ctx->fill_rect(draw_list, x, row_y, w, row_h,
                       ui_colour_of(ui_style_colour(ctx, i % 2 == 0 ? kEvenRowStyle : kOddRowStyle)), alpha, 0, 0.0f,
                       0.5f, 0.5f);
        col_x = x;
        const auto& row = t.rows[static_cast<size_t>(i)];
        // Filler rows have no cells, so just their stripe appears. The second bound keeps a cell
        // from reading a column that does not exist.
        for (size_t j = 0; j < row.size() && j < t.columns.size(); ++j) {
            const StatSheetColumn& c = t.columns[j];
            const StatSheetCell& cell = row[j];
            const float cw = w * c.width;
            if (cell.text && cell.text->length() > 0) {
                const float tw = ctx->measure_text(cell.text->c_str(), kCellFont, size);
                const float th = static_cast<float>(line_count(cell.text)) * line_height(kCellFont);
                ctx->draw_text(nullptr, draw_list, cell.text->c_str(), kCellFont, size, text_colour,
                               aligned_x(c.alignment, x, col_x, cw, tw, kTextInset), row_y + (row_h - th) * 0.5f, alpha,
                               scissor);
            } else if (cell.image) {
                if (!cell.image->is_loaded()) {
                    // The remaining cells are still drawn, but the false result keeps the caller
                    // from marking this list valid, so a later draw can pick the image up.
                    ready = false;
                } else {
                    const float ih = row_h * kImageFactor;
                    // The width follows the image's proportions: in a row of 80, an image of 200
                    // by 100 is drawn 128 by 64. An image without height is drawn square, which
                    // avoids dividing by zero.
                    const float iw = cell.image->height() > 0 ? ih * static_cast<float>(cell.image->width()) /
                                                                    static_cast<float>(cell.image->height())
                                                              : ih;
                    draw_list->add_quad(cell.image->texture_resource(), aligned_x(c.alignment, x, col_x, cw, iw, 0.0f),
                                        row_y + (row_h - ih) * 0.5f, iw, ih, UvRect{0, 0, 1, 1}, 0, 0.0f,
                                        Colour32{255, 255, 255, 255}, alpha, 0, 0, 0.5f, 0.5f);
                }
            }
            // Advances for blank cells too, so later columns stay under their headers.
            col_x += cw;
        }
    }
    return ready;
}

void UiStatSheet::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // A changed glyph atlas forces a rebuild even of a valid list, since the text quads in it
    // refer to the old atlas.
    if (cache_valid && !ctx->atlas_changed) {
        draw_list->flush("stat_sheet", scissor, buffer);
        return;
    }
    draw_list->clear();
    const float x = absolute_x(), y = absolute_y(), w = width(), h = height();
    const float alpha = world_alpha(), size = world_scale();
    // Two columns and two rows with one gap between them: a width of 810 gives tables 400 wide,
    // the right one starting at 410. Tables 1 and 2 form the upper row, 3 and 4 the lower.
    const float cell_w = (w - kGridGap) * 0.5f, cell_h = (h - kGridGap) * 0.5f;
    bool ready = true;
    // Stops after the first table with an image still loading, so the tables behind it are left
    // out of this pass.
    for (int32_t i = 0; i < table_count && ready; ++i) {
        const float tx = x + (i % 2) * (cell_w + kGridGap), ty = y + (i / 2) * (cell_h + kGridGap);
        ready = draw_table(ctx, scissor, tables[i], tx, ty, cell_w, cell_h, alpha, size);
    }
    if (ready) cache_valid = 1;
    draw_list->flush("stat_sheet", scissor, buffer);
}

// --- script class

namespace {

UiStatSheet* sheet(lua_State* L) { return lua_self<UiStatSheet>(L, g_ui_stat_sheet_class); }

int sheet_populate(lua_State* L) {
    UiStatSheet* s = sheet(L);
    const CompetitionPopulateArgs a = competition_populate_args(L);
    s->populate(a.database, a.competition, a.scene);
    return 0;
}
int sheet_populate_from_database(lua_State* L) {
    UiStatSheet* s = sheet(L);
    const CompetitionDatabaseArgs a = competition_database_args(L);
    s->populate_from_database(a.database, a.scene);
    return 0;
}
int sheet_is_leader(lua_State* L) {
    lua_pushboolean(L, sheet(L)->is_leader(lua_check_int32(L, 2)));
    return 1;
}
// cell_text(table, row, column), 1-based: a cell's text, nil outside the tables or for image cells.
int sheet_cell_text(lua_State* L) {
    UiStatSheet* s = sheet(L);
    const lua_Integer t = luaL_checkinteger(L, 2), r = luaL_checkinteger(L, 3), c = luaL_checkinteger(L, 4);
    // Each index is checked as a lua_Integer before it is narrowed or used. The comma expression
    // pushes nil and then returns 1, the number of results.
    if (t < 1 || t > s->table_count) return lua_pushnil(L), 1;
    const StatSheetTable& table = s->tables[t - 1];
    if (r < 1 || r > table.row_count) return lua_pushnil(L), 1;
    const auto& row = table.rows[static_cast<size_t>(r - 1)];
    // Filler rows have no cells, so any column of theirs gives nil.
    if (c < 1 || c > static_cast<lua_Integer>(row.size())) return lua_pushnil(L), 1;
    const NameHandle* text = row[static_cast<size_t>(c - 1)].text;
    if (!text || text->length() == 0) return lua_pushnil(L), 1;
    lua_pushstring(L, text->c_str());
    return 1;
}
int sheet_table_count(lua_State* L) {
    lua_pushinteger(L, sheet(L)->table_count);
    return 1;
}
constexpr LuaMethod kSheetMethods[] = {
    {"populate", sheet_populate},
    {"populate_from_database", sheet_populate_from_database},
    {"is_leader", sheet_is_leader},
    {"cell_text", sheet_cell_text}};
// The null entry is the setter's place: scripts can read the count but have no function to write
// it.
constexpr LuaProperty kSheetProperties[] = {{"table_count", sheet_table_count, nullptr}};
// The classes of the objects that scripts hand to the two populate methods.
LuaBoundClass* const kSheetPrerequisites[] = {&g_team_player_database_class, &g_competition_database_class,
                                              &g_competition_class, &g_vector_scene_class};
const LuaClassSpec kSheetSpec{.name = "UiStatSheet",
                              .bound = &g_ui_stat_sheet_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiStatSheet>,
                              .bound_part_offset = lua_bound_part_offset<UiStatSheet>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiStatSheet>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiStatSheet>,
                              .methods = kSheetMethods,
                              .properties = kSheetProperties,
                              .prerequisites = kSheetPrerequisites};
LUA_REGISTER_CLASS(kSheetSpec);

}  // namespace
