// What web calls hold while their server does not answer, in the running engine: journal texts
// posted to a server that stalls, an online service given endpoint after endpoint, and a browse
// reply that asks for a follow-up per item, each against a memory bound.
#include <string>

#include "host/testing/http_server.h"
#include "tests/app/engine_program.h"

namespace {

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

class WebGrowth : public EngineProgram {
protected:
    EngineRun run_with(const std::string& settings, const std::string& code, int frames) {
        return run_with_settings(settings, kPeakMbLua + code, frames);
    }
};

// A server that takes every connection's request and never answers it.
HttpScriptedReply never_answers() {
    HttpScriptedReply r;
    r.body = "{}";
    r.stall = true;
    return r;
}

// Against a server that never answers, each of 2,001 journal texts took a zero-filled 1 MiB reply
// buffer (2 GB at the peak; past the HTTP queue of 1,024 each was dropped a frame later), and the
// shutdown line counted every text as sent. Now 256 texts wait, holding little, and the rest are
// counted as dropped. Each set_endpoint queued a profile fetch with such a buffer and left the
// superseded one running (400 calls, 337 MB at a script budget of 24 MB); now the superseded
// fetch is given up.
TEST_F(WebGrowth, CallsToAServerThatNeverAnswersHoldLittle) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    server.set_default_reply(never_answers());
    const EngineRun r = run_with("online.web_url = " + server.url("/api/") +
                                     "\nonline.web_timeout = 60\nscript.memory_mb = 24\n",
                                 R"(
local function bounded(before) local grown = peak_mb() - before
    return grown < 200 and "bounded" or string.format("of %d MB", math.floor(grown)) end
-- The first text's request loads the transfer library on the web worker: the rows come later.
Journal.record("stalled", "text", "the first")
function on_frame(frame)
    if frame == 20 then
        local before = peak_mb()
        local ok, message = pcall(function()
            for i = 1, 400 do engine.online_service:set_endpoint(PeerEndpoint()) end
        end)
        print("endpoints: " .. tostring(ok) .. " " .. tostring(message) .. ", growth " .. bounded(before))
    elseif frame == 21 then
        local before = peak_mb()
        for i = 1, 2000 do Journal.record("stalled", "text", "text number " .. i) end
        print("journal texts: growth " .. bounded(before))
        engine.stop()
    end
end
)",
                                 30);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "journal texts: growth bounded");
    EXPECT_HAS(r.out, "endpoints: true nil, growth bounded");
    // The journal's 256 texts wait, nothing was answered (the last endpoint's fetch went with the
    // online service, which stops first).
    EXPECT_HAS(r.out, "web services     stopping             service " + server.url("/api/") +
                          ", 256 calls waiting; journal texts: 0 sent, 256 waiting, 0 failed, 1745 dropped");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A browse reply asked one follow-up per data and label item and kept each answer (up to
// 128 KiB) in its tree, reading done all the while: 2,000 items answered with 128 KiB each held
// 250 MB. Now a reply that asks more than 256 follow-ups gets none and fails, answers are kept up
// to 4 MiB (past it the browse fails, keeping what it resolved), each said in a report line, and
// the request reads running while its update says it is not done. A small reply resolves.
TEST_F(WebGrowth, ABrowseBoundsItsFollowUpsAndWhatTheyKeep) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    auto reply = [](const std::string& path, const std::string& body) {
        HttpScriptedReply r;
        r.path = path;
        r.body = body;
        return r;
    };
    auto items = [](int count) {
        std::string list = "[";
        for (int i = 1; i <= count; ++i)
            list += std::string(i > 1 ? "," : "") + "{\"data\": \"item/" + std::to_string(i) + "\"}";
        return list + "]";
    };
    // In order: the small reply, the reply of many items, the reply whose answers pass the bound.
    server.queue_reply(reply("/api/browse", R"([{"data": "item/a", "label": "item/b"}, {"title": "plain"}])"));
    server.queue_reply(reply("/api/item/a", "text of a"));
    server.queue_reply(reply("/api/item/b", "text of b"));
    server.queue_reply(reply("/api/browse", items(2000)));
    server.queue_reply(reply("/api/browse", items(100)));
    HttpScriptedReply answer;
    answer.body = std::string(128 * 1024 - 1, 'z');
    server.set_default_reply(answer);
    const EngineRun r = run_with("online.web_url = " + server.url("/api/") + "\nonline.web_timeout = 5\n", R"(
-- Runs the browse to its end within this frame, noting whether state() ever read done before it.
-- The first browse's growth is not bounded: the first web request loads the transfer library.
local function browse(name, unbounded)
    local before, request, early = peak_mb(), SharedMatchBrowseRequest(), false
    request:fetch()
    local started = os.clock()
    while not request:update(0) do
        if request:state() == 3 then early = true end
        if os.clock() - started > 60 then print(name .. ": did not end") return end
    end
    local tree = request:result()
    local grown = peak_mb() - before
    print(string.format("%s: state %d, done early %s, growth %s", name, request:state(), tostring(early),
                        (unbounded or grown < 100) and "bounded" or string.format("of %d MB", math.floor(grown))))
    return tree
end
local small = browse("small", true)
print("small items: " .. small[1].data .. ", " .. small[1].label .. ", " .. small[2].title)
browse("many items")
local kept = browse("large answers")
local resolved = 0
for _, entry in ipairs(kept) do if #entry.data > 1000 then resolved = resolved + 1 end end
print("large answers resolved: " .. resolved)
engine.stop()
)",
                                 3);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "small: state 3, done early false");
    EXPECT_HAS(r.out, "small items: text of a, text of b, plain");
    EXPECT_HAS(r.out, "many items: state 2, done early false, growth bounded");
    EXPECT_HAS(r.err, "a match browse reply asks 2000 follow-ups, more than 256: none is fetched and the browse fails");
    EXPECT_HAS(r.out, "large answers: state 2, done early false, growth bounded");
    EXPECT_HAS(r.err, "a match browse reply's follow-ups answer more than 4096 KiB: the browse fails after 32 of 100 "
                      "follow-ups, the rest left as they came");
    // 4 MiB holds 32 answers of 128 KiB less one byte.
    EXPECT_HAS(r.out, "large answers resolved: 32");
    // The small browse's three requests, the many items' one, the large answers' one and its 33
    // follow-ups (the 33rd answer is the one past the bound).
    EXPECT_EQ(server.request_count(), 3u + 1u + 1u + 33u);
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
