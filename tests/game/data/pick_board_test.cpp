// The pick board over a competition of eight teams, a pool team and 120 ranked players.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "game/data/defs/pick_board.h"
#include "game/data/defs/skill_table.h"

namespace {

// Also the width of one row of the turn order: 18 rows of eight make the 144 turns the tests count
// on, numbered 0 to 143.
constexpr int32_t kTeams = 8;

class PickBoardTest : public testing::Test {
protected:
    // Each board gets raw pointers to these three objects, so they live in the fixture and outlast
    // the boards, which are locals of the test bodies.
    std::unique_ptr<TeamEntryList> source = std::make_unique<TeamEntryList>();
    std::unique_ptr<CompetitionTeams> competition = std::make_unique<CompetitionTeams>();
    CareerDatabase db;

    void SetUp() override {
        // The skill table is a global, so it is reset here and again in TearDown to keep one
        // test's table out of the next.
        g_skill_table = SkillTable();
        // add_team appends at count, so the count has to be zero before the first call.
        source->count = 0;
        std::memset(competition.get(), 0, sizeof(CompetitionTeams));
        for (int32_t i = 0; i < kTeams; ++i) add_team(101 + i, i + 1);
        // Added last, so it sits at index 8 and entries 0 to 7 stay the competition teams; loops
        // over kTeams entries rely on this.
        add_team(70, 99);  // the pool team, not in the competition
        competition->count = kTeams;
        for (int32_t i = 0; i < kTeams; ++i) competition->team_ids[i] = 101 + i;
        // Player i (id i + 1) rates no higher than player i - 1: sorted order is id order.
        for (int32_t i = 0; i < 120; ++i) {
            PlayerRecord p{};
            p.kind = 0;
            p.category = i % 2 == 0 ? 32 : 0;
            // Integer division makes some neighbours tie: i = 0 and 1 both give 100, i = 2 gives
            // 99, i = 5 and 6 both give 96. The last player, i = 119, gives 100 - 476 / 5 = 5, so
            // no rating reaches zero, the case a later test sets up by itself.
            std::memset(p.skill_base.base, 100 - (i * 4) / 5, sizeof p.skill_base.base);
            p.id = static_cast<uint32_t>(i + 1);
            db.players.push_back(p);
        }
    }
    void TearDown() override { g_skill_table = SkillTable(); }
    void add_team(uint32_t id, int32_t value) {
        TeamEntry& e = source->entries[source->count++];
        e.team.id0 = static_cast<int32_t>(id);
        e.team.squad.init();
        e.pick_value = value;
    }
    std::unique_ptr<PickBoard> board() { return std::make_unique<PickBoard>(source.get(), competition.get(), &db); }
};

// Rows 0 to 2 repeat the drawn order; from row 3 on, odd rows run backwards and even rows
// forwards.
TEST_F(PickBoardTest, RoundsSnakeAfterTheFirstThree) {
    auto b = board();
    b->prepare(0xFF);
    ASSERT_EQ(b->team_count(), kTeams);
    std::vector<int32_t> drawn(b->turn_order, b->turn_order + kTeams);
    std::vector<int32_t> sorted = drawn;
    std::sort(sorted.begin(), sorted.end());
    // The order holds the teams' pick values, 1 to 8, not their ids. Sorting a copy checks that
    // each team is drawn once without fixing which draw came out.
    EXPECT_EQ(sorted, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<int32_t> reversed(drawn.rbegin(), drawn.rend());
    for (int32_t r = 0; r < 18; ++r) {
        std::vector<int32_t> row(b->turn_order + r * kTeams, b->turn_order + (r + 1) * kTeams);
        // Row 1 is odd but not reversed, so a plain test for odd rows would be wrong here.
        const bool rev = r == 3 || r == 5 || r == 7 || r == 9 || r == 11 || r == 13 || r == 15 || r == 17;
        EXPECT_EQ(row, rev ? reversed : drawn) << r;
    }
    for (int32_t i = 0; i < kTeams; ++i) EXPECT_EQ(b->category_b_count(101 + i), 0);
}

// Ids follow the ranking, so a tiered player's tier is 3 + (id - 1) / 10: id 11 gives 4 and id 70
// gives 9. Tiers 3 to 9 thus take 70 players, and those from id 71 on report tier 11.
TEST_F(PickBoardTest, TiersTakeTenPlayersEachFromTierThree) {
    auto b = board();
    b->prepare(0xFF);
    struct Case {
        uint32_t id;
        int32_t tier;
    };
    const Case cases[] = {{1, 3}, {10, 3}, {11, 4}, {61, 9}, {70, 9}, {71, 11}, {120, 11}};
    for (const Case& c : cases) EXPECT_EQ(b->tier_of(c.id), c.tier) << c.id;
    EXPECT_EQ(b->tiers_a[3].count, 5);  // the even-indexed players are of the first category
    EXPECT_EQ(b->tiers_b[3].count, 5);
    // A tier's entries are player ids in ranking order. Index 0 is id 1, so the first category
    // holds the odd ids and the second the even ones.
    EXPECT_EQ(b->tiers_a[3].entries[0], 1u);
    EXPECT_EQ(b->tiers_b[3].entries[0], 2u);
    EXPECT_EQ(b->tiers_a[10].count + b->tiers_a[2].count, 0);
}

TEST_F(PickBoardTest, AutoPickUsesAllTurnsAndSkipLeavesFinished) {
    auto b = board();
    b->prepare(0xFF);
    int32_t calls = 0;
    // The cap ends the loop if the board never finishes, and the assertion after it then reports
    // the failure instead of a hang.
    while (!b->finished && calls < 1000) {
        b->auto_pick();
        ++calls;
    }
    ASSERT_TRUE(b->finished);
    EXPECT_EQ(b->turn, 144);
    std::set<int32_t> seen;
    int32_t booked = 0;
    for (int32_t p : b->picks) {
        // Zero marks a turn that booked nobody, so it must not count as a repeated pick. With 59
        // players booked, 85 of the 144 turns stay at zero.
        if (p == 0) continue;
        ++booked;
        EXPECT_TRUE(seen.insert(p).second) << p;  // nobody is picked twice
    }
    // Of the 70 tiered players the 35 of the first category are all booked; of the 35 others at
    // most three per team (24).
    EXPECT_EQ(booked, 35 + 24);
    for (int32_t i = 0; i < kTeams; ++i) {
        // The total of 59 is only reached if the eight teams share 24 second-category picks, so
        // under a limit of three each team stands at exactly three and the branch below runs for
        // all of them.
        EXPECT_LE(b->category_b_count(101 + i), 3);
        // A team at three second-category picks sees no second-category candidates.
        if (b->category_b_count(101 + i) == 3) {
            std::vector<uint32_t> out;
            b->collect_tier(3, 101 + i, out);
            for (uint32_t id : out) EXPECT_EQ(id % 2, 1u);
        }
    }
    // skip still moves the turn on a finished board, from 144 to 145, whereas auto_pick leaves it
    // alone.
    b->skip();
    EXPECT_EQ(b->turn, 145);
    EXPECT_TRUE(b->finished);
    b->auto_pick();  // past the last turn: nothing happens
    EXPECT_EQ(b->turn, 145);

    b->commit();
    int32_t squads = 0;
    // Sums the eight competition squads only, so a player committed to the pool team at index 8
    // would leave the total short of the booked picks.
    for (int32_t i = 0; i < kTeams; ++i) squads += source->entries[i].team.squad.count;
    EXPECT_EQ(squads, 35 + 24);
}

TEST_F(PickBoardTest, AssignOnTheLastTurnFinishesAndTiesKeepTheEarlierCandidate) {
    auto b = board();
    b->prepare(0xFF);
    // Jumps straight to the last turn, index 143 of 0 to 143, so that a single pick has to finish
    // the board.
    b->turn = 143;
    // The turn order gives a pick value while assign_pick takes a team id, so the loop below looks
    // up the team that carries this value.
    const int32_t v = b->turn_order[143];
    uint32_t team_id = 0;
    for (int32_t i = 0; i < kTeams; ++i)
        if (source->entries[i].pick_value == v) team_id = static_cast<uint32_t>(source->entries[i].team.id0);
    b->assign_pick(7, team_id);
    EXPECT_EQ(b->picks[143], 7);
    EXPECT_TRUE(b->finished);
    EXPECT_EQ(b->turn, 144);

    // Players 1 and 3 rate and weigh alike (same base, same role): the earlier candidate wins.
    auto c = board();
    db.players[2].kind = db.players[0].kind;
    // Raises player 3 from 99 to 100, level with player 1. This must come before prepare, which
    // does the ranking. Player 2 also rates 100 but is of the other category.
    std::memcpy(db.players[2].skill_base.base, db.players[0].skill_base.base, 39);
    c->prepare(0xFF);
    c->turn = 3 * kTeams;  // the first round of category 3
    c->auto_pick();
    EXPECT_EQ(c->picks[3 * kTeams], 1);
}

// With no candidate scoring above zero the turn is still used up: its pick stays 0 and the turn
// goes from 24 to 25.
TEST_F(PickBoardTest, CandidatesScoringZeroBookNobody) {
    for (PlayerRecord& p : db.players) std::memset(p.skill_base.base, 0, 39);
    auto b = board();
    b->prepare(0xFF);
    b->turn = 3 * kTeams;
    b->auto_pick();
    EXPECT_EQ(b->picks[3 * kTeams], 0);
    EXPECT_EQ(b->turn, 3 * kTeams + 1);
    // Here the argument is added to the 24 turns of the first three rows as it stands, so 1 gives
    // 25.
    EXPECT_EQ(b->first_turn_of_category3(1), 1 + 3 * kTeams);
}

}  // namespace

#include "tests/support/script_fixture.h"

// Declared outside the unnamed namespace on purpose: inside it these would name separate objects
// with internal linkage, and the link would fail.
extern LuaBoundClass g_team_entry_list_class;
extern LuaBoundClass g_competition_teams_class;
extern LuaBoundClass g_career_database_class;
extern LuaBoundClass g_pick_board_class;

namespace {

// Puts eight teams, ids 201 to 208, and 24 players into script globals. All the players are of
// category 32, so the limit on second-category picks does not come into play.
class PickBoardScript : public ScriptFixture {
protected:
    std::unique_ptr<TeamEntryList> source = std::make_unique<TeamEntryList>();
    std::unique_ptr<CompetitionTeams> competition = std::make_unique<CompetitionTeams>();
    CareerDatabase db;

    void SetUp() override {
        // The base set-up comes first because the pushes below need its Lua state.
        ScriptFixture::SetUp();
        source->count = 0;
        std::memset(competition.get(), 0, sizeof(CompetitionTeams));
        for (int32_t i = 0; i < 8; ++i) {
            TeamEntry& e = source->entries[source->count++];
            e.team.id0 = 201 + i;
            e.team.squad.init();
            e.pick_value = i + 1;
            // Counts up from the zero that the memset left, so the ids fill slots 0 to 7.
            competition->team_ids[competition->count++] = 201 + uint32_t(i);
        }
        for (int32_t i = 0; i < 24; ++i) {
            PlayerRecord p{};
            p.category = 32;
            std::memset(p.skill_base.base, 90 - i, 39);
            p.id = uint32_t(i + 1);
            db.players.push_back(p);
        }
        LuaBinding::push_object(L, &g_team_entry_list_class.descriptor, source.get());
        lua_setglobal(L, "teams");
        LuaBinding::push_object(L, &g_competition_teams_class.descriptor, competition.get());
        lua_setglobal(L, "competition");
        // A script-bound object: pushed through its class, which links its script value.
        g_career_database_class.descriptor.push(L, &g_career_database_class.descriptor, &db);
        lua_setglobal(L, "db");
    }
    void TearDown() override {
        // Drops the script's board and collects it while the Lua state and the native objects it
        // was built on still exist; the base TearDown comes last for that reason.
        run("b = nil");
        collect();
        ScriptFixture::TearDown();
    }
};

TEST_F(PickBoardScript, ConstructPrepareAssignSkipAndCommit) {
    run("b = PickBoard(teams, competition, db) b:prepare(nil, 32)");
    EXPECT_EQ(number("b.turn"), 0);
    EXPECT_FALSE(truth("b.finished"));
    EXPECT_EQ(number("PickBoard.MAX_SECOND_CATEGORY"), 3);
    EXPECT_TRUE(truth("b.current_category == RoundCategory.Pool"));
    // The script method counts from one, so 1 gives turn 24, where the C++ method gives 25 for the
    // same argument.
    EXPECT_EQ(number("b:first_turn_of_category3(1)"), 24);
    // Measured from turn 24, so it is negative before that: 0 - 24.
    EXPECT_EQ(number("b.turn_in_category3_round"), -24);
    EXPECT_EQ(number("b:turn_team(8)"), number("b:turn_team(0)"));  // row 1 repeats row 0
    // Turn 31 is 3 * 8 + 7, the last of row 3, and so falls to the team that opened row 0.
    EXPECT_EQ(number("b:turn_team(31)"), number("b:turn_team(0)"));  // row 3 runs backwards
    // Skips the three opening rows, turns 0 to 23, and lands on the first turn of Tier3.
    run("for i = 1, 24 do b:skip() end");
    EXPECT_TRUE(truth("b.current_category == RoundCategory.Tier3"));
    run("b:assign(5, 201)");
    EXPECT_EQ(number("b:turn_pick(24)"), 5);
    EXPECT_EQ(number("b.turn"), 25);
    run("while not b.finished do b:auto_pick() end");
    EXPECT_EQ(number("b.turn"), 144);
    run("b:skip()");
    EXPECT_EQ(number("b.turn"), 145);
    EXPECT_TRUE(truth("b.finished"));
    run("b:commit()");
    int32_t squads = 0;
    for (int32_t i = 0; i < 8; ++i) squads += source->entries[i].team.squad.count;
    EXPECT_GT(squads, 0);
    // Turns run from 0 to 143, so 144 is the first one refused.
    EXPECT_NE(run_error("b:turn_team(144)").find("out of range"), std::string::npos);
    // The first two arguments are swapped, and the error has to name the class expected in the
    // first place.
    EXPECT_NE(run_error("PickBoard(competition, teams, db)").find("TeamEntryList"), std::string::npos);
}

// The link map is a TeamLinks object over the board's own map: a team's linked ids in list order,
// nil for a team it does not list; the view keeps the board alive.
TEST_F(PickBoardScript, LinkMapListsEachTeamsLinkedIds) {
    run("b = PickBoard(teams, competition, db) links = b.link_map");
    EXPECT_EQ(number("links.count"), 0);
    EXPECT_TRUE(truth("links:find_list(202) == nil"));
    lua_getglobal(L, "b");
    // The pointer is borrowed: the script object owns the board, and the global keeps it alive
    // after the pop below.
    auto* board = static_cast<PickBoard*>(LuaBinding::to_native(L, &g_pick_board_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(board, nullptr);
    bool found = false;
    const int32_t key = 202;
    // Returns the index of the key's slot, not its address. The test then fills the new slot
    // itself, and the id list has to be initialised before anything is pushed to it.
    const int32_t slot = board->link_map.find_or_insert(&key, &found);
    ASSERT_GE(slot, 0);
    auto* links = reinterpret_cast<TeamLinks*>(board->link_map.slot(slot));
    links->key = key;
    links->team_ids.init();
    *links->team_ids.push_back() = 207;
    *links->team_ids.push_back() = 203;
    // From here only the view holds the board. If it did not keep it alive, the collection would
    // free the map that the next lines read.
    run("b = nil");
    collect();
    EXPECT_EQ(number("links.count"), 1);
    // 207 was pushed before 203, so this order shows that the list is not sorted.
    EXPECT_EQ(text("table.concat(links:find_list(202), ' ')"), "207 203");
    EXPECT_NE(run_error("links:find_list('x')").find("number expected"), std::string::npos);
}

}  // namespace
