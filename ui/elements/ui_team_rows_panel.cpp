// The team rows panel and its script class.
#include "ui/elements/ui_team_rows_panel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "game/ai/team_player_database_script.h"
#include "ui/core/ui_context.h"
#include "ui/elements/team_grid.h"
#include "ui/elements/ui_player_panels.h"
#include "vector/draw_list_2d.h"

// Picks the teams worth a row, turns each into stored texts and a badge, and draws those rows on
// demand. A script calls populate with a database; it clears the old rows, asks
// rows_panel_candidates for ordered team ids and feeds the events of each team's matches through
// fill_entry. Drawing reads only what populate stored, so a changed database shows up after the
// next populate and not before. The rows own their names and badge graphics, which clear_rows
// gives back on refill, dispose and destruction.
LuaBoundClass g_ui_rows_panel_class;
extern LuaBoundClass g_vector_scene_class;

// Bands 0 to 5 hold one key in both slots; bands 6 to 8 share the first key (also grade 2's key
// past every band) and differ in the second.
const RowHeadlineBand kRowHeadlineBands[9] = {
    {10.0f, "headline_band_0", "headline_band_0"}, {20.0f, "headline_band_1", "headline_band_1"},
    {30.0f, "headline_band_2", "headline_band_2"}, {40.0f, "headline_band_3", "headline_band_3"},
    {50.0f, "headline_band_4", "headline_band_4"}, {60.0f, "headline_band_5", "headline_band_5"},
    {75.0f, "headline_high", "headline_high_a"},   {90.0f, "headline_high", "headline_high_b"},
    {100.0f, "headline_high", "headline_high_c"}};

namespace {
constexpr const char* kGradeOneKey = "headline_grade_1";
constexpr const char* kTopGradeKey = "headline_top";
constexpr const char* kOtherGradeKey = "headline_other";
constexpr const char* kTopValueKey = "rows_value_top";
constexpr uint16_t kNoTeam = 0xFFFF;

bool contains(const std::vector<int32_t>& list, int32_t id) { return std::find(list.begin(), list.end(), id) != list.end(); }

// Whether one of the team's match-record index bytes is that of an event above grade 4.
bool has_major_event(const TeamPlayerDatabase& db, int32_t team) {
    auto it = db.team_match_indices.find(team);
    if (it == db.team_match_indices.end()) return false;
    for (uint8_t index : it->second)
        for (const DatabaseEvent& e : db.events)
            if (e.grade > 4 && e.record_index == index) return true;
    return false;
}
}  // namespace

// Works in stages whose order sets the row order: a pick by status, the user's team as fallback,
// one team of the filtered match, then the player's teams if a strong enough grade 2 or 4 event
// exists. With f = 10, a = {10, 20}, no status hit, no filtered match and a grade 4 event of value
// 25, r becomes {10} and then {10, 20}.
std::vector<int32_t> rows_panel_candidates(const TeamPlayerDatabase& db) {
    const int32_t f = db.profile.user_team_id, p = db.profile.user_player_id;
    std::vector<const TeamRecord*> teams;
    db.team_list(teams, true, false);
    std::vector<int32_t> a;  // the teams holding the player, in record order (B is the same list)
    for (const TeamRecord* t : teams)
        if (db.team_has_player(t->id0, p) && !contains(a, t->id0)) a.push_back(t->id0);
    std::vector<int32_t> r;
    // Only the first team with this status is looked at: the break runs whether or not it has a
    // major event. The id added is the user's team, not the team found.
    for (int32_t id : a)
        if (db.status_of_team(id) == kRowsStatusFirst) {
            if (has_major_event(db, id)) r.push_back(f);
            break;
        }
    if (r.empty())
        for (int32_t id : a)
            if (db.status_of_team(id) == kRowsStatusSecond) {
                if (has_major_event(db, id)) r.push_back(db.paired_team(id));
                break;
            }
    if (r.empty() && f != 0) r.push_back(f);
    // At most one team comes from the filtered match, and only if an event of that match has grade
    // 5 or more. A team already in r is passed over for the next id.
    if (const DatabaseMatch* m = db.filtered_match()) {
        bool major = false;
        for (const DatabaseEvent& e : db.events) major = major || (e.record_index == m->index && e.grade > 4);
        if (major)
            for (uint16_t id : m->team_ids)
                if (id != 0 && id != kNoTeam && db.team_has_player(id, p) && !contains(r, id)) {
                    r.push_back(id);
                    break;
                }
    }
    // The threshold is the second band's, 20: a value of 20 qualifies, 19.9 does not. One such
    // event adds all teams in a that are not listed yet.
    for (const DatabaseEvent& e : db.events)
        if ((e.grade == 2 || e.grade == 4) && e.value >= kRowHeadlineBands[1].threshold)
            for (int32_t id : a)
                if (!contains(r, id)) r.push_back(id);
    // The user's team goes to the front so that the row cut cannot drop it: {30} with f = 10
    // becomes {10, 30}. With three or more ids already listed it is left out.
    if (r.size() < 3 && f != 0 && !contains(r, f)) r.insert(r.begin(), f);
    return r;
}

UiRowsPanel::UiRowsPanel(UiEnvironment* environment) : UiDataPanel(environment, UiPanelPainter::kNone) {
    caption = name_add_ref(g_empty_name);
    if (environment) badges = static_cast<BadgeRenderer*>(environment->find(kEnvBadgeRenderer));
}

UiRowsPanel::~UiRowsPanel() {
    clear_rows();
    name_release_and_clear(caption);
}

void UiRowsPanel::dispose() {
    clear_rows();
    UiDataPanel::dispose();
}

void UiRowsPanel::clear_rows() {
    for (UiRowsPanelRow& row : rows) {
        ui_handle_release(row.graphic);
        name_release_and_clear(row.display_name);
        name_release_and_clear(row.headline);
        for (UiRowsPanelEntry& e : row.entries) {
            name_release_and_clear(e.label);
            name_release_and_clear(e.value);
            e.present = e.highlight = 0;
        }
        // Grade 1 is the floor fill_entry compares against, so an event needs grade 2 or more to
        // set a headline.
        row.headline_grade = 1;
    }
    row_count = 0;
}

// Runs once per event and entry, adding to what earlier events left: highlight is only ever set
// here, and the headline changes only for a strictly higher grade. Among equal grades the first
// event keeps it.
void UiRowsPanel::fill_entry(UiRowsPanelRow& row, int32_t k, uint8_t quantity, uint8_t grade, float value) {
    UiRowsPanelEntry& e = row.entries[k];
    e.present = 1;
    ui_name_take(e.label, ui_keyed_text_variant(kFormatLabelKeys[k], quantity < 2 ? 1 : 0));
    if (grade >= 5) e.highlight = 1;
    if (grade == 7) ui_name_take(e.value, ui_keyed_text(kTopValueKey));
    if (grade <= row.headline_grade) return;
    const char* key = nullptr;
    if (grade == 1) {
        key = kGradeOneKey;
    } else {
        // Thresholds rise, so the first one above the value is its band, and a value equal to a
        // threshold falls in the next band: 20 gives headline_band_2. Value 80 stops at 90, where
        // grade 2 gets headline_high and a higher grade headline_high_b.
        for (const RowHeadlineBand& band : kRowHeadlineBands)
            if (band.threshold > value) {
                key = grade == 2 ? band.key_a : band.key_b;
                break;
            }
        if (!key) key = grade == 7 ? kTopGradeKey : grade == 2 ? kRowHeadlineBands[6].key_a : kOtherGradeKey;
    }
    ui_name_take(row.headline, ui_keyed_text(key));
    row.headline_grade = grade;
}

void UiRowsPanel::populate(const TeamPlayerDatabase& db, VectorScene* scene) {
    clear_rows();
    BadgeRenderer* renderer = badges;
    for (int32_t id : rows_panel_candidates(db)) {
        // Ids beyond the capacity are dropped, so candidate order decides who is shown.
        // row_capacity must not exceed the kRowsPanelRows slots of the array.
        if (row_count >= row_capacity) break;
        const TeamRecord* team = db.find_team(id);
        if (!team) continue;  // an id without a team entry gives no row
        UiRowsPanelRow& row = rows[row_count++];
        row.graphic = renderer ? renderer->render_badge(team_badge(*team), scene, kBadgeObjectName, kBadgeWidth,
                                                        kBadgeHeight)
                               : nullptr;
        std::string name = team_display_name(*team);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ui_name_set(row.display_name, name.c_str());
        // clear_rows left these slots empty, so they are assigned without a release.
        row.headline = name_add_ref(g_empty_name);
        for (UiRowsPanelEntry& e : row.entries) {
            e.label = name_add_ref(g_empty_name);
            e.value = name_add_ref(g_empty_name);
        }
        for (const DatabaseEvent& e : db.events) {
            const DatabaseMatch* m = db.match_by_index(e.record_index);
            if (!m || !m->lists_team(id)) continue;
            const uint8_t code = m->format_code();
            // Code 3 stands for all three entries, so one event fills each of them; another code
            // is the entry index itself. The first of the three calls settles the headline, as the
            // other two bring the same grade.
            if (code == 3)
                for (int32_t k = 2; k >= 0; --k) fill_entry(row, k, m->quantity, e.grade, e.value);
            else
                fill_entry(row, code, m->quantity, e.grade, e.value);
        }
    }
}

namespace {
constexpr float kTop = 0.12f, kRow = 1.0f / 3.0f, kName = 0.3f, kGraphic = 0.05f, kMid = 0.5f, kLine1 = 0.12f;
constexpr float kLine2 = 0.42f, kLine3 = 0.7f, kStep = 0.04f, kGap = 4.0f, kAtlas = kUiAtlasPageSize;
constexpr Colour32 kSpriteColour{0xFF, 0xFF, 0xFF, 0xFF};
constexpr int32_t kTextStyle = 299;
}  // namespace

bool UiRowsPanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w,
                             float h, float s, float, float, float a, bool) {
    if (!list || !ctx) return true;
    // The top 12% stays free and three equal rows share the rest. For h = 750 that leaves 660, so
    // r is 220 and the rows start 90, 310 and 530 below y.
    const float r = (h - h * kTop) * kRow;
    for (int32_t i = 0; i < kRowsPanelRows; ++i)
        ui_panel_fill(list, ctx, x, y + h * kTop + static_cast<float>(i) * r, w, r, i % 2 ? 106 : 105, a);
    const Colour32 colour = ui_panel_style(ctx, kTextStyle);
    for (int32_t i = 0; i < row_count; ++i) {
        const UiRowsPanelRow& row = rows[i];
        const float top = y + h * kTop + static_cast<float>(i) * r;
        if (row.graphic)
            ui_draw_picture(list, row.graphic, x + w * kGraphic, top + r * kMid * kMid, r * kMid, r * kMid,
                            Colour32{255, 255, 255, 255}, a);
        float d = std::floor(x + w * kName);
        std::string name = ui_name_text(row.display_name);
        // The test uses all the space right of the name's x, but the wrap also subtracts
        // name_margin: with w = 1000 and the default margin, a name wider than 700 is wrapped to
        // 655.
        if (ctx->measure_text(name.c_str(), 16, s) > w - w * kName)
            name = ctx->wrap_text(name.c_str(), 16, s, 3, w - w * kName - name_margin);
        ctx->draw_text(target, list, name.c_str(), 16, s, colour, d, std::floor(top + r * kLine1), a, nullptr);
        ctx->draw_text(target, list, ui_name_text(row.headline), 5, s, colour, d, std::floor(top + r * kLine2), a,
                       nullptr);
        const float line = std::floor(top + r * kLine3);
        for (const UiRowsPanelEntry& e : row.entries) {
            if (!e.present) continue;
            ctx->draw_text(target, list, ui_name_text(e.label), 5, s, colour, d, line, a, nullptr);
            const float lw = ctx->measure_text(ui_name_text(e.label), 5, s);
            const int32_t sprite = e.highlight ? 233 : 237;
            const UiAtlasRect uv = ctx->atlas_rect(sprite);
            const float sw = (uv.right - uv.left) * kAtlas, sh = (uv.bottom - uv.top) * kAtlas;
            // Height of the label's text including its line breaks; the sprite is centred on it. A
            // block of 40 and a sprite of 24 put the sprite 8 below the line. Scale 0 skips the
            // font call.
            const float block = s == 0.0f ? 0.0f
                                          : ctx->set_font_size(5, s) * static_cast<float>(ui_line_breaks(e.label) + 1);
            ctx->draw_sprite(list, sprite, 0, d + lw + kGap, std::floor(line + (block - sh) * kMid), sw, sh, 0.0f,
                             kSpriteColour, a, 0);
            d += lw + kGap + sw + kGap;
            if (!ui_name_empty(e.value)) {
                ctx->draw_text(target, list, ui_name_text(e.value), 5, s, colour, d, line, a, nullptr);
                d += w * kStep;
            }
            // An entry with a value advances by two steps. The room for the value is a fixed 4% of
            // the width, not its measured length.
            d += w * kStep;
        }
    }
    return true;
}

namespace {

int rows_populate(lua_State* L) {
    UiRowsPanel* p = lua_self<UiRowsPanel>(L, g_ui_rows_panel_class);
    const auto* db = static_cast<const TeamPlayerDatabase*>(
        LuaBinding::to_native(L, &g_team_player_database_class.descriptor, 2, nullptr));
    // The scene only serves the badge objects' look-ups; nil draws badges without one.
    auto* scene = ui_arg_present(L, 3)
                      ? static_cast<VectorScene*>(LuaBinding::to_native(L, &g_vector_scene_class.descriptor, 3, nullptr))
                      : nullptr;
    if (db) p->populate(*db, scene);
    return 0;
}
int rows_caption(lua_State* L) {
    lua_pushstring(L, ui_name_text(lua_self<UiRowsPanel>(L, g_ui_rows_panel_class)->caption));
    return 1;
}
constexpr LuaMethod kRowsMethods[] = {{"populate", rows_populate},
                                      {"get_caption", rows_caption},
                                      {"set_image", ui_panel_set_image<UiRowsPanel, g_ui_rows_panel_class>}};
// populate converts its arguments through both of these descriptors.
LuaBoundClass* const kRowsPrerequisites[] = {&g_team_player_database_class, &g_vector_scene_class};
LuaClassSpec rows_class() {
    LuaClassSpec c = ui_panel_class<UiRowsPanel>("UiRowsPanel", &g_ui_rows_panel_class, kRowsMethods);
    c.prerequisites = kRowsPrerequisites;
    return c;
}
const LuaClassSpec kRowsSpec = rows_class();
LUA_REGISTER_CLASS(kRowsSpec);

}  // namespace
