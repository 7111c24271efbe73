// Records the running engine hands scripts under the classes their callers take: a match
// session's statistics blocks (four innings blocks and two side blocks, with each side's rating
// map and pair statistics), the save context's store of teams, on which the fixture and
// home-nation calls run, and the listing table's records, which the record panels show.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "tests/app/engine_program.h"

namespace {

// A team of the data's team file: eleven players (ids id * 100 + 1 to + 11) and one line-up.
std::string team_text(int32_t id, const std::string& name) {
    std::string text = "team " + std::to_string(id) + " " + name + "\n";
    std::string lineup = "lineup";
    for (int32_t k = 1; k <= 11; ++k) {
        const std::string player = std::to_string(id * 100 + k);
        text += "player " + player + " 1 Player " + player + "\n";
        lineup += " " + player;
    }
    return text + lineup + "\n";
}

// One record of the listing file, as its 53 bytes lie: id, category, name, picture code, kind,
// second category, number.
std::string listing_record(uint8_t id, uint8_t category, const std::string& name, const std::string& picture,
                           uint8_t kind, uint8_t category_2, uint8_t number) {
    std::string r;
    r += static_cast<char>(id);
    r += static_cast<char>(category);
    r += name + std::string(24 - name.size(), '\0');
    r += picture + std::string(24 - picture.size(), '\0');
    r += static_cast<char>(kind);
    r += static_cast<char>(category_2);
    r += static_cast<char>(number);
    return r;
}

class HandedBlocksRun : public EngineProgram {
protected:
    // The profile's data: teams 71 and 70 (the fallback pair) and team 30, whose name is the
    // second nation text (the home team of every nation when no team carries the first); a
    // listing of one record and no kind parameters.
    void write_data() {
        for (const char* d : {"/profile", "/profile/data", "/profile/data/teams", "/profile/data/tables"})
            mkdir((dir_ + d).c_str(), 0755);
        write_file(dir_ + "/profile/data/teams/teams.txt",
                   team_text(71, "Coastal Eleven") + team_text(70, "County Select") + team_text(30, "NATION_TEAM_02"));
        std::string listing(1, '\0');
        listing += std::string("\x01\x00\x00\x00", 4) + listing_record(1, 2, "Willow bat", "bat", 1, 3, 42);
        listing += std::string(4, '\0');
        write_file(dir_ + "/profile/data/tables/listing.bin", listing);
    }
};

// Every case prints its label and what it gave (or the error it raised).
constexpr const char* kCases = R"(
local session = MatchSession()
local stats = session.stats
local function is(value, class) return getmetatable(value) == class end
local rating = PlayerRating()
rating.ra = 55
local rec = engine.listings:find(1)
local env = engine.ui_environment
local cases = {
  {'innings blocks', function()
    return tostring(is(stats:innings(1), InningsStats) and is(stats:innings(4), InningsStats)) end},
  {'side blocks', function()
    return tostring(is(stats:side(1), SideStatsBlock) and is(stats:side(2), SideStatsBlock)) end},
  {'rating map and pairs', function()
    return tostring(is(stats:side(1).player_ratings, PlayerRatingMap) and is(stats:side(2).tally_pairs, PairStats)) end},
  {'count over', function()
    Fixtures.count_over(stats:innings(2), InningsState(), 0, 1)
    return stats:innings(2).ball_count .. ' ' .. stats:innings(1).ball_count end},
  {'ratings by reference', function()
    stats:side(2).player_ratings:set(7, rating)
    stats:side(1):load_ratings({[9] = rating})
    return stats:side(2).player_ratings:get(7).ra .. ' ' .. stats:side(1).player_ratings:get(9).ra .. ' '
        .. tostring(stats:side(1).player_ratings:get(7)) end},
  {'innings 5', function() return stats:innings(5) end},
  {'side 0', function() return stats:side(0) end},
  {'store of teams', function() return tostring(is(engine.save_context.teams, TeamSource)) end},
  {'store lookups', function()
    local teams = engine.save_context.teams
    return teams:find_team(71).name .. ', ' .. teams:find_team_by_text('NATION_TEAM_02') .. ', '
        .. teams:find_team_by_text('nobody') .. ', ' .. tostring(teams:find_team(999)) end},
  {'fixture', function()
    local f = Fixture()
    Fixtures.pick_teams(engine.services, engine.save_context.teams, f)
    return f.first_team.name .. ' v ' .. f.second_team.name end},
  {'home team', function()
    local u = UserProfile()
    HomeNation.choose_home_team(u, engine.save_context.teams)
    return u.data.home_team_id end},
  {'fixture on the context', function() Fixtures.pick_teams(engine.services, engine.save_context, Fixture()) end},
  {'listing record', function()
    return tostring(is(rec, DataTableItem) and ListingRecord == DataTableItem) .. ' ' .. rec.text_1 .. ' '
        .. rec.text_2 .. ' ' .. rec.number end},
  {'item card', function()
    local c = UiItemCardPanel(env)
    c:populate(engine.teams, 0, 'pictures/none', rec)
    return c.name end},
  {'record card', function()
    local c = UiRecordCardPanel(env)
    c:populate(engine.teams, rec)
    return c.number end},
  {'record panel', function() UiRecordPanel(env):populate(engine.teams, rec, false) return 'shown' end},
  {'trend arrow', function() UiTrendArrowPanel(env):populate(engine.teams, nil, rec) return 'shown' end},
}
for _, c in ipairs(cases) do
  local ok, v = pcall(c[2])
  print(c[1] .. ': ' .. (ok and tostring(v) or ('error ' .. tostring(v):gsub('\n', ' '))))
end
)";

TEST_F(HandedBlocksRun, ScriptsReachTheBlocksTheStoreAndTheRecordsUnderTheirCallersClasses) {
    write_data();
    const EngineRun r = run_one_frame(kCases);
    const char* const expected[] = {
        "innings blocks: true",
        "side blocks: true",
        "rating map and pairs: true",
        // The over goes to the second innings block only.
        "count over: 1 0",
        "ratings by reference: 55 55 nil",
        "innings 5: error",
        "innings number from 1 to 4 expected",
        "side 0: error",
        "side number 1 or 2 expected",
        "store of teams: true",
        "store lookups: Coastal Eleven, 30, 0, nil",
        // A new profile's default ids name no team: the fallback pair plays.
        "fixture: Coastal Eleven v County Select",
        "home team: 30",
        "fixture on the context: error",
        "TeamSource expected, got SaveContext",
        "listing record: true Willow bat bat 42",
        "item card: Willow bat",
        // The record card's number is the record's first byte.
        "record card: 1",
        "record panel: shown",
        "trend arrow: shown",
    };
    for (const char* line : expected) EXPECT_HAS(r.out, line);
}

// Each block a script holds keeps the session it lies in, and the session goes once the block has.
TEST_F(HandedBlocksRun, EveryBlockKeepsItsSessionAlive) {
    const EngineRun r = run_one_frame(std::string(kHoldingPrelude) + R"(
local routes = {
  {'innings 1', function(s) return s.stats:innings(1) end},
  {'innings 4', function(s) return s.stats:innings(4) end},
  {'side 1', function(s) return s.stats:side(1) end},
  {'side 2', function(s) return s.stats:side(2) end},
  {'ratings 2', function(s) return s.stats:side(2).player_ratings end},
  {'pairs 1', function(s) return s.stats:side(1).tally_pairs end},
}
for _, route in ipairs(routes) do
  local session = MatchSession()
  local block = route[2](session)
  held.session, session = session, nil
  sweep()
  local kept = alive('session')
  block = nil
  sweep()
  print(route[1] .. ' keeps its session: ' .. kept .. ', then lets it go: ' .. tostring(held.session == nil))
end
)");
    for (const char* name : {"innings 1", "innings 4", "side 1", "side 2", "ratings 2", "pairs 1"})
        EXPECT_HAS(r.out, std::string(name) + " keeps its session: true, then lets it go: true");
}

}  // namespace
