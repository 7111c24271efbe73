// Binary data tables of the game data: the first byte picks the file (the three tag tables, the
// listing table, the byte sheet, the template file, the seven entry files, the catalogue's
// attribute file or one of its row files), the rest is that file's bytes. Every loader must take
// any bytes; what it accepts is walked: names, masks, draws, picks and the entry index.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/data/defs/catalogue_table.h"
#include "game/data/defs/message_feed.h"
#include "game/data/tags/byte_sheet.h"
#include "game/data/tags/listing_table.h"
#include "game/data/tags/record_tags.h"
#include "game/data/tags/tag_tables.h"
#include "tests/game/data/memory_device.h"

namespace {

// Selectors run from 0 to 14, so a first byte of 20 picks file 5. A new kind of file needs a
// higher count here, a path below and a branch in the entry point.
constexpr int kFiles = 15;

// Maps a selector to the path its loader opens. Selectors 6 to 12 reach the default case and index
// the seven entry files from 0 to 6; a value outside 0 to 14 would index past them.
std::string path_for(int which) {
    switch (which) {
        case 0: return kTagTableAPath;
        case 1: return kTagTableBPath;
        case 2: return kTagTableCPath;
        case 3: return kListingTablePath;
        case 4: return kByteSheetPath;
        case 5: return kTemplateFilePath;
        case 13: return kCatalogueAttributePath;
        // The entry point handles selector 14 by itself and returns before asking for a path, so
        // this text is not used to open a file.
        case 14: return "row";
        default: return kEntryFilePaths[which - 6];
    }
}

// Reads the length and the first character, so a bad handle or text is touched and not just
// counted. The name abc gives 3 + 97 = 100; an empty name gives 0 and its text is left alone.
uint64_t walk_name(const NameHandle* n) {
    fuzz::expect(n != nullptr, "a loaded record holds a null name");
    return n->length() + static_cast<uint64_t>(n->length() ? static_cast<unsigned char>(n->c_str()[0]) : 0);
}

// Loads the tag tables together, although the map holds only the one file the selector chose, so
// the load also runs with the other two absent. Whatever was accepted is then walked record by
// record.
void run_tag_tables(MemoryFiles& files) {
    TagTables t;
    t.init();
    t.load(files.map());
    uint64_t sum = 0;
    for (int32_t i = 0; i < t.records_a.count; ++i)
        sum += walk_name(t.a(i)->name_1) + walk_name(t.a(i)->name_3) + t.a(i)->tags.words[1];
    for (int32_t i = 0; i < t.records_b.count; ++i) {
        const TagRecordB& b = *t.b(i);
        // The count is tested before the loop, which uses it to index the inline slots.
        fuzz::expect(b.pairs.count >= 0 && b.pairs.count <= 4, "pair count outside the inline slots");
        for (int32_t p = 0; p < b.pairs.count; ++p) {
            NamePair* pair;
            // The slot holds a pointer to the pair, so the pointer itself is copied out of the
            // slot's bytes before it is followed.
            std::memcpy(&pair, const_cast<NamePairArray&>(b.pairs).at(p), sizeof pair);
            sum += walk_name(pair->first) + walk_name(pair->second);
        }
    }
    for (int32_t i = 0; i < t.records_c.count; ++i) {
        const TagRecordC& c = *t.c(i);
        fuzz::expect(c.triples.count >= 0 && c.triples.count <= 4, "triple count outside the inline slots");
        sum += c.identity_hash() + c.role_tags.words[0];
    }
    // Both picks get the same output array and a mask with all 128 bits set. They run on whatever
    // was loaded, empty tables included.
    DynArray8 out;
    out.init(-1);
    t.pick_sequence(out, nullptr, Mask128{{~0ull, ~0ull}}, 5, true);
    t.pick_sequence_flagged(out, nullptr, Mask128{{~0ull, ~0ull}}, 2, true);
    sum += static_cast<uint64_t>(out.count);
    out.release();
    // The sum gives the reads above a use, so that they are not dropped as dead code.
    fuzz::consume(sum);
    t.release();
}

// Serves the template file and the seven entry files, since one feed loads them all. The map holds
// just one of them, so either the entries or the templates normally stay empty.
void run_definitions(MemoryFiles& files) {
    auto feed = std::make_unique<MessageFeed>();
    feed->init();
    feed->load(files.map());
    // Checked before the walk below, because entry_at is then called for each index up to this
    // count.
    fuzz::expect(feed->entry_list.count <= EntryIndex::kCapacity, "entry index past its slots");
    uint64_t sum = 0;
    for (int32_t i = 0; i < feed->entry_list.count; ++i)
        sum += walk_name(feed->entry_at(i)->long_name) + walk_name(feed->entry_at(i)->short_name);
    for (int32_t i = 0; i < feed->tables.templates.count; ++i) sum += walk_name(feed->tables.template_at(i).text_key);
    // Asks for each kind from 0 to 7 with a wanted list of that single kind. The output is
    // released whether or not a template was picked.
    for (uint8_t kind = 0; kind < 8; ++kind) {
        DynArray<1> wanted;
        wanted.init(-1);
        *static_cast<uint8_t*>(wanted.insert_at(0)) = kind;
        DefinitionTemplate out;
        out.init();
        if (feed->tables.pick_template(kind, kind, 255, 255, wanted, out)) sum += out.kinds.count;
        out.release();
    }
    fuzz::consume(sum);
    feed->release();
}

}  // namespace

// Puts the bytes under the path the selector names and runs the matching loader. An empty input
// has no selector and ends early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size == 0) return 0;
    // Reports of malformed files are dropped, as nearly every input would cause them.
    g_data_file_report = [](DataFileProblem, const char*, const char*) {};
    MemoryFiles files;
    const int which = data[0] % kFiles;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (which == 14) {
        // One attribute record that sends key 0 to the row file of key 5.
        LeWriter w;
        // The first number is the record count; the record is six numbers and 16 bytes, with key 0
        // first and row key 5 third. The attribute file is fixed so that the input's bytes reach
        // the row loader instead of being spent on getting there.
        w.u32(1).u32(0).u32(1).u32(5).u32(0).u32(0).u32(1).fill(0, 16);
        files.files[kCatalogueAttributePath] = w.bytes;
        auto table = std::make_unique<CatalogueTable>();
        table->init();
        PathString path;
        // The path comes from the table itself, so the file lies where load will look for it. It
        // has to be in the map before load runs.
        table->row_path(5, path);
        files.files[path.data] = bytes;
        table->load(files.map());
        const CatalogueRowSet* set = table->rows_of(5);
        // A null set is a valid outcome, for rows that were not accepted.
        fuzz::expect(!set || (set->count >= 0 && set->count <= CatalogueRowSet::kRows), "row count past its slots");
        table->release();
        return 0;
    }
    files.files[path_for(which)] = bytes;
    if (which <= 2) {
        run_tag_tables(files);
    } else if (which == 3) {
        ListingTable t;
        t.init();
        t.load(files.map());
        uint64_t sum = 0;
        for (int32_t i = 0; i < t.entries.count; ++i) {
            // The end is looked for within the 24 bytes first, because strlen on text_1 relies on
            // it.
            fuzz::expect(std::memchr(t.record(i).text_1, 0, 24) != nullptr, "listing text without an end");
            sum += std::strlen(t.record(i).text_1) + std::strlen(t.record(i).text_2);
        }
        // A null result is allowed here and counts as 0.
        for (int k = 0; k < 4; ++k) sum += t.params_at(static_cast<uint8_t>(k)) ? 1 : 0;
        fuzz::consume(sum);
        t.release();
    } else if (which == 4) {
        ByteSheet sheet;
        // Fills the sheet with a marker before loading. The columns of grid 3 from
        // kByteSheetGrid3Columns to 38 must still hold 0xAB afterwards, which shows that the
        // loader wrote only the columns it owns.
        std::memset(&sheet, 0xAB, sizeof sheet);
        sheet.load(files.map());
        for (const ByteRow39& row : sheet.grid_3.rows)
            for (int c = kByteSheetGrid3Columns; c < 39; ++c) fuzz::expect(row.bytes[c] == 0xAB, "grid 3 tail changed");
    } else if (which == 13) {
        auto table = std::make_unique<CatalogueTable>();
        table->init();
        table->load(files.map());
        fuzz::expect(table->entries.count() <= 135, "catalogue entries past their room");
        uint64_t sum = 0;
        // Asks for all 256 keys, including those with no entry. The counter is an int because a
        // uint8_t would wrap to 0 and never end the loop.
        for (int k = 0; k < 256; ++k) sum += table->group_of(static_cast<uint8_t>(k)) + table->flag_of(static_cast<uint8_t>(k));
        fuzz::consume(sum);
        table->release();
    } else {
        run_definitions(files);
    }
    return 0;
}

// Seeds: one small well-formed file of each kind.
std::vector<FuzzSeed> fuzz_seeds() {
    // Writes a name as a 32-bit length and then its characters, with no zero at the end.
    auto name = [](LeWriter& w, const std::string& s) {
        w.u32(static_cast<uint32_t>(s.size()));
        w.bytes.insert(w.bytes.end(), s.begin(), s.end());
    };
    std::vector<FuzzSeed> seeds;
    // Puts the selector in front of the file's bytes, so which must be the number that path_for
    // and the entry point use for that file.
    auto add = [&](const char* file, int which, const LeWriter& w) {
        std::vector<uint8_t> b{static_cast<uint8_t>(which)};
        b.insert(b.end(), w.bytes.begin(), w.bytes.end());
        seeds.push_back({file, b});
    };
    // The tag texts come from the program's own tables, so the seeds hold names the loaders can
    // match. The handles are released only after the last seed that reads their text.
    NameHandle* tag = enum_to_name(3);
    NameHandle* tag_c = tag_c_to_name(63);
    {
        LeWriter w;
        w.u8(1).u32(1);
        name(w, "a"), name(w, "b"), name(w, "c");
        w.u32(2);
        name(w, tag->c_str()), name(w, "unknown");
        add("tag_a.bin", 0, w);
    }
    {
        LeWriter w;
        w.u8(1).u32(1);
        name(w, "b");
        // Five pairs, one more than the four that run_tag_tables allows a record to hold, so this
        // seed reaches the loader's handling of a surplus.
        w.u32(5);
        for (int i = 0; i < 5; ++i) name(w, "p"), name(w, "q");
        w.u32(1);
        name(w, tag->c_str());
        add("tag_b.bin", 1, w);
    }
    {
        LeWriter w;
        w.u8(1).u32(2);
        for (int r = 0; r < 2; ++r) {
            name(w, r ? "second" : "first");
            // Four is the largest count that run_tag_tables accepts for a record.
            w.u32(4);
            for (int i = 0; i < 4; ++i) name(w, "f"), name(w, "s");
            w.u32(0).u32(1);
            name(w, tag_c->c_str());
            w.u8(1);
        }
        add("tag_c.bin", 2, w);
    }
    name_release(tag);
    name_release(tag_c);
    {
        LeWriter w;
        w.u8(0).u32(1).u8(7).u8(2).text("abc", 24).text("def", 24).u8(1).u8(0).u8(3).u32(1).fill(1, 10);
        add("listing.bin", 3, w);
    }
    {
        LeWriter w;
        // The fill differs from the 0xAB marker, so a byte written into the unused columns of grid
        // 3 would be noticed.
        w.fill(9, 772);
        add("sheet.bin", 4, w);
    }
    {
        LeWriter w;
        w.u8(0).u32(1).u8(1).u8(0).text("feed.key", 140).u8(2).u8(7).u8(0).u8(0).u32(2).u8(3).u8(4);
        add("templates.bin", 5, w);
    }
    // One entry file from each side of the format change: kind 0 becomes selector 6 and kind 4
    // becomes selector 10.
    for (int kind : {0, 4}) {
        LeWriter w;
        w.u32(2);
        for (int i = 0; i < 2; ++i) {
            w.u8(static_cast<uint8_t>(i)).u8(0).text("short", 20).text("long name", 30);
            // Entry files from index 3 on carry three more bytes in each entry, ahead of the
            // closing number.
            if (kind >= 3) w.u8(1).u8(2).u8(3);
            w.u32(42);
        }
        add(kind ? "entries_4.bin" : "entries_0.bin", 6 + kind, w);
    }
    {
        LeWriter w;
        // Two records of 40 bytes each, six numbers and 16 bytes, after the record count.
        w.u32(2).u32(7).u32(3).u32(20).u32(1).u32(0).u32(1).fill(0, 16);
        w.u32(8).u32(4).u32(135).u32(1).u32(0).u32(0).fill(0, 16);
        add("catalogue.bin", 13, w);
    }
    {
        LeWriter w;
        w.u32(13).fill(0x3F, 13 * 40);
        add("rows.bin", 14, w);
    }
    return seeds;
}
