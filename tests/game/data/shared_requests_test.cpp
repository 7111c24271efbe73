// Match-sharing requests against the canned web layer: exact paths, query parameters and bodies.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/data/sharing/shared_requests.h"
#include "online/web/fake_web_request.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;
const WebConnection kConnection{77, 0xC0000, 5};

// Submits one request after another without any replies, then compares what the fake recorded.
// Entries in web.sent follow the order of the calls, so the table and the fixed indexes further
// down depend on that order.
TEST(SharedMatchRequests, IdPathsKindsAndBodies) {
    FakeWebRequestLayer web;
    SharedMatchFlagRequest flag(kConnection);
    flag.submit_flag(12, true);
    SharedMatchRemoveRequest remove(kConnection);
    remove.submit_remove(12);
    SharedMatchActionRequest action(kConnection);
    action.submit_action(3);
    SharedMatchValueRequest value(kConnection);
    value.submit_value(4, 2.5);
    // One class serves both actions; only the path given to the constructor tells "like" from
    // "report".
    SharedMatchTypedRequest a(kConnection, shared_paths::kTypedAId), b(kConnection, shared_paths::kTypedBId);
    a.submit_typed(5);
    b.submit_typed(6);
    SharedMatchQueryRequest fetch(kConnection), info(kConnection), all(kConnection);
    fetch.fetch_match(8);
    info.fetch_info(9);
    all.fetch_all();
    SharedMatchDataRequest data(kConnection);
    data.send_data();

    struct Expect {
        WebSubmitKind kind;
        const char* path;
    };
    // One row per submission above, in the same order. A request added in the middle also shifts
    // the indexes 0, 1, 3, 4 and 6 used below.
    const Expect expected[] = {{WebSubmitKind::kAlternate, "matches/12/info"}, {WebSubmitKind::kAlternate, "matches/12"},
                               {WebSubmitKind::kPlain, "matches/3/play"},      {WebSubmitKind::kTyped, "matches/4/rating"},
                               {WebSubmitKind::kTyped, "matches/5/like"},      {WebSubmitKind::kTyped, "matches/6/report"},
                               {WebSubmitKind::kQuery, "matches/8"},           {WebSubmitKind::kQuery, "matches/9/info"},
                               {WebSubmitKind::kQuery, "matches/all"},         {WebSubmitKind::kAlternate, "data"}};
    // Has to stop the test on a mismatch, since the loop uses the number of sent requests to index
    // the table.
    ASSERT_EQ(web.sent.size(), std::size(expected));
    for (size_t i = 0; i < web.sent.size(); ++i) {
        EXPECT_EQ(web.sent[i].kind, expected[i].kind) << i;
        EXPECT_EQ(web.sent[i].path, expected[i].path) << i;
        EXPECT_EQ(web.sent[i].connection.service, 77u);
        EXPECT_EQ(web.sent[i].connection.option_a, 0xC0000);
    }
    EXPECT_EQ(web.sent[4].body_kind, "application/json");

    cJSON* body = cJSON_Parse(web.sent[0].text.c_str());
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->child, nullptr);
    EXPECT_STREQ(body->child->string, "hidden");
    EXPECT_TRUE(cJSON_IsTrue(body->child));
    // No second member: the body holds "hidden" and nothing else.
    EXPECT_EQ(body->child->next, nullptr);
    cJSON_Delete(body);
    body = cJSON_Parse(web.sent[3].text.c_str());
    ASSERT_TRUE(cJSON_IsNumber(cJSON_GetObjectItem(body, "rating")));
    // 2.5 has an exact binary form, so the comparison also shows that the fraction was not cut
    // off.
    EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(body, "rating")->valuedouble, 2.5);
    cJSON_Delete(body);
    // The remove and fetch submissions carry no body or query text at all.
    EXPECT_EQ(web.sent[1].text, "");
    EXPECT_EQ(web.sent[6].text, "");
}

// Shows which parameters go out for each mix of arguments, and in which order.
TEST(SharedMatchRequests, ListQueries) {
    FakeWebRequestLayer web;
    SharedMatchQueryRequest r(kConnection);
    // Zero ids are dropped. Once an id remains, the query names the ids with "full" and carries no
    // paging.
    ASSERT_TRUE(r.fetch_list({5, 0, 7}, {}, {}, {}));
    EXPECT_EQ(web.sent.back().path, "browse");
    EXPECT_EQ(web.sent.back().params(), (Params{{"ids", "5,7"}, {"full", "1"}}));
    // With neither ids nor paging the defaults apply: offset 0 and count 25.
    ASSERT_TRUE(r.fetch_list({}, {}, {}, {}));
    EXPECT_EQ(web.sent.back().params(), (Params{{"offset", "0"}, {"count", "25"}}));
    // A list holding only 0 counts as empty, so the paging arguments and the filter are used.
    ASSERT_TRUE(r.fetch_list({0}, 10, 5, uint8_t{2}));
    EXPECT_EQ(web.sent.back().params(), (Params{{"offset", "10"}, {"count", "5"}, {"filter", "2"}}));
    const size_t before = web.sent.size();
    EXPECT_FALSE(r.fetch_list({}, 10, {}, {}));  // offset without count sends nothing
    // The reverse case, count without offset, is refused as well.
    EXPECT_FALSE(r.fetch_ids({}, {}, 3));
    EXPECT_EQ(web.sent.size(), before);

    ASSERT_TRUE(r.fetch_ids({}, {}, {}));
    EXPECT_EQ(web.sent.back().path, "matches");
    EXPECT_EQ(web.sent.back().params(), (Params{{"offset", "0"}, {"count", "25"}}));
    // Only 0 is dropped; the negative id stays. Unlike fetch_list, ids and paging go out together
    // here.
    ASSERT_TRUE(r.fetch_ids({9, 0, -4}, 50, 10));
    EXPECT_EQ(web.sent.back().params(), (Params{{"id_list", "9,-4"}, {"offset", "50"}, {"count", "10"}}));

    // The ranking query has a default offset but no default count.
    r.send_rows({}, {}, {}, {});
    EXPECT_EQ(web.sent.back().path, "rankings");
    EXPECT_EQ(web.sent.back().params(), (Params{{"offset", "0"}}));
    // The space in the name is percent-encoded as %20.
    r.send_rows(20, 10, 3, std::string("weekly top"));
    EXPECT_EQ(web.sent.back().params(),
              (Params{{"offset", "20"}, {"count", "10"}, {"period", "3"}, {"names", "weekly%20top"}}));

    ASSERT_TRUE(r.fetch_named(7, {"alpha", "beta"}));
    EXPECT_EQ(web.sent.back().path, "matches/named");
    EXPECT_EQ(web.sent.back().params(), (Params{{"browse", "7"}, {"names", "alpha,beta"}}));
    // Without a value the parameter is left out entirely, while -2 below is sent as given.
    r.fetch_for(std::nullopt);
    EXPECT_EQ(web.sent.back().path, "matches/for");
    EXPECT_EQ(web.sent.back().text, "");
    r.fetch_for(-2);
    EXPECT_EQ(web.sent.back().params(), (Params{{"browse", "-2"}}));
}

TEST(SharedMatchRequests, OverlongListsFailInsteadOfBeingCut) {
    FakeWebRequestLayer web;
    // 37 seven-character names joined: 37 * 8 - 1 = 295 characters, beyond the 260 of one text.
    std::vector<std::string> names(37, "abcdefg");
    SharedMatchQueryRequest named(kConnection);
    EXPECT_FALSE(named.fetch_named(1, names));
    EXPECT_EQ(named.state(), kWebStateFailed);
    // 60 ids of seven digits with separators need 60 * 8 - 1 = 479 characters, again beyond the
    // limit.
    std::vector<int32_t> ids(60, 1234567);
    SharedMatchQueryRequest list(kConnection);
    EXPECT_FALSE(list.fetch_list(ids, {}, {}, {}));
    EXPECT_EQ(list.state(), kWebStateFailed);
    EXPECT_TRUE(web.sent.empty());
    // Exactly 260 characters still go out whole.
    std::vector<std::string> fit(26, "abcdefghi");  // 26 * 10 - 1 = 259
    // An empty name adds only its separator, which takes the text from 259 to exactly 260
    // characters.
    fit.push_back("");
    // The same request object failed above, so this also shows that a failed request can be used
    // again.
    ASSERT_TRUE(named.fetch_named(1, fit));
    // Index 1 is "names"; "browse" comes first.
    EXPECT_EQ(web.sent.back().params()[1].second.size(), 260u);
}

TEST(SharedMatchRequests, UploadAndItsReply) {
    FakeWebRequestLayer web;
    web.queue_reply(R"({"id": 321})");
    SharedMatchPtr m = make_shared_match();
    SharedMatchUploadRequest up(kConnection);
    // -1 stands for no id, so a caller can ask at any time.
    EXPECT_EQ(up.uploaded_id(), -1);  // before a reply
    SharedMatchUpload u;
    u.title = "title";
    u.match = m.get();
    up.upload(u);
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(web.sent[0].kind, WebSubmitKind::kPlain);
    EXPECT_EQ(web.sent[0].path, "matches");
    // One update is enough to take in the queued reply, and the id can be read from then on.
    EXPECT_TRUE(up.update(0.0f));
    EXPECT_EQ(up.state(), kWebStateDone);
    EXPECT_EQ(up.uploaded_id(), 321);
}

TEST(SharedMatchRequests, RepliesBeyondTheLimitFail) {
    FakeWebRequestLayer web;
    // One byte more than the limit, the smallest reply that has to be refused.
    web.queue_reply(std::string(kWebReplyLimit + 1, ' '));
    SharedMatchUploadRequest up(kConnection);
    up.upload({});
    EXPECT_TRUE(up.update(0.0f));
    EXPECT_EQ(up.state(), kWebStateFailed);
    // Nothing of the oversized reply is kept, not even its beginning.
    EXPECT_STREQ(up.reply_text(), "");
}

TEST(SharedMatchRequests, FormUpload) {
    FakeWebRequestLayer web;
    // Contains a zero and a byte above 127, so a copy that treats the content as text would be cut
    // short or altered.
    const uint8_t bytes[] = {1, 2, 0, 255};
    SharedMatchDataUploadRequest r(kConnection);
    ASSERT_TRUE(r.send_form(bytes, 4, "match.bin"));
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(web.sent[0].kind, WebSubmitKind::kStream);
    EXPECT_EQ(web.sent[0].path, "data");
    // Built from iterators, which keeps the zero byte inside the form.
    const std::string form(web.sent[0].stream.begin(), web.sent[0].stream.end());
    // The part opens with the boundary line and ends with the same line plus two dashes. The
    // content is given with an explicit length of 4, because a string built from the bare literal
    // would stop at its zero byte.
    const std::string expected = std::string("------match-share-boundary\r\n") +
                                 "Content-Disposition: form-data; name=\"file\"; filename=\"match.bin\"\r\n"
                                 "Content-Type: application/octet-stream\r\nContent-Length: 4\r\n\r\n" +
                                 std::string("\x01\x02\x00\xff", 4) + "\r\n------match-share-boundary--\r\n";
    EXPECT_EQ(form, expected);
    // A file name that would push the header past the margin: nothing is submitted.
    SharedMatchDataUploadRequest long_name(kConnection);
    EXPECT_FALSE(long_name.send_form(bytes, 4, std::string(400, 'n').c_str()));
    EXPECT_EQ(long_name.state(), kWebStateFailed);
    // The count stays at 1 from the first form, so the refused one never reached the web layer.
    EXPECT_EQ(web.sent.size(), 1u);
}

}  // namespace
