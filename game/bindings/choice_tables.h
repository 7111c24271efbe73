#pragma once
// Tables over packed blobs found by name in a blob store: choice tables (a kind, a side flag,
// per-column records and name lists per entry), value tables and named rows of floats; and the
// candidate filter that draws, biases and scores the names of a choice table's lists.
//
// Blob words hold byte offsets from the blob start; word 2 is the entry-name list {int32 count,
// count 32-bit FNV-1a hashes}. Every offset, count and name list is checked when a table is made,
// so that later reads stay inside the blob.
#include <cstddef>
#include <cstdint>

#include "script/binding/blob_store.h"
#include "script/binding/name_handle.h"

// The filter texts T1 to T18 of the candidate filter.
#define CHOICE_FILTER_TEXTS(X)                                                                                \
    X(1, "_high") X(2, "_front") X(3, "_low") X(4, "_disabled") X(5, "_test") X(6, "_left") X(7, "_wide")     \
        X(8, "_single") X(9, "_right") X(10, "_unused") X(11, "_debug") X(12, "_old") X(13, "_rare")          \
            X(14, "_hidden") X(15, "_draft") X(16, "_pair") X(17, "_double") X(18, "_special")
constexpr int32_t kChoiceFilterCount = 18;

// The filter's values: the p threshold S, the fixed base W, the two draw limits, the score
// threshold Z and the reference factor c.
inline constexpr float kChoiceThresholdS = 0.5f;
inline constexpr float kChoiceFixedBase = 0.25f;
inline constexpr float kChoiceDrawLimit1 = 0.3f;
inline constexpr float kChoiceDrawLimit2 = 0.5f;
inline constexpr float kChoiceScoreThreshold = 0.0f;
inline constexpr float kChoiceReference = 1.0f;

inline constexpr int32_t kChoiceColumns = 36;
inline constexpr int32_t kChoiceRecordBytes = 24;
inline constexpr int32_t kChoiceEntryBytes = kChoiceColumns * kChoiceRecordBytes;  // 864
inline constexpr int32_t kChoiceRowBytes = kChoiceColumns * 4;                     // 144
inline constexpr int32_t kChoiceMaxEntries = 239;  // words 7 to 245 address entries
inline constexpr int32_t kChoiceListWord = 246;
inline constexpr int32_t kChoiceGroupListWord = 282;
inline constexpr int32_t kChoiceGroups = 4;
inline constexpr int32_t kChoiceHeaderWords = kChoiceGroupListWord + kChoiceGroups * kChoiceColumns;  // 426

struct ChoiceRecord {
    int32_t values[6];
};
static_assert(sizeof(ChoiceRecord) == 24);

// The common part of the table objects.
class PackedBlobTable {
public:
    PackedBlobTable() = default;
    virtual ~PackedBlobTable();
    PackedBlobTable(const PackedBlobTable&) = delete;
    PackedBlobTable& operator=(const PackedBlobTable&) = delete;
    virtual const char* second_name_text() const;

    // Interns the name, keeps the store and loads the blob. False (the reason in `error`) when
    // the store has no blob of the name.
    bool open(BlobStore* store, const char* name, size_t length, const char** error);
    const unsigned char* bytes() const { return handle_ ? handle_->bytes : nullptr; }
    uint32_t size() const { return handle_ ? handle_->size : 0; }
    uint32_t word(uint32_t i) const;
    // The entry index of the name (first match in the word-2 list), -1 when absent.
    int32_t index_of(const char* text, size_t length) const;
    int32_t entry_count() const;
    // True when [offset, offset + bytes) lies inside the blob.
    bool inside(uint64_t offset, uint64_t bytes) const { return offset + bytes <= size(); }
    // True when the word-2 list and the header words up to `header_words` lie inside.
    bool check_names(uint32_t header_words) const;

    int32_t store_ref = -1;  // keeps the store's script value alive

private:
    BlobStoreHandle* handle_ = nullptr;
    BlobStore* store_ = nullptr;
    NameHandle* name_ = nullptr;
    NameHandle* second_name_ = nullptr;
};

// A name list: {int32 count, count words, count uint16 offsets from the list start to texts}.
struct ChoiceNameList {
    const unsigned char* list = nullptr;  // null: empty
    int32_t count = 0;
    const char* name(int32_t i) const;
};

class ChoiceTable : public PackedBlobTable {
public:
    // Checks the blob's header, arrays, grid, per-entry records and every name list.
    bool validate() const;
    int32_t kind(int32_t entry) const;
    int32_t side(int32_t entry) const;
    // The record of the entry at 1-based column a; null outside.
    const ChoiceRecord* record(int32_t entry, int32_t column) const;
    ChoiceNameList list_at(int32_t i) const;
    ChoiceNameList list_in(int32_t group, int32_t i) const;
    uint32_t grid_offset() const { return word(5); }
    int32_t grid_count() const { return static_cast<int32_t>(word(6)); }

    uint64_t word_zero = 0;

private:
    ChoiceNameList list_from(uint32_t offset) const;
    bool check_list(uint32_t offset) const;
};

class ChoiceValueTable : public PackedBlobTable {
public:
    bool validate() const;
    // row[column - 1] of the entry; false outside.
    bool value(int32_t entry, int32_t column, float* out) const;
    uint32_t grid_offset() const { return word(3); }
    int32_t grid_count() const { return static_cast<int32_t>(word(4)); }
};

class NamedRowTable : public PackedBlobTable {
public:
    bool validate() const;
    // The 36 floats of the entry's row; null for an unknown entry.
    const float* row(int32_t entry) const;
};

// The inputs of one run of the candidate filter.
struct ChoiceFilterInput {
    float p, q, o;
    char side;  // first character of the side text
    float matching_bias, other_bias;
    float spread;  // c - spread input
    float range_k2[2], range_k3[2], range_other[2], range_k4[2];
    int32_t mode;
    bool pair_required, single_required;
};

struct ChoiceCandidate {
    const char* name;
    int32_t column;
    float score;
    float factor;
};

// Runs the filter over the list with column u; `emit` receives each passing candidate.
using ChoiceEmit = void (*)(void* context, const ChoiceCandidate& candidate);
void choice_collect_candidates(const ChoiceTable& table, const ChoiceValueTable& values, const ChoiceNameList& list,
                               int32_t u, const ChoiceFilterInput& in, int32_t& state, ChoiceEmit emit, void* context);

// True when the filter text k (1 to 18) occurs in the name.
bool choice_has_text(const char* name, int32_t k);

extern LuaBoundClass g_choice_table_class;
extern LuaBoundClass g_choice_value_table_class;
extern LuaBoundClass g_named_row_table_class;
extern LuaBoundClass g_choice_record_class;
