// The web requests' overall time-out in the running engine: a reply that never ends no longer
// holds the one web worker, and the setting that bounds it is read in its range.
#include <sys/stat.h>

#include <string>

#include "host/testing/http_server.h"
#include "tests/app/engine_program.h"

namespace {

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

class WebTimeout : public EngineProgram {
protected:
    EngineRun run_with(const std::string& settings, const std::string& code, const char* frames) {
        const std::string profile = dir_ + "/profile";
        mkdir(profile.c_str(), 0755);
        write_file(profile + "/settings.cfg", settings);
        write_file(dir_ + "/script.lua", code);
        return run({"--frames", frames, "--profile", profile, dir_ + "/script.lua"});
    }
};

// A reply whose body stops half-sent held its request (and every later one) until the transfer
// library's low-speed limit of 30 s; with online.web_timeout = 2 it ends after 2 s with the
// library's time-out (0x10001 28), and the next request is served.
TEST_F(WebTimeout, AReplyThatNeverEndsEndsAtTheRequestsTimeOut) {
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
    const EngineRun r = run_with("online.web_url = " + server.url("/api/") + "\nonline.web_timeout = 2\n", R"(
local request, second, took = SignInRequest(PeerEndpoint()), nil, 0
request:send("amy", nil, "ticket", nil, nil, "Amy", nil)
function on_frame(frame, dt)
    took = took + dt
    if not second then
        if not request:update(dt) then return end
        local kind, detail = request:result()
        print(string.format("stalled: result 0x%x %d after %s s", kind, detail, took < 10 and "under 10" or "10 or more"))
        second = SignInRequest(PeerEndpoint())
        second:send("amy", nil, "ticket", nil, nil, "Amy", nil)
        return
    end
    if not second:update(dt) then return end
    local kind, detail = second:result()
    print(string.format("next: result 0x%x %d", kind, detail))
    engine.stop()
end
)",
                                   "1800");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "stalled: result 0x10001 28 after under 10 s");
    EXPECT_HAS(r.out, "next: result 0x0 0");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

TEST_F(WebTimeout, ATimeOutOutsideItsRangeIsReported) {
    for (const char* value : {"0", "3601", "soon"}) {
        SCOPED_TRACE(value);
        const EngineRun r = run_with(std::string("online.web_timeout = ") + value + "\n", "engine.stop()\n", "1");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.err, std::string("setting online.web_timeout = '") + value +
                              "' is not a number from 1 to 3600; using 120");
    }
}

}  // namespace
