/*
 * Checks how record fields are read out of stored tables and written into buffers: conversion by
 * stored width, absent and cut-off fields, the names of counted arrays and a 16-byte text copy.
 * The reading tests assemble a layout table with its record bytes after it, load the table into a
 * database, and then read fields by name relative to the offset where the table ends. The writing
 * test goes the other way, from a layout declared in code to the raw bytes of a buffer. Two of the
 * reader tests run once per byte order and expect the same values from both.
 */
#include "records/layouts/record_fields.h"

#include <gtest/gtest.h>

#include "record_test_support.h"

using namespace records_test;

namespace {

// A stored table with one layout "rec" and its record bytes after it, in either byte order.
struct StoredRecord {
    // blob() points into this vector, so bytes added after a blob was taken can leave that blob
    // dangling.
    Bytes bytes;
    ScopedDatabase d;
    RecordLayout* rec = nullptr;
    uint32_t base = 0;

    StoredRecord(const std::vector<StoredField>& fields, uint32_t size, bool big, void (*fill)(Bytes&)) {
        // Must be set before the first append, because each multi-byte append looks at it to order
        // its bytes.
        bytes.big = big;
        put_table(bytes, {{"rec", size, fields}});
        // The size before fill() runs is where the record starts. A one-layout table takes 8 bytes
        // of header, 6 for the name entry, 6 for the layout and 12 per field, so six fields put
        // the record at 92.
        base = uint32_t(bytes.size());
        fill(bytes);
        // read_table returns the offset just past the table, so this shows that it consumed the
        // whole table and none of the record. GoogleTest's ASSERT macros cannot be used in a
        // constructor, hence the non-fatal form.
        EXPECT_EQ(d->read_table(bytes.blob(), 0, nullptr), base);
        rec = d->find_layout("rec");
    }
    RecordBlob blob() const { return bytes.blob(); }
};

}  // namespace

// The conversion tables of the one-element readers, over one stored record per byte order.
TEST(RecordFields, OneElementReadersConvertByStoredWidth) {
    // The offsets are packed without padding: the widths 1, 2, 4, 8, 1 and 16 add up to the record
    // size of 32. This puts w2, d4 and q8 at odd offsets, so the readers must cope with unaligned
    // values.
    const std::vector<StoredField> fields = {
        {"b1", 0, kU8, 1},     // 0xFF
        {"w2", 1, kU16, 1},    // 0xFFFE
        {"d4", 3, kU32, 1},    // 0x00000005
        {"q8", 7, kS64, 1},    // 2^32 + 2
        {"two", 15, kU8, 1},   // 2
        {"v16", 16, 65012, 1}, // a 16-byte vector: no conversion
    };
    for (bool big : {false, true}) {
        StoredRecord s(fields, 32, big, [](Bytes& b) {
            // The appends must follow the order and widths of the fields above. The upper half of
            // q8 is non-zero so that a reader keeping the wrong word would give 1 instead of 2.
            b.u8(0xFF).u16(0xFFFE).u32(5).u64((1ull << 32) + 2).u8(2).zeros(16);
        });
        const RecordBlob blob = s.blob();
        ASSERT_NE(s.rec, nullptr);
        int16_t i16 = 0;
        int32_t i32 = 0;
        uint16_t u16 = 0;
        uint8_t u8 = 0;
        EXPECT_EQ(RecordField::read_i16(*s.rec, s.d.db, blob, s.base, &i16, "b1"), 1u);
        EXPECT_EQ(i16, 255) << "a byte is zero-extended to int16";
        EXPECT_EQ(RecordField::read_i32(*s.rec, s.d.db, blob, s.base, &i32, "b1"), 1u);
        EXPECT_EQ(i32, -1) << "a byte is sign-extended to int32";
        // The field is declared unsigned, yet 0xFFFE comes out as -2: for this reader the stored
        // width decides, not the stored sign. The result is the stored width, not the size of the
        // destination.
        EXPECT_EQ(RecordField::read_i32(*s.rec, s.d.db, blob, s.base, &i32, "w2"), 2u);
        EXPECT_EQ(i32, -2);
        EXPECT_EQ(RecordField::read_i32(*s.rec, s.d.db, blob, s.base, &i32, "d4"), 4u);
        EXPECT_EQ(i32, 5) << big;
        EXPECT_EQ(RecordField::read_i32(*s.rec, s.d.db, blob, s.base, &i32, "q8"), 8u);
        EXPECT_EQ(i32, 2) << "the low 32 bits of an 8-byte value";
        EXPECT_EQ(RecordField::read_u8(*s.rec, s.d.db, blob, s.base, &u8, "w2"), 2u);
        EXPECT_EQ(u8, 0xFE);
        EXPECT_EQ(RecordField::read_bool(*s.rec, s.d.db, blob, s.base, &u8, "two"), 1u);
        EXPECT_EQ(u8, 2) << "a 1-byte bool is taken unchanged";
        // Wider values are reduced to 0 or 1, unlike the one-byte 2 above, which stays 2.
        EXPECT_EQ(RecordField::read_bool(*s.rec, s.d.db, blob, s.base, &u8, "q8"), 8u);
        EXPECT_EQ(u8, 1);
        u16 = 77;
        // The field exists, so the fallback 9 is not used either. The result is 2 although nothing
        // was stored, so the result of read_u16 cannot tell a conversion from none.
        EXPECT_EQ(RecordField::read_u16(*s.rec, s.d.db, blob, s.base, &u16, "q8", 9), 2u);
        EXPECT_EQ(u16, 77) << "read_u16 leaves an 8-byte field alone";
        EXPECT_EQ(RecordField::read_u16(*s.rec, s.d.db, blob, s.base, &u16, "d4", 9), 2u);
        EXPECT_EQ(u16, 5);
        i32 = 123;
        EXPECT_EQ(RecordField::read_i32(*s.rec, s.d.db, blob, s.base, &i32, "v16"), 0u);
        EXPECT_EQ(i32, 123) << "other widths leave the destination";
        // Missing fields: defaults when given, results 0 (2 for read_u16).
        const int32_t fallback = 42;
        // read_i32 takes its default through a pointer, so null can mean that there is none;
        // read_u16 takes it by value and therefore has one on each call.
        EXPECT_EQ(RecordField::read_i32(*s.rec, s.d.db, blob, s.base, &i32, "missing", &fallback), 0u);
        EXPECT_EQ(i32, 42);
        EXPECT_EQ(RecordField::read_u16(*s.rec, s.d.db, blob, s.base, &u16, "missing", 9), 2u);
        EXPECT_EQ(u16, 9);
    }
}

// The destination decides the extension: the same stored 0xFFFE becomes -2 in the signed array and
// 65534 in the unsigned one. Results count stored bytes, so two 16-bit elements give 4 although 8
// bytes are filled.
TEST(RecordFields, ArrayReadersWidenBySign) {
    const std::vector<StoredField> fields = {{"w", 0, kS16, 2}, {"flags", 4, kU8, 3}};
    StoredRecord s(fields, 7, false, [](Bytes& b) { b.u16(0xFFFE).u16(3).u8(0).u8(1).u8(2); });
    int32_t si[2] = {};
    uint32_t ui[2] = {};
    uint8_t bytes[3] = {};
    EXPECT_EQ(RecordField::read_i32_array(*s.rec, s.d.db, s.blob(), s.base, si, "w", 2), 4u);
    EXPECT_EQ(si[0], -2);
    EXPECT_EQ(si[1], 3);
    EXPECT_EQ(RecordField::read_u32_array(*s.rec, s.d.db, s.blob(), s.base, ui, "w", 2), 4u);
    EXPECT_EQ(ui[0], 65534u);
    EXPECT_EQ(RecordField::read_bytes(*s.rec, s.d.db, s.blob(), s.base, bytes, "flags", 3), 3u);
    EXPECT_EQ(bytes[2], 2);
    const RecordField* flags = s.rec->find_field("flags");
    uint8_t as_bool[3] = {};
    EXPECT_EQ(read_bool_elements_by_width(1, *flags, s.blob(), s.base, as_bool, 3, true), 3u);
    EXPECT_EQ(as_bool[2], 1) << "the bool converter maps any non-zero value to 1";
    EXPECT_EQ(RecordField::read_i32_array(*s.rec, s.d.db, s.blob(), s.base, si, "missing", 2), 0u);
}

TEST(RecordFields, ValuesPastTheEndReadAsZero) {
    // The record claims 8 bytes, the data ends one byte into the second field.
    Bytes b;
    put_table(b, {{"rec", 8, {{"x", 0, kU32, 1}, {"y", 4, kU32, 1}}}});
    const uint32_t base = uint32_t(b.size());
    b.u32(7).u8(1).u8(2).u8(3);  // y is one byte short
    // A copy made to the size of the data, so that a memory checker can notice a read past the
    // end; the vector inside b may have spare capacity.
    std::vector<uint8_t> exact = b.data;
    ScopedDatabase d;
    const RecordBlob blob{exact.data(), uint32_t(exact.size())};
    ASSERT_EQ(d->read_table(blob, 0, nullptr), base);
    RecordLayout* rec = d->find_layout("rec");
    int32_t v = -5;
    EXPECT_EQ(RecordField::read_i32(*rec, d.db, blob, base, &v, "x"), 4u);
    EXPECT_EQ(v, 7);
    // Three of the four bytes of y exist, but the value becomes 0 rather than a partial number.
    // The result is still 4, so callers cannot detect the cut from it.
    EXPECT_EQ(RecordField::read_i32(*rec, d.db, blob, base, &v, "y"), 4u);
    EXPECT_EQ(v, 0);
    uint32_t many[4] = {9, 9, 9, 9};
    // The start lies far outside the data and all four elements are still set to 0, replacing the
    // nines. The result is the full 4 * 4 = 16.
    EXPECT_EQ(RecordField::read_u32_array(*rec, d.db, blob, base + 1000000, many, "x", 4), 16u);
    EXPECT_EQ(many[3], 0u);
}

TEST(RecordFields, WritersStoreInMachineOrderAndStayInsideTheBuffer) {
    ScopedDatabase d;
    RecordLayout* rec = d->create_layout("rec");
    RecordField::add_u16(*rec, d.db, "h", 2);
    RecordField::add_by_type_name_b(*rec, d.db, "w", 1);
    ByteBuffer buffer;
    buffer.init();
    // Two bytes more than the record needs, so that it can be written at base 2 and the bytes
    // before it checked as untouched.
    ASSERT_TRUE(buffer.reserve(rec->size + 2));
    const uint16_t h[2] = {0x0102, 0x0304};
    const uint32_t w = 0x0A0B0C0D;
    EXPECT_EQ(RecordField::write_u16_array(*rec, d.db, buffer, 2, h, "h", 2), 4u);
    EXPECT_EQ(RecordField::write_u32_array(*rec, d.db, buffer, 2, &w, "w", 1), 4u);
    // The values appear low byte first, which holds on a little-endian machine: h fills bytes 2 to
    // 5 and w, at offset 4 in the record, bytes 6 to 9.
    const std::vector<uint8_t> expected = {0, 0, 0x02, 0x01, 0x04, 0x03, 0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(std::vector<uint8_t>(buffer.data, buffer.data + buffer.size), expected);
    // Base 7 plus offset 4 puts w at byte 11, beyond the 10 bytes of the buffer, so nothing is
    // written.
    EXPECT_EQ(RecordField::write_u32_array(*rec, d.db, buffer, 7, &w, "w", 1), 0u) << "past the buffer";
    EXPECT_EQ(RecordField::write_u32_array(*rec, d.db, buffer, 0, &w, "missing", 1), 0u);
    EXPECT_EQ(RecordField::write_u32_array(*rec, d.db, buffer, 0, &w, "w", 0), 0u);
    buffer.release();
}

TEST(RecordFields, CountedArrayNamesAreCutAt261Characters) {
    const std::string base258(258, 'n');
    const std::string base261(261, 'n');
    // 258 characters leave room for exactly three of the suffix. At 261 none of it fits, and the
    // count name equals the plain array name.
    EXPECT_EQ(std::string(counted_array_count_name(base258.c_str()).c_str()), base258 + std::string(kCountedArrayCountSuffix, 3));
    EXPECT_EQ(std::string(counted_array_count_name(base261.c_str()).c_str()), base261);
    EXPECT_EQ(std::string(counted_array_element_name("xs").c_str()), std::string("xs") + kCountedArrayElementSuffix);
    EXPECT_STRNE(kCountedArrayCountSuffix, kCountedArrayElementSuffix);
}

TEST(RecordFields, CopyText16KeepsFifteenCharacters) {
    uint8_t out[16];
    std::memset(out, 0xAA, sizeof out);
    copy_text16(out, "abcdefghijklmnopqrst");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "abcdefghijklmno");
    EXPECT_EQ(out[15], 0);
    copy_text16(out, "ab");
    // The buffer still holds the first text, so a zero here shows that the shorter copy wrote its
    // own end over the old 'c'.
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[15], 0);
}

// The raw integer reader: widths 1 and 2 sign-extended, 8 keeps the low word, other widths and
// reads past the end as the table says.
TEST(RecordFields, RawIntegerReaderByWidth) {
    // The last field claims bytes 15 to 18, but only one byte is filled in for it, so the blob
    // ends inside it.
    const std::vector<StoredField> fields = {{"b1", 0, kU8, 1}, {"w2", 1, kU16, 1}, {"d4", 3, kU32, 1},
                                             {"q8", 7, kS64, 1}, {"end", 15, kU32, 1}};
    for (bool big : {false, true}) {
        StoredRecord s(fields, 19, big, [](Bytes& b) { b.u8(0xFF).u16(0x8000).u32(0x80000001u).u64((1ull << 32) + 2).u8(7); });
        const RecordBlob blob = s.blob();
        // The raw reader is given no database, so the caller must pass both the width and whether
        // the stored bytes are in machine order.
        const bool native = s.d->native_order == 1;
        struct Case {
            const char* field;
            uint32_t width;
            uint32_t result;
            int32_t value;
        };
        // Widths 3 and 16 are unsupported: the result is 0 and the 55 set before each call stays.
        // A supported width past the end differs, as it gives the full width and stores 0.
        const Case cases[] = {{"b1", 1, 1, -1},       {"w2", 2, 2, -32768}, {"d4", 4, 4, int32_t(0x80000001u)},
                              {"q8", 8, 8, 2},        {"d4", 3, 0, 55},     {"d4", 16, 0, 55},
                              {"end", 4, 4, 0}};  // 4 bytes from the last one run past the end: 0
        for (const Case& c : cases) {
            int32_t out = 55;
            const RecordField* f = s.rec->find_field(c.field);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(RecordField::read_raw_integer(c.width, *f, blob, s.base, &out, native), c.result) << c.field << big;
            EXPECT_EQ(out, c.value) << c.field << " width " << c.width << " big " << big;
        }
    }
}
