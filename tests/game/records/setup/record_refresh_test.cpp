// The match record book's refresh against a save context: short sides take their team's default
// line-up for the record's format, the state is set up with the teams loaded, bowling orders that
// start like the batting order come from the fielding side, and a graph-scene record gives the
// state its setup graph's graphic ids; the book's script method.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/bindings/graph_slot.h"
#include "game/records/match_record_book.h"
#include "game/records/setup/match_setup.h"
#include "script/binding/builtin_names.h"
#include "tests/game/records/setup/team_fixture.h"
#include "tests/support/script_fixture.h"
#include "vector/scene/vector_scene.h"

extern LuaBoundClass g_match_record_book_class;
extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_save_context_class;

namespace {

struct BookHolder {
    MatchRecordBook* book;
    BookHolder() : book(static_cast<MatchRecordBook*>(::operator new(sizeof(MatchRecordBook)))) {
        MatchRecordBook::construct(book);
    }
    ~BookHolder() {
        MatchRecordBook::destruct(book);
        ::operator delete(book);
    }
};

// Team 20: three line-ups of eleven (9000, 9100, 9200 up) and per-format indices that clamp;
// team 30: no line-up (nor a team the set-up can load); team 40: fourteen players and one
// line-up; team 77, a custom team also known by its second id 21.
struct RefreshWorld {
    TeamWorld world;
    RefreshWorld() {
        TeamRecord& a = world.add(20, {});
        a.sheets.count = 3;
        for (int32_t k = 0; k < 3; ++k) {
            TeamSheet& s = a.sheets.entries[k];
            s.init();
            for (int32_t p = 0; p < 11; ++p) {
                s.players[s.count++] = 9000 + k * 100 + p;
                a.squad.entries[a.squad.count++] = 9000 + k * 100 + p;
            }
            s.flag_b = 1;
        }
        const int8_t formats[4] = {5, -3, 1, 0};
        std::memcpy(a.format_sheet, formats, sizeof formats);
        TeamRecord& b = world.add(30, {3000, 3001, 3002});
        b.sheets.count = 0;
        world.add_range(40, 4000, 14);
        TeamRecord& c = world.add(77, {}, true, 21);
        c.sheets.count = 2;
        for (int32_t k = 0; k < 2; ++k) {
            TeamSheet& s = c.sheets.entries[k];
            s.init();
            for (int32_t p = 0; p < 11; ++p) {
                s.players[s.count++] = 7700 + k * 100 + p;
                c.squad.entries[c.squad.count++] = 7700 + k * 100 + p;
            }
        }
        c.format_sheet[0] = 1;
    }
};

std::unique_ptr<MatchRecord> record_of(int32_t team1, int32_t team2, int32_t players) {
    auto r = std::make_unique<MatchRecord>();
    r->side1.team_id = team1;
    r->side2.team_id = team2;
    for (MatchSide* s : {&r->side1, &r->side2}) {
        s->sheet.count = players;
        for (int32_t k = 0; k < players; ++k) s->sheet.players[k] = s->team_id * 100 + k;
    }
    return r;
}

TEST(RecordRefresh, ShortSidesTakeTheDefaultLineUpAndTheStateHoldsTheTeamsPlayers) {
    RefreshWorld w;
    const SaveContext context = w.world.context();
    BookHolder h;
    struct Case {
        int32_t team;
        uint8_t format;
        int32_t players;
        int32_t first_after;  // the side's first player after the refresh
    };
    const Case cases[] = {
        {20, 0, 11, 9200},  // format 0's index 5 clamps to the last line-up
        {20, 1, 11, 9000},  // format 1's index -3 clamps to the first
        {20, 2, 11, 9100},
        {20, 0, 12, 2000},  // twelve listed: kept
        {21, 0, 11, 7800},  // the custom team by its second id, format 0's line-up 1
        {30, 0, 11, 3000},  // a team without line-ups: kept
    };
    for (const Case& c : cases) {
        auto r = record_of(c.team, 40, c.players);
        r->setup.config.rules.format = c.format;
        h.book->list.add(*r, 100);
        auto state = std::make_unique<MatchState>();
        ASSERT_TRUE(h.book->refresh_records(*state, context));
        const MatchRecord& back = *h.book->find_by_slot(100);
        EXPECT_EQ(back.side1.sheet.players[0], c.first_after) << c.team << " format " << int(c.format);
        if (c.first_after / 100 != c.team) {
            EXPECT_EQ(back.side1.sheet.flag_b, 0);
        }
        // The state was set up with the teams loaded: their players' records are in its sides.
        if (c.team != 30) {
            EXPECT_EQ(state->sides[0].team_id, c.team == 21 ? 77 : c.team);
            EXPECT_EQ(state->find_in_sides(c.first_after), c.players == 11 ? 1 : 0);
            EXPECT_EQ(state->find_in_sides(4013), 2) << "side 2's team 40 is loaded";
        }
        h.book->list.remove_by_slot(100);
    }
}

TEST(RecordRefresh, BowlingOrdersStartingLikeTheBattingOrderComeFromTheFieldingSide) {
    RefreshWorld w;
    const SaveContext context = w.world.context();
    BookHolder h;
    const auto make = [] {
        auto r = record_of(20, 40, 11);
        r->innings[0].batting_side = 2;
        for (int32_t k = 0; k < 2; ++k) r->innings[0].batting_order[k] = r->innings[0].bowling_order[k] = -1;
        r->innings[1].batting_side = 1;
        r->innings[1].batting_order[0] = 0;
        r->innings[1].bowling_order[0] = 7;
        return r;
    };
    h.book->list.add(*make(), 100);
    // The scratch record is never refreshed.
    h.book->list.add(*record_of(20, 40, 11), MatchRecordBook::kCurrentSlot);
    auto state = std::make_unique<MatchState>();
    ASSERT_TRUE(h.book->refresh_records(*state, context));
    const MatchRecord& back = *h.book->find_by_slot(100);
    // Side 2 batted first: the bowling order is side 1's, as the team state gives it.
    auto expected = make();
    Innings::set_bowling_order(expected->innings[0], state->side_blocks[0].team);
    EXPECT_EQ(std::memcmp(back.innings[0].bowling_order, expected->innings[0].bowling_order,
                          sizeof expected->innings[0].bowling_order),
              0);
    EXPECT_NE(back.innings[0].bowling_order[2], -1) << "side 1's bowlers follow its two opening roles";
    EXPECT_EQ(back.innings[1].bowling_order[0], 7) << "orders that differ are kept";
    EXPECT_EQ(h.book->current()->side1.sheet.players[0], 2000) << "the scratch record keeps its sheet";
}

// A record of the setup-graph scene gives the state the graphic ids of its graph, found by the
// record's graph id among the built-in graphs, each with the document id of its scene graphic.
TEST(RecordRefresh, AGraphSceneRecordGivesTheStateItsGraphsGraphicIds) {
    RefreshWorld w;
    SaveContext context = w.world.context();
    auto scene = std::make_unique<VectorScene>();
    const int32_t shown = scene->store_a.add("shown");
    GraphicHeader& header = scene->store_a.find_by_id(shown)->header;
    header.linked = 1, header.ref_a = 3, header.ref_b = 4, header.document_id = 0x400555;
    GraphSlot graphs[3];
    for (GraphSlot& g : graphs) g.construct();
    graphs[2].graph->set_layer_ref_id(0, static_cast<uint32_t>(shown));
    graphs[2].graph->set_layer_ref_id(1, 12);
    context.graphics = scene.get();
    context.graphs.builtin = graphs;
    context.graphs.builtin_count = 3;
    BookHolder h;
    auto r = record_of(20, 40, 11);
    std::strcpy(r->setup.scene.scene_name, builtin_name_text(kGraphSceneName));
    r->setup.scene.graph_id = 2;
    h.book->list.add(*r, 100);
    auto state = std::make_unique<MatchState>();
    ASSERT_TRUE(h.book->refresh_records(*state, context));
    const IdMap7088& ids = state->buffer_set.graphic_ids;
    auto value_of = [&](int32_t id) {
        const int32_t s = ids.find(id);
        return s < ids.capacity() ? reinterpret_cast<const int32_t*>(ids.slot(s))[1] : -2;
    };
    EXPECT_EQ(ids.count(), 2);
    EXPECT_EQ(value_of(shown), 0x400555);
    EXPECT_EQ(value_of(12), -1);

    // Another scene name, or a graph id without a slot, takes nothing.
    for (const auto& [name, graph_id] : {std::pair<const char*, int32_t>{"stadium", 2}, {nullptr, 5}}) {
        std::strcpy(h.book->find_by_slot(100)->setup.scene.scene_name, name ? name : builtin_name_text(kGraphSceneName));
        h.book->find_by_slot(100)->setup.scene.graph_id = graph_id;
        auto fresh = std::make_unique<MatchState>();
        h.book->refresh_records(*fresh, context);
        EXPECT_EQ(fresh->buffer_set.graphic_ids.count(), 0) << graph_id;
    }
    for (GraphSlot& g : graphs) g.release_graph();
}

class RecordRefreshScript : public ScriptFixture {};

TEST_F(RecordRefreshScript, TheBookRefreshesAgainstASaveContext) {
    RefreshWorld w;
    SaveContext context = w.world.context();
    auto state = std::make_unique<MatchState>();
    LuaBinding::push_object(L, &g_match_state_class.descriptor, state.get());
    lua_setglobal(L, "state");
    LuaBinding::push_object(L, &g_save_context_class.descriptor, &context);
    lua_setglobal(L, "ctx");
    run("book = MatchRecordBook() r = book:new_record() r.team1, r.team2 = 20, 40");
    run("book:refresh_records(state, ctx)");
    EXPECT_EQ(state->sides[0].team_id, 20);
    EXPECT_EQ(state->find_in_sides(9000), 1) << "a record without players takes team 20's line-up";
    EXPECT_EQ(number("book:find(100).team1"), 20);
    EXPECT_NE(run_error("book:refresh_records(ctx, state)").find("MatchState"), std::string::npos);
    EXPECT_NE(run_error("book:refresh_records(state, state)").find("SaveContext"), std::string::npos);
}

}  // namespace
