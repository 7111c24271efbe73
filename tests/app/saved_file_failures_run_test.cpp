// Every saved form a script reaches, in the running engine, against every way its file can fail:
// a folder where the file should be, a file-size limit, a read-only folder, a missing file and a
// damaged one (a form may have several damaged files: its saved file cut at given lengths). A
// failing save gives its failure result and leaves the previous file as it was, a failing load
// gives its failure result and touches nothing, and each prints one report naming the file's
// path. Saves a script starts as it stops are finished by the engine's shutdown: when one fails
// the run ends with status 1.
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "tests/app/engine_program.h"

namespace {

// Saves every form with the value of the run and prints "<form> save <result>"; loads print
// "<form> load <result>". The working list saves through the user file store: its result comes
// once a frame's poll ends the request.
constexpr const char* kScript = R"(
local mode, v = ...
v = tonumber(v) or 1
local book = MatchRecordBook()
local list = book:working_list()
local saving_list = false
-- Saves whose result a frame's poll gives ({form, poll}: poll gives nil until there is one), and
-- saves started as the script stops.
local waits, stops = {}, {}
-- 300 bytes that do not compress.
local function noise(seed)
  local x, t = seed, {}
  for i = 1, 300 do x = (x * 69069 + 1) % 4294967296 t[i] = string.char(math.floor(x / 65536) % 256) end
  return table.concat(t)
end

local saves = {
  {"recording", function()
    local set = RecordingSet(engine.services)
    local a, b = FrameTrack(), FrameTrack()
    for t = 1, 50 do a:push(t * 10, string.rep('x', 200)) end
    local pair = set.tracks; pair:set(TrackSlot.first, a); pair:set(TrackSlot.second, b); set.tracks = pair
    local rec = Recording(engine.services, false)
    set:capture(rec, 0, 1000)
    return rec:save('clip', {id = v, start = 0, ['end'] = 1000})
  end},
  {"field_grid", function()
    local g = FieldGrid(64, 64, 0)
    g:fill_ramp(v == 2)
    return g:save(engine.services, 'p.grid')
  end},
  {"slot_file", function()
    local r = book:new_record()
    r.team1 = v
    return book:save_record(engine.save_files, r)
  end},
  {"all_slots", function()
    -- Slots 0 and 2 hold records, slot 1 none: its entry is an empty one between them.
    local r, third = book:new_record(), book:new_record()
    r.team1 = v
    r.team2 = 0x6B6B0000 + v
    third.team1 = 10 + v
    book:store_slot(0, r)
    book:store_slot(2, third)
    return book:save_slots(engine.services)
  end},
  {"entry_library", function()
    local lib, e = EntryLibrary(), LibraryEntry()
    e.signed_value = v
    lib:add(e, 4, false, false)
    lib:save(engine.services)
    return "none"
  end},
  {"user_file_dropped", function()
    -- The request is dropped at once and the run goes on: its write ends during the run, before
    -- the working list's save queued after it, whenever the collector frees the request.
    local d = UserFileDescriptor()
    d.folder, d.file = "dropped", "file"
    engine.user_files:write(engine.user, d, UserFileBytes(noise(v)), nil, UserFileBytes(), true)
    return "queued"
  end},
  {"working_list", function()
    local d = UserFileDescriptor()
    d.folder, d.file, d.tag = "matches", "working", 0x574C5354
    saving_list = list:save(engine.user, d, nil, 0, engine.user_files)
    return "pending"
  end},
  {"graph", function()
    local s = GraphSlot()
    s.id = 1030
    return GraphSlotArray():save_header(engine.services, s)
  end},
  {"graphic", function()
    local i = GraphicItem()
    i.id = 7
    return GraphicTable():save_header(engine.services, i)
  end},
  {"files", function()
    local h = engine.files:write('sub/f.bin', UserFileBytes(noise(v)))
    waits[#waits + 1] = {"files", function(dt)
      h:update(dt)
      if not h:finished() then return nil end
      return h:state() .. " " .. (h:result() == 0 and "0" or "error")
    end}
    return "pending"
  end},
  {"bundle", function()
    local b = UserFileBundle(engine.services)
    local d = UserFileDescriptor()
    d.folder, d.file = "games", "g"
    b:add(BundleEntryKind.Kind1, UserFileBytes(noise(v)), d)
    return b:write(b:serialize("owner"))
  end},
  {"user_file_at_stop", function()
    stops[#stops + 1] = function()
      local d = UserFileDescriptor()
      d.folder, d.file = "stop", "file"
      engine.user_files:write(engine.user, d, UserFileBytes(noise(v)), nil, UserFileBytes(), true)
    end
    return "queued"
  end},
  {"working_list_at_stop", function()
    local other = MatchRecordBook()
    other:new_record().team1 = v
    stops[#stops + 1] = function()
      local d = UserFileDescriptor()
      d.folder, d.file, d.tag = "stopped", "working", 0x574C5354
      other:working_list():save(engine.user, d, nil, 0, engine.user_files)
    end
    return "queued"
  end},
}
local loads = {
  {"recording", function() return RecordingSet(engine.services):read_header('clip').id end},
  {"field_grid", function() return FieldGrid(64, 64, 0):load(engine.services, 'p.grid') end},
  {"all_slots", function()
    -- The book's slot 0 holds a record of its own: a failed load keeps what it can of it.
    local b = MatchRecordBook()
    local own = b:new_record()
    own.team1, own.team2, own.flagged = 5, 6, true
    b:store_slot(0, own)
    local ok = b:load_all_slots(engine.services)
    local function slot(n)
      local r = b:loaded_slot(n)
      return r and (r.team1 .. " " .. r.team2 .. " " .. tostring(r.flagged)) or "empty"
    end
    return tostring(ok) .. " " .. slot(0) .. ", " .. slot(1) .. ", " .. slot(2)
  end},
  {"entry_library", function()
    local lib = EntryLibrary()
    lib:load(engine.services)
    return lib:count(4, false, false)
  end},
  {"name_list", function()
    local l = NameList()
    return tostring(l:load(engine.save_files, 'names.lst')) .. " " .. l.count
  end},
  {"bundle", function()
    local b = UserFileBundle(engine.services)
    return tostring(b:read()) .. " " .. #b:entries()
  end},
}
for _, form in ipairs(mode == "save" and saves or loads) do
  local result = form[2]()
  if result ~= "pending" then print(form[1] .. " " .. mode .. " " .. tostring(result)) end
end
function on_stop()
  for _, start in ipairs(stops) do start() end
end
function on_frame(frame, dt)
  for i = #waits, 1, -1 do
    local result = waits[i][2](dt)
    if result then
      print(waits[i][1] .. " " .. mode .. " " .. result)
      table.remove(waits, i)
    end
  end
  if #waits > 0 then return end
  if saving_list then
    list:poll(dt)
    if list.saving then return end
    print("working_list save " .. tostring(list.save_result == 0))
    saving_list = false
  end
  engine.stop()
end
)";

enum Column { kFolder, kSizeLimit, kReadOnly, kMissing, kDamaged, kColumns };
constexpr const char* kColumnNames[kColumns] = {"a folder in the file's place", "a file-size limit",
                                                "a read-only folder", "a missing file", "a damaged file"};

// A further damaged file of a form: what `bytes` makes of its saved file (as the run that saves
// every form wrote it), most often that file cut short, and what the load gives then.
struct Cut {
    std::function<std::string(const std::string& saved)> bytes;
    const char* loaded;
};

// One saved form: its file below the profile, what its save and load give when they work and
// when they fail (null: the form has no such operation), the bytes of a damaged file, further
// damaged files cut from the saved one, and the columns the form sits out.
struct Form {
    const char* name;
    const char* target;
    const char* saved;
    const char* save_failed;
    const char* loaded;
    const char* load_failed;
    const char* load_damaged;
    std::string damaged;
    std::vector<Cut> cuts = {};
    unsigned skipped_columns = 0;
    // Further files a save writes beside its target: a failing save leaves them as they were too.
    std::vector<const char*> also_saved = {};
};

// The saved file up to what `keep` gives for it.
std::function<std::string(const std::string&)> cut_at(size_t (*keep)(const std::string&)) {
    return [keep](const std::string& saved) { return saved.substr(0, keep(saved)); };
}

// The first `n` bytes, whatever the file.
std::function<std::string(const std::string&)> first(size_t n) {
    return [n](const std::string& saved) { return saved.substr(0, n); };
}

// The all-slots file up to the second team of its record (written as 0x6B6B0001): the record's
// first side arrived, the second and everything after it did not.
size_t up_to_the_second_team(const std::string& saved) {
    const size_t at = saved.find(std::string("\x01\x00\x6B\x6B", 4));
    return at == std::string::npos ? saved.size() : at;
}

// Two of the second team's four bytes: a value that did not arrive whole is not taken.
size_t into_the_second_team(const std::string& saved) { return up_to_the_second_team(saved) + 2; }

// The all-slots file up to the end of entry 0 (its size word and its record): nothing of the
// entries after it arrived.
size_t after_the_first_entry(const std::string& saved) {
    uint32_t size = 0;
    if (saved.size() >= 12) std::memcpy(&size, saved.data() + 8, 4);
    return 12 + size;
}

// Two of the four bytes of entry 1's size word.
size_t into_the_second_size(const std::string& saved) { return after_the_first_entry(saved) + 2; }

// Where the record of entry 2 (slot 2's, after slot 1's empty entry) starts, and its size.
size_t third_record(const std::string& saved, uint32_t* size) {
    const size_t at = after_the_first_entry(saved) + 4 + 4;
    *size = 0;
    if (saved.size() >= at) std::memcpy(size, saved.data() + at - 4, 4);
    return at;
}

// Half of slot 2's record: an entry cut inside its record, for a slot the loading book has empty.
size_t into_the_third_record(const std::string& saved) {
    uint32_t size = 0;
    const size_t at = third_record(saved, &size);
    return at + size / 2;
}

// Slot 2's record whole in length but with its first 16 bytes (its layout table's head) damaged.
std::string with_the_third_record_damaged(const std::string& saved) {
    uint32_t size = 0;
    std::string out = saved;
    const size_t at = third_record(saved, &size);
    for (size_t i = at; i < at + 16 && i < out.size(); ++i) out[i] = '\x5A';
    return out;
}

std::string all_slots_with_a_bad_record() {
    std::string out;
    for (uint32_t word : {1u, 1u, 8u})
        for (int i = 0; i < 4; ++i) out += static_cast<char>(word >> (8 * i));
    return out + std::string(8, '\x5A');
}

const std::vector<Form>& forms() {
    static const std::vector<Form> table = {
        {"recording", "saves/game/recordings/clip.rec", "true", "false", "1", "nil", "nil", "not a recording"},
        {"field_grid", "data/fieldgrids/p.grid", "true", "false", "true", "false", "false", std::string(100, 'a')},
        {"slot_file", "saves/match_slot_100.rec", "true", "false", nullptr, nullptr, nullptr, ""},
        // A cut inside the 8-byte header keeps the book's slots; a record cut short takes the
        // values that arrived and keeps the slot's own for the rest; an entry that did not arrive
        // leaves its slot as it was (the loading book's slots 1 and 2 stay empty).
        {"all_slots", "saves/match_slots.all", "true", "false", "true 1 1802174465 false, empty, 11 0 false",
         "false empty, empty, empty", "true 5 6 true, empty, empty", all_slots_with_a_bad_record(),
         {{first(0), "false 5 6 true, empty, empty"},
          {first(4), "false 5 6 true, empty, empty"},
          {first(6), "false 5 6 true, empty, empty"},
          {cut_at(up_to_the_second_team), "true 1 6 true, empty, empty"},
          {cut_at(into_the_second_team), "true 1 6 true, empty, empty"},
          {cut_at(after_the_first_entry), "true 1 1802174465 false, empty, empty"},
          {cut_at(into_the_second_size), "true 1 1802174465 false, empty, empty"},
          // An entry that did not arrive whole, cut or damaged, leaves an empty slot empty: no
          // blank record stands in for it (a later save would write it as a real slot).
          {cut_at(into_the_third_record), "true 1 1802174465 false, empty, empty"},
          {with_the_third_record_damaged, "true 1 1802174465 false, empty, empty"},
          // Nothing but 0x5A: its version word is not the book's, so the file is refused whole.
          {[](const std::string&) { return std::string(200, '\x5A'); }, "false 5 6 true, empty, empty"}},
         0, {"saves/match_slot_00.rec", "saves/match_slot_02.rec"}},
        {"entry_library", "data/library/entries.bin", "none", "none", "1", "0", "0", "not a library"},
        {"name_list", "saves/names.lst", nullptr, nullptr, "true 2", "false 0", "false 0",
         std::string("\x05\0\0\0", 4)},
        {"working_list", "saves/game/matches/working.usf", "true", "false", nullptr, nullptr, nullptr, ""},
        {"graph", "data/graph_header_1030.bin", "true", "false", nullptr, nullptr, nullptr, ""},
        {"graphic", "data/data/graphics/header_7.bin", "true", "false", nullptr, nullptr, nullptr, ""},
        {"files", "files/sub/f.bin", "3 0", "2 error", nullptr, nullptr, nullptr, ""},
        // The bundle's folder is the file service's own, which must be writable for the engine to
        // start: it has no read-only case.
        {"bundle", "files/user_files.bundle", "true", "false", "true 1", "false 0", "false 0", "not a bundle",
         {{first(30), "false 0"}}, 1u << kReadOnly},
        {"user_file_dropped", "saves/game/dropped/file.usf", "queued", "queued", nullptr, nullptr, nullptr, ""},
        {"user_file_at_stop", "saves/game/stop/file.usf", "queued", "queued", nullptr, nullptr, nullptr, ""},
        {"working_list_at_stop", "saves/game/stopped/working.usf", "queued", "queued", nullptr, nullptr, nullptr, ""},
    };
    return table;
}

// The name list's file: two names.
std::string name_list_file() {
    std::string out;
    const auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
    };
    put(2);
    put(1);
    out += "a";
    put(2);
    out += "bc";
    return out;
}

size_t lines_naming(const std::string& text, const std::string& path) {
    std::istringstream in(text);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(path) != std::string::npos;
    return n;
}

// Takes from this process the capabilities that override file permissions (a superuser's
// process has them), for good: a program it starts has none of them either. Nothing to do for a
// process that never had them. False when they cannot be dropped.
bool drop_permission_override() {
    const int kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    bool held = false;
    for (int cap : kOverrides) held = held || (data[cap / 32].permitted >> (cap % 32) & 1u);
    if (!held && getuid() != 0) return true;
    // The bounding set first, so that the superuser's program does not get them back at its start.
    for (int cap : kOverrides)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
    for (int cap : kOverrides)
        for (__u32* set : {&data[cap / 32].effective, &data[cap / 32].permitted, &data[cap / 32].inheritable})
            *set &= ~(1u << (cap % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

// Whether a process that drops the override can be kept out of a read-only folder here.
bool permissions_bind_a_run() {
    char folder[] = "/tmp/read_only_XXXXXX";
    if (!mkdtemp(folder)) return false;
    chmod(folder, 0555);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!drop_permission_override()) _exit(2);
        const std::string probe = std::string(folder) + "/probe";
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
        _exit(fd < 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    chmod(folder, 0755);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class SavedFileFailures : public EngineProgram {
protected:
    // Runs the engine with its output through pipes (a file-size limit would cut output files
    // too); `setup` runs in the engine's process before it starts.
    EngineRun run_with(const std::vector<std::string>& args, const std::function<void()>& setup) {
        int out[2], err[2];
        EngineRun r;
        if (pipe(out) != 0 || pipe(err) != 0) return r;
        const pid_t pid = start_on_pipes(args, out, err, setup);
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* texts[2] = {&r.out, &r.err};
        for (int open_pipes = 2; open_pipes > 0;) {
            if (poll(fds, 2, -1) < 0) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    texts[i]->append(buffer, static_cast<size_t>(n));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_pipes;
                }
            }
        }
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return r;
    }

    std::string profile(Column c) const { return dir_ + "/" + std::to_string(c) + "/profile"; }
    std::string target(Column c, const Form& f) const { return profile(c) + "/" + f.target; }
    EngineRun run_mode(Column c, const char* mode, const char* value, const std::function<void()>& setup = [] {}) {
        return run_with({"--frames", "240", "--profile", profile(c), dir_ + "/forms.lua", mode, value}, setup);
    }
    void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
    void put(const std::string& path, const std::string& bytes) {
        shell("mkdir -p \"$(dirname '" + path + "')\"");
        write_file(path, bytes);
    }

    // What a failing save or load must show for one form.
    void expect_failure(Column c, const Form& f, const EngineRun& r, const char* mode, const char* result,
                        const std::string& before) {
        SCOPED_TRACE(std::string(f.name) + " " + mode + " with " + kColumnNames[c]);
        EXPECT_HAS(r.out, std::string(f.name) + " " + mode + " " + result + "\n");
        const std::string path = target(c, f);
        if (before.empty()) {
            EXPECT_TRUE(c != kFolder || is_folder(path)) << "the folder in the file's place stays";
            EXPECT_TRUE(c != kMissing || !exists(path)) << "nothing was made";
        } else {
            EXPECT_EQ(read_file(path), before) << "the previous file is kept";
        }
        EXPECT_EQ(lines_naming(r.err, path), 1u) << "one report names " << path << "\n" << r.err;
    }
};

TEST_F(SavedFileFailures, EverySavedFormReportsEachFailureAndKeepsThePreviousFile) {
    write_file(dir_ + "/forms.lua", kScript);
    const std::vector<Form>& table = forms();

    // The forms work: a first run saves every one, a second loads them back.
    std::map<std::string, std::string> saved_files;
    {
        const Column c = kMissing;
        put(profile(c) + "/saves/names.lst", name_list_file());
        const EngineRun saved = run_mode(c, "save", "1");
        for (const Form& f : table) {
            if (f.saved) {
                EXPECT_HAS(saved.out, std::string(f.name) + " save " + f.saved + "\n");
            }
        }
        EXPECT_EQ(saved.err, "");
        EXPECT_EQ(saved.status, 0) << saved.out << saved.err;
        for (const Form& f : table) saved_files[f.name] = read_file(target(c, f));
        const EngineRun loaded = run_mode(c, "load", "1");
        for (const Form& f : table) {
            if (f.loaded) {
                EXPECT_HAS(loaded.out, std::string(f.name) + " load " + f.loaded + "\n");
            }
        }
        EXPECT_EQ(loaded.err, "");
    }

    for (int column = 0; column < kColumns; ++column) {
        const Column c = static_cast<Column>(column);
        SCOPED_TRACE(kColumnNames[c]);
        const auto runs = [c](const Form& f) { return !(f.skipped_columns & (1u << c)); };
        // Saves: every form's file already holds bytes of its own (or a folder stands there).
        if (c == kFolder || c == kSizeLimit || c == kReadOnly) {
            for (const Form& f : table) {
                if (!f.saved || !runs(f)) continue;
                if (c == kFolder)
                    shell("mkdir -p '" + target(c, f) + "'");
                else
                    put(target(c, f), std::string("the previous ") + f.name);
                for (const char* also : f.also_saved) put(profile(c) + "/" + also, std::string("the previous ") + also);
            }
            std::function<void()> setup = [] {};
            if (c == kSizeLimit) {
                // Smaller than every form's file (the headers are the smallest, 149 bytes).
                setup = [] {
                    signal(SIGXFSZ, SIG_IGN);
                    const rlimit limit{148, 148};
                    setrlimit(RLIMIT_FSIZE, &limit);
                };
            }
            if (c == kReadOnly) {
                for (const Form& f : table)
                    if (f.saved && runs(f)) shell("chmod 0555 \"$(dirname '" + target(c, f) + "')\"");
                // Folder permissions bind every process but one that may override them, as the
                // superuser's may: the engine drops that capability first and stays the same user,
                // so it reaches the program and its data wherever the checkout is (a superuser's
                // home folder that no other user can enter, for one).
                if (!permissions_bind_a_run()) {
                    std::fprintf(stderr, "the read-only column is skipped: this process may override folder "
                                         "permissions and cannot drop that capability for the engine's run\n");
                    shell("chmod -R u+w '" + dir_ + "'");
                    continue;
                }
                setup = [] {
                    if (!drop_permission_override()) _exit(126);
                };
            }
            const EngineRun r = run_mode(c, "save", "2", setup);
            // The saves started as the script stopped fail at the shutdown, and the dropped one
            // during the run, where no script hears of it: the run ends with an error.
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_HAS(r.err, "user file store: 3 saves failed with no one left to hear of it; the run ends with an "
                              "error");
            if (c == kSizeLimit) {
                // The limit cuts the journal's file too: a run whose journal cannot be saved ends
                // with an error naming it.
                EXPECT_HAS(r.err, "the journal could not be saved to '" + profile(c) + "/saves/game/events/events.usf'");
            }
            for (const Form& f : table) {
                if (!f.saved || !runs(f)) continue;
                expect_failure(c, f, r, "save", f.save_failed,
                               c == kFolder ? std::string() : std::string("the previous ") + f.name);
                // A save that failed part-way (the all-slots file after the slot files) changed
                // none of its files.
                for (const char* also : f.also_saved)
                    EXPECT_EQ(read_file(profile(c) + "/" + also), std::string("the previous ") + also) << f.name;
            }
            if (c == kReadOnly) shell("chmod -R u+w '" + dir_ + "'");
        }
        // Loads: the file is a folder, missing or damaged.
        if (c == kFolder || c == kMissing || c == kDamaged) {
            for (const Form& f : table) {
                if (!f.loaded) continue;
                const std::string path = target(c, f);
                if (c == kFolder) {
                    shell("rm -rf '" + path + "' && mkdir -p '" + path + "'");
                } else if (c == kMissing) {
                    shell("rm -rf '" + path + "'");
                } else {
                    put(path, f.damaged);
                }
            }
            const EngineRun r = run_mode(c, "load", "2");
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            for (const Form& f : table) {
                if (f.loaded)
                    expect_failure(c, f, r, "load", c == kDamaged ? f.load_damaged : f.load_failed,
                                   c == kDamaged ? f.damaged : std::string());
            }
        }
        // Further damaged files: run k loads cut k of every form that has one.
        if (c == kDamaged) {
            size_t most = 0;
            for (const Form& f : table) most = std::max(most, f.cuts.size());
            for (size_t k = 0; k < most; ++k) {
                SCOPED_TRACE("cut " + std::to_string(k));
                std::map<std::string, std::string> cut_files;
                for (const Form& f : table) {
                    if (k >= f.cuts.size()) continue;
                    const std::string& whole = saved_files[f.name];
                    cut_files[f.name] = f.cuts[k].bytes(whole);
                    ASSERT_NE(cut_files[f.name], whole) << f.name << ": the damage leaves the file whole";
                    put(target(c, f), cut_files[f.name]);
                }
                const EngineRun r = run_mode(c, "load", "2");
                EXPECT_EQ(r.status, 0) << r.out << r.err;
                for (const Form& f : table)
                    if (k < f.cuts.size()) expect_failure(c, f, r, "load", f.cuts[k].loaded, cut_files[f.name]);
            }
        }
    }
}

// The saved forms whose file holds one record of fixed size (the entry library, the career) or
// a header with a count (the all-slots file): one run saves them, and run k loads damage k of
// every form, each of a book, library or career that already holds values of its own.
constexpr const char* kWholeScript = R"(
local mode = ...
local function career_file(name) return engine.profile_folder .. '/saves/' .. name end
if mode == "save" then
  local lib, e = EntryLibrary(), LibraryEntry()
  for v = 1, 3 do e.signed_value = v lib:add(e, 4, false, false) end
  lib:save(engine.services)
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
  local f = assert(io.open(career_file('career.sav'), 'wb'))
  f:write(c:save())
  f:close()
  local book = MatchRecordBook()
  local r, third = book:new_record(), book:new_record()
  r.team1, r.team2, third.team1 = 1, 2, 11
  book:store_slot(0, r)
  book:store_slot(2, third)
  print("saved", book:save_slots(engine.services))
  return
end
local lib, e = EntryLibrary(), LibraryEntry()
e.signed_value = 9
lib:add(e, 4, false, false)
local ok = lib:load(engine.services)
print(("entry_library %s %d %d"):format(tostring(ok), lib:count(4, false, false), lib:get(0, 4, false, false).signed_value))
local ctx = engine.save_context
print(("career at boot %d %s %s"):format(select(2, ctx:team_count()), tostring(ctx:find_companion(77) ~= nil),
                                         tostring(ctx:find_player(20001) ~= nil)))
local f = assert(io.open(career_file('career.sav'), 'rb'))
if f:seek('end') < 64 * 1024 * 1024 then
  f:seek('set')
  local c = CareerDatabase()
  c:add_team(engine.teams:find_team(15))
  print(("career load %s %d"):format(tostring(c:load(f:read('*a'))), c.teams.count))
else
  print("career load not tried")
end
f:close()
local b = MatchRecordBook()
local own = b:new_record()
own.team1, own.team2 = 5, 6
b:store_slot(0, own)
local function slot(n)
  local r = b:loaded_slot(n)
  return r and (r.team1 .. " " .. r.team2) or "empty"
end
print(("all_slots %s %s, %s, %s"):format(tostring(b:load_all_slots(engine.services)), slot(0), slot(1), slot(2)))
-- A user profile's saved state is read from bytes the script holds: cut one byte short, it is
-- refused and the profile keeps its flags and the size of what it was loaded from.
local saved = UserProfileData()
saved:set_flag(3)
local bytes = saved:save()
local p = UserProfileData()
p:set_flag(5)
local first = p.saved_size
print(("profile %s %s %s %s %s"):format(tostring(p:load(bytes:sub(1, #bytes - 1))), tostring(p:has_flag(5)),
                                       tostring(p:has_flag(3)), tostring(p.saved_size == first),
                                       tostring(p:load(bytes) and p:has_flag(3) and not p:has_flag(5))))
)";

// The saved file with the 4-byte word at `at` replaced.
std::function<std::string(const std::string&)> with_word(size_t at, uint32_t word) {
    return [at, word](const std::string& saved) {
        std::string out = saved;
        for (int i = 0; i < 4 && at + i < out.size(); ++i) out[at + i] = static_cast<char>(word >> (8 * i));
        return out;
    };
}

// One damaged file of a form: what it is, its bytes (null: the saved file's first 64 bytes in a
// sparse file of `sparse` bytes, 3 GiB when 0), what the load prints and what the report line naming the file says
// after the file's name (a data file is named with the data folder's fallback after it).
struct Damage {
    const char* what;
    std::function<std::string(const std::string&)> bytes;
    std::vector<std::string> printed;
    std::function<std::string(const std::string& saved)> report;
    bool full_length = false;  // sparse at the saved file's own length
};
struct WholeForm {
    const char* file;
    std::vector<std::string> whole;  // what the load of the saved file prints
    std::vector<Damage> damages;
};

std::string cut_report(size_t n, const std::string& saved, const char* rest) {
    return "' is cut short (" + std::to_string(n) + " of the " + std::to_string(saved.size()) +
           " bytes its table states)" + rest;
}

// Whether a line of `text` names `path` and ends with `tail`.
bool line_names_with(const std::string& text, const std::string& path, const std::string& tail) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(path) != std::string::npos && line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    return false;
}

const std::vector<WholeForm>& whole_forms() {
    static const char* const kLibraryKept = "entry_library false 1 9";
    static const char* const kCareerKept[] = {"career at boot 0 false false", "career load false 1"};
    static const char* const kLibraryRest = ": the library is unchanged";
    static const char* const kCareerRest = "; the engine runs with no custom teams or players";
    const auto library_cut = [](size_t (*at)(size_t)) {
        return Damage{"cut", [at](const std::string& s) { return s.substr(0, at(s.size())); }, {kLibraryKept},
                      [at](const std::string& s) { return cut_report(at(s.size()), s, kLibraryRest); }};
    };
    const auto career_cut = [](size_t (*at)(size_t)) {
        return Damage{"cut", [at](const std::string& s) { return s.substr(0, at(s.size())); },
                      {kCareerKept[0], kCareerKept[1]},
                      [at](const std::string& s) { return cut_report(at(s.size()), s, kCareerRest); }};
    };
    const auto slots_damage = [](const char* what, size_t at, uint32_t word, std::string report) {
        return Damage{what, with_word(at, word), {"all_slots false 5 6, empty, empty"},
                      [report](const std::string& s) {
                          std::string r = "' is damaged: " + report;
                          const size_t size = r.find("<size>");
                          if (size != std::string::npos) r.replace(size, 6, std::to_string(s.size()));
                          const size_t body = r.find("<body>");
                          if (body != std::string::npos) r.replace(body, 6, std::to_string(s.size() - 8));
                          return r + ": the slots keep what they held";
                      }};
    };
    static const std::vector<WholeForm> forms = {
        {"data/library/entries.bin",
         {"entry_library true 3 1"},
         {library_cut([](size_t) -> size_t { return 4096; }), library_cut([](size_t n) { return n / 2; }),
          library_cut([](size_t n) { return n - 1; }),
          {"sparse", nullptr, {kLibraryKept}, [](const std::string&) {
               return std::string("' is 3221225472 bytes, more than the 67108864 bytes it may be; it is not read");
           }}}},
        {"saves/career.sav",
         {"career at boot 1 true true", "career load true 1"},
         {career_cut([](size_t) -> size_t { return 4096; }), career_cut([](size_t n) { return n / 2; }),
          career_cut([](size_t n) { return n - 1; }),
          {"sparse", nullptr, {kCareerKept[0], "career load not tried"}, [](const std::string&) {
               return std::string("' is larger than a career can be") + kCareerRest;
           }},
          // Its own length, with nothing but zeros after its first 64 bytes (as a write that never
          // reached the disk leaves it): its layouts are zeros, a root of no members, no career.
          {"zeros", nullptr, {kCareerKept[0], kCareerKept[1]}, [](const std::string&) {
               return std::string("' holds no career") + kCareerRest;
           }, true}}},
        {"saves/match_slots.all",
         {"all_slots true 1 2, empty, 11 0"},
         {slots_damage("count", 4, 0x80000000u, "its record count is 2147483648 (more entries than its <size> bytes hold)"),
          slots_damage("count", 4, 0xFFFFFFFFu, "its record count is 4294967295 (more entries than its <size> bytes hold)"),
          slots_damage("count", 4, 0, "its record count is 0 over <body> bytes of entries"),
          slots_damage("version", 0, 0x5B, "its version word is 91 (the book reads version 1)")}},
    };
    return forms;
}

// A saved form cut short (at 4,096 bytes, inside its body, one byte before its end, a sparse file
// of 3 GiB holding only its head, or for the career its own length of zeros after its head) or
// with a damaged count or version word is refused whole:
// the load says so (false), one report names the file, and the library, the career read at boot
// or by a script, and the book keep what they held. The file itself is left as it was.
TEST_F(SavedFileFailures, ASavedFormNotWholeIsRefusedWithAReportAndKeepsWhatWasLoaded) {
    write_file(dir_ + "/whole.lua", kWholeScript);
    const std::string profile = dir_ + "/profile";
    const auto run_whole = [&](const char* mode) {
        return run_with({"--frames", "1", "--profile", profile, dir_ + "/whole.lua", mode}, [] {});
    };
    const EngineRun saved_run = run_whole("save");
    ASSERT_EQ(saved_run.status, 0) << saved_run.out << saved_run.err;
    EXPECT_HAS(saved_run.out, "saved\ttrue\n");
    std::map<std::string, std::string> saved;
    for (const WholeForm& f : whole_forms()) {
        saved[f.file] = read_file(profile + "/" + f.file);
        ASSERT_GT(saved[f.file].size(), 4096u) << f.file;
    }
    {
        const EngineRun r = run_whole("load");
        EXPECT_EQ(r.err.find("engine: saved career"), std::string::npos) << r.err;
        EXPECT_HAS(r.out, "profile false true false true true\n");
        for (const WholeForm& f : whole_forms())
            for (const std::string& line : f.whole) EXPECT_HAS(r.out, line + "\n");
    }
    const auto size_of = [&](const WholeForm& f, const Damage& d) -> uint64_t {
        if (d.bytes) return d.bytes(saved[f.file]).size();
        return d.full_length ? saved[f.file].size() : uint64_t{3} << 30;
    };
    for (size_t k = 0; k < 5; ++k) {
        for (const WholeForm& f : whole_forms()) {
            const std::string path = profile + "/" + f.file;
            if (k >= f.damages.size()) {
                write_file(path, saved[f.file]);
                continue;
            }
            const Damage& d = f.damages[k];
            if (d.bytes) {
                write_file(path, d.bytes(saved[f.file]));
            } else {
                write_file(path, saved[f.file].substr(0, 64));
                ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size_of(f, d))), 0);
            }
        }
        const EngineRun r = run_whole("load");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        for (const WholeForm& f : whole_forms()) {
            if (k >= f.damages.size()) continue;
            const Damage& d = f.damages[k];
            SCOPED_TRACE(std::string(f.file) + ", damage " + std::to_string(k) + ": " + d.what);
            const std::string path = profile + "/" + f.file;
            for (const std::string& line : d.printed) EXPECT_HAS(r.out, line + "\n");
            EXPECT_EQ(lines_naming(r.err, path), 1u) << r.err;
            EXPECT_TRUE(line_names_with(r.err, path, d.report(saved[f.file]))) << d.report(saved[f.file]) << "\n" << r.err;
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(static_cast<uint64_t>(st.st_size), size_of(f, d)) << "the file is left as it was";
        }
    }
}

// The career saved by two runs of one script, in profiles of different names and with different
// words on the command line, is the same file byte for byte, and so is the entry library (the
// other saved form of fixed lists the run writes): a saved form holds defined bytes only (no
// heap addresses, texts of the run, or the profile's name from a team record's unused list
// entries and padding).
TEST_F(SavedFileFailures, OneCareerSavedByTwoRunsIsTheSameFile) {
    write_file(dir_ + "/whole.lua", kWholeScript);
    std::map<std::string, std::string> first;
    for (const std::string& profile : {dir_ + "/first", dir_ + "/a-second-profile-with-a-longer-name"}) {
        const EngineRun r = run_with({"--frames", "1", "--profile", profile, dir_ + "/whole.lua", "save",
                                      profile + "-a word of the command line"},
                                     [] {});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const char* file : {"saves/career.sav", "data/library/entries.bin"}) {
            const std::string bytes = read_file(profile + "/" + file);
            ASSERT_GT(bytes.size(), 4096u) << file;
            EXPECT_EQ(bytes.find(dir_), std::string::npos) << file << " holds the profile's path";
            if (first.count(file) == 0) {
                first[file] = bytes;
            } else {
                EXPECT_TRUE(bytes == first[file]) << file << " differs between two saves of the same values";
            }
        }
    }
}

// A symbolic link in the place of the profile's lock file, to the career or to a file outside
// the profile, is left as it is: the engine reports that it cannot take the lock there and runs,
// and the linked file keeps its size and bytes (the lock was truncated and written through it).
// So is a hard link there: a second name of the career is a regular file, and the lock emptied the
// career it named (18 MB to 6 bytes) with no word said. Each run ends in order.
TEST_F(SavedFileFailures, ALinkInTheLockFilesPlaceIsNotWrittenThrough) {
    const std::string profile = dir_ + "/profile";
    const std::string career = profile + "/saves/career.sav";
    const std::string outside = dir_ + "/outside.txt";
    put(career, std::string(100000, 'c'));
    write_file(outside, "a file outside the profile");
    write_file(dir_ + "/none.lua", "print('ran')\n");
    struct LinkCase {
        bool hard;
        const char* said;
    };
    for (const LinkCase& c : {LinkCase{false, "a symbolic link stands there"},
                              LinkCase{true, "it is a hard link, a second name of another file"}}) {
        for (const std::string& target : {career, outside}) {
            SCOPED_TRACE(target + (c.hard ? " (hard link)" : " (symbolic link)"));
            const std::string before = read_file(target);
            shell("rm -f '" + profile + "/engine.lock' && ln " + (c.hard ? "" : "-s ") + "'" + target + "' '" + profile +
                  "/engine.lock'");
            const EngineRun r = run_with({"--frames", "30", "--profile", profile, dir_ + "/none.lua"}, [] {});
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_HAS(r.out, "ran\n");
            EXPECT_SHUTDOWN(r, kCleanShutdown);
            EXPECT_HAS(r.err, "cannot open the profile's lock file '" + profile + "/engine.lock' (" + c.said +
                                  "): it is left as it is");
            EXPECT_TRUE(read_file(target) == before) << "the linked file is kept";
            struct stat st;
            ASSERT_EQ(lstat((profile + "/engine.lock").c_str(), &st), 0);
            EXPECT_EQ(S_ISLNK(st.st_mode), !c.hard);
            EXPECT_EQ(st.st_nlink, c.hard ? 2u : 1u);
        }
    }
}

}  // namespace

// How this build checks memory: the address checks bound their allocator's blocks by an option,
// the thread checks reserve more address space than a bound would leave.
#if defined(__SANITIZE_ADDRESS__)
#define CHECKED_ADDRESSES 1
#elif defined(__SANITIZE_THREAD__)
#define CHECKED_THREADS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHECKED_ADDRESSES 1
#elif __has_feature(thread_sanitizer)
#define CHECKED_THREADS 1
#endif
#endif

namespace {

// A byte buffer the heap cannot supply fails as the script's own allocations do: with "not enough
// memory", and nothing half-made is left behind. The engine runs with its address space bounded
// (the checked build bounds its allocator's blocks instead), so 2 GiB buffers run out within 64.
TEST_F(SavedFileFailures, AByteBufferTheHeapCannotSupplyRaisesNotEnoughMemory) {
#if defined(CHECKED_THREADS)
    GTEST_SKIP() << "the thread checks leave no room to bound the address space";
#endif
    mkdir((dir_ + "/profile").c_str(), 0755);
    write_file(dir_ + "/profile/settings.cfg", "job_workers = 2\n");
    write_file(dir_ + "/bytes.lua", R"(
local held = {}
local ok, message = pcall(function() for i = 1, 64 do held[i] = UserFileBytes(0x7FFFFFFF) end end)
print(("bytes: %s %s after %s"):format(tostring(ok), tostring(message):match("not enough memory") or tostring(message),
                                      #held < 64 and "fewer" or #held))
held = nil
collectgarbage()
print("after: " .. UserFileBytes(1000):size() .. " " .. UserFileBytes("text"):size())
)");
    const EngineRun r = run_with({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/bytes.lua"}, [] {
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string bounded = std::string(options ? options : "") + ":allocator_may_return_null=1:max_allocation_size_mb=1024";
        setenv("ASAN_OPTIONS", bounded.c_str(), 1);
#if !defined(CHECKED_ADDRESSES)
        const rlimit limit{rlim_t{64} << 30, rlim_t{64} << 30};
        setrlimit(RLIMIT_AS, &limit);
#endif
    });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bytes: false not enough memory after fewer\n");
    EXPECT_HAS(r.out, "after: 1000 4\n");
    // Nothing is reported by the engine (the checked build's allocator notes the refusal itself).
    EXPECT_LACKS(r.err, "engine");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A graph library's bytes cut inside a slot (at 4, 100 or 300 bytes of a library of three slots)
// or naming more slots than a library holds are refused whole: the load answers false, one report
// says what is wrong, and the library keeps the slots it held. The bytes are the library's file
// form: a big-endian slot count, then each slot's 80-byte record and its graph (an empty graph of
// version 5 is 76 bytes).
TEST_F(SavedFileFailures, AGraphLibraryNotWholeIsRefusedWithAReportAndKeepsItsSlots) {
    write_file(dir_ + "/library.lua", R"(
local function be32(n) return string.char(math.floor(n / 16777216) % 256, math.floor(n / 65536) % 256, math.floor(n / 256) % 256, n % 256) end
local function slot(id, name)
  return string.char(5) .. be32(id) .. name .. ('\0'):rep(29 - #name) .. ('\0'):rep(17) .. be32(0) .. ('\0'):rep(24) .. '\0' ..
         string.char(5) .. ('\0'):rep(5) .. be32(0) .. be32(0) .. ('\0'):rep(16 + 16 + 16 + 12 + 2)
end
local slots = slot(1024, 'one') .. slot(1025, 'two') .. slot(1026, 'three')
local whole = be32(3) .. slots
local function bytes(s) local b = UserFileBytes(#s) b:set(s) return b end
local lib = GraphLibrary()
local function held() return lib:count() .. ' ' .. lib:find_slot(1025).name .. ' ' .. lib:next_free_id() end
print('whole ' .. #whole .. ' ' .. tostring(lib:load(bytes(whole), GraphLibrary.LOAD_MODE)) .. ' ' .. held())
for _, case in ipairs({{'cut at 4', whole:sub(1, 4)}, {'cut at 100', whole:sub(1, 100)}, {'cut at 300', whole:sub(1, 300)},
                       {'200 slots named', be32(200) .. slots}}) do
  print(case[1] .. ' ' .. tostring(lib:load(bytes(case[2]), GraphLibrary.LOAD_MODE)) .. ' ' .. held())
end
function on_frame(frame)
  collectgarbage()
  if frame == 3 then print('after frames ' .. held()) print('survived') end
end
)");
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/library.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "whole 472 true 3 two 1027\n");
    EXPECT_HAS(r.out, "cut at 4 false 3 two 1027\n");
    EXPECT_HAS(r.out, "cut at 100 false 3 two 1027\n");
    EXPECT_HAS(r.out, "cut at 300 false 3 two 1027\n");
    EXPECT_HAS(r.out, "200 slots named false 3 two 1027\n");
    EXPECT_HAS(r.out, "after frames 3 two 1027\n");
    EXPECT_HAS(r.out, "survived");
    const char* const kReports[] = {
        "GraphLibrary:load: the library's 4 bytes are cut short inside slot 1 of the 3 it names: the library is unchanged",
        "GraphLibrary:load: the library's 100 bytes are cut short inside slot 1 of the 3 it names: the library is unchanged",
        "GraphLibrary:load: the library's 300 bytes are cut short inside slot 2 of the 3 it names: the library is unchanged",
        "GraphLibrary:load: the library names 200 slots, more than the 128 it holds: the library is unchanged",
    };
    for (const char* report : kReports) EXPECT_HAS(r.err, report);
    EXPECT_EQ(lines_naming(r.err, "GraphLibrary:load"), 4u) << r.err;
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
