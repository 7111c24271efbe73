// Every bound class within a script's reach: the engine runs the walk (reachability_walk.lua) over
// the table of routes (reachability_routes.lua), one row per global class, and reports each row.
// A route that yields nothing, a class that has no row and a row for a class the engine does not
// register all fail; a class no engine object hands out yet must be listed in the README, and the
// walk tries its obvious routes (its constructor, an element of a script-made component table, the
// engine table, what reached objects' properties and argument-free methods give): one that yields
// it fails the row.
#include <sstream>
#include <string>
#include <vector>

#include "host/testing/http_server.h"
#include "tests/app/engine_processes.h"
#include "tests/app/engine_program.h"
#include "tests/app/reach_profile.h"

namespace {

std::string source_file(const char* relative) { return std::string(kEngineDataDir) + "/../" + relative; }

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

// The profile the engine runs on: settings and data files that routes load what they reach from.
class ReachabilityRun : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        ASSERT_NO_FATAL_FAILURE(write_reach_files(dir_));
        // The web service answers every request with one reply that holds ranked rows and
        // sign-in summary entries.
        ASSERT_TRUE(web_.ok());
        host::testing::HttpScriptedReply reply;
        reply.headers = {"Content-Type: application/json"};
        reply.body = R"({"rows": [{"user_name": "ann", "user_id": "5", "rank": 3, "value_1": 7}],)"
                     R"( "items": [{"id": 1, "platform": "p", "text_a": "a", "text_b": "b"}], "display_name": "Amy"})";
        web_.set_default_reply(reply);
        // A host engine whose session the walk's search finds: it hosts through its matchmaker.
        const uint16_t host_port = free_port(SOCK_DGRAM), walk_port = free_port(SOCK_DGRAM);
        ASSERT_EQ(mkdir((dir_ + "/host").c_str(), 0755), 0);
        write_file(dir_ + "/host/settings.cfg",
                   "online.port = " + std::to_string(host_port) + "\nonline.player_name = Amy\n");
        write_file(dir_ + "/host.lua", R"(
local settings = SessionSettings()
settings.max_members = 2
engine.online.session:matchmaker():start_host(settings)
print("host: matchmaking started")
io.stdout:flush()
)");
        host_ = spawn(dir_, "host", {"--frames", "100000", "--profile", dir_ + "/host", dir_ + "/host.lua"});
        ASSERT_TRUE(wait_for_text(host_, "host: matchmaking started")) << host_.output() << read_file(host_.err);
        // The link settings give the online session its network simulator.
        write_file(dir_ + "/profile/settings.cfg",
                   "online.link_latency = 0.05\nonline.web_url = " + web_.url("/api/") + "\nonline.port = " +
                       std::to_string(walk_port) + "\nonline.join_address = 127.0.0.1:" + std::to_string(host_port) +
                       "\n");
    }

    // The host ends before its folder goes.
    void TearDown() override {
        host_.end();
        EngineProgram::TearDown();
    }

    host::testing::LoopbackHttpServer web_;
    EngineProcess host_;
};

TEST_F(ReachabilityRun, EveryGlobalClassHasARouteThatYieldsAnInstance) {
    const EngineRun r = run({"--frames", "1200", "--profile", dir_ + "/profile", source_file("tests/app/reachability_walk.lua"),
                             source_file("tests/app/reachability_routes.lua"), dir_ + "/files"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* problem :
         {"failed ", "no row ", "no class ", "second row ", "not constructible ", "not an enumeration ", "supplied "})
        for (const std::string& line : lines_starting(r.out, problem)) ADD_FAILURE() << problem << line;
    // The walk reached every row it was given, and the engine registers more than a thousand classes.
    const std::vector<std::string> reached = lines_starting(r.out, "reached ");
    EXPECT_GT(reached.size(), 1000u);

    // The rows of the peer-platform transport, walked by an engine whose session runs over it.
    ASSERT_EQ(mkdir((dir_ + "/peer").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/peer/meeting").c_str(), 0755), 0);
    write_file(dir_ + "/peer/settings.cfg", "online.transport = peer_platform\nonline.peer_folder = " + dir_ +
                                                "/peer/meeting\nonline.player_name = Amy\n");
    const EngineRun peer = run({"--frames", "600", "--profile", dir_ + "/peer", source_file("tests/app/reachability_walk.lua"),
                                source_file("tests/app/reachability_routes.lua"), dir_ + "/files", "peer_platform"});
    ASSERT_EQ(peer.status, 0) << peer.out << peer.err;
    for (const char* problem : {"failed ", "no class ", "second row "})
        for (const std::string& line : lines_starting(peer.out, problem)) ADD_FAILURE() << "peer run: " << problem << line;
    EXPECT_EQ(lines_starting(peer.out, "reached "), std::vector<std::string>{"ServiceBuffer2048"}) << peer.out;

    // A class nothing hands out yet is named in the README's list of what is not built.
    const std::string readme = read_file(source_file("README.md"));
    const size_t not_built = readme.find("## Not built yet");
    ASSERT_NE(not_built, std::string::npos);
    const std::string listed = readme.substr(not_built);
    for (const std::string& name : lines_starting(r.out, "unsupplied "))
        EXPECT_NE(listed.find("`" + name + "`"), std::string::npos) << name << " is not listed under \"Not built yet\"";
}

}  // namespace
