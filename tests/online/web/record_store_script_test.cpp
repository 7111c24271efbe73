// The record store's and the service requests' script classes, driven from scripts against the
// loopback HTTP server: schemas added from tables and iterators, the member-row and summary
// requests, the sign-in request's optional members and the request switch.
#include "online/web/record_store_script.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "host/testing/http_server.h"
#include "host/thread/thread.h"
#include "online/platform/online_service_script.h"
#include "online/player_service.h"
#include "online/web/http_web_request.h"
#include "online/web/service_request_script.h"
#include "script/binding/transport_mode.h"
#include "tests/support/script_fixture.h"

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

namespace {

// Drives the record queue and the web requests from Lua while a loopback server plays the remote
// service. A test queues a scripted reply, lets a script send a request, polls until it finishes,
// then checks both the request the server saw and the values the script reads back. The fixture
// shares one server, client, queue and signed-in member among the snippets of a test. Replies must
// be queued before the request that consumes them, and objects pushed to Lua must outlive their
// use there.
class Member : public OnlineService {
public:
    Member() : OnlineService(nullptr) { id.kind = 1; }
    // Hands out the address of a field, so the pointer is valid only while this object lives.
    const std::string* user_name() const override { return &user; }
    const PlatformIdentity* identity() const override { return &id; }
    std::string user = "ann";
    PlatformIdentity id;
};

// Members are declared in dependency order: layer is built from http and the server's address, so
// both must come before it.
class RecordStoreScript : public ScriptFixture {
protected:
    void SetUp() override {
        // The base comes first because the pushes below need its Lua state.
        ScriptFixture::SetUp();
        ASSERT_TRUE(server.ok());
        http.start();
        LuaBinding::push_object(L, &g_async_request_queue_class.descriptor, &queue);
        lua_setglobal(L, "queue");
        LuaBinding::push_object(L, &g_online_service_class.descriptor, &member);
        lua_setglobal(L, "svc");
        // Polls a request until update reports it done. With 2 ms per sleep, 2500 rounds allow at
        // least about 5 seconds; after that it returns false, so a stuck request fails the test
        // instead of hanging it. The global sleep is looked up when finish runs, so it may be
        // defined afterwards.
        run(R"(
            function finish(r)
              for i = 1, 2500 do
                if r:update(0) then return true end
                sleep()
              end
              return false
            end)");
        lua_pushcfunction(L, [](lua_State*) -> int {
            host::sleep_ms(2);
            return 0;
        });
        lua_setglobal(L, "sleep");
    }
    void TearDown() override {
        // The script side goes down first and the HTTP client after it, the reverse of SetUp.
        ScriptFixture::TearDown();
        http.stop();
    }
    // Queues the answer for a coming request; call it before the script sends.
    void respond(int32_t status, std::string body) {
        HttpScriptedReply r;
        r.status = status;
        r.body = std::move(body);
        server.queue_reply(r);
    }
    // The caller must free the result with cJSON_Delete. It is null when the body isn't valid
    // JSON, and at least one request must have arrived, since back() needs a non-empty list.
    cJSON* last_body() { return cJSON_Parse(server.requests().back().body.c_str()); }

    LoopbackHttpServer server;
    HttpClient http;
    HttpWebRequestLayer layer{http, server.url("/api")};
    // Enough for holding schemas and reading replies; the submission test builds its own queue
    // with a service list.
    AsyncRequestQueue queue{nullptr, nullptr, nullptr, nullptr};
    Member member;
};

TEST_F(RecordStoreScript, SchemasFromATableAndFromAnIterator) {
    run(R"(queue:add_schemas({{name = "runs", variant = 2, fields = {{name = "score", offset = 0, type = 2},
                                                                     {name = "rank", offset = 4, type = 1}}}}))");
    EXPECT_EQ(number("queue:schema_count()"), 1);
    // The size is the end of the last field: score takes 4 bytes at 0 and rank takes 2 at 4,
    // giving 6.
    EXPECT_EQ(number("queue:find_schema('runs').size"), 6);
    EXPECT_EQ(number("queue:schema_at(0).variant"), 2);
    EXPECT_TRUE(truth("queue:find_schema('walks') == nil"));
    // An object whose metatable supplies the walk; its length bounds what is taken.
    run(R"(
        local items = {{name = "a"}, {name = "b"}, {name = "c"}}
        local box = newproxy(true)
        getmetatable(box).__len = function() return 2 end
        getmetatable(box).__iterate = function(self)
          return function(_, i) i = i + 1; if items[i] then return i, items[i] end end, nil, 0
        end
        queue:add_schemas(box))");
    // One schema from before plus two from the box; the third item is left out because __len says
    // 2.
    EXPECT_EQ(number("queue:schema_count()"), 3);
    EXPECT_EQ(text("queue:schema_at(2).name"), "b");
    // Schemas are objects of the queue; a schema object is also taken by add_schemas (a copy).
    EXPECT_EQ(text("queue:schema_at(0):fields()[2].name"), "rank");
    // schema_at counts from 0, while the table from fields() counts from 1, so rank is entry 2.
    EXPECT_EQ(number("queue:schema_at(0):fields()[2].offset"), 4);
    run("queue:add_schemas({queue:schema_at(0)})");
    EXPECT_EQ(number("queue:schema_count()"), 4);
    EXPECT_EQ(text("queue:schema_at(3).name"), "runs");
    EXPECT_EQ(number("queue:schema_at(3).variant"), 2);
    EXPECT_EQ(number("queue:schema_at(3).size"), 6);
    // Different addresses show that the queue stored a second schema and not another reference to
    // the first.
    EXPECT_NE(queue.schema_at(3), queue.schema_at(0));
    // svc is a bound object too, but of another class, so it is refused by type.
    EXPECT_NE(run_error("queue:add_schemas({svc})").find("RecordSchema"), std::string::npos);
    EXPECT_NE(run_error("queue:add_schemas({{name = 'x', fields = {{name = 'f', offset = 0, type = 5}}}})").find("0 to 4"),
              std::string::npos);
    // Four schemas are held, and ten more would make 14, past the limit of 13. The whole batch is
    // refused: the count below is still 4, with no part of the table added.
    std::string many = "local t = {} for i = 1, 10 do t[i] = {name = 'n' .. i} end queue:add_schemas(t)";
    EXPECT_NE(run_error(many).find("13"), std::string::npos);
    EXPECT_EQ(number("queue:schema_count()"), 4);
}

TEST_F(RecordStoreScript, MemberRowAndSummaryRequests) {
    run(R"(queue:add_schemas({{name = "runs", fields = {{name = "score", offset = 0, type = 2},
                                                       {name = "rank", offset = 4, type = 1}}}}))");
    // The reply holds no member name and has one field, other, that the schema lacks.
    respond(200, R"({"position": 12, "board": "runs_5", "fields": {"score": 300, "rank": -2, "other": 1}})");
    run("m = MemberRowRequest(PeerEndpoint(), nil, nil) m:send('runs', 5)");
    ASSERT_TRUE(truth("finish(m)"));
    // The variant is joined to the board name, so 'runs' and 5 become runs_5.
    EXPECT_EQ(server.requests().back().path, "/api/boards/runs_5/member");
    run("row = m:read_reply(queue, svc)");
    EXPECT_EQ(number("row.position"), 12);
    // This name comes from the service passed to read_reply, not from the reply.
    EXPECT_EQ(text("row.name"), "ann");
    EXPECT_EQ(number("row.first_value"), 300);
    // The negative rank survives being stored in a 2-byte field.
    EXPECT_EQ(number("row.second_value"), -2);
    EXPECT_EQ(number("row.data:field('score')"), 300);
    // Still 6 bytes: the unknown field other adds nothing to the row.
    EXPECT_EQ(number("row.data.size"), 6);

    respond(404, "");
    run("gone = MemberRowRequest(PeerEndpoint(), nil, nil) gone:send('runs', 0)");
    ASSERT_TRUE(truth("finish(gone)"));
    // A refused request reads as nil, not as a script error.
    EXPECT_TRUE(truth("gone:read_reply(queue, svc) == nil"));

    respond(200, R"({"id": 8, "name": "runs_12", "count": 40, "extra": 3})");
    // With nil as the first argument the board is picked by name and variant; the request further
    // down passes 7 and is picked by that number instead.
    run("s = BoardSummaryRequest(PeerEndpoint(), nil, nil) s:send(nil, 'runs', 12)");
    ASSERT_TRUE(truth("finish(s)"));
    EXPECT_EQ(server.requests().back().path, "/api/boards/summary?board=runs_12");
    run("t = s:read_reply()");
    EXPECT_EQ(number("#t"), 4);
    // The variant suffix is taken off, so runs_12 comes back as runs.
    EXPECT_EQ(text("t[2]"), "runs");
    EXPECT_EQ(number("t[3]"), 40);

    respond(500, "");
    run("f = BoardSummaryRequest(PeerEndpoint(), nil, nil) f:send(7, nil, 0)");
    ASSERT_TRUE(truth("finish(f)"));
    EXPECT_EQ(server.requests().back().path, "/api/boards/summary?summary=7&variant=0");
    run("t = f:read_reply()");
    // A failed request still returns a table, so callers must look for -1 in the first entry; it
    // also has three entries where a good reply has four.
    EXPECT_EQ(number("t[1]"), -1);
    EXPECT_EQ(number("#t"), 3);
}

TEST_F(RecordStoreScript, SignInFromScriptAndTheRequestSwitch) {
    // The mode is a global, so it is saved here and put back before the requests below are sent.
    const uint8_t saved = g_transport_mode;
    g_transport_mode = 4;
    EXPECT_EQ(text("PlatformNames.current()"), "taskqueue");
    EXPECT_EQ(text("PlatformNames.taskqueue"), "taskqueue");
    g_transport_mode = 1;
    EXPECT_EQ(text("PlatformNames.current()"), "standard");
    g_transport_mode = saved;

    respond(200, R"({"display_name": "Dee"})");
    run("a = SignInRequest(PeerEndpoint(), nil, nil) a:send('amy', nil, 'tk', nil, nil, 'Shown', 'dev build')");
    ASSERT_TRUE(truth("finish(a)"));
    cJSON* body = last_body();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(body, "user_id"), nullptr);
    // A nil fourth argument leaves option_value out of the body altogether.
    EXPECT_EQ(cJSON_GetObjectItem(body, "option_value"), nullptr);
    int tickets = 0;
    // Counted by walking the list, because a lookup by key finds just the first member and ticket
    // can appear twice.
    for (cJSON* c = body->child; c; c = c->next) tickets += std::string(c->string) == "ticket";
    EXPECT_EQ(tickets, 1);
    cJSON_Delete(body);
    run("reply = SignInReply() assert(a:read_reply(reply))");
    EXPECT_EQ(text("reply.display_name"), "Dee");

    // Built before the switch, sent after it: the body carries the flag.
    run("b = SignInRequest(PeerEndpoint(), nil, nil) RequestSwitch.enable_request_flag()");
    respond(200, "{}");
    run("b:send('amy', nil, 'tk', -5, true, '', nil)");
    ASSERT_TRUE(truth("finish(b)"));
    body = last_body();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(body, "request_flag")));
    EXPECT_EQ(cJSON_GetObjectItem(body, "option_value")->valueint, -5);
    // The fifth argument is now true, and the body has a second member with the same key.
    tickets = 0;
    for (cJSON* c = body->child; c; c = c->next) tickets += std::string(c->string) == "ticket";
    EXPECT_EQ(tickets, 2);
    cJSON_Delete(body);

    respond(200, R"({"primary": {"text": "echo"}})");
    run("t = TextRequest(PeerEndpoint(), nil, nil) t:send('hello') assert(finish(t))");
    // A text reply is read into the same SignInReply class that sign-in uses.
    run("tr = SignInReply() assert(t:read_reply(tr))");
    EXPECT_EQ(text("tr:text()"), "echo");
    EXPECT_EQ(server.requests().back().path, "/api/session/text");
    // This request was never sent; the error is about the argument's type alone.
    EXPECT_NE(run_error("TextRequest(PeerEndpoint(), nil, nil):read_reply(5)").find("SignInReply"), std::string::npos);
}

}  // namespace

namespace {
TEST_F(RecordStoreScript, TableWithAnIteratorMetatable) {
    run(R"(
        local items = {{name = "a"}, {name = "b"}}
        local box = setmetatable({}, {__iterate = function(self)
            return function(_, i) i = i + 1; if items[i] then return i, items[i] end end, nil, 0 end})
        queue:add_schemas(box))");
    EXPECT_TRUE(truth("queue ~= nil"));
    // The iterator would yield two items, but the empty table has no __len, so the length bound is
    // what decides.
    EXPECT_EQ(number("queue:schema_count()"), 0);  // its length is 0: nothing is taken
}
}  // namespace

namespace {
TEST_F(RecordStoreScript, SubmitFromScript) {
    ServiceList list;
    member.set_endpoint(PeerEndpoint::none(), 0, 3);
    list.add_service(&member);
    // Declared after list, to which it holds a pointer, so it is destroyed first.
    AsyncRequestQueue q(nullptr, nullptr, nullptr, &list);
    LuaBinding::push_object(L, &g_async_request_queue_class.descriptor, &q);
    lua_setglobal(L, "q");
    run(R"(q:add_schemas({{name = "runs", fields = {{name = "score", offset = 0, type = 2}}}}))");
    respond(200, "{}");
    run("v = RecordValue(q:schema_at(0)) v:set_field('score', 300) op = q:submit(svc, v, RecordRequester('panel'))");
    // Ticks drive the submission forward while the sleep gives the HTTP thread time; the bound is
    // again at least about 5 seconds.
    for (int i = 0; i < 2500 && q.is_busy(); ++i) {
        q.tick(0.01);
        host::sleep_ms(2);
    }
    EXPECT_EQ(number("op:state()"), kAsyncSucceeded);
    auto r = server.requests().back();
    // The schema sets no variant, so the board name has no suffix.
    EXPECT_EQ(r.path, "/api/boards/runs/records");
    cJSON* body = cJSON_Parse(r.body.c_str());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(body, "fields"), "score")->valueint, 300);
    EXPECT_STREQ(cJSON_GetObjectItem(body, "name")->valuestring, "ann");
    cJSON_Delete(body);
    EXPECT_NE(run_error("q:submit(svc, 4, RecordRequester('panel'))").find("RecordValue"), std::string::npos);
    EXPECT_NE(run_error("q:submit(svc, v, 'panel')").find("RecordRequester"), std::string::npos);
    // Without a requester the submission ends cancelled and nothing is sent.
    const size_t sent = server.requests().size();
    run("none = q:submit(svc, v, nil)");
    for (int i = 0; i < 100 && q.is_busy(); ++i) q.tick(0.01);
    EXPECT_EQ(number("none:state()"), kAsyncCancelled);
    EXPECT_EQ(server.requests().size(), sent);
    // Drops the script's operations and collects them while q, a local of this test, still exists.
    run("op = nil none = nil");
    collect();
}
}  // namespace

namespace {
// Needs no server: these tests only read and write record bytes.
class RecordValueScript : public ScriptFixture {
protected:
    AsyncRequestQueue q{nullptr, nullptr, nullptr, nullptr};
};

TEST_F(RecordValueScript, FieldsReadAndWrittenByWidthAndSign) {
    LuaBinding::push_object(L, &g_async_request_queue_class.descriptor, &q);
    lua_setglobal(L, "q");
    // The fields are packed without padding: widths 1, 2, 4 and 8 at offsets 0, 1, 3 and 7 end at
    // byte 15.
    run(R"(q:add_schemas({{name = "r", fields = {{name = "a", offset = 0, type = 0}, {name = "b", offset = 1, type = 1},
                                                  {name = "c", offset = 3, type = 2}, {name = "d", offset = 7, type = 3}}}}))");
    run("v = RecordValue(q:schema_at(0)) v:set_field('a', 255) v:set_field('b', -2) v:set_field('c', 0x12345678)"
          " v:set_field('d', -1)");
    EXPECT_EQ(number("v.size"), 15);
    // Each field is stored low byte first: -2 becomes fe ff, and 0x12345678 becomes 78 56 34 12.
    const std::string expected("\xff\xfe\xff\x78\x56\x34\x12\xff\xff\xff\xff\xff\xff\xff\xff", 15);
    EXPECT_EQ(text("v.data"), expected);
    EXPECT_EQ(number("v:field('a')"), -1);  // narrower fields read back signed
    EXPECT_EQ(number("v:field('b')"), -2);
    EXPECT_EQ(number("v:field('c')"), 0x12345678);
    EXPECT_EQ(text("v.schema.name"), "r");
    // Given bytes are kept as they are; a field past their end is an argument error.
    run("w = RecordValue(q:schema_at(0), string.char(7, 1, 0))");
    // Bytes 1 and 0 at offset 1 read as 1, low byte first. Field c would need bytes 3 to 6, but
    // only three were given.
    EXPECT_EQ(number("w:field('b')"), 1);
    EXPECT_NE(run_error("w:field('c')").find("too short"), std::string::npos);
    EXPECT_NE(run_error("w:field('e')").find("no field"), std::string::npos);
    EXPECT_NE(run_error("RecordValue(q)").find("RecordSchema"), std::string::npos);
    EXPECT_EQ(text("RecordRequester('panel').name"), "panel");
}

TEST_F(RecordStoreScript, BoardFieldsRequestSendsAnIndentedBody) {
    BoardFieldsRequest r(WebConnection{1, 0xc0000, 0});
    LuaBinding::push_object(L, &g_board_fields_request_class.descriptor, &r);
    lua_setglobal(L, "fields");
    respond(200, R"({"data": {"id": 31}})");
    run("fields:send('runs', 'b', 'c', 'd', 4)");
    ASSERT_TRUE(truth("finish(fields)"));
    // The number is taken from id inside the reply's data object.
    EXPECT_EQ(number("fields:read_number()"), 31);
    auto q = server.requests().back();
    EXPECT_EQ(q.path, "/api/board");
    EXPECT_NE(q.body.find('\n'), std::string::npos);  // printed with indentation
    cJSON* body = cJSON_Parse(q.body.c_str());
    ASSERT_NE(body, nullptr);
    // The path is fixed here, so the board name and its variant travel in the body.
    EXPECT_STREQ(cJSON_GetObjectItem(body, "board")->valuestring, "runs_4");
    EXPECT_STREQ(cJSON_GetObjectItem(body, "field_d")->valuestring, "d");
    cJSON_Delete(body);
    // The last argument has no default; leaving it out is a script error.
    EXPECT_NE(run_error("fields:send('runs', 'b', 'c', 'd')").find("number"), std::string::npos);
    respond(500, "");
    // The same request object is sent again after its first reply was read. A server error then
    // reads as -1, not as the earlier 31.
    run("fields:send('runs', 'b', 'c', 'd', 0)");
    ASSERT_TRUE(truth("finish(fields)"));
    EXPECT_EQ(number("fields:read_number()"), -1);
}
}  // namespace
