#pragma once
// The built-in teams of the game data: a text file read into a team database (its built-in teams
// with their squads and line-ups, and their players).
//
// One statement a line; '#' starts a comment, blank lines are skipped, words are separated by
// spaces or tabs:
//   team <id> <name...>              a new built-in team, id 1 to 999 (the id its index holds)
//   player <id> <role> <first> <last...>
//                                    a player of the last team's squad, id 1 to 9,999, role 0 to
//                                    255; a player belongs to one team of the file
//   lineup <id...>                   a line-up of the last team: 1 to 12 of its squad's players
//   roles <id> <id> <id> <id>        the last line-up's four role holders (0: none; others on it)
//   formats <k> <k> <k> <k>          the last team's line-up index for each match format (-1 to 7)
// Every team ends with at least eleven players and one line-up; a team without `formats` plays
// its first line-up in every format. At most 256 teams of at most 35 players.
#include <cstddef>
#include <cstdint>
#include <string>

class TeamPlayerDatabase;

// The file's name among the data files; the setting `team_data` names another.
constexpr const char* kTeamDataFileName = "teams/teams.txt";
constexpr int32_t kTeamDataMaxBytes = 1 << 20;
constexpr int32_t kTeamDataMinPlayers = 11;

// Reads the file's text into `out` (built-in teams and players added). False with `problem`
// ("line N: what is wrong") for a text that is not a whole team file: `out` is then left as it was.
bool read_team_data(const char* text, size_t size, TeamPlayerDatabase& out, std::string& problem);
