// Struct values saved as records and loaded under changed kind definitions.
#include <gtest/gtest.h>

#include "record_test_support.h"
#include "struct_fixture.h"

using namespace records_test;

namespace {

// These tests turn a value into a blob and load it into a value whose kind may since have been
// defined differently. The usual path is define, make, fill, save, define again, make and load,
// with field() finding descriptors of whichever registry is current at that point. Other tests
// assemble a blob by hand or read the saved table through a record database, to pin down names,
// offsets and byte order. save() and load() wrap the schema calls so that the tests can pass plain
// byte vectors around.
class StructRecords : public StructFixture {
protected:
    // Copies the bytes out before releasing the buffer, so the result stays valid on its own and
    // can be loaded after another definition. A failed save is reported but does not end the test.
    std::vector<uint8_t> save(StructValue* v) {
        ByteBuffer out;
        EXPECT_TRUE(StructSchema::save_blob(v, out));
        std::vector<uint8_t> bytes(out.data, out.data + out.size);
        out.release();
        return bytes;
    }
    // Passes a view of the vector's bytes with a 32-bit size, so the vector has to stay alive and
    // unchanged during the call.
    RecordTableStatus load(StructValue* v, const std::vector<uint8_t>& bytes) {
        return StructSchema::load_blob(v, {bytes.data(), uint32_t(bytes.size())});
    }
};

// "pt" is listed first because "rec" nests it. Fields with a default make it possible to tell a
// restored value from a reset one, and "calc" is a function without storage.
constexpr const char* kBefore = R"(return {kinds = {
    {pt = ordered{"x", {type = "integer", width = 2, default = 1}}},
    {rec = ordered{
        "arr", {type = "integer", width = 1, count = 4, default = 9},
        "shrink", {type = "integer", width = 1, count = 4},
        "pts", {type = "struct", kind = "pt", count = 3},
        "name", {type = "string", width = 16},
        "small", {type = "integer", width = 1},
        "big", {type = "integer", width = 8},
        "code", {type = "number", width = 1, min = 0, max = 1},
        "keep", {type = "integer", width = 1, transient = true},
        "ro", {type = "integer", width = 1, read_only = true, default = 4},
        "calc", function(v) return 1 end,
    }},
}})";

// The same kinds redefined: rec gained "added", arr grew to 6, shrink went down to 2, pts to 5,
// name narrowed to 8 bytes, small widened to 4 bytes, big (saved 8 bytes wide) is now 4 bytes,
// the number code is now 2 bytes wide, and pt gained a field.
constexpr const char* kAfter = R"(return {kinds = {
    {pt = ordered{"y", {type = "integer", width = 1, default = 7}, "x", {type = "integer", width = 2, default = 1}}},
    {rec = ordered{
        "added", {type = "integer", width = 2, default = 321},
        "name", {type = "string", width = 8},
        "pts", {type = "struct", kind = "pt", count = 5},
        "shrink", {type = "integer", width = 1, count = 2},
        "arr", {type = "integer", width = 1, count = 6, default = 9},
        "small", {type = "integer", width = 4},
        "big", {type = "integer", width = 4, default = 55},
        "code", {type = "number", width = 2, min = 0, max = 1},
        "keep", {type = "integer", width = 1, transient = true},
        "ro", {type = "integer", width = 1, read_only = true, default = 4},
    }},
}})";

}  // namespace

TEST_F(StructRecords, ValueLoadsUnderAChangedDefinition) {
    define(kBefore);
    StructValue* v = make("rec");
    for (int i = 0; i < 4; ++i) {
        // Different numbers per element, 1 to 4 and 10 to 13, so that a shifted or swapped element
        // would be noticed after loading.
        StructSchema::set_field_int(v, field("rec", "arr"), uint32_t(i + 1), i);
        StructSchema::set_field_int(v, field("rec", "shrink"), uint32_t(10 + i), i);
    }
    StructField* pts = field("rec", "pts");
    for (int i = 0; i < 3; ++i) {
        auto* p = reinterpret_cast<StructValue*>(StructSchema::field_address(v, *pts, i));
        StructSchema::set_field_int(p, field("pt", "x"), uint32_t(100 + i), kStructNoIndex);
    }
    // Twelve characters fit the saved width of 16 but not the later width of 8, which forces a cut
    // on loading.
    StructSchema::set_field_string(v, field("rec", "name"), "abcdefghijkl", kStructNoIndex);
    // The top bit of the byte is set, so widening it with a sign would give 0xFFFFFFFF instead of
    // 0xFF.
    StructSchema::set_field_int(v, field("rec", "small"), 0xFF, kStructNoIndex);
    // Fills the eight bytes with a pattern, so that the 55 expected after loading cannot be
    // mistaken for saved data.
    std::memset(v->data() + field("rec", "big")->offset, 0x11, 8);
    // The code is written directly, past the scaling, so its exact value is known when it is
    // compared later.
    v->data()[field("rec", "code")->offset] = 200;
    const std::vector<uint8_t> bytes = save(v);

    // From here on field() describes the new layout. The field order differs from the saved one,
    // so the load has to match fields by name and cannot rely on offsets.
    define(kAfter);
    StructValue* w = make("rec");
    // The target starts with values that are not defaults: loading must replace "added" with 321
    // and "ro" with 4, but leave the transient "keep" at 3.
    StructSchema::set_field_int(w, field("rec", "keep"), 3, kStructNoIndex);
    StructSchema::set_field_int(w, field("rec", "added"), 5, kStructNoIndex);
    // Written as a raw byte because the integer setter refuses read_only fields.
    w->data()[field("rec", "ro")->offset] = 99;
    ASSERT_EQ(load(w, bytes), RecordTableStatus::Ok);

    EXPECT_EQ(StructSchema::field_int(w, *field("rec", "added"), 0), 321u) << "a new field gets its default";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(StructSchema::field_int(w, *field("rec", "arr"), i), uint32_t(i + 1));
    // Four elements were saved and the field now has six, so the last two take the default.
    EXPECT_EQ(StructSchema::field_int(w, *field("rec", "arr"), 4), 9u);
    EXPECT_EQ(StructSchema::field_int(w, *field("rec", "arr"), 5), 9u);
    // Only the first two of the four saved elements have a place now; 12 and 13 are dropped.
    EXPECT_EQ(StructSchema::field_int(w, *field("rec", "shrink"), 1), 11u);
    StructField* wpts = field("rec", "pts");
    for (int i = 0; i < 5; ++i) {
        auto* p = reinterpret_cast<StructValue*>(StructSchema::field_address(w, *wpts, i));
        // Nested values are matched by field name as well: saved elements keep x although y now
        // lies in front of it, and the two new elements get the default 1. No saved element had y,
        // so it is 7 throughout.
        EXPECT_EQ(StructSchema::field_int(p, *field("pt", "x"), 0), i < 3 ? uint32_t(100 + i) : 1u) << i;
        EXPECT_EQ(StructSchema::field_int(p, *field("pt", "y"), 0), 7u) << i;
    }
    // A width of 8 leaves seven characters and the terminator.
    EXPECT_STREQ(StructSchema::field_string(w, *field("rec", "name"), 0), "abcdefg");
    EXPECT_EQ(StructSchema::field_int(w, *field("rec", "small"), 0), 0xFFu) << "zero-extended";
    EXPECT_EQ(StructSchema::field_int(w, *field("rec", "big"), 0), 55u) << "a saved width of 8: the default";
    uint16_t code;
    std::memcpy(&code, w->data() + field("rec", "code")->offset, 2);
    // The stored code is carried over unchanged, so the number it stands for shrinks from 200 /
    // 255 to 200 / 65535.
    EXPECT_EQ(code, 200) << "codes are not rescaled";
    EXPECT_EQ(StructSchema::field_int(w, *field("rec", "keep"), 0), 3u) << "transient fields are left alone";
    EXPECT_EQ(StructSchema::field_int(w, *field("rec", "ro"), 0), 4u) << "read_only fields are reset";
}

TEST_F(StructRecords, SavedFieldsFollowTheElementNamePattern) {
    define(R"(return {kinds = {{rec = ordered{"a", {type = "integer", width = 2, count = 2},
                                               "t", {type = "integer", width = 1, transient = true},
                                               "f", function() return 0 end}}}})");
    StructValue* v = make("rec");
    // The bytes within each element differ, which makes both the element and the byte order
    // visible in the record.
    StructSchema::set_field_int(v, field("rec", "a"), 0x0102, 0);
    StructSchema::set_field_int(v, field("rec", "a"), 0x0304, 1);
    const std::vector<uint8_t> bytes = save(v);
    // The table holds one layout with the two raw element fields; the record their bytes.
    ScopedDatabase d;
    // The result is the length of the table, which is also where the record's bytes begin.
    const uint32_t t = d->read_table({bytes.data(), uint32_t(bytes.size())}, 0, nullptr);
    ASSERT_GT(t, 0u);
    RecordLayout* layout = d->find_layout("struct:rec");
    ASSERT_NE(layout, nullptr);
    // Each element of "a" is a field of its own. The transient field and the function leave no
    // trace in the layout.
    EXPECT_EQ(layout->field_count(), 2);
    EXPECT_EQ(layout->size, 4u);
    RecordField* a1 = layout->find_field_by_hash(fnv("a[1]"));
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->layout, kRaw);
    // For a raw field the count is the element's width in bytes, not a number of elements.
    EXPECT_EQ(a1->count, 2);
    // Checked with an assertion because the next lines index into the vector. Four record bytes
    // follow the table and nothing else.
    ASSERT_EQ(bytes.size(), t + 4);
    EXPECT_EQ(bytes[t + a1->offset], 0x04);
    // 0x0304 is stored low byte first, so 0x04 comes before 0x03.
    EXPECT_EQ(bytes[t + a1->offset + 1], 0x03);
}

TEST_F(StructRecords, DeclaringAKindTwiceAddsItsFieldsOnce) {
    define(R"(return {kinds = {{rec = {a = {type = "integer", width = 4, count = 3}}}}})");
    ScopedDatabase d;
    RecordLayout* first = nullptr;
    RecordLayout* second = nullptr;
    StructSchema::declare_layout(d.db, *kind("rec"), &first);
    // The second declaration finds the layout by its name and hands back the same one. Adding the
    // fields again would give six of them and a size of 24.
    StructSchema::declare_layout(d.db, *kind("rec"), &second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->field_count(), 3);
    EXPECT_EQ(first->size, 12u);
}

TEST_F(StructRecords, ForeignOrMissingLayoutsAndOtherByteOrder) {
    define(R"(return {kinds = {{rec = ordered{"a", {type = "integer", width = 4, default = 6},
                                               "b", {type = "integer", width = 2, default = 8}}}}})");
    StructValue* v = make("rec");
    // A big-endian blob assembled here: a = 0x01020304, b = 0x0506.
    Bytes b;
    // Set before anything is written, so that both the table and the record come out in big-endian
    // order.
    b.big = true;
    // The record is 6 bytes long: four for "a" at offset 0 and two for "b" at offset 4, named in
    // the element pattern that saving uses.
    put_table(b, {{"struct:rec", 6, {{"a[0]", 0, kRaw, 4}, {"b[0]", 4, kRaw, 2}}}});
    b.u32(0x01020304).u16(0x0506);
    ASSERT_EQ(StructSchema::load_blob(v, b.blob()), RecordTableStatus::Ok);
    // Raw fields carry no number type, so the swap has to reverse the full width of each element:
    // four bytes here, two for "b".
    EXPECT_EQ(StructSchema::field_int(v, *field("rec", "a"), 0), 0x01020304u);
    EXPECT_EQ(StructSchema::field_int(v, *field("rec", "b"), 0), 0x0506u);
    // A blob without the kind's layout resets the value.
    Bytes other;
    put_table(other, {{"struct:else", 1, {{"z[0]", 0, kRaw, 1}}}});
    other.u8(1);
    EXPECT_EQ(StructSchema::load_blob(v, other.blob()), RecordTableStatus::Ok);
    // The previous load left 0x01020304 here, so 6 shows that the default was put back although
    // the status is Ok.
    EXPECT_EQ(StructSchema::field_int(v, *field("rec", "a"), 0), 6u);
    // A corrupt blob is refused and resets the value the same way.
    StructSchema::set_field_int(v, field("rec", "a"), 1, 0);
    const std::vector<uint8_t> bad = {0xBC, 0xED, 0x34, 0x12, 2, 0, 0, 0};
    EXPECT_EQ(load(v, bad), RecordTableStatus::BadVersion);
    // The field was set to 1 just before, since it already held 6; without that a missing reset
    // would go unnoticed.
    EXPECT_EQ(StructSchema::field_int(v, *field("rec", "a"), 0), 6u);
    // A cut record: the element past the end reads as zeros.
    std::vector<uint8_t> cut = b.data;
    // This leaves one of the two bytes of "b". The partial element is not used, so the result is
    // neither 0x0500 nor the default 8.
    cut.resize(cut.size() - 1);
    ASSERT_EQ(load(v, cut), RecordTableStatus::Ok);
    EXPECT_EQ(StructSchema::field_int(v, *field("rec", "b"), 0), 0u);
}
