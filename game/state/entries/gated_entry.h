#pragma once
// Gated entries: up to 200 small named entries read from a data file, each with a level
// threshold, a key and a flag. An entry is available for a level, an owner and a flag allowance
// when its threshold is reached, the owner opens its key and its flag is clear or allowed. An
// index by id (ids below 300) points at each id's latest entry.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"

class EntryOwner;
class FileDevice;
class ChunkReader;

struct GatedEntry {
    static constexpr int32_t kNoId = 0xFFFF;
    static constexpr int32_t kCodeBytes = 20;

    int32_t id;
    char code[kCodeBytes];
    NameHandle* name;
    int32_t threshold;
    int32_t key;
    uint8_t flag;

    // id kNoId, zeros, the empty name.
    void init();
    void release() { name_release_and_clear(name); }
    // The owner is asked first (it may track what was asked); then the threshold and the flag.
    bool is_available(int32_t level, const EntryOwner& owner, bool flag_allowed) const;
};
static_assert(sizeof(GatedEntry) == 48);
static_assert(offsetof(GatedEntry, code) == 4 && offsetof(GatedEntry, name) == 24 &&
              offsetof(GatedEntry, threshold) == 32 && offsetof(GatedEntry, key) == 36 &&
              offsetof(GatedEntry, flag) == 40);

// The data file, read from the data mount.
constexpr const char* kGatedEntryFilePath = "tables/gated_entries.bin";

struct GatedEntryTable {
    static constexpr int32_t kCapacity = 200;
    static constexpr int32_t kIndexSize = 300;

    int32_t count;
    int32_t capacity;
    int64_t reserved;
    GatedEntry entries[kCapacity];
    int16_t index[kIndexSize];

    // Empty: count 0, capacity 200, every index position -1.
    void init();
    // Releases every name (last first), count 0, index back to -1.
    void clear();
    // Clears, then reads the file through the device. Records with an id of 300 or more, and
    // records past the 200th stored one, are read and skipped; a record cut off by the end of the
    // file (or a name length past it) ends the load, the records before it kept. False when the
    // file could not be opened or was cut off.
    bool load(FileDevice* device);
    // The entry of the id; null for negative ids, ids of 300 or more and ids without an entry.
    GatedEntry* find(int32_t id);
    GatedEntry* at(int32_t i) { return i >= 0 && i < count ? &entries[i] : nullptr; }
};
static_assert(offsetof(GatedEntryTable, entries) == 16 && offsetof(GatedEntryTable, index) == 16 + 200 * 48);

// A 32-bit length and that many characters from the reader, interned into *slot (the old name
// released); false, slot unchanged, when the length runs past the end of the file.
bool stream_read_name(ChunkReader& reader, NameHandle** slot);
