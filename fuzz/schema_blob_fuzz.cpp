// Schema blobs: the stored layout table on its own (every layout and field of an accepted table
// is walked), then the blob read into a fixed record type with nested records, counted arrays,
// names and flags. A record read from the bytes is saved with the program's layouts and read
// again: the second read gives the same values.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "records/layouts/counted_arrays.h"
#include "records/layouts/schema_blob.h"
#include "records/record_database.h"

namespace {

// Drives the schema code with one record type, Sheet, which nests Pos both singly and as an array.
// Each of the two has a declare, a write and a read callback over the same field names, and kSheet
// hands Sheet's three to SchemaBlob::load and SchemaBlob::save. The entry walks the layout table
// in a database of its own, then goes from the input to a first record, to saved bytes, to a
// second record, and compares the two records. A name, type or count changed in one callback has
// to change in the other two, and a new member also needs a line in same.
struct Pos {
    uint16_t x = 0, y = 0, z = 0;
};

// The record read from the input and the one read back both start from these values, so a field
// that a read leaves alone cannot by itself make them differ. The array extents 3 and 2 are
// repeated as plain numbers in the callbacks and in same, and must be changed together.
struct Sheet {
    uint32_t id = 0;
    uint16_t level = 0;
    int32_t score = 0;
    uint8_t rating = 0;
    uint8_t flag = 0;
    Pos home;
    Pos trail[3];
    uint16_t limit_count = 0;
    U16Pair limits[2] = {};
    Int6Record ints[2];
    Name33Array names;
    BoolArray140 bits = {};

    Sheet() {
        ints[0].init();
        ints[1].init();
        names.init();
    }
};

// Serves home and the elements of trail alike: the fields are declared once with count 1, and the
// repeat count of 3 is given by declare_sheet.
void declare_pos(SchemaContext& c) {
    RecordField::add_u16(*c.layout, *c.db, "x", 1);
    RecordField::add_u16(*c.layout, *c.db, "y", 1);
    RecordField::add_u16(*c.layout, *c.db, "z", 1);
}
void write_pos(SchemaContext& c) {
    const Pos* p = static_cast<const Pos*>(c.object);
    RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &p->x, "x", 1);
    RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &p->y, "y", 1);
    RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &p->z, "z", 1);
}
void read_pos(SchemaContext& c) {
    Pos* p = static_cast<Pos*>(c.object);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &p->x, "x", p->x);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &p->y, "y", p->y);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &p->z, "z", p->z);
}

void declare_sheet(SchemaContext& c) {
    RecordField::add_by_type_name_b(*c.layout, *c.db, "id", 1);
    RecordField::add_u16(*c.layout, *c.db, "level", 1);
    RecordField::add_by_type_name_a(*c.layout, *c.db, "score", 1);
    RecordField::add_u8(*c.layout, *c.db, "rating", 1);
    RecordField::add_bool(*c.layout, *c.db, "flag", 1);
    SchemaBlob::declare_nested(c, "home", "Pos", declare_pos);
    SchemaBlob::declare_nested(c, "trail", "Pos", declare_pos, 3);
    // limit_count has no field of its own; it travels as the element count of limits, passed to
    // write_member and fetched again with read_array_count.
    U16Pair::declare_member(c, "limits", 2);
    Int6Record::declare_array_member(c, "ints");
    Name33Array::declare_member(c, "names");
    BoolArray140::declare_member(c, "bits");
}
void write_sheet(SchemaContext& c) {
    const Sheet* s = static_cast<const Sheet*>(c.object);
    RecordField::write_u32_array(*c.layout, *c.db, *c.buffer, c.base, &s->id, "id", 1);
    RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &s->level, "level", 1);
    // The cast keeps the bits: -7 goes out as 0xFFFFFFF9 and read_i32 is expected to bring -7
    // back.
    RecordField::write_u32_array(*c.layout, *c.db, *c.buffer, c.base, reinterpret_cast<const uint32_t*>(&s->score),
                                 "score", 1);
    RecordField::write_bytes(*c.layout, *c.db, *c.buffer, c.base, &s->rating, "rating", 1);
    RecordField::write_bytes(*c.layout, *c.db, *c.buffer, c.base, &s->flag, "flag", 1);
    // The const_cast only suits the parameter of write_nested; write_pos turns the object back
    // into a const Pos and just reads it.
    SchemaBlob::write_nested(c, "home", "Pos", write_pos, const_cast<Pos*>(&s->home), sizeof(Pos), 1);
    SchemaBlob::write_nested(c, "trail", "Pos", write_pos, const_cast<Pos*>(s->trail), sizeof(Pos), 3);
    U16Pair::write_member(c, s->limit_count, s->limits, "limits");
    Int6Record::write_array_member(c, s->ints, "ints");
    Name33Array::write_member(c, s->names, "names");
    BoolArray140::write_member(c, s->bits, "bits");
}
void read_sheet(SchemaContext& c) {
    // Without a layout there is nothing to look fields up in, and the calls below dereference it,
    // so the record keeps the values it came with.
    if (!c.layout) return;
    Sheet* s = static_cast<Sheet*>(c.object);
    RecordField::read_u32_array(*c.layout, *c.db, *c.blob, c.base, &s->id, "id", 1);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &s->level, "level", s->level);
    RecordField::read_i32(*c.layout, *c.db, *c.blob, c.base, &s->score, "score", nullptr);
    RecordField::read_u8(*c.layout, *c.db, *c.blob, c.base, &s->rating, "rating", nullptr);
    RecordField::read_bool(*c.layout, *c.db, *c.blob, c.base, &s->flag, "flag", nullptr);
    SchemaBlob::read_nested(c, "home", "Pos", read_pos, &s->home, sizeof(Pos), 1);
    SchemaBlob::read_nested(c, "trail", "Pos", read_pos, s->trail, sizeof(Pos), 3);
    // This count comes from the blob and may exceed the array, so the capacity 2 is passed along
    // with it, and the member takes what read_member returns, not the raw count.
    const uint16_t limit_count = RecordField::read_array_count(c, "limits");
    s->limit_count = static_cast<uint16_t>(U16Pair::read_member(c, limit_count, s->limits, "limits", 2));
    Int6Record::read_array_member(c, s->ints, "ints");
    Name33Array::read_member(c, s->names, "names");
    BoolArray140::read_member(c, s->bits, "bits");
}

// The order is declare, write, read. All three functions have the same signature, so swapping two
// of them would still compile.
const SchemaRecordType kSheet{"Sheet", declare_sheet, write_sheet, read_sheet};

bool same(const Pos& a, const Pos& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool same(const Sheet& a, const Sheet& b) {
    if (a.id != b.id || a.level != b.level || a.score != b.score || a.rating != b.rating || a.flag != b.flag)
        return false;
    if (!same(a.home, b.home)) return false;
    for (int i = 0; i < 3; ++i)
        if (!same(a.trail[i], b.trail[i])) return false;
    if (a.limit_count != b.limit_count) return false;
    // Only entries below limit_count matter: with a count of 1, limits[1] may differ. The second
    // bound keeps the index inside the array whatever the count says.
    for (int i = 0; i < a.limit_count && i < 2; ++i)
        if (a.limits[i].first != b.limits[i].first || a.limits[i].second != b.limits[i].second) return false;
    if (std::memcmp(a.ints, b.ints, sizeof a.ints) != 0) return false;
    if (a.names.names.count != b.names.names.count) return false;
    // The counts are known to be equal here, so an index valid for a is valid for b. All 33 bytes
    // of a slot are compared, so two names with the same text but different bytes after the
    // terminator count as different.
    for (int32_t i = 0; i < a.names.names.count; ++i)
        if (std::memcmp(const_cast<Sheet&>(a).names.names.at(i), const_cast<Sheet&>(b).names.names.at(i), 33) != 0)
            return false;
    return std::memcmp(a.bits.values, b.bits.values, sizeof a.bits.values) == 0;
}

// Every layout and field of a table read on its own.
void walk_table(const RecordBlob& blob) {
    RecordDatabase db;
    db.init();
    RecordTableStatus status = RecordTableStatus::Ok;
    const uint32_t used = db.read_table(blob, 0, &status);
    fuzz::expect(used <= blob.size, "the table claims more bytes than the blob holds");
    // Zero bytes used and a status other than Ok must come together: a refused table claims
    // nothing, and an accepted one claims at least a byte.
    fuzz::expect((used == 0) == (status != RecordTableStatus::Ok), "the status disagrees with the bytes read");
    fuzz::consume(std::strlen(record_table_status_text(status)));
    // There is no early return after a refused table, so whatever layouts the database then holds
    // must be walkable too.
    for (int32_t i = 0; i < db.program_layout_count(); ++i) {
        const RecordLayout* layout = db.program_layout(i);
        if (!layout) continue;
        uint64_t sum = layout->size + layout->index;
        // Live fields need not sit next to each other, so the loop runs over the whole capacity
        // and skips the slots that are not live.
        for (int32_t k = 0; k < layout->fields.capacity(); ++k) {
            if (!layout->fields.is_live(k)) continue;
            const RecordField& f = layout->slot(k)->field;
            sum += f.offset + f.layout + f.count;
            sum += db.layout_at(f.layout) != nullptr;
        }
        if (const NameHandle* name = db.layout_name(layout->index)) sum += name->length();
        fuzz::consume(sum);
    }
    db.destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // RecordBlob gets a 32-bit size; without this test the cast would wrap, turning 0x100000001
    // bytes into 1.
    if (size > UINT32_MAX) return 0;
    const RecordBlob blob{data, static_cast<uint32_t>(size)};
    walk_table(blob);

    Sheet first;
    const SchemaLoadResult result = SchemaBlob::load(kSheet, &first, blob);
    // A refused input is a normal end. Past this point the bytes were accepted, so a failing save,
    // reload or comparison is an error.
    if (result.status != SchemaLoadStatus::Loaded) return 0;
    ByteBuffer saved;
    saved.init();
    fuzz::expect(SchemaBlob::save(kSheet, &first, saved), "saving a loaded record failed");
    Sheet again;
    // This blob points into saved, which is why saved is released only after the reload and the
    // comparison.
    const SchemaLoadResult reload = SchemaBlob::load(kSheet, &again, RecordBlob{saved.data, saved.size});
    fuzz::expect(reload.status == SchemaLoadStatus::Loaded, "a saved record does not load");
    fuzz::expect(same(first, again), "a saved record loads to other values");
    saved.release();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    Sheet s;
    s.id = 0xDEADBEEF;
    s.level = 513;
    s.score = -7;
    s.rating = 200;
    s.flag = 1;
    s.home = {11, 12, 13};
    for (int i = 0; i < 3; ++i) s.trail[i] = {uint16_t(20 + i), uint16_t(30 + i), uint16_t(40 + i)};
    s.limit_count = 2;
    s.limits[0] = {1, 2};
    s.limits[1] = {3, 4};
    // The comma joins two assignments into one loop body: ints[0] gets 100 to 105 and ints[1] gets
    // -200 to -205.
    for (int i = 0; i < 6; ++i) s.ints[0].values[i] = 100 + i, s.ints[1].values[i] = -(200 + i);
    for (const char* n : {"alpha", "beta"}) {
        // Inserting at the current count appends. The slot is cleared first because the copy
        // brings no terminator of its own.
        void* slot = s.names.names.insert_at(s.names.names.count);
        std::memset(slot, 0, 33);
        std::memcpy(slot, n, std::strlen(n));
    }
    s.bits.values[3] = s.bits.values[139] = 1;
    std::vector<FuzzSeed> seeds;
    for (uint8_t flags : {uint8_t(0), RecordDatabase::kFlagStoreNames}) {
        ByteBuffer out;
        out.init();
        if (!SchemaBlob::save(kSheet, &s, out, flags)) continue;
        std::vector<uint8_t> bytes(out.data, out.data + out.size);
        out.release();
        const std::string stem = flags ? "sheet_names" : "sheet";
        seeds.push_back({stem + ".blob", bytes});
        seeds.push_back({stem + "_cut.blob", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)});
        std::vector<uint8_t> flipped = bytes;
        // Flips the top bit of bytes 4, 9, 14 and so on up to 39, eight at most; the first four
        // stay intact so that the magic still matches.
        for (size_t i = 4; i < flipped.size() && i < 40; i += 5) flipped[i] ^= 0x80;
        seeds.push_back({stem + "_flipped.blob", flipped});
        std::vector<uint8_t> swapped = bytes;  // the other byte order's magic
        // Only the first four bytes are reversed; everything after them keeps its order, so the
        // blob announces a byte order that its contents do not follow.
        std::swap(swapped[0], swapped[3]);
        std::swap(swapped[1], swapped[2]);
        seeds.push_back({stem + "_swapped.blob", swapped});
    }
    return seeds;
}
