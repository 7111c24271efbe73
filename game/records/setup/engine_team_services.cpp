// The engine's team service, its team data read from the game data at boot, and the save context
// published to scripts.
#include "game/records/setup/engine_team_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "game/ai/teams/team_data_file.h"
#include "game/records/match_state.h"
#include "platform/files/folder_files.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "script/binding/engine_services.h"
#include "script/binding/lua_class.h"

// The script classes of the two objects that team_data_publish hands to scripts; it needs their
// descriptors.
extern LuaBoundClass g_save_context_class;
extern LuaBoundClass g_team_player_database_class;

namespace {

// Brings a stored count into range before it bounds a loop: -3 becomes 0, and a count above the
// capacity becomes the capacity.
int32_t used_count(int32_t count, int32_t capacity) { return std::clamp(count, int32_t{0}, capacity); }

// "First Last..." into the card's two names (the first word, then the rest), each cut to fit.
void split_name(const char* name, size_t size, PlayerCardRecord& card) {
    // The name may fill its array with no terminating zero, so the search for the end is bounded
    // by the array's size.
    const size_t n = strnlen(name, size);
    size_t space = 0;
    while (space < n && name[space] != ' ') ++space;
    // One byte is left over for the terminator, but none is written here: the card's text bytes
    // must already be zero when it is passed in.
    const size_t first = space < sizeof card.first_text - 1 ? space : sizeof card.first_text - 1;
    std::memcpy(card.first_text, name, first);
    // Only the first space splits: "One Two Three" gives "One" and "Two Three". A name without a
    // space leaves second_text untouched.
    if (space < n) {
        const size_t rest = n - space - 1;
        std::memcpy(card.second_text, name + space + 1, rest < sizeof card.second_text - 1 ? rest : sizeof card.second_text - 1);
    }
}

}  // namespace

void EngineTeamService::load_team(SideTeamState& out, const TeamRecord& team, int32_t, uint8_t, int32_t team_id) {
    out.info.assign(team.info);
    for (SlotRef& r : out.slot_refs) r.reset();
    const int32_t n = team.squad_count();
    // Entries past n are not cleared, so readers of the squad must go by count.
    out.squad.count = n;
    for (int32_t i = 0; i < n; ++i) out.squad.entries[i] = team.squad.entries[i];
    out.companion_id = team.companion_id;
    // The side keeps the id the caller asked for, while the second id comes from the record
    // itself.
    out.team_id = team_id;
    out.second_team_id = team.id1;
}

void EngineTeamService::load_players(SideTeamState& out, const TeamRecord& team, const void* player_table, const void*,
                                     const PlayerLoadOptions&, uint8_t, uint8_t) {
    // A given player_table is cast unchecked, so it must be a TeamPlayerDatabase;
    // EngineTeamData::bind puts exactly that into the save context. Null selects the service's own
    // database.
    const TeamPlayerDatabase& db = player_table ? *static_cast<const TeamPlayerDatabase*>(player_table) : *database_;
    out.clear_player_records();
    out.clear_compact_records();
    for (int32_t i = 0; i < team.squad_count(); ++i) {
        const int32_t id = team.squad.entries[i];
        // Both 0 and -1 mark an empty squad place.
        if (id == 0 || id == -1) continue;
        const PlayerEntry* entry = db.find_player(id);
        // Custom players are searched only when the database lacks the id, so a database player
        // wins over a custom one with the same id.
        const PlayerCardRecord* custom = entry || !custom_ ? nullptr : custom_->find_custom(id);
        if (PlayerCardRecord* card = out.add_player_record(id)) {
            // This copies the whole card, which is why local_player_id is set after it. A player
            // found in neither place gets a card with just the id filled in here.
            if (custom) *card = *custom;
            card->local_player_id = id;
            if (entry) split_name(entry->name, sizeof entry->name, *card);
        }
        // Custom and unknown players get role 0, since a role is taken only from a database entry.
        if (SidePlayer* p = out.add_player(id, 0)) p->attributes[0] = entry ? entry->role : 0;
    }
}

// Appends to out without clearing it, custom teams before built-in ones. A team is listed by its
// id0, and an id found in several teams gives several entries.
void EngineTeamService::teams_of_player(const TeamSource& tables, std::vector<int32_t>& out, int32_t player_id, int32_t) {
    if (player_id == 0 || player_id == -1) return;
    if (tables.custom)
        for (int32_t i = 0; i < tables.custom_count; ++i)
            if (tables.custom[i].in_squad(player_id)) out.push_back(tables.custom[i].id0);
    if (tables.builtin)
        for (int32_t i = 0; i < used_count(tables.builtin_count, TeamSource::kBuiltinCapacity); ++i)
            if (tables.builtin[i].in_squad(player_id)) out.push_back(tables.builtin[i].id0);
}

// Hands over each role the holder has, not just the first. Since check_sheet marks an empty role
// with 0, a holder of 0 would give the new player all the empty roles.
void EngineTeamService::give_role(TeamSheet& sheet, int32_t holder, int32_t new_player, int32_t) {
    for (int32_t& r : sheet.role_players)
        if (r == holder) r = new_player;
}

// Packs the sheet in place, keeping the first of each repeated id and the order of the rest: 7, 0,
// 9, 7, 12 becomes 7, 9, 12 with zeros behind and a count of 3.
void EngineTeamService::check_sheet(TeamSheet& sheet) {
    const int32_t n = used_count(sheet.count, TeamSheet::kCapacity);
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = sheet.players[i];
        bool repeat = false;
        for (int32_t j = 0; j < kept && !repeat; ++j) repeat = sheet.players[j] == id;
        if (id == 0 || id == -1 || repeat) continue;
        // kept never runs ahead of i, so this cannot overwrite an id that has not been looked at
        // yet.
        sheet.players[kept++] = id;
    }
    for (int32_t i = kept; i < TeamSheet::kCapacity; ++i) sheet.players[i] = 0;
    sheet.count = kept;
    // Runs after the packing because it compares against the kept players only; a role whose
    // player has left the sheet becomes 0.
    for (int32_t& r : sheet.role_players) {
        bool on = false;
        for (int32_t j = 0; j < kept && !on; ++j) on = sheet.players[j] == r;
        if (!on) r = 0;
    }
}

const TeamRecord* EngineTeamService::find_team_for_link(const TeamSource& tables, int32_t id, uint8_t) {
    return tables.find(id);
}

// Points the save context at the current tables. It has to run again after any of the vectors
// changes, because a vector may move its elements when it grows and the context holds raw pointers
// and counts.
void EngineTeamData::bind() {
    std::fill(player_index.begin(), player_index.end(), int16_t{-1});
    // Positions are stored as int16_t with -1 for no player, so indexing stops after position
    // 32766. When two players share an id, the later one takes the index entry.
    for (size_t i = 0; i < database.players.size() && i < 0x7FFF; ++i) {
        const int32_t id = database.players[i].id;
        if (id >= 1 && id < PlayerTables::kIndexedIds) player_index[static_cast<size_t>(id)] = static_cast<int16_t>(i);
    }
    SaveContext& c = context;
    // An empty table is given as null, because data() of an empty vector need not be null and the
    // lookups test the pointer.
    c.teams.builtin = database.builtin_teams.empty() ? nullptr : database.builtin_teams.data();
    c.teams.builtin_count = used_count(static_cast<int32_t>(database.builtin_teams.size()), TeamSource::kBuiltinCapacity);
    c.teams.index = database.builtin_index.data();
    c.teams.custom = database.custom_teams.empty() ? nullptr : database.custom_teams.data();
    c.teams.custom_count = static_cast<int32_t>(database.custom_teams.size());
    // From here the context holds addresses of this object's own members, so a bound
    // EngineTeamData must stay where it is in memory.
    c.team_service = &service;
    c.player_table = &database;
    c.further_table = nullptr;
    c.graphics = &graphics;
    c.graphs.builtin = nullptr;
    c.graphs.builtin_count = 0;
    c.graphs.library = &graph_library;
    c.companions.records = companions.empty() ? nullptr : companions.data();
    c.companions.count = static_cast<int32_t>(companions.size());
    c.players.index = player_index.data();
    c.players.has_custom = !custom_players.empty();
    c.players.custom = custom_players.empty() ? nullptr : custom_players.data();
    c.players.custom_count = static_cast<int32_t>(custom_players.size());
    // The service gets the address of the context's player table, so it sees later changes to that
    // table's pointers and counts.
    service.use_custom_players(&c.players);
}

void EngineTeamData::take_career(const CareerDatabase& career) {
    // The old custom records are dropped before the career fills the three vectors, so nothing of
    // an earlier career remains beside the new one.
    database.custom_teams.clear();
    companions.clear();
    custom_players.clear();
    career.custom_records(database.custom_teams, companions, custom_players);
    // Needed because refilling the vectors can leave the context's pointers and counts stale.
    bind();
}

namespace {

constexpr const char* kUser = "team data";
constexpr const char* kCareerUser = "saved career";
// The saved career the custom teams, players and team companion records come from, in the save
// folder; a career beyond this size is not one this engine wrote.
constexpr const char* kCareerFileName = "career.sav";
// 64 << 20 is 67,108,864 bytes.
constexpr int32_t kCareerMaxBytes = 64 << 20;
// Owned here: team_data_start creates it, team_data_stop deletes it, and it is null outside that
// span.
EngineTeamData* g_team_data = nullptr;
// The file names are kept after loading so that team_data_describe can show them; a setting longer
// than 127 characters is cut.
char g_team_file[128] = {};
bool g_team_file_loaded = false;
char g_career_file[128] = {};
enum class CareerLoad { none, loaded, failed };
CareerLoad g_career_load = CareerLoad::none;

// Reads the team file through the data file system; false (reported once) when it is missing
// or damaged.
bool load_team_file(FileSystemService& files, const char* name, TeamPlayerDatabase& out) {
    // A name the setting gave that the data files refuse is said once, with what it leaves undone.
    if (FolderFiles::refuse_named_file(name, kUser, "the engine runs with no teams")) return false;
    FileRecord* f = files.open(name, false, true, -1);
    if (!f) {
        report_file_problem(files, name, kUser, "cannot be read; the engine runs with no teams");
        return false;
    }
    const int32_t size = files.size(f);
    std::string text;
    // An empty file passes this check and goes to read_team_data with no text, while a negative
    // size counts as a failed read.
    bool read = size >= 0 && size <= kTeamDataMaxBytes;
    if (read && size > 0) {
        text.resize(static_cast<size_t>(size));
        read = files.read(f, text.data(), static_cast<uint32_t>(size)) == static_cast<uint32_t>(size);
    }
    // Closed before the text is parsed, so no outcome below leaves the file open.
    files.close(f);
    std::string problem;
    if (!read)
        problem = size > kTeamDataMaxBytes ? "the file is larger than " + std::to_string(kTeamDataMaxBytes) + " bytes"
                                           : "the file could not be read whole";
    else if (read_team_data(text.data(), text.size(), out, problem))
        return true;
    report_file_problem(files, name, kUser, ("is not a team file (" + problem + "); the engine runs with no teams").c_str());
    return false;
}

// Reads the saved career through the save file system and takes its custom records. A career
// file that is not there is no career yet (reported only when the setting names the file); one
// that cannot be read whole or holds no career is reported once and none of it is taken.
CareerLoad load_career_file(FileSystemService& files, const char* name, bool named, EngineTeamData& data) {
    if (FolderFiles::refuse_named_file(name, kCareerUser, "the engine runs with no custom teams or players"))
        return CareerLoad::failed;
    FileRecord* f = files.open(name, false, true, -1);
    if (!f) {
        if (!named) return CareerLoad::none;
        report_file_problem(files, name, kCareerUser, "cannot be read; the engine runs with no custom teams or players");
        return CareerLoad::failed;
    }
    const int32_t size = files.size(f);
    std::vector<uint8_t> bytes;
    // Unlike the team file, an empty career file is refused, and the size limit is checked before
    // any memory is allocated for it.
    bool read = size > 0 && size <= kCareerMaxBytes;
    if (read) {
        bytes.resize(static_cast<size_t>(size));
        read = files.read(f, bytes.data(), static_cast<uint32_t>(size)) == static_cast<uint32_t>(size);
    }
    files.close(f);
    const char* problem = nullptr;
    // Declared out here because problem may point into it until the report below is made.
    char cut[96];
    if (!read)
        problem = size == 0 ? "is empty" : size > kCareerMaxBytes ? "is larger than a career can be" : "could not be read whole";
    std::unique_ptr<CareerDatabase> career;
    if (read) {
        career = std::make_unique<CareerDatabase>();
        const RecordBlob blob{bytes.data(), static_cast<uint32_t>(bytes.size())};
        if (!career->load_blob(blob)) {
            // Tells a truncated career from a file that is none: a table stating 5000 bytes in a
            // file of 3000 gives "is cut short (3000 of the 5000 bytes its table states)".
            const uint64_t stated = SchemaBlob::stated_size(blob, career_save::kRoot);
            if (stated > blob.size) {
                std::snprintf(cut, sizeof cut, "is cut short (%u of the %llu bytes its table states)", blob.size,
                              static_cast<unsigned long long>(stated));
                problem = cut;
            } else {
                problem = "holds no career";
            }
        }
    }
    if (problem) {
        report_file_problem(files, name, kCareerUser, (std::string(problem) + "; the engine runs with no custom teams or players").c_str());
        return CareerLoad::failed;
    }
    // career is not null here, since a failed read or load has set problem and returned above.
    data.take_career(*career);
    return CareerLoad::loaded;
}

ServiceStart team_data_start(EngineRun& run) {
    g_team_data = new EngineTeamData;
    const char* setting = run.setting ? run.setting("team_data") : nullptr;
    // A setting that is missing or empty selects the default name.
    std::snprintf(g_team_file, sizeof g_team_file, "%s", setting && *setting ? setting : kTeamDataFileName);
    auto* files = require_service<FileSystemService>(engine_service_registry(), kDataFileSystemName, kUser);
    const bool loaded = files && load_team_file(*files, g_team_file, g_team_data->database);
    g_team_file_loaded = loaded;
    // Runs even when the team file failed, so that the context describes empty tables instead of
    // unset ones. A career loaded afterwards binds again through take_career.
    g_team_data->bind();

    const char* career = run.setting ? run.setting("career_file") : nullptr;
    const bool named = career && *career;
    std::snprintf(g_career_file, sizeof g_career_file, "%s", named ? career : kCareerFileName);
    auto* saves = require_service<FileSystemService>(engine_service_registry(), kSaveFileSystemName, kCareerUser);
    // Loaded after the team data is bound, and reported as failed when the save file system itself
    // is not available.
    g_career_load = saves ? load_career_file(*saves, g_career_file, named, *g_team_data) : CareerLoad::failed;
    // A career that simply does not exist yet still counts as running; a failed career or missing
    // teams make the service degraded.
    return loaded && g_career_load != CareerLoad::failed ? ServiceStart::running : ServiceStart::degraded;
}

void team_data_stop(EngineRun&) {
    delete g_team_data;
    // publish, describe and engine_team_data all test or return this pointer, so it must not keep
    // the deleted address.
    g_team_data = nullptr;
}

// table must be an absolute stack index: a relative one such as -1 would name the object just
// pushed once lua_setfield runs.
void team_data_publish(EngineRun&, lua_State* L, int table) {
    if (!g_team_data) return;
    LuaBinding::push_object(L, &g_team_player_database_class.descriptor, &g_team_data->database);
    lua_setfield(L, table, "teams");
    LuaBinding::push_object(L, &g_save_context_class.descriptor, &g_team_data->context);
    lua_setfield(L, table, "save_context");
}

void team_data_describe(char* out, size_t capacity) {
    // out is left as it was when there is no data, so the caller must have given it a valid text.
    if (!g_team_data) return;
    int n = 0;
    if (!g_team_file_loaded)
        n = std::snprintf(out, capacity, "no teams (%s not loaded)", g_team_file);
    else
        n = std::snprintf(out, capacity, "%d teams, %d players from %s", static_cast<int>(g_team_data->database.builtin_teams.size()),
                          static_cast<int>(g_team_data->database.players.size()), g_team_file);
    // snprintf returns the length it wanted to write, so a result of 70 for a capacity of 64 means
    // the text was cut and nothing can follow. With 20 used, the next call gets the remaining 44
    // bytes.
    if (n < 0 || static_cast<size_t>(n) >= capacity) return;
    const EngineTeamData& d = *g_team_data;
    if (g_career_load == CareerLoad::loaded)
        std::snprintf(out + n, capacity - static_cast<size_t>(n), "; %d custom teams, %d custom players, %d companion records from %s",
                      static_cast<int>(d.database.custom_teams.size()), static_cast<int>(d.custom_players.size()),
                      static_cast<int>(d.companions.size()), g_career_file);
    else
        std::snprintf(out + n, capacity - static_cast<size_t>(n), "; no custom teams (%s %s)", g_career_file,
                      g_career_load == CareerLoad::failed ? "not loaded" : "not saved yet");
}

// constinit makes the description ready before any dynamic initialization, so the registration
// below can refer to it at program start. The service has no work per frame.
constinit const EngineService kTeamData{.name = "team data",
                                        .boot = BootStage::hosting,
                                        .frame_stage = FrameStage::none,
                                        .start = team_data_start,
                                        .frame = nullptr,
                                        .stop = team_data_stop,
                                        .publish = team_data_publish,
                                        .describe = team_data_describe};
EngineServiceRegistration s_team_data(kTeamData);

}  // namespace

// Null before the service has started and after it has stopped, so callers must check it.
EngineTeamData* engine_team_data() { return g_team_data; }
