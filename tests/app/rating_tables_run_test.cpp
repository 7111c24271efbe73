// The rating tables in the running engine: a script loads the shipped tables file through the
// interface environment and reads scaled ratings, steps and totals from it; a tables file in the
// profile's data folder stands in for the shipped one; the progress functions check their
// arguments; the module's two small values reach scripts as the node-trail jobs' parameters and
// index sets.
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/scene_files.h"

namespace {

constexpr const char* kReadTables =
    "RatingTables.load_tables(engine.ui_environment)\n"
    "local R = RatingTables\n"
    "print(string.format('scaled %g %g', R.scaled_rating(0, 100, 3), R.scaled_rating(38, 100, 0)))\n"
    "print(string.format('tier a %g %d %d %d', R.tier_a_total(5), R.tier_a_step(0), R.tier_a_step(7749), R.tier_a_step(7750)))\n"
    "print(string.format('tier b %g %d', R.tier_b_total(2), R.tier_b_step(3500)))\n"
    "print(string.format('progress %g %d %d %d', R.progress_total(15, 0), R.progress_step(99, 0), R.progress_step(100, 0),\n"
    "      R.progress_step(R.progress_total(15, 0), 0)))\n";

class RatingTablesRun : public SceneRun {};

// The shipped tables (data/ratings/tables.txt): weights 1, level factors 0.85 to 1.3, steps of
// 100 to 1,500 (12,000 in all), tier A 250 to 4,000 (7,750), tier B 1,000, 2,500, ...
TEST_F(RatingTablesRun, ShippedTablesAreLoadedFromTheData) {
    const EngineRun r = run_script(std::string(kReadTables) + "engine.stop()\n", "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("scaled 130 85\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("tier a 7750 0 4 0\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("tier b 3500 2\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("progress 12000 0 1 15\n"), std::string::npos) << r.out << r.err;
}

// A tables file in the profile's data folder: every weight 2, factors 1, steps 10 and tiers 1.
TEST_F(RatingTablesRun, ProfileTablesStandInForTheShippedOnes) {
    std::vector<float> floats(39, 2.0f);
    floats.insert(floats.end(), 4 * 39, 1.0f);
    floats.insert(floats.end(), 15 * 39, 10.0f);
    floats.insert(floats.end(), 10, 1.0f);
    std::string bytes(1 + 4 * floats.size(), '\0');
    std::memcpy(&bytes[1], floats.data(), 4 * floats.size());
    write_data("ratings/tables.bin", bytes);
    const EngineRun r = run_script(std::string(kReadTables) + "engine.stop()\n", "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("scaled 200 200\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("tier a 5 0 0 0\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("progress 150 9 10 15\n"), std::string::npos) << r.out << r.err;
}

// The progress functions take their arguments and change no table; a wrong argument is an error
// naming the expected type or range and the argument's position.
TEST_F(RatingTablesRun, ProgressFunctionsCheckTheirArguments) {
    const EngineRun r = run_script(
        "RatingTables.load_tables(engine.ui_environment)\n"
        "local R = RatingTables\n"
        "local p, a, b, d = PlayerDataRecord(), CareerRecordA(), CareerRecordB(), MatchDocument()\n"
        "for _, name in ipairs({'batting', 'bowling', 'fielding', 'keeping', 'captaincy'}) do\n"
        "  R['record_' .. name .. '_progress'](p, a, b, d)\n"
        "end\n"
        "R.record_match_progress(p, a, b, d, PlayerDataRecord(), 50, 3, 2)\n"
        "print('accepted, total ' .. R.tier_a_total(5))\n"
        "local function fails(f, ...) local ok, e = pcall(f, ...) print(ok and 'no error' or e) end\n"
        "fails(R.record_bowling_progress, p, b, b, d)\n"
        "fails(R.record_keeping_progress, p, a, b)\n"
        "fails(R.record_match_progress, p, a, b, d, p, 50, 39, 2)\n"
        "fails(R.record_match_progress, p, a, b, d, d, 50, 3, 2)\n"
        "engine.stop()\n",
        "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("accepted, total 7750\n"), std::string::npos) << r.out << r.err;
    const std::vector<std::string> errors = {"#2", "CareerRecordA", "#4", "MatchDocument", "#7", "rating", "#5",
                                             "PlayerDataRecord"};
    size_t at = r.out.find("accepted");
    for (const std::string& e : errors) {
        at = r.out.find(e, at);
        EXPECT_NE(at, std::string::npos) << e << "\n" << r.out;
        if (at == std::string::npos) break;
    }
    EXPECT_EQ(r.out.find("no error"), std::string::npos) << r.out;
}

// A node-trail job set's parameters are a Float5 (its thresholds and scale the five floats) and an
// index set is a Short8 (its joints the eight values).
TEST_F(RatingTablesRun, SmallValuesReachScriptsAsTrailValues) {
    const EngineRun r = run_script(
        "local function is_a(v, class)\n"
        "  local c = getmetatable(v)\n"
        "  while c and c ~= class do c = getmetatable(c) and getmetatable(c).__index end\n"
        "  return c == class\n"
        "end\n"
        "local p, s = NodeTrailJobs().params, NodeIndexSet()\n"
        "p.e = 3 s.b = -40000\n"
        "print(string.format('float5 %s %g %g', tostring(is_a(p, Float5)), p.a, p.orientation_scale))\n"
        "print(string.format('short8 %s %d %d', tostring(is_a(s, Short8)), s.joint_1, s.h))\n"
        "engine.stop()\n",
        "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("float5 true 0.15 3\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("short8 true 25536 0\n"), std::string::npos) << r.out << r.err;
}

}  // namespace
