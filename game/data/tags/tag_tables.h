#pragma once
// The three tag tables: lists of named records read from three fixed data files, each record
// carrying tag sets built from tag names (RecordTag for the first two tables, RecordTagC for the
// third). Scripts iterate the first two and draw sequences of third-table records that fit a
// situation.
//
// Loading checks what comes in: a missing mount or file gives no records (reported); a file cut
// short stops at the last whole record; pairs or triples past the four inline slots of a record
// are read and dropped.
#include <cstdint>

#include "game/data/fixed_array24.h"
#include "game/data/tags/mask128.h"
#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

struct NameHashMap;
class ChunkReader;

struct NamePair {
    NameHandle* first;
    NameHandle* second;

    // Both names interned anew from the texts (the handle's characters preferred), replacing the
    // old ones.
    void assign(const NameArg& a, const NameArg& b);
    void release();
};
static_assert(sizeof(NamePair) == 16);

// {count, capacity 4, a zero word, four NamePair pointers}.
using NamePairArray = FixedArray8<4>;
static_assert(sizeof(NamePairArray) == 48);

struct NameTriple {
    NameHandle* first;
    NameHandle* second;
    NameHandle* third;
};
static_assert(sizeof(NameTriple) == 24);

// {count, capacity 4, a zero word, four NameTriples by value}.
struct NameTripleArray : FixedArray24<4> {
    NameTriple& triple(int32_t i) { return *reinterpret_cast<NameTriple*>(elements[i]); }
    const NameTriple& triple(int32_t i) const { return *reinterpret_cast<const NameTriple*>(elements[i]); }
    // Releases the names of every triple, last first, and empties the array.
    void clear();
};
static_assert(sizeof(NameTripleArray) == 112);

struct TagRecordA {
    NameHandle* name_1;
    NameHandle* name_2;
    NameHandle* name_3;
    Mask128 tags;
    uint32_t tag_count;

    // The three names empty, no tags (tag_count untouched).
    void init();
    void release_names();
    bool has_tag(const NameArg& tag) const;
};

struct TagRecordB {
    NameHandle* name;
    uint32_t pair_count;
    NamePairArray pairs;
    Mask128 tags;
    uint32_t tag_count;

    void init();
    // Releases the pairs' names, frees the pairs (last first), empties the array and releases
    // `name`; frees the record itself when bit 0 of flags is set.
    static void destroy(TagRecordB* record, uint32_t flags);
    bool has_tag(const NameArg& tag) const;
};

struct TagRecordC {
    NameHandle* name;
    NameTripleArray triples;
    Mask128 required_tags;
    Mask128 excluded_tags;
    Mask128 role_tags;
    uint8_t check_history;
    uint8_t flag;

    void init();
    void release();
    // The string hash of the name followed by the first names of the triples, joined without a
    // separator, over at most 128 characters.
    uint32_t identity_hash() const;
};

// The fixed name every loaded triple carries as its third name (21 characters).
constexpr const char* kTripleThirdName = "default_delivery_line";

// A set of 32-bit identity hashes of records drawn before; records that ask for it are not drawn
// again while their hash is here.
struct SelectionHistory {
    DynArray4 hashes;

    void init() { hashes.init(-1); }
    bool contains(uint32_t hash) const;
    bool add(uint32_t hash);
    void release() { hashes.release(); }
};

// Paths of the three tables under the data mount.
constexpr const char* kTagTableAPath = "tables/tag_table_a.bin";
constexpr const char* kTagTableBPath = "tables/tag_table_b.bin";
constexpr const char* kTagTableCPath = "tables/tag_table_c.bin";

struct TagTables {
    DynArray8 records_a;  // TagRecordA*
    DynArray8 records_b;  // TagRecordB*
    DynArray8 records_c;  // TagRecordC*

    void init();
    // Appends the records of the three files (first, second, third) to what the arrays hold.
    void load(const NameHashMap* devices);
    void load_table_a(const NameHashMap* devices);
    void load_table_b(const NameHashMap* devices);
    void load_table_c(const NameHashMap* devices);
    // Releases and frees every record; the arrays keep their storage.
    void clear();
    // clear, then the arrays' storage freed.
    void release();

    TagRecordA* a(int32_t i) const { return records_a.as<TagRecordA*>(i); }
    TagRecordB* b(int32_t i) const { return records_b.as<TagRecordB*>(i); }
    TagRecordC* c(int32_t i) const { return records_c.as<TagRecordC*>(i); }

    // Appends to result (TagRecordC*) every third-table record, in order, that the first rule set
    // keeps.
    void select_c(DynArray8& result, const Mask128& have, const Mask128& filter, const SelectionHistory* history,
                  bool force) const;
    void select_c_flagged(DynArray8& result, const Mask128& have, const Mask128& filter,
                          const SelectionHistory* history, uint8_t flag) const;

    // The drawing of a sequence of up to n records: a record holding role 63 first, then distinct
    // records of the empty-filter query, then one holding role 64 (n of 3 or more); for n below 3
    // n distinct records of the empty-filter query. `out` receives the records in order.
    void pick_sequence(DynArray8& out, const SelectionHistory* history, const Mask128& have, int32_t n,
                       bool force) const;
    void pick_sequence_flagged(DynArray8& out, const SelectionHistory* history, const Mask128& have, int32_t n,
                               bool flag) const;
};

// The role bits the drawing asks for first and last.
constexpr uint32_t kRoleFirst = 63;
constexpr uint32_t kRoleLast = 64;
// The reference mask of the role rule: an empty filter selects the records without role tags.
constexpr Mask128 kRoleReferenceMask{{0, 0}};
