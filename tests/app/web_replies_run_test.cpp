// How the running engine reads a web service's replies. Only a 2xx reply is a success: a redirect
// is not followed, so a 3xx carries none of what was asked for and fails with its status, as a 4xx
// or 5xx does (a document submission, a board request and the journal's texts each say so). A
// reply's number past the range of what it is read into reads as 0, never as a wrapped value.
#include <string>

#include "host/testing/http_server.h"
#include "tests/app/engine_program.h"

namespace {

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

class WebReplies : public EngineProgram {};

// A picture submission, a board summary request and two journal texts, all to a service that
// answers every request with one status; the script prints each request's state and result, the
// shutdown line counts the journal texts.
constexpr const char* kThreeRoutes = R"(
local id = UuidGenerator():fixed()
local image = Image()
local pixels = OwnedBytes()
pixels:resize(16 * 16 * 4)
image:set_pixels(id, pixels, 16, 16, 16, 16, 50000, 4, 4, 4096, false)
local submit = PictureDocStoreSubmit(PictureDocStoreSettings(), 1, 0, 0)
assert(submit:start({'pictures', 'image'}, id, image, nil))
local board = BoardSummaryRequest(PeerEndpoint(), nil, nil)
board:send(nil, 'runs', 12)
Journal.record("statuses", "text", "the first")
Journal.record("statuses", "text", "the second")
local submitted, boarded
function on_frame(frame, dt)
  if not submitted and (submit:update(dt) or submit:state() >= 2) then
    submitted = true
    print('submission state ' .. submit:state())
  end
  if not boarded and board:update(dt) then
    boarded = true
    local kind, detail = board:result()
    print(string.format('board state %d, result 0x%x %d', board:state(), kind, detail))
  end
  if submitted and boarded and frame > 120 then engine.stop() end
end
)";

TEST_F(WebReplies, OnlyA2xxReplyIsASuccessForEveryRoute) {
    struct Case {
        int32_t status;
        bool succeeds;
        const char* board_result;  // what the board request's result reads
    } cases[] = {
        {200, true, "result 0x0 0"},
        {204, true, "result 0x0 0"},
        {301, false, "result 0x2000a 301"},
        {302, false, "result 0x2000a 302"},
        {304, false, "result 0x2000a 304"},
        {307, false, "result 0x2000a 307"},
        {400, false, "result 0x2000a 400"},
        {500, false, "result 0x2000a 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LoopbackHttpServer server;
        ASSERT_TRUE(server.ok());
        HttpScriptedReply reply;
        reply.status = c.status;
        reply.headers = {"Content-Type: application/json"};
        if (c.status / 100 == 3) reply.headers.push_back("Location: " + server.url("/elsewhere"));
        // The reply a service answers with when it takes a call: an acknowledgement and a summary.
        if (c.status != 204 && c.status != 304) reply.body = R"({"ack": true, "summary": 4, "name": "runs", "count": 40})";
        server.set_default_reply(reply);
        const EngineRun r = run_with_settings("online.web_url = " + server.url("/api/") + "\n", kThreeRoutes, 900);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // Each request ends done (3) or failed (2); a failure names its status.
        EXPECT_HAS(r.out, c.succeeds ? "submission state 3" : "submission state 2");
        EXPECT_HAS(r.out, std::string(c.succeeds ? "board state 3, " : "board state 2, ") + c.board_result);
        // The journal's texts are counted as taken only when the service took them.
        EXPECT_HAS(r.out, c.succeeds ? "journal texts: 2 sent" : "journal texts: 0 sent, 0 waiting, 2 failed");
        for (const auto& q : server.requests()) EXPECT_NE(q.path, "/elsewhere");  // no redirect followed
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

// A page of ranked rows whose numbers stand at and past the width each is read into: a rank is
// 32 bits and a row value 64 (numbers past 2^53 are the doubles a JSON reader makes of them). Each
// field then keeps its kind's low bits, as the row layout stores every value.
TEST_F(WebReplies, RankedRowNumbersPastTheirWidthReadAsZero) {
    struct Case {
        const char* rank;
        const char* value;  // into a 64-bit field, value_4
        const char* expected;  // "rank value_4"
    } cases[] = {
        {"2147483647", "4611686018427387904", "2147483647 4611686018427387904"},
        {"-2147483648", "-9223372036854775808", "-2147483648 -9223372036854775808"},
        {"2147483648", "9223372036854775808", "0 0"},
        {"-2147483649", "-9223372036854777856", "0 0"},
        {"1e300", "1e300", "0 0"},
        {"-1e300", "-1e300", "0 0"},
        {"9223372036854775808", "1e19", "0 0"},
        {"2.75", "-2.75", "2 -2"},
    };
    std::string rows;
    for (const Case& c : cases) {
        if (!rows.empty()) rows += ",";
        rows += std::string(R"({"user_name": "p", "user_id": "1", "rank": )") + c.rank + R"(, "plays": )" + c.value +
                R"(, "value_1": 4294967297})";
    }
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpScriptedReply reply;
    reply.headers = {"Content-Type: application/json"};
    reply.body = "{\"rows\": [" + rows + "]}";
    server.set_default_reply(reply);
    const EngineRun r = run_with_settings("online.web_url = " + server.url("/api/") + "\n", R"(
local request = SharedMatchRowsRequest(1, 0, 0)
request:send()
function on_frame(frame, dt)
  if not request:update(dt) then return end
  local rows = request:result({RankedRow = {{name = 'value_1', offset = 0, kind = 2},
                                            {name = 'value_4', offset = 8, kind = 4}}})
  for i, row in ipairs(rows) do
    print(string.format('row %d: %.0f %s, value_1 %d', i, row.rank, tostring(row.value_4), row.value_1))
  end
  engine.stop()
end
)",
                                        900);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].rank);
        // value_1's 32-bit field keeps the low 32 bits of 2^32 + 1.
        EXPECT_HAS(r.out, "row " + std::to_string(i + 1) + ": " + cases[i].expected + ", value_1 1");
    }
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
