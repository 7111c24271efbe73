// Team files: the text of the game data's built-in teams. A file the reader takes holds only
// whole teams: enough players, line-ups of squad players, role holders on their line-up and
// format indices that name a line-up; a refused file leaves the database as it was.
#include <string>

#include "fuzz/fuzz_support.h"
#include "game/ai/team_player_database.h"
#include "game/ai/teams/team_data_file.h"

namespace {

// Reads a team file into a fresh database and checks the outcome both ways. A refused file must
// give a reason and leave no teams or players; a taken one must hold at least one team, and each
// of its teams is checked against the database and its own squad. This helper searches only the
// used part of a line-up, so role holders are matched against real places. The seeds are built as
// text, from complete teams and from small departures from them.
bool on_sheet(const TeamSheet& s, int32_t id) {
    for (int32_t i = 0; i < s.count; ++i)
        if (s.players[i] == id) return true;
    return false;
}

void check_team(const TeamPlayerDatabase& db, const TeamRecord& t) {
    // Compares addresses, not contents: if two teams shared an id, the lookup could return only
    // one of them and the other would fail here.
    fuzz::expect(db.find_team(t.id0) == &t, "a team is not found by its id");
    // The counts are checked before the loops below use them to index the fixed-size arrays.
    fuzz::expect(t.squad.count >= kTeamDataMinPlayers && t.squad.count <= TeamRecord::kSquad, "a squad of the wrong size");
    fuzz::expect(t.sheets.count >= 1 && t.sheets.count <= TeamRecord::kSheets, "a team without line-ups");
    for (int32_t i = 0; i < t.squad.count; ++i)
        fuzz::expect(db.find_player(t.squad.entries[i]) != nullptr, "a squad player without a player entry");
    for (int32_t k = 0; k < t.sheets.count; ++k) {
        const TeamSheet& s = t.sheets.entries[k];
        fuzz::expect(s.count >= 1 && s.count <= TeamSheet::kCapacity, "a line-up of the wrong size");
        for (int32_t i = 0; i < s.count; ++i) fuzz::expect(t.in_squad(s.players[i]), "a line-up player outside the squad");
        // Zero stands for a role nobody holds; any other value must be a player of this same
        // line-up, not merely of the squad.
        for (int32_t r : s.role_players) fuzz::expect(r == 0 || on_sheet(s, r), "a role holder off the line-up");
    }
    // -1 means the format has no line-up. With one line-up the accepted values are -1 and 0.
    for (int8_t f : t.format_sheet) fuzz::expect(f >= -1 && f < t.sheets.count, "a format names no line-up");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    TeamPlayerDatabase db;
    std::string problem;
    const bool taken = read_team_data(reinterpret_cast<const char*>(data), size, db, problem);
    if (!taken) {
        fuzz::expect(!problem.empty(), "a refused file without a reason");
        // The database was empty before the read, so empty lists are what unchanged means here.
        fuzz::expect(db.builtin_teams.empty() && db.players.empty(), "a refused file changed the database");
        return 0;
    }
    fuzz::expect(!db.builtin_teams.empty(), "a taken file without teams");
    for (const TeamRecord& t : db.builtin_teams) check_team(db, t);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto seed = [](const char* name, const std::string& text) { return FuzzSeed{name, std::vector<uint8_t>(text.begin(), text.end())}; };
    // For id 12 this gives players 1201 to 1212, a line-up of 1201 to 1211, and roles held by 1201
    // and 1211 with two left at 0.
    auto team = [](int id) {
        const std::string p = std::to_string(id * 100);
        std::string t = "# a team\nteam " + std::to_string(id) + " Harbour Town\n";
        for (int i = 1; i <= 12; ++i) t += "player " + std::to_string(id * 100 + i) + " " + std::to_string(i % 3) + " First Last\n";
        t += "lineup";
        for (int i = 1; i <= 11; ++i) t += " " + std::to_string(id * 100 + i);
        t += "\nroles " + std::to_string(id * 100 + 1) + " 0 " + std::to_string(id * 100 + 11) + " 0\nformats 0 -1 0 0\n";
        return t;
    };
    // Teams 12 and 15 have separate player ranges, so they can share a file. The last seed follows
    // a whole team with a second roles line naming ids outside its squad.
    return {seed("one_team.txt", team(12)), seed("two_teams.txt", team(12) + "\t" + team(15)),
            seed("short_squad.txt", "team 3 Few\nplayer 1 1 A B\nlineup 1\n"), seed("bad_roles.txt", team(12) + "roles 1 2\n")};
}
