// Online play in the running engine: a script's sign-in request reaches a local HTTP server over
// the web-request layer the engine installs and its reply is read; the same request against a
// closed port fails with the transport code; two engine processes meet over loopback sockets.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "host/testing/http_server.h"
#include "tests/app/engine_program.h"
#include "tests/app/engine_processes.h"

namespace {

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

class OnlineRun : public EngineProgram {
protected:
    std::string profile() const { return dir_ + "/profile"; }
    // The user's own settings, over the data's.
    void settings(const std::string& lines) {
        mkdir(profile().c_str(), 0755);
        write_file(profile() + "/settings.cfg", lines);
    }
    // Queues one JSON reply with `body` on the server and points the web services at it.
    void serve_json_reply(LoopbackHttpServer& server, const std::string& body) {
        HttpScriptedReply reply;
        reply.headers = {"Content-Type: application/json"};
        reply.body = body;
        server.queue_reply(reply);
        settings("online.web_url = " + server.url("/api/") + "\n");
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
    // Past 2^53: the script sees every digit.
    serve_json_reply(server, R"({"display_name": "Amy Smith", "account_number": 9007199254740993, "marker": 4})");

    const EngineRun r = run_script(kSignInScript, "600");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "state 3, result 0x0 0");
    EXPECT_HAS(r.out, "reply: Amy Smith 9007199254740993");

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

// The web services start their HTTP worker at boot, but the transfer library (and the TLS,
// compression and directory libraries it brings) is mapped only once a request is performed; the
// request then succeeds over it.
TEST_F(OnlineRun, TheTransferLibraryIsLoadedAtTheFirstRequestAndNotAtBoot) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    serve_json_reply(server, R"({"display_name": "Amy Smith", "account_number": 7, "marker": 4})");

    const EngineRun r = run_script(R"(
local function mapped(when)
    local maps = io.open("/proc/self/maps"):read("*a")
    for _, name in ipairs({"/libcurl.so", "/libssl.so", "/libnghttp2.so", "/libldap", "/libgssapi_krb5.so"}) do
        print(string.format("%s: %s %s", when, name, maps:find(name, 1, true) and "mapped" or "absent"))
    end
end
mapped("boot")
local request
function on_frame(frame, dt)
    if frame < 10 then return end
    if frame == 10 then
        mapped("idle")
        request = SignInRequest(PeerEndpoint())
        request:send("amy", nil, "ticket", nil, nil, "Amy", nil)
    end
    if not request:update(dt) then return end
    local kind, detail = request:result()
    print(string.format("request: state %d, result 0x%x %d", request:state(), kind, detail))
    mapped("after")
    engine.stop()
end
)",
                                   "600");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* name : {"/libcurl.so", "/libssl.so", "/libnghttp2.so", "/libldap", "/libgssapi_krb5.so"}) {
        EXPECT_HAS(r.out, std::string("boot: ") + name + " absent");
        EXPECT_HAS(r.out, std::string("idle: ") + name + " absent");
    }
    EXPECT_HAS(r.out, "request: state 3, result 0x0 0");
    EXPECT_HAS(r.out, "after: /libcurl.so mapped");
    EXPECT_LACKS(r.err, "could not be loaded");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(OnlineRun, AReplyOpeningWithAFoldedLineFailsAloneAndTheNextRequestIsServed) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpScriptedReply good;
    good.headers = {"Content-Type: application/json", "X-Served: yes"};
    good.body = R"({"display_name": "Amy Smith", "account_number": 7, "marker": 4})";
    HttpScriptedReply folded;
    folded.raw = "HTTP/1.1 200 OK\r\n X-Continued: nothing before it\r\nContent-Length: 2\r\n\r\n{}";
    server.queue_reply(good);
    server.queue_reply(folded);
    server.queue_reply(good);
    settings("online.web_url = " + server.url("/api/") + "\n");

    // Three sign-in requests one after the other over the engine's one web client.
    const EngineRun r = run_script(R"(
local sent = 0
local request
local function send()
    sent = sent + 1
    request = SignInRequest(PeerEndpoint())
    request:send("amy", nil, "ticket", nil, nil, "Amy", nil)
end
send()
function on_frame(frame, dt)
    if not request:update(dt) then return end
    local kind, detail = request:result()
    local reply = SignInReply()
    local name = kind == 0 and request:read_reply(reply) and reply.display_name or "-"
    print(string.format("request %d: state %d, result 0x%x %d, %s", sent, request:state(), kind, detail, name))
    if sent == 3 then engine.stop() else send() end
end
)",
                                   "600");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "request 1: state 3, result 0x0 0, Amy Smith");
    // 0x10001 43: the transfer library refuses a continuation line with no header before it.
    EXPECT_HAS(r.out, "request 2: state 2, result 0x10001 43, -");
    EXPECT_HAS(r.out, "request 3: state 3, result 0x0 0, Amy Smith");
    EXPECT_EQ(server.requests().size(), 3u);
}

// Sign-in requests one after the other, each printing its own outcome and the reply's name.
constexpr const char* kSignInSequenceScript = R"(
local sent, total = 0, tonumber(arg[1])
local request
local function send()
    sent = sent + 1
    request = SignInRequest(PeerEndpoint())
    request:send("amy", nil, "ticket", nil, nil, "Amy", nil)
end
send()
function on_frame(frame, dt)
    if not request:update(dt) then return end
    local kind, detail = request:result()
    local reply = SignInReply()
    local name = kind == 0 and request:read_reply(reply) and reply.display_name or "-"
    print(string.format("request %d: state %d, result 0x%x %d, %s", sent, request:state(), kind, detail, name))
    if sent == total then engine.stop() else send() end
end
)";

// A JSON sign-in reply padded to exactly `size` bytes.
std::string sign_in_reply_of_size(size_t size) {
    const std::string head = R"({"display_name": "Amy Smith", "account_number": 7, "marker": 4, "pad": ")";
    const std::string tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// The receive buffer holds 1 MiB: a reply of exactly that size is read whole, one byte more fails
// in transport; every request reports its own outcome, not the one before it.
TEST_F(OnlineRun, AReplyOfExactlyTheBufferSizeIsReadAndEachRequestReportsItsOwnOutcome) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpScriptedReply missing;
    missing.status = 404;
    missing.body = "missing";
    HttpScriptedReply exact;
    exact.headers = {"Content-Type: application/json"};
    exact.body = sign_in_reply_of_size(1048576);
    ASSERT_EQ(exact.body.size(), 1048576u);
    HttpScriptedReply over = exact;
    over.body = sign_in_reply_of_size(1048577);
    server.queue_reply(missing);
    server.queue_reply(exact);
    server.queue_reply(missing);
    server.queue_reply(over);
    settings("online.web_url = " + server.url("/api/") + "\n");
    write_file(dir_ + "/script.lua", kSignInSequenceScript);
    const EngineRun r = run({"--frames", "900", "--profile", profile(), dir_ + "/script.lua", "4"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "request 1: state 2, result 0x2000a 404, -");
    EXPECT_HAS(r.out, "request 2: state 3, result 0x0 0, Amy Smith");
    EXPECT_HAS(r.out, "request 3: state 2, result 0x2000a 404, -");
    // 0x10001 23: the transfer library's write error once the buffer is full.
    EXPECT_HAS(r.out, "request 4: state 2, result 0x10001 23, -");
}

// A request cancelled or closed while its reply is held half-sent reads cancelled at once, its
// transfer ends, and the next request over the engine's one web client is served; closing a
// finished request lets its reply go.
TEST_F(OnlineRun, CancelAndCloseEndARunningRequestAndTheNextIsServed) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpScriptedReply stalled;
    stalled.body = std::string(4096, 'x');
    stalled.stall = true;
    stalled.stall_after = 100;
    HttpScriptedReply good;
    good.headers = {"Content-Type: application/json"};
    good.body = R"({"display_name": "Amy Smith", "account_number": 7, "marker": 4})";
    server.queue_reply(stalled);
    server.queue_reply(good);
    server.queue_reply(stalled);
    server.queue_reply(good);
    settings("online.web_url = " + server.url("/api/") + "\n");
    const EngineRun r = run_script(R"(
local steps = {{"cancel", "cancelled"}, {"close", "closed"}}
local step, request, started = 0, nil, 0
local function send(frame)
    request = SignInRequest(PeerEndpoint())
    request:send("amy", nil, "ticket", nil, nil, "Amy", nil)
    started = frame
end
local function report(what)
    local kind, detail = request:result()
    print(string.format("%s: state %d, result 0x%x %d", what, request:state(), kind, detail))
end
send(0)
local held = true
function on_frame(frame, dt)
    local done = request:update(dt)
    if held then
        if done then print("held request finished: " .. request:state()) engine.stop() return end
        if frame - started < 30 then return end
        step = step + 1
        request[steps[step][1]](request)
        report(steps[step][2])
        print(steps[step][2] .. " update: " .. tostring(request:update(dt)))
        held = false
        send(frame)
        return
    end
    if not done then return end
    local reply = SignInReply()
    report("next after " .. steps[step][1])
    print("next reply: " .. (request:read_reply(reply) and reply.display_name or "-"))
    if step == 2 then
        request:close()
        report("closed after success")
        print("closed reply: " .. tostring(request:read_reply(SignInReply())))
        engine.stop()
        return
    end
    held = true
    send(frame)
end
)",
                                   "1200");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_LACKS(r.out, "held request finished");
    EXPECT_HAS(r.out, "cancelled: state 4, result 0x20008 0");
    EXPECT_HAS(r.out, "cancelled update: true");
    EXPECT_HAS(r.out, "next after cancel: state 3, result 0x0 0");
    EXPECT_HAS(r.out, "closed: state 4, result 0x20008 0");
    EXPECT_HAS(r.out, "next after close: state 3, result 0x0 0");
    EXPECT_HAS(r.out, "next reply: Amy Smith");
    EXPECT_HAS(r.out, "closed after success: state 4, result 0x20008 0");
    EXPECT_HAS(r.out, "closed reply: false");
    EXPECT_EQ(server.requests().size(), 4u);
}

// A request cancelled or closed into a stalled reply, whether the reply's head came and its body
// is held back or the body stopped half-sent, frees the engine's one web client at once: the next
// request is served within a few frames of the cancel, not when the transfer next looked at its
// progress (about a second later while nothing arrives).
TEST_F(OnlineRun, TheRequestAfterACancelIntoAStalledReplyIsServedWithinFrames) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpScriptedReply head_only;  // the head, then the body held back
    head_only.body = "late";
    head_only.stall = true;
    head_only.stall_after = 0;
    HttpScriptedReply half_body;  // the head and 100 bytes of the body, then nothing
    half_body.body = std::string(4096, 'x');
    half_body.stall = true;
    half_body.stall_after = 100;
    HttpScriptedReply good;
    good.headers = {"Content-Type: application/json"};
    good.body = R"({"display_name": "Amy Smith", "account_number": 7, "marker": 4})";
    const struct {
        const char* action;
        const HttpScriptedReply* stalled;
        const char* phase;
    } steps[] = {
        {"cancel", &head_only, "body held back"},
        {"close", &head_only, "body held back"},
        {"cancel", &half_body, "body cut off"},
        {"close", &half_body, "body cut off"},
    };
    std::string actions;
    for (const auto& step : steps) {
        server.queue_reply(*step.stalled);
        server.queue_reply(good);
        actions += std::string(actions.empty() ? "" : ", ") + "\"" + step.action + "\"";
    }
    settings("online.web_url = " + server.url("/api/") + "\n");
    const EngineRun r = run_script("local actions = {" + actions + R"(}
local step, request, started, cancelled_at = 1, nil, 0, nil
local function send(frame)
    request = SignInRequest(PeerEndpoint())
    request:send("amy", nil, "ticket", nil, nil, "Amy", nil)
    started = frame
end
send(0)
function on_frame(frame, dt)
    local done = request:update(dt)
    if not cancelled_at then
        if done then print("held request finished in step " .. step) engine.stop() return end
        if frame - started < 20 then return end
        request[actions[step]](request)
        cancelled_at = frame
        send(frame)
        return
    end
    if not done then return end
    local kind, detail = request:result()
    print(string.format("step %d: %s, next served %d frames later, result 0x%x %d", step, actions[step],
                        frame - cancelled_at, kind, detail))
    step = step + 1
    if step > #actions then engine.stop() return end
    cancelled_at = nil
    send(frame)
end
)",
                                   "1200");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_LACKS(r.out, "held request finished");
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(std::string(steps[i].action) + ", " + steps[i].phase);
        const std::string head = "step " + std::to_string(i + 1) + ": " + steps[i].action + ", next served ";
        const size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.out;
        const int frames = std::atoi(r.out.c_str() + at + head.size());
        EXPECT_LE(frames, 4) << r.out;
        EXPECT_HAS(r.out.substr(at, r.out.find('\n', at) - at), "frames later, result 0x0 0");
    }
    EXPECT_EQ(server.requests().size(), 2 * std::size(steps));
}

TEST_F(OnlineRun, ARequestToAClosedPortFailsWithTheTransportCodeInsteadOfWaiting) {
    settings("online.web_url = http://127.0.0.1:" + std::to_string(free_port()) + "/api/\n");
    const EngineRun r = run_script(kSignInScript, "600");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // 0x10001: a libcurl call failed; 7: libcurl could not connect.
    EXPECT_HAS(r.out, "state 2, result 0x10001 7");
    EXPECT_LACKS(r.out, "reply:");
}

TEST_F(OnlineRun, AShutdownDuringATransferEndsItAndLosesNoSavedFile) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpScriptedReply stalled;
    stalled.body = std::string(4096, 'x');
    stalled.stall = true;
    stalled.stall_after = 100;
    server.queue_reply(stalled);
    settings("online.web_url = " + server.url("/api/") + "\n");
    // The frames stop while the reply is held half-sent.
    const EngineRun r = run_script(R"(
local request = SignInRequest(PeerEndpoint())
request:send("amy", nil, "ticket", nil, nil, "Amy", nil)
function on_frame(frame, dt)
    if request:update(dt) then print("finished early") end
    if frame == 30 then engine.stop() end
end
)",
                                   "600");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(server.wait_for_requests(1, 1000));
    EXPECT_LACKS(r.out, "finished early");
    EXPECT_HAS(r.out, "30 headless frames");
    EXPECT_HAS(r.out, "journal saved");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

TEST_F(OnlineRun, AWebUrlThatIsNoUrlIsReportedAndTheDefaultServiceUsed) {
    settings("online.web_url = ftp://example\n");
    const EngineRun r = run_script("engine.stop()\n", "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.err, "setting online.web_url = 'ftp://example' is not an http:// or https:// URL");
    EXPECT_HAS(r.out, "service http://127.0.0.1:47280/");
}

// A web URL without a host and ports that would wrap are reported at boot like every other setting
// out of range; the defaults stand in for them.
TEST_F(OnlineRun, SettingsOutOfRangeAreReportedInsteadOfWrapping) {
    struct Case {
        const char* line;
        const char* reported;
    };
    const Case cases[] = {
        {"online.port = 65536", "setting online.port = '65536' is not a port from 0 to 65535; using the default port"},
        {"online.port = -1", "setting online.port = '-1' is not a port from 0 to 65535"},
        {"online.port = http", "setting online.port = 'http' is not a port from 0 to 65535"},
        {"online.web_url = http://", "setting online.web_url = 'http://' is not an http:// or https:// URL with a host"},
        {"online.web_url = https:///api/", "setting online.web_url = 'https:///api/' is not an http:// or https:// URL"},
        // The link simulator's settings: a text that is no number, a decimal comma, a value past
        // its range, NaN, infinities and a bandwidth whose bytes overflow were taken as they came.
        {"online.link_loss = abc", "setting online.link_loss = 'abc' is not a number from 0 to 1; the link simulator "
                                   "leaves it out"},
        {"online.link_loss = 0,3", "setting online.link_loss = '0,3' is not a number from 0 to 1"},
        {"online.link_loss = 2", "setting online.link_loss = '2' is not a number from 0 to 1"},
        {"online.link_loss = -0.1", "setting online.link_loss = '-0.1' is not a number from 0 to 1"},
        {"online.link_latency = 1e30", "setting online.link_latency = '1e30' is not a number from 0 to 60 seconds"},
        {"online.link_latency = nan", "setting online.link_latency = 'nan' is not a number from 0 to 60 seconds"},
        {"online.link_latency = inf", "setting online.link_latency = 'inf' is not a number from 0 to 60 seconds"},
        {"online.link_latency = 1e300", "setting online.link_latency = '1e300' is not a number from 0 to 60 seconds"},
        {"online.link_bandwidth = 20000000",
         "setting online.link_bandwidth = '20000000' is not a number from 1 to 10000000 kbit/s"},
        {"online.link_bandwidth = fast", "setting online.link_bandwidth = 'fast' is not a number from 1 to 10000000"},
        {"online.link_profile = dial", "setting online.link_profile = 'dial' is not a link profile (slow, fair or fast)"},
        {"online.link_seed = 1.5", "setting online.link_seed = '1.5' is not a whole number"},
        {"online.link_seed = -3", "setting online.link_seed = '-3' is not a number from 0 to 2147483647"},
        // Whole-number settings: a number with a fraction was said to be no number at all.
        {"online.web_timeout = 1.5", "setting online.web_timeout = '1.5' is not a whole number from 1 to 3600; using 120"},
        {"online.session_members = 2.5", "setting online.session_members = '2.5' is not a whole number from 2 to 8"},
        {"online.join_timeout = 0", "setting online.join_timeout = '0' is not a number from 1 to 600; using 25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        settings(std::string(c.line) + "\n");
        const EngineRun r = run_script("engine.stop()\n", "1");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.err, c.reported);
    }
    settings("online.port = 65535\nonline.web_url = http://127.0.0.1:1/\n");
    const EngineRun r = run_script("engine.stop()\n", "1");
    EXPECT_LACKS(r.err, "online.port");
    EXPECT_LACKS(r.err, "online.web_url");
}

// Link settings in their range shape the simulator as they stand, the seed given or drawn from
// the clock is printed, and a refused one leaves the simulator to the others.
TEST_F(OnlineRun, LinkSettingsInTheirRangeShapeTheSimulator) {
    const std::string script = R"(
local s = engine.online.session:simulator()
if s then print(string.format("simulator %g %s %d", s:get_loss(), tostring(s:get_latency()), s:get_bandwidth()))
else print("no simulator") end
engine.stop()
)";
    struct Case {
        const char* lines;
        const char* printed;
        const char* reported;  // null: nothing about the link
    };
    const Case cases[] = {
        {"online.link_loss = 0.25\nonline.link_latency = 60\nonline.link_bandwidth = 10000000\nonline.link_seed = 7\n",
         "simulator 0.25 60000000 1250000000", nullptr},
        {"online.link_loss = 1\n", "simulator 1 0 -1", nullptr},
        // A bandwidth with a fraction is taken as it stands (it was cut to whole kbit/s).
        {"online.link_bandwidth = 2.5\n", "simulator 0 0 313", nullptr},
        {"online.link_latency = 0.05\nonline.link_loss = 0,3\n", "simulator 0 50000 -1", "online.link_loss = '0,3'"},
        {"online.link_loss = nan\n", "no simulator", "online.link_loss = 'nan'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        settings(c.lines);
        const EngineRun r = run_script(script, "1");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, c.printed);
        if (c.reported) EXPECT_HAS(r.err, c.reported);
        else EXPECT_LACKS(r.err, "online.link");
    }
    settings("online.link_loss = 0.5\nonline.link_seed = 7\n");
    EXPECT_HAS(run_script(script, "1").out, "link simulator: latency 0 s, loss 0.5, unlimited bandwidth, seed 7 "
                                            "(online.link_seed)");
    settings("online.link_bandwidth = 2.5\nonline.link_seed = 7\n");
    EXPECT_HAS(run_script(script, "1").out, "link simulator: latency 0 s, loss 0, 2.5 kbit/s, seed 7");
    settings("online.link_loss = 0.5\n");
    EXPECT_HAS(run_script(script, "1").out, "(from the clock)");
}

// ---- Two engines meeting over loopback sockets ----

void send_udp(uint16_t port, const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(fd);
}

// Both engines run it: arg[1] is the role (host or guest), arg[2] the route (member: the
// member's matchmaking hosts and searches at once; matchmaker: the host's script hosts and admits
// the join it is asked for, the guest's searches, takes the first candidate and looks it up;
// platform: the member hosts or searches over the platform transport), arg[3] what the guest
// does once it met the host (stay: until it is killed; leave: leaves the session; names: names a
// text after the join, waits for the host's answer in kind, then leaves). The host names two texts
// in its name table before anyone joins. Each side reports what reaches it of the other, once, as
// it arrives; the host stops once its guest has left, a guest once it left.
constexpr const char* kMeetScript = R"LUA(
local role, route, after = arg[1], arg[2], arg[3]
local session, member = engine.online.session, engine.online.member
local hub, mm = session:hub(), session:matchmaker()
session:set_link_option(tonumber(arg[4] or "2"))
)LUA" SAY_ONCE_LUA R"LUA(if role == "host" then
    hub:names():add("pitch report")
    hub:names():add("third man")
end
local found = CandidateHandleList(4)
if route == "matchmaker" then
    if role == "host" then
        local settings = SessionSettings()
        settings.max_members = 2
        mm:start_host(settings)
    else
        mm:start_search(0, MemberProfile(), "", PeerInfo())
    end
elseif route == "platform" then
    if role == "host" then member:start_host() else member:start_search() end
else
    member:start()
end
say("start", "matchmaking started")
local left, searched = false, 0
local function matchmake(frame)
    if route == "matchmaker" and role == "host" then
        local joiner = mm:hosted_session()
        if joiner then
            say("asked", "asked to join by " .. joiner:name())
            mm:mark_hosted_entry(true)
        end
    elseif route == "matchmaker" and not said.found then
        mm:take_search_results(found)
        if found:count() > 0 then
            say("found", "found " .. found:get(1):name())
            mm:start_lookup(JoinParameters(), found:get(1):target())
        elseif frame - searched > 120 then
            -- The host's session may not be up yet: search again now and then.
            searched = frame
            mm:start_search(0, MemberProfile(), "", PeerInfo())
        end
    elseif route == "platform" and role == "guest" and not member:running() then
        member:start_search()
    end
end
function on_frame(frame, dt)
    if not session:is_attached() or session:is_joining() then
        if left then
            say("left", "left the session")
            engine.stop()
        elseif not said.attached then
            matchmake(frame)
        end
        return
    end
    say("attached", "in the session as member " .. hub:local_index() .. " of host " .. hub:host_index())
    for i = 0, 7 do
        local n = hub:member_name(i)
        if n then say("name" .. i, "member " .. i .. " is " .. n) end
    end
    local names = hub:names()
    for _, text in ipairs({"pitch report", "third man", "silly point", "square leg"}) do
        local id = names:id_of(text)
        if id then say(text, "name table: " .. text .. " = " .. id .. " (" .. tostring(names:name(id)) .. ")") end
    end
    local remote = hub:remote_entries()
    for _, e in ipairs(remote) do
        say("entry" .. e.member, "entry of member " .. e.member)
        say("entry" .. e.member .. e.flags, "entry of member " .. e.member .. ", flags " .. e.flags)
    end
    if role == "guest" then
        local met = said.entry0 and said.name0
        if after == "names" and met then
            if not said.named then say("named", "names silly point"); names:add("silly point") end
            met = said["square leg"]
        end
        if after ~= "stay" and met and not left then
            say("leaving", "leaves the session")
            session:leave()
            left = true
        end
    else
        if after == "names" and said["silly point"] and not said.answered then
            say("answered", "names square leg")
            names:add("square leg")
        end
        if said.entry1 and #remote == 0 and not hub:member_name(1) then
            say("gone", "member 1 left in frame " .. frame)
            engine.stop()
        end
    end
end
)LUA";

class TwoEngines : public OnlineRun {
protected:
    // The settings both engines share (the transport and what it needs), and each one's own.
    void start(const std::string& route, const std::string& after, const std::string& shared = "",
               const std::string& peer_timeout = "2") {
        host_port = free_port(SOCK_DGRAM);
        const uint16_t guest_port = free_port(SOCK_DGRAM);
        const std::string script = dir_ + "/meet.lua";
        write_file(script, kMeetScript);
        const std::string host_profile = dir_ + "/host", guest_profile = dir_ + "/guest";
        mkdir(host_profile.c_str(), 0755);
        mkdir(guest_profile.c_str(), 0755);
        write_file(host_profile + "/settings.cfg",
                   shared + "online.port = " + std::to_string(host_port) + "\nonline.player_name = Amy\n");
        write_file(guest_profile + "/settings.cfg",
                   shared + "online.port = " + std::to_string(guest_port) +
                       "\nonline.player_name = Bob\nonline.join_address = 127.0.0.1:" + std::to_string(host_port) +
                       "\n");
        host = spawn(dir_, "host",
                     {"--frames", "100000", "--profile", host_profile, script, "host", route, after, peer_timeout});
        ASSERT_TRUE(wait_for_text(host, "host: matchmaking started")) << host.output() << read_file(host.err);
        guest = spawn(dir_, "guest",
                      {"--frames", "100000", "--profile", guest_profile, script, "guest", route, after, peer_timeout});
    }

    // The guest found the host, joined, was welcomed with the host's name table and hears the
    // host's name and entry; the host hears the guest's. Signed on and known (0x181f) is an
    // entry's connectivity without a platform user; an entry may first arrive as signed off (0x801)
    // and then change.
    void expect_met() {
        ASSERT_TRUE(wait_for_text(guest, "guest: entry of member 0, flags 6175")) << guest.output() << host.output();
        ASSERT_TRUE(wait_for_text(host, "host: entry of member 1, flags 6175")) << host.output() << guest.output();
        ASSERT_TRUE(wait_for_text(guest, "guest: member 0 is Amy")) << guest.output() << host.output();
        ASSERT_TRUE(wait_for_text(host, "host: member 1 is Bob")) << host.output() << guest.output();
        // The guest prints its own name just after the host's, in a line of its own: wait for it
        // rather than read it from the output of the moment.
        ASSERT_TRUE(wait_for_text(guest, "guest: member 1 is Bob")) << guest.output();
        const std::string seen = guest.output();
        EXPECT_HAS(seen, "guest: in the session as member 1 of host 0");
        EXPECT_HAS(seen, "guest: name table: pitch report = 0 (pitch report)");
        EXPECT_HAS(seen, "guest: name table: third man = 1 (third man)");
        EXPECT_HAS(host.output(), "host: in the session as member 0 of host 0");
    }

    // The guest left on its own and ended cleanly; the host saw it go and ended cleanly too.
    void expect_planned_leave(int seconds) {
        ASSERT_TRUE(wait_for_text(guest, "guest: left the session")) << guest.output() << read_file(guest.err);
        EXPECT_EQ(wait_exit(guest), 0) << guest.output() << read_file(guest.err);
        ASSERT_TRUE(wait_for_text(host, "host: member 1 left", seconds)) << host.output() << guest.output();
        EXPECT_EQ(wait_exit(host), 0) << host.output() << read_file(host.err);
        EXPECT_HAS(host.output(), "clean shutdown");
        EXPECT_HAS(guest.output(), "clean shutdown");
    }

    uint16_t host_port = 0;
    EngineProcess host, guest;
};

TEST_F(TwoEngines, MemberRouteMeetsAndTheHostSeesItsKilledGuestLeaveAfterThePeerTimeOut) {
    start("member", "stay");
    expect_met();

    // Datagrams of no session reach the host's port: a wrong tag, a type past 11, a length past
    // the bytes sent. Each is refused and counted; the session goes on.
    send_udp(host_port, std::string(12, '\xAB'));
    send_udp(host_port, std::string("eXmQ\x0c\x09\x00\x00\x00", 9));
    send_udp(host_port, std::string("eXmQ\x01\xf4\x01", 7) + std::string(13, '\0'));

    ASSERT_EQ(kill(guest.pid, SIGKILL), 0);
    EXPECT_EQ(wait_exit(guest), 128 + SIGKILL);
    // The host drops the silent guest after the peer time-out and ends its run cleanly.
    ASSERT_TRUE(wait_for_text(host, "host: member 1 left")) << host.output();
    EXPECT_EQ(wait_exit(host), 0) << host.output() << read_file(host.err);
    const std::string report = host.output();
    EXPECT_HAS(report, "3 malformed datagrams refused");
    EXPECT_HAS(report, "journal saved");
    EXPECT_HAS(report, "clean shutdown");
}

// A guest that leaves tells the host, which drops it at once: with a peer time-out of 60 s the
// host still sees it go well within the bound.
TEST_F(TwoEngines, MemberRouteMeetsAndTheGuestLeavesByPlan) {
    start("member", "leave", "", "60");
    expect_met();
    expect_planned_leave(30);
}

// With the launch settings choosing external pools, the sessions draw on the datagram layer's
// shared pools and meet as before (they failed to start for want of pools).
TEST_F(TwoEngines, MemberRouteMeetsOverExternalPools) {
    start("member", "leave", "online.external_pools = 1\n", "60");
    expect_met();
    expect_planned_leave(30);
}

// Names either side adds to the session's name table after the join reach the other side under
// the id their owner gave them (the guest's from its own share of the ids), with their text.
TEST_F(TwoEngines, NamesAddedOnBothSidesAfterTheJoinCross) {
    start("member", "names");
    expect_met();
    ASSERT_TRUE(wait_for_text(host, "host: name table: silly point = 1024 (silly point)"))
        << host.output() << guest.output();
    ASSERT_TRUE(wait_for_text(guest, "guest: name table: square leg = 2 (square leg)")) << guest.output();
    EXPECT_HAS(guest.output(), "guest: name table: silly point = 1024 (silly point)");
    expect_planned_leave(30);
}

// The matchmaker's route: the host's script hosts a session of two, the guest's searches, takes
// the first candidate and looks it up through the candidate's own search; the host admits the
// join it is asked for, and both end up in one session that the guest then leaves.
TEST_F(TwoEngines, MatchmakerRouteSearchesJoinsAndLeaves) {
    start("matchmaker", "leave");
    ASSERT_TRUE(wait_for_text(guest, "guest: found Amy")) << guest.output() << host.output();
    ASSERT_TRUE(wait_for_text(host, "host: asked to join by Bob")) << host.output() << guest.output();
    expect_met();
    expect_planned_leave(30);
}

// The README's meeting script, run as it says with the settings it names (on free ports): the
// two engines meet through the matchmaker, each hears the other's name, names and entry, and the
// guest leaves, which the host sees.
TEST_F(OnlineRun, TheReadmesMeetingScriptMeetsAndLeaves) {
    const std::string readme = read_file(std::string(kEngineDataDir) + "/../README.md");
    const std::string open = "```lua\nlocal role = arg[1]";
    const size_t at = readme.find(open);
    ASSERT_NE(at, std::string::npos);
    const size_t end = readme.find("```", at + open.size());
    ASSERT_NE(end, std::string::npos);
    write_file(dir_ + "/meet.lua", readme.substr(at + 7, end - at - 7));
    const uint16_t host_port = free_port(SOCK_DGRAM), guest_port = free_port(SOCK_DGRAM);
    for (const char* side : {"host", "guest"}) mkdir((dir_ + "/" + side).c_str(), 0755);
    write_file(dir_ + "/host/settings.cfg", "online.port = " + std::to_string(host_port) + "\nonline.player_name = Amy\n");
    write_file(dir_ + "/guest/settings.cfg", "online.port = " + std::to_string(guest_port) +
                                                 "\nonline.player_name = Bob\nonline.join_address = 127.0.0.1:" +
                                                 std::to_string(host_port) + "\n");
    EngineProcess host = spawn(dir_, "host", {"--frames", "3000", "--profile", dir_ + "/host", "--", dir_ + "/meet.lua", "host"});
    EngineProcess guest =
        spawn(dir_, "guest", {"--frames", "3000", "--profile", dir_ + "/guest", "--", dir_ + "/meet.lua", "guest"});
    ASSERT_TRUE(wait_for_text(host, "host: member 1 left")) << host.output() << guest.output() << read_file(host.err);
    EXPECT_EQ(wait_exit(guest), 0) << read_file(guest.err);
    EXPECT_EQ(wait_exit(host), 0) << read_file(host.err);
    for (const char* line : {"host: asked by Bob", "host: member 0 of host 0", "host: member 1 is Bob",
                             "host: pitch report = 0", "host: entry of member 1"})
        EXPECT_HAS(host.output(), line);
    for (const char* line : {"guest: found Amy", "guest: member 1 of host 0", "guest: member 0 is Amy",
                             "guest: pitch report = 0", "guest: entry of member 0", "guest: leaves"})
        EXPECT_HAS(guest.output(), line);
}

// The peer platform transport in the running engine: both engines sign their platform users on in
// one folder, the host's lobby is found and joined over the platform's packets.
TEST_F(TwoEngines, PlatformTransportMeetsThroughTheSdkAndTheGuestLeaves) {
    const std::string folder = dir_ + "/platform";
    mkdir(folder.c_str(), 0755);
    start("platform", "leave", "online.transport = peer_platform\nonline.peer_folder = " + folder + "\n", "60");
    expect_met();
    expect_planned_leave(30);
    EXPECT_HAS(host.output(), "transport peer_platform, in a session");
}

// The task-queue platform transport in the running engine: both engines keep the platform's
// sessions in one folder; the host's session document is found there, read and joined, and the
// session runs between the two engines until the guest leaves it (and its document).
TEST_F(TwoEngines, TaskPlatformTransportMeetsThroughTheSessionServiceAndTheGuestLeaves) {
    const std::string folder = dir_ + "/sessions";
    mkdir(folder.c_str(), 0755);
    start("platform", "names", "online.transport = task_platform\nonline.task_folder = " + folder + "\n", "60");
    expect_met();
    ASSERT_TRUE(wait_for_text(host, "host: name table: silly point = 1024 (silly point)"))
        << host.output() << guest.output();
    ASSERT_TRUE(wait_for_text(guest, "guest: name table: square leg = 2 (square leg)")) << guest.output();
    expect_planned_leave(30);
    EXPECT_HAS(host.output(), "transport task_platform, in a session");
    // Both left the host's document: nobody is in a session of the folder any more.
    int documents = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("session_", 0) != 0) continue;
        ++documents;
        const std::string text = read_file(entry.path().string());
        EXPECT_EQ(text.find("joined "), std::string::npos) << text;
        EXPECT_HAS(text, "left ");
    }
    EXPECT_EQ(documents, 1);
}

// A host killed while it hosted stays in its session document; a search asks the listed hosts
// and lists only those that answer, so the matchmaker's search offers the live host alone.
TEST_F(TwoEngines, TaskPlatformSearchLeavesOutAHostThatDiedInItsSession) {
    const std::string folder = dir_ + "/sessions";
    mkdir(folder.c_str(), 0755);
    const std::string shared = "online.transport = task_platform\nonline.task_folder = " + folder + "\n";
    const std::string script = dir_ + "/meet.lua", stale_profile = dir_ + "/stale";
    write_file(script, kMeetScript);
    mkdir(stale_profile.c_str(), 0755);
    write_file(stale_profile + "/settings.cfg", shared + "online.player_name = Zed\n");
    EngineProcess stale = spawn(dir_, "stale", {"--frames", "100000", "--profile", stale_profile, script, "host",
                                         "matchmaker", "leave", "60"});
    const auto listed = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("session_", 0) == 0 && !entry.path().has_extension())
                return true;
        return false;
    };
    for (int i = 0; i < 3000 && !listed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(listed()) << read_file(stale.out) << read_file(stale.err);
    ASSERT_EQ(kill(stale.pid, SIGKILL), 0);
    EXPECT_EQ(wait_exit(stale), 128 + SIGKILL);

    start("matchmaker", "leave", shared, "60");
    ASSERT_TRUE(wait_for_text(guest, "guest: found Amy")) << guest.output() << host.output();
    ASSERT_TRUE(wait_for_text(host, "host: asked to join by Bob")) << host.output() << guest.output();
    expect_met();
    expect_planned_leave(30);
    EXPECT_EQ(guest.output().find("Zed"), std::string::npos) << guest.output();
}

// The platform's operation classes close as the request classes do: a closed session-ticket
// request reads cancelled, lets its ticket go and refuses to hand out bytes.
TEST_F(OnlineRun, APlatformOperationClosesAndReadsCancelled) {
    const std::string folder = dir_ + "/platform";
    mkdir(folder.c_str(), 0755);
    settings("online.transport = peer_platform\nonline.peer_folder = " + folder + "\nonline.player_name = Amy\n");
    const EngineRun r = run_script(R"(
local ticket = ServiceBuffer2048(0)
local done = ServiceBuffer2048(0)
function on_frame(frame, dt)
    if not done:update(dt) then return end
    print("finished: state " .. done:state() .. ", " .. #done:bytes() .. " bytes")
    done:close()
    print("closed after it finished: state " .. done:state() .. ", finished " .. tostring(done:finished()))
    ticket:close()
    print("closed while running: state " .. ticket:state() .. ", update " .. tostring(ticket:update(dt)))
    print(select(2, pcall(ticket.bytes, ticket)))
    engine.stop()
end
)",
                                   "300");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "finished: state 3, ");
    EXPECT_HAS(r.out, "closed after it finished: state 4, finished true");
    EXPECT_HAS(r.out, "closed while running: state 4, update true");
    EXPECT_HAS(r.out, "ServiceBuffer2048: the request was closed");
}

// A task-queue host whose session document the service cannot store (its folder's place was
// taken by a file after the store opened, which holds for every user, root too) does not run
// unlisted: the hosting ends with the service's result (access denied), reported once.
TEST_F(OnlineRun, ATaskPlatformHostWhoseDocumentCannotBeStoredEndsAndIsReportedOnce) {
    const std::string folder = dir_ + "/sessions";
    mkdir(folder.c_str(), 0755);
    settings("online.transport = task_platform\nonline.task_folder = " + folder + "\n");
    write_file(dir_ + "/script.lua", R"(
local folder = arg[1]
assert(os.rename(folder, folder .. ".moved"))
local file = assert(io.open(folder, "w"))
file:write("no folder")
file:close()
local member = engine.online.member
member:start_host()
local seen = false
function on_frame(frame, dt)
    if member:running() then seen = true return end
    local r = member:result()
    print(string.format("hosting over after running %s: result 0x%x %d", tostring(seen), r.kind, r.detail))
    print("attached " .. tostring(engine.online.session:is_attached()))
    engine.stop()
end
)");
    const EngineRun r = run({"--frames", "600", "--profile", profile(), dir_ + "/script.lua", folder});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // 0x10001: the service failed the call; 0x80070005: access denied.
    EXPECT_HAS(r.out, "hosting over after running true: result 0x10001 -2147024891");
    EXPECT_HAS(r.out, "attached false");
    const std::string report =
        "transport task_platform: the platform's session service refused the host's session document (result "
        "0x80070005); the session ends";
    EXPECT_HAS(r.err, report);
    EXPECT_EQ(r.err.find(report), r.err.rfind(report)) << r.err;
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A platform transport without its folder, or with one it cannot use, is reported once by name,
// whatever is wrong with it: no setting, a file, no folder, or (for the platform SDK) an existing
// folder no file can be created in: /proc/self, which refuses new files to every user, root too
// (permission bits would not stop root). The run goes on without sessions (a host start fails) and
// ends cleanly.
TEST_F(OnlineRun, APlatformTransportFolderThatCannotBeUsedIsReportedOnceByName) {
    const std::string file = dir_ + "/not_a_folder";
    write_file(file, "x");
    const auto task = [](const std::string& folder) {
        return "setting online.task_folder = '" + folder + "': the platform's session service could not open it";
    };
    const auto peer = [](const std::string& folder) {
        return "setting online.peer_folder = '" + folder + "': the platform SDK could not sign on there";
    };
    const struct {
        std::string settings;
        std::string report;
    } cases[] = {
        {"online.transport = task_platform\n", "transport task_platform needs setting online.task_folder"},
        {"online.transport = task_platform\nonline.task_folder = " + file + "\n", task(file)},
        {"online.transport = task_platform\nonline.task_folder = " + dir_ + "/missing\n", task(dir_ + "/missing")},
        {"online.transport = peer_platform\nonline.peer_folder = " + file + "\n", peer(file)},
        {"online.transport = peer_platform\nonline.peer_folder = " + dir_ + "/missing\n", peer(dir_ + "/missing")},
        {"online.transport = peer_platform\nonline.peer_folder = /proc/self\n", peer("/proc/self")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        settings(c.settings);
        const EngineRun r = run_script(R"(
engine.online.member:start_host()
function on_frame(frame, dt)
    if frame == 3 then
        print("running " .. tostring(engine.online.member:running()))
        engine.stop()
    end
end
)",
                                       "10");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.err, c.report);
        EXPECT_EQ(r.err.find(c.report), r.err.rfind(c.report)) << r.err;
        EXPECT_HAS(r.out, "running false");
        EXPECT_HAS(r.out, "clean shutdown");
    }
}

TEST_F(OnlineRun, ThePlatformTransportWithoutItsFolderIsReportedOnce) {
    settings("online.transport = peer_platform\n");
    const EngineRun r = run_script("engine.stop()\n", "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.err, "transport peer_platform needs setting online.peer_folder");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
