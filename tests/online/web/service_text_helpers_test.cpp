// Readers of reply members as floats and names, and the empty-name test.
#include "online/web/service_text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads members of one small cJSON document as floats and pooled names, then drives a DynArray32
// of 32-byte entries through growth and release. Both halves rest on counted references: a handle
// that came from the name reader or from intern is given back with name_release, and the array
// test compares the count of one name before and after.
TEST(ServiceTextHelpers, FloatsNamesAndEmptiness) {
    cJSON* o = cJSON_Parse(R"({"Speed": 2.5, "text": "7.25xyz", "flag": true,
                               "line": "one\\ntwo\\n", "number": 4})");
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(cjson_get_float(o, NameArg("speed")), 2.5f);  // key without case
    EXPECT_FLOAT_EQ(cjson_get_float(o, NameArg("text")), 7.25f);
    EXPECT_FLOAT_EQ(cjson_get_float(o, NameArg("flag")), kJsonFloatDefault);
    EXPECT_FLOAT_EQ(cjson_get_float(o, NameArg("absent")), kJsonFloatDefault);

    NameHandle* line = cjson_get_name(o, NameArg("LINE"), nullptr);
    EXPECT_STREQ(line->c_str(), "one\ntwo\n");
    name_release(line);
    NameHandle* fallback = StringPool::instance().intern("none");
    // The member is the number 4, not a text, so the fallback handle itself comes back. It carries
    // a reference of its own, which is why both n and fallback are released below.
    NameHandle* n = cjson_get_name(o, NameArg("number"), fallback);
    EXPECT_EQ(n, fallback);
    name_release(n);
    name_release(fallback);
    cJSON_Delete(o);

    // Texts past 261 characters are cut before they are read.
    std::string longer = "{\"t\": \"" + std::string(300, 'a') + "\"}";
    cJSON* big = cJSON_Parse(longer.c_str());
    NameHandle* cut = cjson_get_name(big, NameArg("t"), nullptr);
    EXPECT_EQ(cut->length(), 261u);
    name_release(cut);
    cJSON_Delete(big);

    EXPECT_TRUE(name_is_empty(nullptr));
    EXPECT_TRUE(name_is_empty(g_empty_name));
    NameHandle* one = StringPool::instance().intern("x");
    EXPECT_FALSE(name_is_empty(one));
    name_release(one);
}

}  // namespace

namespace {

struct Entry32 {
    int64_t id;
    NameHandle* names[3];
};
// 8 bytes of id and three 8-byte pointers make 32; the array hands out slots of that size.
static_assert(sizeof(Entry32) == 32);

TEST(DynArray32Test, InsertAtTheFrontOfAFullArrayDoublesAndReleasesNames) {
    DynArray32 a;
    a.init(-1);
    ASSERT_TRUE(a.reserve(4));
    NameHandle* name = StringPool::instance().intern("entry-text-of-the-test");
    const int32_t before = name->count.load();
    for (int64_t i = 0; i < 4; ++i) {
        Entry32 e{i, {name_add_ref(name), name_add_ref(name), name_add_ref(name)}};
        ASSERT_TRUE(a.push(e));
    }
    // Four of four places are taken, so this insertion grows the array to 8 and returns a raw
    // slot. The slot must be filled before release_names reads it.
    void* slot = a.insert_at(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(a.capacity, 8);
    EXPECT_EQ(a.count, 5);
    Entry32 first{99, {name_add_ref(name), nullptr, nullptr}};
    std::memcpy(slot, &first, sizeof first);
    for (int32_t i = 1; i < 5; ++i) EXPECT_EQ(a.as<Entry32>(i).id, i - 1);  // moved up one place
    // Four entries with three references and the new one with a single reference: 4 * 3 + 1 = 13.
    EXPECT_EQ(name->count.load(), before + 13);
    a.release_names();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(name->count.load(), before);
    a.release();
    name_release(name);
}

}  // namespace
