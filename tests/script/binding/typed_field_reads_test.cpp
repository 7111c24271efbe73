// Typed field reads: widths from the field's type layout, byte order, bounds and defaults.
#include "script/binding/typed_field_reads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The two lookups the reads use, over a fixed table: fields by name, layouts by index.
struct FakeType {
    uint32_t size;
};
struct FakeDatabase {
    std::vector<std::pair<uint16_t, FakeType>> types;
    uint8_t native_order = 1;
    const FakeType* layout_at(uint16_t index) const {
        for (const auto& [i, t] : types)
            if (i == index) return &t;
        return nullptr;
    }
};
struct FakeLayout {
    std::vector<std::pair<std::string, RecordField>> fields;
    const RecordField* find_field(const NameArg& name) const {
        for (const auto& [n, f] : fields)
            if (n == name.c_str()) return &f;
        return nullptr;
    }
};

// The real record core provides the same two lookups.
static_assert(requires(const RecordLayout& l, const RecordDatabase& d, const NameArg& n) {
    { l.find_field(n) } -> std::convertible_to<const RecordField*>;
    { d.layout_at(uint16_t{0})->size } -> std::convertible_to<uint32_t>;
    { d.native_order } -> std::convertible_to<uint8_t>;
});

constexpr uint16_t kU8 = 1, kU16 = 2, kU32 = 3, kU64 = 4, kThree = 5, kMissingType = 9;

class TypedFieldReads : public testing::Test {
protected:
    FakeDatabase db{{{kU8, {1}}, {kU16, {2}}, {kU32, {4}}, {kU64, {8}}, {kThree, {3}}}};
    FakeLayout layout{{{"b", {0, kU8, 1, nullptr}},
                       {"h", {1, kU16, 1, nullptr}},
                       {"w", {3, kU32, 1, nullptr}},
                       {"q", {7, kU64, 1, nullptr}},
                       {"odd", {0, kThree, 1, nullptr}},
                       {"lost", {0, kMissingType, 1, nullptr}}}};
    // b = 0x12, h = bytes 12 34, w = bytes 01 02 03 04, q = bytes 10 .. 17
    std::vector<uint8_t> bytes = {0x12, 0x12, 0x34, 0x01, 0x02, 0x03, 0x04,
                                  0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

    uint32_t read(const char* name, uint64_t* out, uint32_t base = 0, size_t size = 15, const uint64_t* fallback = nullptr) {
        RecordBlob blob{bytes.data(), static_cast<uint32_t>(size)};
        return read_record_field_of(layout, db, blob, base, out, NameArg(name), fallback);
    }
};

TEST_F(TypedFieldReads, WidthsAndByteOrder) {
    struct Case {
        const char* field;
        uint8_t native;
        uint32_t width;
        uint64_t value;
    } cases[] = {
        {"b", 1, 1, 0x12},
        {"h", 1, 2, 0x3412},
        {"h", 0, 2, 0x1234},
        {"w", 1, 4, 0x04030201},
        {"w", 0, 4, 0x01020304},
        {"q", 1, 8, 0x1716151413121110ull},
        {"q", 0, 8, 0x1011121314151617ull},
    };
    for (const Case& c : cases) {
        db.native_order = c.native;
        uint64_t out = ~0ull;
        EXPECT_EQ(read(c.field, &out), c.width) << c.field;
        EXPECT_EQ(out, c.value) << c.field << " native " << int(c.native);
    }
}

TEST_F(TypedFieldReads, ValuesPastTheEndReadAsZero) {
    uint64_t out = ~0ull;
    // w occupies bytes 3..6: with 6 bytes its last byte is missing.
    EXPECT_EQ(read("w", &out, 0, 6), 4u);
    EXPECT_EQ(out, 0u);
    out = ~0ull;
    EXPECT_EQ(read("w", &out, 0, 7), 4u);
    EXPECT_EQ(out, 0x04030201u);
    // A one-byte field at the buffer's last byte is read; one past it is 0.
    EXPECT_EQ(read("b", &out, 14, 15), 1u);
    EXPECT_EQ(out, 0x17u);
    EXPECT_EQ(read("b", &out, 15, 15), 1u);
    EXPECT_EQ(out, 0u);
    // A base that would wrap a 32-bit position is still past the end.
    EXPECT_EQ(read("q", &out, 0xFFFFFFFCu, 15), 8u);
    EXPECT_EQ(out, 0u);
}

TEST_F(TypedFieldReads, MissingFieldsAndOddWidths) {
    uint64_t out = 77;
    const uint64_t fallback = 5;
    EXPECT_EQ(read("nope", &out, 0, 15, &fallback), 0u);
    EXPECT_EQ(out, 5u);
    out = 77;
    EXPECT_EQ(read("nope", &out), 0u);
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(read("odd", &out, 0, 15, &fallback), 0u);
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(read("lost", &out), 0u);
    EXPECT_EQ(out, 77u);
    const RecordField f{0, 0, 1, nullptr};
    RecordBlob empty{nullptr, 0};
    EXPECT_EQ(read_field_bytes(2, f, empty, 0, &out, 1), 2u);
    EXPECT_EQ(out, 0u);
}

}  // namespace
