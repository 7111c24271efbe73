// Browse reply resolution and ranked rows over the canned web layer.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/sharing/browse_request.h"
#include "game/data/sharing/ranked_rows.h"
#include "online/web/fake_web_request.h"
#include "script/binding/fatal_error.h"

namespace {

const WebConnection kConnection{1, 0xC0000, 0};

std::string item_text(const cJSON* tree, int index, const char* key) {
    const cJSON* e = cJSON_GetArrayItem(tree, index);
    const cJSON* item = cJSON_GetObjectItem(e, key);
    return cJSON_IsString(item) ? item->valuestring : "<none>";
}

// Three elements carry "data", so the order is A, C, B. The label of the third element starts only
// after all the data texts, and the element with just a title starts nothing.
TEST(SharedMatchBrowse, ResolvesFirstThenLastThenSecondToLast) {
    FakeWebRequestLayer web;
    web.queue_reply(R"([{"data":"A"},{"data":"B"},{"data":"C","label":"L"},{"title":"plain"}])");
    // Each text gets a successful answer with a distinct replacement, so a result written to the
    // wrong element would be seen.
    for (const char* t : {"A", "B", "C", "L"}) web.set_node_answer(t, {true, std::string("text of ") + t, 1});
    SharedMatchBrowseRequest r(kConnection);
    r.fetch();
    EXPECT_EQ(web.sent.at(0).path, "browse");
    EXPECT_EQ(web.sent.at(0).kind, WebSubmitKind::kQuery);
    int updates = 0;
    // Until update says done, the request reads running: the reply is in, its items are not.
    while (!r.update(0.0f)) {
        // The bound turns a resolution that never finishes into a failed test instead of a hang.
        ASSERT_LT(++updates, 50);
        ASSERT_EQ(r.state(), kWebStateRunning);
    }
    EXPECT_EQ(r.state(), kWebStateDone);
    // Copied as pairs of text and key in the order the operations started.
    std::vector<std::pair<std::string, std::string>> order(web.node_starts.begin(), web.node_starts.end());
    using Starts = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(order, (Starts{{"A", "data"}, {"C", "data"}, {"B", "data"}, {"L", "label"}}));
    const cJSON* tree = r.take_result();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(item_text(tree, 0, "data"), "text of A");
    EXPECT_EQ(item_text(tree, 1, "data"), "text of B");
    EXPECT_EQ(item_text(tree, 2, "data"), "text of C");
    EXPECT_EQ(item_text(tree, 2, "label"), "text of L");
    EXPECT_EQ(item_text(tree, 3, "title"), "plain");
    EXPECT_EQ(r.take_result(), nullptr);  // a second result is empty
}

// The first failure stops the chain: B is never started, and the request ends as failed although
// its reply arrived and parsed.
TEST(SharedMatchBrowse, FailedOperationEndsTheResolution) {
    FakeWebRequestLayer web;
    web.queue_reply(R"([{"data":"A"},{"data":"B"}])");
    web.set_node_answer("A", {false, "", 0});
    SharedMatchBrowseRequest r(kConnection);
    r.fetch();
    int updates = 0;
    while (!r.update(0.0f)) ASSERT_LT(++updates, 50);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.state(), kWebStateFailed);
    EXPECT_EQ(web.node_starts.size(), 1u);
    // The tree can still be taken after a failure, and items not reached keep the text they had in
    // the reply.
    EXPECT_EQ(item_text(r.take_result(), 1, "data"), "B");  // left unresolved

    // Nothing to resolve: done with the first update after the reply; an unparsable reply gives no tree.
    web.queue_reply("not json");
    SharedMatchBrowseRequest bad(kConnection);
    bad.fetch();
    EXPECT_TRUE(bad.update(0.0f));
    EXPECT_EQ(bad.take_result(), nullptr);
}

// Puts an unrelated schema in front, so the reader has to find "RankedRow" by name rather than
// take the first one.
RowSchemaCollection schemas(std::vector<RowSchemaField> fields) {
    RowSchemaCollection c;
    c.schemas.push_back({"other", {{"value_1", 0, 0}}});
    c.schemas.push_back({"RankedRow", std::move(fields)});
    return c;
}

// The schema decides where and how wide each value is stored, whatever the reply contains. A reply
// value without a schema field is dropped, and value_4 takes its number from "plays".
TEST(RankedRows, ReadInReplyOrderWithSchemaWidths) {
    FakeWebRequestLayer web;
    web.queue_reply(R"({"rows":[
        {"user_name":"ann","user_id":"-5","rank":1,"value_1":300,"value_2":70000,"value_3":9,"plays":5000000000},
        {"user_name":"bob","user_id":"12","rank":2,"value_1":-1,"value_2":1,"value_3":9,"plays":-7}]})");
    SharedMatchQueryRequest r(kConnection);
    r.send_rows({}, {}, {}, {});
    ASSERT_TRUE(r.update(0.0f));
    // value_1 a byte, value_2 16 bits, no value_3, value_4 64 bits at offset 8.
    const RowSchemaCollection c = schemas({{"value_1", 0, 0}, {"value_2", 2, 1}, {"value_4", 8, 3}});
    const std::vector<RowRecord> rows = read_ranked_rows(r, c);
    ASSERT_EQ(rows.size(), 2u);
    // The last field starts at offset 8 and is 8 bytes wide, which gives 16 bytes in all.
    EXPECT_EQ(rows[0].values.size(), 16u);
    EXPECT_EQ(rows[0].user_id.id, ~uint64_t{4});  // -5 sign-extended: every bit but bit 2
    EXPECT_EQ(rows[0].user_id.kind, 1);
    const std::vector<RankedRow> v = ranked_rows_of(rows);
    EXPECT_STREQ(v[0].user_name->c_str(), "ann");
    EXPECT_STREQ(v[1].user_name->c_str(), "bob");
    EXPECT_EQ(v[0].rank, 1);
    // 300 is 0x12C, and a one-byte field keeps 0x2C, which is 44.
    EXPECT_EQ(v[0].value_1, 300 & 0xFF);
    EXPECT_EQ(v[0].value_2, 4464);  // 70000's low 16 bits
    EXPECT_EQ(v[0].value_3, 0);
    // 5,000,000,000 does not fit in 32 bits, so this fails if the number is narrowed anywhere on
    // its way.
    EXPECT_EQ(v[0].value_4, 5000000000);
    // -1 stored in one byte reads back without a sign, as 255.
    EXPECT_EQ(v[1].value_1, 255);
    EXPECT_EQ(v[1].value_4, -7);
    EXPECT_EQ(v[1].user_id.id, 12u);
    // The converted rows hold names that have to be released, which happens only after the last
    // string comparison.
    for (const RankedRow& row : v) name_release(row.user_name);
}

TEST(RankedRows, EmptyWithoutAReplyAndFatalOnAnUnknownKind) {
    FakeWebRequestLayer web;
    SharedMatchQueryRequest pending(kConnection);
    // Nothing was sent on this request, so there is no reply, and the result is an empty list
    // rather than an error.
    EXPECT_TRUE(read_ranked_rows(pending, schemas({})).empty());
    web.queue_reply(R"({"rows":[{"user_name":"x","value_1":1}]})");
    SharedMatchQueryRequest r(kConnection);
    r.send_rows({}, {}, {}, {});
    r.update(0.0f);
    // A schema without fields still produces one record per row; only its value block is empty.
    const std::vector<RowRecord> rows = read_ranked_rows(r, schemas({}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].values.empty());
    // No width belongs to kind 9, and the reader ends the process instead of skipping the field.
    // The death test runs the call in a child process, so the test program itself goes on.
    EXPECT_DEATH(read_ranked_rows(r, schemas({{"value_1", 0, 9}})), "");
}

}  // namespace
