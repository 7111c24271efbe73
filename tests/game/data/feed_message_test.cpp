// Feed messages: the saved form under changed layouts and byte orders, the byte readers of
// record fields, and the script class.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/data/defs/feed_message.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/script_fixture.h"

namespace {

const std::string kRoot = "FeedMessage";

// Each value is nonzero, so a member that a load skips stands out against a zeroed message. The
// entry index is negative and the template index has its top bit set, so a wrong sign extension on
// widening or narrowing changes them.
FeedMessage sample() {
    FeedMessage m{};
    m.set_text("Century for the captain", 23);
    m.day = 14;
    m.month = 7;
    m.year = 2031;
    m.tag_a = 2;
    m.tag_b = 3;
    m.key_a = 1;
    m.key_b = 15;
    m.kind = 6;
    m.entry_index = -123456;
    m.template_index = 0xBEEF;
    m.marked = 1;
    return m;
}

void expect_same(const FeedMessage& a, const FeedMessage& b) {
    // The text is compared over its whole buffer, not as a string, so stray bytes after the
    // terminator count as a difference too.
    EXPECT_EQ(std::memcmp(a.text, b.text, FeedMessage::kTextBytes), 0);
    EXPECT_EQ(a.day, b.day);
    EXPECT_EQ(a.month, b.month);
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.tag_a, b.tag_a);
    EXPECT_EQ(a.tag_b, b.tag_b);
    EXPECT_EQ(a.key_a, b.key_a);
    EXPECT_EQ(a.key_b, b.key_b);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.entry_index, b.entry_index);
    EXPECT_EQ(a.template_index, b.template_index);
    EXPECT_EQ(a.marked, b.marked);
}

TEST(FeedMessageSchema, RoundTripsInBothByteOrders) {
    const FeedMessage src = sample();
    // The expected distance from the text to the template index is 154 bytes: 140 for the text
    // itself and 14 for the members saved between the two.
    const auto native = blob_test::save(FeedMessage::kSchema, &src);
    // The member order of the saved layout: text first, the 16-bit template index last.
    EXPECT_EQ(blob_test::root_field_pos(native, kRoot, "text") + 140 + 4 + 1 + 2 + 2 + 4 + 1,
              blob_test::root_field_pos(native, kRoot, "template_index"));
    // The same blob is loaded as saved and with its byte order swapped. The target is zeroed anew
    // on each pass, so the second pass can't succeed on values left by the first.
    for (const auto& bytes : {native, blob_test::other_order(native, kRoot)}) {
        FeedMessage back{};
        EXPECT_EQ(blob_test::load(FeedMessage::kSchema, &back, bytes).status, SchemaLoadStatus::Loaded);
        expect_same(back, src);
    }
}

TEST(FeedMessageSchema, LongTextIsCutTo139Characters) {
    const FeedMessage src = sample();
    // The edit gives the saved text 200 elements, more than the 140 bytes the message has room
    // for, and moves the members behind it further back.
    auto bytes = blob_test::reshape(blob_test::save(FeedMessage::kSchema, &src), kRoot,
                                    {{kRoot, "text", false, 0, 200}});
    // The text is found by name in the reshaped blob, and its 200 bytes are then filled without a
    // zero, so the loader can't rely on a terminator in the saved data.
    const long pos = blob_test::root_field_pos(bytes, kRoot, "text");
    for (int i = 0; i < 200; ++i) bytes[size_t(pos + i)] = uint8_t('a' + i % 26);
    FeedMessage back = sample();
    blob_test::load(FeedMessage::kSchema, &back, bytes);
    // The last character kept is index 138, which is 'i' because 138 % 26 is 8. Index 139, the
    // last byte of the buffer, must hold the terminator.
    for (int i = 0; i < 139; ++i) ASSERT_EQ(back.text[i], char('a' + i % 26)) << i;
    EXPECT_EQ(back.text[139], 0);
    EXPECT_EQ(back.year, 2031);  // the members after the text still read from their own places
}

TEST(FeedMessageSchema, NarrowTextNeverTakesTheNextMembersBytes) {
    const FeedMessage src = sample();
    auto bytes = blob_test::reshape(blob_test::save(FeedMessage::kSchema, &src), kRoot,
                                    {{kRoot, "text", false, 0, 32}});
    FeedMessage back{};
    // The buffer is filled with 'z' first, so zeros after the text can only come from the load.
    // The saved text has 32 bytes, which leaves the last 108 bytes of the buffer without a source;
    // they must be cleared, not filled from the members that follow in the blob.
    std::memset(back.text, 'z', sizeof back.text);
    blob_test::load(FeedMessage::kSchema, &back, bytes);
    EXPECT_STREQ(back.text, "Century for the captain");
    for (int i = 23; i < 140; ++i) ASSERT_EQ(back.text[i], 0) << i;
}

TEST(FeedMessageSchema, WidenedMembersAreConvertedInEitherOrder) {
    FeedMessage src = sample();
    const auto native = blob_test::save(FeedMessage::kSchema, &src);
    // The saved types are wider than the members they load into, so a plain byte copy would fail
    // in one of the two orders: the low-order part comes first in little-endian data and last in
    // big-endian data.
    const std::vector<blob_test::Edit> widen = {{kRoot, "year", false, records_test::kU32},
                                                {kRoot, "template_index", false, records_test::kU32},
                                                {kRoot, "entry_index", false, records_test::kS64},
                                                {kRoot, "tag_b", false, records_test::kU16},
                                                {kRoot, "marked", false, records_test::kU32},
                                                {kRoot, "day", false, records_test::kU16}};
    // The position is measured once, on a native-order blob, and used for both orders, because
    // swapping changes the bytes within a member and not where the member starts.
    const long marked = blob_test::root_field_pos(blob_test::reshape(native, kRoot, widen), kRoot, "marked");
    // The position is cast to size_t below, where a negative value would turn into a huge index,
    // so the test stops here instead of writing out of bounds.
    ASSERT_GT(marked, 0);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        auto bytes = blob_test::reshape(native, kRoot, widen, big);
        // A wide boolean member holding 0x00000200 is true although its low byte is 0.
        blob_test::put(bytes, size_t(marked), 0x200, 4, big);
        FeedMessage back{};
        const auto result = blob_test::load(FeedMessage::kSchema, &back, bytes);
        EXPECT_EQ(result.status, SchemaLoadStatus::Loaded) << int(result.table);
        EXPECT_EQ(back.year, 2031);
        EXPECT_EQ(back.template_index, 0xBEEF);
        EXPECT_EQ(back.entry_index, -123456);
        EXPECT_EQ(back.tag_b, 3);
        EXPECT_EQ(back.day, 14);
        // The stored 0x200 comes back as 1, so the whole wide value is tested for nonzero and the
        // result is normalised, not truncated to its low byte.
        EXPECT_EQ(back.marked, 1);
    }
}

TEST(FeedMessageSchema, MissingLayoutOrMembersKeepTheMessage) {
    FeedMessage src = sample();
    const auto native = blob_test::save(FeedMessage::kSchema, &src);
    FeedMessage back = sample();
    back.year = 1999;
    // A blob of another record type: the message is left as it is, text included.
    RecordDatabase db;
    // The database is initialised but given no layouts, and the blob has no data, so the read
    // finds nothing to describe a message and must return before it touches the target.
    db.init();
    FeedMessage untouched = back;
    RecordBlob empty{nullptr, 0};
    FeedMessage::read_from_record(back, db, empty, 0);
    expect_same(back, untouched);
    db.destroy();

    auto dropped = blob_test::reshape(native, kRoot, {{kRoot, "year", true}, {kRoot, "text", true}});
    back = sample();
    // 1999 differs both from the 2031 that was saved and from zero, so it survives only if the
    // missing year is neither read from other bytes nor reset. The text follows the opposite rule
    // and is emptied when absent.
    back.year = 1999;
    blob_test::load(FeedMessage::kSchema, &back, dropped);
    EXPECT_EQ(back.year, 1999);
    EXPECT_EQ(back.text[0], 0);  // an absent text is cleared
    EXPECT_EQ(back.entry_index, -123456);
}

TEST(FeedRecordField, ReadBytesAnyTakesTheLowOrderByteOfEachElement) {
    const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    RecordBlob blob{data, sizeof data};
    RecordField field{0, 0, 3, nullptr};
    // The output starts as ones so that a zero shows a real write. With 2-byte elements the third
    // one begins at byte 4, where just 0x9A is left; an element that doesn't fit whole gives 0.
    // The return value still counts 3 * 2 = 6 bytes.
    uint8_t out[3] = {1, 1, 1};
    // Native (little-endian) order: the first byte of each element; other order: its last byte.
    EXPECT_EQ(FeedRecordField::read_bytes_any(2, field, blob, 0, out, 3, true), 6u);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x56);
    EXPECT_EQ(out[2], 0);  // past the end
    // In the other order the low byte of a 2-byte element is its second, so the results come from
    // bytes 1 and 3.
    FeedRecordField::read_bytes_any(2, field, blob, 0, out, 2, false);
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(out[1], 0x78);
    // An element width of 3 is refused, which the return value of 0 reports.
    EXPECT_EQ(FeedRecordField::read_bytes_any(3, field, blob, 0, out, 1, true), 0u);
}

class FeedMessageScript : public ScriptFixture {};

TEST_F(FeedMessageScript, MembersAndEnumerations) {
    run("m = FeedMessage()");
    EXPECT_EQ(text("m.text"), "");
    // The text is 150 characters long, and a script assignment cuts it to 139 just as a load does,
    // without raising an error.
    run("m.text = string.rep('x', 150) m.year = 2031 m.day = 31 m.kind = EntryKind.Other "
        "m.tag_b = FeedTagB.Away m.key_b = TemplateKeyB.Key15 m.marked = true m.entry_index = -5");
    // An integer outside the member's range raises an error and is not reduced to its low byte.
    // The day still reads 31 further down, so the failed assignment leaves the old value in place.
    EXPECT_NE(run_error("m.day = 300").find("day: integer from 0 to 255 expected, got 300"), std::string::npos);
    EXPECT_EQ(number("#m.text"), 139);
    EXPECT_EQ(number("m.year"), 2031);
    EXPECT_EQ(number("m.day"), 31);
    EXPECT_TRUE(truth("m.kind == EntryKind.Other"));
    EXPECT_TRUE(truth("m.tag_b == FeedTagB.Away"));
    EXPECT_TRUE(truth("m.key_b == TemplateKeyB.Key15"));
    EXPECT_TRUE(truth("m.marked"));
    EXPECT_EQ(number("m.entry_index"), -5);
    EXPECT_TRUE(truth("TemplateLevelA.Highest ~= nil and TemplateLevelB.Lowest ~= nil and TemplateKeyA.Fielding ~= nil"));
    EXPECT_FALSE(run_error("m.text = {}").empty());
}

}  // namespace
