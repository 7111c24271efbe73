// The match set-up from a record: sides resolved through the team service, the graph scene's
// setup graph encoded into the state, results stored back, and the team id conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "game/bindings/graph_slot.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/records/graphs/graph_library.h"
#include "game/records/graphs/setup_graph.h"
#include "game/records/setup/match_setup.h"
#include "platform/text/text_table.h"
#include "script/binding/keyed_curve_table.h"
#include "tests/game/records/setup/team_fixture.h"

namespace {

// Common ground for the set-up tests: the record is the input, the state is the output, and
// context() joins the team world, graphs and scene that the set-up reads. Tests change these
// members first and ask for a context afterwards.
struct Setup : ::testing::Test {
    TeamWorld world;
    std::unique_ptr<MatchRecord> record = std::make_unique<MatchRecord>();
    std::unique_ptr<MatchState> state = std::make_unique<MatchState>();
    std::vector<GraphSlot> builtin_graphs;
    GraphLibrary library;
    // The vector scene's user graphics: one published (document id 0x400321), one not.
    std::unique_ptr<VectorScene> scene = std::make_unique<VectorScene>();
    int32_t published = 0, unpublished = 0;

    void SetUp() override {
        world.add_range(10, 1000, 14);
        world.add_range(20, 2000, 14);
        // Teams 71 and 70 are named by neither side; they are there as fallbacks, 70 for side 2. A
        // test takes that one away to make a side fail.
        world.add_range(71, 7100, 12);
        world.add_range(70, 7000, 12);
        record->side1.team_id = 10;
        record->side2.team_id = 20;
        builtin_graphs.resize(3);
        for (GraphSlot& g : builtin_graphs) g.construct();
        published = scene->store_a.add("shown");
        unpublished = scene->store_a.add("private");
        GraphicHeader& h = scene->store_a.find_by_id(published)->header;
        h.linked = 1, h.ref_a = 3, h.ref_b = 4, h.document_id = 0x400321;
        // Layers 0 to 3 of graph 2 carry one id of each kind: a published graphic, a built-in one,
        // an unpublished one and one that is not in the scene.
        builtin_graphs[2].graph->set_layer_ref_id(0, static_cast<uint32_t>(published));
        builtin_graphs[2].graph->set_layer_ref_id(1, 7);
        builtin_graphs[2].graph->set_layer_ref_id(2, static_cast<uint32_t>(unpublished));
        builtin_graphs[2].graph->set_layer_ref_id(3, 3000);  // a user id the scene lacks
    }
    void TearDown() override {
        // Goes over the whole vector, so slots that a test adds by resizing must be constructed
        // too before the test ends.
        for (GraphSlot& g : builtin_graphs) g.release_graph();
    }
    // The context borrows pointers, among them the vector's data(). Resizing builtin_graphs
    // afterwards leaves it with a stale address and count, so a test that resizes must do so
    // first.
    SaveContext context() {
        SaveContext c = world.context();
        c.graphs.builtin = builtin_graphs.data();
        c.graphs.builtin_count = static_cast<int32_t>(builtin_graphs.size());
        c.graphs.library = &library;
        c.graphics = scene.get();
        return c;
    }
    // The set-up looks at a graph only when the scene has this built-in name; another name such as
    // "stadium" has its header copied as it is. The "lights" text shows later whether the header
    // was kept or replaced by the default.
    void graph_scene(int32_t graph_id) {
        std::strcpy(record->setup.scene.scene_name, builtin_name_text(kGraphSceneName));
        std::strcpy(record->setup.scene.text_b, "lights");
        record->setup.scene.graph_id = graph_id;
    }
    bool graph_id_in_state(int32_t id) const {
        int32_t key = id;
        // find() gives the capacity for a missing key, so a smaller index means the id is present.
        return state->buffer_set.graphic_ids.find(key) < state->buffer_set.graphic_ids.capacity();
    }
    // The value the state took for a graphic id (its document id or -1); -2 when not taken.
    int32_t state_value_of(int32_t id) const {
        const IdMap7088& ids = state->buffer_set.graphic_ids;
        const int32_t s = ids.find(id);
        // A slot holds two 32-bit values, the key first and the value second, hence index 1.
        return s < ids.capacity() ? reinterpret_cast<const int32_t*>(ids.slot(s))[1] : -2;
    }
};

TEST_F(Setup, BothSidesLoadAndTheRecordsSetupIsCopied) {
    record->setup.config.rules.overs_per_day = 33;
    record->setup.texts.count = 1;
    int32_t key = 900;
    bool found = false;
    // find_or_insert only gives the slot's index here; the 8-byte pair of key 900 and value 4 is
    // then written into that slot by hand.
    const int32_t s = record->setup.ids.find_or_insert(&key, &found);
    int32_t entry[2] = {900, 4};
    std::memcpy(record->setup.ids.slot(s), entry, 8);
    std::strcpy(record->setup.scene.scene_name, "stadium");
    // Too large for 32 bits, so a copy that narrowed the field would show.
    record->setup.scene.value64 = 1234567890123;
    // A known pattern in the area: byte 63 must still be 0xAB after a set-up that encodes no
    // graph.
    std::memset(state->buffer_set.graph_area, 0xAB, 64);

    ASSERT_TRUE(setup_match_state(*record, *state, context()));
    EXPECT_EQ(state->side_blocks[0].team.team_id, 10);
    EXPECT_EQ(state->side_blocks[1].team.team_id, 20);
    EXPECT_EQ(state->side_blocks[1].team.sheet.players[0], 2000);
    ASSERT_NE(state->find_in_side_blocks(2005), nullptr) << "the loaded player records reach the state";
    EXPECT_EQ(state->find_in_side_blocks(2005)->local_player_id, 2005);
    // Compares addresses: the lookup gives the side's own record, not a copy of it.
    EXPECT_EQ(state->find_in_side_blocks(1000), state->side_blocks[0].team.find_player_record(1000));
    EXPECT_EQ(state->find_in_side_blocks(5), nullptr);
    EXPECT_EQ(state->config.rules.overs_per_day, 33);
    EXPECT_EQ(state->buffer_block.texts.count, 1);
    EXPECT_LT(state->buffer_block.ids.find(key), state->buffer_block.ids.capacity());
    EXPECT_STREQ(state->buffer_set.header.scene_name, "stadium") << "not the graph scene: header as copied";
    EXPECT_EQ(state->buffer_set.header.value64, 1234567890123);
    EXPECT_EQ(state->buffer_set.graph_length, 0u);
    EXPECT_EQ(state->buffer_set.graph_area[63], 0xAB) << "the graph area is untouched";
}

TEST_F(Setup, GraphSceneEncodesTheChosenGraphAndTakesItsGraphics) {
    graph_scene(2);
    ASSERT_TRUE(setup_match_state(*record, *state, context()));
    const SetupGraph& g = *builtin_graphs[2].graph;
    std::vector<uint8_t> expected(g.encoded_size());
    // The expected bytes come from the same graph's encoder at offset 0, and its return value must
    // match encoded_size() before the state's area is compared with them.
    ASSERT_EQ(g.encode_be(expected.data(), 0), expected.size());
    ASSERT_EQ(state->buffer_set.graph_length, expected.size());
    EXPECT_EQ(std::memcmp(state->buffer_set.graph_area, expected.data(), expected.size()), 0);
    // Each id with the document id of its scene graphic; built-in and unpublished ids with -1; a
    // user id without a graphic in the scene is not taken.
    EXPECT_EQ(state_value_of(published), 0x400321);
    EXPECT_EQ(state_value_of(7), -1);
    EXPECT_EQ(state_value_of(unpublished), -1);
    EXPECT_EQ(state_value_of(3000), -2);
    // Four layers name an id, and 3000 is passed over, which leaves three.
    EXPECT_EQ(state->buffer_set.taken, 3);
    EXPECT_STREQ(state->buffer_set.header.text_b, "lights");
    EXPECT_EQ(state->buffer_set.header.graph_id, 2);
}

TEST_F(Setup, GraphsAreFoundByIdAmongBuiltinsThenTheLibrary) {
    GraphSlot extra;
    extra.construct();
    extra.graph->set_layer_ref_id(0, 222);
    // The library holds its own copy: extra is released on the next line, yet the lookup by 1024
    // further down still finds graphic id 222.
    const int32_t library_id = library.add_copy(extra);
    extra.release_graph();
    // Library ids begin at 1024, above the built-in indexes, so an id alone tells where to look.
    ASSERT_EQ(library_id, 1024);
    builtin_graphs.resize(1023);
    // Starts at 3 because SetUp has already constructed slots 0 to 2, and constructing them again
    // would overwrite the graphs they hold.
    for (size_t i = 3; i < builtin_graphs.size(); ++i) builtin_graphs[i].construct();
    // Taken after the resize, so that it sees the vector's new storage and all 1,023 slots.
    const SaveContext c = context();
    EXPECT_EQ(c.graphs.find(1022), &builtin_graphs[1022]);
    EXPECT_EQ(c.graphs.find(1023), nullptr) << "1,023 with 1,023 built-ins finds nothing";
    EXPECT_EQ(c.graphs.find(-1), nullptr);
    ASSERT_NE(c.graphs.find(1024), nullptr);
    EXPECT_EQ(c.graphs.find(1024)->graph->graphic_ref(0).id, 222u);

    graph_scene(1024);
    ASSERT_TRUE(setup_match_state(*record, *state, c));
    EXPECT_TRUE(graph_id_in_state(222));
}

TEST_F(Setup, MissingGraphGivesTheDefaultScene) {
    // One id below the range, one between the three built-ins and the library, and one in the
    // library's range that it does not hold.
    for (int32_t id : {-1, 1023, 5000}) {
        graph_scene(id);
        // A new state for each id, so that the defaults left by one pass cannot satisfy the next.
        state = std::make_unique<MatchState>();
        ASSERT_TRUE(setup_match_state(*record, *state, context()));
        EXPECT_STREQ(state->buffer_set.header.scene_name, builtin_name_text(0)) << id;
        EXPECT_STREQ(state->buffer_set.header.text_b, builtin_second_text(0)) << id;
        EXPECT_EQ(state->buffer_set.header.graph_id, -1) << id;
        EXPECT_EQ(state->buffer_set.graph_length, 0u) << id;
    }
}

TEST_F(Setup, ASideWithoutAnyTeamFailsTheSetup) {
    // Takes the fallback team out of the index. With team id 0 and an empty sheet, side 2 then has
    // nothing left to resolve to.
    world.index[70] = -1;
    record->side2.team_id = 0;
    EXPECT_FALSE(setup_match_state(*record, *state, context()));
    EXPECT_EQ(state->side_blocks[1].team.team_id, 0);
    EXPECT_EQ(state->side_blocks[1].team.sheet.count, 0);
    EXPECT_EQ(state->side_blocks[0].team.team_id, 10) << "the side that resolved is kept";
}

TEST_F(Setup, ResultsAreStoredBack) {
    ASSERT_TRUE(setup_match_state(*record, *state, context()));
    state->side_blocks[0].team.sheet.players[0] = 4444;
    // Set in the state but expected to be 0 in the record: this flag does not travel back with the
    // rest of the sheet.
    state->side_blocks[0].team.sheet.flag_b = 1;
    state->side_blocks[1].team.second_team_id = 21;
    state->config.switch_19 = 1;
    state->config.rules.days = 5;
    std::strcpy(state->buffer_set.header.scene_name, "night");
    // Written to the record after the set-up, so the value 3 survives only if storing the results
    // leaves this field out.
    record->side1.entry_choice = 3;
    PackedDate date{};
    date.year = 2031;
    date.month = 7;
    store_match_results(*record, *state, date, nullptr);
    EXPECT_EQ(record->side1.sheet.players[0], 4444);
    EXPECT_EQ(record->side1.sheet.flag_b, 0);
    EXPECT_EQ(record->side1.entry_choice, 3) << "the choice is not changed";
    EXPECT_EQ(record->side2.second_team_id, 21);
    EXPECT_EQ(record->setup.config.rules.days, 5);
    EXPECT_STREQ(record->setup.scene.scene_name, "night");
    EXPECT_EQ(record->record_flag, 1);
    EXPECT_EQ(record->date.year, 2031);
    EXPECT_EQ(record->date.month, 7);
}

// The live match parts a start fills, zeroed and constructed as a session holds them.
struct LiveMatch {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // the next 16: 100 bytes would become 112.
    MatchStats* stats = static_cast<MatchStats*>(std::aligned_alloc(16, (sizeof(MatchStats) + 15) / 16 * 16));
    MatchProgress* progress = static_cast<MatchProgress*>(std::calloc(1, sizeof(MatchProgress)));
    KeyedCurveTable curves;
    // The statistics memory is raw, so it is zeroed before construct() runs; the progress block is
    // already zero from calloc.
    LiveMatch() {
        std::memset(static_cast<void*>(stats), 0, sizeof(MatchStats));
        stats->construct();
        MatchProgress::construct(progress);
    }
    // std::free runs no destructors, so clear() and reset() must come first to let go of what the
    // two objects hold.
    ~LiveMatch() {
        MatchProgress::clear(progress);
        std::free(progress);
        stats->reset();
        std::free(stats);
    }
};

TEST_F(Setup, StartingAMatchFillsTheLiveRecordStatisticsAndName) {
    LiveMatch live;
    std::strcpy(record->name, "Cup final");
    record->date = {2040, 3, 9, 14, 30};
    // One innings for each of two sides makes two innings in the match, which is why blocks 0 and
    // 1 are filled below and block 2 stays zero.
    record->setup.config.rules.innings_per_side = 1;
    record->setup.config.rules.overs_per_day = 50;
    ASSERT_TRUE(start_match(*record, *state, *live.progress, *live.stats, context(), live.curves));
    EXPECT_STREQ(state->text32, "Cup final");
    EXPECT_EQ(live.progress->date.year, 2040);
    EXPECT_EQ(live.progress->date.day, 9);
    EXPECT_EQ(live.progress->date.minute, 30);
    EXPECT_EQ(live.progress->setup_flag, 1) << "the live record was rebuilt from the record";
    EXPECT_EQ(live.stats->sides_initialised, 1);
    ASSERT_EQ(live.stats->figures_a.players.count, 12);
    EXPECT_EQ(live.stats->figures_a.players.entries[0], 1000);
    EXPECT_EQ(live.stats->figures_b.players.entries[11], 2011);
    // A later start with the same statistics leaves its side statistics alone.
    live.stats->figures_a.players.entries[0] = 7;
    ASSERT_TRUE(start_match(*record, *state, *live.progress, *live.stats, context(), live.curves));
    EXPECT_EQ(live.stats->figures_a.players.entries[0], 7);
    // Twice the innings per side: the first two innings blocks take both line-ups, not the others.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(live.stats->innings[i].lineups.blocks[0][0], 1000) << i;
        EXPECT_EQ(live.stats->innings[i].lineups.blocks[1][11], 2011) << i;
    }
    EXPECT_EQ(live.stats->innings[2].lineups.blocks[0][0], 0);
    EXPECT_EQ(live.progress->day_counter, 0) << "no whole day played";
    EXPECT_EQ(live.progress->day_flags[0], 0);
}

// The side set-up has to succeed before start_match touches the live parts. Here it fails, so the
// year 2050 never reaches the progress and the statistics stay uninitialised.
TEST_F(Setup, AStartWhoseSetUpFailsStartsNothing) {
    LiveMatch live;
    world.index[70] = -1;
    record->side2.team_id = 0;
    record->date.year = 2050;
    EXPECT_FALSE(start_match(*record, *state, *live.progress, *live.stats, context(), live.curves));
    EXPECT_EQ(live.stats->sides_initialised, 0);
    EXPECT_NE(live.progress->date.year, 2050);
    EXPECT_EQ(live.progress->setup_flag, 0);
}

TEST(MatchStart, DaysPlayedAreTheInningsOversOverTheDailyOvers) {
    // Memory from calloc must go back through free, so the deleter is named. Only the overs of the
    // innings are filled in; the rest stays zero.
    std::unique_ptr<MatchStats, decltype(&std::free)> stats(static_cast<MatchStats*>(std::calloc(1, sizeof(MatchStats))),
                                                            &std::free);
    // Overs of all four innings are added and divided, rounding down: 50 + 40 = 90 over 90 gives
    // 1, 50 + 39 = 89 gives 0, and 90 + 90 + 90 + 5 = 275 gives 3. A daily figure of 0 must be
    // caught before the division.
    struct Case {
        uint16_t overs[4];
        uint8_t per_day;
        int32_t days;
    } cases[] = {
        {{50, 40, 0, 0}, 90, 1},  {{50, 39, 0, 0}, 90, 0}, {{90, 90, 90, 5}, 90, 3},
        {{200, 0, 0, 0}, 0, 0},  // a day of no overs counts no day
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) stats->innings[i].overs = c.overs[i];
        MatchRules rules{};
        rules.overs_per_day = c.per_day;
        EXPECT_EQ(days_already_played(*stats, rules), c.days) << c.overs[0] << "+" << c.overs[1] << " / " << int(c.per_day);
    }
}

TEST(MatchStart, InningsBlocksTakeBothLineUpsUpToFour) {
    // Five zeroed blocks, one more than may be filled, so that a write past the fourth shows up
    // inside the array.
    auto blocks = std::unique_ptr<InningsStats[]>(new InningsStats[5]{});
    TeamSheet a, b;
    TeamWorld::set_sheet(a, {1, 2, 3});
    TeamWorld::set_sheet(b, {7, 8});
    // Asks for nine blocks and gets four.
    InningsStats::assign_lists(blocks.get(), a, b, 9);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(blocks[i].lineups.blocks[0][2], 3) << i;
        EXPECT_EQ(blocks[i].lineups.blocks[1][1], 8) << i;
    }
    EXPECT_EQ(blocks[4].lineups.blocks[0][0], 0) << "at most four blocks";
    // A negative count fills nothing. The pointer is at the fifth block, the first one that would
    // be written.
    InningsStats::assign_lists(blocks.get() + 4, a, b, -1);
    EXPECT_EQ(blocks[4].lineups.blocks[0][0], 0);
}

// Built-in players 1 to 99 and 5,000; custom players by local id with their published ids.
struct PlayerWorld {
    std::vector<int16_t> index = std::vector<int16_t>(PlayerTables::kIndexedIds, -1);
    std::vector<PlayerCardRecord> custom;
    PlayerWorld() {
        for (int i = 1; i < 100; ++i) index[i] = static_cast<int16_t>(i);
        // Id 5000 takes position 100, right after id 99, so an id and its position need not be
        // equal. Entries left at -1 are not built-in players.
        index[5000] = 100;
    }
    // Adding can move the vector's storage, so tables() has to be called again after the last add.
    void add(int32_t local_id, int32_t document_id) {
        custom.emplace_back();
        custom.back().init();
        custom.back().local_player_id = local_id;
        custom.back().link.document_id = document_id;
    }
    // Lends pointers into this object and must not outlive it. With no custom players the flag is
    // false and the pointer null.
    PlayerTables tables() const {
        return {index.data(), !custom.empty(), custom.empty() ? nullptr : custom.data(), static_cast<int32_t>(custom.size())};
    }
};

// The array type fixes the roles at four, the number that roles_of() reads back.
void set_sheet(TeamSheet& s, std::initializer_list<int32_t> ids, std::array<int32_t, 4> roles) {
    TeamWorld::set_sheet(s, ids);
    std::copy(roles.begin(), roles.end(), s.role_players);
}
std::vector<int32_t> players_of(const TeamSheet& s) { return {s.players, s.players + s.count}; }
std::vector<int32_t> roles_of(const TeamSheet& s) { return {s.role_players, s.role_players + 4}; }

TEST(PlayerIds, CustomPlayersBecomeTheirPublishedIdsAndBuiltinsStay) {
    PlayerWorld w;
    w.add(12000, 777);
    w.add(12001, -1);  // never published: its link still gives the id
    TeamSheet s;
    // 5 and 5000 are built-in, 12000 and 12001 are custom, and 13000 is neither. The empty role 0
    // must stay 0.
    set_sheet(s, {5, 12000, 13000, 12001, 5000}, {12000, 5, 0, 12000});
    remap_custom_player_ids(w.tables(), s);
    EXPECT_EQ(players_of(s), (std::vector<int32_t>{5, 777, 13000, -1, 5000})) << "an unknown id stays";
    EXPECT_EQ(roles_of(s), (std::vector<int32_t>{777, 5, 0, 777}));
}

TEST(PlayerIds, ImportMapsPublishedIdsBackAndRemovesTheRest) {
    PlayerWorld w;
    w.add(12000, 777);
    w.add(14000, -1);  // unpublished: -1 in a sheet must not become his id
    TeamSheet s;
    // Only three entries survive, in their old order: 5 and 5000 are built-in and 777 becomes
    // 12000. The 0 and -1 are no players, and 10000 and 150 match neither a built-in nor a
    // published id.
    set_sheet(s, {5, 777, 0, 10000, -1, 150, 5000}, {777, 10000, 5, 0});
    FakeTeamService service;
    import_player_ids(w.tables(), s, &service);
    EXPECT_EQ(players_of(s), (std::vector<int32_t>{5, 12000, 5000}));
    EXPECT_EQ(roles_of(s), (std::vector<int32_t>{12000, 0, 5, 0})) << "a role naming a removed player is cleared";
    EXPECT_EQ(service.sheet_checks, 1);

    // Without custom players a published id is just an unknown one.
    PlayerWorld none;
    set_sheet(s, {777, 7}, {777, 7, 0, 0});
    // A null service is accepted; the ids are still mapped and the unknown ones removed without
    // the sheet check.
    import_player_ids(none.tables(), s, nullptr);
    EXPECT_EQ(players_of(s), (std::vector<int32_t>{7}));
    EXPECT_EQ(roles_of(s), (std::vector<int32_t>{0, 7, 0, 0}));
}

TEST_F(Setup, PlayerIdsOfBothSheetsGoOutAndComeBack) {
    PlayerWorld w;
    w.add(12000, 777);
    set_sheet(record->side1.sheet, {12000, 3}, {12000, 0, 0, 0});
    set_sheet(record->side2.sheet, {4, 12000}, {0, 12000, 0, 0});
    remap_custom_player_ids(*record, w.tables());
    EXPECT_EQ(players_of(record->side1.sheet), (std::vector<int32_t>{777, 3}));
    EXPECT_EQ(players_of(record->side2.sheet), (std::vector<int32_t>{4, 777}));
    import_player_ids(*record, w.tables(), &world.service);
    EXPECT_EQ(players_of(record->side1.sheet), (std::vector<int32_t>{12000, 3}));
    EXPECT_EQ(roles_of(record->side2.sheet), (std::vector<int32_t>{0, 12000, 0, 0}));
    // One check for each side's sheet.
    EXPECT_EQ(world.service.sheet_checks, 2);
}

TEST_F(Setup, CopiesAreUnlinkedAndRenamedWithinTheirField) {
    // The text is 30 characters long, so only one added character fits before the terminator in
    // the 32-byte field.
    std::strcpy(record->name, "A long match name of 31 chars!");
    record->link.linked = 1;
    record->link.document_id = 5;
    // All bits are on beforehand, so the 2 expected below shows that the others are cleared.
    record->flags = 0xFF;
    unlink_as_copy(*record);
    EXPECT_EQ(record->link.linked, 0);
    EXPECT_EQ(record->link.document_id, -1);
    EXPECT_EQ(record->link.b2, 5);
    EXPECT_EQ(record->flags, 2);
    EXPECT_EQ(std::strlen(record->name), 31u) << "cut to 31 characters";
    EXPECT_EQ(std::strncmp(record->name, "A long match name of 31 chars!", 30), 0);
    EXPECT_EQ(record->name[31], 0);

    // The prefixed id: first character, '-', then the keyed text cut to fit.
    NameHandle** cached = text_lookup(NameArg(kPrefixedIdTextKey));
    // The lookup gives a pointer to a cached handle, so both levels are checked before the text is
    // read.
    ASSERT_TRUE(cached && *cached);
    const std::string keyed = (*cached)->c_str();
    // The buffer must have room for 32 bytes: up to 31 characters are written, then the
    // terminator.
    char id[32] = "Alpha";
    make_prefixed_id32(id);
    EXPECT_EQ(std::string(id), ("A-" + keyed).substr(0, 31));
    EXPECT_EQ(id[31], 0);
}

TEST_F(Setup, SceneGraphIdsBecomeDocumentIdsAndComeBack) {
    GraphSlot shared;
    shared.construct();
    const int32_t id = library.add_copy(shared);
    shared.release_graph();
    // The link is set on the library's own slot, since shared was only the source of the copy and
    // is already released.
    GraphSlot* slot = library.find_slot(id);
    ASSERT_NE(slot, nullptr);
    slot->link.linked = 1;
    slot->link.ref_a = slot->link.ref_b = 2;
    slot->link.document_id = 7001;
    const SaveContext c = context();
    struct Case {
        int32_t graph_id, exported;
    };
    // Only the linked library graph has a document id to give. A built-in graph, an id the library
    // lacks and -1 all go out as -1.
    for (const Case& k : std::vector<Case>{{id, 7001}, {2, -1}, {4000, -1}, {-1, -1}}) {
        graph_scene(k.graph_id);
        // Rewrites the record's graph id in place, which is why every pass sets the scene again
        // first.
        check_block_name(*record, c.graphs);
        EXPECT_EQ(record->setup.scene.graph_id, k.exported) << k.graph_id;
    }
    graph_scene(7001);
    import_scene_graph_id(*record, c.graphs);
    EXPECT_EQ(record->setup.scene.graph_id, id);
    // No slot is linked to document 7002, so the import clears the id to -1 instead of keeping a
    // foreign one.
    graph_scene(7002);
    import_scene_graph_id(*record, c.graphs);
    EXPECT_EQ(record->setup.scene.graph_id, -1);
    HeapIntHashMap refs;
    refs.init(-1, -1, 8);
    refs.reserve(4);
    graph_scene(id);
    collect_block_refs(*record, c.graphs, refs);
    graph_scene(2);
    // Collecting adds to what the map already holds, so the two calls together leave two entries.
    collect_block_refs(*record, c.graphs, refs);
    ASSERT_EQ(refs.count(), 2);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(refs.slot(refs.find(id)))[1], 7001);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(refs.slot(refs.find(2)))[1], -1) << "a built-in slot without a link";
    refs.release();
    // Another scene is left alone.
    std::strcpy(record->setup.scene.scene_name, "stadium");
    // The same library id that became 7001 above must now stay, because the scene name decides
    // whether the field is treated as a graph id.
    record->setup.scene.graph_id = id;
    check_block_name(*record, c.graphs);
    EXPECT_EQ(record->setup.scene.graph_id, id);
}

TEST_F(Setup, TeamIdsBecomeDocumentIdsAndComeBack) {
    world.add_range(12, 1200, 12);
    TeamRecord& linked = world.add_range(600, 6000, 12, true);
    linked.id1 = 601;
    linked.link.linked = 1;
    linked.link.ref_a = linked.link.ref_b = 3;
    linked.link.document_id = 88001;
    // Taken after the last team has been added, so the lent tables cover all of them.
    const TeamSource tables = world.context().teams;

    struct Case {
        int32_t team_id, exported;
    };
    // A custom team goes out as its document id, 600 as 88001. Built-in teams 12 and 10 keep their
    // ids, the unknown 5000 becomes -1, and 0 stays as no team.
    for (const Case& c : std::vector<Case>{{600, 88001}, {12, 12}, {10, 10}, {5000, -1}, {0, 0}}) {
        record->side1.team_id = c.team_id;
        // Set before every case, to show that the second id is cleared whatever the first one
        // turns into.
        record->side1.second_team_id = 7;
        resolve_side_teams_in_array(*record, tables);
        EXPECT_EQ(record->side1.team_id, c.exported) << c.team_id;
        EXPECT_EQ(record->side1.second_team_id, 0) << c.team_id;
    }
    HeapIntHashMap refs;
    refs.init(-1, -1, 8);
    refs.reserve(4);
    record->side1.team_id = 600;
    record->side2.team_id = 10;
    collect_team_refs(*record, tables, world.service, refs, false);
    record->side2.team_id = 0;  // a side without a team adds nothing
    // Team 600 is collected a second time here, yet the count stays at two: a key already in the
    // map is not added again.
    collect_team_refs(*record, tables, world.service, refs, false);
    ASSERT_EQ(refs.count(), 2);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(refs.slot(refs.find(600)))[1], 88001);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(refs.slot(refs.find(10)))[1], -1);
    refs.release();
    struct Import {
        int32_t team_id, imported, second;
    };
    // A match sets both ids from the team record: 88001 gives 600 and its second id 601. Without a
    // match, as for -1 and 4321, the team id becomes 0 and the second id keeps its earlier 5.
    for (const Import& c : std::vector<Import>{{88001, 600, 601}, {-1, 0, 5}, {10, 10, 10}, {4321, 0, 5}}) {
        record->side2.team_id = c.team_id;
        record->side2.second_team_id = 5;
        import_team_ids(*record, tables);
        EXPECT_EQ(record->side2.team_id, c.imported) << c.team_id;
        EXPECT_EQ(record->side2.second_team_id, c.second) << c.team_id;
    }
}

}  // namespace
