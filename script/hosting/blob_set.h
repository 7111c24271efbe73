#pragma once
// Blob sets: a script-created holder that binds three loaded data blobs and owns two growable
// arrays of game records. Scripts find groups and entries of the first blob by name, walk its
// groups and turn a group into a weighted list of its children.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/hosting/data_blob.h"

inline constexpr int32_t kBlobSetLive = 42351234;  // 0x2863A82

// The shared nested sub-record of both record kinds: a counter, a list of five-word entries with
// its count, and four further counters. Resetting empties it.
struct RecordEntry5 {
    uint32_t words[5];
};
struct RecordSubRecord {
    int32_t counter;
    int32_t list_count;
    int32_t counters[4];
    RecordEntry5 entries[64];
    void reset();
};

// The least element layouts of the two record kinds; their owners define the rest of each record.
struct RecordA {
    RecordSubRecord sub;
    int32_t entry_count;
    int32_t reserved_word;
    RecordEntry5 entries[128];
    uint8_t rest[11488 - sizeof(RecordSubRecord) - 8 - 128 * sizeof(RecordEntry5)];
};
static_assert(sizeof(RecordA) == 11488);
struct RecordB {
    RecordSubRecord sub;
    int32_t counters[3];
    uint8_t rest[47760 - sizeof(RecordSubRecord) - 12];
};
static_assert(sizeof(RecordB) == 47760);

using RecordsAArray = DynArray<sizeof(RecordA)>;
using RecordsBArray = DynArray<sizeof(RecordB)>;
void clear_array_11488(RecordsAArray* array);
void clear_array_47760(RecordsBArray* array);

struct WeightedList;

struct BlobSet {
    const DataBlob* groups = nullptr;
    const DataBlob* second = nullptr;
    const DataBlob* third = nullptr;
    int32_t live_marker = kBlobSetLive;
    RecordsAArray records_a;
    RecordsBArray records_b;

    BlobSet() {
        records_a.init(-1);
        records_b.init(-1);
    }
    ~BlobSet() {
        live_marker = 0;
        clear_array_47760(&records_b);
        clear_array_11488(&records_a);
    }
    BlobSet(const BlobSet&) = delete;
    BlobSet& operator=(const BlobSet&) = delete;
};

extern LuaBoundClass g_blob_set_class;
