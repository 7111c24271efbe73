// Online play in the running engine: a script's sign-in request reaches a local HTTP server over
// the web-request layer the engine installs and its reply is read; the same request against a
// closed port fails with the transport code; two engine processes meet over loopback sockets.
#include <netinet/in.h>
#include <sys/socket.h>

#include "host/testing/http_server.h"
#include "tests/app/engine_program.h"

namespace {

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

// A loopback port nothing listens on: bound once to learn a free number, then closed.
uint16_t closed_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

class OnlineRun : public EngineProgram {
protected:
    std::string profile() const { return dir_ + "/profile"; }
    // The user's own settings, over the data's.
    void settings(const std::string& lines) {
        mkdir(profile().c_str(), 0755);
        write_file(profile() + "/settings.cfg", lines);
    }
    EngineRun run_script(const std::string& code, const char* frames) {
        write_file(dir_ + "/script.lua", code);
        return run({"--frames", frames, "--profile", profile(), dir_ + "/script.lua"});
    }
};

// Sends one sign-in request and prints how it ended; the frames stop once it has.
constexpr const char* kSignInScript = R"(
local request = SignInRequest(PeerEndpoint())
request:send("amy", nil, "ticket-bytes", nil, nil, "Amy", nil)
function on_frame(frame, dt)
    if not request:update(dt) then return end
    local kind, detail = request:result()
    print(string.format("request finished in frame %d: state %d, result 0x%x %d", frame, request:state(), kind, detail))
    local reply = SignInReply()
    if kind == 0 and request:read_reply(reply) then
        print("reply: " .. reply.display_name .. " " .. tostring(reply.account_number))
    end
    engine.stop()
end
)";

TEST_F(OnlineRun, AScriptsSignInRequestReachesTheConfiguredServiceAndItsReplyIsRead) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpScriptedReply reply;
    reply.headers = {"Content-Type: application/json"};
    reply.body = R"({"display_name": "Amy Smith", "account_number": 4211, "marker": 4})";
    server.queue_reply(reply);
    settings("online.web_url = " + server.url("/api/") + "\n");

    const EngineRun r = run_script(kSignInScript, "600");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "state 3, result 0x0 0");
    EXPECT_HAS(r.out, "reply: Amy Smith 4211");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/session/sign_in");
    std::string body;
    for (char c : requests[0].body)
        if (c != ' ' && c != '\t' && c != '\n') body += c;
    EXPECT_HAS(body, "\"user_name\":\"amy\"");
    EXPECT_HAS(body, "\"display_name\":\"Amy\"");
}

TEST_F(OnlineRun, ARequestToAClosedPortFailsWithTheTransportCodeInsteadOfWaiting) {
    settings("online.web_url = http://127.0.0.1:" + std::to_string(closed_port()) + "/api/\n");
    const EngineRun r = run_script(kSignInScript, "600");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // 0x10001: a libcurl call failed; 7: libcurl could not connect.
    EXPECT_HAS(r.out, "state 2, result 0x10001 7");
    EXPECT_LACKS(r.out, "reply:");
}

TEST_F(OnlineRun, AWebUrlThatIsNoUrlIsReportedAndTheDefaultServiceUsed) {
    settings("online.web_url = ftp://example\n");
    const EngineRun r = run_script("engine.stop()\n", "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.err, "setting online.web_url = 'ftp://example' is not an http:// or https:// URL");
    EXPECT_HAS(r.out, "service http://127.0.0.1:47280/");
}

}  // namespace
