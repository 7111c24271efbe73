// The team file's reader: statements are checked line by line into a scratch database, which
// replaces nothing until the whole file has been read.
#include "game/ai/teams/team_data_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "game/ai/team_player_database.h"

namespace {

constexpr int32_t kMaxTeams = 256;
constexpr int32_t kMaxPlayerId = 9999;

// The state of the line being read: its words, its number for messages, and the problem found. The
// words are replaced with each line, so a reference to one of them lasts only until the next
// split.
struct Reader {
    std::vector<std::string> words;
    int32_t line = 0;
    std::string problem;

    // Returns false in each case, so a caller can record the problem and stop in one expression,
    // as in ok = r.fail(...).
    bool fail(const std::string& what) {
        problem = "line " + std::to_string(line) + ": " + what;
        return false;
    }
    // Word i as a whole decimal integer within [low, high].
    bool number(size_t i, int64_t low, int64_t high, int64_t& out, const char* what) {
        if (i >= words.size()) return fail(std::string("missing ") + what);
        const char* s = words[i].c_str();
        char* end = nullptr;
        // strtoll sets errno on overflow but doesn't clear it on success, so an old ERANGE would
        // reject a good number.
        errno = 0;
        const long long v = std::strtoll(s, &end, 10);
        // Refuses a word without digits (end == s), one with something after them such as "12x"
        // (*end), one too large for long long, and one outside the limits. The output is written
        // only when all of these pass.
        if (end == s || *end || errno == ERANGE || v < low || v > high)
            return fail(std::string(what) + " '" + words[i] + "' is not a number from " + std::to_string(low) + " to " +
                        std::to_string(high));
        out = v;
        return true;
    }
    // The words from i on, joined by single spaces.
    std::string rest(size_t i) const {
        std::string s;
        // Blanks between words shrink to one space: for "team 5 New   York", rest(2) gives "New
        // York". Past the last word the result is empty, which the team statement uses to detect a
        // missing name.
        for (; i < words.size(); ++i) s += (s.empty() ? "" : " ") + words[i];
        return s;
    }
};

// The next word of a line from p on (words end at blanks, and '#' starts a comment that runs to
// the line's end); empty, with p at the end, when the line has no more.
std::string_view next_word(const char*& p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    // A '#' also ends a word it touches: "Smith#old" gives "Smith", and the next call stops here.
    // Moving p to the end makes further calls on the line return empty too.
    if (p >= end || *p == '#') {
        p = end;
        return {};
    }
    const char* w = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '#') ++p;
    // The view points into the caller's text; split copies it into a string of its own.
    return {w, static_cast<size_t>(p - w)};
}

void split(const char* begin, const char* end, std::vector<std::string>& out) {
    out.clear();
    for (const char* p = begin;;) {
        const std::string_view w = next_word(p, end);
        if (w.empty()) break;
        out.emplace_back(w);
    }
}

// Clears the field first and copies at most size - 1 bytes, so the text ends in a zero and a
// longer one is cut. The size must be at least 1, or size - 1 would wrap around.
void copy_text(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size() < size - 1 ? text.size() : size - 1);
}

bool sheet_has(const TeamSheet& s, int32_t id) {
    for (int32_t i = 0; i < s.count; ++i)
        if (s.players[i] == id) return true;
    return false;
}

// A finished team has enough players and a line-up; each format's index names one of them.
bool close_team(Reader& r, const TeamRecord* team, int32_t team_line) {
    // The first "team" line has no team before it to check; a file with no team at all is reported
    // at the end of read_team_data.
    if (!team) return true;
    const std::string name = "team " + std::to_string(team->id0) + " (line " + std::to_string(team_line) + ")";
    // Said of the team, not of the line that ended it.
    auto fail = [&](const std::string& what) {
        r.problem = what;
        return false;
    };
    if (team->squad.count < kTeamDataMinPlayers)
        return fail(name + " has " + std::to_string(team->squad.count) + " players; a team needs at least " +
                      std::to_string(kTeamDataMinPlayers));
    if (team->sheets.count == 0) return fail(name + " has no line-up");
    // Checked only now because a "formats" line may come before the line-ups it names, and the
    // count is final once the team ends. With two line-ups, 0 and 1 pass and 2 fails; the -1 that
    // "formats" accepts passes as well.
    for (int8_t k : team->format_sheet)
        if (k >= team->sheets.count) return fail(name + " names line-up " + std::to_string(k) + " of " +
                                                   std::to_string(team->sheets.count));
    return true;
}

// Lines whose first word is "team", at most kMaxTeams + 1: room for the records the text will add.
size_t team_lines(const char* text, size_t size) {
    size_t n = 0;
    const char* p = text;
    const char* end = text + size;
    // Stops at 257, one more than the reader accepts, so a file with far more team lines can't ask
    // for a larger reservation.
    while (p < end && n <= static_cast<size_t>(kMaxTeams)) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* line_end = eol ? eol : end;
        // Uses the same word rule as split, so indented team lines count and commented ones don't,
        // just as in the main loop.
        if (next_word(p, line_end) == "team") ++n;
        p = eol ? eol + 1 : end;
    }
    return n;
}
}  // namespace

// On failure returns false with the reason in problem and leaves out as it was. The first error
// ends the reading, so one problem is reported per call.
bool read_team_data(const char* text, size_t size, TeamPlayerDatabase& out, std::string& problem) {
    Reader r;
    TeamPlayerDatabase scratch;
    std::set<int32_t> player_ids;
    TeamRecord* team = nullptr;
    int32_t team_line = 0;
    bool lineup_open = false;  // the last statement of the team was a line-up (roles may follow)
    if (size > static_cast<size_t>(kTeamDataMaxBytes)) {
        problem = "the file is larger than " + std::to_string(kTeamDataMaxBytes) + " bytes";
        return false;
    }
    // number() reads its word as a C string, where a zero byte would hide whatever follows it;
    // ruling zeros out here keeps that test of the whole word valid.
    if (std::memchr(text, 0, size)) {
        problem = "the file holds a zero byte (not a text file)";
        return false;
    }
    // Team records are large: lists grown a doubling at a time would copy every record into
    // fresh memory on the way, so the team list gets its room once.
    scratch.builtin_teams.reserve(team_lines(text, size));
    const char* p = text;
    const char* end = text + size;
    bool ok = true;
    while (ok && p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* line_end = eol ? eol : end;
        // Blank and comment lines count too, so a message gives the line's real position in the
        // text.
        ++r.line;
        split(p, line_end, r.words);
        // Moves on before the statement is handled, so the continue statements below can't repeat
        // a line. A last line without a newline ends at the end of the text.
        p = eol ? eol + 1 : end;
        if (r.words.empty()) continue;
        const std::string& kind = r.words[0];
        int64_t v = 0;
        if (kind == "team") {
            // A team has no closing statement: the next "team" line ends it, so its checks run
            // here before the new one begins.
            if (!(ok = close_team(r, team, team_line))) break;
            // The lower limit of 1 and the upper limit of kBuiltinTeamIds - 1 also keep v inside
            // builtin_index, where -1 marks an id not yet used.
            if (!(ok = r.number(1, 1, kBuiltinTeamIds - 1, v, "team id"))) break;
            if (scratch.builtin_index[static_cast<size_t>(v)] != -1) {
                ok = r.fail("team id " + std::to_string(v) + " is given twice");
                break;
            }
            if (static_cast<int32_t>(scratch.builtin_teams.size()) >= kMaxTeams) {
                ok = r.fail("more than " + std::to_string(kMaxTeams) + " teams");
                break;
            }
            const std::string name = r.rest(2);
            if (name.empty()) {
                ok = r.fail("team " + std::to_string(v) + " has no name");
                break;
            }
            TeamRecord t;
            t.id0 = static_cast<int32_t>(v);
            copy_text(t.info.name, sizeof t.info.name, name);
            scratch.add_builtin(t);
            // The statements that follow change the stored record, not the local t, so the pointer
            // is taken again after each addition to the list.
            team = &scratch.builtin_teams.back();
            team_line = r.line;
            lineup_open = false;
            continue;
        }
        if (!team) {
            ok = r.fail("'" + kind + "' before the first team");
            break;
        }
        if (kind == "player") {
            int64_t role = 0;
            // The && stops at the first bad word, so its message isn't overwritten by one about
            // the role. The limit of 255 lets the role fit the single byte it is stored in.
            if (!(ok = r.number(1, 1, kMaxPlayerId, v, "player id") && r.number(2, 0, 255, role, "role"))) break;
            // Five words are the keyword, id, role and two names; further words join the name
            // through rest(3).
            if (r.words.size() < 5) {
                ok = r.fail("player " + std::to_string(v) + " needs a first and a last name");
                break;
            }
            // The set outlives the team, so a player id may appear once in the whole text, not
            // once per team.
            if (!player_ids.insert(static_cast<int32_t>(v)).second) {
                ok = r.fail("player id " + std::to_string(v) + " is given twice");
                break;
            }
            if (team->squad.count >= TeamRecord::kSquad) {
                ok = r.fail("team " + std::to_string(team->id0) + " has more than " + std::to_string(TeamRecord::kSquad) +
                            " players");
                break;
            }
            // The player is recorded in the squad, in the player list and in the team's list of
            // ids; the three have to be kept in step.
            team->squad.entries[team->squad.count++] = static_cast<int32_t>(v);
            PlayerEntry e;
            e.id = static_cast<int32_t>(v);
            e.role = static_cast<uint8_t>(role);
            copy_text(e.name, sizeof e.name, r.rest(3));
            scratch.players.push_back(e);
            scratch.team_players[team->id0].push_back(e.id);
            lineup_open = false;
        } else if (kind == "lineup") {
            if (team->sheets.count >= TeamRecord::kSheets) {
                ok = r.fail("team " + std::to_string(team->id0) + " has more than " + std::to_string(TeamRecord::kSheets) +
                            " line-ups");
                break;
            }
            const size_t n = r.words.size() - 1;
            if (n < 1 || n > static_cast<size_t>(TeamSheet::kCapacity)) {
                ok = r.fail("a line-up lists 1 to " + std::to_string(TeamSheet::kCapacity) + " players");
                break;
            }
            TeamSheet sheet;
            for (size_t i = 1; ok && i <= n; ++i) {
                if (!(ok = r.number(i, 1, kMaxPlayerId, v, "player id"))) break;
                const int32_t id = static_cast<int32_t>(v);
                // Only players already read are in the squad, so a "player" line must come before
                // a line-up that names its player.
                if (!team->in_squad(id))
                    ok = r.fail("player " + std::to_string(id) + " of the line-up is not in team " + std::to_string(team->id0));
                else if (sheet_has(sheet, id))
                    ok = r.fail("player " + std::to_string(id) + " is twice in the line-up");
                else
                    sheet.players[sheet.count++] = id;
            }
            // The break inside the loop leaves just that loop; this one ends the reading before an
            // incomplete sheet is stored.
            if (!ok) break;
            team->sheets.entries[team->sheets.count++] = sheet;
            lineup_open = true;
        } else if (kind == "roles") {
            // Roles apply to the line-up just before them. Blank and comment lines in between
            // don't matter, but a player or formats line closes the line-up, and so does a first
            // roles line, so a second one is refused.
            if (!lineup_open) {
                ok = r.fail("'roles' follows no line-up");
                break;
            }
            if (r.words.size() != 1 + TeamSheet::kRoles) {
                ok = r.fail("'roles' names " + std::to_string(TeamSheet::kRoles) + " players");
                break;
            }
            TeamSheet& sheet = team->sheets.entries[team->sheets.count - 1];
            for (int32_t i = 0; ok && i < TeamSheet::kRoles; ++i) {
                if (!(ok = r.number(static_cast<size_t>(i) + 1, 0, kMaxPlayerId, v, "role player"))) break;
                // A 0 leaves the role without a player and skips the line-up test.
                if (v != 0 && !sheet_has(sheet, static_cast<int32_t>(v)))
                    ok = r.fail("role player " + std::to_string(v) + " is not in the line-up");
                else
                    sheet.role_players[i] = static_cast<int32_t>(v);
            }
            lineup_open = false;
        } else if (kind == "formats") {
            if (r.words.size() != 1 + TeamRecord::kFormats) {
                ok = r.fail("'formats' gives " + std::to_string(TeamRecord::kFormats) + " line-up indices");
                break;
            }
            for (int32_t i = 0; ok && i < TeamRecord::kFormats; ++i)
                if ((ok = r.number(static_cast<size_t>(i) + 1, -1, TeamRecord::kSheets - 1, v, "line-up index")))
                    team->format_sheet[i] = static_cast<int8_t>(v);
            lineup_open = false;
        } else {
            ok = r.fail("unknown statement '" + kind + "'");
        }
    }
    // No "team" line follows the last team, so it is checked here, and only if nothing failed
    // before, which keeps the earlier message.
    if (ok) ok = close_team(r, team, team_line);
    if (ok && scratch.builtin_teams.empty()) {
        r.problem = "the file holds no team";
        ok = false;
    }
    if (!ok) {
        problem = r.problem;
        return false;
    }
    // From here on the input has passed its checks, and out is changed for the first time. Teams
    // and players are added to what it holds, while a team's list of player ids replaces one
    // already stored under that id.
    out.builtin_teams.reserve(out.builtin_teams.size() + scratch.builtin_teams.size());
    for (const TeamRecord& t : scratch.builtin_teams) out.add_builtin(t);
    out.players.reserve(out.players.size() + scratch.players.size());
    for (const PlayerEntry& e : scratch.players) out.players.push_back(e);
    for (auto& [id, list] : scratch.team_players) out.team_players[id] = list;
    return true;
}
