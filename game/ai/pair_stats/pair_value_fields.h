#pragma once
// The saved member shapes of the pair statistics' values, shared by every record that stores
// them: the keyed map of a PairStatsEntry (count, keys, values), the 64-float block (count and
// values), the nine entity bytes (count and one-byte boxes), one whole PairStatsEntry element and
// the field-setting record. Member names are the caller's name plus the program-wide counted
// suffixes; readers leave a value as documented when its member is missing and never read past a
// stored member or the blob.
#include <cstdint>

#include "game/ai/pair_stats/pair_values.h"
#include "records/layouts/schema_blob.h"

namespace pair_value_fields {

// Layout names and member names of the nested records (used identically by declaration and
// readers; stored blobs depend on them).
constexpr const char* kByteBoxLayout = "ByteBox";
constexpr const char* kByteBoxField = "value";
constexpr const char* kEntryLayout = "PairStatsEntry";
constexpr const char* kEntryMap = "map";
constexpr const char* kEntryValues = "floats";
constexpr const char* kEntryIndex = "index";
constexpr const char* kSettingLayout = "FieldSetting";
constexpr const char* kSettingName = "name";
constexpr const char* kSettingBand = "band";
constexpr const char* kSettingMode = "mode";
constexpr const char* kSettingTags = "tags";
constexpr const char* kSettingSlots = "slots";
constexpr const char* kSettingOptionA = "option_a";
constexpr const char* kSettingOptionB = "option_b";

// A one-byte box: its member missing reads 128 (no entity).
void declare_byte_box(SchemaContext& ctx);
void write_byte_box(SchemaContext& ctx);
void read_byte_box(SchemaContext& ctx);

// Keyed map: name + count suffix (uint16), name + key suffix (9 int32), name + element suffix
// (9 int32), keys and values in the writer's slot order.
void declare_array_c(SchemaContext& ctx, const char* name);
void write_array_c(SchemaContext& ctx, const IntHashMap96& map, const char* name);
// Empties the map first; stops (empty) when the count, key or value member is missing. At most 9
// pairs are taken whatever the stored count; the map's empty key is skipped.
void read_keyed_map(SchemaContext& ctx, IntHashMap96& map, const char* name);

// 64 floats: name + count suffix (uint16, always 64) and name + element suffix (64 floats).
void declare_array_a(SchemaContext& ctx, const char* name);
void write_array_a(SchemaContext& ctx, const float* values, const char* name);
// Reads min(n, 64) values (none for n <= 0); stored width 4 as float bits, other widths
// converted; a missing value member keeps the values.
void read_array_a(SchemaContext& ctx, int32_t n, float* values, const char* name);

// Nine entity bytes: name + count suffix (uint16, always 9) and name + element suffix (9 boxes).
void declare_array_d(SchemaContext& ctx, const char* name);
void write_array_d(SchemaContext& ctx, const uint8_t* bytes, const char* name);
// Reads min(stored count, 9) bytes into the first slots; the others keep theirs.
void read_array_c(SchemaContext& ctx, uint8_t* bytes, const char* name);

// One PairStatsEntry element: the members of its layout, and the element routines for
// SchemaBlob's nested members (ctx.object is the entry).
void declare_entry(SchemaContext& ctx);
void write_entry(SchemaContext& ctx);
void read_entry(SchemaContext& ctx);
// Reads one stored entry at `base`; a database without the entry layout leaves it untouched.
void read_map_member(PairStatsEntry& entry, RecordDatabase& db, const RecordBlob& blob, uint32_t base);

// The field-setting record's layout, found or created (members added only when new).
RecordLayout* declare_nested_e(RecordDatabase& db);
void write_nested_e(const FieldSetting& setting, RecordDatabase& db, ByteBuffer& buffer, uint32_t base);
// Missing members keep their fields, except the name, which becomes empty; a database without
// the layout leaves the setting untouched.
void read_nested_e(FieldSetting& setting, RecordDatabase& db, const RecordBlob& blob, uint32_t base);
// The same three as element routines for SchemaBlob's nested members (ctx.object is the setting).
void declare_setting(SchemaContext& ctx);
void write_setting(SchemaContext& ctx);
void read_setting(SchemaContext& ctx);

}  // namespace pair_value_fields
