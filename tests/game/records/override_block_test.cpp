/*
 * Checks the OverrideBlock record: its initial values, its comparison, its text field and its
 * stored form. A block holds 57 floats in which one special bit pattern means unset, followed by
 * small flags and counts. The storage tests save a sample, alter the blob by dropping members or
 * changing their stored type, length or byte order, and load it into a block that was often filled
 * with other values first. What is left in that block shows whether a member was read, reset or
 * kept.
 */
#include "game/records/saves/override_block.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/records/blob_reshape.h"

namespace {

constexpr const char* kRoot = "OverrideBlock";

// Gives the exact bits of a float, since comparing values would treat -0 and 0 as equal. Copying
// the bytes avoids reading a float through a pointer to an integer type, which the language does
// not allow.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(OverrideBlock, NewBlock) {
    const OverrideBlock b;
    int unset = 0;
    for (int k = 0; k < 57; ++k) {
        if (bits(b.overrides[k]) == 0xC922C2A0u) ++unset;
    }
    // Of the 57 floats only three start with a value: 35 with 0.5, 47 with 0.7 and 48 with 0.8,
    // which leaves 54 unset.
    EXPECT_EQ(unset, 54);
    EXPECT_EQ(bits(b.overrides[35]), 0x3F000000u);
    EXPECT_EQ(bits(b.overrides[47]), 0x3F333333u);
    EXPECT_EQ(bits(b.overrides[48]), 0x3F4CCCCDu);
    const uint8_t small[6] = {2, 2, 2, 2, 2, 0};
    EXPECT_EQ(std::memcmp(b.small, small, 6), 0);
    EXPECT_EQ(b.flag, 0);
    EXPECT_EQ(b.text[0], 0);
}

TEST(OverrideBlock, EqualsComparesTheFloatsAndTheElevenBytesAfterThem) {
    OverrideBlock a, b;
    EXPECT_TRUE(OverrideBlock::equals(a, b));
    // Fields before the floats and the last byte are not compared.
    b.set_text("other");
    b.flag = 1;
    b.reserved_end = 9;
    EXPECT_TRUE(OverrideBlock::equals(a, b));
    // Floats compare as floats: -0 equals 0.
    a.overrides[3] = 0.0f;
    b.overrides[3] = -0.0f;
    EXPECT_TRUE(OverrideBlock::equals(a, b));
    struct Change {
        const char* what;
        void (*apply)(OverrideBlock&);
    };
    // These rows touch both ends of the compared range. The eleven bytes after the floats are the
    // five flags and the six small counts.
    const Change changes[] = {
        {"first float", [](OverrideBlock& x) { x.overrides[0] = 1.0f; }},
        {"last float", [](OverrideBlock& x) { x.overrides[56] = 2.0f; }},
        {"first flag", [](OverrideBlock& x) { x.flags[0] ^= 1; }},
        {"last small", [](OverrideBlock& x) { x.small[5] = 77; }},
    };
    for (const Change& c : changes) {
        // The copy comes from b, which equals a despite the differences above, so the applied
        // change alone must make the comparison fail.
        OverrideBlock x = b;
        c.apply(x);
        EXPECT_FALSE(OverrideBlock::equals(a, x)) << c.what;
    }
}

TEST(OverrideBlock, TextKeepsNineteenCharacters) {
    OverrideBlock b;
    b.set_text("abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(std::string(b.text), "abcdefghijklmnopqrs");
    EXPECT_EQ(b.text[19], 0);
}

OverrideBlock sample() {
    OverrideBlock b;
    b.set_text("overrides");
    b.flag = 1;
    // Sets every fourth float: index 0 gets -3, index 4 gets 2 and index 56 gets 67. Index 48
    // loses its initial value to this, while 35 and 47 keep theirs.
    for (int k = 0; k < 57; k += 4) b.overrides[k] = 1.25f * float(k) - 3.0f;
    b.flags[3] = 1;
    for (int k = 0; k < 6; ++k) b.small[k] = uint8_t(10 + k);
    return b;
}

TEST(OverrideBlock, RoundTripsInEitherByteOrder) {
    const OverrideBlock src = sample();
    const auto native = blob_test::save(override_block_schema::kType, &src);
    for (const auto& bytes : {native, blob_test::other_order(native, kRoot)}) {
        OverrideBlock back;
        EXPECT_EQ(blob_test::load(override_block_schema::kType, &back, bytes).status, SchemaLoadStatus::Loaded);
        // The comparison spans the whole object, including reserved_end, which is not among the
        // stored members. That byte agrees because both blocks start out with the same value.
        EXPECT_EQ(std::memcmp(&back, &src, sizeof src), 0);
    }
}

TEST(OverrideBlock, MissingMembers) {
    OverrideBlock src = sample();
    // Neither the initial 0.7 nor the unset pattern, so the check below can tell all three
    // outcomes apart.
    src.overrides[47] = 2.0f;
    const auto native = blob_test::save(override_block_schema::kType, &src);
    // Parameter names count from 0, options and counts from 1: param47 is overrides[47], but
    // option4 is flags[3] and count1 is small[0].
    const std::vector<blob_test::Edit> drops = {{kRoot, "param47", true}, {kRoot, "param35", true},
                                                {kRoot, "active", true},  {kRoot, "name", true},
                                                {kRoot, "option4", true}, {kRoot, "count1", true},
                                                {kRoot, "count6", true}};
    for (bool big : {false, true}) {
        OverrideBlock back;
        // These values differ from those of a new block, so the checks below can tell a member
        // that was kept from one that was reset.
        back.flag = 1;
        back.set_text("before");
        back.small[5] = 9;
        blob_test::load(override_block_schema::kType, &back, blob_test::reshape(native, kRoot, drops, big));
        EXPECT_EQ(bits(back.overrides[47]), 0xC922C2A0u);  // unset, not the initial 0.7
        EXPECT_EQ(bits(back.overrides[35]), 0xC922C2A0u);
        EXPECT_EQ(back.overrides[4], src.overrides[4]);
        EXPECT_EQ(back.flag, 1);  // kept
        EXPECT_EQ(back.text[0], 0);  // cleared
        EXPECT_EQ(back.flags[3], 0);
        // Absent counts go back to their initial values, which are 2 for the first and 0 for the
        // sixth. The second is still stored and arrives as 11.
        EXPECT_EQ(back.small[0], 2);
        EXPECT_EQ(back.small[5], 0);
        EXPECT_EQ(back.small[1], 11);
    }
}

TEST(OverrideBlock, StoredWidthsAndLongText) {
    OverrideBlock src = sample();
    src.overrides[8] = 0.1f;
    const auto native = blob_test::save(override_block_schema::kType, &src);
    for (bool big : {false, true}) {
        auto bytes = blob_test::reshape(native, kRoot,
                                        {{kRoot, "param08", false, 65011},      // stored as a double
                                         {kRoot, "param12", false, 65004},      // a width the reader refuses
                                         {kRoot, "option4", false, records_test::kU32},
                                         {kRoot, "count3", false, records_test::kU16},
                                         {kRoot, "name", false, 0, 32}},
                                        big);
        OverrideBlock back;
        // The sample stores 12 at this index, so 7 can survive only if the reader leaves the field
        // alone. That differs from an absent parameter, which becomes unset.
        back.overrides[12] = 7.0f;
        blob_test::load(override_block_schema::kType, &back, bytes);
        EXPECT_EQ(back.overrides[8], 0.1f);  // narrowed back to the same float
        EXPECT_EQ(back.overrides[12], 7.0f);  // unchanged
        EXPECT_EQ(back.flags[3], 1);
        EXPECT_EQ(back.small[2], 12);
        EXPECT_EQ(std::string(back.text), "overrides");
    }
    auto wide = blob_test::reshape(native, kRoot, {{kRoot, "name", false, 0, 32}});
    const long pos = blob_test::root_field_pos(wide, kRoot, "name");
    // Fills all 32 stored bytes and leaves no terminator, so the reader has to cut the text to 19
    // characters and end it itself.
    for (int i = 0; i < 32; ++i) wide[pos + i] = 'x';
    OverrideBlock back;
    blob_test::load(override_block_schema::kType, &back, wide);
    EXPECT_EQ(std::string(back.text), std::string(19, 'x'));
    // Twenty characters in a field of twenty stay whole.
    auto full = native;
    const long p20 = blob_test::root_field_pos(full, kRoot, "name");
    for (int i = 0; i < 20; ++i) full[p20 + i] = 'y';
    blob_test::load(override_block_schema::kType, &back, full);
    // The length is given explicitly because twenty characters fill the field and leave no room
    // for a terminator.
    EXPECT_EQ(std::string(back.text, 20), std::string(20, 'y'));
}

TEST(OverrideBlock, SeventyMembersDeclaredOnce) {
    records_test::ScopedDatabase db;
    RecordLayout* layout = OverrideBlock::declare_schema(db.db);
    // One name, one active flag, 57 parameters, five options and six counts make 70.
    EXPECT_EQ(layout->field_count(), 70);
    EXPECT_EQ(OverrideBlock::declare_schema(db.db), layout);
    EXPECT_EQ(layout->field_count(), 70);
    // The stored size is the plain sum of the members, 260 bytes, without any padding between
    // them.
    EXPECT_EQ(layout->size, 20u + 1 + 57 * 4 + 5 + 6);
}

}  // namespace
