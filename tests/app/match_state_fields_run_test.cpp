// A match state in the running engine: its configuration's saved fields, read and set under their
// saved names on the state and on a configuration value, and a match started from a record whose
// sides' squad players all have their condition entries.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/engine_program.h"

namespace {

class MatchStateFieldsRun : public EngineProgram {
protected:
    EngineRun run_script(const std::string& code) {
        mkdir((dir_ + "/profile").c_str(), 0755);
        write_file(dir_ + "/script.lua", code);
        return run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/script.lua"});
    }
    // The shipped teams and team 40, whose squad is 35 players (4001 to 4035), in the profile's
    // data folder in place of the shipped team file.
    void add_team_of_35() {
        std::string text = read_file(std::string(kEngineDataDir) + "/teams/teams.txt");
        text += "\nteam 40 Big Squad\n";
        for (int n = 1; n <= 35; ++n) text += "player " + std::to_string(4000 + n) + " 1 Player Number" + std::to_string(n) + "\n";
        text += "lineup 4001 4002 4003 4004 4005 4006 4007 4008 4009 4010 4011\nformats 0 0 0 0\n";
        for (const char* d : {"/profile", "/profile/data", "/profile/data/teams"}) mkdir((dir_ + d).c_str(), 0755);
        write_file(dir_ + "/profile/data/teams/teams.txt", text);
    }
};

// Every saved field of the configuration from text33 on, in saved order, with a value unlike its
// default: texts at their full length (one character less than the field), flags the other way,
// numbers far from their defaults.
constexpr const char* kFields = R"(
local fields = {
  {'text33', string.rep('a', 32)}, {'text5', 'bcde'}, {'text8', 'cdefghi'}, {'text24', string.rep('d', 23)},
  {'flag01', true}, {'short_setting', 60001},
}
for i = 2, 20 do fields[#fields + 1] = {string.format('flag%02d', i), true} end
for _, f in ipairs{{'real_setting', 2.5}, {'setting01', 201}, {'setting02', 202}, {'int_setting', -7},
                   {'tracked_id', 4000000001}} do fields[#fields + 1] = f end
for i = 3, 13 do fields[#fields + 1] = {string.format('setting%02d', i), 200 + i} end
for _, f in ipairs{{'text20', string.rep('e', 19)}, {'boxed_value', -123456}, {'ref_id', 77}, {'flag21', true},
                   {'flag22', false}, {'flag23', false}} do fields[#fields + 1] = f end

local function values(object)
  local out = {}
  for _, f in ipairs(fields) do out[#out + 1] = tostring(object[f[1]]) end
  return table.concat(out, ' ')
end
local function mismatches(object)
  local bad = {}
  for _, f in ipairs(fields) do
    if object[f[1]] ~= f[2] then bad[#bad + 1] = f[1] .. '=' .. tostring(object[f[1]]) end
  end
  return #bad == 0 and 'none' or table.concat(bad, ' ')
end
)";

// The defaults a new state holds (the texts empty but text20, "none"), then every field set and
// read back on the state, on the state's configuration (the same storage) and on a configuration
// value. Setting them all before reading any shows that no two names share a field.
TEST_F(MatchStateFieldsRun, EveryConfigurationFieldIsSetAndReadBackUnderItsSavedName) {
    const EngineRun r = run_script(std::string(kFields) + R"(
print('fields', #fields)
local state = MatchState()
print('defaults: ' .. values(state))
for _, f in ipairs(fields) do state[f[1]] = f[2] end
print('state mismatches: ' .. mismatches(state))
print('config mismatches: ' .. mismatches(state.config))
local config = MatchConfig()
for _, f in ipairs(fields) do config[f[1]] = f[2] end
print('value mismatches: ' .. mismatches(config))
print('fresh state untouched', MatchState().flag05, MatchState().setting10)
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "fields\t47\n");
    EXPECT_HAS(r.out, "defaults:     false 2 " + [] {
        std::string flags;
        for (int i = 2; i <= 20; ++i) flags += "false ";
        return flags;
    }() + "0 0 0 14 0 2 1 29 0 0 0 1 0 0 2 0 none 0 -1 false true true\n");
    EXPECT_HAS(r.out, "state mismatches: none\n");
    EXPECT_HAS(r.out, "config mismatches: none\n");
    EXPECT_HAS(r.out, "value mismatches: none\n");
    EXPECT_HAS(r.out, "fresh state untouched\tfalse\t0\n");
}

// A text longer than its field is refused naming the field and its bound, and the field keeps
// what it held; a value of the wrong type names the type expected.
TEST_F(MatchStateFieldsRun, ATextLongerThanItsFieldIsRefusedAndTheFieldKeepsItsText) {
    const EngineRun r = run_script(R"(
local state, config = MatchState(), MatchConfig()
state.text5, config.text24 = 'abcd', 'kept'
for _, case in ipairs{{state, 'text5', 'abcde'}, {state, 'text33', string.rep('x', 33)},
                      {config, 'text24', string.rep('y', 24)}, {config, 'text20', string.rep('z', 20)},
                      {state, 'text8', 'ab\0cd'}} do
  local ok, err = pcall(function() case[1][case[2]] = case[3] end)
  print(case[2], ok, err, '[' .. case[1][case[2]] .. ']')
end
print('number', pcall(function() state.setting06 = 'many' end))
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "text5\tfalse\t");
    EXPECT_HAS(r.out, "text5: a text of at most 4 characters without zero bytes expected, got 5 characters\t[abcd]\n");
    EXPECT_HAS(r.out, "text33: a text of at most 32 characters without zero bytes expected, got 33 characters\t[]\n");
    EXPECT_HAS(r.out, "text24: a text of at most 23 characters without zero bytes expected, got 24 characters\t[kept]\n");
    EXPECT_HAS(r.out, "text20: a text of at most 19 characters without zero bytes expected, got 20 characters\t[none]\n");
    EXPECT_HAS(r.out, "text8: a text of at most 7 characters without zero bytes expected, got 5 characters\t[]\n");
    EXPECT_HAS(r.out, "number\tfalse\t");
    EXPECT_HAS(r.out, "bad argument #3 to '__newindex' (number expected, got string)");
}

// The number fields of the configuration at and past the bounds of their types, on the state and
// on a configuration value: at a bound the value is kept exactly; one past it, or a fraction for an
// integer field, is refused naming the field and its range, and the field keeps its value.
TEST_F(MatchStateFieldsRun, ANumberFieldTakesItsTypesBoundsAndRefusesWhatLiesPastThem) {
    struct Row {
        const char* name;
        const char* lo;
        const char* hi;
        const char* range;  // as the refusal names it
    };
    std::vector<Row> rows = {{"short_setting", "0", "65535", "integer from 0 to 65535"},
                             {"int_setting", "-2147483648", "2147483647", "integer from -2147483648 to 2147483647"},
                             {"tracked_id", "0", "4294967295", "integer from 0 to 4294967295"},
                             {"boxed_value", "-2147483648", "2147483647", "integer from -2147483648 to 2147483647"},
                             {"ref_id", "-2147483648", "2147483647", "integer from -2147483648 to 2147483647"}};
    const std::vector<std::string> bytes = {"setting01", "setting02", "setting03", "setting04", "setting05",
                                            "setting06", "setting07", "setting08", "setting09", "setting10",
                                            "setting11", "setting12", "setting13"};
    for (const std::string& b : bytes) rows.push_back({b.c_str(), "0", "255", "integer from 0 to 255"});
    std::string script = "local rows = {\n";
    for (const Row& r : rows) script += std::string("  {'") + r.name + "', " + r.lo + ", " + r.hi + "},\n";
    script += R"(}
local function try(object, name, value)
  local ok, err = pcall(function() object[name] = value end)
  return ok and 'taken' or err:match(':%d+: (.*)$')
end
for _, holder in ipairs{{'state', MatchState()}, {'config', MatchConfig()}} do
  local label, object = holder[1], holder[2]
  for _, r in ipairs(rows) do
    local name, lo, hi = r[1], r[2], r[3]
    object[name] = lo
    local at_lo = object[name]
    object[name] = hi
    local at_hi = object[name]
    print(string.format('%s %s at bounds %s %s', label, name, tostring(at_lo == lo), tostring(at_hi == hi)))
    for _, past in ipairs{{'above', hi + 1}, {'below', lo - 1}, {'fraction', hi - 0.5}, {'far', 2^40}} do
      print(string.format('%s %s %s: %s; kept %s', label, name, past[1], try(object, name, past[2]), tostring(object[name] == hi)))
    end
  end
  object.real_setting = 3.4028234663852886e38
  print(label .. ' real_setting at bound', object.real_setting == 3.4028234663852886e38)
  print(label .. ' real_setting past: ' .. try(object, 'real_setting', 1e39) .. '; kept '
        .. tostring(object.real_setting == 3.4028234663852886e38))
  print(label .. ' real_setting infinity: ' .. try(object, 'real_setting', -math.huge) .. ' ' .. object.real_setting)
end
)";
    const EngineRun r = run_script(script);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto text_of = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.0f", v);
        return std::string(b);
    };
    for (const char* holder : {"state", "config"}) {
        for (const Row& row : rows) {
            const std::string at = std::string(holder) + " " + row.name + " ";
            EXPECT_HAS(r.out, at + "at bounds true true\n");
            const double lo = std::stod(row.lo), hi = std::stod(row.hi);
            const std::pair<const char*, std::string> past[] = {
                {"above", text_of(hi + 1)}, {"below", text_of(lo - 1)}, {"fraction", text_of(hi - 1) + ".5"}, {"far", "1099511627776"}};
            for (const auto& [kind, got] : past)
                EXPECT_HAS(r.out, at + kind + ": " + row.name + ": " + row.range + " expected, got " + got + "; kept true\n");
        }
        EXPECT_HAS(r.out, std::string(holder) + " real_setting at bound\ttrue\n");
        EXPECT_HAS(r.out, std::string(holder) + " real_setting past: real_setting: number from -3.40282347e+38 to "
                                                "3.40282347e+38 (a float) expected, got 1e+39; kept true\n");
        EXPECT_HAS(r.out, std::string(holder) + " real_setting infinity: taken -inf\n");
    }
    EXPECT_EQ(r.err, "");
}

// A match started from a record of teams 12 and 15: every player of each side's squad list (the
// team's thirteen, the line-up's eleven among them) has his condition entry in his side's
// ratings, at the full level with no offset, and none in the other side's.
TEST_F(MatchStateFieldsRun, AStartedMatchRatesEveryPlayerOfBothSidesSquads) {
    const EngineRun r = run_script(R"(
local record = MatchRecord()
record.team1, record.team2 = 12, 15
local session = MatchSession()
local state, stats = session.state, session.stats
print('started', MatchSetup.start_match(record, state, session.progress, stats, engine.save_context, KeyedCurveTable()))
print('line-up', state:player(1, 1), state:player_count(1), state:player(2, 11))
for side, team in ipairs{12, 15} do
  local rated, other, levels = {}, 0, {}
  for n = 1, 13 do
    local id = team * 100 + n
    local e = stats:side(side).player_ratings:get(id)
    if e then
      rated[#rated + 1] = n
      levels[string.format('%.1f/%.1f', e.ra, e.rb)] = true
    end
    if stats:side(3 - side).player_ratings:get(id) then other = other + 1 end
  end
  local shown = {}
  for k in pairs(levels) do shown[#shown + 1] = k end
  print('side ' .. side .. ' rated: ' .. table.concat(rated, ' ') .. '; in the other side ' .. other
        .. '; levels ' .. table.concat(shown, ' '))
end
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "started\ttrue\n");
    EXPECT_HAS(r.out, "line-up\t1201\t11\t1512\n");
    EXPECT_HAS(r.out, "side 1 rated: 1 2 3 4 5 6 7 8 9 10 11 12 13; in the other side 0; levels 100.0/0.0\n");
    EXPECT_HAS(r.out, "side 2 rated: 1 2 3 4 5 6 7 8 9 10 11 12 13; in the other side 0; levels 100.0/0.0\n");
}

// Matches started one after another on one session: each side's condition map holds exactly the
// squad of the team it plays now (every player of it, none of an earlier start's other teams),
// and a squad of 35 is rated whole. A script's own apply_conditions over squads its maps have no
// room for is a script error that changes nothing.
TEST_F(MatchStateFieldsRun, EachStartOnOneSessionRatesExactlyTheSidesCurrentSquads) {
    add_team_of_35();
    const EngineRun r = run_script(R"(
local squads = {[12] = 13, [15] = 13, [70] = 12, [71] = 13, [40] = 35}
local session = MatchSession()
local state, stats = session.state, session.stats
local function side_line(side, team)
  local map, own, others = stats:side(side).player_ratings, 0, 0
  for t in pairs(squads) do
    for n = 1, 35 do
      if map:get(t * 100 + n) then
        if t == team then own = own + 1 else others = others + 1 end
      end
    end
  end
  return string.format('side %d team %d: %d of %d rated, %d others', side, state:team_id(side), own, squads[team], others)
end
for i, teams in ipairs{{12, 15}, {15, 12}, {70, 71}, {40, 12}, {71, 40}, {12, 15}} do
  local record = MatchRecord()
  record.team1, record.team2 = teams[1], teams[2]
  local ok, err = pcall(MatchSetup.start_match, record, state, session.progress, stats, engine.save_context, KeyedCurveTable())
  print(string.format('start %d %s; %s; %s', i, tostring(ok and err or err), side_line(1, teams[1]), side_line(2, teams[2])))
end
-- Side 1 holds team 12's 13 entries; a set-up of 40 against 15 gives it a squad of 35 more.
local record = MatchRecord()
record.team1, record.team2 = 40, 15
MatchSetup.setup(record, state, engine.save_context)
print('apply', pcall(Fixtures.apply_conditions, state, stats, session.progress, true))
print('after: ' .. side_line(1, 12))
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "start 1 true; side 1 team 12: 13 of 13 rated, 0 others; side 2 team 15: 13 of 13 rated, 0 others\n");
    EXPECT_HAS(r.out, "start 2 true; side 1 team 15: 13 of 13 rated, 0 others; side 2 team 12: 13 of 13 rated, 0 others\n");
    EXPECT_HAS(r.out, "start 3 true; side 1 team 70: 12 of 12 rated, 0 others; side 2 team 71: 13 of 13 rated, 0 others\n");
    EXPECT_HAS(r.out, "start 4 true; side 1 team 40: 35 of 35 rated, 0 others; side 2 team 12: 13 of 13 rated, 0 others\n");
    EXPECT_HAS(r.out, "start 5 true; side 1 team 71: 13 of 13 rated, 0 others; side 2 team 40: 35 of 35 rated, 0 others\n");
    EXPECT_HAS(r.out, "start 6 true; side 1 team 12: 13 of 13 rated, 0 others; side 2 team 15: 13 of 13 rated, 0 others\n");
    EXPECT_HAS(r.out, "apply\tfalse\t");
    EXPECT_HAS(r.out, "apply_conditions: the condition map of side 1 cannot take its squad (13 players held, at most 35); "
                      "nothing was changed");
    EXPECT_HAS(r.out, "after: side 1 team 40: 13 of 13 rated, 0 others\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
