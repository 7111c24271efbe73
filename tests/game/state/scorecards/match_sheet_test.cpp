// A generated match through the match sheet into the innings of a match record, its checks, its
// saved form and the resumption of the match from the record.
#include "game/state/scorecards/match_sheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_session.h"
#include "game/data/defs/match_stats.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/game/state/scorecards/sheet_simulator.h"

namespace {

using sheet_sim::player_id;

// Takes a generated match through its whole life: the sheet fills the innings of a record, the
// record is saved and loaded, and a session resumes play from it. The Match fixture plays first,
// because the record's config, team sheets and innings are all derived from the state and sheet
// that play leaves behind. The saved-form tests edit the stored bytes to see which counts and keys
// the loader accepts. The resume tests pass the record and state to MatchProgress::setup, which
// fills both the progress and the statistics of a session.
struct Match {
    std::unique_ptr<MatchState> state = std::make_unique<MatchState>();
    std::unique_ptr<MatchSheet> sheet = std::make_unique<MatchSheet>();
    std::unique_ptr<MatchRecord> record = std::make_unique<MatchRecord>();
    sheet_sim::Result result;

    explicit Match(const sheet_sim::Options& o) {
        result = sheet_sim::play(*state, *sheet, o);
        record->setup.config.assign(state->config);
        record->side1.team_id = 41;
        record->side2.team_id = 42;
        record->side1.sheet.assign(state->side_blocks[0].team.sheet);
        record->side2.sheet.assign(state->side_blocks[1].team.sheet);
        Innings::fill_from_sheet(record->innings, *state, *sheet);
    }
};

void expect_same_innings(const Innings& a, const Innings& b, int32_t slot) {
    // The slot number appears in every failure below, since callers run this in a loop.
    SCOPED_TRACE(slot);
    EXPECT_EQ(a.batting_side, b.batting_side);
    EXPECT_EQ(std::memcmp(a.batting_order, b.batting_order, sizeof a.batting_order), 0);
    EXPECT_EQ(std::memcmp(a.bowling_order, b.bowling_order, sizeof a.bowling_order), 0);
    EXPECT_EQ(a.closed, b.closed);
    EXPECT_EQ(std::memcmp(&a.extras, &b.extras, sizeof a.extras), 0);
    EXPECT_EQ(a.batting_lines.count(), b.batting_lines.count());
    EXPECT_EQ(a.bowling_lines.count(), b.bowling_lines.count());
    for (int32_t k = 0; k < 12; ++k) {
        const BattingLine* x = a.batting_line_at(k);
        const BattingLine* y = b.batting_line_at(k);
        // One line missing where the other exists ends this function at once, so the comparison
        // below never reads through a null pointer.
        ASSERT_EQ(x == nullptr, y == nullptr) << k;
        if (x) {
            // The whole line is compared byte by byte, so every field is covered without being
            // named.
            EXPECT_EQ(std::memcmp(x, y, sizeof *x), 0) << k;
        }
        const BowlingLine* p = a.bowling_line_at(k);
        const BowlingLine* q = b.bowling_line_at(k);
        ASSERT_EQ(p == nullptr, q == nullptr) << k;
        if (p) {
            EXPECT_EQ(std::memcmp(p, q, sizeof *p), 0) << k;
        }
    }
}

TEST(GeneratedMatch, SheetFillsInningsThatPassTheChecks) {
    for (int32_t seed : {1, 7, 12345, 999331}) {
        for (int32_t ips : {1, 2}) {
            sheet_sim::Options o;
            o.seed = seed;
            o.innings_per_side = ips;
            // Limits of 20 and 50 overs go with one and two innings per side.
            o.overs = ips == 1 ? 20 : 50;
            Match m(o);
            // The trace joins both loop values: seed 7 with two innings per side shows as 72.
            SCOPED_TRACE(seed * 10 + ips);
            // Both start with values that a good match must not report, so the check has to write
            // kInningsOk itself.
            InningsCheck code = kInningsMissing;
            int32_t index = -1;
            EXPECT_TRUE(Innings::validate_all(m.record->innings, m.state->config, &code, &index));
            EXPECT_EQ(code, kInningsOk);
            // Only innings that were really played have a total to compare.
            for (int32_t j = 0; j < m.result.innings_played; ++j) {
                EXPECT_EQ(Innings::batting_total(m.record->innings, j), m.result.totals[j]);
                EXPECT_EQ(m.record->innings[j].batting_side, j % 2 == 0 ? 1 : 2);
            }
        }
    }
}

TEST(GeneratedMatch, SavedRecordReloadsToEqualInnings) {
    sheet_sim::Options o;
    o.seed = 4242;
    o.innings_per_side = 2;
    o.overs = 30;
    Match m(o);
    // Set by hand so that a nonzero closed flag also goes through the save.
    m.record->innings[1].closed = 1;
    const auto bytes = blob_test::save(match_record_schema::kType, m.record.get());
    ASSERT_FALSE(bytes.empty());
    auto back = std::make_unique<MatchRecord>();
    ASSERT_EQ(blob_test::load(match_record_schema::kType, back.get(), bytes).status, SchemaLoadStatus::Loaded);
    for (int32_t j = 0; j < 4; ++j) expect_same_innings(back->innings[j], m.record->innings[j], j);
    // The other byte order reads the same.
    auto swapped = std::make_unique<MatchRecord>();
    blob_test::load(match_record_schema::kType, swapped.get(), blob_test::other_order(bytes, match_record_schema::kLayout));
    for (int32_t j = 0; j < 4; ++j) expect_same_innings(swapped->innings[j], m.record->innings[j], j);
}

// The byte position of a member of innings element k.
long innings_member(const std::vector<uint8_t>& bytes, int32_t k, const char* member) {
    // The position comes from the layout table stored in the bytes themselves: start of the
    // innings array, plus k elements of the stored size, plus the member's stored offset. Fields
    // are matched by the hash of their name.
    const blob_test::Table t = blob_test::parse(bytes);
    const long base = blob_test::root_field_pos(bytes, match_record_schema::kLayout, "innings_items");
    const int li = blob_test::find_layout(t, "Innings");
    // A missing field or layout gives -1, which is why callers assert a position above 0 before
    // they write there.
    if (base < 0 || li < 0) return -1;
    for (const blob_test::Field& f : t.layouts[li].fields)
        if (f.hash == blob_test::fnv(member)) return base + long(k) * long(t.layouts[li].size) + long(f.offset);
    return -1;
}

TEST(InningsSavedForm, StoredCountsDecideWhatIsRead) {
    sheet_sim::Options o;
    o.seed = 77;
    o.innings_per_side = 2;
    o.overs = 30;
    Match m(o);
    auto bytes = blob_test::save(match_record_schema::kType, m.record.get());
    const long count = blob_test::root_field_pos(bytes, match_record_schema::kLayout, "innings_used");
    ASSERT_GT(count, 0);
    // Only the count is lowered; the data of the later innings stays in the bytes, so a loader
    // that ignored the count would still fill slots 2 and 3.
    bytes[count] = 2;
    const long order_count = innings_member(bytes, 0, "battingOrder_used");
    ASSERT_GT(order_count, 0);
    bytes[order_count] = 8;
    auto back = std::make_unique<MatchRecord>();
    // 55 is no team-sheet index, so finding it after the load proves that the position was not
    // written.
    for (int32_t j = 0; j < 4; ++j) back->innings[j].batting_order[9] = 55;
    blob_test::load(match_record_schema::kType, back.get(), bytes);
    // Slots 0 and 1 read; slots 2 and 3 keep their fresh state.
    EXPECT_EQ(back->innings[1].batting_side, 2);
    EXPECT_EQ(back->innings[2].batting_side, 0);
    EXPECT_EQ(back->innings[3].batting_lines.count(), 0);
    // Slot 0's order: the first 8 positions read, the others kept.
    EXPECT_EQ(back->innings[0].batting_order[7], 7);
    EXPECT_EQ(back->innings[0].batting_order[9], 55);
    // Slot 1 kept its full stored count, so its marker is overwritten by the saved index 9.
    EXPECT_EQ(back->innings[1].batting_order[9], 9);
}

TEST(InningsSavedForm, DamagedLineMapsNeverOverfill) {
    sheet_sim::Options o;
    o.seed = 5;
    Match m(o);
    auto bytes = blob_test::save(match_record_schema::kType, m.record.get());
    const long used = innings_member(bytes, 0, "battingLines_used");
    const long keys = innings_member(bytes, 0, "battingLines_keys");
    ASSERT_GT(used, 0);
    ASSERT_GT(keys, 0);
    const int32_t n = m.record->innings[0].batting_lines.count();
    // At least three lines are needed so that a second key exists to damage and good ones remain
    // around it.
    ASSERT_GE(n, 3);
    bytes[used] = 200;  // more than the map holds
    // The second key names no team-sheet index.
    blob_test::put(bytes, size_t(keys + 4), 40, 4, false);
    auto back = std::make_unique<MatchRecord>();
    blob_test::load(match_record_schema::kType, back.get(), bytes);
    // Twelve stored keys are read at most (the twelfth, never written, is key 0 again); key 40 is
    // skipped and the load ends without reaching the map's fatal limit.
    EXPECT_LE(back->innings[0].batting_lines.count(), 12);
    // Only the damaged key may cost a line, so at least n - 1 of the n saved lines remain.
    EXPECT_GE(back->innings[0].batting_lines.count(), n - 1);
    EXPECT_EQ(back->innings[0].batting_line_at(40), nullptr);
}

TEST(MatchSheetFill, SideFlags) {
    sheet_sim::Options o;
    o.seed = 3;
    Match m(o);
    // Neither side bit: slot 0 untouched, slot 1 takes the other side of slot 0.
    m.sheet->parts[0].flags = 0;
    m.sheet->parts[1].flags = 0;
    auto record = std::make_unique<MatchRecord>();
    // Side 2 is set beforehand so that slot 1 has to come out as side 1; the 77 byes show whether
    // slot 0 was written at all.
    record->innings[0].batting_side = 2;
    record->innings[0].extras.byes = 77;
    Innings::fill_from_sheet(record->innings, *m.state, *m.sheet);
    EXPECT_EQ(record->innings[0].extras.byes, 77);
    EXPECT_EQ(record->innings[1].batting_side, 1);
    // Slot 1 takes the records of the part whatever side the batters belong to: side 1's sheet
    // does not list side 2's players, so every line stays zeroed.
    EXPECT_EQ(record->innings[1].batting_line_at(0)->runs, 0);
    // A closed flag.
    m.sheet->parts[0].flags = MatchSheetPart::kSide1Batted | MatchSheetPart::kClosed;
    // The same record is filled again: the side bit now makes slot 0 change from side 2 to side 1.
    Innings::fill_from_sheet(record->innings, *m.state, *m.sheet);
    EXPECT_EQ(record->innings[0].batting_side, 1);
    EXPECT_EQ(record->innings[0].closed, 1);
    // No innings per side: nothing is filled.
    m.state->config.rules.innings_per_side = 0;
    // A fresh record is used, since the earlier one already has its sides set.
    auto untouched = std::make_unique<MatchRecord>();
    Innings::fill_from_sheet(untouched->innings, *m.state, *m.sheet);
    EXPECT_EQ(untouched->innings[0].batting_side, 0);
}

TEST(MatchSheetInit, Defaults) {
    auto s = std::make_unique<MatchSheet>();
    // Filling the memory with a pattern first means that each value checked below was written by
    // init and was not zero by luck.
    std::memset(static_cast<void*>(s.get()), 0xAB, sizeof *s);
    s->init();
    EXPECT_EQ(s->players[1].capacity, 12);
    EXPECT_EQ(s->parts[3].built_word, 1);
    EXPECT_EQ(s->parts[3].word_10, 10);
    EXPECT_EQ(s->parts[2].ids.stride, 48);
    EXPECT_EQ(s->parts[2].batters[5].player_id, 0);
    EXPECT_EQ(s->trailing[1], 1);
    s->players[0].count = 4;
    s->clear_parts();
    // init leaves this word at 1 and clear_parts sets it to 0, so the two are not interchangeable.
    // Clearing the parts also empties the player lists.
    EXPECT_EQ(s->parts[0].built_word, 0);
    EXPECT_EQ(s->players[0].count, 0);
}

TEST(IdBlocks, CopyAndFill) {
    // The list starts with its capacity and count, and its entries begin at word 4.
    int32_t src[16] = {20, 12, 0, 0};
    for (int32_t k = 0; k < 12; ++k) src[4 + k] = k + 1;
    int32_t dst[16] = {};
    // The target has room for 8, so the source count of 12 is cut to 8 and the last entry copied
    // is the eighth.
    IdList::copy(dst, 8, src);
    EXPECT_EQ(dst[0], 8);
    EXPECT_EQ(dst[1], 8);
    EXPECT_EQ(dst[4 + 7], 8);
    int32_t block[12];
    const int32_t one = 9;
    fill_id_block(block, &one, 1);
    // A single id is repeated over all twelve positions, while a list of three is followed by
    // zeros.
    for (int32_t v : block) EXPECT_EQ(v, 9);
    const int32_t three[] = {4, 5, 6};
    fill_id_block(block, three, 3);
    EXPECT_EQ(block[2], 6);
    EXPECT_EQ(block[3], 0);
}

// ---- resuming a saved match ----

struct Resume {
    std::unique_ptr<MatchSession> session;
    // The session is built in raw memory: operator new only reserves the bytes and construct sets
    // up the object in them.
    explicit Resume() : session(static_cast<MatchSession*>(::operator new(sizeof(MatchSession)))) {
        MatchSession::construct(session.get());
    }
    ~Resume() {
        // The order matters: destroy needs the memory that is freed next. The release on the
        // following line takes the pointer from the unique_ptr, which would otherwise delete the
        // session a second time.
        MatchSession::destroy(session.get());
        ::operator delete(session.release());
    }
    MatchProgress& progress() { return session->progress; }
    MatchStats& stats() { return session->stats; }
};

TEST(MatchResume, NoInningsLeavesAFreshProgress) {
    sheet_sim::Options o;
    o.stop_after_balls = 0;
    Match m(o);
    // An empty record is passed in place of the match's own, so setup finds no innings begun.
    auto record = std::make_unique<MatchRecord>();
    m.state->config.factor = 10.5f;
    Resume r;
    MatchProgress::setup(record->innings, *record, *m.state, &r.progress(), &r.stats());
    EXPECT_EQ(r.progress().prepared, 1);
    EXPECT_EQ(r.progress().direction, -1);
    EXPECT_EQ(r.progress().striker_id, 0);
    EXPECT_EQ(r.progress().setup_clock, 0);
    // The value comes from the factor in the state's config, changed above.
    EXPECT_FLOAT_EQ(r.progress().setup_value, 10.5f);
    // Indices 10 and 9 lead the default bowling order of each side, so the pairs are filled even
    // before an innings begins.
    EXPECT_EQ(r.progress().side_one_pair[0], static_cast<uint32_t>(player_id(1, 10)));
    EXPECT_EQ(r.progress().side_two_pair[1], static_cast<uint32_t>(player_id(2, 9)));
}

TEST(MatchResume, SecondInningsInPlay) {
    sheet_sim::Options o;
    o.seed = 31;
    o.overs = 20;
    // The first innings has at most 20 * 6 = 120 deliveries, so a stop at 160 falls in the second;
    // the assertion on innings_played confirms it.
    o.stop_after_balls = 160;  // into the second innings
    Match m(o);
    ASSERT_EQ(m.result.innings_played, 2);
    Innings* in = m.record->innings;
    Resume r;
    // Counters of the previous sitting: the resume clears every one of both lists.
    for (PlayerFigures* f : {&r.stats().figures_a, &r.stats().figures_b})
        for (auto& c : f->counters) c[0] = c[3] = 9;
    MatchProgress::setup(in, *m.record, *m.state, &r.progress(), &r.stats());
    const MatchProgress& p = r.progress();
    for (const PlayerFigures* f : {&r.stats().figures_a, &r.stats().figures_b})
        for (const auto& c : f->counters) EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 0);
    EXPECT_EQ(p.batting_side, 2);
    EXPECT_EQ(r.stats().innings[0].built, 1);
    EXPECT_EQ(r.stats().innings[0].in_progress, 0);
    EXPECT_EQ(r.stats().innings[1].in_progress, 1);
    // The first two not-out batters in batting order.
    int32_t expected[2] = {0, 0};
    // Works out the expected pair independently of setup: the loop walks the order from the top
    // and stops once two batters are found.
    for (int32_t k = 0, found = 0; k < 11 && found < 2; ++k) {
        const BattingLine* l = in[1].batting_line_at(k);
        // A batter without a line has not batted yet, and kinds 0 and 1 mean that he is not out,
        // so all three cases qualify.
        if (!l || l->dismissal_kind <= 1) expected[found++] = player_id(2, k);
    }
    EXPECT_EQ(p.striker_id, expected[0]);
    EXPECT_EQ(p.non_striker_id, expected[1]);
    // The focus is on the non-striker, not on the striker.
    EXPECT_EQ(p.focus_player_id, expected[1]);
    // The batting side's slot holds both batters; the fielding side's holds none.
    EXPECT_EQ(p.entity_slots[1].values[0], expected[0]);
    EXPECT_EQ(p.entity_slots[1].values[1], expected[1]);
    EXPECT_EQ(p.entity_slots[1].flags[0], 1);
    // Entity slots are indexed by side minus one, so slot 0 is side 1, which is fielding here.
    EXPECT_EQ(p.entity_slots[0].values[0], 0);
    EXPECT_EQ(p.entity_slots[0].flags[0], 0);
    EXPECT_EQ(p.fielder_id, player_id(1, 1));  // the fielding side's keeper
    // Runs of both innings; the day clock counts the overs of both innings.
    EXPECT_EQ(static_cast<uint32_t>(p.ints[0]), m.result.totals[0] + m.result.totals[1]);
    const int32_t overs = r.stats().innings[0].overs + r.stats().innings[1].overs;
    EXPECT_EQ(p.lineup.total_overs, overs);
    // Only the overs of the current day count, at 6 balls of 40 each. With 20 overs in the first
    // innings and 6 in the second this is 26 * 6 * 40 = 6240, and after 90 overs it starts again
    // at 0.
    EXPECT_EQ(p.setup_clock, static_cast<int64_t>(overs % 90) * 6 * 40);
    // Only the current innings counts here: 40 deliveries would leave 40 % 6 = 4 balls in the
    // over.
    EXPECT_EQ(p.lineup.ball_in_over, r.stats().innings[1].deliveries % 6);
    EXPECT_EQ(p.lineup.wickets, r.stats().innings[1].wickets);
    // The current bowler has bowled in the innings; the other bowler is the first listed after
    // the first who has not: the bowling order is 10, 9, 4, ... and index 4 never bowls here.
    const BowlingLine* bw = Innings::bowling_line_for(in[1], p.bowler_id, *m.state);
    ASSERT_NE(bw, nullptr);
    // bowling_line_for adds a line for any listed fielder, so a line alone proves little; the
    // deliveries show that he really bowled.
    EXPECT_GT(bw->deliveries, 0);
    // Checks the assumption behind the next expectation, which would otherwise fail for an unclear
    // reason if the default order changed.
    EXPECT_EQ(in[1].bowling_order[2], 4);
    EXPECT_EQ(p.spare_id, player_id(1, 4));
}

TEST(MatchResume, FollowOnAndZeroRules) {
    sheet_sim::Options o;
    o.seed = 8;
    o.innings_per_side = 2;
    o.overs = 10;
    Match m(o);
    Innings* in = m.record->innings;
    // Side 2 bats again in slot 2.
    for (Innings* x : {&in[0], &in[1]}) x->closed = 1;
    // Side 2 already batted in slot 1, so beginning slot 2 for it as well makes it bat twice in a
    // row, which setup reports as a follow-on.
    Innings::begin(in[2], 2, *m.state);
    Resume r;
    MatchProgress::setup(in, *m.record, *m.state, &r.progress(), &r.stats());
    EXPECT_EQ(r.progress().lineup.follow_on, 1);
    EXPECT_EQ(r.progress().batting_side, 2);
    // Rules with no balls per over and no daily overs: nothing divides by them.
    m.state->config.rules.balls_per_over = 0;
    m.state->config.rules.overs_per_day = 0;
    // A second session is used so that the zeros below cannot be confused with values from the
    // first resume.
    Resume z;
    MatchProgress::setup(in, *m.record, *m.state, &z.progress(), &z.stats());
    // The clock takes a remainder by the daily overs and the ball count one by the balls per over.
    // Integer remainder by zero is undefined in C++, so a zero rule has to give 0 without it.
    EXPECT_EQ(z.progress().setup_clock, 0);
    EXPECT_EQ(z.progress().lineup.ball_in_over, 0);
}

TEST(MatchResume, SessionCopyKeepsItsOwnStatsMaps) {
    sheet_sim::Options o;
    o.seed = 2;
    Match m(o);
    Resume a, b;
    MatchProgress::setup(m.record->innings, *m.record, *m.state, &a.progress(), &a.stats());
    // The target comes first and must already be constructed, as both sessions are here.
    MatchSession::copy_from(b.session.get(), a.session.get());
    const InningsStats& copy = b.stats().innings[0];
    ASSERT_NE(copy.find_line(player_id(1, 0)), nullptr);
    const int32_t runs = a.stats().innings[0].find_line(player_id(1, 0))->runs;
    EXPECT_EQ(copy.find_line(player_id(1, 0))->runs, runs);
    // The source changes after the copy; if the two sessions shared one map, the copy would show
    // runs + 1 as well.
    a.stats().innings[0].line_for(player_id(1, 0))->runs = static_cast<uint16_t>(runs + 1);
    EXPECT_EQ(copy.find_line(player_id(1, 0))->runs, runs);
}

}  // namespace
