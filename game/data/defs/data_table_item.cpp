// Data-table records, the keyed texts of their categories and the enumerations the record panels
// take (the record's script class is the listing table's, game/data/tags/listing_table_script.cpp).
#include "game/data/defs/data_table_item.h"

#include <cstring>

#include "platform/text/text_table.h"
#include "script/binding/name_handle.h"

// Turns a record's category numbers into display texts through the text table and copies its
// fixed-width text fields out as terminated strings. It also resets records to their unset state
// and registers two enumerations for scripts. Both category lookups share one helper and differ
// only in their key list.
LuaBoundClass g_data_table_kind_enum;
LuaBoundClass g_data_table_status_enum;

// The position in the list is the category number, so reordering the keys changes which text a
// stored record shows.
const char* const kListingCategoryTextKeys[kDataTableKinds] = {"listing.category.fielders", "listing.category.all",
                                                               "listing.category.spinners", "listing.category.wkt"};
const char* const kListingCategory2TextKeys[kDataTableKinds] = {
    "listing.second_category.top_order_bat", "listing.second_category.specialist",
    "listing.second_category.tail_end", "listing.second_category.all_round"};

void DataTableItem::init() {
    // Must come before the assignments, which it would otherwise wipe. The none values are set
    // explicitly because 0 is a valid category and kind.
    std::memset(this, 0, sizeof *this);
    id = 255;
    category = kListingCategoryNone;
    kind = kListingKindNone;
    category_2 = kListingCategoryNone;
}

namespace {

// The text of a key, looked up each time (a changed text table shows at once) with an empty
// argument map, so that no placeholder is filled in.
NameHandle* kind_text(const char* const (&keys)[kDataTableKinds], int32_t value) {
    // Also catches the none values of an unset record, which therefore shows an empty text.
    if (value < 0 || value >= kDataTableKinds) return g_empty_name;
    static TextArgMap no_arguments;
    // The comma expression runs init once, on the first call that gets here, and later calls reuse
    // the map.
    static const bool ready = (no_arguments.init(), true);
    (void)ready;
    const Name key(keys[value]);
    NameHandle** slot = text_lookup(NameArg(key.get()), no_arguments);
    // Both a missing slot and an empty one give the empty name. No reference is taken here on the
    // handle returned.
    return slot && *slot ? *slot : g_empty_name;
}

// A field may fill all N bytes without a terminator, hence the extra byte: a 4-byte field "ABCD"
// needs an array of 5. N cannot be deduced from N + 1, so callers have to name it.
template <size_t N>
void copy_field(char (&out)[N + 1], const char* field) {
    std::memcpy(out, field, N);
    out[N] = 0;
}

}  // namespace

// The value 1 gives the text of listing.category.all here and that of
// listing.second_category.specialist in text_for_kind_b.
NameHandle* text_for_kind_a(int32_t value) { return kind_text(kListingCategoryTextKeys, value); }
NameHandle* text_for_kind_b(int32_t value) { return kind_text(kListingCategory2TextKeys, value); }

void data_table_item_name(const DataTableItem& item, char (&out)[DataTableItem::kNameSize + 1]) {
    copy_field<DataTableItem::kNameSize>(out, item.text_1);
}
void data_table_item_picture(const DataTableItem& item, char (&out)[DataTableItem::kPictureSize + 1]) {
    copy_field<DataTableItem::kPictureSize>(out, item.text_2);
}

namespace {

const LuaEnumValue kKindValues[] = {{"Kind0", 0}, {"Kind1", 1}, {"Kind2", 2}, {"Kind3", 3}};
const LuaClassSpec kKindSpec{.name = "DataTableKind",
                             .bound = &g_data_table_kind_enum,
                             .storage = kLuaStorageEnum,
                             .alignment = 1,
                             .to_native = value1_to_native,
                             .push = value1_push,
                             .enum_values = kKindValues,
                             .enum_default = &kKindValues[0]};
LUA_REGISTER_CLASS(kKindSpec);

// The default below is picked by position, so a value inserted before Unset would move it to
// another status.
const LuaEnumValue kStatusValues[] = {{"Open", 0}, {"Active", 1}, {"Resting", 2}, {"Closed", 3}, {"Unset", 4}};
const LuaClassSpec kStatusSpec{.name = "DataTableStatus",
                               .bound = &g_data_table_status_enum,
                               .storage = kLuaStorageEnum,
                               .alignment = 1,
                               .to_native = value1_to_native,
                               .push = value1_push,
                               .enum_values = kStatusValues,
                               .enum_default = &kStatusValues[4]};
LUA_REGISTER_CLASS(kStatusSpec);

}  // namespace
