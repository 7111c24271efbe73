// The competition panel and its script class (with the competition's).
#include "ui/elements/competition_panel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>

#include "game/ai/team_player_database_script.h"
#include "game/state/game_state.h"
#include "platform/text/calendar.h"
#include "platform/text/text_table.h"
#include "ui/core/ui_context.h"
#include "ui/widgets/ui_scroll_list.h"
#include "vector/draw_list_2d.h"

// Fills and draws a panel with a competition's logo, name and dates, a featured team and up to
// three fixtures. Both populate calls end in fill(), which drops the old content, renders the
// logos and prepares every text in advance. draw_content() then lays these out into a draw list
// and reuses that list until the cache is dropped or the atlas changes. Logos may finish loading
// after the fill, so drawing holds back until they are ready. The script functions at the end read
// their arguments through two shared helpers and pass them to the same populate calls.
LuaBoundClass g_ui_competition_panel_class;
LuaBoundClass g_competition_class;
extern LuaBoundClass g_vector_scene_class;

const char* const kSubstituteTeamShortName = "SUB";

namespace {
constexpr const char* kCompetitionLogoName = "competition_logo";
constexpr const char* kVersusKey = "COMPETITION_VERSUS";
// Team ids from 1 to 65534 count as real; a fixture with 0 or 65535 on either side gets no row.
constexpr int32_t kRealTeamMin = 1;
constexpr int32_t kRealTeamMax = 0xFFFE;
constexpr int32_t kFixtureSummaryKind = 6;
// Used as a share of the panel's width and also of its height: a panel of 400 by 300 insets the
// logo by 20 across and 15 down.
constexpr float kLogoInset = 0.05f;
// Row positions are shares of the panel height. Three rows end at 0.4 + 3 * 0.18 = 0.94 of the
// height plus one gap, so raising any of these values can push the last row out of the panel.
constexpr float kRowOffset = 0.4f;
constexpr float kRowHeight = 0.18f;
constexpr float kRowGap = 4.0f;
constexpr Colour32 kPanelText{255, 255, 255, 255};
constexpr uint32_t kPanelBackground = 0xFF202020u;

// The calendar's month name of 1 to 12 ("" outside).
const char* month_text(int32_t month) {
    // The calendar counts months from 0, the fixtures from 1. Both the returned slot and the name
    // in it are checked before use.
    NameHandle** name = month_name(month - 1);
    return name && *name ? (*name)->c_str() : "";
}

std::string upper(const std::string& text) { return display_case(text); }
}  // namespace

const char* team_short_display_name(const TeamRecord& t) {
    // Decided by the name the team would be shown under, so a team displayed with the substitute
    // name also gets the matching short form.
    if (team_display_name(t) == kSubstituteTeamName) return kSubstituteTeamShortName;
    return team_name(t);
}

UiCompetitionPanel::UiCompetitionPanel(UiEnvironment* environment) : UiNode(environment, 16, 8) {
    // Without an environment there is nothing to look the two services up in, so the lookups are
    // skipped.
    if (environment) {
        renderer = static_cast<BadgeRenderer*>(environment->find(kEnvBadgeRenderer));
        resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
    }
}

UiCompetitionPanel::~UiCompetitionPanel() { release_images(); }

// Walks the whole fixture array, not just the first fixture_count rows, and resets each row so
// that its texts go together with its released logos. Both fill() and the destructor use it.
void UiCompetitionPanel::release_images() {
    named_resource_release(logo);
    logo = nullptr;
    for (CompetitionFixtureRow& row : fixtures) {
        named_resource_release(row.logo_a);
        named_resource_release(row.logo_b);
        row = CompetitionFixtureRow{};
    }
    fixture_count = 0;
}

// The caller must keep the returned handle in the panel's logo or in a fixture row, because
// release_images() is where it is released. Without a renderer the result is null, which leaves
// that logo out.
NamedResourceHandle* UiCompetitionPanel::render(int32_t shape, VectorScene* scene) {
    if (!renderer) return nullptr;
    TeamBadge badge;
    badge.shape = shape;
    return renderer->render_badge(badge, scene, kCompetitionLogoName, 0, 0);
}

void UiCompetitionPanel::populate(const TeamPlayerDatabase* db, const Competition* competition, VectorScene* scene,
                                  const GameState* game_state) {
    fill(db, competition, scene, false, game_state);
}

void UiCompetitionPanel::populate_from_database(const CompetitionDatabase* db, VectorScene* scene,
                                                const GameState* game_state) {
    // A null database becomes a null competition, which fill() treats as a request to empty the
    // panel.
    fill(db, db ? db->competition() : nullptr, scene, true, game_state);
}

void UiCompetitionPanel::fill(const TeamPlayerDatabase* db, const Competition* competition, VectorScene* scene,
                              bool from_database, const GameState* game_state) {
    // Must come before any new logo is stored: it releases the old handles and sets fixture_count
    // to 0, from where the rows below are counted.
    release_images();
    competition_name.clear();
    date_range.clear();
    // Only populate() works out a featured team. A fill from the database leaves the one set
    // earlier in place.
    if (!from_database) featured_team.clear();
    // The panel stays empty here, and without a logo draw_content() adds nothing to its list.
    if (!competition) {
        invalidate();
        return;
    }
    logo = render(competition->logo_shape, scene);
    competition_name = upper(competition->name);
    // A fill from the database asks for the first fixture with the flag set for competitions of type 59.
    const CompetitionFixture* first = competition->first_fixture(from_database && competition->type == 59);
    const CompetitionFixture* last = competition->last_fixture();
    // The range needs both ends; otherwise date_range stays empty as cleared above.
    if (first && last) {
        char text[128];
        // A text too long for the buffer is cut at 127 characters.
        std::snprintf(text, sizeof text, "%d %s %04d - %d %s %04d", first->day, month_text(first->month), first->year,
                      last->day, month_text(last->month), last->year);
        date_range = upper(text);
    }
    if (db && !from_database) {
        // A result of 0 is taken as no team, and an id that the database does not know gives no
        // record. In both cases featured_team stays empty.
        const int32_t team = competition->team_of_player(db->profile.user_player_id);
        if (const TeamRecord* t = team ? db->find_team(team) : nullptr) featured_team = upper(team_display_name(*t));
    }
    // Without a last fixture there is no sequence number to count back from, so the panel shows
    // its heading but no rows.
    if (!last) {
        invalidate();
        return;
    }
    // Three fixtures from the last one's sequence number less two (16-bit arithmetic), or from
    // the current fixture when that comes earlier.
    uint16_t start = static_cast<uint16_t>(last->sequence - 2);
    // With a last sequence of 38 the rows cover 36, 37 and 38; if the current fixture is 30 they
    // cover 30, 31 and 32. A last sequence of 1 wraps to 65535, and a current fixture of 0 then
    // brings the start back to 0.
    if (const CompetitionFixture* current = competition->current_fixture()) start = std::min(start, current->sequence);
    for (int32_t k = 0; k < kCompetitionRows; ++k) {
        // The cast wraps the sum too: from a start of 65535 the three lookups ask for 65535, 0 and
        // 1.
        const CompetitionFixture* f = competition->fixture_by_sequence(static_cast<uint16_t>(start + k));
        // Skipped fixtures leave no gap, since fixture_count moves on only for a row that is kept.
        // The panel can therefore show fewer than three rows.
        if (!f || f->team_a < kRealTeamMin || f->team_a > kRealTeamMax || f->team_b < kRealTeamMin ||
            f->team_b > kRealTeamMax)
            continue;
        CompetitionFixtureRow& row = fixtures[fixture_count++];
        char text[256];
        // Two digits of the year, kept from going negative by adding 100 before the second
        // remainder: 2024 gives 24, and 1999 gives -1, then 99.
        std::snprintf(text, sizeof text, "%d %s %02d", f->day, month_text(f->month), ((f->year - 2000) % 100 + 100) % 100);
        row.date = upper(text);
        // A team without a record still keeps its row: its name is left blank and its logo null,
        // which the drawing skips.
        const TeamRecord* a = db ? db->find_team(f->team_a) : nullptr;
        const TeamRecord* b = db ? db->find_team(f->team_b) : nullptr;
        if (a) row.logo_a = render(team_badge(*a).shape, scene);
        if (b) row.logo_b = render(team_badge(*b).shape, scene);
        std::snprintf(text, sizeof text, "%s %s %s", b ? team_short_display_name(*b) : "", (*text_lookup(NameArg(kVersusKey)))->c_str(),
                      a ? team_short_display_name(*a) : "");
        row.pairing = upper(text);
        row.status = upper(competition->fixture_summary(db, game_state, *f, kFixtureSummaryKind, true));
    }
    // Every way out of the fill invalidates, so that the next drawing does not reuse a list built
    // from the old content.
    invalidate();
}

void UiCompetitionPanel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // The cached list is only good while the atlas it was built against is unchanged; after a
    // change everything is laid out again.
    if (cache_valid && !ctx->atlas_changed) {
        draw_list->flush("competition", scissor, buffer);
        return;
    }
    // Cleared before the logo test, so nothing of the previous competition remains in the list
    // while the new logo loads.
    draw_list->clear();
    if (!logo || !logo->is_loaded()) return;  // tried again next frame
    const float x = absolute_x(), y = absolute_y(), w = width(), h = height(), alpha = world_alpha();
    const float inset = w * kLogoInset;
    ctx->fill_rect(draw_list, x, y, w, h, ui_colour_of(kPanelBackground), alpha * 0.5f, 0, 0.0f, 0.5f, 0.5f);
    // The heading logo is drawn at its own pixel size, not scaled to the panel; the text position
    // and room below depend on that width.
    const float lw = static_cast<float>(logo->width()), lh = static_cast<float>(logo->height());
    draw_list->add_quad(logo->texture_resource(), x + inset, y + h * kLogoInset, lw, lh, UvRect{0, 0, 1, 1}, 0, 0.0f,
                        Colour32{255, 255, 255, 255}, alpha, 0, 0, 0.5f, 0.5f);
    const float tx = x + 2.0f * inset + lw;
    // What is left of the width to the right of the logo: with a width of 400, a logo of 100 and
    // an inset of 20, it is 260 less the text margin.
    const float room = w - lw - 2.0f * inset - text_margin;
    const float centre = y + h * kLogoInset + lh * 0.5f;
    std::string team = featured_team;
    // Only the featured team is wrapped, and only when it measures wider than the room. The name
    // and the dates are drawn unwrapped.
    if (ctx->measure_text(team.c_str(), 3, 1.0f) > room) team = ctx->wrap_text(team.c_str(), 3, 1.0f, 3, room);
    // The name is centred on the logo's middle, with half its height left free above and below.
    // For a centre of 100 and a height of 20 it spans 90 to 110, the dates end at 80 and the team
    // starts at 120.
    const float name_h = ctx->text_block_height(competition_name.c_str(), 1, 1.0f);
    ctx->draw_text(nullptr, draw_list, competition_name.c_str(), 1, 1.0f, kPanelText, tx, centre - name_h * 0.5f, alpha,
                   scissor);
    ctx->draw_text(nullptr, draw_list, date_range.c_str(), 5, 1.0f, kPanelText, tx,
                   centre - name_h - ctx->text_block_height(date_range.c_str(), 5, 1.0f), alpha, scissor);
    ctx->draw_text(nullptr, draw_list, team.c_str(), 3, 1.0f, kPanelText, tx, centre + name_h, alpha, scissor);
    const float r = h * kRowHeight;
    // With a height of 500 each row is 90 tall, and the tops lie at 196, 290 and 384 below the
    // panel's top.
    float top = y + h * kRowOffset - kRowGap;
    for (int32_t i = 0; i < fixture_count; ++i, top += r + kRowGap) {
        const CompetitionFixtureRow& row = fixtures[i];
        ctx->fill_rect(draw_list, x, top, w, r, ui_colour_of(kPanelBackground), alpha * 0.5f, 0, 0.0f, 0.5f, 0.5f);
        const NamedResourceHandle* logos[2] = {row.logo_a, row.logo_b};
        for (int32_t side = 0; side < 2; ++side) {
            const NamedResourceHandle* l = logos[side];
            if (!l) continue;
            // Returns before the flush, so the rows already added are not shown in this frame.
            if (!l->is_loaded()) return;  // wait for every logo
            // The logo is fitted by height and keeps its proportions. A row of 90 in a panel 400
            // wide gives a height of 70, so a picture of 128 by 64 is drawn 140 wide. A picture
            // that reports no height is drawn square, which avoids a division by zero.
            const float ih = r - kLogoInset * w;
            const float iw = l->height() > 0 ? ih * static_cast<float>(l->width()) / static_cast<float>(l->height()) : ih;
            // The left logo is placed by its left edge, the right one by its right edge, so
            // differing widths keep the same inset from the panel's sides.
            const float lx = side == 0 ? x + inset : x + w - inset - iw;
            draw_list->add_quad(l->texture_resource(), lx, top + kRowGap, iw, ih, UvRect{0, 0, 1, 1}, 0, 0.0f,
                                Colour32{255, 255, 255, 255}, alpha, 0, 0, 0.5f, 0.5f);
        }
        // The pairing is centred in the row and the other two texts are stacked against it. In a
        // row of 90 with a pairing height of 30, the date ends 30 below the row's top and the
        // status starts at 60.
        const float ph = ctx->text_block_height(row.pairing.c_str(), 1, 1.0f);
        const float py = top + (r - ph) * 0.5f;
        ctx->draw_text(nullptr, draw_list, row.pairing.c_str(), 1, 1.0f, kPanelText,
                       x + w * 0.5f - ctx->measure_text(row.pairing.c_str(), 1, 1.0f) * 0.5f, py, alpha, scissor);
        const float dh = ctx->text_block_height(row.date.c_str(), 26, 1.0f);
        ctx->draw_text(nullptr, draw_list, row.date.c_str(), 26, 1.0f, kPanelText,
                       x + w * 0.5f - ctx->measure_text(row.date.c_str(), 26, 1.0f) * 0.5f, py - dh, alpha, scissor);
        ctx->draw_text(nullptr, draw_list, row.status.c_str(), 26, 1.0f, kPanelText,
                       x + w * 0.5f - ctx->measure_text(row.status.c_str(), 26, 1.0f) * 0.5f, py + ph, alpha, scissor);
    }
    // Reached only when every logo present was loaded, so an incomplete layout does not get marked
    // as valid here.
    cache_valid = 1;
    draw_list->flush("competition", scissor, buffer);
}

namespace {

// Gives scripts no methods or fields of its own; a competition is a value they hand on to
// populate.
const LuaClassSpec kCompetitionSpec{.name = "Competition",
                                    .bound = &g_competition_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8};
LUA_REGISTER_CLASS(kCompetitionSpec);

UiCompetitionPanel* panel(lua_State* L) { return lua_self<UiCompetitionPanel>(L, g_ui_competition_panel_class); }
int panel_populate(lua_State* L) {
    UiCompetitionPanel* p = panel(L);
    const CompetitionPopulateArgs a = competition_populate_args(L);
    p->populate(a.database, a.competition, a.scene, a.game_state);
    return 0;
}
int panel_populate_from_database(lua_State* L) {
    UiCompetitionPanel* p = panel(L);
    const CompetitionDatabaseArgs a = competition_database_args(L);
    p->populate_from_database(a.database, a.scene, a.game_state);
    return 0;
}
int panel_featured_team(lua_State* L) {
    // Lua copies the string, so the script's value outlives a later fill that changes the panel's
    // text.
    lua_pushstring(L, panel(L)->featured_team.c_str());
    return 1;
}
int panel_fixture_count(lua_State* L) {
    lua_pushinteger(L, panel(L)->fixture_count);
    return 1;
}
int panel_competition_name(lua_State* L) {
    lua_pushstring(L, panel(L)->competition_name.c_str());
    return 1;
}
constexpr LuaMethod kPanelMethods[] = {{"populate", panel_populate},
                                      {"populate_from_database", panel_populate_from_database}};
constexpr LuaProperty kPanelProperties[] = {{"fixture_count", panel_fixture_count, nullptr},
                                            {"competition_name", panel_competition_name, nullptr},
                                            {"featured_team", panel_featured_team, nullptr}};
// The classes that the two argument helpers convert from.
LuaBoundClass* const kPanelPrerequisites[] = {&g_team_player_database_class, &g_competition_database_class,
                                              &g_competition_class, &g_vector_scene_class};
const LuaClassSpec kPanelSpec{.name = "UiCompetitionPanel",
                              .bound = &g_ui_competition_panel_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiCompetitionPanel>,
                              .bound_part_offset = lua_bound_part_offset<UiCompetitionPanel>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiCompetitionPanel>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiCompetitionPanel>,
                              .methods = kPanelMethods,
                              .properties = kPanelProperties,
                              .prerequisites = kPanelPrerequisites};
LUA_REGISTER_CLASS(kPanelSpec);

}  // namespace

// Reads positions 2 to 5 as database, competition, game state and optional scene. Position 1 is
// left for the object the method is called on.
CompetitionPopulateArgs competition_populate_args(lua_State* L) {
    CompetitionPopulateArgs a{};
    a.database = static_cast<const TeamPlayerDatabase*>(LuaBinding::to_native(L, &g_team_player_database_class.descriptor, 2, nullptr));
    a.competition = static_cast<const Competition*>(LuaBinding::to_native(L, &g_competition_class.descriptor, 3, nullptr));
    a.game_state = game_state_arg(L, 4);
    a.scene = lua_optional_native<VectorScene>(L, g_vector_scene_class, 5);
    return a;
}

// There is no competition argument in this form, so the game state and the scene sit one position
// earlier than in competition_populate_args().
CompetitionDatabaseArgs competition_database_args(lua_State* L) {
    CompetitionDatabaseArgs a{};
    a.database = static_cast<const CompetitionDatabase*>(
        LuaBinding::to_native(L, &g_competition_database_class.descriptor, 2, nullptr));
    a.game_state = game_state_arg(L, 3);
    a.scene = lua_optional_native<VectorScene>(L, g_vector_scene_class, 4);
    return a;
}
