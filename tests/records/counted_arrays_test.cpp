#include "records/layouts/counted_arrays.h"

#include <gtest/gtest.h>

#include "record_test_support.h"

using namespace records_test;

namespace {

std::string used(const std::string& n) { return n + kCountedArrayCountSuffix; }
std::string items(const std::string& n) { return n + kCountedArrayElementSuffix; }

// A hand-assembled blob with a root layout "R" (index 0) and element layouts after it; the
// test reads members of R through a context over the loaded database.
struct Loaded {
    Bytes bytes;
    ScopedDatabase d;
    SchemaContext ctx{};
    RecordBlob blob{};

    Loaded(const std::vector<StoredLayout>& layouts, void (*fill)(Bytes&)) {
        put_table(bytes, layouts);
        const uint32_t base = uint32_t(bytes.size());
        fill(bytes);
        blob = bytes.blob();
        EXPECT_EQ(d->read_table(blob, 0, nullptr), base);
        ctx = {d->find_layout("R"), &d.db, nullptr, nullptr, &blob, base, 0};
    }
};

}  // namespace

TEST(CountedArrays, Name33ArrayGrowsOrIsCutToTheStoredCount) {
    // Four stored names; the element layout is 33 bytes of text.
    Loaded l({{"R", 2 + 33 * 5, {{used("names"), 0, kU16, 1}, {items("names"), 2, 1, 5}}},
              {"name33", 33, {{"text", 0, kU8, 33}}}},
             [](Bytes& b) {
                 b.u16(4);
                 for (const char* n : {"one", "two", "three", "four", "five"}) b.text(n).zeros(33 - std::strlen(n));
             });
    Name33Array grow;
    grow.init();
    for (int i = 0; i < 2; ++i) std::memset(grow.names.insert_at(grow.names.count), 'z', 33);
    Name33Array::read_member(l.ctx, grow, "names");
    ASSERT_EQ(grow.names.count, 4);
    EXPECT_STREQ(static_cast<const char*>(grow.names.at(0)), "one");
    EXPECT_STREQ(static_cast<const char*>(grow.names.at(3)), "four");

    Loaded one({{"R", 2 + 33, {{used("names"), 0, kU16, 1}, {items("names"), 2, 1, 1}}},
                {"name33", 33, {{"text", 0, kU8, 33}}}},
               [](Bytes& b) { b.u16(1).text("solo").zeros(29); });
    Name33Array cut;
    cut.init();
    for (int i = 0; i < 5; ++i) std::memset(cut.names.insert_at(cut.names.count), 'z', 33);
    Name33Array::read_member(one.ctx, cut, "names");
    EXPECT_EQ(cut.names.count, 1);
    EXPECT_STREQ(static_cast<const char*>(cut.names.at(0)), "solo");
}

TEST(CountedArrays, LongStoredNameKeeps32Characters) {
    Loaded l({{"R", 42, {{used("names"), 0, kU16, 1}, {items("names"), 2, 1, 1}}},
              {"name33", 40, {{"text", 0, kU8, 40}}}},
             [](Bytes& b) { b.u16(1).text(std::string(39, 'k')).u8(0); });
    Name33Array a;
    a.init();
    Name33Array::read_member(l.ctx, a, "names");
    ASSERT_EQ(a.names.count, 1);
    const char* text = static_cast<const char*>(a.names.at(0));
    EXPECT_EQ(std::string(text), std::string(32, 'k'));
}

TEST(CountedArrays, BoolArrayReadsTheStoredCountAndLeavesTheRest) {
    Loaded l({{"R", 142, {{used("bits"), 0, kU16, 1}, {items("bits"), 2, kBool, 140}}}}, [](Bytes& b) {
        b.u16(100);
        for (int i = 0; i < 140; ++i) b.u8(1);
    });
    BoolArray140 bits;
    std::memset(bits.values, 7, sizeof bits.values);
    BoolArray140::read_member(l.ctx, bits, "bits");
    EXPECT_EQ(bits.values[99], 1);
    EXPECT_EQ(bits.values[100], 7);
    EXPECT_EQ(bits.values[139], 7);
}

TEST(CountedArrays, MissingElementFieldsGetTheirDefaults) {
    // int6 elements stored without their first field.
    Loaded l({{"R", 2 + 20 * 2, {{used("ints"), 0, kU16, 1}, {items("ints"), 2, 1, 2}}},
              {"int6", 20, {{"v2", 0, kS32, 1}, {"v3", 4, kS32, 1}, {"v4", 8, kS32, 1}, {"v5", 12, kS32, 1}, {"v6", 16, kS32, 1}}}},
             [](Bytes& b) {
                 b.u16(2);
                 for (int i = 0; i < 10; ++i) b.u32(uint32_t(i + 1));
             });
    Int6Record ints[2];
    ints[0].values[0] = 55;
    ints[1].values[0] = 66;
    EXPECT_EQ(Int6Record::read_array_member(l.ctx, ints, "ints"), 2);
    EXPECT_EQ(ints[0].values[0], -1);
    EXPECT_EQ(ints[0].values[1], 1);
    EXPECT_EQ(ints[1].values[0], -1);
    EXPECT_EQ(ints[1].values[5], 10);
}

TEST(CountedArrays, U8PairSecondDefaultsToTen) {
    Loaded l({{"R", 6, {{used("p"), 0, kU16, 1}, {items("p"), 2, 1, 4}}}, {"pair_u8", 1, {{"first", 0, kU8, 1}}}},
             [](Bytes& b) { b.u16(3).u8(4).u8(5).u8(6).u8(7); });
    U8Pair pairs[4] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    EXPECT_EQ(U8Pair::read_member(l.ctx, RecordField::read_array_count(l.ctx, "p"), pairs, "p", 4), 3);
    EXPECT_EQ(pairs[2].first, 6);
    EXPECT_EQ(pairs[2].second, 10);
    EXPECT_EQ(pairs[3].first, 1) << "beyond the stored count";
}

TEST(CountedArrays, StoredCountAboveTheCapacityIsCut) {
    // A code list stored with count 7 and 7 codes; the object holds 4.
    Loaded l({{"R", 2 + 7 * 7, {{used("codes"), 0, kU16, 1}, {items("codes"), 2, 1, 7}}},
              {"code7", 7, {{"value", 0, kS32, 1}, {"group", 4, kU16, 1}, {"flag", 6, kU8, 1}}}},
             [](Bytes& b) {
                 b.u16(7);
                 for (int i = 0; i < 7; ++i) b.u32(uint32_t(10 + i)).u16(uint16_t(256 + i)).u8(uint8_t(i));
             });
    CodeList7<4> list;
    list.init();
    EXPECT_EQ(CodeList7Ops::read_member(l.ctx, RecordField::read_array_count(l.ctx, "codes"), &list.count, list.codes,
                                        list.capacity, "codes"),
              4);
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.codes[3].value(), 13);
    EXPECT_EQ(list.codes[3].group(), 259);
    EXPECT_EQ(list.codes[3].flag(), 3);
}

TEST(CountedArrays, CodeListFindAndInsert) {
    CodeList7<4> list;
    list.init();
    *list.insert_at(0) = Code7::make(26, 256, 0);
    *list.insert_at(1) = Code7::make(27, 1, 2);
    EXPECT_EQ(list.find(Code7::make(27, 1, 2)), 1);
    EXPECT_EQ(list.find(Code7::make(27, 1, 3)), -1) << "differs in the seventh byte";
    Code7* first = list.insert_at(0);
    ASSERT_EQ(first, &list.codes[0]);
    *first = Code7::make(1, 1, 1);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.codes[1].value(), 26);
    EXPECT_EQ(list.codes[2].value(), 27);
    ASSERT_NE(list.insert_at(3), nullptr);
    EXPECT_EQ(list.insert_at(0), nullptr) << "full";
    CodeList7<4> empty;
    empty.init();
    EXPECT_EQ(empty.find(Code7::make(26, 256, 0)), -1);
}
