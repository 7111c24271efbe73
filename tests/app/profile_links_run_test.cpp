// The files the engine writes in a profile under names of its own: the boot's write probe of each
// folder it writes in, the temporaries its saves write before they are renamed over their files,
// and those files. A profile restored from a backup or shared with another tool may hold a
// symbolic link or a second name of another file (a hard link) at any of them. Each is made anew
// (what stood there removed) or replaced by the rename, never opened through what stood there:
// the file it names, outside the profile, keeps its bytes, and the engine says what it found once.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/app/engine_program.h"

namespace {

// The steered script: once it is running frames it marks so (a file renamed into place), and
// once the test says go (a file) it runs the case's save and stops when that has finished.
constexpr const char* kSteeredScript = R"lua(
local folder, case = ...
local function exists(path) local f = io.open(path, 'rb') if f then f:close() return true end return false end
local saves = {
  journal = function() return function() return 'nothing to wait for' end end,
  user_file = function()
    local d = UserFileDescriptor()
    d.folder, d.file = 'kept', 'queued'
    local h = engine.user_files:write(engine.user, d, UserFileBytes('saved by this run'), nil, UserFileBytes(), true)
    return function() if not h:update() then return nil end return 'result ' .. h:result() end
  end,
  files = function()
    local h = engine.files:write('queued.bin', UserFileBytes('saved by this run'))
    return function(dt) h:update(dt) if not h:finished() then return nil end return 'result ' .. h:result() end
  end,
  all_slots = function()
    local book = MatchRecordBook()
    book:store_slot(0, book:new_record())
    local saved = book:save_slots(engine.services)
    return function() return 'saved ' .. tostring(saved) end
  end,
}
local poll
function on_frame(frame, dt)
  if frame == 2 then
    local f = io.open(folder .. '/ready.new', 'w') f:close()
    os.rename(folder .. '/ready.new', folder .. '/ready')
  end
  if not poll and frame > 2 and exists(folder .. '/go') then poll = saves[case]() end
  local done = poll and poll(dt)
  if done then
    print('save: ' .. done)
    print('survived')
    engine.stop()
  end
end
)lua";

// When the link is put in place: before the boot, or once the engine runs frames (a temporary
// left before the boot is removed then, as a killed writer's leftover).
enum class Planted { before_boot, before_save };

struct LinkCase {
    const char* name;   // the test row's name
    const char* path;   // below the profile
    Planted when;
    const char* save;   // the script's save (kSteeredScript's `saves`)
    const char* who;    // what the report names
    bool replaced;      // the name is a file's own, which the rename replaces (else a temporary, made anew)
};

const LinkCase kCases[] = {
    {"ProfileProbe", ".write-test", Planted::before_boot, "journal", "profile folder", false},
    {"UserFileFolderProbe", "saves/game/.write-test", Planted::before_boot, "journal", "user file folder", false},
    {"FileServiceProbe", "files/.write-test", Planted::before_boot, "journal", "file service folder", false},
    {"JournalFile", "saves/game/events/events.usf", Planted::before_boot, "journal", "user file store", true},
    {"JournalTemporary", "saves/game/events/events.usf.tmp", Planted::before_save, "journal", "user file store", false},
    {"JournalInfoTemporary", "saves/game/events/info.usf.tmp", Planted::before_save, "journal", "user file store",
     false},
    {"UserFileTemporary", "saves/game/kept/queued.usf.tmp", Planted::before_save, "user_file", "user file store", false},
    {"FileServiceTemporary", "files/queued.bin.~tmp", Planted::before_save, "files", "file service", false},
    {"AllSlotsTemporary", "saves/match_slots.all.~tmp", Planted::before_save, "all_slots", "save files", false},
};

struct LinkRow {
    const LinkCase* c;
    bool hard;
};

std::vector<LinkRow> link_rows() {
    std::vector<LinkRow> rows;
    for (const LinkCase& c : kCases)
        for (bool hard : {false, true}) rows.push_back({&c, hard});
    return rows;
}

class ProfileLinks : public EngineProgram, public ::testing::WithParamInterface<LinkRow> {
protected:
    // A link at `at` to a file of another tool's, with bytes of its own.
    void plant(const std::string& at, bool hard) {
        std::system(("mkdir -p \"$(dirname '" + at + "')\"").c_str());
        ASSERT_EQ(hard ? link(victim().c_str(), at.c_str()) : symlink(victim().c_str(), at.c_str()), 0) << at;
    }
    std::string victim() const { return dir_ + "/another-tool.dat"; }
};

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Before, create_always opened what stood at the name and emptied it: the probe wrote "ok" into
// the linked file, the temporary the whole save, and the rename then left the saved file a link.
TEST_P(ProfileLinks, ALinkAtANameOfTheEnginesOwnIsNeverWrittenThrough) {
    const LinkCase& c = *GetParam().c;
    const bool hard = GetParam().hard;
    const std::string bytes = "the other tool's own bytes\n";
    write_file(victim(), bytes);
    const std::string profile = dir_ + "/profile";
    const std::string at = profile + "/" + c.path;
    write_file(dir_ + "/steered.lua", kSteeredScript);
    if (c.when == Planted::before_boot) {
        plant(at, hard);
        write_file(dir_ + "/go", "go\n");
    }
    const pid_t pid = start({"--frames", "100000", "--profile", profile, dir_ + "/steered.lua", dir_, c.save});
    ASSERT_GT(pid, 0);
    if (c.when == Planted::before_save) {
        bool ready = false;
        for (int i = 0; i < 3000 && !ready; ++i) {
            ready = exists(dir_ + "/ready");
            if (!ready) usleep(20000);
        }
        if (!ready) kill(pid, SIGKILL);
        ASSERT_TRUE(ready) << read_file(dir_ + "/stdout.txt") << read_file(dir_ + "/stderr.txt");
        plant(at, hard);
        write_file(dir_ + "/go", "go\n");
    }
    bool timed_out = false;
    const EngineRun r = finish_within(pid, 60, &timed_out);
    ASSERT_FALSE(timed_out) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "survived");
    EXPECT_LACKS(r.out, "save: result 1");  // the file service's and the user file store's failures
    EXPECT_LACKS(r.out, "save: saved false");
    EXPECT_HAS(r.out, "journal saved: 1 runs");
    EXPECT_EQ(read_file(victim()), bytes) << "the linked file was written through";
    const std::string kind = hard ? "a second name of another file (a hard link)" : "a symbolic link";
    const std::string said = "engine: " + std::string(c.who) + ": '" + at + "' was " + kind +
                             (c.replaced ? "; it was replaced, never written through\n"
                                         : "; it was removed, never written through, and the file made anew\n");
    EXPECT_EQ(count_of(r.err, said), 1u) << "said once: " << said << "in:\n" << r.err;
    // A temporary or probe is gone after its use; a file of its own name is the save's own now.
    struct stat st;
    if (c.replaced) {
        ASSERT_EQ(lstat(at.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << at << " is still a link";
    } else {
        EXPECT_NE(lstat(at.c_str(), &st), 0) << at << " is left";
    }
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

INSTANTIATE_TEST_SUITE_P(Names, ProfileLinks, ::testing::ValuesIn(link_rows()),
                         [](const ::testing::TestParamInfo<LinkRow>& info) {
                             return std::string(info.param.c->name) + (info.param.hard ? "Hard" : "Symbolic");
                         });

}  // namespace
