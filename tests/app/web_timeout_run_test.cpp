// The web requests' overall time-out in the running engine: a reply that never ends no longer
// holds the one web worker, and the setting that bounds it is read in its range.
#include <string>

#include "host/testing/http_server.h"
#include "tests/app/engine_program.h"

namespace {

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

using WebTimeout = EngineProgram;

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
    const EngineRun r = run_with_settings("online.web_url = " + server.url("/api/") + "\nonline.web_timeout = 2\n", R"(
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
                                   1800);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "stalled: result 0x10001 28 after under 10 s");
    EXPECT_HAS(r.out, "next: result 0x0 0");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// The time-out counts from each request's send: three sign-ins sent in one frame to a server that
// stalls them, with online.web_timeout = 2, all end with the time-out within 3 s of their send
// (they ended at 2, 4 and 6 s, each counted from when the one worker took it up), and a text
// request sent half a second later is answered within 3 s (it waited 6 s behind them).
TEST_F(WebTimeout, RequestsQueuedBehindStalledOnesEndInTheirOwnTime) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    for (int i = 0; i < 3; ++i) {
        HttpScriptedReply stalled;
        stalled.body = std::string(4096, 'x');
        stalled.stall = true;
        stalled.stall_after = 100;
        stalled.path = "/api/session/sign_in";
        server.queue_reply(stalled);
    }
    HttpScriptedReply good;
    good.headers = {"Content-Type: application/json"};
    good.body = R"({"display_name": "Amy Smith", "marker": 4})";
    good.path = "/api/session/text";
    server.queue_reply(good);
    const EngineRun r = run_with_settings("online.web_url = " + server.url("/api/") + "\nonline.web_timeout = 2\n", R"(
local stalled, ended, took, text = {}, {}, 0, nil
for i = 1, 3 do
    stalled[i] = SignInRequest(PeerEndpoint())
    stalled[i]:send("amy", nil, "ticket", nil, nil, "Amy", nil)
end
local function when() return took < 3 and "within 3 s" or string.format("after %d s", math.floor(took)) end
function on_frame(frame, dt)
    took = took + dt
    if not text and took >= 0.5 then
        text = TextRequest(PeerEndpoint())
        text:send("hello")
    end
    for i, request in ipairs(stalled) do
        if not ended[i] and request:update(dt) then
            ended[i] = true
            local kind, detail = request:result()
            print(string.format("stalled %d: result 0x%x %d %s", i, kind, detail, when()))
        end
    end
    if text and not ended.text and text:update(dt) then
        ended.text = true
        local kind, detail = text:result()
        print(string.format("text: state %d, result 0x%x %d %s", text:state(), kind, detail, when()))
    end
    if ended[1] and ended[2] and ended[3] and ended.text then engine.stop() end
end
)",
                                   1800);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (int i = 1; i <= 3; ++i) EXPECT_HAS(r.out, "stalled " + std::to_string(i) + ": result 0x10001 28 within 3 s");
    EXPECT_HAS(r.out, "text: state 3, result 0x0 0 within 3 s");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

TEST_F(WebTimeout, ATimeOutOutsideItsRangeIsReported) {
    for (const char* value : {"0", "3601", "soon"}) {
        SCOPED_TRACE(value);
        const EngineRun r = run_with_settings(std::string("online.web_timeout = ") + value + "\n", "engine.stop()\n", 1);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.err, std::string("setting online.web_timeout = '") + value +
                              "' is not a number from 1 to 3600; using 120");
    }
}

}  // namespace
