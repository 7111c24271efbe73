/*
 * Loads a binary table into two growing arrays and looks entries up in them. The file is read
 * strictly in order: one leading byte, a record count, the 53-byte records, a second count and the
 * parameter entries. init must run before load, and release gives up both arrays. load appends, so
 * loading again adds to what is there.
 */
#include "game/data/tags/listing_table.h"

#include <cstring>

#include "game/data/tags/chunk_reader.h"

void ListingTable::init() {
    entries.init(-1);
    kind_params.init(-1);
}

void ListingTable::release() {
    entries.release();
    kind_params.release();
}

namespace {

// Copies the text before the first zero of a 24-byte block, at most 23 characters, zero-filled.
void copy_text(char (&field)[24], const char (&raw)[24]) {
    const void* end = std::memchr(raw, 0, 23);
    const size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - raw) : 23;
    // Clearing first drops whatever followed the terminator in the file and keeps the last byte
    // zero: a block of 24 letters gives its first 23.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, raw, n);
}

// Entries are appended one by one (no reservation from the count), so a count larger than the
// file stops at the end of the bytes.
int32_t section_count(ChunkReader& r) {
    const int32_t n = r.read_value<int32_t>();
    return n <= 0 || r.damaged() ? 0 : n;
}

}  // namespace

void ListingTable::load(const NameHashMap* devices) {
    DataFile file(devices, kDataMount, kListingTablePath);
    if (!file.opened()) return;
    ChunkReader& r = file.reader();
    // The value is not used, but the byte must be consumed for the count to be read from the right
    // offset.
    r.read_value<uint8_t>();
    const int32_t n = section_count(r);
    for (int32_t k = 0; k < n; ++k) {
        uint8_t raw[53];
        r.read(raw, sizeof raw);
        // Tested before a slot is made, so a record cut off by the end of the file is never added.
        if (r.damaged()) break;
        void* slot = entries.insert_at(entries.count);
        if (!slot) break;
        DataTableItem rec;
        rec.init();
        // Offsets in the raw record: id 0, category 1, texts 2 to 25 and 26 to 49, then three
        // single bytes from 50 to 52.
        rec.id = raw[0];
        rec.category = raw[1];
        copy_text(rec.text_1, *reinterpret_cast<const char(*)[24]>(raw + 2));
        copy_text(rec.text_2, *reinterpret_cast<const char(*)[24]>(raw + 26));
        rec.kind = raw[50];
        rec.category_2 = raw[51];
        rec.number = raw[52];
        std::memcpy(slot, &rec, sizeof rec);
    }
    const int32_t m = r.damaged() ? 0 : section_count(r);
    for (int32_t k = 0; k < m; ++k) {
        ListingKindParams p{};
        // Read field by field because an entry takes 10 bytes in the file (2 + 4 + 2 + 2) but 12
        // in memory, where two padding bytes follow param_a.
        p.param_a = r.read_value<uint16_t>();
        p.param_b = r.read_value<uint32_t>();
        p.param_c = r.read_value<uint16_t>();
        p.param_d = r.read_value<uint16_t>();
        if (r.damaged()) break;
        if (!kind_params.push(p)) break;
    }
    file.finish();
}

// A linear search in load order; when records share an id, the first one loaded is returned.
const DataTableItem* ListingTable::find_by_id(uint8_t id) const {
    for (int32_t i = 0; i < entries.count; ++i)
        if (record(i).id == id) return &record(i);
    return nullptr;
}

const ListingKindParams* ListingTable::params_at(uint8_t index) const {
    if (index >= kind_params.count) return nullptr;
    return reinterpret_cast<const ListingKindParams*>(kind_params.at(index));
}
