/*
 * Exercises an entry library of five groups with four lists each, 25 entries at most per list, in
 * three ways: direct calls, its stored form, and Lua scripts. EntryBox turns a number into a
 * recognisable entry, the fill helpers add such entries, and expect_libraries_equal compares two
 * libraries list by list. The storage tests go from a filled library through blob_of to plain
 * bytes, change those bytes at places that StoredTable looks up, and load them into a second
 * library. Script tests keep their objects in Lua globals, so later calls in a test build on
 * earlier ones.
 */
#include "game/bindings/entry_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "game/data/defs/curve_definition_class.h"
#include "platform/services/file_system_service.h"
#include "platform/services/service_registry.h"
#include "records/layouts/record_fields.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/script_fixture.h"

namespace {

// Undoes make_library in reverse order: destroy() needs the memory still in place, and the delete
// has to name the same 16-byte alignment as the new.
struct LibraryDeleter {
    void operator()(EntryLibrary* lib) const {
        lib->destroy();
        ::operator delete(lib, std::align_val_t{16});
    }
};
using LibraryPtr = std::unique_ptr<EntryLibrary, LibraryDeleter>;

// Works in raw heap storage because the object takes 9,856,320 bytes, too many for a usual stack.
// No C++ constructor runs here, so init() must come before any other use.
LibraryPtr make_library() {
    auto* lib = static_cast<EntryLibrary*>(::operator new(sizeof(EntryLibrary), std::align_val_t{16}));
    lib->init();
    return LibraryPtr(lib);
}

// An entry whose every member depends on n, definition included.
struct EntryBox {
    alignas(16) LibraryEntry e;
    // A key of 0 stands for "use n": EntryBox(5) gets duplicate key 5, EntryBox(1, 7) gets key 7.
    // Distinct numbers therefore give distinct keys unless the caller asks for equal ones.
    explicit EntryBox(int32_t n, uint32_t key = 0) {
        std::memset(static_cast<void*>(&e), 0xEE, sizeof e);  // construction must not rely on zeroed memory
        e.construct();
        // Flag k is bit k of n, so n = 5 sets flags 0 and 2. Bits from 11 upwards are dropped.
        for (int k = 0; k < 11; ++k) e.flags[k] = static_cast<uint8_t>((n >> k) & 1);
        e.vector_a = {1.5f * n, -2.0f, 3.25f, 4.0f};
        e.vector_b = {-0.5f, 7.0f * n, 8.0f, -9.0f};
        // Lies below -2^40, so a path that keeps just 32 bits of the value changes it and the
        // comparison fails.
        e.tick_value = -(int64_t{1} << 40) - n;
        e.signed_value = -1000 - n;
        // Has the top bit set, which shows up any conversion through a signed 32-bit number.
        e.unsigned_a = 0xF0000000u + static_cast<uint32_t>(n);
        e.unsigned_b = 77u * static_cast<uint32_t>(n);
        e.set_duplicate_key(key ? key : static_cast<uint32_t>(n));
        auto* grid = reinterpret_cast<uint8_t*>(&e.definition.grid);
        // Byte i is i * 7 + n modulo 256. Neighbouring bytes differ, so a shifted or partly copied
        // grid is noticed.
        for (size_t i = 0; i < sizeof e.definition.grid; ++i) grid[i] = static_cast<uint8_t>(i * 7 + n);
        e.definition.codes.count = 3;
        e.definition.codes.entries[0] = static_cast<uint16_t>(n);
        e.definition.codes.entries[1] = 0xBEEF;
        e.definition.codes.entries[2] = 2;
        e.definition.codes.tail_word = 0x1234;
        e.definition.codes.marker = -7;
        e.definition.decay_a = 0.25f * n;
    }
};

// Equality of what an entry holds (not the bytes it leaves unset).
void expect_same(const LibraryEntry& a, const LibraryEntry& b, const char* where) {
    // The eleven flags are compared as one block of bytes.
    EXPECT_EQ(0, std::memcmp(a.flags, b.flags, 11)) << where;
    // One comparison of 32 bytes covers both vector_a and vector_b, which relies on the two lying
    // next to each other in the entry.
    EXPECT_EQ(0, std::memcmp(&a.vector_a, &b.vector_a, 32)) << where;
    EXPECT_EQ(a.tick_value, b.tick_value) << where;
    EXPECT_EQ(a.signed_value, b.signed_value) << where;
    EXPECT_EQ(a.unsigned_a, b.unsigned_a) << where;
    EXPECT_EQ(a.unsigned_b, b.unsigned_b) << where;
    // The casts give the address of the base part, and 240 bytes from there are compared. Grid and
    // codes follow separately, since codes beyond the count may differ.
    EXPECT_EQ(0, std::memcmp(static_cast<const CurveDefinitionBase*>(&a.definition),
                             static_cast<const CurveDefinitionBase*>(&b.definition), 240))
        << where;
    EXPECT_EQ(0, std::memcmp(&a.definition.grid, &b.definition.grid, sizeof a.definition.grid)) << where;
    // A fatal check, because the next line takes its length from a's count and would compare codes
    // that b doesn't hold. It leaves this helper, not the calling test.
    ASSERT_EQ(a.definition.codes.count, b.definition.codes.count) << where;
    EXPECT_EQ(0, std::memcmp(a.definition.codes.entries, b.definition.codes.entries, 2 * a.definition.codes.count));
    EXPECT_EQ(a.definition.codes.tail_word, b.definition.codes.tail_word) << where;
    EXPECT_EQ(a.definition.codes.marker, b.definition.codes.marker) << where;
}

// Fills list (g, l) with `count` entries numbered from `first`.
void fill(EntryLibrary& lib, int g, int l, int count, int first) {
    // The box is a temporary that dies at the end of the statement, so the list has to hold its
    // own copy of the entry.
    for (int i = 0; i < count; ++i) lib.groups[g].lists[l].add(EntryBox(first + i).e);
}
// Gives list g/l as many entries as its running index, 0 to 19, so one list is empty and no two
// have the same length. Group 2, list 3 has index 11 and gets entries 1100 to 1110. The steps of
// 100 keep the numbers of different lists apart, so an entry loaded into the wrong list can't pass
// for the right one.
void fill_all(EntryLibrary& lib) {
    for (int g = 0; g < 5; ++g)
        for (int l = 0; l < 4; ++l) fill(lib, g, l, (g * 4 + l) % 26, 100 * (g * 4 + l));
}
// Counts are checked first and fatally: the entry loop runs to x.count and would otherwise compare
// slots that y doesn't use.
void expect_libraries_equal(EntryLibrary& a, EntryLibrary& b) {
    for (int g = 0; g < 5; ++g)
        for (int l = 0; l < 4; ++l) {
            const EntryList& x = a.groups[g].lists[l];
            const EntryList& y = b.groups[g].lists[l];
            ASSERT_EQ(x.count, y.count) << g << "/" << l;
            for (int i = 0; i < x.count; ++i) expect_same(x.entries[i], y.entries[i], "entry");
        }
}

// The bytes are copied out before release() gives the buffer up. The check is a non-fatal one
// because fatal gtest assertions can't be used in a function that returns a value.
std::vector<uint8_t> blob_of(const EntryLibrary& lib) {
    ByteBuffer buffer;
    EXPECT_TRUE(lib.save_blob(buffer));
    std::vector<uint8_t> bytes(buffer.data, buffer.data + buffer.size);
    buffer.release();
    return bytes;
}

// Where a field of a stored layout lies: the stored table read back.
struct StoredTable {
    RecordDatabase db;
    uint32_t root = 0;
    explicit StoredTable(const std::vector<uint8_t>& bytes) {
        db.init();
        // The returned root is both the end of the layout table and the start of the root record.
        // The tests use it in both roles: as the limit for searches in the table and as the base
        // for field offsets.
        root = db.read_table({bytes.data(), static_cast<uint32_t>(bytes.size())}, 0);
    }
    ~StoredTable() { db.destroy(); }
    // Gives the offset within one record of that layout, so the caller adds the record's own
    // start. Layout and field must both exist, as the lookups are used unchecked.
    uint32_t offset(const char* layout, const char* field) {
        const RecordField* f = db.find_layout(layout)->find_field(field);
        return f->offset;
    }
    uint32_t size(const char* layout) { return db.find_layout(layout)->size; }
};

// Writes in the machine's own byte order, which suits blobs that this process saved.
void put_u16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }

// Replaces the stored hash of a field name, so that readers no longer find the field.
void hide_field(std::vector<uint8_t>& b, const char* name, uint32_t table_end) {
    const uint32_t hash = record_name_hash(name);
    const uint32_t other = record_name_hash("no_such_field");
    int found = 0;
    // Goes forward byte by byte and reads with memcpy because hashes in the table need not start
    // at a multiple of four. Stopping at table_end keeps record data from being taken for a hash.
    for (uint32_t p = 0; p + 4 <= table_end; ++p) {
        uint32_t v;
        std::memcpy(&v, &b[p], 4);
        if (v == hash) {
            std::memcpy(&b[p], &other, 4);
            ++found;
        }
    }
    // No match would leave the blob unchanged and the test without meaning; several would mean
    // that another field had been hidden too.
    ASSERT_EQ(found, 1) << name;
}

// Reverses n bytes in place: 12 34 56 78 becomes 78 56 34 12. A second call restores them, and n =
// 1 changes nothing.
void swap_bytes(uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n / 2; ++i) std::swap(p[i], p[n - 1 - i]);
}

// The blob as a machine of the other byte order writes it: the table and every stored scalar
// swapped; 16-byte vectors lane by lane; raw byte blocks as they are.
void swap_record(const RecordDatabase& db, const RecordLayout& l, std::vector<uint8_t>& b, uint64_t base) {
    // The field table has free slots between live ones, so the loop runs over the capacity and
    // skips whatever isn't live.
    for (int32_t i = 0; i < l.fields.capacity(); ++i) {
        if (!l.fields.is_live(i)) continue;
        const RecordField& f = l.slot(i)->field;
        const uint64_t at = base + f.offset;
        if (f.layout >= kFirstBuiltinLayout) {
            // Raw blocks count as width 1 and so reach neither swap, unless they are exactly 16
            // bytes long: that length is taken to be a vector and swapped as four 4-byte lanes.
            const uint32_t width = f.layout == kRawLayout ? 1 : db.layout_at(f.layout)->size;
            if (width == 1 && f.count == 16)
                for (int lane = 0; lane < 4; ++lane) swap_bytes(&b[at + 4 * lane], 4);
            else if (width > 1)
                for (uint32_t k = 0; k < f.count; ++k) swap_bytes(&b[at + k * width], width);
        } else {
            const RecordLayout* nested = db.layout_at(f.layout);
            // Nested records lie one after another, nested->size bytes apart, and each is walked
            // with the same layout from its own start.
            for (uint32_t k = 0; k < f.count; ++k) swap_record(db, *nested, b, at + uint64_t{k} * nested->size);
        }
    }
}
std::vector<uint8_t> foreign_order(std::vector<uint8_t> b) {
    // The layouts are read while the blob is still in native order, since they steer the swapping
    // of the records. The blob came in by value, so the caller's bytes stay as they were.
    StoredTable t(b);
    swap_record(t.db, *t.db.find_layout("EntryLibraryLayout"), b, t.root);
    uint32_t p = 0;
    auto sw = [&](uint32_t n) {
        swap_bytes(&b[p], n);
        p += n;
    };
    // Reads without moving p. A count has to be fetched this way before sw(2) reverses it, or the
    // loops below would run to the swapped number.
    auto u16 = [&]() {
        uint16_t v;
        std::memcpy(&v, &b[p], 2);
        return v;
    };
    // From here the table itself is swapped: the magic, two single bytes that stay, the number of
    // layouts, six bytes per layout, then for each layout its field count, a 4-byte value and
    // twelve bytes per field.
    sw(4);
    p += 2;  // version, flags
    const uint16_t layouts = u16();
    sw(2);
    for (int i = 0; i < layouts; ++i) sw(4), sw(2);
    for (int i = 0; i < layouts; ++i) {
        const uint16_t fields = u16();
        sw(2);
        sw(4);
        for (int k = 0; k < fields; ++k) sw(4), sw(4), sw(2), sw(2);
    }
    // Shows that the walk covered exactly the table. A changed table format would stop it short of
    // the first record or carry it past.
    EXPECT_EQ(p, t.root);
    return b;
}

TEST(EntryLibrary, LayoutSizes) {
    EXPECT_EQ(sizeof(LibraryEntry), 19712u);
    EXPECT_EQ(sizeof(EntryLibrary), 9856320u);
    // Five equal groups. In one, 4 * 25 entries of 19,712 bytes make 1,971,200, which leaves 64
    // bytes for what the four lists hold besides their entries.
    EXPECT_EQ(sizeof(EntryLibrary), 5u * 1971264u);
}

TEST(EntryLibrary, FullListDropsOldestAndListsAreIndependent) {
    LibraryPtr lib = make_library();
    // One entry more than fits. Entry 1 falls out and the others move down, so slot i ends up with
    // number i + 2: slot 0 holds -1002 and slot 24 holds -1026.
    for (int i = 1; i <= 26; ++i) lib->groups[2].list(true, false).add(EntryBox(i).e);
    const EntryList& l = lib->groups[2].lists[1];
    ASSERT_EQ(l.count, 25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(l.entries[i].signed_value, -1000 - (i + 2));
    expect_same(l.entries[24], EntryBox(26).e, "copied");
    for (int g = 0; g < 5; ++g)
        for (int k = 0; k < 4; ++k)
            if (g != 2 || k != 1) {
                EXPECT_EQ(lib->groups[g].lists[k].count, 0) << g << k;
            }
    // The list choice: (first, second) -> list.
    EXPECT_EQ(EntryGroup::list_index(true, true), 0);
    EXPECT_EQ(EntryGroup::list_index(false, true), 2);
    EXPECT_EQ(EntryGroup::list_index(false, false), 3);
}

TEST(EntryLibrary, RemoveKeepsOrderAndIgnoresIndexesOutside) {
    LibraryPtr lib = make_library();
    EntryList& l = lib->groups[0].lists[0];
    fill(*lib, 0, 0, 4, 1);
    // Valid indexes run from 0 to count - 1, so with four entries the index 4 is already outside.
    EXPECT_FALSE(l.remove(-1));
    EXPECT_FALSE(l.remove(4));
    EXPECT_EQ(l.count, 4);
    EXPECT_TRUE(l.remove(1));
    ASSERT_EQ(l.count, 3);
    EXPECT_EQ(l.entries[0].signed_value, -1001);
    EXPECT_EQ(l.entries[1].signed_value, -1003);
    EXPECT_EQ(l.entries[2].signed_value, -1004);
}

TEST(EntryLibrary, RemoveDuplicatesKeepsFirstOfEachKey) {
    LibraryPtr lib = make_library();
    // Entries 1 to 5 get these keys, and numbers 1 and 2 survive. The two 7s side by side matter:
    // once the first is removed the second moves into its slot, and a scan that simply stepped on
    // would miss it.
    const uint32_t keys[] = {7, 3, 7, 7, 3};
    for (int i = 0; i < 5; ++i) lib->groups[4].lists[3].add(EntryBox(i + 1, keys[i]).e);
    lib->remove_duplicates();
    const EntryList& l = lib->groups[4].lists[3];
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.entries[0].duplicate_key(), 7u);
    EXPECT_EQ(l.entries[0].signed_value, -1001);
    EXPECT_EQ(l.entries[1].duplicate_key(), 3u);
    EXPECT_EQ(l.entries[1].signed_value, -1002);
}

TEST(EntryLibrary, PickMatchesBothKeysAndStepsOnlyOnAMatch) {
    LibraryPtr lib = make_library();
    EntryList& l = lib->groups[1].lists[0];
    int32_t state = 1;
    EXPECT_EQ(lib->pick(l, true, false, state), nullptr);
    EXPECT_EQ(state, 1);
    // Number 0 leaves all flags clear, so the pairs of flag 7 and flag 3 set below are a (1, 1), b
    // (1, 0) and c (0, 0). The request (false, true) fits none of them, and (true, false) fits b
    // alone, whatever number the generator yields.
    EntryBox a(0), b(0), c(0);
    a.e.flags[7] = 1, a.e.flags[3] = 1;
    b.e.flags[7] = 1, b.e.flags[3] = 0, b.e.signed_value = 42;
    c.e.flags[7] = 0, c.e.flags[3] = 0;
    l.add(a.e);
    l.add(b.e);
    l.add(c.e);
    EXPECT_EQ(lib->pick(l, false, true, state), nullptr);
    EXPECT_EQ(state, 1);
    LibraryEntry* got = lib->pick(l, true, false, state);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->signed_value, 42);
    EXPECT_EQ(state, 285163551);  // one generator step from 1
}

TEST(EntryLibrary, TurnHalfNegatesXAndZTwiceRestores) {
    EntryBox box(5);
    // Set on both boxes, so that the final comparison covers this vector as well.
    box.e.definition.vectors[1] = {9, 9, 9, 9};
    EntryBox before(5);
    before.e.definition.vectors[1] = {9, 9, 9, 9};
    box.e.turn_half();
    EXPECT_EQ(box.e.signed_value, 1005);
    EXPECT_EQ(box.e.vector_a.x, -7.5f);
    EXPECT_EQ(box.e.vector_a.y, -2.0f);
    EXPECT_EQ(box.e.vector_a.z, -3.25f);
    EXPECT_EQ(box.e.definition.vectors[0].x, -before.e.definition.vectors[0].x);
    EXPECT_EQ(box.e.definition.vectors[1].x, 9.0f);  // vector 1 is not turned
    // The comparison works on bytes, so even the sign of a zero must return: 0 becomes -0 and then
    // 0 again.
    box.e.turn_half();
    expect_same(box.e, before.e, "twice");
}

TEST(EntryLibraryStorage, SavesAndLoadsBackThroughTheDataFileSystem) {
    MemoryFileSystem fs;
    ServiceRegistry services;
    LibraryPtr lib = make_library();
    fill_all(*lib);
    LibraryPtr back = make_library();
    // The file system object exists but isn't registered yet, and save looks for it in the
    // registry.
    EXPECT_FALSE(lib->save(&services));  // no data file system: nothing written
    EXPECT_TRUE(fs.files.empty());
    // The cast passes the address of the FileSystemService part, which can differ from the address
    // of fs itself.
    services.set(kDataFileSystemName, static_cast<FileSystemService*>(&fs));
    EXPECT_FALSE(back->load(&services));  // no file yet: unchanged
    ASSERT_TRUE(lib->save(&services));
    ASSERT_EQ(fs.files.count(kEntryLibraryPath), 1u);
    const std::vector<uint8_t>& file = fs.files[kEntryLibraryPath];
    uint32_t magic;
    std::memcpy(&magic, file.data(), 4);
    EXPECT_EQ(magic, 0x1234EDBCu);
    EXPECT_EQ(file[4], 1);  // version
    ASSERT_TRUE(back->load(&services));
    expect_libraries_equal(*lib, *back);
}

TEST(EntryLibraryStorage, ForeignByteOrderLoadsEqual) {
    LibraryPtr lib = make_library();
    fill_all(*lib);
    const std::vector<uint8_t> foreign = foreign_order(blob_of(*lib));
    uint32_t magic;
    std::memcpy(&magic, foreign.data(), 4);
    // Proves that the blob really is in the other order: 0x1234EDBC with its bytes reversed. A
    // native blob would load equal too and hide a failed conversion.
    ASSERT_EQ(magic, 0xBCED3412u);
    LibraryPtr back = make_library();
    back->load_blob(foreign.data(), static_cast<uint32_t>(foreign.size()));
    expect_libraries_equal(*lib, *back);
}

TEST(EntryLibraryStorage, TrimmedLayoutReadsDefaultsForMissingFields) {
    LibraryPtr lib = make_library();
    fill(*lib, 0, 0, 3, 1);
    fill(*lib, 0, 1, 2, 11);
    // Entries 1 to 3 have bit 5 clear anyway. Without this line the later check for 0 would also
    // pass if the flag had been read.
    lib->groups[0].lists[0].entries[1].flags[5] = 1;
    std::vector<uint8_t> blob = blob_of(*lib);
    // Taken once for all three calls, as replacing a hash leaves the length of the table
    // unchanged.
    const uint32_t root = StoredTable(blob).root;
    hide_field(blob, "flag_5", root);
    hide_field(blob, "signed_value", root);
    // Hides the items but not the stored count of the list, which is why the load still produces
    // two entries.
    hide_field(blob, "list_1_items", root);
    LibraryPtr back = make_library();
    back->load_blob(blob.data(), static_cast<uint32_t>(blob.size()));
    const EntryList& l0 = back->groups[0].lists[0];
    ASSERT_EQ(l0.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(l0.entries[i].flags[5], 0);
        EXPECT_EQ(l0.entries[i].signed_value, 0);  // created by the load: the default
        EXPECT_EQ(l0.entries[i].unsigned_a, lib->groups[0].lists[0].entries[i].unsigned_a);
    }
    // A list whose items are missing: that many default entries.
    const EntryList& l1 = back->groups[0].lists[1];
    ASSERT_EQ(l1.count, 2);
    EXPECT_EQ(l1.entries[0].unsigned_b, 0u);
    // The value of a freshly constructed definition. The stored entry 11 had 0.25 * 11 = 2.75.
    EXPECT_EQ(l1.entries[0].definition.decay_a, 0.99f);
}

TEST(EntryLibraryStorage, StoredCountsAreClamped) {
    LibraryPtr lib = make_library();
    for (int g = 0; g < 5; ++g) fill(*lib, g, 2, 25, 10 * g);
    std::vector<uint8_t> blob = blob_of(*lib);
    {
        StoredTable t(blob);
        // The first group starts at the root record plus the offset of groups_items. Offsets in
        // EntryGroupLayout count from there, so the 30 below goes into group 0 alone.
        const uint32_t groups = t.root + t.offset("EntryLibraryLayout", "groups_items");
        put_u16(blob, t.root + t.offset("EntryLibraryLayout", "groups_used"), 2);
        put_u16(blob, groups + t.offset("EntryGroupLayout", "list_2_used"), 30);
    }
    LibraryPtr back = make_library();
    // Marks every group of the target, so that a replaced group (list 0 empty) can be told from an
    // untouched one (number 500 + g, signed value -1500 - g).
    for (int g = 0; g < 5; ++g) fill(*back, g, 0, 1, 500 + g);
    back->load_blob(blob.data(), static_cast<uint32_t>(blob.size()));
    EXPECT_EQ(back->groups[0].lists[2].count, 25);  // 30 stored, 25 read
    EXPECT_EQ(back->groups[1].lists[2].count, 25);
    EXPECT_EQ(back->groups[0].lists[0].count, 0);  // groups 0 and 1 replaced
    for (int g = 2; g < 5; ++g) {                  // the others as they were
        EXPECT_EQ(back->groups[g].lists[2].count, 0) << g;
        ASSERT_EQ(back->groups[g].lists[0].count, 1) << g;
        EXPECT_EQ(back->groups[g].lists[0].entries[0].signed_value, -1500 - g);
    }
}

TEST(EntryLibraryStorage, VectorOfAnotherStoredSizeIsLeftUnchanged) {
    LibraryPtr lib = make_library();
    fill(*lib, 3, 3, 1, 9);
    std::vector<uint8_t> blob = blob_of(*lib);
    StoredTable t(blob);
    // Rewrite vector_a's stored count from 16 to 12 in the table.
    const RecordField* f = t.db.find_layout("LibraryEntryLayout")->find_field("vector_a");
    const uint32_t hash = record_name_hash("vector_a");
    // A field takes twelve bytes: hash at p, offset at p + 4, count at p + 10. The limit keeps the
    // two written bytes inside the table.
    for (uint32_t p = 0; p + 14 <= t.root; ++p) {
        uint32_t v;
        std::memcpy(&v, &blob[p], 4);
        if (v != hash) continue;
        uint32_t offset;
        std::memcpy(&offset, &blob[p + 4], 4);
        // Guards against a chance match of the hash, since a wrong hit would damage some other
        // part of the table.
        ASSERT_EQ(offset, f->offset);
        put_u16(blob, p + 10, 12);
    }
    LibraryPtr back = make_library();
    back->load_blob(blob.data(), static_cast<uint32_t>(blob.size()));
    ASSERT_EQ(back->groups[3].lists[3].count, 1);
    const LibraryEntry& e = back->groups[3].lists[3].entries[0];
    // Entry 9 was stored with 1.5 * 9 = 13.5 here. Its neighbour vector_b still loads normally: 7
    // * 9 = 63.
    EXPECT_EQ(e.vector_a.x, 0.0f);  // a new entry's default, not the stored bytes
    EXPECT_EQ(e.vector_b.y, 63.0f);
}

TEST(EntryLibraryStorage, ShortOrForeignBlobsNeverCrash) {
    LibraryPtr lib = make_library();
    fill(*lib, 0, 0, 2, 1);
    std::vector<uint8_t> blob = blob_of(*lib);
    LibraryPtr back = make_library();
    // A marker in a list that is empty in the blob. It survives each refused load and disappears
    // with the complete one.
    fill(*back, 1, 1, 1, 3);
    back->load_blob(blob.data(), 3);  // not a table: unchanged
    EXPECT_EQ(back->groups[1].lists[1].count, 1);
    const uint32_t root = StoredTable(blob).root;
    // Records cut short: refused whole, the library as it was (no list read as empty).
    EXPECT_FALSE(back->load_blob(blob.data(), root + 40));
    EXPECT_EQ(back->groups[0].lists[0].count, 0);
    EXPECT_EQ(back->groups[1].lists[1].count, 1);
    EXPECT_FALSE(back->load_blob(blob.data(), static_cast<uint32_t>(blob.size()) - 1));
    EXPECT_EQ(back->groups[1].lists[1].count, 1);
    EXPECT_TRUE(back->load_blob(blob.data(), static_cast<uint32_t>(blob.size())));
    EXPECT_EQ(back->groups[0].lists[0].count, 2);
    EXPECT_EQ(back->groups[1].lists[1].count, 0);
}

// ---- scripts ----

class EntryLibraryScript : public ScriptFixture {};

TEST_F(EntryLibraryScript, AddGetCountPickAndErrors) {
    // Changing e between the two adds shows that the list keeps copies. The group may be given as
    // an enum value or as a plain number.
    run(R"(
        lib = EntryLibrary()
        e = LibraryEntry()
        e.flag_7 = true
        e.signed_value = -5
        e.unsigned_a = 4000000000
        lib:add(e, GroupSelector.Group2, true, false)
        e.signed_value = 6
        lib:add(e, 2, true, false)
    )");
    EXPECT_EQ(number("EntryLibrary.capacity"), 25);
    EXPECT_EQ(number("lib:count(GroupSelector.Group2, true, false)"), 2);
    EXPECT_EQ(number("lib:count(2, true, true)"), 0);
    // List keys follow Lua truth: 1 counts as true and nil as false, so this is the same list as
    // (true, false).
    EXPECT_EQ(number("lib:get(0, 2, 1, nil).signed_value"), -5);
    // Larger than a signed 32-bit number can hold, so the value must cross the binding as
    // unsigned.
    EXPECT_EQ(number("lib:get(0, 2, true, false).unsigned_a"), 4000000000.0);
    EXPECT_TRUE(truth("lib:get(2, 2, true, false) == nil and lib:get(-1, 2, true, false) == nil"));
    // An index outside the list is ignored without an error, whereas a group outside 0 to 4 raises
    // one further down.
    run("lib:remove(7, 2, true, false)");
    EXPECT_EQ(number("lib:count(2, true, false)"), 2);
    run("g = Lcg31(1); p = lib:pick(2, true, false, true, false, g)");
    EXPECT_TRUE(truth("p ~= nil"));
    run("g2 = Lcg31(1); none = lib:pick(2, true, false, false, true, g2)");
    EXPECT_TRUE(truth("none == nil"));
    EXPECT_NE(run_error("lib:count(5, true, true)").find("group"), std::string::npos);
    EXPECT_NE(run_error("lib:add(lib, 0, true, true)").find("LibraryEntry"), std::string::npos);
    // Index 0 held -5, so the entry with 6 moves up. Clearing a list of group 0 must leave group 2
    // alone.
    run("lib:remove(0, 2, true, false); lib:clear(0, true, true); lib:remove_duplicates()");
    EXPECT_EQ(number("lib:count(2, true, false)"), 1);
    EXPECT_EQ(number("lib:get(0, 2, true, false).signed_value"), 6);
}

TEST_F(EntryLibraryScript, EntryMethodsAndSaveLoad) {
    MemoryFileSystem fs;
    ServiceRegistry services;
    services.set(kDataFileSystemName, static_cast<FileSystemService*>(&fs));
    // Lua gets at the local services object through this global, so scripts may use it only while
    // this test runs.
    LuaBinding::push_object(L, &g_service_registry_class.descriptor, &services);
    lua_setglobal(L, "services");
    run(R"(
        a = LibraryEntry()
        a.signed_value = 3
        a.flag_3 = true
        b = LibraryEntry()
        b:copy_from(a)
        b:turn_half()
        lib = EntryLibrary()
        lib:add(b, 4, false, false)
        lib:save(services)
        other = EntryLibrary()
        other:load(services)
    )");
    EXPECT_EQ(number("b.signed_value"), -3);
    EXPECT_TRUE(truth("b.flag_3"));
    EXPECT_EQ(number("other:count(4, false, false)"), 1);
    EXPECT_EQ(number("other:get(0, 4, false, false).signed_value"), -3);
    run("a:reset()");
    EXPECT_EQ(number("a.signed_value"), 0);
    EXPECT_FALSE(truth("a.flag_3"));
}

// The definition member: setting copies the script's definition member by member (its code list
// included), reading gives the entry's own definition, and other values are type errors.
TEST_F(EntryLibraryScript, DefinitionMemberCopiesInAndReadsTheEntrysOwn) {
    run("d = CurveDefinition(); e = LibraryEntry()");
    EXPECT_NEAR(number("d.gain"), 1.0, 1e-9) << "constructed definition";
    EXPECT_EQ(number("d.code_count"), 0);
    // The comma operator runs the script first, which leaves d on top of the stack for to_native
    // to read at -1. After the pop the global d still keeps the object alive, so the pointer stays
    // valid.
    auto* d = static_cast<CurveDefinition*>(
        (run("return d", 1), LuaBinding::to_native(L, &g_curve_definition_class.descriptor, -1, nullptr)));
    lua_pop(L, 1);
    d->codes.count = 3;
    d->codes.entries[0] = 11;
    d->codes.entries[2] = 33;
    d->grid.cells[5] = 0x5A5A5A5A5A5Aull;
    run("d.key = 7; d.gain = 2.5; d.tail_vector = Float4ValueA(1, 2, 3, 4); e.definition = d");
    run("return e", 1);
    auto* e = static_cast<LibraryEntry*>(LuaBinding::to_native(L, &g_library_entry_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EXPECT_NE(static_cast<void*>(&e->definition), static_cast<void*>(d));
    // Nothing set the entry's key directly; it arrived as the key of the copied definition.
    EXPECT_EQ(e->duplicate_key(), 7u);
    EXPECT_EQ(e->definition.gain, 2.5f);
    EXPECT_EQ(e->definition.codes.count, 3);
    EXPECT_EQ(e->definition.codes.entries[2], 33);
    EXPECT_EQ(e->definition.grid.cells[5], 0x5A5A5A5A5A5Aull);
    EXPECT_EQ(number("e.definition.tail_vector.z"), 3);

    // Reading the member gives access to the entry's own definition, not to a copy, or this write
    // would be lost.
    run("e.definition.key = 9");  // a write through the member reaches the entry
    EXPECT_EQ(e->duplicate_key(), 9u);
    EXPECT_EQ(number("d.key"), 7) << "the source stays apart";
    run("e:turn_half()");
    EXPECT_EQ(number("e.definition.tail_vector.x"), -1);
    EXPECT_NE(run_error("e.definition = LibraryEntry()").find("CurveDefinition"), std::string::npos);
    EXPECT_NE(run_error("e.definition = 5").find("CurveDefinition"), std::string::npos);
    EXPECT_EQ(e->duplicate_key(), 9u) << "a refused value leaves the member";
}

}  // namespace

namespace {

class SmallValueClassScript : public ScriptFixture {};

TEST_F(SmallValueClassScript, PairsStartZeroedAndAreReadOnly) {
    run("v = ValuePair8(); f = ReadOnlyFloatPair(); e = EmptyRecord8()");
    EXPECT_EQ(number("f.first + f.second"), 0);
    // The 64-bit members are compared with Int64Value objects rather than with plain Lua numbers.
    EXPECT_TRUE(truth("v.first == Int64Value(0) and v.second == Int64Value(0)"));
    for (const char* write : {"f.first = 1", "v.second = 2"}) EXPECT_FALSE(run_error(write).empty()) << write;
}

}  // namespace
