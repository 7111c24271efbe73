/*
 * Saves an object with many kinds of members as a blob that carries its own layout table, and
 * loads it back under the same layout, across two layout versions, from big-endian bytes, and from
 * cut, corrupt or foreign blobs. A record type is a name with three callbacks that share a
 * context: one declares the fields, one writes the members into the buffer and one reads them
 * back. Members are found by name, so order, width and presence may differ between the blob and
 * the code. The last tests read blobs through a RecordReader, driven by tables of member offsets
 * instead of callbacks, and require the same outcome.
 */
#include "records/layouts/schema_blob.h"

#include <gtest/gtest.h>

#include "record_test_support.h"
#include "records/layouts/counted_arrays.h"
#include "records/layouts/record_reader.h"

using namespace records_test;

namespace {

// Three 16-bit members leave no padding, which is what allows expect_same_scalars to compare these
// with memcmp.
struct Pos {
    uint16_t x = 0, y = 0, z = 0;
};

// The object that is saved and loaded. Its zero defaults matter: a member that a blob does not
// supply must still hold the value it had before the load.
struct Sheet {
    uint32_t id = 0;
    uint16_t level = 0;
    int32_t score = 0;
    uint8_t rating = 0;
    uint8_t flag = 0;
    uint32_t extra = 0;
    Pos home;
    Pos trail[3];
    // Says how many entries of limits are in use, at most 2; the entries beyond it carry no
    // meaning.
    uint16_t limit_count = 0;
    U16Pair limits[2] = {};
    Int6Record ints[2];
    Name33Array names;
    BoolArray140 bits = {};

    // Runs the init() calls these members need, so that a fresh Sheet can be used at once as the
    // target of a load.
    Sheet() {
        ints[0].init();
        ints[1].init();
        names.init();
    }
};

// --- Pos, in two versions: the second gained a field ---
void declare_pos_v1(SchemaContext& c) {
    // Only x and y are stored, so an element takes 4 bytes in the blob against 6 in memory.
    RecordField::add_u16(*c.layout, *c.db, "x", 1);
    RecordField::add_u16(*c.layout, *c.db, "y", 1);
}
// Declaring z first moves x and y as well, from offsets 0 and 2 to 2 and 4, so code that relied on
// positions instead of names would read wrong values.
void declare_pos_v2(SchemaContext& c) {
    RecordField::add_u16(*c.layout, *c.db, "z", 1);
    declare_pos_v1(c);
}
// Serves both versions: under version 1 the layout has no z, and that write does nothing.
void write_pos(SchemaContext& c) {
    const Pos* p = static_cast<const Pos*>(c.object);
    RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &p->x, "x", 1);
    RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &p->y, "y", 1);
    RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &p->z, "z", 1);
}
// read_u16 stores its default when the field is absent, so each member passes its own current
// value to stay unchanged.
void read_pos(SchemaContext& c) {
    Pos* p = static_cast<Pos*>(c.object);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &p->x, "x", p->x);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &p->y, "y", p->y);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &p->z, "z", p->z);
}

// --- Sheet, version 1 ---
void declare_members_common(SchemaContext& c, void (*declare_pos)(SchemaContext&)) {
    // The callback passed in decides which version of Pos the nested layout gets, for the single
    // member and for the three-element array alike.
    SchemaBlob::declare_nested(c, "home", "Pos", declare_pos);
    SchemaBlob::declare_nested(c, "trail", "Pos", declare_pos, 3);
    U16Pair::declare_member(c, "limits", 2);
    Int6Record::declare_array_member(c, "ints");
    Name33Array::declare_member(c, "names");
    BoolArray140::declare_member(c, "bits");
}
// The layout in which the widths match the members: level takes 2 bytes and score 4.
void declare_v1(SchemaContext& c) {
    RecordField::add_by_type_name_b(*c.layout, *c.db, "id", 1);
    RecordField::add_u16(*c.layout, *c.db, "level", 1);
    RecordField::add_by_type_name_a(*c.layout, *c.db, "score", 1);
    RecordField::add_u8(*c.layout, *c.db, "rating", 1);
    RecordField::add_bool(*c.layout, *c.db, "flag", 1);
    declare_members_common(c, declare_pos_v1);
}
// Version 2: reordered, "rating" removed, "extra" added, "level" widened to 4 bytes, "score"
// narrowed to 2 bytes, and Pos gained "z".
void declare_v2(SchemaContext& c) {
    BoolArray140::declare_member(c, "bits");
    RecordField::add_bool(*c.layout, *c.db, "flag", 1);
    // Only values that fit 16 bits survive this, such as the -7 of the sample.
    RecordField::add_builtin(*c.layout, *c.db, "score", BuiltinLayout::Int16, 1);
    RecordField::add_by_type_name_b(*c.layout, *c.db, "extra", 1);
    RecordField::add_by_type_name_b(*c.layout, *c.db, "level", 1);
    RecordField::add_by_type_name_b(*c.layout, *c.db, "id", 1);
    SchemaBlob::declare_nested(c, "trail", "Pos", declare_pos_v2, 3);
    SchemaBlob::declare_nested(c, "home", "Pos", declare_pos_v2);
    U16Pair::declare_member(c, "limits", 2);
    Int6Record::declare_array_member(c, "ints");
    Name33Array::declare_member(c, "names");
}

// One writer for both: a field the layout lacks is simply not written.
void write_sheet(SchemaContext& c) {
    const Sheet* s = static_cast<const Sheet*>(c.object);
    // Copies in the widths version 2 stores: level grows to 32 bits, and score is cut to 16, so -7
    // becomes 0xFFF9. The writers take a pointer to elements, hence the named locals.
    const uint32_t level = s->level;
    const uint16_t score16 = static_cast<uint16_t>(s->score);
    const RecordField* score = c.layout->find_field("score");
    RecordField::write_u32_array(*c.layout, *c.db, *c.buffer, c.base, &s->id, "id", 1);
    // The layout being written picks the width, 2 bytes for level under version 1 and 4 under
    // version 2; for score it is the reverse. Both lookups are dereferenced directly, so each
    // version has to declare level and score.
    if (record_field_width(*c.db, *c.layout->find_field("level")) == 2)
        RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &s->level, "level", 1);
    else
        RecordField::write_u32_array(*c.layout, *c.db, *c.buffer, c.base, &level, "level", 1);
    if (record_field_width(*c.db, *score) == 2)
        RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &score16, "score", 1);
    else
        RecordField::write_u32_array(*c.layout, *c.db, *c.buffer, c.base, reinterpret_cast<const uint32_t*>(&s->score), "score", 1);
    RecordField::write_bytes(*c.layout, *c.db, *c.buffer, c.base, &s->rating, "rating", 1);
    RecordField::write_bytes(*c.layout, *c.db, *c.buffer, c.base, &s->flag, "flag", 1);
    RecordField::write_u32_array(*c.layout, *c.db, *c.buffer, c.base, &s->extra, "extra", 1);
    // The context holds one non-const object pointer for reading and writing, hence the casts;
    // write_pos only reads through it. sizeof(Pos) is the step between elements in memory, which
    // may differ from the stored step.
    SchemaBlob::write_nested(c, "home", "Pos", write_pos, const_cast<Pos*>(&s->home), sizeof(Pos), 1);
    SchemaBlob::write_nested(c, "trail", "Pos", write_pos, const_cast<Pos*>(s->trail), sizeof(Pos), 3);
    U16Pair::write_member(c, s->limit_count, s->limits, "limits");
    Int6Record::write_array_member(c, s->ints, "ints");
    Name33Array::write_member(c, s->names, "names");
    BoolArray140::write_member(c, s->bits, "bits");
}

// Reads any version, because it asks for each member by name and leaves the conversion from the
// stored width to the field readers.
void read_sheet(SchemaContext& c) {
    if (!c.layout) return;  // no stored layout: keep the object
    Sheet* s = static_cast<Sheet*>(c.object);
    RecordField::read_u32_array(*c.layout, *c.db, *c.blob, c.base, &s->id, "id", 1);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &s->level, "level", s->level);
    // With a null default, a blob without the field leaves the member as it was. That is how a
    // rating of 77 survives the load of a version 2 blob.
    RecordField::read_i32(*c.layout, *c.db, *c.blob, c.base, &s->score, "score", nullptr);
    RecordField::read_u8(*c.layout, *c.db, *c.blob, c.base, &s->rating, "rating", nullptr);
    RecordField::read_bool(*c.layout, *c.db, *c.blob, c.base, &s->flag, "flag", nullptr);
    // The array reader takes no default and leaves the destination alone when the field is absent,
    // so extra keeps its 5 when a version 1 blob is loaded.
    RecordField::read_u32_array(*c.layout, *c.db, *c.blob, c.base, &s->extra, "extra", 1);
    SchemaBlob::read_nested(c, "home", "Pos", read_pos, &s->home, sizeof(Pos), 1);
    SchemaBlob::read_nested(c, "trail", "Pos", read_pos, s->trail, sizeof(Pos), 3);
    // The stored count comes from the blob, so it goes in together with the array's capacity of 2,
    // and limit_count is set from what read_member returns, not from the stored number.
    const uint16_t limit_count = RecordField::read_array_count(c, "limits");
    s->limit_count = static_cast<uint16_t>(U16Pair::read_member(c, limit_count, s->limits, "limits", 2));
    Int6Record::read_array_member(c, s->ints, "ints");
    Name33Array::read_member(c, s->names, "names");
    BoolArray140::read_member(c, s->bits, "bits");
}

// Both types share the name, the writer and the reader; only the layout declared on saving
// differs. The root layout is looked up by name, so the common "Sheet" lets either type load a
// blob of the other.
const SchemaRecordType kSheetV1{"Sheet", declare_v1, write_sheet, read_sheet};
const SchemaRecordType kSheetV2{"Sheet", declare_v2, write_sheet, read_sheet};

// The scalar values differ from the defaults of a new Sheet, so a member that a load skips shows
// up in the comparison.
Sheet sample() {
    Sheet s;
    s.id = 0xDEADBEEF;
    // 513 is 0x0201, two different bytes, so a wrong byte order would give 258.
    s.level = 513;
    s.score = -7;
    s.rating = 200;
    s.flag = 1;
    s.extra = 99;
    s.home = {11, 12, 13};
    for (int i = 0; i < 3; ++i) s.trail[i] = {uint16_t(20 + i), uint16_t(30 + i), uint16_t(40 + i)};
    s.limit_count = 2;
    s.limits[0] = {1, 2};
    s.limits[1] = {3, 4};
    for (int i = 0; i < 6; ++i) s.ints[0].values[i] = 100 + i, s.ints[1].values[i] = -(200 + i);
    for (const char* n : {"alpha", "beta", "gamma"}) {
        // Inserting at the current count appends. The 33-byte slot is cleared first, so the copied
        // characters are followed by zeros and name_at can treat the slot as a C string.
        void* slot = s.names.names.insert_at(s.names.names.count);
        std::memset(slot, 0, 33);
        std::memcpy(slot, n, std::strlen(n));
    }
    // Every third value is set, so an array shifted by one or by eight elements would not match.
    for (int i = 0; i < 140; ++i) s.bits.values[i] = uint8_t(i % 3 == 0);
    return s;
}

// The bytes are copied out before the buffer is released, so that tests can cut or alter them
// freely.
std::vector<uint8_t> save(const SchemaRecordType& type, const Sheet& s) {
    ByteBuffer out;
    EXPECT_TRUE(SchemaBlob::save(type, &s, out));
    std::vector<uint8_t> bytes(out.data, out.data + out.size);
    out.release();
    return bytes;
}

// The blob only points into the vector, which must therefore outlive the call.
SchemaLoadResult load(const SchemaRecordType& type, Sheet& s, const std::vector<uint8_t>& bytes) {
    return SchemaBlob::load(type, &s, {bytes.data(), uint32_t(bytes.size())});
}

std::string name_at(Sheet& s, int i) { return reinterpret_cast<const char*>(s.names.names.at(i)); }

// Compares what both versions store. rating and extra exist in only one version each, so the tests
// check them on their own; with_z tells whether the blob was written with the z of Pos.
void expect_common(Sheet& got, const Sheet& want, bool with_z) {
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.level, want.level);
    EXPECT_EQ(got.score, want.score);
    EXPECT_EQ(got.flag, want.flag);
    EXPECT_EQ(got.home.x, want.home.x);
    EXPECT_EQ(got.home.y, want.home.y);
    EXPECT_EQ(got.home.z, with_z ? want.home.z : 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got.trail[i].x, want.trail[i].x) << i;
        EXPECT_EQ(got.trail[i].y, want.trail[i].y) << i;
    }
    EXPECT_EQ(got.limit_count, 2);
    EXPECT_EQ(got.limits[1].second, 4);
    EXPECT_EQ(got.ints[1].values[5], -205);
    // name_at(got, 2) needs three names to exist. A failure here leaves only this helper, and the
    // calling test goes on.
    ASSERT_EQ(got.names.names.count, 3);
    EXPECT_EQ(name_at(got, 2), "gamma");
    EXPECT_EQ(std::memcmp(got.bits.values, want.bits.values, 140), 0);
}

}  // namespace

TEST(SchemaBlob, RecordRoundTripsUnderTheSameLayout) {
    const Sheet s = sample();
    const std::vector<uint8_t> bytes = save(kSheetV1, s);
    Sheet back;
    const SchemaLoadResult r = load(kSheetV1, back, bytes);
    EXPECT_EQ(r.status, SchemaLoadStatus::Loaded);
    // The sample has 13 in home.z, but version 1 has no field for it, so the loaded object keeps
    // 0.
    expect_common(back, s, false);
    EXPECT_EQ(back.rating, 200);
    EXPECT_EQ(back.extra, 0u) << "not in version 1";
}

TEST(SchemaBlob, VersionOneBlobLoadsUnderVersionTwoAndBack) {
    const Sheet s = sample();
    // Written by version 2, read by a reader that still asks for "rating": it keeps its default,
    // the widened level and narrowed score convert, Pos elements are stepped by their stored size.
    {
        const std::vector<uint8_t> bytes = save(kSheetV2, s);
        Sheet back;
        back.rating = 77;
        ASSERT_EQ(load(kSheetV1, back, bytes).status, SchemaLoadStatus::Loaded);
        // level comes back from 4 bytes into 16 bits, and score from 0xFFF9 is sign-extended to
        // -7.
        expect_common(back, s, true);
        EXPECT_EQ(back.rating, 77);
        EXPECT_EQ(back.extra, 99u);
    }
    // Written by version 1 (no "extra", Pos without "z"): those keep their defaults.
    {
        const std::vector<uint8_t> bytes = save(kSheetV1, s);
        Sheet back;
        back.extra = 5;
        // The type passed here is version 2, but the fields come from the layout in the blob,
        // which is why rating, unknown to version 2, still loads as 200.
        ASSERT_EQ(load(kSheetV2, back, bytes).status, SchemaLoadStatus::Loaded);
        expect_common(back, s, false);
        EXPECT_EQ(back.extra, 5u);
        EXPECT_EQ(back.rating, 200);
    }
}

// A blob from a machine of the other byte order, assembled here byte by byte.
TEST(SchemaBlob, BigEndianBlobLoadsWithTheSameValues) {
    Bytes b;
    b.big = true;
    // A counted array is stored as two fields, one for the count and one for the elements, named
    // after the array with different suffixes.
    const std::string used = std::string("limits") + kCountedArrayCountSuffix;
    const std::string items = std::string("limits") + kCountedArrayElementSuffix;
    // Layout numbers 1 and 2 refer to the second and third entries of this same table, while the k
    // constants name built-in types. The Sheet fields take 4 + 4 + 2 + 4 + 2 + 4 = 20 bytes, the
    // stated size, so the order of the entries and the sizes have to be kept in step.
    put_table(b, {{"Sheet",
                   20,
                   {{"id", 0, kU32, 1},
                    {"score", 4, kS32, 1},
                    {"level", 8, kU16, 1},
                    {"home", 10, 1, 1},
                    {used, 14, kU16, 1},
                    {items, 16, 2, 1}}},
                  {"Pos", 4, {{"y", 0, kU16, 1}, {"x", 2, kU16, 1}}},
                  {"pair_u16", 4, {{"first", 0, kU16, 1}, {"second", 2, kU16, 1}}}});
    // Follows the stored offsets, not the order of the members: Pos has y first here, so 12 comes
    // before 11. The count 1 precedes a single pair.
    b.u32(0xDEADBEEF).u32(uint32_t(-7)).u16(513).u16(12).u16(11).u16(1).u16(0x0102).u16(0x0304);
    Sheet back;
    const SchemaLoadResult r = SchemaBlob::load(kSheetV1, &back, b.blob());
    ASSERT_EQ(r.status, SchemaLoadStatus::Loaded);
    EXPECT_EQ(back.id, 0xDEADBEEFu);
    EXPECT_EQ(back.score, -7);
    EXPECT_EQ(back.level, 513);
    EXPECT_EQ(back.home.x, 11);
    EXPECT_EQ(back.home.y, 12);
    EXPECT_EQ(back.limit_count, 1);
    EXPECT_EQ(back.limits[0].first, 0x0102);
    EXPECT_EQ(back.limits[0].second, 0x0304);
    // The table has no names field, so the list stays as empty as init() left it.
    EXPECT_EQ(back.names.names.count, 0);
}

// A blob cut anywhere before the end of its root record is refused whole (inside the table as
// not a table, after it as cut short, with the size the table states), never read past its end,
// and the object keeps every value it had.
TEST(SchemaBlob, TruncatedBlobsAreRefusedWhole) {
    const Sheet s = sample();
    const std::vector<uint8_t> bytes = save(kSheetV1, s);
    // A separate database finds the two borders the loop needs: the end of the table, where the
    // root record starts, and the size of that record. The size is copied out before destroy(), so
    // no layout pointer is used afterwards.
    RecordDatabase probe;
    probe.init();
    const uint32_t table = probe.read_table({bytes.data(), uint32_t(bytes.size())}, 0, nullptr);
    const uint32_t record = probe.find_layout("Sheet")->size;
    probe.destroy();
    ASSERT_GT(table, 8u);
    // Bytes may follow the root record, so this is not an equality. A cut among those bytes still
    // counts as loaded, because only the table and the root record must be whole.
    ASSERT_LE(table + record, bytes.size());
    EXPECT_EQ(SchemaBlob::stated_size({bytes.data(), uint32_t(bytes.size())}, "Sheet"), table + record);
    // Runs from the empty blob, whose data pointer may be null, up to the complete one.
    for (size_t n = 0; n <= bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);  // exactly n bytes on the heap
        Sheet back;
        back.id = 4;
        const SchemaLoadResult r = SchemaBlob::load(kSheetV1, &back, {cut.data(), uint32_t(cut.size())});
        const SchemaLoadStatus expected = n < table            ? SchemaLoadStatus::Refused
                                          : n < table + record ? SchemaLoadStatus::Cut
                                                               : SchemaLoadStatus::Loaded;
        EXPECT_EQ(r.status, expected) << n;
        // The 4 set before the load must survive both kinds of failure, which shows that nothing
        // is stored before the size check has passed.
        EXPECT_EQ(back.id, expected == SchemaLoadStatus::Loaded ? 0xDEADBEEFu : 4u) << n;
        if (expected == SchemaLoadStatus::Cut) {
            EXPECT_EQ(r.stated, table + record) << n;
        }
    }
}

// Each case changes one header byte. Bytes 0 to 3 hold the magic number, 4 the version and 6 to 7
// the layout count. On a little-endian machine, 0x7F in byte 7 makes the count at least 32512,
// whose name entries alone would need 195072 bytes, so the table runs past the end.
TEST(SchemaBlob, CorruptHeadersAreRefusedAndTheObjectKept) {
    std::vector<uint8_t> bytes = save(kSheetV1, sample());
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        RecordTableStatus status;
    } cases[] = {{"magic", 3, 0x99, RecordTableStatus::BadMagic},
                 {"version 2", 4, 2, RecordTableStatus::BadVersion},
                 {"layout count", 7, 0x7F, RecordTableStatus::Truncated}};
    for (const Case& c : cases) {
        // Starts from the intact bytes again, so that the changes of earlier cases do not add up.
        std::vector<uint8_t> bad = bytes;
        bad[c.at] = c.value;
        Sheet back;
        back.id = 4;
        const SchemaLoadResult r = load(kSheetV1, back, bad);
        EXPECT_EQ(r.status, SchemaLoadStatus::Refused) << c.what;
        EXPECT_EQ(r.table, c.status) << c.what;
        EXPECT_EQ(back.id, 4u) << c.what;
    }
}

// The table itself is valid, so the status differs from Refused. Other even has an "id" that
// read_sheet would ask for, but the root is found by its layout name, so the 9 stays.
TEST(SchemaBlob, ABlobWithoutTheRootLayoutReportsNoLayout) {
    Bytes b;
    put_table(b, {{"Other", 4, {{"id", 0, kU32, 1}}}});
    b.u32(5);
    Sheet back;
    back.id = 9;
    EXPECT_EQ(SchemaBlob::load(kSheetV1, &back, b.blob()).status, SchemaLoadStatus::NoLayout);
    EXPECT_EQ(back.id, 9u);
}

namespace {
// Copies the bytes during accept(), so that the checks after save_to do not depend on how long the
// buffer lives. copy starts as false, so a true must have come from the caller.
struct CollectingSink : SchemaBlobSink {
    std::vector<uint8_t> bytes;
    bool copy = false;
    bool accept(const ByteBuffer& blob, bool copy_flag) override {
        bytes.assign(blob.data, blob.data + blob.size);
        copy = copy_flag;
        return true;
    }
};
}  // namespace

TEST(SchemaBlob, SaveToHandsTheBlobToTheSinkWithTheCopyFlag) {
    CollectingSink sink;
    const Sheet s = sample();
    ASSERT_TRUE(SchemaBlob::save_to(sink, kSheetV1, &s));
    EXPECT_TRUE(sink.copy);
    // Also requires that saving the same object twice gives identical bytes.
    EXPECT_EQ(sink.bytes, save(kSheetV1, s));
}

// ---- planned reading -----------------------------------------------------------------------

namespace {

// The planned counterpart of read_pos: each entry ties a stored name to a place in memory and the
// type to store there. The stored offset and width are not listed, since they vary from blob to
// blob.
const PlanField kPosFields[] = {plan_field("x", offsetof(Pos, x), PlanFieldTarget::U16),
                                plan_field("y", offsetof(Pos, y), PlanFieldTarget::U16),
                                plan_field("z", offsetof(Pos, z), PlanFieldTarget::U16)};
const RecordPlanSpec kPosPlan{"Pos", kPosFields};
// The target has to match the type of the member by hand, because the offset carries no type; a
// U32 target on the 16-bit level would write over the bytes behind it.
const PlanField kSheetFields[] = {plan_field("id", offsetof(Sheet, id), PlanFieldTarget::U32),
                                  plan_field("level", offsetof(Sheet, level), PlanFieldTarget::U16),
                                  plan_field("score", offsetof(Sheet, score), PlanFieldTarget::I32),
                                  plan_field("rating", offsetof(Sheet, rating), PlanFieldTarget::U8),
                                  plan_field("flag", offsetof(Sheet, flag), PlanFieldTarget::Bool),
                                  plan_field("extra", offsetof(Sheet, extra), PlanFieldTarget::U32)};
// Nested entries refer to kPosPlan by address, so it has to live as long as they do. The last two
// arguments are the step between elements in memory and their number.
const PlanNested kSheetNested[] = {plan_nested("home", &kPosPlan, offsetof(Sheet, home), sizeof(Pos), 1),
                                   plan_nested("trail", &kPosPlan, offsetof(Sheet, trail), sizeof(Pos), 3)};
// limits, ints, names and bits have no entries here, which is why the comparison of the two
// readers leaves them out.
const RecordPlanSpec kSheetPlan{"Sheet", kSheetFields, kSheetNested};

// The members both readers fill.
void expect_same_scalars(const Sheet& a, const Sheet& b, const char* what) {
    EXPECT_EQ(a.id, b.id) << what;
    EXPECT_EQ(a.level, b.level) << what;
    EXPECT_EQ(a.score, b.score) << what;
    EXPECT_EQ(a.rating, b.rating) << what;
    EXPECT_EQ(a.flag, b.flag) << what;
    EXPECT_EQ(a.extra, b.extra) << what;
    EXPECT_EQ(std::memcmp(&a.home, &b.home, sizeof(Pos)), 0) << what;
    EXPECT_EQ(std::memcmp(a.trail, b.trail, sizeof a.trail), 0) << what;
}

}  // namespace

// Loads each blob by callbacks and by plan into two equal fresh objects and compares status and
// members. No status is written down here: for the cut blobs too, the plan only has to do what the
// callbacks do.
TEST(RecordReader, AgreesWithTheFieldReadersOnEveryBlob) {
    const Sheet s = sample();
    std::vector<std::pair<const char*, std::vector<uint8_t>>> blobs = {{"v1", save(kSheetV1, s)},
                                                                       {"v2", save(kSheetV2, s)}};
    {
        Bytes b;  // the big-endian blob of the test above
        b.big = true;
        // A smaller Sheet than in that test, without the counted array: 4 + 4 + 2 + 4 = 14 bytes.
        // Even the longest cut of 9 bytes therefore ends inside the record and not in the table.
        put_table(b, {{"Sheet", 14, {{"id", 0, kU32, 1}, {"score", 4, kS32, 1}, {"level", 8, kU16, 1}, {"home", 10, 1, 1}}},
                      {"Pos", 4, {{"y", 0, kU16, 1}, {"x", 2, kU16, 1}}}});
        b.u32(0xDEADBEEF).u32(uint32_t(-7)).u16(513).u16(12).u16(11);
        blobs.push_back({"big-endian", b.data});
    }
    // Taken before the loop, which appends to the same vector; without it the cut blobs would be
    // cut again and the loop would not end.
    const size_t whole = blobs.size();
    for (size_t i = 0; i < whole; ++i) {
        for (size_t cut : {size_t(1), size_t(3), size_t(9)}) {
            // Built as a separate vector before push_back, which may move the elements of blobs
            // and invalidate references to them.
            std::vector<uint8_t> shorter(blobs[i].second.begin(), blobs[i].second.end() - cut);
            blobs.push_back({"cut", shorter});
        }
    }
    RecordReader reader;  // one reader for all: its cached steps must follow the table
    // The second round returns to the first blob after the reader has seen all the others, so
    // steps kept from a different table would show.
    for (int round = 0; round < 2; ++round) {
        for (auto& [what, bytes] : blobs) {
            Sheet by_fields, by_plan;
            // Version 2 and the big-endian blob have no rating, so both readers must leave the 31
            // in place there.
            by_fields.rating = by_plan.rating = 31;
            const RecordBlob blob{bytes.data(), uint32_t(bytes.size())};
            const SchemaLoadResult a = SchemaBlob::load(kSheetV1, &by_fields, blob);
            const SchemaLoadResult b = reader.load(kSheetPlan, &by_plan, blob);
            EXPECT_EQ(a.status, b.status) << what;
            expect_same_scalars(by_fields, by_plan, what);
        }
    }
}

TEST(RecordReader, RefusedAndForeignBlobs) {
    RecordReader reader;
    Sheet s;
    s.id = 3;
    // As long as a table header, but it does not begin with the magic number that put_table
    // writes.
    const std::vector<uint8_t> bad = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(reader.load(kSheetPlan, &s, {bad.data(), 8}).status, SchemaLoadStatus::Refused);
    Bytes other;
    put_table(other, {{"Other", 4, {{"id", 0, kU32, 1}}}});
    other.u32(5);
    // The same reader goes on after a refusal. Other has a field "id", which the plan also names,
    // but without a layout called "Sheet" nothing is stored and the 3 remains.
    EXPECT_EQ(reader.load(kSheetPlan, &s, other.blob()).status, SchemaLoadStatus::NoLayout);
    EXPECT_EQ(s.id, 3u);
}
