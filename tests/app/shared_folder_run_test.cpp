// What the platform transports' shared folder holds is the input of other processes: a FIFO under
// a document's name, a sparse file of a gigabyte, two thousand documents of engines killed while
// they hosted, or a folder that went. A host and a guest engine meet over the folder all the same,
// at their frame pace, say once what they left out, and stop in order on SIGTERM; a search or
// hosting whose folder went ends with its result, said.
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/engine_program.h"
#include "tests/app/engine_processes.h"

namespace {

// arg[1] is the role (host or guest). The engine prints its frame count every 15 frames, its
// member's result whenever it changes, and "met" once it is in a session of two named members.
constexpr const char* kFolderScript = R"LUA(
local role = arg[1]
local session, member = engine.online.session, engine.online.member
if role == "host" then member:start_host() else member:start_search() end
print(role .. ": matchmaking started")
io.stdout:flush()
local shown, met = nil, false
function on_frame(frame, dt)
    if frame % 15 == 0 then print(role .. ": frames " .. frame) io.stdout:flush() end
    local r = member:result()
    local text = string.format("member result 0x%x %d, running %s", r.kind, r.detail, tostring(member:running()))
    if text ~= shown then
        shown = text
        print(role .. ": " .. text)
        io.stdout:flush()
    end
    if met or not session:is_attached() or session:is_joining() then return end
    local n = 0
    for i = 0, 7 do if session:hub():member_name(i) then n = n + 1 end end
    if n >= 2 then
        met = true
        print(role .. ": met")
        io.stdout:flush()
    end
end
)LUA";

enum class Fault { kFifo, kHugeFile, kStaleDocuments };

struct FolderCase {
    const char* transport;
    Fault fault;
    const char* reported;  // what the guest says it left out, or "" for nothing
    const char* name;
};

class SharedFolders : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        script_ = dir_ + "/folder.lua";
        write_file(script_, kFolderScript);
        host_port_ = free_port(SOCK_DGRAM);
    }
    std::string settings(const std::string& transport) {
        folder_ = dir_ + "/" + transport;
        mkdir(folder_.c_str(), 0755);
        const char* key = transport == "peer_platform" ? "online.peer_folder" : "online.task_folder";
        return "online.transport = " + transport + "\n" + key + " = " + folder_ + "\n";
    }
    EngineProcess launch(const std::string& role, const std::string& player, const std::string& shared) {
        EngineProcess e = spawn_with_profile(dir_, player, shared + loopback_member_settings(role == "host", host_port_, player),
                                             {script_, role});
        EXPECT_TRUE(wait_for_text(e, role + ": matchmaking started", 30)) << e.output() << read_file(e.err);
        return e;
    }
    // The engine's last frame count printed.
    static long frames(const EngineProcess& e) {
        const std::string out = e.output();
        const size_t at = out.rfind(": frames ");
        return at == std::string::npos ? 0 : std::atol(out.c_str() + at + 9);
    }
    // The frames the engine runs in two seconds of the test's clock: 120 at its pace of 60 a
    // second; a frame thread that reads a folder too much runs fewer.
    static long frames_in_two_seconds(const EngineProcess& e) {
        const long before = frames(e);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return frames(e) - before;
    }
    // The stop signal is heard at once and runs the normal shutdown: the journal is saved.
    static void expect_orderly_stop(EngineProcess& e) {
        kill(e.pid, SIGTERM);
        EXPECT_EQ(wait_exit(e, 30), 128 + SIGTERM) << e.output() << read_file(e.err);
        const std::string out = e.output();
        const std::string err = read_file(e.err);
        EXPECT_HAS(out, "stopping on SIGTERM") << "\nits errors:\n" << err;
        EXPECT_HAS(out, "journal saved") << "\nits errors:\n" << err;
        EXPECT_HAS(out, "clean shutdown") << "\nits errors:\n" << err;
    }
    // The document a host engine leaves when it is killed while hosting, the folder's file of it.
    std::string killed_hosts_document(const std::string& shared, const std::string& prefix) {
        EngineProcess zed = launch("host", "Zed", shared);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind(prefix, 0) == 0 && name.find('.') == std::string::npos) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its listing is written
                    const std::string text = read_file(entry.path().string());
                    zed.end();  // SIGKILL: nothing is left or removed
                    std::filesystem::remove(entry.path());
                    return text;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "no " << prefix << " document came: " << zed.output() << read_file(zed.err);
        return {};
    }
    // 2,000 copies of a killed host's document, each under a name of its own.
    void stale_documents(const std::string& transport, const std::string& shared) {
        const bool peer = transport == "peer_platform";
        const std::string text = killed_hosts_document(shared, peer ? "lobby_" : "session_");
        ASSERT_FALSE(text.empty());
        for (int i = 0; i < 2000; ++i) {
            char name[64];
            if (peer) {
                std::snprintf(name, sizeof name, "lobby_%016llx", 0x0100000000100000ull + static_cast<unsigned>(i));
                write_file(folder_ + "/" + name, text);
                continue;
            }
            // A session document names itself in its first line (its name in hexadecimal, as the
            // file's name has it).
            std::snprintf(name, sizeof name, "stale%04d", i);
            std::string hex;
            for (const char* c = name; *c; ++c) {
                char two[3];
                std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(*c));
                hex += two;
            }
            const size_t line = text.find('\n');
            const size_t last = text.rfind(' ', line);
            write_file(folder_ + "/session_" + hex, text.substr(0, last + 1) + hex + text.substr(line));
        }
    }
    std::string script_, folder_;
    uint16_t host_port_ = 0;
};

class FolderRows : public SharedFolders, public ::testing::WithParamInterface<FolderCase> {};

// A FIFO under a document's name held the engine in its open for good (before its first frame, or
// at its session's end), a sparse file of 1 GiB was read whole at every search, and two thousand
// stale documents halved the frame rate (the task search read every document for each one) or
// kept the guest on the first 32 listings, all dead hosts. The guest meets its host within 40 s,
// runs at its pace and stops in order.
TEST_P(FolderRows, TheEnginesMeetAtTheirPaceAndStopInOrder) {
    const FolderCase& c = GetParam();
    const bool peer = std::string(c.transport) == "peer_platform";
    const std::string shared = settings(c.transport);
    const std::string document = folder_ + (peer ? "/lobby_0123456789abcdef" : "/session_66696c6c6564");
    if (c.fault == Fault::kFifo) {
        ASSERT_EQ(mkfifo(document.c_str(), 0644), 0);
        if (peer) {
            ASSERT_EQ(mkfifo((folder_ + "/peer_0123456789abcdef").c_str(), 0644), 0);
        }
    } else if (c.fault == Fault::kHugeFile) {
        write_file(document, "");
        ASSERT_EQ(truncate(document.c_str(), 1ll << 30), 0);
    } else {
        stale_documents(c.transport, shared);
    }
    EngineProcess host = launch("host", "Amy", shared);
    EngineProcess guest = launch("guest", "Bob", shared);
    ASSERT_TRUE(wait_for_text(guest, "guest: met", 40)) << guest.output() << read_file(guest.err) << host.output();
    ASSERT_TRUE(wait_for_text(host, "host: met", 20)) << host.output() << read_file(host.err);
    EXPECT_GE(frames_in_two_seconds(guest), 80) << guest.output();
    if (*c.reported) {
        EXPECT_HAS(read_file(guest.err), c.reported);
    }
    expect_orderly_stop(guest);
    expect_orderly_stop(host);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderRows,
    ::testing::Values(
        FolderCase{"peer_platform", Fault::kFifo, "/lobby_0123456789abcdef is a FIFO, not a regular file; it is left out\n",
                   "PeerFifo"},
        FolderCase{"task_platform", Fault::kFifo, "/session_66696c6c6564 is a FIFO, not a regular file; it is left out\n",
                   "TaskFifo"},
        FolderCase{"peer_platform", Fault::kHugeFile,
                   "/lobby_0123456789abcdef is 1073741824 bytes, more than the 65536 bytes it may be; it is left out\n",
                   "PeerHugeFile"},
        FolderCase{"task_platform", Fault::kHugeFile,
                   "/session_66696c6c6564 is 1073741824 bytes, more than the 65536 bytes it may be; it is left out\n",
                   "TaskHugeFile"},
        FolderCase{"peer_platform", Fault::kStaleDocuments, "", "PeerStaleLobbies"},
        FolderCase{"task_platform", Fault::kStaleDocuments, "", "TaskStaleSessions"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// A folder replaced by a file while the guest searches, or after the host hosts: the guest's
// search read "running" for ever and the host hosted on, neither saying a word. Both end with
// their result, said, and stop in order.
class FolderGone : public SharedFolders, public ::testing::WithParamInterface<const char*> {
protected:
    void replace_folder() {
        std::filesystem::remove_all(folder_);
        write_file(folder_, "not a folder\n");
    }
};

TEST_P(FolderGone, TheSearchAndTheHostingEndWithTheirResult) {
    const std::string shared = settings(GetParam());
    const bool peer = std::string(GetParam()) == "peer_platform";
    EngineProcess guest = launch("guest", "Bob", shared);
    ASSERT_TRUE(wait_for_text(guest, "guest: frames 60", 20)) << guest.output();
    replace_folder();
    ASSERT_TRUE(wait_for_text(guest, ", running false", 20)) << guest.output() << read_file(guest.err);
    EXPECT_LACKS(guest.output(), "member result 0x0 0, running false");
    EXPECT_HAS(read_file(guest.err), peer ? "cannot be listed" : "is no longer a folder");
    expect_orderly_stop(guest);

    std::filesystem::remove(folder_);
    mkdir(folder_.c_str(), 0755);
    EngineProcess host = launch("host", "Amy", shared);
    ASSERT_TRUE(wait_for_text(host, "host: frames 60", 20)) << host.output();
    replace_folder();
    ASSERT_TRUE(wait_for_text(host, ", running false", 20)) << host.output() << read_file(host.err);
    EXPECT_LACKS(host.output(), "member result 0x0 0, running false");
    EXPECT_HAS(read_file(host.err), peer ? "the host's lobby is gone from the SDK's folder"
                                         : "refused the host's session document");
    expect_orderly_stop(host);
}

INSTANTIATE_TEST_SUITE_P(Transports, FolderGone, ::testing::Values("peer_platform", "task_platform"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A process that holds the task folder's lock for good (one not of ours, or one stopped) held every
// engine on the folder in its lock wait for ever. The guest's search waits half a second, fails
// with the service's result, says why once, and the engine runs on at its pace and stops in order.
TEST_F(SharedFolders, ALockHeldForGoodFailsTheSearchWithAReport) {
    const std::string shared = settings("task_platform");
    const int lock = open((folder_ + "/sessions.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    EngineProcess guest = launch("guest", "Bob", shared);
    ASSERT_TRUE(wait_for_text(guest, ", running false", 20)) << guest.output() << read_file(guest.err);
    EXPECT_HAS(guest.output(), "guest: member result 0x10001 -2147024891, running false");
    EXPECT_GE(frames_in_two_seconds(guest), 80) << guest.output();
    const std::string err = read_file(guest.err);
    const std::string said = "online: the session folder " + folder_ + " stayed locked (sessions.lock) for 500 ms; the "
                             "session calls that waited for it fail\n";
    EXPECT_HAS(err, said);
    EXPECT_EQ(err.find(said), err.rfind(said)) << err;
    expect_orderly_stop(guest);
    close(lock);
}

// Every name of the folder follows from files in it, so another process of the user can put a link
// where an engine writes next: at the side file a lobby or session document is written to before
// it is renamed over (a guest's join and leave write the host's lobby too), or at the peer file
// and its side file once the host writes them again. The engines under test start the search and
// leave when the test says so (by a file), after the link is in place.
constexpr const char* kSteeredScript = R"LUA(
local role, trigger = arg[1], arg[2]
local session, member = engine.online.session, engine.online.member
local function exists(path) local f = io.open(path, "r") if f then f:close() return true end return false end
local function say(text) print(role .. ": " .. text) io.stdout:flush() end
local searching, met, left, shown = false, false, false, nil
if role == "host" then member:start_host() end
say("matchmaking started")
function on_frame(frame, dt)
    if frame % 15 == 0 then say("frames " .. frame) end
    if role == "guest" and not searching and exists(trigger) then
        searching = true
        member:start_search()
        say("searching")
    end
    local r = member:result()
    local text = string.format("member result 0x%x %d, running %s", r.kind, r.detail, tostring(member:running()))
    if text ~= shown then shown = text say(text) end
    if role == "guest" and met and not left and exists(trigger .. ".leave") then
        left = true
        session:leave()
        say("left")
    end
    if met or not session:is_attached() or session:is_joining() then return end
    local n = 0
    for i = 0, 7 do if session:hub():member_name(i) then n = n + 1 end end
    if n >= 2 then met = true say("met") end
end
)LUA";

class SteeredFolders : public SharedFolders {
protected:
    void SetUp() override {
        SharedFolders::SetUp();
        write_file(dir_ + "/steered.lua", kSteeredScript);
        trigger_ = dir_ + "/search-now";
    }
    EngineProcess launch(const std::string& role, const std::string& player, const std::string& shared) {
        EngineProcess e = spawn_with_profile(dir_, player, shared + loopback_member_settings(role == "host", host_port_, player),
                                             {dir_ + "/steered.lua", role, trigger_});
        EXPECT_TRUE(wait_for_text(e, role + ": matchmaking started", 30)) << e.output() << read_file(e.err);
        return e;
    }
    // The folder's file names that begin with the prefix and hold no dot (no side file).
    std::vector<std::string> named(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.find('.') == std::string::npos) out.push_back(name);
        }
        return out;
    }
    // The first such name that is not one of `known`, waited for.
    std::string new_name(const std::string& prefix, const std::vector<std::string>& known = {}) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            for (const std::string& name : named(prefix))
                if (std::find(known.begin(), known.end(), name) == known.end()) return name;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no new " << prefix << " file came in " << folder_;
        return {};
    }
    // A file of another profile's (a journal, say) with bytes of its own, and a link to it at
    // `at` in the folder.
    void plant(const std::string& at, bool hard, const std::string& victim) {
        if (!exists(victim)) {
            std::string bytes;
            for (int i = 0; i < 4096; ++i) bytes += "journal line " + std::to_string(i) + "\n";
            write_file(victim, bytes);
        }
        if (hard) {
            ASSERT_EQ(link(victim.c_str(), at.c_str()), 0) << at;
        } else {
            ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0) << at;
        }
    }
    // Says "go" to the engines: the guest searches, or leaves when `what` is ".leave".
    void say_go(const std::string& what = "") { write_file(trigger_ + what, "go\n"); }
    static const char* link_words(bool hard) { return hard ? "a second name of another file (a hard link)" : "a symbolic link"; }
    std::string trigger_;
};

// Which writer meets the link: a peer guest's join of the host's lobby or its leave of it, or a
// task guest's join of the host's session document; each through the side file of its own name.
enum class SideWriter { kPeerGuestJoins, kPeerGuestLeaves, kTaskGuestJoins };

struct SideCase {
    SideWriter writer;
    bool hard;
    const char* name;
};

class SideFileRows : public SteeredFolders, public ::testing::WithParamInterface<SideCase> {};

// The side file was opened with O_CREAT|O_TRUNC, following what stood there: a symbolic or hard
// link at the side name had the document's text written into the file it named (a journal of
// another profile replaced, read as damaged by its next run). The side file is made anew, the
// linked file keeps its bytes, the link is reported, and the engines meet and stop in order.
TEST_P(SideFileRows, ALinkAtTheSideNameIsNotWrittenThrough) {
    const SideCase& c = GetParam();
    const bool peer = c.writer != SideWriter::kTaskGuestJoins;
    const std::string shared = settings(peer ? "peer_platform" : "task_platform");
    const std::string victim = dir_ + "/other-profile-journal.dat";
    EngineProcess host = launch("host", "Amy", shared);
    const std::vector<std::string> host_peer = peer ? std::vector<std::string>{new_name("peer_")} : std::vector<std::string>{};
    const std::string document = new_name(peer ? "lobby_" : "session_");
    ASSERT_FALSE(document.empty());
    EngineProcess guest = launch("guest", "Bob", shared);
    std::string side = folder_ + "/" + document + ".new";
    if (peer) {
        const std::string guest_peer = new_name("peer_", host_peer);
        ASSERT_FALSE(guest_peer.empty());
        side = folder_ + "/" + document + "." + guest_peer.substr(5);
    }
    if (c.writer != SideWriter::kPeerGuestLeaves) plant(side, c.hard, victim);
    const std::string before = c.writer != SideWriter::kPeerGuestLeaves ? read_file(victim) : "";
    say_go();
    ASSERT_TRUE(wait_for_text(guest, "guest: met", 40)) << guest.output() << read_file(guest.err) << host.output();
    if (c.writer == SideWriter::kPeerGuestLeaves) {
        plant(side, c.hard, victim);
        const std::string planted = read_file(victim);
        say_go(".leave");
        ASSERT_TRUE(wait_for_text(guest, "guest: left", 20)) << guest.output();
        ASSERT_TRUE(wait_for_error_text(guest, side + " was " + link_words(c.hard), 20))
            << guest.output() << read_file(guest.err) << host.output() << read_file(host.err);
        EXPECT_TRUE(read_file(victim) == planted) << "the linked file was written through:\n" << read_file(victim).substr(0, 300);
    } else {
        EXPECT_TRUE(read_file(victim) == before) << "the linked file was written through:\n" << read_file(victim).substr(0, 300);
    }
    const std::string said = "online: the " + std::string(peer ? "lobby " : "session document ") + folder_ + "/" +
                             document + "'s side file " + side + " was " + link_words(c.hard) +
                             "; it was removed, never written through, and the side file made anew\n";
    EXPECT_HAS(read_file(guest.err), said);
    struct stat st;
    EXPECT_NE(lstat(side.c_str(), &st), 0) << "the link is gone from the side name";
    expect_orderly_stop(guest);
    expect_orderly_stop(host);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SideFileRows,
    ::testing::Values(SideCase{SideWriter::kPeerGuestJoins, false, "PeerJoinSymbolic"},
                      SideCase{SideWriter::kPeerGuestJoins, true, "PeerJoinHard"},
                      SideCase{SideWriter::kPeerGuestLeaves, false, "PeerLeaveSymbolic"},
                      SideCase{SideWriter::kPeerGuestLeaves, true, "PeerLeaveHard"},
                      SideCase{SideWriter::kTaskGuestJoins, false, "TaskJoinSymbolic"},
                      SideCase{SideWriter::kTaskGuestJoins, true, "TaskJoinHard"}),
    [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

// What a guest reads of a hosting, changed by another process after the host began: its lobby
// written again as a lobby of kind 1 (not listed), its peer file replaced by a copy (its lock left
// on the old file: the host reads as gone) or by a symbolic link to another file with a hard link
// at the peer file's side name, or its session document's listing of the host or its template
// changed. The host went on hosting for ever while no search could find it, saying nothing. It
// writes them again, reported, and the guest meets it; changed a second time after that, the
// hosting ends with its result, reported, and the host stops in order.
enum class Change { kLobbyKind, kPeerFileCopy, kPeerFileLink, kTaskListing, kTaskTemplate };

struct HostingCase {
    Change change;
    int times;              // 1: the guest meets the host; 2: the hosting ends
    const char* reported;   // what the host says of the first change
    const char* name;
};

class HostingRows : public SteeredFolders, public ::testing::WithParamInterface<HostingCase> {
protected:
    // Replaces the file's text as another process would: a new file renamed over it.
    static void rewrite(const std::string& path, const std::string& text) {
        write_file(path + ".other", text);
        ASSERT_EQ(std::rename((path + ".other").c_str(), path.c_str()), 0) << path;
    }
    static std::string hex_of(const std::string& bytes) {
        std::string out;
        for (unsigned char c : bytes) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            out += two;
        }
        return out;
    }
    static std::string bytes_of(const std::string& hex) {
        std::string out;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return out;
    }
    // The word `index` (from 0) of the line that begins with `head` replaced by `word`.
    static std::string with_word(const std::string& text, const std::string& head, size_t index, const std::string& word) {
        const size_t line = text.find(head);
        EXPECT_NE(line, std::string::npos) << head << " in\n" << text;
        if (line == std::string::npos) return text;
        size_t from = line;
        for (size_t i = 0; i < index; ++i) from = text.find(' ', from) + 1;
        const size_t to = text.find_first_of(" \n", from);
        return text.substr(0, from) + word + text.substr(to);
    }
    // Makes the change once; `victim` is the file a link names.
    void change(const HostingCase& c, const std::string& document, const std::string& peer_file, const std::string& victim) {
        const std::string path = folder_ + "/" + document;
        switch (c.change) {
            case Change::kLobbyKind:
                rewrite(path, with_word(read_file(path), "kind ", 1, "1"));
                break;
            case Change::kPeerFileCopy:
                rewrite(peer_file, read_file(peer_file));
                break;
            case Change::kPeerFileLink:
                write_file(victim, read_file(peer_file));
                std::filesystem::remove(peer_file + ".new");
                plant(peer_file + ".new", true, victim);
                std::filesystem::remove(peer_file + ".other");
                ASSERT_EQ(symlink(victim.c_str(), (peer_file + ".other").c_str()), 0);
                ASSERT_EQ(std::rename((peer_file + ".other").c_str(), peer_file.c_str()), 0);
                break;
            case Change::kTaskListing: {
                // The host's listing ("taskq version key port identity name") names another port.
                const std::string text = read_file(path);
                const size_t at = text.find("properties ");
                ASSERT_NE(at, std::string::npos) << text;
                const size_t hex_at = text.find(' ', at + 11) + 1;
                const size_t hex_end = text.find('\n', hex_at);
                const std::string listing = with_word(bytes_of(text.substr(hex_at, hex_end - hex_at)) + "\n", "taskq", 3, "1");
                rewrite(path, text.substr(0, hex_at) + hex_of(listing.substr(0, listing.size() - 1)) + text.substr(hex_end));
                break;
            }
            case Change::kTaskTemplate:
                rewrite(path, with_word(read_file(path), "reference ", 2, hex_of("another_game")));
                break;
        }
    }
};

TEST_P(HostingRows, TheHostWritesAgainWhatAGuestReads) {
    const HostingCase& c = GetParam();
    const bool peer = c.change == Change::kLobbyKind || c.change == Change::kPeerFileCopy || c.change == Change::kPeerFileLink;
    const std::string shared = settings(peer ? "peer_platform" : "task_platform");
    const std::string victim = dir_ + "/other-profile-journal.dat";
    EngineProcess host = launch("host", "Amy", shared);
    const std::string peer_file = peer ? folder_ + "/" + new_name("peer_") : "";
    const std::string document = new_name(peer ? "lobby_" : "session_");
    ASSERT_FALSE(document.empty());
    // The host's listing is in its document once its hosting has run a while.
    ASSERT_TRUE(wait_for_text(host, "host: frames 60", 20)) << host.output();
    change(c, document, peer_file, victim);
    const std::string victim_bytes = exists(victim) ? read_file(victim) : "";
    ASSERT_TRUE(wait_for_error_text(host, c.reported, 20)) << read_file(host.err);
    if (c.times == 2) {
        change(c, document, peer_file, victim);
        ASSERT_TRUE(wait_for_text(host, ", running false", 20)) << host.output() << read_file(host.err);
        EXPECT_HAS(read_file(host.err), peer ? "another process changed the host's lobby or peer file again after the "
                                               "host wrote them again; the hosting ends\n"
                                             : "another process changed the host's session document again after the "
                                               "host wrote it again (");
        EXPECT_LACKS(host.output(), "member result 0x0 0, running false");
        expect_orderly_stop(host);
        return;
    }
    EngineProcess guest = launch("guest", "Bob", shared);
    say_go();
    ASSERT_TRUE(wait_for_text(guest, "guest: met", 40)) << guest.output() << read_file(guest.err) << host.output()
                                                        << read_file(host.err);
    ASSERT_TRUE(wait_for_text(host, "host: met", 20)) << host.output() << read_file(host.err);
    if (!victim_bytes.empty()) {
        EXPECT_TRUE(read_file(victim) == victim_bytes) << "the linked file was written through";
    }
    expect_orderly_stop(guest);
    expect_orderly_stop(host);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HostingRows,
    ::testing::Values(
        HostingCase{Change::kLobbyKind, 1, " was changed by another process (it is of another kind, not as its host "
                                           "wrote it); its host writes it again\n",
                    "LobbyOfKindOne"},
        HostingCase{Change::kLobbyKind, 2, " was changed by another process (it is of another kind", "LobbyChangedTwice"},
        HostingCase{Change::kPeerFileCopy, 1, " is another file than the one its instance holds locked (a search takes "
                                              "its lobbies for those of an instance that is gone); it is written again "
                                              "and locked\n",
                    "PeerFileCopied"},
        HostingCase{Change::kPeerFileLink, 1, ".new was a second name of another file (a hard link); it was removed, "
                                              "never written through, and the side file made anew\n",
                    "PeerFileLinked"},
        HostingCase{Change::kTaskListing, 1, "another process changed the host's session document (the host's listing "
                                             "in it is another), so that no search would find it; the host writes it "
                                             "again\n",
                    "TaskListingChanged"},
        HostingCase{Change::kTaskListing, 2, "(the host's listing in it is another)", "TaskListingChangedTwice"},
        HostingCase{Change::kTaskTemplate, 1, "another process changed the host's session document (it is of another "
                                              "template), so that no search would find it; the host writes it again\n",
                    "TaskTemplateChanged"}),
    [](const ::testing::TestParamInfo<HostingCase>& info) { return std::string(info.param.name); });

// Any process can hold a peer file locked: forty lobbies copied from the host's, each of an owner
// whose peer file the test holds locked and whose port nobody reads, kept the guest trying them one
// join time-out (40 s) after the other, the live host among them or past the 32 it tries, and
// nothing was said. A lobby is listed once its owner answers from its port: the guest meets the
// host, says once what it left out, and they stop in order.
TEST_F(SteeredFolders, LobbiesOfOwnersThatDoNotAnswerAreLeftOut) {
    const std::string shared = settings("peer_platform");
    EngineProcess host = launch("host", "Amy", shared);
    const std::string host_peer = new_name("peer_");
    const std::string document = new_name("lobby_");
    ASSERT_FALSE(document.empty());
    ASSERT_TRUE(wait_for_text(host, "host: frames 60", 20)) << host.output();
    const std::string owner = host_peer.substr(5);
    const std::string text = read_file(folder_ + "/" + document);
    ASSERT_NE(text.find(owner), std::string::npos) << text;
    std::vector<int> held;
    for (int i = 0; i < 40; ++i) {
        char fake[17];
        std::snprintf(fake, sizeof fake, "%016llx", 0x00fa4e0000000000ull + static_cast<unsigned>(i));
        const int silent = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        getsockname(silent, reinterpret_cast<sockaddr*>(&a), &n);
        held.push_back(silent);
        const std::string peer_file = folder_ + "/peer_" + fake;
        write_file(peer_file, std::to_string(ntohs(a.sin_port)) + "\n");
        const int lock = open(peer_file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        held.push_back(lock);
        std::string lobby = text;
        for (size_t at = lobby.find(owner); at != std::string::npos; at = lobby.find(owner, at + 16)) lobby.replace(at, 16, fake);
        char lobby_name[32];
        std::snprintf(lobby_name, sizeof lobby_name, "lobby_%016llx", 0x01fa4e0000000000ull + static_cast<unsigned>(i));
        write_file(folder_ + "/" + lobby_name, lobby);
    }
    EngineProcess guest = launch("guest", "Bob", shared);
    say_go();
    ASSERT_TRUE(wait_for_text(guest, "guest: met", 60)) << guest.output() << read_file(guest.err) << host.output();
    ASSERT_TRUE(wait_for_text(host, "host: met", 20)) << host.output() << read_file(host.err);
    const std::string err = read_file(guest.err);
    const std::string said = "online: the peer folder " + folder_ + " holds lobbies whose owners keep their peer file "
                             "locked but do not answer from its port within 2 s (40 in a search, the first " + folder_ +
                             "/lobby_01fa4e";
    EXPECT_HAS(err, said);
    EXPECT_EQ(err.find("do not answer from its port"), err.rfind("do not answer from its port")) << err;
    expect_orderly_stop(guest);
    expect_orderly_stop(host);
    for (int fd : held) close(fd);
}

}  // namespace
