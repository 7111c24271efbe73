// Online play in the running engine: a script's sign-in request reaches a local HTTP server over
// the web-request layer the engine installs and its reply is read; the same request against a
// closed port fails with the transport code; two engine processes meet over loopback sockets.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>
#include <utility>

#include "host/testing/http_server.h"
#include "tests/app/engine_program.h"

namespace {

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

// A loopback port nothing listens on: bound once to learn a free number, then closed.
uint16_t free_port(int type = SOCK_STREAM) {
    const int fd = socket(AF_INET, type, 0);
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
    EXPECT_HAS(r.out, "clean shutdown");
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

// ---- Two engines meeting over loopback sockets ----

// An engine process running in the background; its output goes to files of the test's folder.
// One still running when the test ends (it failed) is killed.
struct Engine {
    pid_t pid = -1;
    std::string out, err;
    std::string output() const { return read_file(out); }
    Engine() = default;
    Engine(Engine&& o) noexcept : pid(std::exchange(o.pid, -1)), out(std::move(o.out)), err(std::move(o.err)) {}
    ~Engine() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

Engine spawn(const std::string& folder, const std::string& name, const std::vector<std::string>& args) {
    Engine e;
    e.out = folder + "/" + name + ".out";
    e.err = folder + "/" + name + ".err";
    e.pid = fork();
    if (e.pid == 0) {
        const int o = open(e.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int x = open(e.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(x, 2);
        std::vector<char*> argv{const_cast<char*>(kEngineExecutable)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kEngineExecutable, argv.data());
        _exit(127);
    }
    return e;
}

// Waits until the file holds the text (polling; bounded so a broken run fails instead of hanging).
bool wait_for_text(const Engine& e, const std::string& text, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (read_file(e.out).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The exit status once the process has ended (-1 when it did not within the bound).
int wait_exit(Engine& e, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(e.pid, &status, WNOHANG) == e.pid) {
            e.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void send_udp(uint16_t port, const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(fd);
}

// Both engines run it: the member's matchmaking hosts and searches at once; the host names two
// texts in its name table before anyone joins; each side reports what reaches it of the other,
// once, as it arrives. The host stops once its guest has left.
constexpr const char* kMeetScript = R"(
local role = arg[1]
local session, member = engine.online.session, engine.online.member
local hub = session:hub()
session:set_link_option(2.0)
local said = {}
local function say(key, text)
    if said[key] then return end
    said[key] = true
    print(role .. ": " .. text)
    io.stdout:flush()
end
if role == "host" then
    hub:names():add("pitch report")
    hub:names():add("third man")
end
member:start()
say("start", "matchmaking started")
function on_frame(frame, dt)
    if not session:is_attached() or session:is_joining() then return end
    say("attached", "in the session as member " .. hub:local_index() .. " of host " .. hub:host_index())
    for i = 0, 7 do
        local n = hub:member_name(i)
        if n then say("name" .. i, "member " .. i .. " is " .. n) end
    end
    for _, text in ipairs({"pitch report", "third man"}) do
        local id = hub:names():id_of(text)
        if id then say(text, "name table: " .. text .. " = " .. id) end
    end
    local remote = hub:remote_entries()
    for _, e in ipairs(remote) do
        say("entry" .. e.member, "entry of member " .. e.member)
        say("entry" .. e.member .. e.flags, "entry of member " .. e.member .. ", flags " .. e.flags)
    end
    if role == "host" and said["entry1"] and #remote == 0 and not hub:member_name(1) then
        say("left", "member 1 left in frame " .. frame)
        engine.stop()
    end
end
)";

TEST_F(OnlineRun, TwoEnginesMeetOverLoopbackExchangeNamesAndEntriesAndTheHostSeesItsKilledGuestLeave) {
    const uint16_t host_port = free_port(SOCK_DGRAM), guest_port = free_port(SOCK_DGRAM);
    const std::string script = dir_ + "/meet.lua";
    write_file(script, kMeetScript);
    const std::string host_profile = dir_ + "/host", guest_profile = dir_ + "/guest";
    mkdir(host_profile.c_str(), 0755);
    mkdir(guest_profile.c_str(), 0755);
    write_file(host_profile + "/settings.cfg",
               "online.port = " + std::to_string(host_port) + "\nonline.player_name = Amy\n");
    write_file(guest_profile + "/settings.cfg", "online.port = " + std::to_string(guest_port) +
                                                    "\nonline.player_name = Bob\nonline.join_address = 127.0.0.1:" +
                                                    std::to_string(host_port) + "\n");

    Engine host = spawn(dir_, "host", {"--frames", "100000", "--profile", host_profile, script, "host"});
    ASSERT_TRUE(wait_for_text(host, "host: matchmaking started"));
    Engine guest = spawn(dir_, "guest", {"--frames", "100000", "--profile", guest_profile, script, "guest"});

    // The guest found the host by its address, joined, was welcomed with the host's name table and
    // hears the host's name and entry; the host hears the guest's.
    // Signed on and known (0x181f) is an entry's connectivity without a platform user; an entry
    // may first arrive as signed off (0x801) and then change.
    ASSERT_TRUE(wait_for_text(guest, "guest: entry of member 0, flags 6175")) << guest.output() << host.output();
    ASSERT_TRUE(wait_for_text(host, "host: entry of member 1, flags 6175")) << host.output();
    ASSERT_TRUE(wait_for_text(guest, "guest: member 0 is Amy")) << guest.output();
    ASSERT_TRUE(wait_for_text(host, "host: member 1 is Bob")) << host.output();
    const std::string seen = guest.output();
    EXPECT_HAS(seen, "guest: in the session as member 1 of host 0");
    EXPECT_HAS(seen, "guest: member 1 is Bob");
    EXPECT_HAS(seen, "guest: name table: pitch report = 0");
    EXPECT_HAS(seen, "guest: name table: third man = 1");
    EXPECT_HAS(host.output(), "host: in the session as member 0 of host 0");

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

}  // namespace
