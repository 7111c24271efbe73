// Sign-in and text bodies are checked by parsing them back; replies through hand-written texts.
#include "online/web/service_messages.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the JSON bodies built for sign-in and text requests and the readers for their replies.
// Bodies are parsed back with cJSON and compared by member order and value, including the ticket
// key that may appear twice. Replies are literal texts, chosen to show which wrong types, missing
// members and out-of-range numbers fall back to defaults and which texts are refused whole. The
// transport mode and the request flag are global state that affects how bodies are built.
struct Member {
    std::string key;
    cJSON* value;
};

// The members of the printed body in document order (repeated keys kept).
std::vector<Member> members_of(cJSON* root) {
    // The entries point into the tree under root, so they are valid only until it is deleted.
    std::vector<Member> out;
    cJSON* m = nullptr;
    cJSON_ArrayForEach(m, root) out.push_back({m->string, m});
    return out;
}

std::vector<std::string> keys_of(cJSON* root) {
    std::vector<std::string> out;
    for (const Member& m : members_of(root)) out.push_back(m.key);
    return out;
}

TEST(ServiceMessages, Base64MatchesTheStandardVectors) {
    struct Case {
        const char* in;
        // Lengths 0 to 6 cover each remainder by three, and so both forms of padding as well as
        // none.
        const char* out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
    // The explicit length keeps the leading zero byte. These three bytes also produce both / and
    // +, the two characters that vary between Base64 alphabets.
    EXPECT_EQ(base64_encode(std::string("\x00\xff\xfe", 3)), "AP/+");
}

TEST(ServiceMessages, SignInBodyMembersInOrder) {
    SignInFields f;
    f.platform = "desktop";
    f.user_name = "amy";
    // The ticket is raw bytes, so it is built with a length instead of relying on a terminator.
    f.ticket = std::string("\x01\x02\x03", 3);
    f.option_value = -5;
    f.send_connection_name = true;
    f.connection_name = "conn-7";
    f.display_name = "Amy";
    f.tag_text = "build-12 extra words";
    cJSON* root = cJSON_Parse(build_sign_in_body(f).c_str());
    ASSERT_NE(root, nullptr);
    // Compared as an ordered list, so a moved, missing or extra member fails, and the repeated
    // ticket is seen.
    EXPECT_EQ(keys_of(root), (std::vector<std::string>{"platform", "user_name", "client_tag", "option_value",
                                                       "request_flag", "ticket", "display_name", "ticket"}));
    auto m = members_of(root);
    EXPECT_STREQ(m[0].value->valuestring, "desktop");
    // The tag ends at the first space; the extra words are not sent.
    EXPECT_STREQ(m[2].value->valuestring, "build-12");
    EXPECT_EQ(m[3].value->valuedouble, -5.0);
    EXPECT_STREQ(m[5].value->valuestring, "AQID");  // the Base64 ticket first
    // The second ticket holds the connection name as plain text, unlike the Base64 one before it.
    EXPECT_STREQ(m[7].value->valuestring, "conn-7");
    cJSON_Delete(root);
}

TEST(ServiceMessages, OptionalMembersAndTheRequestSwitch) {
    SignInFields f;
    f.platform = "p";
    f.option_value = 0;  // not sent
    f.send_connection_name = false;
    f.identity = g_default_identity;  // not sent
    f.tag_text = "dev rest";          // the development word sends the default tag
    cJSON* root = cJSON_Parse(build_sign_in_body(f).c_str());
    ASSERT_NE(root, nullptr);
    // The unset user and display names are left out, while request_flag and ticket are sent even
    // when they hold nothing.
    EXPECT_EQ(keys_of(root), (std::vector<std::string>{"platform", "client_tag", "request_flag", "ticket"}));
    EXPECT_STREQ(cJSON_GetObjectItem(root, "client_tag")->valuestring, kDefaultClientTag);
    EXPECT_STREQ(cJSON_GetObjectItem(root, "ticket")->valuestring, "");
    cJSON_Delete(root);

    // "developer" differs from "dev" within six bytes (the terminator counts).
    for (auto [tag, sent] : {std::pair{"developer", "developer"}, std::pair{"notag", "notag"}}) {
        f.tag_text = tag;
        root = cJSON_Parse(build_sign_in_body(f).c_str());
        EXPECT_STREQ(cJSON_GetObjectItem(root, "client_tag")->valuestring, sent);
        cJSON_Delete(root);
    }

    // An identity that differs only after its first 8 bytes is sent except on transport mode 3.
    PlatformIdentity id;
    // Byte 20 lies past the first 8, so a comparison of only those would take this identity for
    // the default.
    id.data[20] = 0xAB;
    f.identity = id;
    for (uint8_t mode : {0, 3}) {
        g_transport_mode = mode;
        root = cJSON_Parse(build_sign_in_body(f).c_str());
        EXPECT_EQ(cJSON_GetObjectItem(root, "user_id") != nullptr, mode != 3) << int(mode);
        cJSON_Delete(root);
    }
    // The mode is global, so the loop's last value, 3, must not stay for later tests.
    g_transport_mode = 0;

    // The switch is read when a body is built, so requests made earlier but sent later carry it.
    enable_request_flag();
    root = cJSON_Parse(build_sign_in_body(f).c_str());
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(root, "request_flag")));
    cJSON_Delete(root);
}

TEST(ServiceMessages, TextBodyAndReply) {
    // The quotes must be escaped in the body for the text to come back unchanged.
    cJSON* root = cJSON_Parse(build_text_body("hi \"there\"").c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(keys_of(root), std::vector<std::string>{"text"});
    EXPECT_STREQ(cJSON_GetObjectItem(root, "text")->valuestring, "hi \"there\"");
    cJSON_Delete(root);

    // The current time is passed in, so the expected results don't depend on the clock. In the
    // second case server_time is 100 seconds behind now, so both times move forward by 100: 10
    // becomes 110 and 20 becomes 120. Without a usable server_time, whether missing, text or 0,
    // the times stay as sent. Keys match in any letter case, a time may be a numeric string, and a
    // missing one reads as 0.
    const int64_t now = 4'102'444'800;  // 2100-01-01, past 2038
    struct Case {
        const char* reply;
        int64_t t1, t2;
    } cases[] = {
        {R"({"PRIMARY":{"Text":"a","time":5000000000},"secondary":{"text":"b","time":"7"}})", 5'000'000'000, 7},
        {R"({"primary":{"text":"a","time":10},"secondary":{"text":"b","time":20},"server_time":4102444700})", 110, 120},
        {R"({"primary":{"text":"a","time":10},"server_time":"none"})", 10, 0},
        {R"({"primary":{"text":"a","time":10},"server_time":0})", 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ServiceReply r;
        ASSERT_TRUE(read_text_reply(c.reply, &r, now));
        EXPECT_EQ(r.primary_text, "a");
        EXPECT_EQ(r.primary_time, c.t1);
        EXPECT_EQ(r.secondary_time, c.t2);
    }
    ServiceReply kept;
    kept.primary_text = "old";
    // Empty text, broken JSON and valid JSON that isn't an object are all refused, and the
    // caller's reply keeps its old content.
    for (const char* bad : {"", "{", "[1,2]", "\"text\""}) {
        EXPECT_FALSE(read_text_reply(bad, &kept, now)) << bad;
        EXPECT_EQ(kept.primary_text, "old");
    }
}

TEST(ServiceMessages, SignInReplyFields) {
    // Mixes numbers with numeric strings, leaves some members out and gives the second item wrong
    // types, so one text covers both values and defaults.
    const char* text = R"({
        "marker": "17", "client": {"client_tag": "tag-x"},
        "head_1": 4, "reply_flag": 2,
        "group": {"detail": {"detail_1": 8, "detail_2": "9"}, "marker": null},
        "extra_value": 11, "tail_1": 1, "tail_6": 6,
        "items": [{"id": 3, "platform": "pc", "text_a": "A", "text_b": "B"}, {"id": "x", "platform": 5}],
        "limits": {"client_tag": 40},
        "account_number": "9007199254740993",
        "display_name": "Shown"})";
    SignInReply r;
    ASSERT_TRUE(read_sign_in_reply(text, &r, 0));
    EXPECT_EQ(r.marker, 17);
    EXPECT_EQ(r.client_tag, "tag-x");
    EXPECT_EQ(r.summary.head_1, 4);
    EXPECT_EQ(r.summary.head_2, 0);
    // Neither head_2 nor head_3 is in the reply; their defaults differ, 0 and 1.
    EXPECT_EQ(r.summary.head_3, 1);
    EXPECT_TRUE(r.summary.reply_flag);
    EXPECT_EQ(r.summary.detail_1, 8);
    EXPECT_EQ(r.summary.detail_2, 9);
    EXPECT_EQ(r.summary.extra_value, 11);
    EXPECT_EQ(r.summary.tail_1, 1);
    EXPECT_EQ(r.summary.tail_6, 6);
    ASSERT_EQ(r.summary.entries.size(), 2u);
    EXPECT_EQ(r.summary.entries[0].id, 3);
    EXPECT_EQ(r.summary.entries[0].text_b, "B");
    EXPECT_EQ(r.summary.entries[1].id, 0);  // not a number: 0, nothing thrown
    EXPECT_EQ(r.summary.entries[1].platform, "");
    EXPECT_EQ(r.limit_a, 40);
    // Only one limit is given, and the other reads as -1, which keeps it apart from a real limit
    // of 0.
    EXPECT_EQ(r.limit_b, -1);
    // This is 2^53 + 1, the first whole number a double can't hold.
    EXPECT_EQ(r.account_number, 9'007'199'254'740'993);  // exact past double precision
    EXPECT_EQ(r.display_name, "Shown");

    // The flag is set by true or a nonzero number. The string "1" doesn't count, although numeric
    // strings are accepted for marker.
    struct Flag {
        const char* reply;
        bool flag;
    } flags[] = {{R"({"reply_flag":2})", true}, {R"({"reply_flag":"1"})", false}, {R"({"reply_flag":true})", true},
                 {R"({"reply_flag":0})", false}, {R"({})", false}};
    for (const Flag& f : flags) {
        SignInReply s;
        ASSERT_TRUE(read_sign_in_reply(f.reply, &s, 0));
        EXPECT_EQ(s.summary.reply_flag, f.flag) << f.reply;
    }
    // Out-of-range numbers read as the default, never as a wrapped value.
    SignInReply big;
    // 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits; the reader gives -1 instead.
    ASSERT_TRUE(read_sign_in_reply(R"({"marker": 4294967297, "account_number": 1e300})", &big, 0));
    EXPECT_EQ(big.marker, -1);
    EXPECT_EQ(big.account_number, 0);
}

// Account numbers arrive as JSON numbers too; every one of their 64 bits is kept.
TEST(ServiceMessages, AccountNumbersKeepEveryBit) {
    // A double would round 1234567890123456789, so these cases fail if the value passes through
    // cJSON's number. One past INT64_MAX gives 0, and 1.5e3 still reads as 1500. The last case
    // starts with a byte order mark and hides the key inside a string and a nested object; the
    // first match at the top level wins, so the later 5 is ignored.
    struct Case {
        const char* reply;
        int64_t want;
    } cases[] = {
        {R"({"account_number": 1234567890123456789})", 1234567890123456789},
        {R"({"account_number":-9223372036854775808})", INT64_MIN},
        {R"({"account_number": 9223372036854775807 })", INT64_MAX},
        {R"({"account_number": 9223372036854775808})", 0},  // past the range
        {R"({"account_number": 1.5e3})", 1500},
        {R"({"account_number": "1234567890123456789"})", 1234567890123456789},
        {R"({"ACCOUNT_NUMBER": 1234567890123456789})", 1234567890123456789},
        // Members before it with strings, escapes and nesting that hold the key's text.
        {"\xEF\xBB\xBF {\"s\": \"a \\\" , \\\"account_number\\\": 1\", \"o\": {\"account_number\": [1, {\"x\": 2}]},"
         "\t\"account_number\"\n:\n 1234567890123456787, \"account_number\": 5}",
         1234567890123456787},
    };
    for (const Case& c : cases) {
        SignInReply r;
        ASSERT_TRUE(read_sign_in_reply(c.reply, &r, 0)) << c.reply;
        EXPECT_EQ(r.account_number, c.want) << c.reply;
    }
}

TEST(ServiceMessages, EntryIdsAreNumbersOnly) {
    SignInReply r;
    // Unlike account_number, an item's id given as a string is not converted. Items with a bad id
    // stay in the list with id 0, so positions still match the reply.
    ASSERT_TRUE(read_sign_in_reply(R"({"items": [{"id": "12"}, {"id": 12}, {"id": true}]})", &r, 0));
    ASSERT_EQ(r.summary.entries.size(), 3u);
    EXPECT_EQ(r.summary.entries[0].id, 0);
    EXPECT_EQ(r.summary.entries[1].id, 12);
    EXPECT_EQ(r.summary.entries[2].id, 0);
}

TEST(ServiceMessages, EntriesAreCapped) {
    std::string text = R"({"items":[)";
    // Five items more than the limit, joined by commas; the std::string makes the + a
    // concatenation instead of pointer arithmetic.
    for (size_t i = 0; i < kReplyEntryLimit + 5; ++i) text += (i ? "," : "") + std::string(R"({"id":1})");
    text += "]}";
    SignInReply r;
    // Too many items don't fail the reply; the surplus is dropped.
    ASSERT_TRUE(read_sign_in_reply(text, &r, 0));
    EXPECT_EQ(r.summary.entries.size(), kReplyEntryLimit);
}

}  // namespace
