#pragma once
// Small containers of interned names: a growable name list that can be filled from a file and
// listed with display texts, a cooldown map that remembers a deadline and a use count per name,
// and the string-table pair (a value that iterates a string table inside a data block, and an
// asset that binds such a block and maps each text to its index).
#include <cstdint>

#include "platform/services/file_system_service.h"
#include "script/binding/dyn_array.h"
#include "script/binding/name_hash_map.h"

struct NameList {
    DynArray<sizeof(NameHandle*)> names;

    NameList() { names.init(-1); }
    ~NameList();
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;

    // Appends the names of the file: a uint32 count, then per name a uint32 length and its
    // characters. The count and every length are checked against the bytes left; a file that
    // fails adds nothing. False when the file cannot be opened or fails.
    bool load(FileSystemService* fs, const char* file_name);
    int32_t count() const { return names.count; }
    NameHandle* at(int32_t i) const { return i >= 0 && i < names.count ? names.as<NameHandle*>(i) : nullptr; }
    // The first index holding the same interned name; 0 when none (as for the first name).
    int32_t index_of(const NameHandle* name) const;
    bool append(NameHandle* owned);
    // The lower-cased text (at most 261 characters) as an interned name.
    static NameHandle* intern_lower(const char* text);
};

struct CooldownEntry {
    NameHandle* name;
    int64_t deadline;
    int64_t stamp;
    int64_t uses;
};
static_assert(sizeof(CooldownEntry) == 32);

struct NameCooldownMap {
    NameHashMap map;

    NameCooldownMap() { map.init(sizeof(CooldownEntry), -1); }
    ~NameCooldownMap();
    NameCooldownMap(const NameCooldownMap&) = delete;
    NameCooldownMap& operator=(const NameCooldownMap&) = delete;

    void set(const NameArg& name, int64_t stamp, int64_t deadline);
    // Ticks left before the deadline; 0 (and the entry removed) at or after it, 0 without an entry.
    int64_t remaining(const NameArg& name, int64_t now);
    int32_t uses(const NameArg& name) const;
    void clear() { map.clear(); }
};

// A string table inside a data block: count n, n words not read, n text offsets from the table's
// start, then the texts.
struct StringTableRef {
    const unsigned char* table;
    int32_t count() const;
    const char* text(int32_t i) const;
};
// True when the table at `offset` of the block's `size` bytes has all its offsets and terminators
// inside the block.
bool string_table_validate(const unsigned char* block, size_t size, int64_t offset);

extern LuaBoundClass g_name_list_class;
extern LuaBoundClass g_name_cooldown_map_class;
extern LuaBoundClass g_string_table_ref_class;
