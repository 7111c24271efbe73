#pragma once
// The definition tables: the text templates of the message feed and the seven tables of named
// entries, read from eight data files. A template is a text key with four selector bytes and the
// entry kinds its text refers to.
//
// What comes in is checked: a missing mount or file leaves its table as it was (reported); counts
// are bounded by the bytes the file holds (entries are appended one by one and reading stops at
// the end of the file); a table that cannot grow stops its load.
#include <cstdint>

#include "game/data/defs/named_entry.h"
#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

struct NameHashMap;

struct DefinitionTemplate {
    uint16_t id;
    NameHandle* text_key;
    uint8_t key_a;
    uint8_t key_b;
    uint8_t min_a;
    uint8_t min_b;
    DynArray<1> kinds;

    // Empty text key, empty kinds list (grow step -1), other fields 0.
    void init();
    void release();
};

// Pointers to named entries: {count, capacity, a word, 128 slots}; appends stop at the capacity.
struct EntryIndex {
    static constexpr int32_t kCapacity = 128;
    int32_t count;
    int32_t capacity;
    int64_t word;
    NamedEntry* slots[kCapacity];

    void init() {
        count = 0;
        capacity = kCapacity;
        word = 0;
    }
    bool append(NamedEntry* entry) {
        if (count >= capacity || count >= kCapacity) return false;
        slots[count++] = entry;
        return true;
    }
};

constexpr const char* kTemplateFilePath = "tables/feed_templates.bin";
// The entry file of kind k: tables/feed_entries_<k>.bin.
extern const char* const kEntryFilePaths[kEntryKindCount];

struct DefinitionTables {
    DynArray<sizeof(DefinitionTemplate)> templates;
    DynArray<sizeof(NamedEntry)> entries_0;
    DynArray<sizeof(NamedEntry)> entries_1;
    DynArray<sizeof(NamedEntry)> entries_2;
    DynArray<sizeof(NamedEntryEx)> entries_3;
    DynArray<sizeof(NamedEntryEx)> entries_4;
    DynArray<sizeof(NamedEntryEx)> entries_5;
    DynArray<sizeof(NamedEntryEx)> entries_6;

    void init();
    // Destroys everything and frees the storage.
    void release();
    // Reads the template file and the seven entry files, appending to the tables.
    void load_files(const NameHashMap* devices);
    // Appends a pointer to every entry, kind 0 first, to the index (stopping when it is full).
    void index_entries(EntryIndex& index) const;
    // Destroys the entries of every kind (storage kept); the templates stay.
    void clear_entries();
    // Entries of a kind 0 to 6; 0 for any other value.
    int32_t count_of_kind(uint8_t entry_kind) const;
    NamedEntry* entry(uint8_t entry_kind, int32_t i) const;
    const DefinitionTemplate& template_at(int32_t i) const {
        return *reinterpret_cast<const DefinitionTemplate*>(templates.at(i));
    }

    // Picks one template at random among those whose keys equal key_a and key_b, whose minimum
    // levels are at most the levels, and whose kinds share a byte with `wanted`; copies it into
    // out (and its position into *index when given). `wanted` is consumed: emptied and freed on
    // every path. False, out untouched, when nothing matches.
    bool pick_template(uint8_t key_a, uint8_t key_b, uint8_t level_a, uint8_t level_b, DynArray<1>& wanted,
                       DefinitionTemplate& out, int32_t* index = nullptr) const;

private:
    void load_templates(const NameHashMap* devices);
    void load_entries(const NameHashMap* devices, uint8_t entry_kind);
};

// Copies template `from` into `to` (names referenced, kinds copied), unless they are the same.
void copy_template(DefinitionTemplate& to, const DefinitionTemplate& from);
