// The match-sharing script classes: values, members, derived request classes over the fake.
#include <gtest/gtest.h>

#include <string>

#include "game/data/sharing/shared_match.h"
#include "online/web/fake_web_request.h"
#include "tests/support/script_fixture.h"

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class SharingScript : public ScriptFixture {};

TEST_F(SharingScript, SharedValuesAndTheirMembers) {
    run("m = SharedMatch()");
    // Enum values are compared through their script text, so the test does not depend on the
    // numbers behind them.
    EXPECT_EQ(text("m.kind"), text("SharedMatchKind.Local"));
    run("m.kind = SharedMatchKind.Remote");
    EXPECT_EQ(text("m.kind"), text("SharedMatchKind.Remote"));
    EXPECT_TRUE(truth("m.record ~= nil"));
    run("i = SharedMatchInfo()");
    EXPECT_EQ(text("i.title"), "");
    run("i.title = 'Cup' i.plays = 12 i.mode = SharedMatchMode.Test");
    EXPECT_EQ(text("i.title"), "Cup");
    EXPECT_EQ(number("i.plays"), 12);
    EXPECT_EQ(text("i.mode"), text("SharedMatchMode.Test"));
    // The time is assigned and then read back through the member; a new CalendarTime starts with
    // year 0.
    run("i.time_a = CalendarTime() t = i.time_a");
    EXPECT_EQ(number("t.year"), 0);
    // Rows are only received, never made by scripts.
    EXPECT_NE(run_error("r = RankedRow()"), "");
}

TEST_F(SharingScript, DerivedRequestsShareTheBaseAndSend) {
    FakeWebRequestLayer web;
    run("r = SharedMatchListRequest(5, 0, 0)");
    // Both methods are looked up on the derived request, so this fails if the base class is not
    // linked to it.
    EXPECT_TRUE(truth("type(r.update) == 'function' and type(r.state) == 'function'"));
    run("r:fetch({5, 0, 7})");
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(web.sent[0].text, "ids=5,7&full=1");
    EXPECT_EQ(web.sent[0].connection.service, 5u);
    run("r:fetch({}, 10)");  // offset without count: nothing sent, no error
    EXPECT_EQ(web.sent.size(), 1u);
    // A wrong argument type raises a script error that names the expected type, in contrast to the
    // quiet refusal above.
    EXPECT_NE(run_error("r:fetch('x')").find("table"), std::string::npos);

    web.queue_reply(R"({"items":[{"id":3,"flag":true,"none":null}],"total":1})");
    run("a = SharedMatchListAllRequest(1, 0, 0) a:fetch_all() a:update(0) t = a:result()");
    // The JSON reply arrives as Lua tables: array elements count from 1, and a JSON null reads as
    // nil.
    EXPECT_EQ(number("t.total"), 1);
    EXPECT_EQ(number("t.items[1].id"), 3);
    EXPECT_TRUE(truth("t.items[1].flag == true and t.items[1].none == nil"));
    run("b = SharedMatchIdsRequest(1, 0, 0) e = b:result()");
    EXPECT_TRUE(truth("next(e) == nil"));  // no reply yet: an empty table

    run("d = SharedMatchDataRequest(1, 0, 0) d:send()");
    // The script passed 0 for both arguments after the service, yet option_a goes out as 0x20000,
    // so this request class sets it itself.
    EXPECT_EQ(web.sent.back().connection.option_a, 0x20000);
    EXPECT_EQ(web.sent.back().path, "data");
}

TEST_F(SharingScript, UploadFetchInfoAndRows) {
    FakeWebRequestLayer web;
    // The two nil arguments are the times and false is the flag, so the body says "private" and
    // has no "created".
    run("m = SharedMatch() u = SharedMatchUploadRequest(1, 0, 0)"
        " u:upload('T', 'S', nil, nil, false, SharedMatchMode.Limited, 'L', 4, m)");
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_NE(web.sent[0].text.find("\"private\""), std::string::npos);
    EXPECT_EQ(web.sent[0].text.find("created"), std::string::npos);

    SharedMatchPtr src = make_shared_match();
    std::strcpy(src->record.name, "from the service");
    web.queue_reply(R"({"data":{"data":")" + encode_match_text(src->record) + "\"}}");
    run("f = SharedMatchFetchRequest(1, 0, 0) f:fetch_match(9) f:update(0) got = f:result()");
    EXPECT_EQ(web.sent.back().path, "matches/9");
    // The reply holds only the record, without a kind after it, so the kind reads Local.
    EXPECT_TRUE(truth("got.record ~= nil and got.kind == SharedMatchKind.Local"));

    web.queue_reply(R"({"data":{"title":"Final","code":2}})");
    run("q = SharedMatchInfoRequest(1, 0, 0) q:fetch_info(4) q:update(0) pair = q:info_result()");
    // info_result returns a table whose second element is the info.
    EXPECT_EQ(text("pair[2].title"), "Final");

    web.queue_reply(R"({"rows":[{"user_name":"ann","user_id":"-5","rank":3,"value_1":7,"plays":9}]})");
    // The script describes its row schemas as a table keyed by schema name, with one entry of
    // name, offset and kind per field.
    run("w = SharedMatchRowsRequest(1, 0, 0) w:send() w:update(0)"
        " rows = w:result({RankedRow = {{name = 'value_1', offset = 0, kind = 2},"
        "                                {name = 'value_4', offset = 8, kind = 4}}})");
    EXPECT_EQ(web.sent.back().text, "offset=0");
    EXPECT_EQ(text("rows[1].user_name"), "ann");
    EXPECT_EQ(number("rows[1].rank"), 3);
    // "-5" sign-extends into all 64 bits of the id.
    EXPECT_EQ(text("rows[1].user_id:to_string()"), "18446744073709551611");
    // Ids compare by value: this one is built separately from the decimal text of 2^64 - 5.
    EXPECT_TRUE(truth("rows[1].user_id == OnlineUserId('18446744073709551611')"));
    EXPECT_EQ(number("rows[1].value_1"), 7);
    // Received rows are read-only for scripts, and assigning a member raises an error.
    EXPECT_NE(run_error("rows[1].rank = 1"), "");
}

TEST_F(SharingScript, ImportRecordAndTheRecordMember) {
    SharedMatchPtr src = make_shared_match();
    src->record.side1.team_id = 17;
    src->record.slot = 4;
    // Handed over as a Lua global, which avoids pasting 42,200 characters into the script source.
    // The text has no zero bytes, so lua_pushstring takes all of it.
    lua_pushstring(L, encode_match_text(src->record).c_str());
    lua_setglobal(L, "encoded");
    // The target record is optional: the second call leaves it out and still has to run without an
    // error.
    run("a = SharedMatch() b = SharedMatch() l = SharedMatchListRequest(1, 0, 0)"
        " l:import_record(encoded, a.record) l:import_record(encoded)");
    EXPECT_EQ(number("a.record.team1"), 17);
    EXPECT_EQ(number("a.record.slot"), 4);
    run("l:import_record(string.sub(encoded, 1, 42195), b.record)");  // too short: untouched
    // -1 is the slot of a new record, so the refused import changed nothing.
    EXPECT_EQ(number("b.record.slot"), -1);
    run("b.record = a.record");  // assigned through the record class
    EXPECT_EQ(number("b.record.team1"), 17);
    // A value of another type is refused with an error.
    EXPECT_NE(run_error("b.record = 5"), "");
}

}  // namespace
