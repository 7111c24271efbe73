/*
 * Pins the byte format of a descriptor text and the behaviour of its readers, writer, comparison
 * and copy. A text is a short tag plus a byte payload of which only the first length bytes count.
 * The writer appends entries made of key length, key, kind and value, and the readers scan that
 * payload by key. Several tests fill the bytes directly to reach states the writer would not
 * produce.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "anim/appearance/appearance_text.h"

namespace {

// The payload is copied up to its terminator whatever length says, so a case can leave stale bytes
// behind the used part. It cannot contain a zero byte.
AppearanceText make(const char* tag, const char* payload, int32_t length) {
    AppearanceText t;
    t.init();
    EXPECT_TRUE(t.set_tag(tag));
    std::memcpy(t.bytes, payload, std::strlen(payload));  // bytes past `length` stay stored
    t.length = length;
    return t;
}

TEST(AppearanceText, LayoutAndTagLimit) {
    AppearanceText t;
    t.init();
    EXPECT_EQ(t.capacity, 1050);
    EXPECT_EQ(sizeof(t.bytes), 1052u);
    EXPECT_TRUE(t.set_tag("sevench"));
    EXPECT_FALSE(t.set_tag("eightchr"));
    EXPECT_STREQ(t.tag, "sevench");  // refused tag leaves the old one
}

TEST(AppearanceText, EqualityComparesTagLengthAndUsedBytes) {
    struct Case {
        const char* name;
        AppearanceText a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same", make("kit", "abcd", 4), make("kit", "abcd", 4), true},
        {"new tag over equal bytes", make("kit", "abcd", 4), make("kat", "abcd", 4), false},
        {"other longer with the same leading bytes", make("kit", "abc", 3), make("kit", "abcdef", 6), false},
        {"other shorter with the same leading bytes", make("kit", "abcd", 4), make("kit", "abcd", 2), false},
        {"both empty, different bytes beyond", make("kit", "ab", 0), make("kit", "cd", 0), true},
        {"differing byte", make("kit", "abcd", 4), make("kit", "abXd", 4), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.equals(c.b), c.equal) << c.name;
}

TEST(AppearanceText, CopyTakesTagLengthAndUsedBytes) {
    AppearanceText src = make("abc", "xyz", 3);
    AppearanceText dst = make("old", "123456", 6);
    dst.copy_from(src);
    EXPECT_STREQ(dst.tag, "abc");
    EXPECT_EQ(dst.length, 3);
    EXPECT_EQ(std::memcmp(dst.bytes, "xyz", 3), 0);
    EXPECT_TRUE(dst.equals(src));
}

TEST(AppearanceText, WriterEncodingIsPinned) {
    AppearanceText t;
    t.init();
    AppearanceTextWriter w(t);
    // Kind 1 is a float with four value bytes, 7 in all here; kind 2 is a name with a length byte
    // before its characters, 9 in all. Together they give the 16 expected bytes.
    ASSERT_TRUE(w.add_float("h", 1.5f));
    ASSERT_TRUE(w.add_name("kit", "red"));
    // 1.5f = 0x3FC00000, little-endian
    const uint8_t expected[] = {1, 'h', 1, 0x00, 0x00, 0xC0, 0x3F, 3, 'k', 'i', 't', 2, 3, 'r', 'e', 'd'};
    ASSERT_EQ(t.length, static_cast<int32_t>(sizeof(expected)));
    EXPECT_EQ(std::memcmp(t.bytes, expected, sizeof(expected)), 0);

    EXPECT_FLOAT_EQ(appearance_text_read_float(t, "h", -1.0f), 1.5f);
    EXPECT_FLOAT_EQ(appearance_text_read_float(t, "kit", -1.0f), -1.0f);  // a name is not a float
    EXPECT_FLOAT_EQ(appearance_text_read_float(t, "missing", -1.0f), -1.0f);
    NameHandle* n = appearance_text_read_name(t, "kit");
    EXPECT_STREQ(n->c_str(), "red");
    name_release(n);
    // A key of the wrong kind yields an empty name, not null, and that handle has to be released
    // as well.
    n = appearance_text_read_name(t, "h");
    EXPECT_EQ(n->length(), 0u);
    name_release(n);
}

TEST(AppearanceText, KeyTestAndLastEntryWins) {
    AppearanceText t;
    t.init();
    AppearanceTextWriter w(t);
    w.add_float("on", 2.0f);
    w.add_float("off", 0.0f);
    w.add_float("on", 0.0f);
    w.add_name("n", "x");
    // The later entry for "on" replaces 2.0 with 0.0, so the result is 0. A non-empty name counts
    // as set, and -1 is kept for a key that is absent.
    EXPECT_EQ(appearance_text_test_key(t, "on"), 0);
    EXPECT_EQ(appearance_text_test_key(t, "off"), 0);
    EXPECT_EQ(appearance_text_test_key(t, "n"), 1);
    EXPECT_EQ(appearance_text_test_key(t, "none"), -1);
}

TEST(AppearanceText, MalformedPayloadReadsNoFurther) {
    // a float entry cut short, a name whose length runs past the payload, an unknown kind
    const struct {
        const char* name;
        std::initializer_list<uint8_t> bytes;
    } cases[] = {
        {"short float", {1, 'a', 1, 0, 0}},
        {"long name", {1, 'a', 2, 9, 'x'}},
        {"bad kind", {1, 'a', 7, 0, 0, 0, 0}},
        {"zero key", {0, 1, 'a', 1, 0, 0, 0x80, 0x3F}},
    };
    for (const auto& c : cases) {
        AppearanceText t;
        t.init();
        int32_t i = 0;
        for (uint8_t b : c.bytes) t.bytes[i++] = b;
        t.length = i;
        // In the last case the zero key length must stop the scan: read from the next byte on, the
        // payload would be a valid entry giving "a" the value 1.0.
        EXPECT_EQ(appearance_text_test_key(t, "a"), -1) << c.name;
    }
    // a length past the capacity reads only the capacity
    AppearanceText t;
    t.init();
    t.length = 1 << 30;
    EXPECT_EQ(appearance_text_test_key(t, "a"), -1);
}

TEST(AppearanceText, WriterRefusesWhatDoesNotFit) {
    AppearanceText t;
    t.init();
    AppearanceTextWriter w(t);
    int added = 0;
    while (w.add_float("key", 1.0f)) ++added;
    // 1050 / 9 is 116 entries or 1044 bytes; the 6 bytes left cannot hold another, and the refused
    // entry must leave length as it was.
    EXPECT_EQ(added, 1050 / 9);  // each entry: 1 + 3 + 1 + 4 bytes
    EXPECT_EQ(t.length, added * 9);
    EXPECT_FALSE(w.add_float("", 1.0f));
}

}  // namespace
