#pragma once
// Record catalogues: a data block that groups short named records under group names, each record
// carrying a 256-bit tag set, a kind, aliases and a text, each group owning a string list. The
// string-table asset binds such a block (checking it whole first) and maps each group name to its
// index; scripts pick random records, collect the records whose tags fit a required set, and read
// the groups' string lists.
#include <cstdint>
#include <vector>

#include "anim/bitset256.h"
#include "script/binding/asset_base.h"
#include "script/binding/name_hash_map.h"
#include "script/hosting/name_lists.h"

// One record: tags, name (10 characters), kind, alias count, 32-byte aliases, then the text.
struct CatalogRecord {
    Bitset256 tags;
    char name[11];
    uint8_t kind;
    int32_t alias_count;
    const char* alias(int32_t i) const { return reinterpret_cast<const char*>(this) + 48 + 32 * i; }
    const char* text() const { return reinterpret_cast<const char*>(this) + 48 + 32 * alias_count; }
    // The text at the start of the alias area: the first alias, or the text.
    const char* first_text() const { return alias(0); }
    // (strlen(text) + 32 m + 64) rounded down to 16: the head, the aliases and the padded text.
    size_t padded_size() const;
};
static_assert(sizeof(CatalogRecord) == 48);

struct CatalogGroup {
    uint32_t first_record;
    uint32_t record_count;
    uint32_t string_list;
};
static_assert(sizeof(CatalogGroup) == 12);

enum CatalogMatch : int32_t { kCatalogNoMatch = 0, kCatalogCooling = 1, kCatalogAvailable = 2, kCatalogReserved = 3 };

struct CatalogCandidate {
    const CatalogRecord* record;
    float score;
    int64_t remaining;
    CatalogMatch match;
};

class StringTableAsset : public AssetBase {
public:
    StringTableAsset();
    ~StringTableAsset() override;

    // Binds a block (kept by the caller, or handed over with adopt_heap_buffer) after checking
    // every count, offset and text; false (and nothing bound) for a block that fails.
    bool bind(const unsigned char* block, size_t size);
    bool has_block() const { return block_ != nullptr; }
    // The asset frees this engine-heap buffer (its bound block) when it is destroyed.
    void adopt_heap_buffer(unsigned char* buffer);
    // The name the asset was loaded under ("" until one is set).
    void set_name(const char* name);
    const char* name_text() const { return name_ ? name_->c_str() : ""; }

    const CatalogGroup* group(const char* name) const;
    bool has_group(const char* name) const { return group(name) != nullptr; }
    const char* pick_random(int32_t* state, const char* group_name) const;
    const char* pick_random_of_kind(int32_t* state, const char* group_name, int32_t kind) const;
    std::vector<CatalogCandidate> collect_candidates(const char* group_name, const Bitset256& required, int32_t kind,
                                                     NameCooldownMap& cooldowns, int64_t now) const;
    // The records of a group in order.
    std::vector<const CatalogRecord*> records(const CatalogGroup* g) const;
    // The string list of a group; its table, or null.
    const unsigned char* string_list(const CatalogGroup* g) const;
    int32_t group_count() const { return group_count_; }
    const char* group_name(int32_t i) const;

private:
    NameHashMap index_;  // 16-byte entries {text, int32 index}
    const unsigned char* block_ = nullptr;
    size_t size_ = 0;
    int32_t group_count_ = 0;
    const CatalogGroup* groups_ = nullptr;
    unsigned char* heap_buffer_ = nullptr;
    bool owns_heap_buffer_ = false;
    NameHandle* name_ = nullptr;
};

extern LuaBoundClass g_string_table_asset_class;
extern LuaBoundClass g_catalog_match_class;

// A text map: names mapped to text records, whose text is the zero-terminated string after the
// record's 16-byte head. The records belong to the caller, or lie in the bound block.
//
// The block of a text-map file (32-bit little-endian words, offsets in bytes from the block start):
// word 0 the entry count n; word 1 the offset of the name directory (count n, n name hashes that
// are not read, n text offsets relative to the directory, the zero-terminated names); from byte 8,
// n record offsets, record i being the text of name i. A record is a 16-byte head (its first word
// the text's length, the rest zero; not read) and the zero-terminated text. A name given twice
// keeps its later record.
class TextMapAsset : public AssetBase {
public:
    TextMapAsset() { map_.init(16, -1); }
    ~TextMapAsset() override;

    // Checks the block whole (every count, offset and terminator inside its `size` bytes), then
    // maps its names; false (and nothing mapped) for a block that fails.
    bool bind(const unsigned char* block, size_t size);
    // The asset frees this engine-heap buffer (its bound block) when it is destroyed.
    void adopt_heap_buffer(unsigned char* buffer) { heap_buffer_ = buffer; }

    bool add(const char* name, const unsigned char* record);
    // The name's text, or null.
    const char* get(const NameArg& name) const;
    int32_t count() const { return map_.count; }

private:
    NameHashMap map_;  // 16-byte entries {name, record pointer}
    unsigned char* heap_buffer_ = nullptr;
};

extern LuaBoundClass g_text_map_asset_class;
