#pragma once
// The entry library: five groups of four lists of at most 25 LibraryEntry records each. A list is
// a window over its most recent additions (adding to a full list drops the oldest entry); the
// whole store is saved to and loaded from one schema-blob file of the data file system.
#include <cstddef>
#include <cstdint>

#include "game/data/defs/match_progress.h"
#include "script/binding/value_classes.h"

struct ServiceRegistry;

// The eleven flags, in the order they are registered and stored: X(name, index).
#define LIBRARY_ENTRY_FLAGS(X) \
    X(flag_0, 0)               \
    X(flag_1, 1)               \
    X(flag_2, 2)               \
    X(flag_4, 4)               \
    X(flag_3, 3)               \
    X(flag_5, 5)               \
    X(flag_6, 6)               \
    X(flag_7, 7)               \
    X(flag_8, 8)               \
    X(flag_9, 9)               \
    X(flag_10, 10)

// The members after the flags, in stored order: X(name, kind).
#define LIBRARY_ENTRY_VALUES(X) \
    X(vector_a, Vector)         \
    X(vector_b, Vector)         \
    X(tick_value, Tick)         \
    X(signed_value, Int32)      \
    X(unsigned_a, Uint32)       \
    X(unsigned_b, Uint32)       \
    X(definition, Definition)

struct alignas(16) LibraryEntry {
    uint8_t flags[11];  // 0 or 1 each
    uint8_t pad_flags[5];
    Float4ValueA vector_a;
    Float4ValueA vector_b;
    int64_t tick_value;
    int32_t signed_value;
    uint32_t unsigned_a;
    uint32_t unsigned_b;
    uint8_t pad_values[12];
    alignas(16) CurveDefinition definition;

    // Every byte zero, the definition constructed.
    void construct();
    // The definition's list emptied.
    void destruct() { definition.release(); }
    // Copies every member; the definition's header, grid and counted list member by member.
    void copy_from(const LibraryEntry& other);
    // Negates signed_value and the x and z of both vectors, the definition's tail vector and its
    // default vectors 0, 3 and 2.
    void turn_half();
    // The key that duplicates share: the last word of the definition's header.
    uint32_t duplicate_key() const;
    void set_duplicate_key(uint32_t key);
};
static_assert(sizeof(LibraryEntry) == 19712 && alignof(LibraryEntry) == 16);
static_assert(offsetof(LibraryEntry, vector_a) == 16 && offsetof(LibraryEntry, tick_value) == 48 &&
              offsetof(LibraryEntry, signed_value) == 56 && offsetof(LibraryEntry, unsigned_b) == 64 &&
              offsetof(LibraryEntry, definition) == 80);

constexpr int32_t kEntryListCapacity = 25;
constexpr int32_t kEntryGroupCount = 5;
constexpr int32_t kEntryListsPerGroup = 4;
inline constexpr const char* kEntryLibraryPath = "library/entries.bin";
// The largest library file a load reads (a saved library is under 10 MB): one beyond it is not
// one this engine wrote.
inline constexpr int64_t kEntryLibraryMaxBytes = 64 << 20;

struct EntryList {
    int32_t count;
    int32_t capacity;
    int64_t word;
    LibraryEntry entries[kEntryListCapacity];

    void init() {
        count = 0;
        capacity = kEntryListCapacity;
        word = 0;
    }
    // Appends a copy, dropping the oldest entry first when full.
    void add(const LibraryEntry& entry);
    // Entries outside 0 to count-1 are ignored (false).
    bool remove(int32_t index);
    void clear();
    void remove_duplicates();
    // Sets the count to m (0 to 25): new entries get the defaults, entries past m are destroyed.
    void resize(int32_t m);
    LibraryEntry* at(int32_t index) { return index >= 0 && index < count ? &entries[index] : nullptr; }
};
static_assert(sizeof(EntryList) == 16 + 25 * 19712);

struct EntryGroup {
    EntryList lists[kEntryListsPerGroup];

    // (true, true) 0, (true, false) 1, (false, true) 2, (false, false) 3.
    static int32_t list_index(bool first, bool second) { return (first ? 0 : 2) + (second ? 0 : 1); }
    EntryList& list(bool first, bool second) { return lists[list_index(first, second)]; }
};
static_assert(sizeof(EntryGroup) == 1971264);

struct EntryLibrary {
    EntryGroup groups[kEntryGroupCount];

    void init();
    void destroy();
    void remove_duplicates();
    // An entry whose flag_7 and flag_3 equal the keys, chosen by one generator step; null, the
    // generator untouched, when none matches.
    LibraryEntry* pick(EntryList& list, bool key7, bool key3, int32_t& state);

    // The stored form through the data file system of the registry: nothing happens without the
    // service or the file. `load` leaves the library as it was (reported) for a file that is
    // missing, holds no library record or was cut short before the end of its record.
    bool save(const ServiceRegistry* services) const;
    bool load(const ServiceRegistry* services);
    // The blob itself (an owned buffer) and reading one.
    bool save_blob(struct ByteBuffer& out) const;
    // False when the blob holds no library record or is cut short (the library is then unchanged).
    bool load_blob(const uint8_t* data, uint32_t size);
};
static_assert(sizeof(EntryLibrary) == 9856320);

struct LuaBoundClass;
extern LuaBoundClass g_library_entry_class;
extern LuaBoundClass g_entry_library_class;
