// The engine's team data and save context in the running engine: the built-in teams read from
// the game data at boot, a match state set up from a record with them, the record book's refresh
// of its working records, a shipped team and a graph document submitted with the save context (the
// graph read back from a listing with its graphics), and the reports of a missing or damaged team
// file.
#include "host/testing/http_server.h"
#include "tests/app/engine_program.h"

namespace {

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

class TeamDataRun : public EngineProgram {
protected:
    EngineRun run_script(const std::string& code, const std::string& frames = "1") {
        mkdir((dir_ + "/profile").c_str(), 0755);
        write_file(dir_ + "/script.lua", code);
        return run({"--frames", frames, "--profile", dir_ + "/profile", dir_ + "/script.lua"});
    }
    void settings(const std::string& text) {
        mkdir((dir_ + "/profile").c_str(), 0755);
        write_file(dir_ + "/profile/settings.cfg", text);
    }
    // Puts a team file of the profile's data folder in place of the shipped one.
    void own_team_file(const std::string& text) {
        for (const char* d : {"/profile", "/profile/data", "/profile/data/teams"}) mkdir((dir_ + d).c_str(), 0755);
        write_file(dir_ + "/profile/data/teams/teams.txt", text);
    }
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The line-up of a side of a match state, as a text of ids.
constexpr const char* kLineup = R"(
local function lineup(s, side)
  local t = {}
  for i = 1, s:player_count(side) do t[#t + 1] = s:player(side, i) end
  return table.concat(t, ' ')
end
)";

TEST_F(TeamDataRun, AMatchStateSetUpFromARecordHoldsItsTeamsPlayers) {
    const EngineRun r = run_script(std::string(kLineup) + R"(
local ctx = engine.save_context
print('teams', ctx:team_count())
print('team 12: ' .. engine.teams:find_team(12).name .. ', ' .. ctx:find_team(15).name)
local record = MatchRecord()
record.team1, record.team2 = 12, 15
local state = MatchState()
print('set up', MatchSetup.setup(record, state, ctx))
print('side 1: team ' .. state:team_id(1) .. ': ' .. lineup(state, 1))
print('side 2: team ' .. state:team_id(2) .. ': ' .. lineup(state, 2))
-- A record without teams plays the two fallback teams.
local empty = MatchState()
MatchSetup.setup(MatchRecord(), empty, ctx)
print('fallback: teams ' .. empty:team_id(1) .. ' and ' .. empty:team_id(2) .. ', ' .. empty:player_count(1) .. ' players')
print(select(2, pcall(MatchSetup.setup, record, state, {})))
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "teams\t4\t0");
    EXPECT_HAS(r.out, "team 12: Harbour Town, Valley Rovers");
    EXPECT_HAS(r.out, "set up\ttrue");
    // The record's format plays each team's second line-up (its twelfth player for the eleventh).
    EXPECT_HAS(r.out, "side 1: team 12: 1201 1202 1203 1204 1205 1206 1207 1208 1209 1210 1212");
    EXPECT_HAS(r.out, "side 2: team 15: 1501 1502 1503 1504 1505 1506 1507 1508 1509 1510 1512");
    EXPECT_HAS(r.out, "fallback: teams 71 and 70, 11 players");
    EXPECT_HAS(r.out, "bad argument #3 to 'setup' (SaveContext expected, got table)");
    EXPECT_HAS(r.out, "team data        running              4 teams, 51 players from teams/teams.txt");
    EXPECT_EQ(r.err, "");
}

TEST_F(TeamDataRun, TheRecordBooksRefreshGivesAWorkingRecordsStateItsTeamsPlayers) {
    const EngineRun r = run_script(std::string(kLineup) + R"(
local book = MatchRecordBook()
local record = book:new_record()
record.team1, record.team2 = 71, 12
local state = MatchState()
book:refresh_records(state, engine.save_context)
print('refreshed: ' .. state:team_id(1) .. ': ' .. lineup(state, 1) .. '; ' .. state:team_id(2) .. ': ' .. lineup(state, 2))
-- The record takes the line-up the refresh gave its side.
MatchSetup.take_side_sheet(record, state, 1, 0)
local again = MatchState()
MatchSetup.setup(record, again, engine.save_context)
print('again: ' .. lineup(again, 1))
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "refreshed: 71: 7101 7102 7103 7104 7105 7106 7107 7108 7109 7110 7112; "
                      "12: 1201 1202 1203 1204 1205 1206 1207 1208 1209 1210 1212");
    EXPECT_HAS(r.out, "again: 7101 7102 7103 7104 7105 7106 7107 7108 7109 7110 7112");
    EXPECT_EQ(r.err, "");
}

// A missing file (named by the setting) and a damaged one (in the profile's data folder, in
// place of the shipped one): each reported once by name, and the engine runs on with no teams.
TEST_F(TeamDataRun, AMissingOrDamagedTeamFileIsReportedOnceAndTheEngineRunsWithNoTeams) {
    const char* script = R"(
print('teams', engine.save_context:team_count())
print(engine.teams:find_team(12))
print(select(2, pcall(MatchSetup.setup, MatchRecord(), MatchState(), engine.save_context)))
)";
    settings("team_data = teams/none.txt\n");
    EngineRun r = run_script(script);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(occurrences(r.err, "teams/none.txt' cannot be read; the engine runs with no teams"), 1u) << r.err;
    EXPECT_HAS(r.out, "teams\t0\t0");
    EXPECT_HAS(r.out, "nil");
    EXPECT_HAS(r.out, "match set-up failed: a side has no team");
    EXPECT_HAS(r.out, "team data        running (see above)  no teams (teams/none.txt not loaded)");

    settings("");
    own_team_file("team 12 Lonely\nplayer 1201 1 Ann Able\nlineup 1201\n");
    r = run_script(script);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(occurrences(r.err, "is not a team file (team 12 (line 1) has 1 players; a team needs at least 11); "
                                 "the engine runs with no teams"),
              1u)
        << r.err;
    EXPECT_HAS(r.err, "profile/data/teams/teams.txt");
    EXPECT_HAS(r.out, "teams\t0\t0");

    own_team_file(std::string("team 12 T\0\x01\x02", 12));
    r = run_script(script);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(occurrences(r.err, "is not a team file (the file holds a zero byte (not a text file))"), 1u) << r.err;
}

// The graph of the save context's library, naming a graphic of the context's vector scene, is
// submitted as a graph document (the graphic, not yet published, is named by no document id); a
// listing of that document reads it back with its data and the published graphics the listing
// names, whose data is delivered beside the graph's.
TEST_F(TeamDataRun, AGraphDocumentSubmittedWithTheSaveContextIsReadBackWithItsGraphics) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpScriptedReply ok;
    ok.headers = {"Content-Type: application/json"};
    ok.body = "{\"result\": 31}";
    server.queue_reply(ok);
    settings("online.web_url = " + server.url("/api/") + "\n");
    EngineRun r = run_script(R"(
local ctx = engine.save_context
local scene = ctx.graphics
local gid = scene.store_a:add('crest')
print('graphic ' .. gid .. ' in the scene: ' .. tostring(scene:object_by_id(gid) ~= nil))
local slot = GraphSlot()
slot.name = 'Home ground'
slot:graph():set_graphic_a_id(gid)
local id = ctx.graph_library:add_copy(slot)
local request = GraphDocStoreSubmit(GraphDocStoreSettings())
print('started ' .. tostring(request:start({'post', 'graphs'}, ctx.graph_library:find_slot(id), 0, ctx)))
function on_frame()
  if not request:update(1 / 60) and request:state() < 2 then return end
  print('submit state ' .. request:state())
  engine.stop()
end
)",
                                   "300");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "graphic 1024 in the scene: true");
    EXPECT_HAS(r.out, "started true");
    EXPECT_HAS(r.out, "submit state 3");
    const auto submitted = server.requests();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_HAS(submitted[0].path, "/api/graphs");
    // The document as the service keeps it: its name, the graphic's document id and the data.
    std::string body;
    for (char c : submitted[0].body)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\\') body += c;
    EXPECT_HAS(body, "\"title\":\"Homeground\"");
    EXPECT_HAS(body, "\"graphics\":\"\"");
    const size_t data_at = body.find("\"data\":\"");
    ASSERT_NE(data_at, std::string::npos) << body;
    const std::string data = body.substr(data_at + 8, body.find('"', data_at + 8) - data_at - 8);
    ASSERT_GT(data.size(), 16u);

    // The listing names the graph's data and its graphic's data by reference; both are fetched.
    LoopbackHttpServer lister;
    ASSERT_TRUE(lister.ok());
    auto reply = [&](const std::string& text) {
        HttpScriptedReply a;
        a.headers = {"Content-Type: application/json"};
        a.body = text;
        lister.queue_reply(a);
    };
    reply("{\"total\": 1, \"items\": [{\"id\": 5, \"name\": \"Home ground\", \"graphics\": \"900,\", \"data\": "
          "\"graphs/5/data\", \"drawings\": [{\"data\": \"graphics/900/data\"}]}]}");
    reply(data);
    reply("drawing-900");
    reply("{\"total\": 1, \"items\": [{\"id\": 900, \"data\": \"drawing-900\"}]}");
    settings("online.web_url = " + lister.url("/api/") + "\n");
    r = run_script(R"(
local cache = DocumentCache()
local job = GraphDocStoreJob(GraphDocStore(), 0, 0, 0, nil, nil, nil)
job:start({}, {handler = 'graphs', flags = {12, 14}}, engine.save_context, nil, nil, cache)
function on_frame(frame, dt)
  if not job:poll(dt) then return end
  print('listing state ' .. job:job_state() .. ', ' .. job:result_count() .. ' documents')
  local doc = job:result(1)
  print(string.format('graph %d ready %s, graphics %s', doc.id, tostring(doc.ready), table.concat(doc.graphics, ',')))
  local f = io.open(engine.profile_folder .. '/read_back.txt', 'wb')
  f:write(doc.data)
  f:close()
  engine.stop()
end
)",
                   "600");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "graph 5 ready true, graphics 900");
    EXPECT_EQ(read_file(dir_ + "/profile/read_back.txt"), data);
    std::vector<std::string> paths;
    for (const auto& q : lister.requests()) paths.push_back(q.path);
    ASSERT_GE(paths.size(), 3u) << r.out << r.err;
    EXPECT_HAS(paths[0], "/api/graphs");
    EXPECT_EQ(paths[1], "/api/graphs/5/data");
    EXPECT_EQ(paths[2], "/api/graphics/900/data");
}

// A shipped team submitted as a team document with the save context: its name and squad.
TEST_F(TeamDataRun, AShippedTeamIsSubmittedAsATeamDocument) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpScriptedReply ok;
    ok.headers = {"Content-Type: application/json"};
    ok.body = "{\"result\": 12}";
    server.queue_reply(ok);
    settings("online.web_url = " + server.url("/api/") + "\n");
    const EngineRun r = run_script(R"(
local request = TeamDocStoreSubmit(TeamDocStoreSettings())
print('started ' .. tostring(request:start({'post', 'teams'}, engine.teams:find_team(71), 0, engine.save_context)))
function on_frame()
  if not request:update(1 / 60) and request:state() < 2 then return end
  print('submit state ' .. request:state())
  engine.stop()
end
)",
                                   "300");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "started true");
    EXPECT_HAS(r.out, "submit state 3");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_HAS(requests[0].path, "/api/teams");
    std::string body;
    for (char c : requests[0].body)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\\') body += c;
    EXPECT_HAS(body, "\"title\":\"CoastalEleven\"");
    EXPECT_HAS(body, "\"members\":\"7101,7102,7103,7104,7105,7106,7107,7108,7109,7110,7111,7112,7113,\"");
}

// A career a script builds and writes into the save folder: the next run's team data holds its
// team, companion record and player beside the built-in ones, and a match set up with its team
// plays that team's line-up.
TEST_F(TeamDataRun, ACareerSavedIntoTheSaveFolderGivesTheNextRunItsCustomTeamsAndPlayers) {
    mkdir((dir_ + "/profile").c_str(), 0755);
    mkdir((dir_ + "/profile/saves").c_str(), 0755);
    EngineRun r = run_script(R"(
local c = CareerDatabase()
c:add_team(engine.teams:find_team(12))
local t = c.teams:team(1)
t.id, t.second_id, t.companion_id = 5001, 5002, 77
local companion = TeamCompanionRecord()
companion.id, companion.variant = 77, 3
c:add_companion(companion)
local player = PlayerCardRecord()
player.local_id, player.number = 20001, 9
c:add_player(player)
print(select(2, pcall(c.add_team, c, companion)))
local f = assert(io.open(engine.profile_folder .. '/saves/career.sav', 'wb'))
f:write(c:save())
f:close()
print('custom before', select(2, engine.save_context:team_count()))
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bad argument #1 to 'add_team' (TeamRecord expected, got TeamCompanionRecord)");
    EXPECT_HAS(r.out, "custom before\t0");
    EXPECT_HAS(r.out, "no custom teams (career.sav not saved yet)");
    EXPECT_EQ(r.err, "");

    r = run_script(std::string(kLineup) + R"(
local ctx = engine.save_context
print('teams', ctx:team_count())
local team = ctx:find_team(5002)
print('custom team: ' .. team.id .. ' ' .. team.name .. ', companion ' .. team.companion_id)
print('in the database: ' .. engine.teams:find_team(5001).name)
print('companion variant', ctx:find_companion(77).variant, ctx:find_companion(78))
print('player number', ctx:find_player(20001).number, ctx:find_player(1201))
local record = MatchRecord()
record.team1, record.team2 = 5001, 15
local state = MatchState()
MatchSetup.setup(record, state, ctx)
print('side 1: team ' .. state:team_id(1) .. ': ' .. lineup(state, 1))
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "teams\t4\t1");
    EXPECT_HAS(r.out, "custom team: 5001 Harbour Town, companion 77");
    EXPECT_HAS(r.out, "in the database: Harbour Town");
    EXPECT_HAS(r.out, "companion variant\t3\tnil");
    EXPECT_HAS(r.out, "player number\t9\tnil");
    EXPECT_HAS(r.out, "side 1: team 5001: 1201 1202 1203 1204 1205 1206 1207 1208 1209 1210 1212");
    EXPECT_HAS(r.out, "team data        running              4 teams, 51 players from teams/teams.txt; "
                      "1 custom teams, 1 custom players, 1 companion records from career.sav");
    EXPECT_EQ(r.err, "");
}

// The context's store of teams finds a saved career's custom team by either of its ids as the
// save context does, and the fixture's team choice plays a requested custom team on the side it
// was given (before, both fell back to the built-in teams).
TEST_F(TeamDataRun, TheStoreOfTeamsAndTheFixtureFindASavedCareersCustomTeam) {
    mkdir((dir_ + "/profile").c_str(), 0755);
    mkdir((dir_ + "/profile/saves").c_str(), 0755);
    EngineRun r = run_script(R"(
local c = CareerDatabase()
c:add_team(engine.teams:find_team(15))
local t = c.teams:team(1)
t.id, t.second_id = 5001, 5002
local f = assert(io.open(engine.profile_folder .. '/saves/career.sav', 'wb'))
f:write(c:save())
f:close()
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    r = run_script(R"(
local teams, ctx = engine.save_context.teams, engine.save_context
for _, id in ipairs{5001, 5002, 12, 5003} do
  local a, b = teams:find_team(id), ctx:find_team(id)
  print('find ' .. id, a and a.id, b and b.id, a and b and a.name == b.name)
end
for _, requested in ipairs{5001, 5002} do
  local f = Fixture()
  f.requested_team_id = requested
  Fixtures.pick_teams(engine.services, teams, f)
  local picked = f.requested_side == 1 and f.first_team or f.second_team
  local other = f.requested_side == 1 and f.second_team or f.first_team
  print('requested ' .. requested, picked.id, picked.name, other.id ~= 5001)
end
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "find 5001\t5001\t5001\ttrue\n");
    EXPECT_HAS(r.out, "find 5002\t5001\t5001\ttrue\n");
    EXPECT_HAS(r.out, "find 12\t12\t12\ttrue\n");
    EXPECT_HAS(r.out, "find 5003\tnil\tnil\tnil\n");
    EXPECT_HAS(r.out, "requested 5001\t5001\tValley Rovers\ttrue\n");
    EXPECT_HAS(r.out, "requested 5002\t5001\tValley Rovers\ttrue\n");
    EXPECT_EQ(r.err, "");
}

// A career file that is damaged, empty, or named by the setting and missing: reported once with
// its path, and the engine runs on with the built-in teams alone.
TEST_F(TeamDataRun, ABadCareerFileIsReportedOnceAndTheEngineRunsWithBuiltInTeams) {
    struct Case {
        const char* settings;
        const char* file;  // null: no file
        const char* report;
    };
    const Case cases[] = {
        {"", "not a career at all", "saves/career.sav' holds no career; the engine runs with no custom teams or players"},
        {"", "", "saves/career.sav' is empty; the engine runs with no custom teams or players"},
        {"career_file = careers/one.sav\n", nullptr,
         "saves/careers/one.sav' cannot be read; the engine runs with no custom teams or players"},
        {"career_file = ../career.sav\n", "a career the name does not reach",
         "saved career: the file name '../career.sav' is refused (a '.' or '..' step would leave the folder); the "
         "engine runs with no custom teams or players"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        std::system(("rm -rf '" + dir_ + "/profile'").c_str());
        settings(c.settings);
        mkdir((dir_ + "/profile/saves").c_str(), 0755);
        if (c.file) write_file(dir_ + "/profile/saves/career.sav", c.file);
        const EngineRun r = run_script("print('teams', engine.save_context:team_count())\n"
                                       "print('found', engine.save_context:find_team(12).name)\n");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(occurrences(r.err, c.report), 1u) << r.err;
        EXPECT_EQ(occurrences(r.err, "\n"), 1u) << "one cause, one line:\n" << r.err;
        EXPECT_HAS(r.out, "teams\t4\t0");
        EXPECT_HAS(r.out, "found\tHarbour Town");
        EXPECT_HAS(r.out, "team data        running (see above)  4 teams, 51 players from teams/teams.txt; no custom teams");
    }
}

}  // namespace

// A match's innings read the sides' line-ups of the match state set up from the engine's team data:
// the scorecards find the state's side teams through the lookup the match state installs at start.
TEST_F(TeamDataRun, InningsOfASetUpMatchFindTheSidesPlayers) {
    const EngineRun r = run_script(R"(
local record = MatchRecord()
record.team1, record.team2 = 12, 15
local state = MatchState()
print('set up', MatchSetup.setup(record, state, engine.save_context))
local list = record.innings
list:restart(1, 1, state)
local first = list:innings(1)
print('batting side', first:batting_side())
print('batting ids: ' .. table.concat(first:batting_ids(state), ' '))
print('bowling ids: ' .. #first:bowling_ids(state))
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "set up\ttrue");
    EXPECT_HAS(r.out, "batting side\t1");
    EXPECT_HAS(r.out, "batting ids: 1201 1202 1203 1204 1205 1206 1207 1208 1209 1210 1212 0");
    EXPECT_HAS(r.out, "bowling ids: 10");
    EXPECT_EQ(r.out.find("match side team lookup"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

// Custom teams of a saved career whose ids are built-in teams' ids (the first id of one, the second
// id of another) beside ids no built-in team holds: for every id the team the save context finds
// is the team a match set up with that id plays (its line-up), custom teams first wherever a team
// is looked up by id.
TEST_F(TeamDataRun, ACustomTeamHoldingABuiltInIdIsTheTeamThatIdFindsAndPlays) {
    mkdir((dir_ + "/profile").c_str(), 0755);
    mkdir((dir_ + "/profile/saves").c_str(), 0755);
    EngineRun r = run_script(R"(
local c = CareerDatabase()
c:add_team(engine.teams:find_team(15))
c:add_team(engine.teams:find_team(71))
local a, b = c.teams:team(1), c.teams:team(2)
a.id, a.second_id = 12, 5012
b.id, b.second_id = 5001, 70
local f = assert(io.open(engine.profile_folder .. '/saves/career.sav', 'wb'))
f:write(c:save())
f:close()
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    r = run_script(R"(
local ctx = engine.save_context
for _, id in ipairs{12, 5012, 70, 5001, 15, 71} do
  local found = ctx:find_team(id)
  local record = MatchRecord()
  record.team1, record.team2 = id, 15
  local state = MatchState()
  MatchSetup.setup(record, state, ctx)
  print(string.format('id %d: finds %d/%d %s; plays %d (first player %d)', id, found.id, found.second_id, found.name,
                      state:team_id(1), state:player(1, 1)))
end
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "id 12: finds 12/5012 Valley Rovers; plays 12 (first player 1501)\n");
    EXPECT_HAS(r.out, "id 5012: finds 12/5012 Valley Rovers; plays 12 (first player 1501)\n");
    EXPECT_HAS(r.out, "id 70: finds 5001/70 Coastal Eleven; plays 5001 (first player 7101)\n");
    EXPECT_HAS(r.out, "id 5001: finds 5001/70 Coastal Eleven; plays 5001 (first player 7101)\n");
    EXPECT_HAS(r.out, "id 15: finds 15/0 Valley Rovers; plays 15 (first player 1501)\n");
    EXPECT_HAS(r.out, "id 71: finds 71/0 Coastal Eleven; plays 71 (first player 7101)\n");
    EXPECT_EQ(r.err, "");
}
