// The engine operations the document stores rely on, in the running engine against a local web
// service: the text check of the names of listed match records the service has not checked, and
// the producer that turns a submitted image into the picture document the service receives.
#include "host/testing/http_server.h"
#include "tests/app/engine_program.h"

namespace {

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

class DocumentServicesRun : public EngineProgram {
protected:
    // Points the web services at the server and queues one JSON reply with `body`.
    void serve(LoopbackHttpServer& server, const std::string& body) {
        HttpScriptedReply reply;
        reply.headers = {"Content-Type: application/json"};
        reply.body = body;
        server.queue_reply(reply);
        point_at(server);
    }
    void point_at(LoopbackHttpServer& server) {
        mkdir((dir_ + "/profile").c_str(), 0755);
        write_file(dir_ + "/profile/settings.cfg", "online.web_url = " + server.url("/api/") + "\n");
    }
    EngineRun run_script(const std::string& code) {
        write_file(dir_ + "/script.lua", code);
        return run({"--frames", "600", "--profile", dir_ + "/profile", dir_ + "/script.lua"});
    }
    // The body of the one request the server received, without white space and escapes, so that
    // its JSON fields can be looked for as text.
    static std::string only_request_body(LoopbackHttpServer& server) {
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        std::string body;
        if (requests.empty()) return body;
        for (char c : requests[0].body)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\\') body += c;
        return body;
    }
};

// A frame handler that updates the script's `request` until it has ended, prints its state and
// stops the engine.
constexpr const char* kAwaitRequest = R"(
function on_frame(frame, dt)
  if not request:update(dt) and request:state() < 2 then return end
  print('picture request state ' .. request:state())
  engine.stop()
end
)";

// The match documents as the match store writes them (a title and the Base64 data of the
// compressed record), one JSON object a line: records named "Admin XI" and "Final".
std::vector<std::string> stored_matches() {
    std::vector<std::string> out;
    std::stringstream in(read_file(std::string(kEngineDataDir) + "/../tests/app/stored_matches.jsonl"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

// An entry of a listing: the stored document with the listing's id and booleans put in front.
std::string listed(const std::string& document, int id, const std::string& booleans) {
    return "{\"id\": " + std::to_string(id) + ", " + booleans + document.substr(1);
}

// Two listed records the service has not checked and one it has: the engine checks the two
// names before the listing job ends, approving the clean one and replacing the flagged one.
TEST_F(DocumentServicesRun, TheListingJobHasTheNamesOfUncheckedRecordsChecked) {
    const std::vector<std::string> docs = stored_matches();
    ASSERT_EQ(docs.size(), 2u);
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    serve(server, "{\"total\": 3, \"items\": [" + listed(docs[0], 1, "") + ", " + listed(docs[1], 2, "") + ", " +
                      listed(docs[0], 3, "\"official\": true, \"shared\": true, ") + "]}");
    const EngineRun r = run_script(R"(
local cache = DocumentCache()
local job = MatchDocStoreJob(MatchDocStore(), 0, 0, 0, nil, nil, nil)
job:start({}, {handler = 'matches'}, nil, nil, nil, cache)
function on_frame(frame, dt)
  if not job:poll(dt) then return end
  for i = 1, job:result_count() do
    local e = job:result(i).entry
    print(string.format('match %d: %s, checked %s, approved %s', e.id, e.name, tostring(e.official), tostring(e.shared)))
  end
  engine.stop()
end
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "match 1: A-match, checked true, approved false");
    EXPECT_HAS(r.out, "match 2: Final, checked true, approved true");
    EXPECT_HAS(r.out, "match 3: Admin XI, checked true, approved true");
    EXPECT_HAS(r.out, "2 texts checked, 1 flagged");  // the service's line of the stop report
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_HAS(server.requests()[0].path, "/api/matches");
}

// A picture submitted from an image reaches the service as the picture document: the id as 32
// hexadecimal digits and the image's two JPEG streams in Base64 (a JPEG stream opens with the
// bytes FF D8 FF, "/9j/" in Base64). A source that is not an image is a script error.
TEST_F(DocumentServicesRun, AnImageSubmittedAsAPictureReachesTheServiceAsItsDocument) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    serve(server, "{}");
    const EngineRun r = run_script(R"(
local id = UuidGenerator():fixed()
local image = Image()
local pixels = OwnedBytes()
pixels:resize(16 * 16 * 4)
for i = 0, 16 * 16 * 4 - 1 do pixels:set(i, (i * 13) % 256) end
image:set_pixels(id, pixels, 16, 16, 16, 16, 50000, 4, 4, 4096, false)
local request = PictureDocStoreSubmit(PictureDocStoreSettings(), 1, 0, 0)
print('started ' .. tostring(request:start({'pictures', 'image'}, id, image, nil)))
print(select(2, pcall(function() return PictureDocStoreSubmit(PictureDocStoreSettings(), 1, 0, 0):start({'pictures', 'image'}, id, {}, nil) end)))
image = nil
collectgarbage()
)" + std::string(kAwaitRequest));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "started true");
    EXPECT_HAS(r.out, "bad argument #3 to 'start' (Image expected, got table)");
    EXPECT_HAS(r.out, "picture request state 3");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_HAS(server.requests()[0].path, "/api/pictures");
    const std::string body = only_request_body(server);
    EXPECT_HAS(body, "\"id\":\"00000000000000000000000000000000\"");  // the fixed id
    EXPECT_HAS(body, "\"image_data\":\"/9j/");
    EXPECT_HAS(body, "\"thumb_data\":\"/9j/");
    EXPECT_HAS(r.out, "1 pictures made from images");
}

// A picture too large for its stream budget at every quality is a script error, and the image keeps
// no stream for it while its thumbnail, within its budget, keeps one: a 256 x 256 picture with a
// 200-byte budget (baseline JPEG needs at least a byte per 256 pixels, plus its headers) goes out
// with empty image data.
TEST_F(DocumentServicesRun, APictureNoQualityCanFitGoesOutWithoutItsStream) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    serve(server, "{}");
    const EngineRun r = run_script(R"(
local id = UuidGenerator():fixed()
local image = Image()
local pixels = OwnedBytes()
pixels:resize(256 * 256 * 4)
for i = 0, 256 * 256 * 4 - 1 do pixels:set(i, (i * 7) % 256) end
print(select(2, pcall(image.set_pixels, image, id, pixels, 256, 256, 0, 0, 200, 8, 8, 4096, false)))
local request = PictureDocStoreSubmit(PictureDocStoreSettings(), 1, 0, 0)
print('started ' .. tostring(request:start({'pictures', 'image'}, id, image, nil)))
)" + std::string(kAwaitRequest));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "set_pixels: sizes or budgets out of range");
    EXPECT_HAS(r.out, "started true");
    EXPECT_HAS(r.out, "picture request state 3");
    const std::string body = only_request_body(server);
    EXPECT_HAS(body, "\"image_data\":\"\"");
    EXPECT_HAS(body, "\"thumb_data\":\"/9j/");
}

// A listing job started with the query and options value classes sends what they hold: the
// handler names the request, the query's attributes (a listing without ids) become its
// parameters. Wrong values are refused where the script sets them, and a start given the two in
// the wrong order names the class it expected.
TEST_F(DocumentServicesRun, AListingJobStartsFromTheQueryAndOptionsValues) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    serve(server, "{\"total\": 7, \"items\": []}");
    const EngineRun r = run_script(R"(
local q, o = DocQuery(), DocQueryOptions()
q.search = 'cup'
q.kind = 2
q.version = 3
o.handler = 'matches'
o:set_flag(23)
print('query', q.search, q.kind, q.ids == '', q.owner, o.handler, o.id_attribute, o:flag(23), o:flag(0), o.flags)
print('kind', pcall(function() q.kind = 6 end))
print('flag', pcall(o.set_flag, o, 24))
local job = MatchDocStoreJob(MatchDocStore(), 0, 0, 0, nil, nil, nil)
print('order', pcall(job.start, job, o, q, nil, nil, nil, DocumentCache()))
job:start(q, o, nil, nil, nil, DocumentCache())
function on_frame(frame, dt)
  if not job:poll(dt) then return end
  print('listed', job:total(), job:result_count())
  engine.stop()
end
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "query\tcup\t2\ttrue\t-1\tmatches\tids\ttrue\tfalse\t8388608");
    EXPECT_HAS(r.out, "kind\tfalse\t");
    EXPECT_HAS(r.out, "integer from 0 to 5 expected, got 6");
    EXPECT_HAS(r.out, "integer from 0 to 23 expected, got 24");
    EXPECT_HAS(r.out, "(DocQuery expected, got DocQueryOptions)");
    EXPECT_HAS(r.out, "listed\t7\t0");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_HAS(server.requests()[0].path, "/api/matches");
    const std::string sent = server.requests()[0].path + " " + server.requests()[0].body;
    EXPECT_HAS(sent, "search=cup");
    EXPECT_HAS(sent, "kind=club");
    EXPECT_HAS(sent, "version=3");
}

// Id lists at and past what a listing sends (1,536 characters with a comma after each id), and
// lists with an empty id or a zero byte, set on a query value or given in a query table to a start:
// each is refused where it is set, naming why (the query keeps the list it held), or sent whole
// to the local service, every id in the request.
TEST_F(DocumentServicesRun, AnIdListIsSentWithEveryIdOrRefusedWhereItIsSet) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpScriptedReply empty;
    empty.headers = {"Content-Type: application/json"};
    empty.body = "{\"total\": 0, \"items\": []}";
    server.set_default_reply(empty);
    serve(server, empty.body);
    const EngineRun r = run_script(R"(
local rows = {
  {'bound with the last comma', string.rep('11,', 512)},
  {'bound without it', string.rep('22,', 510) .. '22222'},
  {'past without it', string.rep('33,', 511) .. '333'},
  {'past with it', string.rep('44,', 511) .. '444,'},
  {'empty id', '5,,6'},
  {'comma first', ',5,6'},
  {'zero byte', '5\0006'},
  {'table past', string.rep('66,', 511) .. '666', true},
  {'table empty id', '7,,8', true},
  {'table bound', string.rep('88,', 511) .. '88', true},
}
local jobs = {}
local options = DocQueryOptions()
options.handler = 'matches'
for _, row in ipairs(rows) do
  local job = MatchDocStoreJob(MatchDocStore(), 0, 0, 0, nil, nil, nil)
  local ok, err
  if row[3] then
    ok, err = pcall(job.start, job, {ids = row[2]}, options, nil, nil, nil, DocumentCache())
  else
    local q = DocQuery()
    q.ids = '9'
    ok, err = pcall(function() q.ids = row[2] end)
    if ok then job:start(q, options, nil, nil, nil, DocumentCache()) else err = err .. ' (kept ' .. q.ids .. ')' end
  end
  print(row[1] .. ': ' .. (ok and 'sent' or err:match(':%d+: (.*)$') or err))
  if ok then jobs[#jobs + 1] = job end
end
function on_frame(frame, dt)
  for _, job in ipairs(jobs) do if not job:poll(dt) then return end end
  print('listings done', #jobs)
  engine.stop()
end
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bound with the last comma: sent\n");
    EXPECT_HAS(r.out, "bound without it: sent\n");
    EXPECT_HAS(r.out, "past without it: ids: an id list of at most 1536 characters, with a comma after each id, expected, "
                      "got 1537 (kept 9)\n");
    EXPECT_HAS(r.out, "past with it: ids: an id list of at most 1536 characters, with a comma after each id, expected, "
                      "got 1537 (kept 9)\n");
    EXPECT_HAS(r.out, "empty id: ids: an id list without empty ids or zero bytes expected, got an empty id at character 3 "
                      "(kept 9)\n");
    EXPECT_HAS(r.out, "comma first: ids: an id list without empty ids or zero bytes expected, got an empty id at character "
                      "1 (kept 9)\n");
    EXPECT_HAS(r.out, "zero byte: ids: an id list without empty ids or zero bytes expected, got a zero byte at character 2 "
                      "(kept 9)\n");
    EXPECT_HAS(r.out, "table past: ids: an id list of at most 1536 characters, with a comma after each id, expected, got "
                      "1537\n");
    EXPECT_HAS(r.out, "table empty id: ids: an id list without empty ids or zero bytes expected, got an empty id at "
                      "character 3\n");
    EXPECT_HAS(r.out, "table bound: sent\n");
    EXPECT_HAS(r.out, "listings done\t3\n");
    // Each request holds its list's every id: the ids parameter, split at its commas.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::pair<std::string, size_t> sent[] = {{"11", 512}, {"22", 511}, {"88", 512}};
    for (const auto& [id, count] : sent) {
        bool found = false;
        for (const auto& q : requests) {
            const std::string text = q.path + "&" + q.body;
            const size_t at = text.find("ids=" + id);
            if (at == std::string::npos) continue;
            found = true;
            std::string list = text.substr(at + 4, text.find_first_of("& ", at + 4) - at - 4);
            for (size_t c; (c = list.find("%2C")) != std::string::npos;) list.replace(c, 3, ",");
            size_t ids = 0, whole = 0;
            for (size_t from = 0; from < list.size();) {
                const size_t comma = list.find(',', from);
                const std::string piece = list.substr(from, comma - from);
                ++ids;
                whole += piece == id || piece == id + id[0] + id[0] + id[0] || piece == id + id[0];
                from = comma == std::string::npos ? list.size() : comma + 1;
            }
            EXPECT_EQ(ids, count) << id << ": " << list.substr(0, 80);
            EXPECT_EQ(whole, count) << id;
        }
        EXPECT_TRUE(found) << id;
    }
}

// A listing reply of checked match records (no text checks follow) with these ids, for the
// listing requests of handler `name` only (a listing of an empty query sends these parameters).
HttpScriptedReply listing_for(const std::string& name, const std::vector<int>& ids) {
    const std::vector<std::string> docs = stored_matches();
    std::string items;
    for (int id : ids)
        items += (items.empty() ? "" : ", ") + listed(docs[0], id, "\"official\": true, \"shared\": true, ");
    HttpScriptedReply reply;
    reply.headers = {"Content-Type: application/json"};
    reply.body = "{\"total\": " + std::to_string(ids.size()) + ", \"items\": [" + items + "]}";
    reply.path = "/api/" + name + "?images=true&tint=&version=0";
    return reply;
}

// Prints a job's results as "name: id id ..." (nil for a place left empty).
constexpr const char* kPrintResults = R"(
local function results(name, job)
  local ids = {}
  for i = 1, job:result_count() do
    local d = job:result(i)
    ids[#ids + 1] = d and tostring(d.id) or 'nil'
  end
  print(name .. ': ' .. table.concat(ids, ' '))
end
)";

// Three listing jobs on one store: two started together, the third while the first one's entries
// are still to be converted. Each fills its own results, in its own listing's order; a listing
// waits while another job of the store has entries in its pool.
TEST_F(DocumentServicesRun, ListingJobsOfOneStoreEachFillTheirOwnResults) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    point_at(server);
    server.queue_reply(listing_for("matches_a", {1, 2, 3}));
    server.queue_reply(listing_for("matches_b", {4, 5, 6}));
    server.queue_reply(listing_for("matches_c", {7, 8}));
    const EngineRun r = run_script(std::string(kPrintResults) + R"(
local store, cache = MatchDocStore(), DocumentCache()
local jobs = {}
local function start(name)
  local job = MatchDocStoreJob(store, 0, 0, 0, nil, nil, nil)
  job:start({}, {handler = 'matches_' .. name}, nil, nil, nil, cache)
  jobs[#jobs + 1] = {name = name, job = job}
end
start('a')
start('b')
local left, finished = 3, nil
function on_frame(frame, dt)
  collectgarbage()
  for _, j in ipairs(jobs) do
    if not j.done and j.job:poll(dt) then
      j.done = true
      left = left - 1
      results(j.name, j.job)
    end
  end
  -- a's listing has come (its request is done) and its entries wait for the next poll
  if #jobs == 2 and jobs[1].job:job_state() == 3 and not jobs[1].done then start('c') end
  if left == 0 and not finished then finished = frame end
  if finished and frame == finished + 3 then print('survived') engine.stop() end
end
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "a: 1 2 3\n");
    EXPECT_HAS(r.out, "b: 4 5 6\n");
    EXPECT_HAS(r.out, "c: 7 8\n");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
    EXPECT_EQ(server.request_count(), 3u);
}

// A finaliser that runs while a job's poll converts its entries (the poll's first script table
// runs the collector's next step) and starts the job again: the poll ends there, the new listing
// runs and its results follow the places of the first listing, which stay empty.
TEST_F(DocumentServicesRun, AJobStartedAgainInsideItsPollEndsThatPoll) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    point_at(server);
    server.queue_reply(listing_for("matches_first", {1, 2, 3}));
    server.queue_reply(listing_for("matches_again", {7, 8}));
    const EngineRun r = run_script(std::string(kPrimeCollector) + kPrintResults + R"(
local cache = DocumentCache()
local job = MatchDocStoreJob(MatchDocStore(), 0, 0, 0, nil, nil, nil)
job:start({}, {handler = 'matches_first'}, nil, nil, nil, cache)
local polling, armed, finalised, restarted = false, false, 0, nil
local function finaliser()
  finalised = finalised + 1
  if not armed then return end
  armed = false
  restarted = polling
  job:start({}, {handler = 'matches_again'}, nil, nil, nil, cache)
end
local primed, finished
function on_frame(frame, dt)
  if not primed and job:job_state() == 3 then
    -- the listing is in: the next poll converts its entries
    primed = true
    for i = 1, 400 do getmetatable(newproxy(true)).__gc = finaliser end
    local fill = prime_collector(function() return finalised > 0 end)
    armed = true
    polling = true
    local done = job:poll(dt)
    polling = false
    fill = nil
    restore_collector()
    print('restarted inside the poll: ' .. tostring(restarted) .. ', done ' .. tostring(done))
    return
  end
  if not finished and job:poll(dt) then
    finished = frame
    results('job', job)
  end
  if finished and frame == finished + 3 then collectgarbage() print('survived') engine.stop() end
end
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "restarted inside the poll: true, done false\n");
    EXPECT_HAS(r.out, "job: nil nil nil 7 8\n");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A job whose start callback refers to the job is collected with it: a job made and dropped a
// frame, each with its 10 MiB reply buffer, leaves the resident size where it was.
TEST_F(DocumentServicesRun, JobsWhoseCallbacksReferToThemAreCollected) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    serve(server, "{\"total\": 0, \"items\": []}");
    const EngineRun r = run_script(std::string(kRssMbLua) + R"(
local cache, first = DocumentCache(), nil
function on_frame(frame, dt)
  local job
  job = MatchDocStoreJob(MatchDocStore(), 0, 0, 0, nil, nil, nil)
  job:start({ids = tostring(frame)}, {handler = 'matches'}, nil, function() return job end, nil, cache)
  collectgarbage()
  if frame == 10 then first = rss_mb() end
  if frame == 90 then
    print(string.format('resident growth over 80 jobs: %d MiB', math.floor(rss_mb() - first)))
    print('survived')
    engine.stop()
  end
end
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string growth = "resident growth over 80 jobs: ";
    const size_t at = r.out.find(growth);
    ASSERT_NE(at, std::string::npos) << r.out;
    // Jobs kept alive would hold their 10 MiB each (about 800 MiB); the address checker's quarantine
    // holds up to 256 MiB of freed blocks.
    EXPECT_LT(std::stoi(r.out.substr(at + growth.size())), 400) << r.out;
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
