// The match set-up from a record, the results stored back, and the team id conversions of shared
// match documents.
#include "game/records/setup/match_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "game/ai/teams/team_ratings.h"
#include "game/bindings/graph_slot.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/records/graphs/graph_library.h"
#include "game/records/graphs/setup_graph.h"
#include "game/records/setup/side_team_resolution.h"
#include "game/state/scorecards/match_sheet.h"
#include "platform/text/text_table.h"

namespace {

// These are the keys unlink_as_copy and make_prefixed_id32 look up; the count given to the list
// below has to match the array's length.
constexpr const char* kSetupTextKeys[] = {kCopyNameTextKey, kPrefixedIdTextKey};
const TextKeyList s_setup_text_keys("match set-up", kSetupTextKeys, 2);

struct NumberedText {
    int32_t number;
    const char* text;
};
constexpr NumberedText kBuiltinSecondTexts[] = {{0, "scene_text_default"}};

// Linear search in which the first entry with the number wins. The null for an unknown number can
// go straight to set_text32, which takes null as an empty text.
const char* lookup(const NumberedText* table, size_t n, int32_t number) {
    for (size_t i = 0; i < n; ++i)
        if (table[i].number == number) return table[i].text;
    return nullptr;
}

// Copies a text zero-filled into a 32-character field, cut to 31 characters.
void set_text32(char (&field)[32], const char* text) {
    // Clearing the whole field first leaves no old bytes behind a shorter text and keeps the last
    // byte as terminator. It also means `text` must not point into `field`, so callers format into
    // a buffer of their own.
    std::memset(field, 0, sizeof field);
    if (text) std::memcpy(field, text, strnlen(text, sizeof field - 1));
}

}  // namespace

const char* builtin_second_text(int32_t number) {
    return lookup(kBuiltinSecondTexts, sizeof kBuiltinSecondTexts / sizeof kBuiltinSecondTexts[0], number);
}

bool is_graph_scene(const BufferSetHeader& scene) {
    const char* name = builtin_name_text(kGraphSceneName);
    // The comparison is bounded by the field, so a scene name filling it without a terminator is
    // not read past its end.
    return name && std::strncmp(scene.scene_name, name, sizeof scene.scene_name) == 0;
}

// Resolves both sides into temporaries, copies the record's set-up and the sides into the state,
// then prepares the scene. The record stays unchanged; every fallback is written to the state
// alone.
bool setup_match_state(const MatchRecord& record, MatchState& state, const SaveContext& context) {
    // The temporaries are large (each holds its players' records): on the heap, not the stack.
    const auto temporaries = std::make_unique<SideTeamState[]>(2);
    SideTeamState& first = temporaries[0];
    SideTeamState& second = temporaries[1];
    const bool ok1 = resolve_side_team(record, 1, state, first, context);
    // The second side is not resolved once the first has failed; its temporary then stays as it
    // was created and is still assigned to the state below.
    const bool ok2 = ok1 && resolve_side_team(record, 2, state, second, context);

    state.config.assign(record.setup.config);
    copy_inline_map(state.buffer_block.ids, record.setup.ids);
    state.buffer_block.texts.assign(record.setup.texts);
    state.side_blocks[0].team.assign(first);
    state.side_blocks[1].team.assign(second);
    for (int i = 0; i < 2; ++i) state.sides[i].team_id = state.side_blocks[i].team.team_id;
    // The sides' squads, which the ratings and the match AI read, come from the loaded teams.
    state.fill_squads();
    // Failure is reported only here, after the configuration, ids, texts and side blocks have been
    // overwritten, so a caller that gets false no longer has its earlier state. The scene record
    // is still untouched at this point.
    if (!ok1 || !ok2) return false;

    BufferSetRecord& scene = state.buffer_set;
    scene.header.assign(record.setup.scene);
    if (!is_graph_scene(scene.header)) return true;
    const int32_t graph_id = record.setup.scene.graph_id;
    // An id of -1 means no graph was chosen and is not looked up; a missing slot and a slot
    // without a graph both end in the default scene.
    GraphSlot* slot = graph_id != -1 ? context.graphs.find(graph_id) : nullptr;
    const SetupGraph* graph = slot ? slot->graph : nullptr;
    const uint32_t size = graph ? graph->encoded_size() : 0;
    // The size is checked before encoding because encode_be writes into a fixed area. A graph of
    // exactly kGraphAreaBytes still fits.
    if (graph && size <= BufferSetRecord::kGraphAreaBytes) {
        scene.graph_length = graph->encode_be(scene.graph_area, 0);
        VectorIdMap graphics;
        slot->collect_graphic_ids(context.graphics, graphics);
        scene.load_graphic_ids(graphics, context.graphics);
        graphics.clear();
    } else {
        // No graph (or one beyond the area): the default scene.
        set_text32(scene.header.scene_name, builtin_name_text(kDefaultSceneName));
        // Only the state's header loses the graph id here. If the match is later stored,
        // store_match_results copies this header back, and the record then names the default scene
        // too.
        scene.header.graph_id = -1;
        set_text32(scene.header.text_b, builtin_second_text(0));
        scene.graph_length = 0;
    }
    return true;
}

// The order matters: line-ups are filled into the record first because setup_match_state reads the
// sheets from it, and bowling orders come afterwards because they need the teams that call loads
// into the state.
void refresh_record(MatchRecord& record, MatchState& state, const SaveContext& context) {
    const uint8_t format = record.setup.config.rules.format_of(false);
    for (MatchSide* side : {&record.side1, &record.side2}) {
        if (side->sheet.count >= TeamSheet::kCapacity) continue;
        const TeamRecord* team = context.teams.find(side->team_id);
        const int32_t sheets = team ? TeamRecord::used(team->sheets.count, TeamRecord::kSheets) : 0;
        if (sheets == 0) continue;
        // A format beyond the table uses line-up 0. The stored index is then clamped: with three
        // line-ups, 5 becomes 2 and -1 becomes 0. The check for zero line-ups above keeps the
        // clamp's upper bound from going below its lower one.
        const int32_t stored = format < TeamRecord::kFormats ? team->format_sheet[format] : 0;
        side->sheet.assign(team->sheets.entries[std::clamp(stored, 0, sheets - 1)]);
        side->sheet.flag_b = 0;
    }
    setup_match_state(record, state, context);
    for (Innings& in : record.innings) {
        // Both leading pairs must agree: batting 5, 7 with bowling 5, 7 is rebuilt, while batting
        // 5, 7 with bowling 5, 9 is kept.
        if (in.batting_order[0] != in.bowling_order[0] || in.batting_order[1] != in.bowling_order[1]) continue;
        // The fielding side is the one not batting: batting side 1 gives side 2, and any other
        // value gives side 1.
        Innings::set_bowling_order(in, *state.side_team(in.batting_side == 1 ? 2 : 1));
    }
    if (!is_graph_scene(record.setup.scene)) return;
    if (GraphSlot* slot = context.graphs.find(record.setup.scene.graph_id)) {
        VectorIdMap ids;
        slot->collect_graphic_ids(context.graphics, ids);
        state.buffer_set.load_graphic_ids(ids, context.graphics);
        ids.clear();
    }
}

// Overs of all innings are added before dividing, so part days from different innings can make a
// whole one. The division drops the rest: 200 overs at 90 a day give 2. Zero overs a day returns
// before the division.
int32_t days_already_played(const MatchStats& stats, const MatchRules& rules) {
    int32_t overs = 0;
    for (const InningsStats& s : stats.innings) overs += s.overs;
    return rules.overs_per_day == 0 ? 0 : overs / static_cast<int32_t>(rules.overs_per_day);
}

bool start_match(const MatchRecord& record, MatchState& state, MatchProgress& progress, MatchStats& stats,
                 const SaveContext& context, const KeyedCurveTable& curves) {
    // On failure the progress and statistics are untouched, but the state has already been partly
    // rewritten.
    if (!setup_match_state(record, state, context)) return false;
    // The side statistics are initialised by the first start only.
    if (!stats.sides_initialised) stats.init_sides(state.side_blocks[0].team, state.side_blocks[1].team);
    const TeamSheet& first = state.side_blocks[0].team.sheet;
    const TeamSheet& second = state.side_blocks[1].team.sheet;
    // The list count covers both sides: one innings per side gives 2, two give 4.
    InningsStats::assign_lists(stats.innings, first, second, 2 * static_cast<int32_t>(state.config.rules.innings_per_side));
    MatchProgress::setup(record.innings, record, state, &progress, &stats);
    // Each match rates its own squads: the condition maps start empty, so each side holds exactly
    // its current squad (the side rating maps are emptied with the squads).
    for (SideStatsBlock& side : stats.sides) side.player_ratings.clear();
    TeamRatings::apply_conditions(state, stats, progress, true);
    TeamRatings::update_player_ratings(state, stats, progress, curves, OptionalSeason{nullptr, true}, true);
    const int32_t days = days_already_played(stats, state.config.rules);
    if (days > 0) {
        // The days are added to the counter, not stored over it, so this has to come after
        // MatchProgress::setup: a counter of 1 with two days played becomes 3.
        progress.day_counter = static_cast<int16_t>(progress.day_counter + days);
        progress.day_flags[0] = progress.day_flags[1] = 1;
        progress.day_words[0] = progress.day_words[1] = 0;
    }
    // Copies as many bytes as text32 holds, so the record's name must be at least that long; the
    // terminator is then forced for a name that fills the field.
    std::memcpy(state.text32, record.name, sizeof state.text32);
    state.text32[sizeof state.text32 - 1] = 0;
    progress.date = record.date;
    return true;
}

// The counterpart of setup_match_state: what that copied from the record goes back from the state.
// The record's name and link are left alone.
void store_match_results(MatchRecord& record, const MatchState& state, const PackedDate& date, const MatchSheet* sheet) {
    record.date = date;
    MatchSide* sides[2] = {&record.side1, &record.side2};
    for (int i = 0; i < 2; ++i) {
        const SideTeamState& team = state.side_blocks[i].team;
        sides[i]->team_id = team.team_id;
        sides[i]->second_team_id = team.second_team_id;
        sides[i]->sheet.assign(team.sheet);
        sides[i]->sheet.flag_b = 0;
    }
    record.setup.config.assign(state.config);
    copy_inline_map(record.setup.ids, state.buffer_block.ids);
    record.setup.texts.assign(state.buffer_block.texts);
    record.setup.scene.assign(state.buffer_set.header);
    // Without a sheet the record keeps the innings it already had.
    if (sheet) Innings::fill_from_sheet(record.innings, state, *sheet);
    record.record_flag = state.config.switch_19;
}

void unlink_as_copy(MatchRecord& record) {
    record.link.init();
    record.flags = 2;
    char first[32];
    // The name is copied out first because set_text32 clears it before writing; the precision also
    // stops the read at 31 characters if the name has no terminator.
    std::snprintf(first, sizeof first, "%.31s", record.name);
    NameHandle** suffix = text_lookup(NameArg(kCopyNameTextKey));
    char second[300];
    // At most 31 + 1 + 255 characters and a terminator, 288 bytes, so the buffer always suffices.
    // The cut to 31 then falls on the suffix: a 20-character name leaves room for 10 characters of
    // it, a 31-character name for none.
    std::snprintf(second, sizeof second, "%.31s %.255s", first, suffix && *suffix ? (*suffix)->c_str() : "");
    set_text32(record.name, second);
}

void make_prefixed_id32(char (&text)[32]) {
    NameHandle** cached = text_lookup(NameArg(kPrefixedIdTextKey));
    char out[300];
    // The first character is read before the text is overwritten. At most 29 characters of the
    // keyed text survive the cut; an empty text stays empty, since its zero first character ends
    // the result at once.
    std::snprintf(out, sizeof out, "%c-%.255s", text[0], cached && *cached ? (*cached)->c_str() : "");
    set_text32(text, out);
}

namespace {

// Bounds a count taken from a record before it is used as an index limit; a negative count is
// treated as an empty sheet.
int32_t sheet_size(const TeamSheet& sheet) { return std::clamp(sheet.count, 0, TeamSheet::kCapacity); }

// The first occurrence of `from` among the players and every one among the roles becomes `to`.
void replace_player(TeamSheet& sheet, int32_t from, int32_t to) {
    const int32_t n = sheet_size(sheet);
    for (int32_t i = 0; i < n; ++i)
        if (sheet.players[i] == from) {
            sheet.players[i] = to;
            break;
        }
    // No early exit here, unlike the players above, because one player can hold several roles.
    for (int32_t& r : sheet.role_players)
        if (r == from) r = to;
}

}  // namespace

// Ids that are neither built in nor a known custom player's stay as they are; import_player_ids,
// in contrast, removes such ids.
void remap_custom_player_ids(const PlayerTables& players, TeamSheet& sheet) {
    const int32_t n = sheet_size(sheet);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = sheet.players[i];
        if (players.is_builtin(id)) continue;
        if (const PlayerCardRecord* p = players.find_custom(id)) replace_player(sheet, id, p->link.document_id);
    }
}

void remap_custom_player_ids(MatchRecord& record, const PlayerTables& players) {
    remap_custom_player_ids(players, record.side1.sheet);
    remap_custom_player_ids(players, record.side2.sheet);
}

void import_player_ids(const PlayerTables& players, TeamSheet& sheet, TeamService* service) {
    // Runs from the end because a removal shifts later entries down into slot i. Those were
    // already handled, whereas a forward loop would skip the one that moved in.
    for (int32_t i = sheet_size(sheet) - 1; i >= 0; --i) {
        const int32_t id = sheet.players[i];
        if (const PlayerCardRecord* p = players.find_by_document(id)) {
            replace_player(sheet, id, p->local_player_id);
        } else if (!players.is_builtin(id)) {
            // Closes the gap and clears the freed last slot: players 4, 9, 6 with 9 removed become
            // 4, 6, 0 and the count drops from 3 to 2.
            const int32_t n = sheet_size(sheet);
            for (int32_t k = i; k + 1 < n; ++k) sheet.players[k] = sheet.players[k + 1];
            sheet.players[n - 1] = 0;
            sheet.count = n - 1;
        }
    }
    // The count is taken again because removals may have lowered it. Clearing roles here makes
    // them consistent with the players even when no service is given.
    const int32_t n = sheet_size(sheet);
    for (int32_t& r : sheet.role_players)
        if (std::find(sheet.players, sheet.players + n, r) == sheet.players + n) r = 0;
    if (service) service->check_sheet(sheet);
}

void import_player_ids(MatchRecord& record, const PlayerTables& players, TeamService* service) {
    import_player_ids(players, record.side1.sheet, service);
    import_player_ids(players, record.side2.sheet, service);
}

void check_block_name(MatchRecord& record, const GraphTable& graphs) {
    BufferSetHeader& scene = record.setup.scene;
    if (!is_graph_scene(scene) || scene.graph_id == -1) return;
    const GraphSlot* slot = graphs.find(scene.graph_id);
    scene.graph_id = (slot && slot->link.in_force()) ? slot->link.document_id : -1;
}

namespace {
void put_ref(HeapIntHashMap& map, int32_t key, int32_t value) {
    // The map's empty marker cannot serve as a key, so such a reference is dropped.
    if (key == map.fields.empty_key) return;
    bool found = false;
    const int32_t s = map.find_or_insert(&key, &found);
    if (s < 0) return;
    // Key and value are written together, which serves a new slot and an existing one alike.
    const int32_t entry[2] = {key, value};
    std::memcpy(map.slot(s), entry, sizeof entry);
}
}  // namespace

// Entries are keyed by the local team id, so this has to run before resolve_side_teams_in_array
// replaces those ids in the same record.
void collect_team_refs(const MatchRecord& record, const TeamSource& tables, TeamService& service, HeapIntHashMap& map,
                       bool option) {
    for (const MatchSide* s : {&record.side1, &record.side2}) {
        if (s->team_id == 0) continue;
        const TeamRecord* team = service.find_team_for_link(tables, s->team_id, option ? 1 : 0);
        // Team 12 with a link in force to document 900 gives {12, 900}; without such a link, or if
        // no team is found, it gives {12, -1}.
        put_ref(map, s->team_id, (team && team->link.in_force()) ? team->link.document_id : -1);
    }
}

// Likewise keyed by the library's graph id, so it belongs before check_block_name, which
// overwrites that id.
void collect_block_refs(const MatchRecord& record, const GraphTable& graphs, HeapIntHashMap& map) {
    const BufferSetHeader& scene = record.setup.scene;
    if (!is_graph_scene(scene) || scene.graph_id == -1) return;
    const GraphSlot* slot = graphs.find(scene.graph_id);
    put_ref(map, scene.graph_id, (slot && slot->link.in_force()) ? slot->link.document_id : -1);
}

void import_scene_graph_id(MatchRecord& record, const GraphTable& graphs) {
    BufferSetHeader& scene = record.setup.scene;
    if (!is_graph_scene(scene) || scene.graph_id == -1) return;
    const GraphSlot* slot = graphs.library ? graphs.library->find_slot_by_document(scene.graph_id) : nullptr;
    scene.graph_id = slot ? slot->id : -1;
}

// A side ends with its team's document id, with its own id if that is a built-in team, or with -1
// if neither applies. A side without a team keeps 0, distinct from -1.
void resolve_side_teams_in_array(MatchRecord& record, const TeamSource& tables) {
    for (MatchSide* s : {&record.side1, &record.side2}) {
        if (s->team_id != 0) {
            const TeamRecord* team = tables.find(s->team_id);
            if (team && team->link.in_force() && team->link.document_id != -1) {
                // The range is tested first, so find_builtin is called only with ids inside the
                // indexed span.
                s->team_id = team->link.document_id;
            } else if (!(s->team_id >= 0 && s->team_id < TeamSource::kIndexedIds && tables.find_builtin(s->team_id))) {
                s->team_id = -1;
            }
        }
        // The second id is local, so it is dropped for both sides; import_team_ids derives it
        // again from the team found.
        s->second_team_id = 0;
    }
}

// Undoes resolve_side_teams_in_array: a document id becomes the id0 of the first custom team
// linked to it, a built-in id stays, and -1 or an unknown id becomes 0.
void import_team_ids(MatchRecord& record, const TeamSource& tables) {
    for (MatchSide* s : {&record.side1, &record.side2}) {
        if (s->team_id == 0) continue;
        if (s->team_id == -1) {
            s->team_id = 0;
        } else {
            const TeamRecord* linked = nullptr;
            for (int32_t i = 0; tables.custom && i < tables.custom_count && !linked; ++i)
                if (tables.custom[i].link.in_force() && tables.custom[i].link.document_id == s->team_id)
                    linked = &tables.custom[i];
            if (linked) {
                s->team_id = linked->id0;
            } else if (!tables.find_builtin(s->team_id)) {
                s->team_id = 0;
            }
        }
        // The second id falls back to the first: id0 40 with id1 0 gives 40, with id1 41 it gives
        // 41. If no team is found the field is left as it was.
        if (const TeamRecord* team = tables.find(s->team_id)) s->second_team_id = team->id1 != 0 ? team->id1 : team->id0;
    }
}
