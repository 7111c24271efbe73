/*
 * Checks entry records and the closely related text entries: defaults, copying, filling from a
 * document record, the values derived during the fill, relabelling, and the saved form. The
 * saved-form tests wrap a record in a small holder type whose three callbacks declare, write and
 * read it as one nested field. From there a sample record is saved, changed in byte order or
 * stripped of fields, and loaded into a record that was reset first.
 */
#include "game/bindings/entry_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text/text_table.h"
#include "script/binding/hash.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/text_table_file.h"

namespace {

constexpr const char* kRoot = "EntryHolder";

TEST(EntryRecord, Sizes) {
    EXPECT_EQ(sizeof(EntryRecord), 2240u);
    EXPECT_EQ(sizeof(EntryHeader), 72u);
    // A blob has 26 bytes besides its 1,050 of data. The header and two blobs make 72 + 2 * 1,076
    // = 2,224, which leaves 16 bytes for the remaining members of the entry.
    EXPECT_EQ(sizeof(PropertyBlob), 1076u);
}

TEST(EntryRecord, ResetDefaults) {
    EntryRecord e;
    // Fills the record with a pattern first, so that a field which reset() forgets can't pass by
    // happening to be zero.
    std::memset(static_cast<void*>(&e), 0xAB, sizeof e);
    e.reset();
    EXPECT_EQ(e.header.count_b, 2);
    const uint8_t flags[4] = {0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(e.header.flags4, flags, 4), 0);
    EXPECT_EQ(e.header.scale_a, 0.8f);
    EXPECT_EQ(e.header.scale_b, 0.99f);
    EXPECT_EQ(e.header.option_value, -1);
    EXPECT_EQ(e.header.option_set, 0);
    EXPECT_EQ(e.header.label_a[0], 0);
    // The last byte of the label field, so the clearing has to reach its end.
    EXPECT_EQ(e.header.label_b[19], 0);
    EXPECT_EQ(e.main_values.type(), hash_name32("MainValues"));
    EXPECT_EQ(e.more_values.type(), hash_name32("MoreValues"));
    EXPECT_EQ(e.main_values.byte_count, 0);
    EXPECT_EQ(e.main_values.capacity, 1050);
    EXPECT_EQ(e.source_id, 0u);
    EXPECT_EQ(e.derived_a, 0);
    EXPECT_EQ(e.r_value, 0);
    EXPECT_EQ(e.keep_labels, 0);
}

TEST(EntryRecord, HeaderAssignKeepsAnUnsetOption) {
    EntryHeader src, dst;
    src.reset();
    dst.reset();
    dst.option_value = 44;
    // Present but not marked as set, so the target keeps its 44. Once option_set is 1 the same 7
    // is taken over. TextEntry::assign_head below treats the unset case differently and writes -1.
    src.option_value = 7;
    std::strcpy(src.label_a, "abc");
    src.count_b = 9;
    EntryHeader::assign(dst, src);
    EXPECT_EQ(dst.option_value, 44);
    EXPECT_STREQ(dst.label_a, "abc");
    EXPECT_EQ(dst.count_b, 9);
    src.option_set = 1;
    EntryHeader::assign(dst, src);
    EXPECT_EQ(dst.option_value, 7);
}

// The text entry's copies: the head takes -1 for an absent optional value; each text is reset
// before exactly `count` bytes arrive (the destination's later bytes stay, link 0, capacity
// 1,050); an entry assigned to itself is unchanged.
TEST(TextEntry, AssignHeadAndAssign) {
    static_assert(sizeof(TextEntry) == 2240 && sizeof(CountedText1050) == 1076);
    TextEntry src, dst;
    src.reset();
    dst.reset();
    std::strcpy(src.header.label_a, "abc");
    src.header.option_value = 7;  // not set: never copied
    dst.header.option_value = 44;
    TextEntry::assign_head(dst, src);
    EXPECT_EQ(dst.header.option_value, -1);
    EXPECT_STREQ(dst.header.label_a, "abc");
    src.header.option_set = 1;
    TextEntry::assign_head(dst, src);
    EXPECT_EQ(dst.header.option_value, 7);

    CountedText1050& a = src.main_values;
    a.set_type(0x1122334455667788ull);
    a.byte_count = 3;
    // A wrong capacity and non-zero reserved words in the source. The target must end with its own
    // 1,050 and zeros, so these fields can't simply be copied along.
    a.capacity = 9;
    a.reserved[0] = a.reserved[1] = 0xFFFFFFFFu;
    // Four bytes are present but the count is 3. With the target filled with q beforehand, the
    // result xyzqq shows that w wasn't copied and that later bytes weren't cleared.
    std::memcpy(a.data, "xyzw", 4);
    std::memset(dst.main_values.data, 'q', 8);
    dst.main_values.reserved[0] = 5;
    src.source_id = 4321;
    src.keep_labels = 1;
    EXPECT_EQ(&TextEntry::assign(dst, src), &dst);
    EXPECT_EQ(dst.main_values.type(), 0x1122334455667788ull);
    EXPECT_EQ(dst.main_values.byte_count, 3);
    EXPECT_EQ(dst.main_values.capacity, 1050);
    EXPECT_EQ(dst.main_values.reserved[0], 0u);
    EXPECT_EQ(dst.main_values.reserved[1], 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.main_values.data), 5), "xyzqq");
    EXPECT_EQ(dst.source_id, 4321u);
    EXPECT_EQ(dst.keep_labels, 1);
    const TextEntry before = dst;
    // Assignment resets a text before its bytes arrive. With source and target the same object,
    // that reset would wipe out what is about to be copied.
    TextEntry::assign(dst, dst);
    EXPECT_EQ(std::memcmp(&before, &dst, sizeof dst), 0);
}

TEST(EntryRecord, FillFromDocument) {
    auto doc = std::make_unique<DocRecord2256>();
    std::memset(static_cast<void*>(doc.get()), 0, sizeof *doc);
    doc->id = 0xC0FFEE;
    // Bit 0 becomes keep_labels and bit 1 labels_forceable. The second fill, with flags 1, shows
    // that a cleared bit also clears the field in a record already filled.
    doc->flags = 3;
    doc->header.reset();
    std::strcpy(doc->header.label_a, "doc label");
    // Doesn't reach the entry, which has 0 here after the fill although the label beside it is
    // copied.
    doc->header.byte_c = 9;
    doc->first.type_word[0] = 11;
    doc->first.byte_count = 1076;  // more than an entry holds: cut to 1,050
    for (int i = 0; i < 1076; ++i) doc->first.bytes[i] = uint8_t(i);
    // The second word forms the upper half of the 64-bit type and the first word the lower, hence
    // 22 << 32 here and plain 11 for the other blob.
    doc->second.type_word[1] = 22;
    doc->second.byte_count = 3;
    EntryRecord e;
    e.reset();
    e.fill_from_document(*doc);
    EXPECT_EQ(e.source_id, 0xC0FFEEu);
    EXPECT_EQ(e.keep_labels, 1);
    EXPECT_EQ(e.labels_forceable, 1);
    EXPECT_STREQ(e.header.label_a, "doc label");
    EXPECT_EQ(e.header.byte_c, 0);
    EXPECT_EQ(e.main_values.type(), 11u);
    EXPECT_EQ(e.main_values.byte_count, 1050);
    // The last byte that fits, with the value 1049 modulo 256 = 25.
    EXPECT_EQ(e.main_values.data[1049], uint8_t(1049));
    EXPECT_EQ(e.more_values.type(), uint64_t(22) << 32);
    EXPECT_EQ(e.more_values.byte_count, 3);
    doc->flags = 1;
    e.fill_from_document(*doc);
    EXPECT_EQ(e.keep_labels, 1);
    EXPECT_EQ(e.labels_forceable, 0);
}

TEST(EntryRecord, DerivedBytesFollowTheMainValues) {
    auto doc = std::make_unique<DocRecord2256>();
    std::memset(static_cast<void*>(doc.get()), 0, sizeof *doc);
    EntryRecord e;
    e.reset();
    // Property "derived_a" = 0.25 and scale 2: c = 0.75, derived_a = int(75.5) = 75,
    // t = 7.5, derived_b = int(56.25 * 2 + 0.5) = 113.
    PropertyBlob b;
    // A temporary blob serves to encode the two properties. Its bytes and count are copied only
    // after both are set, since byte_count covers what has been added so far.
    PropertyBlob::construct(b, "MainValues");
    ASSERT_TRUE(b.set_value("derived_a", 0.25f));
    ASSERT_TRUE(b.set_value("scale", 2.0f));
    std::memcpy(doc->first.bytes, b.data, size_t(b.byte_count));
    doc->first.byte_count = b.byte_count;
    e.fill_from_document(*doc);
    EXPECT_EQ(e.derived_a, 75);
    EXPECT_EQ(e.derived_b, 113);
}

TEST(EntryRecord, Relabel) {
    const std::string table = text_table_file({{EntryRecord::kRelabelTextKey, "ALTERNATIVE-TEXT-LONG"}});
    // The table is shared by the whole process, so the test unloads it at the end and leaves no
    // texts behind for others.
    ASSERT_TRUE(TextTable::load_bytes(table.data(), int64_t(table.size()), false));
    EntryRecord e;
    e.reset();
    std::strcpy(e.header.label_a, "ABCD");
    std::strcpy(e.header.label_b, "WXYZ");
    e.relabel(false);
    EXPECT_STREQ(e.header.label_a, "A");
    // "W-" takes two characters, which leaves room for the first 17 of the text.
    EXPECT_STREQ(e.header.label_b, "W-ALTERNATIVE-TEXT-");  // cut to the field's 19 characters
    // Kept labels change only when forced and forceable.
    std::strcpy(e.header.label_a, "ABCD");
    // Three cases follow: forced but not forceable, forceable but not forced, and both. Only the
    // last one changes a kept label.
    e.keep_labels = 1;
    e.relabel(true);
    EXPECT_STREQ(e.header.label_a, "ABCD");
    e.labels_forceable = 1;
    e.relabel(false);
    EXPECT_STREQ(e.header.label_a, "ABCD");
    e.relabel(true);
    EXPECT_STREQ(e.header.label_a, "A");
    TextTable::unload();
}

// ---- saved form ------------------------------------------------------------------------------

void declare(SchemaContext& ctx) {
    RecordField::add_nested(*ctx.layout, *ctx.db, "entry", *EntryRecord::declare_schema(*ctx.db), 1);
}
void write(SchemaContext& ctx) {
    // The nested record starts at the holder's base plus the offset of its field, which is looked
    // up rather than assumed to be 0.
    EntryRecord::write_schema(*static_cast<EntryRecord*>(ctx.object), *ctx.db, *ctx.buffer,
                              ctx.base + ctx.layout->find_field("entry")->offset);
}
void read(SchemaContext& ctx) {
    // Without a layout, or without the field, nothing is read and the object keeps its values.
    if (!ctx.layout) return;
    const RecordField* f = ctx.layout->find_field("entry");
    if (f) EntryRecord::read_schema(*static_cast<EntryRecord*>(ctx.object), *ctx.db, *ctx.blob, ctx.base + f->offset);
}
const SchemaRecordType kHolderType{kRoot, declare, write, read};

// Sets values that differ from the defaults of reset(), so a member that a load skips is noticed.
// The second blob is full to its capacity of 1,050 bytes.
EntryRecord sample() {
    EntryRecord e;
    e.reset();
    std::strcpy(e.header.label_a, "alpha");
    std::strcpy(e.header.label_b, "beta");
    e.header.option_set = 1;
    e.header.option_value = -77;
    e.header.count_b = 5;
    e.header.flags4[1] = 9;
    e.header.scale_b = 1.5f;
    e.main_values.set_value("derived_a", 0.5f);
    e.more_values.byte_count = 1050;
    for (int i = 0; i < 1050; ++i) e.more_values.data[i] = uint8_t(i * 7);
    e.source_id = 0xFEDCBA98u;
    e.derived_a = 3;
    e.derived_b = 4;
    e.r_value = -5;
    e.labels_forceable = 1;
    return e;
}

TEST(EntryRecordSchema, RoundTripInEitherOrder) {
    const EntryRecord src = sample();
    const auto native = blob_test::save(kHolderType, &src);
    ASSERT_FALSE(native.empty());
    // The same checks run on the saved bytes and on their counterpart in the other byte order.
    // Each pass starts from a freshly reset record, so nothing carries over.
    for (const auto& bytes : {native, blob_test::other_order(native, kRoot)}) {
        EntryRecord back;
        back.reset();
        ASSERT_EQ(blob_test::load(kHolderType, &back, bytes).status, SchemaLoadStatus::Loaded);
        EXPECT_EQ(std::memcmp(&back.header, &src.header, sizeof(EntryHeader)), 0);
        EXPECT_EQ(back.main_values.type(), src.main_values.type());
        EXPECT_EQ(back.main_values.byte_count, src.main_values.byte_count);
        EXPECT_FLOAT_EQ(back.main_values.value_of("derived_a"), 0.5f);
        EXPECT_EQ(back.more_values.byte_count, 1050);
        EXPECT_EQ(std::memcmp(back.more_values.data, src.more_values.data, 1050), 0);
        EXPECT_EQ(back.source_id, src.source_id);
        EXPECT_EQ(back.derived_a, 3);
        EXPECT_EQ(back.derived_b, 4);
        EXPECT_EQ(back.r_value, -5);
        EXPECT_EQ(back.labels_forceable, 1);
    }
}

TEST(EntryRecordSchema, MissingMembersKeepTheirFields) {
    const EntryRecord src = sample();
    const auto native = blob_test::save(kHolderType, &src);
    const auto bytes = blob_test::reshape(
        native, kRoot, {{"EntryRecord", "r_value", true}, {"EntryRecord", "meta", true}, {"MoreValues", "data", true}});
    EntryRecord back;
    back.reset();
    // Values that neither the sample nor reset() uses. If they are still there after the load, the
    // fields were really left alone.
    back.r_value = 12;
    back.header.count_b = 8;
    // The exception among the three: a blob whose data is missing becomes empty instead of keeping
    // its old count of 4.
    back.more_values.byte_count = 4;
    blob_test::load(kHolderType, &back, bytes);
    EXPECT_EQ(back.r_value, 12);
    EXPECT_EQ(back.header.count_b, 8);
    EXPECT_EQ(back.more_values.byte_count, 0);  // no stored bytes: nothing held
    EXPECT_EQ(back.source_id, src.source_id);
}

}  // namespace
