#pragma once
// The element of a record's two-slot entry list: a header with two short labels, two typed
// property blobs, the id of the document record it was filled from, two bytes derived from the
// first blob, a value scripts set and two relabelling flags. Filled from a 2,256-byte document
// record of the saved-document stores.
#include <cstddef>
#include <cstdint>

#include "startup/entry_blocks.h"

// A document record as the saved-document stores keep it: id, flag byte (bit 0 keep labels,
// bit 1 labels forceable), the entry header and two blobs {type word, byte count, bytes}.
struct DocBlob {
    uint32_t type_word[2];
    int32_t byte_count;
    uint8_t bytes[1076];
};
struct DocRecord2256 {
    uint32_t id;
    uint8_t flags;
    uint8_t pad[3];
    EntryHeader header;
    DocBlob first;
    DocBlob second;
};
static_assert(sizeof(DocBlob) == 1088 && sizeof(DocRecord2256) == 2256 && offsetof(DocRecord2256, first) == 80);

struct EntryRecord {
    EntryHeader header;
    PropertyBlob main_values;
    PropertyBlob more_values;
    uint32_t source_id;
    uint8_t derived_a;
    uint8_t derived_b;
    uint8_t pad0[2];
    int32_t r_value;
    uint8_t labels_forceable;
    uint8_t keep_labels;
    uint8_t pad1[2];

    // The record's defaults: header reset, both blobs constructed for their types, the rest 0.
    EntryRecord& reset();
    // The 72-byte head member by member: the optional value is -1 unless the source has one.
    static EntryRecord& assign_head(EntryRecord& destination, const EntryRecord& source);
    // A whole copy (nothing for the same entry): the head, each text reset (tag 0, count 0,
    // capacity 1,050, link 0) before the source's tag and its first `count` bytes (at most 1,050)
    // are taken, so the destination's bytes beyond the count stay; then the trailing fields.
    static EntryRecord& assign(EntryRecord& destination, const EntryRecord& source);
    // The fields after the two blobs: source id, the two derived values, the r value and the two
    // label bytes.
    static void assign_trailing(EntryRecord& destination, const EntryRecord& source);
    // Takes header, blobs (each cut to 1,050 bytes), id and flags of a document record and derives
    // the two bytes from the first blob.
    void fill_from_document(const DocRecord2256& doc);
    // label_a becomes its first character, label_b its first character, a hyphen and the looked-up
    // relabel text (cut to the field); nothing when the labels are kept and not forced.
    void relabel(bool force);
    // Drops the blob bytes (what a list does to an entry it no longer holds).
    void drop() { main_values.byte_count = more_values.byte_count = 0; }

    // The derivation constants of the two bytes and the key of the relabel text.
    static constexpr float kDerive[6] = {1.0f, 100.0f, 0.5f, 10.0f, 0.0f, 0.5f};
    static constexpr const char* kRelabelTextKey = "ENTRY_RELABEL";
    static constexpr const char* kDerivedName = "derived_a";

    static constexpr const char* kLayout = "EntryRecord";
    static RecordLayout* declare_schema(RecordDatabase& db);
    static void write_schema(const EntryRecord& e, RecordDatabase& db, ByteBuffer& buffer, uint32_t position);
    // The two blob members, each through the handler its blob type registered; they return the
    // member's stored size (0 when the record layout `l` lacks it).
    static uint32_t write_main_values(const EntryRecord& e, const RecordLayout& l, RecordDatabase& db,
                                      ByteBuffer& buffer, uint32_t position);
    static uint32_t write_more_values(const EntryRecord& e, const RecordLayout& l, RecordDatabase& db,
                                      ByteBuffer& buffer, uint32_t position);
    static void read_schema(EntryRecord& e, RecordDatabase& db, const RecordBlob& blob, uint32_t position);
};
static_assert(sizeof(EntryRecord) == 2240 && offsetof(EntryRecord, main_values) == 72 &&
              offsetof(EntryRecord, more_values) == 1148 && offsetof(EntryRecord, source_id) == 2224 &&
              offsetof(EntryRecord, r_value) == 2232 && offsetof(EntryRecord, keep_labels) == 2237);

// The text entry of a record's text-entry list is this record, and its two counted texts of
// 1,050 bytes (64-bit tag, count, capacity, 64-bit link, the bytes) are its property blobs: the
// match-sharing code names them so.
using TextEntry = EntryRecord;
using CountedText1050 = PropertyBlob;
static_assert(sizeof(CountedText1050) == 1076 && offsetof(CountedText1050, byte_count) == 8 &&
              offsetof(CountedText1050, capacity) == 12 && offsetof(CountedText1050, reserved) == 16 &&
              offsetof(CountedText1050, data) == 24);
