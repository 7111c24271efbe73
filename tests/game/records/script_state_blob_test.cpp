/*
 * Saves a ScriptStateBlob through two stub schema parts and loads the bytes back whole, reduced to
 * the flags, in the other byte order, cut short, or replaced by junk. The blob calls the parts
 * through their descriptor functions, so values travel from Part through the layout table and back
 * into another Part. Preset values in the receiving objects show which members a load left alone.
 */
#include "game/records/saves/script_state_blob.h"

#include <gtest/gtest.h>

#include "tests/game/records/blob_reshape.h"

namespace {

// Stand-ins for the two engine parts: one 32-bit value each.
struct Part {
    int32_t value = 0;
};
void declare_part(SchemaContext& ctx) { RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "v", 1); }
// The cast keeps the bit pattern, so a negative value survives: -22 goes out as 0xFFFFFFEA and
// read_part takes it back as a signed -22.
void write_part(SchemaContext& ctx) {
    const uint32_t v = uint32_t(static_cast<Part*>(ctx.object)->value);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &v, "v", 1);
}
void read_part(SchemaContext& ctx) {
    // With a null layout the part keeps the value it had.
    if (ctx.layout) RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &static_cast<Part*>(ctx.object)->value, "v");
}
const SchemaRecordType kPartA{"PartA", declare_part, write_part, read_part};
const SchemaRecordType kPartB{"PartB", declare_part, write_part, read_part};

// The blob is given the addresses of a and b in this same object, so a Fixture has to stay where
// it was built.
struct Fixture {
    Part a, b;
    ScriptStateBlob blob;
    Fixture() {
        blob.part_a = {&kPartA, &a};
        blob.part_b = {&kPartB, &b};
    }
};

// The bytes are copied into the vector before release() gives up the buffer. The check is EXPECT
// because ASSERT macros cannot be used in a function that returns a value.
std::vector<uint8_t> save(const ScriptStateBlob& s) {
    ByteBuffer out;
    EXPECT_TRUE(s.save(out));
    std::vector<uint8_t> bytes(out.data, out.data + out.size);
    out.release();
    return bytes;
}

TEST(ScriptStateBlob, RoundTripAndKeptCopy) {
    Fixture src;
    src.a.value = 11;
    src.b.value = -22;
    // 0x1FF is bits 0 to 8, just the nine that first_nine_set() asks for.
    src.blob.flags = 0x1FF;
    const auto bytes = save(src.blob);
    Fixture back;
    back.blob.load_blob({bytes.data(), uint32_t(bytes.size())});
    EXPECT_EQ(back.a.value, 11);
    EXPECT_EQ(back.b.value, -22);
    EXPECT_EQ(back.blob.flags, 0x1FF);
    EXPECT_TRUE(back.blob.first_nine_set());
    ASSERT_EQ(back.blob.kept.size, bytes.size());
    EXPECT_EQ(std::memcmp(back.blob.kept.data, bytes.data(), bytes.size()), 0);
}

TEST(ScriptStateBlob, OnlyTheFlagsMember) {
    Fixture src;
    src.a.value = 5;
    // The two bytes differ, so a wrongly swapped word would show as 0x0201.
    src.blob.flags = 0x0102;
    const auto full = save(src.blob);
    const auto flags_only = blob_test::reshape(full, "ScriptState",
                                               {{"ScriptState", "statePartA", true}, {"ScriptState", "statePartB", true}});
    Fixture back;
    // These differ from the saved 5 and 0, so a part that was loaded after all would show.
    back.a.value = 1;
    back.b.value = 2;
    back.blob.load_blob({flags_only.data(), uint32_t(flags_only.size())});
    EXPECT_EQ(back.blob.flags, 0x0102);
    EXPECT_EQ(back.a.value, 1);
    EXPECT_EQ(back.b.value, 2);

    // The flag word is taken as stored, also from a blob of the other byte order.
    const auto swapped = blob_test::other_order(flags_only, "ScriptState");
    back.blob.load_blob({swapped.data(), uint32_t(swapped.size())});
    EXPECT_EQ(back.blob.flags, 0x0102);

    // Cut inside the flag word: refused whole, the flags and the kept copy as they were.
    back.blob.flags = 0x0304;
    EXPECT_FALSE(back.blob.load_blob({flags_only.data(), uint32_t(flags_only.size() - 1)}));
    EXPECT_EQ(back.blob.flags, 0x0304);
    EXPECT_EQ(back.blob.kept.size, swapped.size());
}

TEST(ScriptStateBlob, BadTableChangesOnlyTheKeptCopy) {
    Fixture back;
    back.blob.flags = 7;
    const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The junk is still kept as the blob's copy, all 8 bytes, though no member is taken from it.
    back.blob.load_blob({junk, 8});
    EXPECT_EQ(back.blob.flags, 7);
    EXPECT_EQ(back.blob.kept.size, 8u);
}

TEST(ScriptStateBlob, FlagBits) {
    ScriptStateBlob s;
    // Bits 0 to 7 give 0xFF, one short of the nine; bit 8 completes them.
    for (int bit = 0; bit < 8; ++bit) s.set_flag(bit);
    EXPECT_FALSE(s.first_nine_set());
    s.set_flag(8);
    EXPECT_TRUE(s.first_nine_set());
    EXPECT_TRUE(s.test_flag(8));
    EXPECT_FALSE(s.test_flag(9));
}

TEST(ScriptStateBlob, DeclaredOnce) {
    Fixture f;
    records_test::ScopedDatabase db;
    RecordLayout* root = f.blob.declare_schema(db.db);
    EXPECT_EQ(root->field_count(), 3);
    // Declaring again in the same database has to return the existing layout, not add the three
    // fields a second time.
    EXPECT_EQ(f.blob.declare_schema(db.db), root);
    EXPECT_EQ(root->field_count(), 3);
}

}  // namespace
