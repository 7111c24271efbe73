// The web-service records: what they write for empty and unset members, what they read from
// absent, null and mistyped members, and that documents round-trip.
#include "online/web/web_messages.h"

#include <gtest/gtest.h>

namespace {

// Writes and reads the web-service records as JSON values and checks how they treat empty, missing
// and mistyped members. The tests fill a record, write it, and read the document into another one,
// or parse a hand-written document and look at the members. Reading replaces what a record held
// before, so several tests plant stale values first to show that they do not survive.
Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
    return v;
}

TEST(WebMessagesTest, EmptyTextsAndListsWriteNullAndReadBack) {
    WebJobFallbackRequest r;
    // Setting this flag is what makes the block appear as an object; without it options would be
    // null.
    r.options_set = true;  // an option block with empty lists and no flags
    Json::Value doc = r.write();
    for (const char* key : {"extra_text", "formatted_name", "text_3", "caller_text", "text_6", "service_text", "text_9",
                            "choice"})
        EXPECT_TRUE(doc[key].isNull()) << key;
    ASSERT_TRUE(doc["options"].isObject());
    for (const char* key : {"name_list_1", "name_list_2", "name_list_3", "name_list_4", "flags"})
        EXPECT_TRUE(doc["options"][key].isNull()) << key;
    // A plain flag has no unset form, so it is written as false where an empty text or list is
    // written as null.
    EXPECT_EQ(doc["options"]["option_01"], Json::Value(false));

    WebJobFallbackRequest back;
    // The stale text and list must be emptied by the null members, not left as they were.
    back.extra_text = "stale";
    back.options.name_list_1 = {"stale"};
    back.read(doc);
    EXPECT_EQ(back.extra_text, "");
    EXPECT_TRUE(back.options_set);
    EXPECT_TRUE(back.options.name_list_1.empty());
    EXPECT_FALSE(back.options.flags_set);
    EXPECT_FALSE(back.choice_set);
}

TEST(WebMessagesTest, TextListForms) {
    // A null element keeps its place as an empty text, and scalars are turned into text, so 12
    // gives "12". A member that is itself a text or number gives an empty list.
    struct Case {
        const char* doc;
        std::vector<std::string> want;
    } cases[] = {
        {R"({"name_list_1": [null]})", {""}},
        {R"({"name_list_1": ["a", null, "c"]})", {"a", "", "c"}},
        {R"({"name_list_1": "text"})", {}},
        {R"({"name_list_1": 5})", {}},
        {R"({"name_list_1": {"b": "two", "a": "one"}})", {"one", "two"}},  // the library's member order
        {R"({"name_list_1": [12, true, {"x": 1}]})", {"12", "true", ""}},  // an object is no text
        {R"({})", {}},
    };
    for (const Case& c : cases) {
        WebOptionBlock b;
        b.name_list_1 = {"stale"};
        b.read(parse(c.doc));
        EXPECT_EQ(b.name_list_1, c.want) << c.doc;
    }
    WebOptionBlock one;
    // A list holding one empty text is not an empty list: it is written as [null], which reads
    // back as one empty text.
    one.name_list_1 = {""};
    Json::Value doc = one.write();
    ASSERT_TRUE(doc["name_list_1"].isArray());
    ASSERT_EQ(doc["name_list_1"].size(), 1u);
    EXPECT_TRUE(doc["name_list_1"][0].isNull());
}

TEST(WebMessagesTest, OptionalMembers) {
    // An absent member and an explicit null both have to clear the flag set just before the read.
    for (const char* text : {R"({"formatted_name": "x"})", R"({"options": null})"}) {
        WebJobRequest r;
        r.options_set = true;
        r.read(parse(text));
        EXPECT_FALSE(r.options_set) << text;
    }
    // An optional boolean has three forms: set and false writes false, while unset writes null
    // whatever the value beside it is.
    WebJobFallbackRequest f;
    f.choice_set = true;
    f.choice = false;
    EXPECT_EQ(f.write()["choice"], Json::Value(false));
    f.choice_set = false;
    EXPECT_TRUE(f.write()["choice"].isNull());

    WebAdvertiseRequest a;
    a.limit = 9;
    a.read(parse("{}"));
    EXPECT_EQ(a.limit, 0);
    EXPECT_FALSE(a.envelope.payload_block_set);
}

TEST(WebMessagesTest, MistypedMembersReadAsAbsent) {
    WebConfirmRequest c;
    // The text "yes" does not count as true, but the number 1 does; an object or an array in place
    // of a text reads as empty.
    c.read(parse(R"({"notify": "yes", "member_ticket": {"a": 1}, "session_name": [1], "final": 1})"));
    EXPECT_FALSE(c.notify);
    EXPECT_EQ(c.member_ticket, "");
    EXPECT_EQ(c.session_name, "");
    EXPECT_TRUE(c.final);
    WebAdvertiseRequest a;
    // 3000000000 is above 2147483647, so the limit falls back to 0. The 5 among the pairs is not
    // skipped: it becomes an empty pair, which keeps the later pairs at their positions.
    a.read(parse(R"({"limit": 3000000000, "pairs": [5, {"pair_first": "p"}], "envelope": 7})"));
    EXPECT_EQ(a.limit, 0);  // beyond int32
    ASSERT_EQ(a.pairs.size(), 2u);
    EXPECT_EQ(a.pairs[0].pair_first, "");
    EXPECT_EQ(a.pairs[1].pair_first, "p");
    WebJobFallbackRequest f;
    f.read(parse(R"({"choice": "no"})"));
    EXPECT_FALSE(f.choice_set);
    WebHeartbeatRequest h;
    h.read(parse("[1, 2]"));  // not an object at all
    EXPECT_EQ(h.session_name, "");
}

TEST(WebMessagesTest, FullRecordsRoundTrip) {
    WebAdvertiseRequest a;
    a.envelope.payload_block_set = true;
    a.envelope.payload_block.payload["identity"] = "me";
    a.envelope.payload_block.payload["behind_nat"] = 1;
    a.envelope.payload_block.payload_text = "pt";
    a.envelope.pair = WebNamePair("first", "second");
    a.limit = 700;
    a.pairs = {WebNamePair("a", ""), WebNamePair("", "b")};
    a.session_name = "room";
    WebAdvertiseRequest back;
    back.read(parse(Json::writeString(Json::StreamWriterBuilder(), a.write())));
    // The records are compared through their documents, which covers the written members at once.
    EXPECT_EQ(back.write(), a.write());
    EXPECT_EQ(back.envelope.payload_block.payload["identity"].asString(), "me");
    ASSERT_EQ(back.pairs.size(), 2u);
    EXPECT_EQ(back.pairs[1].pair_second, "b");

    WebOptionBlock o;
    // The arrays count from 0 and the member names from 1, so option[5] is option_06 and flag[16]
    // is flag_17.
    o.option[5] = true;
    o.flags_set = true;
    o.flags.flag[16] = true;
    o.name_list_4 = {"x", "y"};
    WebJobRequest j;
    j.formatted_name = "player:x";
    j.options = o;
    j.options_set = true;
    Json::Value doc = j.write();
    EXPECT_EQ(doc["options"]["option_06"], Json::Value(true));
    EXPECT_EQ(doc["options"]["flags"]["flag_17"], Json::Value(true));
    // A fallback reader takes the job's document, and the job's reader the fallback's.
    WebJobFallbackRequest f;
    f.read(doc);
    EXPECT_EQ(f.formatted_name, "player:x");
    EXPECT_TRUE(f.options.option[5]);
    EXPECT_EQ(f.options.name_list_4, (std::vector<std::string>{"x", "y"}));
    // The job's own record does not carry this text, so the document it writes afterwards equals
    // the first one.
    f.text_9 = "nine";
    WebJobRequest j2;
    j2.read(f.write());
    EXPECT_EQ(j2.write(), doc);
}

}  // namespace
