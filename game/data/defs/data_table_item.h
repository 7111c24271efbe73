#pragma once
// The record of a data table (53 bytes, byte-aligned, the same bytes in memory and in the listing
// file): a one-byte id, a category (0 to 3, 4 none), a zero-terminated name from byte 2 and a
// zero-terminated picture code from byte 26 (each at most 23 characters), a kind (0 to 2, 3 none),
// a second category (0 to 3, 4 none) and a number byte at byte 52. The listing table loads them
// and the record panels show them. The category keys the first kind text, the second category the
// second.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

constexpr uint8_t kListingCategoryNone = 4;
constexpr uint8_t kListingKindNone = 3;

#pragma pack(push, 1)
struct DataTableItem {
    static constexpr int32_t kNameSize = 24;
    static constexpr int32_t kPictureSize = 24;
    uint8_t id;
    uint8_t category;
    char text_1[kNameSize];     // the name
    char text_2[kPictureSize];  // the picture code
    uint8_t kind;
    uint8_t category_2;
    uint8_t number;

    // id 255, categories 4, kind 3, number 0, empty texts.
    void init();
};
#pragma pack(pop)
static_assert(sizeof(DataTableItem) == 53 && alignof(DataTableItem) == 1);
static_assert(offsetof(DataTableItem, text_1) == 2 && offsetof(DataTableItem, text_2) == 26 &&
              offsetof(DataTableItem, kind) == 50 && offsetof(DataTableItem, category_2) == 51 &&
              offsetof(DataTableItem, number) == 52);

constexpr int32_t kDataTableKinds = 4;
// The localised texts of a category (text_for_kind_a) and of a second category (text_for_kind_b):
// the keyed text lookup's current text for the value's key, the empty name for a value outside
// 0 to 3. Borrowed names.
NameHandle* text_for_kind_a(int32_t value);
NameHandle* text_for_kind_b(int32_t value);
// The text keys of the two lookups (for tests and the text tables' authors).
extern const char* const kListingCategoryTextKeys[kDataTableKinds];
extern const char* const kListingCategory2TextKeys[kDataTableKinds];

// The name and picture code of an item, cut at their fields' ends.
void data_table_item_name(const DataTableItem& item, char (&out)[DataTableItem::kNameSize + 1]);
void data_table_item_picture(const DataTableItem& item, char (&out)[DataTableItem::kPictureSize + 1]);

extern LuaBoundClass g_data_table_item_class;
extern LuaBoundClass g_data_table_kind_enum;
extern LuaBoundClass g_data_table_status_enum;
