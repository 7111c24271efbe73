#pragma once
// A record of a data table (53 bytes): a kind byte (0 to 3), a status byte (a value of the
// table's one-byte status enumeration), a zero-terminated name from byte 2, a zero-terminated
// picture code from byte 26 and a value byte at byte 52; with the keyed display texts of kinds.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct DataTableItem {
    static constexpr int32_t kNameSize = 24;
    static constexpr int32_t kPictureSize = 26;
    uint8_t kind;
    uint8_t status;
    char name[kNameSize];
    char picture[kPictureSize];
    uint8_t value;
};
static_assert(sizeof(DataTableItem) == 53 && offsetof(DataTableItem, name) == 2 &&
              offsetof(DataTableItem, picture) == 26 && offsetof(DataTableItem, value) == 52);

constexpr int32_t kDataTableKinds = 4;
// The keyed display texts of a kind 0 to 3 in its two forms (a kind outside gives the empty
// name), held by the tables after their first use; borrowed names.
NameHandle* text_for_kind_a(int32_t kind);
NameHandle* text_for_kind_b(int32_t kind);

// The name and picture code of an item, cut at their fields' ends.
void data_table_item_name(const DataTableItem& item, char (&out)[DataTableItem::kNameSize + 1]);
void data_table_item_picture(const DataTableItem& item, char (&out)[DataTableItem::kPictureSize + 1]);

extern LuaBoundClass g_data_table_item_class;
extern LuaBoundClass g_data_table_kind_enum;
extern LuaBoundClass g_data_table_status_enum;
