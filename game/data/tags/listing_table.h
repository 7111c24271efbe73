#pragma once
// The listing table: a small catalogue of 53-byte records (an id, two short texts, three small
// enumerated kinds) and one parameter entry per listing kind, read from one data file.
#include <cstddef>
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

struct NameHashMap;

constexpr uint8_t kListingCategoryNone = 4;
constexpr uint8_t kListingKindNone = 3;

#pragma pack(push, 1)
struct ListingRecord {
    uint8_t id;
    uint8_t category;
    char text_1[24];
    char text_2[24];
    uint8_t kind;
    uint8_t category_2;
    uint8_t number;

    // id 255, categories 4, kind 3, number 0, empty texts.
    void init();
};
#pragma pack(pop)
static_assert(sizeof(ListingRecord) == 53 && alignof(ListingRecord) == 1);
static_assert(offsetof(ListingRecord, text_1) == 2 && offsetof(ListingRecord, text_2) == 26 &&
              offsetof(ListingRecord, kind) == 50 && offsetof(ListingRecord, number) == 52);

struct ListingKindParams {
    uint16_t param_a;
    uint32_t param_b;
    uint16_t param_c;
    uint16_t param_d;
};
static_assert(sizeof(ListingKindParams) == 12 && offsetof(ListingKindParams, param_b) == 4 &&
              offsetof(ListingKindParams, param_d) == 10);

constexpr const char* kListingTablePath = "tables/listing.bin";

struct ListingTable {
    DynArray<sizeof(ListingRecord)> entries;
    DynArray<sizeof(ListingKindParams)> kind_params;

    void init();
    void release();
    // Appends the file's records and parameter entries. Counts are bounded by the bytes the file
    // holds; a file cut short keeps its whole entries.
    void load(const NameHashMap* devices);
    const ListingRecord* find_by_id(uint8_t id) const;
    // The parameters of a kind, or null past the loaded entries.
    const ListingKindParams* params_at(uint8_t index) const;
    const ListingRecord& record(int32_t i) const { return *reinterpret_cast<const ListingRecord*>(entries.at(i)); }
};

// The localised texts of the two category values: the lookup's result slot, or a static empty
// slot for a value outside 0 to 3.
NameHandle** text_for_kind_a(uint8_t value);
NameHandle** text_for_kind_b(uint8_t value);
// The text keys of the two lookups (for tests and the text tables' authors).
extern const char* const kListingCategoryTextKeys[4];
extern const char* const kListingCategory2TextKeys[4];

// The script class of the table (scripts receive references to engine-owned tables only).
struct LuaBoundClass;
extern LuaBoundClass g_listing_table_class;
