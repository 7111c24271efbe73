#pragma once
// Packed tables: a read-only tree of script-style tables and small values stored as one
// little-endian blob of 32-bit words, loaded whole and read in place.
//
// Blob layout (byte offsets from the blob start):
//   word 0       state word (0 once the blob's expression patches are applied)
//   word 1       node count N
//   word 2       offset D of the name dictionary
//   words 3..    offset of node i, i = 0 .. N-1 (node 0 is the root table)
//   ...          nodes, 4-byte aligned, all below D
//   D            dictionary: header word (bits 2-16 entry count E), then E {name hash, string
//                reference} sorted by hash; then the string area (zero-terminated texts)
//
// Node kinds (low two bits of the first word): 0 table {bits 2-16 pair count P, bits 17-31 array
// length A; A value words; P {key, value} pairs sorted by key}, 1 vector with a sub-kind in the
// second float's low bits (0: 2 floats, 1: 3, 2: 4), 2 four floats, 3 two floats. The tag bits
// read as 0 in the floats.
//
// Value words (by the lowest set bit): 0 nil; bit 0 a float32 (bit 0 reads as 0); bit 1 a 30-bit
// integer (word >> 2); bit 2 a reference r = word >> 3 (node index when r < D, else the string at
// byte offset r); bit 13 an enumeration value (bits 14-22 the value, bits 23-31 the 1-based
// position of its enumeration in the list of all enumerations); 0x40000000 false, 0xC0000000
// true; 0x80000000 is never stored (absent name, value that cannot be encoded).
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

struct BlobLoader;

constexpr uint32_t kPackedNil = 0;
constexpr uint32_t kPackedAbsent = 0x80000000u;
constexpr uint32_t kPackedFalse = 0x40000000u;
constexpr uint32_t kPackedTrue = 0xC0000000u;
constexpr uint32_t kPackedRootValue = 4;  // reference to node 0
constexpr uint32_t kPackedHeaderWords = 3;
constexpr uint32_t kPackedMaxCount = 0x7FFF;

constexpr uint32_t packed_int_word(int32_t k) { return (static_cast<uint32_t>(k) << 2) | 2u; }
constexpr uint32_t packed_ref_word(uint32_t r) { return (r << 3) | 4u; }
constexpr uint32_t packed_table_header(uint32_t array_length, uint32_t pair_count) {
    return (array_length << 17) | (pair_count << 2);
}

// The hash of dictionary names: MurmurHash2 (0x5bd1e995, shift 24) seeded with 0xDEADBEEF, over
// every byte of the name.
uint32_t packed_name_hash(const char* chars, size_t length);

// A reference to one value of a loaded blob; the payload of the script class.
struct PackedTableRef {
    const uint32_t* base;
    uint32_t value;
    const uint32_t* dictionary;
};
static_assert(sizeof(PackedTableRef) == 24 && offsetof(PackedTableRef, value) == 8 &&
              offsetof(PackedTableRef, dictionary) == 16);

struct PackedPair {
    uint32_t key;
    uint32_t value;
};
static_assert(sizeof(PackedPair) == 8);

extern LuaBoundClass g_packed_table_ref_class;
// The table blob loaded last.
extern const uint32_t* g_packed_table_current;

struct PackedTable {
    // The root table of a blob.
    static PackedTableRef root(const uint32_t* blob);

    // Checks a blob that came from outside: the header, the dictionary and its strings, and (with
    // nodes) every node and every value word, so that the lookups below never leave the blob.
    static bool check(const void* blob, size_t size, bool nodes, std::string* error);

    static PackedTableRef find_child_by_hash(const PackedTableRef& ref, const char* chars, size_t length);
    static PackedTableRef find_child(const PackedTableRef& ref, const char* name);
    static PackedTableRef child_at(const PackedTableRef& ref, int32_t k);
    // The value word of the pair with key word `key` in the referenced table (0 when absent).
    static uint32_t pair_value(const PackedTableRef& ref, uint32_t key);
    static PackedTableRef encode_value(const PackedTableRef& ref, lua_State* L, int index);
    // Pushes exactly one value.
    static void convert_value(const PackedTableRef& ref, lua_State* L);
    static bool key_less(const PackedPair& a, const PackedPair& b) { return a.key < b.key; }

    // The first word of the referenced table node, or null when the reference is not to a table.
    static const uint32_t* table_node(const PackedTableRef& ref);
    static uint32_t array_length(const uint32_t* node) { return node[0] >> 17; }
    static uint32_t pair_count(const uint32_t* node) { return (node[0] >> 2) & kPackedMaxCount; }
    static const PackedPair* pairs(const uint32_t* node) {
        return reinterpret_cast<const PackedPair*>(node + 1 + array_length(node));
    }

    // The node cache of a blob: a weak-valued table from node index to the script value made for
    // it, so that reading a node twice gives the same value while it lives. Pushed; created with
    // array room for `array_hint` entries when the blob has none yet.
    static void push_node_cache(lua_State* L, const uint32_t* blob, int array_hint);
    // Starts a fresh node cache for a blob (a reload at the same address).
    static void reset_node_cache(lua_State* L, const uint32_t* blob, int array_hint);
    // Forgets a blob's node cache (before the blob is freed).
    static void drop_node_cache(lua_State* L, const uint32_t* blob);

    // Loading (packed_table_load.cpp). Reads the table blob `name` + ".ptab" and its expression
    // blob `name` + ".pexp" through the loader, applies the expressions, checks the result and
    // publishes `PackedData.get(name)` for the root's entries. Returns the table blob (engine heap,
    // owned by the caller, to be given back through release), or null with the reason in error.
    // A blob the loader's registry lacks is fatal, as for every named blob.
    static uint32_t* load(lua_State* L, BlobLoader& loader, const NameArg& name, std::string* error,
                          uint32_t* size_out = nullptr);
    // Forgets the blob's node cache and its published getter, then frees it.
    static void release(lua_State* L, uint32_t* blob);
    // PackedData.get(name): the root table's entry under the name, nil when absent.
    static int script_root_get(lua_State* L);
};
