#include "records/record_database.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "record_test_support.h"
#include "records/layouts/record_fields.h"
#include "tests/support/size_refusing_heap.h"

using namespace records_test;

TEST(RecordDatabase, BuiltinsHaveTheirIndicesAndWidths) {
    ScopedDatabase d;
    const uint32_t widths[13] = {1, 1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 16};
    const char first_letters[] = "bcsusususufdV";
    for (uint16_t k = 0; k < 13; ++k) {
        RecordLayout* layout = d->layout_at(uint16_t(65000 + k));
        ASSERT_NE(layout, nullptr) << k;
        EXPECT_EQ(layout->size, widths[k]) << k;
        EXPECT_EQ(layout->index, 65000 + k);
        EXPECT_EQ(layout->native_order, 1);
        const char* name = builtin_layout_name(BuiltinLayout(k));
        EXPECT_EQ(name[0], first_letters[k]) << name;
        // One raw field named like the layout, as wide as the layout.
        RecordField* f = layout->find_field(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->layout, kRaw);
        EXPECT_EQ(f->count, widths[k]);
        EXPECT_EQ(f->offset, 0u);
        EXPECT_EQ(d->find_layout(name), layout);
    }
    for (BuiltinLayout b : {BuiltinLayout::Int16, BuiltinLayout::Int32, BuiltinLayout::Uint32})
        EXPECT_LE(std::strlen(builtin_layout_name(b)), 3u);
    EXPECT_EQ(d->layout_at(0xFFFF), d->layout_at(65003));
    EXPECT_EQ(d->largest_layout_size(), 0u);
    EXPECT_EQ(d->program_layout_count(), 0);
}

TEST(RecordDatabase, IndicesThatNameNoLayoutResolveToNull) {
    ScopedDatabase d;
    d->create_layout("one");
    EXPECT_NE(d->layout_at(0), nullptr);
    EXPECT_EQ(d->layout_at(1), nullptr);
    EXPECT_EQ(d->layout_at(64999), nullptr);
    EXPECT_EQ(d->layout_at(65013), nullptr);
    EXPECT_EQ(d->layout_at(65534), nullptr);
}

TEST(RecordDatabase, LayoutsAreCreatedInOrderAndFoundByName) {
    ScopedDatabase d;
    bool existed = true;
    RecordLayout* a = d->find_or_create_layout("alpha", &existed);
    EXPECT_FALSE(existed);
    RecordLayout* b = d->find_or_create_layout("beta", &existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(a->index, 0);
    EXPECT_EQ(b->index, 1);
    EXPECT_EQ(d->find_or_create_layout("alpha", &existed), a);
    EXPECT_TRUE(existed);
    EXPECT_EQ(d->find_or_create_layout(builtin_layout_name(BuiltinLayout::Float), &existed), d->layout_at(65010));
    EXPECT_TRUE(existed);
    EXPECT_EQ(d->program_layout_count(), 2);
    EXPECT_STREQ(d->layout_name(1)->c_str(), "beta");
}

TEST(RecordDatabase, PoolHashOnlyEntryIsFoundByFindLayoutAlone) {
    ScopedDatabase d;
    // A name longer than the pool hash's 128-character prefix has two different hashes.
    const std::string long_name = std::string(130, 'q');
    const NameArg name(long_name.c_str());
    ASSERT_NE(uint32_t(name.hash()), fnv(long_name));
    RecordLayout* layout = d->create_layout_by_hash(uint32_t(name.hash()));
    EXPECT_EQ(d->find_layout(name), layout);
    EXPECT_EQ(d->find_layout_fnv(name), nullptr);
    bool existed = true;
    EXPECT_NE(d->find_or_create_layout(name, &existed), layout);
    EXPECT_FALSE(existed);
}

TEST(RecordDatabase, NameHashesSignExtendHighBytes) {
    EXPECT_EQ(record_name_hash("a"), 0xE40C292Cu);
    EXPECT_EQ(record_name_hash("\x80"), 0x04F3B29Fu);  // unsigned bytes would give 0x850B939F
    EXPECT_EQ(record_name_hash("\x80"), fnv("\x80"));
}

TEST(RecordDatabase, FieldsArePackedAndGrowTheRecord) {
    ScopedDatabase d;
    RecordLayout* inner = d->create_layout("inner");
    RecordField::add_u16(*inner, d.db, "p", 1);
    RecordField::add_u8(*inner, d.db, "q", 3);
    EXPECT_EQ(inner->size, 5u);
    RecordLayout* outer = d->create_layout("outer");
    // Field pointers are valid until the next field is added (the map may grow).
    EXPECT_EQ(RecordField::add_by_type_name_a(*outer, d.db, "a", 2)->offset, 0u);
    EXPECT_EQ(RecordField::add_nested(*outer, d.db, "n", *inner, 3)->offset, 8u);
    EXPECT_EQ(outer->add_field(d.db, fnv("r"), kRaw, 7, "r")->offset, 23u);
    EXPECT_EQ(outer->find_field("a")->layout, kS32);
    EXPECT_EQ(outer->find_field("n")->layout, inner->index);
    EXPECT_EQ(outer->size, 30u);
    EXPECT_EQ(d->largest_layout_size(), 30u);
    // A second declaration of a name keeps the first field.
    RecordField* again = RecordField::add_bool(*outer, d.db, "a", 9);
    EXPECT_EQ(again->layout, kS32);
    EXPECT_EQ(again->count, 2);
    EXPECT_EQ(outer->size, 30u);
}

// ---- the layout table ----------------------------------------------------------------------

TEST(LayoutTable, EmptyDatabaseWritesTheEightByteHeader) {
    ScopedDatabase d;
    ASSERT_EQ(d->serialized_size(), 8u);
    ByteBuffer out;
    out.init();
    ASSERT_TRUE(out.reserve(8));
    EXPECT_EQ(d->write_table(out, 0), 8u);
    const std::vector<uint8_t> expected = {0xBC, 0xED, 0x34, 0x12, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + 8), expected);
    ScopedDatabase back;
    EXPECT_EQ(back->read_table({out.data, 8}, 0), 8u);
    EXPECT_EQ(back->native_order, 1);
    out.release();
}

TEST(LayoutTable, WriterMatchesHandAssembledBytes) {
    for (bool names : {false, true}) {
        ScopedDatabase d;
        d->flags = names ? 1 : 0;
        RecordLayout* rec = d->create_layout("rec");
        RecordField::add_by_type_name_b(*rec, d.db, "x", 1);
        Bytes expected;
        expected.u32(0x1234EDBC).u8(1).u8(names ? 1 : 0).u16(1);
        expected.u32(0x3FF47F49).u16(0);                        // "rec" -> 0
        expected.u16(1).u32(4);                                 // one field, 4 bytes
        expected.u32(0xFD0C5087).u32(0).u16(65007).u16(1);     // "x": offset 0, uint32, 1
        if (names) expected.u16(0).u32(3).text("rec");
        ASSERT_EQ(d->serialized_size(), expected.size()) << names;
        ByteBuffer out;
        out.init();
        ASSERT_TRUE(out.reserve(d->serialized_size()));
        EXPECT_EQ(d->write_table(out, 0), expected.size());
        EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + out.size), expected.data) << names;
        out.release();
    }
}

TEST(LayoutTable, ReadsHandAssembledTablesInEitherByteOrder) {
    for (bool big : {false, true}) {
        Bytes b;
        b.big = big;
        put_table(b,
                  {{"rec", 10, {{"x", 0, kU32, 1}, {"y", 4, kU16, 3}}}, {"pos", 4, {{"px", 0, kU16, 2}}}},
                  /*names=*/true);
        ScopedDatabase d;
        RecordTableStatus status;
        EXPECT_EQ(d->read_table(b.blob(), 0, &status), b.size()) << big;
        EXPECT_EQ(status, RecordTableStatus::Ok);
        EXPECT_EQ(d->native_order, big ? 0 : 1);
        ASSERT_EQ(d->program_layout_count(), 2);
        RecordLayout* rec = d->find_layout("rec");
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->index, 0);
        EXPECT_EQ(rec->size, 10u);
        EXPECT_EQ(rec->native_order, big ? 0 : 1);
        RecordField* y = rec->find_field("y");
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(y->offset, 4u);
        EXPECT_EQ(y->layout, kU16);
        EXPECT_EQ(y->count, 3);
        EXPECT_EQ(y->name, nullptr);
        EXPECT_EQ(d->find_layout("pos")->find_field("px")->count, 2);
        EXPECT_STREQ(d->layout_name(1)->c_str(), "pos");
    }
}

TEST(LayoutTable, VersionZeroIsReadVersionTwoIsRefused) {
    for (uint8_t version : {0, 1, 2, 255}) {
        Bytes b;
        put_table(b, {{"rec", 4, {{"x", 0, kU32, 1}}}}, false, version);
        ScopedDatabase d;
        RecordTableStatus status;
        const uint32_t n = d->read_table(b.blob(), 0, &status);
        EXPECT_EQ(n, version < 2 ? b.size() : 0u) << int(version);
        EXPECT_EQ(status, version < 2 ? RecordTableStatus::Ok : RecordTableStatus::BadVersion);
        EXPECT_EQ(d->program_layout_count(), version < 2 ? 1 : 0);
    }
}

TEST(LayoutTable, RoundTripKeepsNamesAndSizesAgree) {
    ScopedDatabase d;
    d->flags = 1;
    RecordLayout* a = d->create_layout("first");
    RecordField::add_u16(*a, d.db, "m", 4);
    RecordLayout* b = d->create_layout("second");
    RecordField::add_nested(*b, d.db, "inner", *a, 2);
    RecordField::add_bool(*b, d.db, "flag", 1);
    ByteBuffer out;
    out.init();
    ASSERT_TRUE(out.reserve(d->serialized_size()));
    ASSERT_EQ(d->write_table(out, 0), d->serialized_size());
    ScopedDatabase back;
    ASSERT_EQ(back->read_table({out.data, out.size}, 0), out.size);
    EXPECT_EQ(back->flags, 1);
    EXPECT_STREQ(back->layout_name(0)->c_str(), "first");
    EXPECT_STREQ(back->layout_name(1)->c_str(), "second");
    EXPECT_EQ(back->find_layout("second")->size, 17u);
    EXPECT_EQ(back->find_layout("second")->find_field("inner")->layout, 0);
    out.release();
}

// Every refusal leaves the database without program layouts and reads nothing outside the data.
TEST(LayoutTable, RefusesCorruptTables) {
    Bytes good;
    put_table(good, {{"rec", 8, {{"x", 0, kU32, 1}, {"y", 4, kU32, 1}}}}, /*names=*/true);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        RecordTableStatus status;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, RecordTableStatus::Truncated});
    cases.push_back({"three bytes", {0xBC, 0xED, 0x34}, RecordTableStatus::Truncated});
    cases.push_back({"bad magic", {0xBC, 0xED, 0x34, 0x13, 1, 0, 0, 0}, RecordTableStatus::BadMagic});
    // Every cut of the good table short of its end.
    for (size_t n = 4; n < good.size(); ++n) {
        cases.push_back({"cut", std::vector<uint8_t>(good.data.begin(), good.data.begin() + n),
                         RecordTableStatus::Truncated});
    }
    {
        Bytes b;  // 65535 layouts announced, none present
        b.u32(0x1234EDBC).u8(1).u8(0).u16(0xFFFF).zeros(40);
        cases.push_back({"absurd layout count", b.data, RecordTableStatus::Truncated});
    }
    {
        Bytes b;  // one layout whose record claims 65535 fields
        b.u32(0x1234EDBC).u8(1).u8(0).u16(1).u32(fnv("rec")).u16(0).u16(0xFFFF).u32(4).zeros(24);
        cases.push_back({"absurd field count", b.data, RecordTableStatus::Truncated});
    }
    {
        Bytes b;  // a stored name of negative length
        b.u32(0x1234EDBC).u8(1).u8(1).u16(1).u32(fnv("rec")).u16(0).u16(0).u32(0).u16(0).u32(0xFFFFFFF0u).zeros(8);
        cases.push_back({"negative name length", b.data, RecordTableStatus::BadName});
    }
    {
        Bytes b;  // a stored name that runs past the data
        b.u32(0x1234EDBC).u8(1).u8(1).u16(1).u32(fnv("rec")).u16(0).u16(0).u32(0).u16(0).u32(100).text("rec");
        cases.push_back({"name past the end", b.data, RecordTableStatus::Truncated});
    }
    for (const Case& c : cases) {
        // A heap copy of exactly the case's length, so a read past it is seen by sanitizers.
        std::vector<uint8_t> copy = c.bytes;
        ScopedDatabase d;
        RecordTableStatus status = RecordTableStatus::Ok;
        EXPECT_EQ(d->read_table({copy.data(), uint32_t(copy.size())}, 0, &status), 0u) << c.what << " " << copy.size();
        EXPECT_EQ(status, c.status) << c.what << " " << copy.size();
        EXPECT_EQ(d->program_layout_count(), 0) << c.what;
        EXPECT_EQ(d->find_layout("rec"), nullptr) << c.what;
    }
    // Each refusal reads as its own reason, never as success or as an unknown state.
    const RecordTableStatus refusals[] = {RecordTableStatus::Truncated, RecordTableStatus::BadMagic,
                                          RecordTableStatus::BadVersion, RecordTableStatus::BadName,
                                          RecordTableStatus::NoMemory};
    std::set<std::string> texts;
    for (RecordTableStatus r : refusals) {
        const std::string t = record_table_status_text(r);
        EXPECT_NE(t, record_table_status_text(RecordTableStatus::Ok));
        EXPECT_NE(t, "unknown");
        texts.insert(t);
    }
    EXPECT_EQ(texts.size(), 5u);
    EXPECT_STREQ(record_table_status_text(RecordTableStatus::Ok), "ok");
}

// A table whose field map (2000 fields: 2666 slots of 24 bytes) or layout list (3000 layouts:
// 8 bytes each) cannot be had is refused as short of memory, with none of its layouts left
// behind; the same bytes read once the room is there.
TEST(LayoutTable, ATableWhoseLayoutsCannotBeHadIsRefused) {
    struct Case {
        const char* what;
        uint16_t layouts;
        uint16_t fields;  // of the first layout
        size_t refused;
    };
    const Case cases[] = {{"field map", 2, 2000, 2666 * 24}, {"layout list", 3000, 1, 3000 * 8}};
    for (const Case& c : cases) {
        Bytes b;
        b.u32(0x1234EDBC).u8(1).u8(0).u16(c.layouts);
        for (uint16_t k = 0; k < c.layouts; ++k) b.u32(fnv("rec") + k).u16(k);
        for (uint16_t k = 0; k < c.layouts; ++k) {
            const uint16_t m = k == 0 ? c.fields : 1;
            b.u16(m).u32(4);
            for (uint16_t f = 0; f < m; ++f) b.u32(1000 + f).u32(0).u16(kU32).u16(1);
        }
        std::vector<uint8_t> copy = b.data;
        SizeRefusingHeap heap;
        heap.rest = engine_context().heap;
        heap.refused = c.refused;
        RecordTableStatus status = RecordTableStatus::Ok;
        {
            ScopedDatabase d;
            engine_context().heap = &heap;
            const uint32_t read = d->read_table({copy.data(), uint32_t(copy.size())}, 0, &status);
            engine_context().heap = heap.rest;
            EXPECT_EQ(read, 0u) << c.what;
            EXPECT_EQ(status, RecordTableStatus::NoMemory) << c.what;
            EXPECT_EQ(d->program_layout_count(), 0) << c.what;
            EXPECT_EQ(d->find_layout_by_hash(fnv("rec")), nullptr) << c.what;
        }
        ScopedDatabase d;
        EXPECT_EQ(d->read_table({copy.data(), uint32_t(copy.size())}, 0, &status), copy.size()) << c.what;
        EXPECT_EQ(status, RecordTableStatus::Ok) << c.what;
        EXPECT_EQ(d->program_layout_count(), c.layouts) << c.what;
    }
}

TEST(LayoutTable, TableAtAnOffsetIsReadFromThere) {
    Bytes b;
    b.zeros(5);
    put_table(b, {{"rec", 4, {{"x", 0, kU32, 1}}}});
    ScopedDatabase d;
    EXPECT_EQ(d->read_table(b.blob(), 5, nullptr), b.size() - 5);
    EXPECT_NE(d->find_layout("rec"), nullptr);
}

TEST(RecordDatabaseDeathTest, LayoutNamesThatCannotGrowAreFatal) {
    EXPECT_DEATH(
        {
            RecordDatabase db;
            db.init();
            db.layout_names.grow_step = 0;
            db.create_layout("first");
        },
        "");
}
