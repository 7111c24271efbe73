// Objects that store a career's team records, as a season or a team grid given a career's teams
// does: a season's teams, a grid or list's rows, a fixture's teams, a team source's override team,
// the rows a row array copied, and what their reads hand out. A record may reach them through a
// position view (a grid's selected team or row, whose position shows another team once the grid
// is filled again): each keeps the career the record belongs to, whatever view it came through,
// so the career dropped and the first grid filled again, every one still reads the career's team
// (under the address checker a read of the freed career ends the run). The run then shuts down
// cleanly.
#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

constexpr const char kTeamPrelude[] = R"lua(
function sweep() for _ = 1, 6 do collectgarbage() end end
env = engine.ui_environment
-- The team of a new career that only the record returned refers to: built-in team 12 copied,
-- with an id of its own.
function career_team()
  local c = CareerDatabase()
  c:add_team(engine.teams:find_team(12))
  local t = c.teams:team(1)
  t.id = 5001
  return t
end
-- The selected team of the row's first grid, filled with a career's team: a position view of
-- the grid's rows.
function shown(s)
  s.a = UiTeamGrid(env)
  s.a:fill_from_list(env, nil, {career_team()})
  return s.a.selected_team
end
-- A list showing a career's team through a source that is dropped at once.
function list_of_career_team()
  local source = TeamGridSource()
  source.override_team = career_team()
  local l = UiTeamList(env)
  l:add_team(source, 1)
  return l
end
-- The first grid filled again with an engine team: nothing the script holds refers to the career.
function refill(s)
  if s.a then s.a:fill_from_list(env, nil, {engine.teams:find_team(12)}) end
  sweep()
end
-- A career team with two alternatives (its count, bytes 1128 to 1131 of the record, set in the
-- saved bytes, loaded into a second career).
local function le32(v)
  return string.char(v % 256, math.floor(v / 256) % 256, math.floor(v / 65536) % 256, math.floor(v / 16777216) % 256)
end
function team_with_alternatives()
  local saved = CareerDatabase()
  saved:add_team(engine.teams:find_team(12))
  local team = saved.teams:team(1)
  team.id, team.second_id = 5001, 5002
  local bytes = saved:save()
  local at = assert(bytes:find(le32(5001) .. le32(5002), 1, true))
  local career = CareerDatabase()
  assert(career:load(bytes:sub(1, at + 1127) .. le32(2) .. bytes:sub(at + 1132)))
  return career.teams:team(1)
end
)lua";

const FrameRow kHolderRows[] = {
    {"a season's career team picked for a fixture after the career was dropped",
     "s.season = SeasonState() s.season:add_team(career_team())", "refill(s)",
     "local f = Fixture() f.season = s.season f.scheduled_match = SeasonMatch(0, 0) "
     "Fixtures.pick_teams(engine.services, engine.save_context.teams, f) s.f = f return f.first_team.id",
     nullptr, "5001"},
    {"a grid filled from another grid's selected team",
     "s.b = UiTeamGrid(env) s.b:fill_from_list(env, nil, {shown(s)})", "refill(s)",
     "s.b:sort() return s.b:row_at(0).team.id", nullptr, "5001"},
    {"a fixture's first team set to a grid's selected team", "s.f = Fixture() s.f.first_team = shown(s)", "refill(s)",
     "return s.f.first_team.id", nullptr, "5001"},
    {"a source's override team from a grid's selected team added to a grid and a list, the source dropped",
     "s.src = TeamGridSource() s.src.override_team = shown(s) s.b = UiTeamGrid(env) s.b:add_team(s.src, 1) "
     "s.l = UiTeamList(env) s.l:add_team(s.src, 1)",
     "s.src = nil refill(s)", "return s.b:team_id_at(1) .. ' ' .. s.l:team_id_at(1)", nullptr, "5001 5001"},
    {"a source's override team from a grid's selected team added after the career was dropped",
     "s.src = TeamGridSource() s.src.override_team = shown(s)", "refill(s)",
     "local g = UiTeamGrid(env) g:add_team(s.src, 1) return g:team_id_at(1)", nullptr, "5001"},
    {"a grid's selected row appended to a row array and to another grid's rows",
     "shown(s) s.rows = ColumnRecord16Array() s.rows:append(s.a:selected_row()) "
     "s.b = UiTeamGrid(env) s.b.rows:append(s.a:selected_row())",
     "refill(s)", "return s.rows:get(1).team.id .. ' ' .. s.b:team_id_at(1)", nullptr, "5001 5001"},
    {"a team list's row appended to a row array, the list then filled again",
     "s.l = list_of_career_team() s.rows = TeamListRowArray() s.rows:append(s.l:row_at(0))",
     "s.l:fill_from_ids(TeamGridSource(), 0, 0) sweep()", "return s.rows:get(1).team.id", nullptr, "5001"},
    {"a team list's selected team and row team read after the list was filled again",
     "s.l = list_of_career_team() s.l:select_team(5001) s.selected = s.l.selected_team s.team = s.l:row_at(0).team",
     "s.l:fill_from_ids(TeamGridSource(), 0, 0) sweep()", "return s.selected.id .. ' ' .. s.team.id", nullptr,
     "5001 5001"},
    {"a fixture's team read, then the member cleared",
     "s.f = Fixture() s.f.first_team = career_team() s.team = s.f.first_team s.f.first_team = nil", "sweep()",
     "return s.team.id", nullptr, "5001"},
    {"a team's alternative taken through a grid's selected team",
     "s.a = UiTeamGrid(env) s.a:fill_from_list(env, nil, {team_with_alternatives()}) "
     "s.e = MatchRulesScript.team_entry_for_format(MatchRules(), s.a.selected_team)",
     "refill(s)", "return math.type and math.type(s.e:word(1)) or type(s.e:word(1))", nullptr, "number"},
};

TEST_F(EngineProgram, WhatStoresACareersTeamKeepsTheCareerWhateverViewTheTeamCameThrough) {
    write_file(dir_ + "/holders.lua", std::string(kTeamPrelude) + frame_row_script(kHolderRows, 6));
    const EngineRun r = run({"--frames", "10", "--profile", dir_ + "/profile", dir_ + "/holders.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kHolderRows);
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
