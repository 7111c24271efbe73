#pragma once
// The choice grid component (the packed choice and value tables copied once so that job kernels
// read them without the blob store), the saved forms of the 28-byte entry and of the fixed list
// of fifty entries, and the small value classes registered beside them.
#include <cstddef>
#include <cstdint>

#include "game/bindings/choice_tables.h"
#include "records/layouts/schema_blob.h"

inline constexpr int32_t kChoiceGridEntries = 240;
inline constexpr int32_t kChoiceValueGridEntries = 236;
inline constexpr int32_t kChoiceNamedRows = 5;
// The rows copy_named_rows copies, in this order.
inline constexpr const char* kChoiceRowNames[kChoiceNamedRows] = {"base", "early", "middle", "late", "final"};

struct ChoiceGrid {
    ChoiceRecord grid_a[kChoiceGridEntries][kChoiceColumns];
    ChoiceRecord grid_b[kChoiceGridEntries][kChoiceColumns];
    float values[kChoiceGridEntries][kChoiceColumns];  // the first 236 entries are used
    float rows[kChoiceNamedRows][kChoiceColumns];
    int32_t count_a;
    int32_t count_b;

    // Entry counts are clamped to the grids' room.
    void copy_choice_grids(const ChoiceTable& a, const ChoiceTable& b);
    void copy_value_grid(const ChoiceValueTable& t);
    // A row the table lacks is copied as zeros.
    void copy_named_rows(const NamedRowTable& t);
};
static_assert(sizeof(ChoiceGrid) == 450008 && offsetof(ChoiceGrid, count_a) == 450000);

struct Entry28 {
    int32_t first;
    float values[5];
    uint8_t flag;
};
static_assert(sizeof(Entry28) == 28);

struct Entry28List50 {
    static constexpr int32_t kCapacity = 50;
    Entry28 items[kCapacity];
    int32_t unsaved;
    int32_t tail;
};
static_assert(sizeof(Entry28List50) == 1408);

namespace entry28_schema {
constexpr const char* kLayout = "Entry28";
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
// Members the saved layout lacks are left as they are.
void read(SchemaContext& ctx);
}  // namespace entry28_schema

namespace entry28_list_schema {
constexpr const char* kLayout = "Entry28List50";
constexpr const char* kItems = "entries";
constexpr const char* kTail = "tail";
void declare(SchemaContext& ctx);
// Stores 50 as the count and all fifty items.
void write(SchemaContext& ctx);
// Reads min(saved count, 50) items and the tail; the unsaved word is not touched.
void read(SchemaContext& ctx);
}  // namespace entry28_list_schema
extern const SchemaRecordType kEntry28ListRecord;

struct Float9 {
    float v[9];
};
struct alignas(16) PointValue {
    float v[4];
};

extern LuaBoundClass g_choice_grid_class;
extern LuaBoundClass g_float9_class;
extern LuaBoundClass g_point_value_class;
