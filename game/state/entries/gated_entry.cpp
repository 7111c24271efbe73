/*
 * Fills a fixed table of entries from a data file and answers lookups by id and availability
 * questions. Loading empties the table, appends the accepted records in file order and points the
 * index at each one's position, so entries and index have to change together. Each stored entry
 * owns one reference to an interned name, which clearing gives back. The table needs its init
 * before the first load or clear, since both read the count.
 */
#include "game/state/entries/gated_entry.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "game/data/tags/chunk_reader.h"
#include "script/modules/entry_owner.h"

// Overwrites name without releasing it, so it belongs on storage that holds no live name
// reference.
void GatedEntry::init() {
    id = kNoId;
    std::memset(code, 0, sizeof code);
    name = name_add_ref(g_empty_name);
    threshold = 0;
    key = 0;
    flag = 0;
}

bool GatedEntry::is_available(int32_t level, const EntryOwner& owner, bool flag_allowed) const {
    if (!owner.is_available(key)) return false;
    return threshold <= level && (flag == 0 || flag_allowed);
}

void GatedEntryTable::init() {
    count = 0;
    capacity = kCapacity;
    reserved = 0;
    std::memset(entries, 0, sizeof entries);
    for (int16_t& i : index) i = -1;
}

void GatedEntryTable::clear() {
    for (int32_t i = count - 1; i >= 0; --i) entries[i].release();
    count = 0;
    for (int16_t& i : index) i = -1;
}

GatedEntry* GatedEntryTable::find(int32_t id) {
    if (id < 0 || id >= kIndexSize) return nullptr;
    const int16_t i = index[id];
    return i >= 0 && i < count ? &entries[i] : nullptr;
}

bool stream_read_name(ChunkReader& reader, NameHandle** slot) { return reader.read_name(slot); }

namespace {

// The stored form of a name: the text as written, in lower case.
NameHandle* formatted_name(const NameHandle* raw) {
    char buffer[261];
    std::snprintf(buffer, sizeof buffer, "%s", raw ? raw->c_str() : "");
    for (char* p = buffer; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return StringPool::instance().intern(buffer);
}

}  // namespace

bool GatedEntryTable::load(FileDevice* device) {
    // Emptied before the device is checked, so a failed open leaves an empty table, not the old
    // entries.
    clear();
    if (!device) return false;
    FileStream* stream = device->open(kGatedEntryFilePath, 0, 1, -1);
    if (!stream) return false;
    ChunkReader reader(stream);
    reader.read_value<uint32_t>();  // header, unused
    const uint32_t n = reader.read_value<uint32_t>();
    for (uint32_t c = 0; c < n && !reader.damaged(); ++c) {
        const uint32_t id = reader.read_value<uint32_t>();
        char code_bytes[GatedEntry::kCodeBytes];
        reader.read(code_bytes, sizeof code_bytes);
        NameHandle* raw = nullptr;
        if (!stream_read_name(reader, &raw)) break;
        const int32_t threshold = static_cast<int32_t>(reader.read_value<uint32_t>());
        const int32_t key = static_cast<int32_t>(reader.read_value<uint32_t>());
        const uint8_t flag = reader.read_value<uint8_t>();
        // Tested after the whole record is read, so a skipped record still leaves the reader at
        // the next one.
        if (reader.damaged() || id >= static_cast<uint32_t>(kIndexSize) || count >= kCapacity) {
            name_release(raw);
            continue;  // a damaged reader ends the loop
        }
        GatedEntry& e = entries[count];
        e.init();
        e.id = static_cast<int32_t>(id);
        const void* end = std::memchr(code_bytes, 0, sizeof code_bytes);
        const size_t used = end ? static_cast<size_t>(static_cast<const char*>(end) - code_bytes) : sizeof code_bytes;
        // Bytes after the first zero stay zero from init; a code that fills all 20 bytes has no
        // terminator.
        std::memcpy(e.code, code_bytes, used);
        name_release(e.name);
        e.name = formatted_name(raw);
        name_release(raw);
        e.threshold = threshold;
        e.key = key;
        e.flag = flag;
        // When an id repeats, the index moves to the later record; the earlier entry stays stored
        // and can still be reached by position.
        index[id] = static_cast<int16_t>(count);
        ++count;
    }
    const bool sound = !reader.damaged();
    device->close(stream);
    return sound;
}
