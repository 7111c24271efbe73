#pragma once
// What a listing of the user file store found: one entry per data file.
#include <cstddef>
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

struct UserFileListEntry {
    int64_t stamp;
    NameHandle* folder_name;
    NameHandle* file_name;  // without the extension
    NameHandle* text1;
    NameHandle* text2;
    NameHandle* text3;
    NameHandle* text4;
    int32_t format_tag;
    uint8_t fits;     // the info file was read and the payload fits the listing's capacity
    uint8_t old_tag;  // the info file's tag was not accepted
    uint8_t spare_flag;

    // The empty name in all six name fields, zero elsewhere.
    void init();
    void release();
};
static_assert(sizeof(UserFileListEntry) == 64 && offsetof(UserFileListEntry, format_tag) == 56 &&
              offsetof(UserFileListEntry, fits) == 60);

struct UserFileList {
    DynArray64 entries;  // grow step -1
    NameHandle* next_number;
    int64_t free_kib;
    int64_t required_kib;
    int32_t spare;

    void init();
    void release();
    int32_t count() const { return entries.count; }
    // Null outside 0..count-1.
    UserFileListEntry* at(int32_t i) const;
    // Releases the entry and moves the later ones down; false outside 0..count-1.
    bool remove(int32_t i);
    // Entries that fit first; then the larger stamp first.
    void sort();
    // Entries whose text 2 does not contain the marker.
    int32_t count_without_marker(const char* marker) const;
    // The index of the first entry with that folder name, or -1.
    int32_t find(const char* folder_name) const;
    bool append(const UserFileListEntry& entry);
};

// The text that count_without_marker looks for by default.
constexpr char kUserFileListMarker[] = "#autosave";
