#pragma once
// A small script library: an integer comparison, the display name of a numbered entry of a
// collection with a text fallback, and a function that always answers false.
#include <cstdint>

struct NameHandle;
struct LuaBoundClass;
extern LuaBoundClass g_entry_collection_class;

// The object an entry takes its name from.
class EntryNameSource {
public:
    virtual ~EntryNameSource() = default;
    virtual NameHandle* const& name() const = 0;
};

struct CollectionEntry {
    EntryNameSource* name_source;
};

// A collection of numbered entries, as the library sees it.
class EntryCollection {
public:
    virtual ~EntryCollection() = default;
    // The entry of number n, or null when the collection has none.
    virtual const CollectionEntry* entry(int32_t n) const = 0;
};

namespace EntryNameLibrary {
constexpr const char* kLibraryName = "EntryNames";
constexpr const char* kFallbackKey = "ENTRY_NAME_UNKNOWN";
constexpr const char* kDefaultName = "Player";
// A new reference to the display name of entry n.
NameHandle* entry_name(const EntryCollection& collection, int32_t n);
}  // namespace EntryNameLibrary
