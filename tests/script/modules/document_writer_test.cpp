// Document pairs formatted in one text, and the four-name request sent from scripts.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>

#include "online/web/fake_web_request.h"
#include "script/modules/document_writer.h"
#include "tests/support/script_fixture.h"

namespace {

std::string member(const cJSON* doc, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(doc, name);
    return cJSON_IsString(item) ? item->valuestring : "<none>";
}

TEST(DocumentWriter, SplitsTheFormattedTextAtItsFirstColon) {
    cJSON* doc = cJSON_CreateObject();
    DocumentWriter w{doc};
    EXPECT_TRUE(w.add_pair("%s:%d", "score", 17));
    EXPECT_TRUE(w.add_pair("time:%02d:%02d", 9, 5)) << "later colons belong to the value";
    // A colon at the very end gives an empty value. It is stored as an empty string, which
    // member() tells apart from an absent name.
    EXPECT_TRUE(w.add_pair("empty:"));
    EXPECT_TRUE(w.add_pair("score:%d", 18)) << "a second pair of one name replaces the first";
    EXPECT_FALSE(w.add_pair("no separator"));
    EXPECT_FALSE(w.add_pair(":nameless"));
    EXPECT_EQ(member(doc, "score"), "18");
    EXPECT_EQ(member(doc, "time"), "09:05");
    EXPECT_EQ(member(doc, "empty"), "");
    // Three members remain: score, time and empty. The repeated score added no second entry, and
    // the two refused texts left nothing behind.
    EXPECT_EQ(cJSON_GetArraySize(doc), 3);
    EXPECT_EQ(w.node_ref().node(), doc);
    // The document is deleted while w is still in scope, so the writer must not free or touch the
    // node when it is destroyed.
    cJSON_Delete(doc);
    EXPECT_FALSE(DocumentWriter{nullptr}.add_pair("a:b"));
}

TEST(DocumentWriter, KeepsAtMost260BytesWithoutCuttingACharacter) {
    cJSON* doc = cJSON_CreateObject();
    DocumentWriter w{doc};
    // "kk:" then two-byte characters: 3 + 2 x 128 = 259 bytes fit; the 129th character would
    // end at byte 261, so it is dropped whole rather than cut after its first byte.
    std::string value;
    // 130 characters make 260 bytes, 263 with the "kk:" prefix, which is over the limit.
    for (int i = 0; i < 130; ++i) value += "\xC3\xA9";
    ASSERT_TRUE(w.add_pair("kk:%s", value.c_str()));
    const std::string stored = member(doc, "kk");
    EXPECT_EQ(stored.size(), 256u);
    EXPECT_EQ(stored, value.substr(0, 256));
    cJSON_Delete(doc);
}

class FourNamesTest : public ScriptFixture {};

TEST_F(FourNamesTest, PostsTheNamesAndTheNumberAndMarksTheRequestPending) {
    FakeWebRequestLayer web;
    run("r = IdListRequest(PeerEndpoint(), nil, nil) PlatformRequests.send_four_names(r, 'Ann', 'Bo', 'Cy', 'Dee', -42)");
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(web.sent[0].path, "session/names");
    cJSON* doc = cJSON_Parse(web.sent[0].text.c_str());
    ASSERT_NE(doc, nullptr) << web.sent[0].text;
    EXPECT_EQ(member(doc, "name_1"), "Ann");
    EXPECT_EQ(member(doc, "name_4"), "Dee");
    EXPECT_EQ(member(doc, "number"), "-42");
    cJSON_Delete(doc);
    EXPECT_TRUE(truth("r:pending()"));
    EXPECT_TRUE(truth("r:update(0)"));
    EXPECT_EQ(number("r:state()"), kWebStateDone);

    EXPECT_NE(run_error("PlatformRequests.send_four_names(r, 'a', 'b', 'c', 'd', 'x')").find("number"),
              std::string::npos);
    EXPECT_NE(run_error("PlatformRequests.send_four_names(PeerEndpoint(), 'a', 'b', 'c', 'd', 1)")
                  .find("WebRequest expected, got PeerEndpoint"),
              std::string::npos);
    EXPECT_EQ(web.sent.size(), 1u) << "a wrong argument sends nothing";
    // web is a local of this test, so the request is dropped and collected while the layer still
    // exists.
    run("r = nil");
    collect();
}

}  // namespace
