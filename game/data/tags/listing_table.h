#pragma once
// The listing table: a small catalogue of 53-byte data-table records (an id, two short texts,
// three small enumerated kinds) and one parameter entry per listing kind, read from one data file.
#include <cstddef>
#include <cstdint>

#include "game/data/defs/data_table_item.h"
#include "script/binding/dyn_array.h"

struct NameHashMap;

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
    DynArray<sizeof(DataTableItem)> entries;
    DynArray<sizeof(ListingKindParams)> kind_params;

    void init();
    void release();
    // Appends the file's records and parameter entries. Counts are bounded by the bytes the file
    // holds; a file cut short keeps its whole entries.
    void load(const NameHashMap* devices);
    const DataTableItem* find_by_id(uint8_t id) const;
    // The parameters of a kind, or null past the loaded entries.
    const ListingKindParams* params_at(uint8_t index) const;
    const DataTableItem& record(int32_t i) const { return *reinterpret_cast<const DataTableItem*>(entries.at(i)); }
};

// The script class of the table (scripts receive references to engine-owned tables only).
struct LuaBoundClass;
extern LuaBoundClass g_listing_table_class;
