// Data-table records, the keyed texts of their kinds and their script classes.
#include "game/data/defs/data_table_item.h"

#include <cstring>

#include "platform/text/text_table.h"

LuaBoundClass g_data_table_item_class;
LuaBoundClass g_data_table_kind_enum;
LuaBoundClass g_data_table_status_enum;

namespace {

constexpr const char* kKindKeysA[kDataTableKinds] = {"table_kind_0", "table_kind_1", "table_kind_2", "table_kind_3"};
constexpr const char* kKindKeysB[kDataTableKinds] = {"table_kind_short_0", "table_kind_short_1", "table_kind_short_2",
                                                     "table_kind_short_3"};

// The text of the key, looked up once and kept.
NameHandle* kept_text(NameHandle* (&cache)[kDataTableKinds], const char* const (&keys)[kDataTableKinds], int32_t kind) {
    if (kind < 0 || kind >= kDataTableKinds) return g_empty_name;
    if (!cache[kind]) cache[kind] = name_add_ref(*text_lookup(NameArg(keys[kind])));
    return cache[kind];
}
NameHandle* g_kind_texts_a[kDataTableKinds] = {};
NameHandle* g_kind_texts_b[kDataTableKinds] = {};

template <size_t N>
void copy_field(char (&out)[N + 1], const char* field) {
    std::memcpy(out, field, N);
    out[N] = 0;
}

}  // namespace

NameHandle* text_for_kind_a(int32_t kind) { return kept_text(g_kind_texts_a, kKindKeysA, kind); }
NameHandle* text_for_kind_b(int32_t kind) { return kept_text(g_kind_texts_b, kKindKeysB, kind); }

void data_table_item_name(const DataTableItem& item, char (&out)[DataTableItem::kNameSize + 1]) {
    copy_field<DataTableItem::kNameSize>(out, item.name);
}
void data_table_item_picture(const DataTableItem& item, char (&out)[DataTableItem::kPictureSize + 1]) {
    copy_field<DataTableItem::kPictureSize>(out, item.picture);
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

void item_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_data_table_kind_enum>("kind", offsetof(DataTableItem, kind))
        .add_value_field_readonly<g_data_table_status_enum>("status", offsetof(DataTableItem, status))
        .add_fixed_text<DataTableItem::kNameSize>("name", offsetof(DataTableItem, name))
        .add_fixed_text<DataTableItem::kPictureSize>("picture", offsetof(DataTableItem, picture))
        .field_readonly("value", &DataTableItem::value);
}
LuaBoundClass* const kItemPrerequisites[] = {&g_data_table_kind_enum, &g_data_table_status_enum};
const LuaClassSpec kItemSpec{.name = "DataTableItem",
                             .bound = &g_data_table_item_class,
                             .storage = kLuaStorageObject,
                             .alignment = 1,
                             .members = item_members,
                             .prerequisites = kItemPrerequisites};
LUA_REGISTER_CLASS(kItemSpec);

}  // namespace
