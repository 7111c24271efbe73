// The saved form of the pair statistics. Maps are stored as a count, their keys and their values
// (live entries in slot order), fixed arrays as a count and the elements, single values as one
// field each. Small values sit in one-field box layouts so that they are found by name inside an
// element; a reader takes whatever the saved layouts hold and clamps every count to what the
// record can take.
#include "game/ai/pair_stats/pair_stats_schema.h"

#include <cstring>

#include "game/ai/pair_stats/pair_value_fields.h"
#include "game/records/schema_members.h"
#include "records/layouts/record_fields.h"
#include "script/binding/heap.h"

namespace pair_stats_schema {
namespace {

// ---- member names --------------------------------------------------------------------------

constexpr const char* kEntityA = "entity_a";
constexpr const char* kEntityB = "entity_b";
constexpr const char* kPairRows = "pair_rows";
constexpr const char* kSelectedIndex = "selected_index";
constexpr const char* kFloatValue = "float_value";
constexpr const char* kIntValue = "int_value";
constexpr const char* kFieldSettings = "field_settings";
constexpr const char* kPositionBytes = "position_bytes";
constexpr const char* kActivePairs = "active_pairs";
constexpr const char* kPairSettingIndex = "pair_setting_index";
constexpr const char* kSettingRows = "setting_rows";
constexpr const char* kPairEntries = "pair_entries";
constexpr const char* kPairLists = "pair_lists";
constexpr const char* kPairFielders = "pair_fielders";
constexpr const char* kPlayerFlagTables = "player_flag_tables";
constexpr const char* kOrder = "order";
constexpr const char* kMask = "mask";
constexpr const char* kPairCounters = "pair_counters";

// Nested layouts and their members.
constexpr const char* kRawByteBox = "RawByteBox";
constexpr const char* kU16Box = "U16Box";
constexpr const char* kSavedPairKey = "SavedPairKey";
constexpr const char* kFloatArray64 = "FloatArray64";
constexpr const char* kList36x12 = "List36x12";
constexpr const char* kTriple12 = "Triple12";
constexpr const char* kOptionalInt8Array9 = "OptionalInt8Array9";
constexpr const char* kFlagMapHolder = "FlagMapHolder";
constexpr const char* kValue = "value";
constexpr const char* kU16ByteValue = "byte";  // the one-byte member of the other U16Box version
constexpr const char* kKeySecond = "second";  // the key's second byte, stored first
constexpr const char* kKeyFirst = "first";
constexpr const char* kFloats = "floats";
constexpr const char* kItems = "items";
constexpr const char* kMode = "mode";
constexpr const char* kLevel = "level";
constexpr const char* kModeArg = "mode_arg";
constexpr const char* kTripleA = "a";
constexpr const char* kTripleB = "b";
constexpr const char* kTripleC = "c";
constexpr const char* kBytes = "bytes";
constexpr const char* kFlags = "flags";

// The member name (cut to 261 characters) and the keys suffix as far as room remains.
ComposedName keys_name(const char* member) {
    // The result is returned by value, so callers use its c_str() inside the same full expression
    // and own no memory.
    ComposedName out;
    size_t n = 0;
    while (member[n] && n < static_cast<size_t>(ComposedName::kCapacity)) {
        out.text[n] = member[n];
        ++n;
    }
    for (const char* p = kKeysSuffix; *p && n < static_cast<size_t>(ComposedName::kCapacity); ++p) out.text[n++] = *p;
    // When member and suffix fill the buffer, n equals kCapacity and the terminator lands at
    // text[kCapacity], so the text array must stay one longer than the capacity.
    out.text[n] = 0;
    return out;
}
// The declare, write and read functions take count and element names from these two helpers. A
// saved member is found by name alone, so a change in the naming makes older saved arrays look
// absent.
ComposedName count_name(const char* m) { return counted_array_count_name(m); }
ComposedName items_name(const char* m) { return counted_array_element_name(m); }

// A missing layout counts as a missing member, so callers can test a name without checking
// ctx.layout first.
bool has_field(const SchemaContext& ctx, const char* name) { return ctx.layout && ctx.layout->find_field(name); }

constexpr const char* kByteBox = pair_value_fields::kByteBoxLayout;
// The byte that means no entity. Two of them form the empty key (128, 128), which read_map skips;
// new order slots also start with it.
constexpr uint8_t kNoByte = 128;

using pair_value_fields::declare_byte_box;
using pair_value_fields::read_byte_box;
using pair_value_fields::write_byte_box;

// A raw box whose member is missing keeps its byte.
void read_raw_byte_box(SchemaContext& ctx) { read_u8_member(ctx, kValue, static_cast<uint8_t*>(ctx.object), -1); }

void declare_u16_box(SchemaContext& ctx) { RecordField::add_u16(*ctx.layout, *ctx.db, kValue, 1); }
void write_u16_box(SchemaContext& ctx) { write_u16_member(ctx, kValue, *static_cast<const uint16_t*>(ctx.object)); }
// Another version of the box keeps a single byte under its own name: when the saved box has that
// member, the value is that byte (0 past the end of the blob).
void read_u16_box(SchemaContext& ctx) {
    auto* out = static_cast<uint16_t*>(ctx.object);
    // The one-byte member is looked for first because a saved box of that version is recognised
    // only by this name; reading kValue there would not reach the stored byte.
    if (has_field(ctx, kU16ByteValue)) {
        uint16_t v = 0;
        // The value is fetched as 16 bits although the member is one byte wide, so the upper half
        // may belong to something else. The mask that follows keeps the low byte: 0x0705 becomes
        // 5.
        read_u16_member(ctx, kU16ByteValue, &v, 0);
        *out = static_cast<uint16_t>(v & 0xFFu);
        return;
    }
    read_u16_member(ctx, kValue, out, 0);
}

// The second byte is declared before the first, which sets their order in the saved key. Reading
// and writing go by name, so each byte returns to its own place in PairKey.
void declare_pair_key(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, kKeySecond, kByteBox, declare_byte_box);
    SchemaBlob::declare_nested(ctx, kKeyFirst, kByteBox, declare_byte_box);
}
void write_pair_key(SchemaContext& ctx) {
    auto* k = static_cast<PairKey*>(ctx.object);
    // Each half of the key is passed as a one-element array with a stride of 1 byte, which lets
    // the key share the box functions used for the entity and order bytes.
    SchemaBlob::write_nested(ctx, kKeySecond, kByteBox, write_byte_box, &k->second, 1, 1);
    SchemaBlob::write_nested(ctx, kKeyFirst, kByteBox, write_byte_box, &k->first, 1, 1);
}
void read_pair_key(SchemaContext& ctx) {
    auto* k = static_cast<PairKey*>(ctx.object);
    SchemaBlob::read_nested(ctx, kKeySecond, kByteBox, read_byte_box, &k->second, 1, 1);
    SchemaBlob::read_nested(ctx, kKeyFirst, kByteBox, read_byte_box, &k->first, 1, 1);
}

void declare_float_array(SchemaContext& ctx) { pair_value_fields::declare_array_a(ctx, kFloats); }
void write_float_array(SchemaContext& ctx) {
    pair_value_fields::write_array_a(ctx, static_cast<const FloatArray64*>(ctx.object)->v, kFloats);
}
// The saved count (0 when absent), at most 64; a missing values member leaves the block.
void read_float_array(SchemaContext& ctx) {
    uint16_t n = 0;
    read_u16_member(ctx, count_name(kFloats).c_str(), &n, 0);
    pair_value_fields::read_array_a(ctx, n, static_cast<FloatArray64*>(ctx.object)->v, kFloats);
}

void declare_triple(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kTripleA, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kTripleB, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kTripleC, 1);
}
void write_triple(SchemaContext& ctx) {
    auto* t = static_cast<const Triple12*>(ctx.object);
    // The cast to unsigned keeps the bit pattern: -1 is stored as 0xFFFFFFFF and comes back as -1
    // through the signed read in read_triple.
    write_u32_member(ctx, kTripleA, static_cast<uint32_t>(t->a));
    write_u32_member(ctx, kTripleB, static_cast<uint32_t>(t->b));
    write_u32_member(ctx, kTripleC, static_cast<uint32_t>(t->c));
}
void read_triple(SchemaContext& ctx) {
    // The three reads write straight into the item. read_list has already zeroed items it appends,
    // so those do not start from leftover memory.
    auto* t = static_cast<Triple12*>(ctx.object);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &t->a, kTripleA);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &t->b, kTripleB);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &t->c, kTripleC);
}

void declare_list(SchemaContext& ctx) {
    RecordField::add_u16(*ctx.layout, *ctx.db, count_name(kItems).c_str(), 1);
    // All kItems elements are declared whatever the list holds, so each saved list has the same
    // size; the count tells the reader how many of them are meaningful.
    SchemaBlob::declare_nested(ctx, items_name(kItems).c_str(), kTriple12, declare_triple, List36x12::kItems);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kMode, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kLevel, 1);
    RecordField::add_u16(*ctx.layout, *ctx.db, kModeArg, 1);
}
void write_list(SchemaContext& ctx) {
    auto* l = static_cast<List36x12*>(ctx.object);
    // The count is held to 0..kItems before use, so the stored count and the number of elements
    // written agree. A count of -1 is saved as an empty list.
    const int32_t n = l->count < 0 ? 0 : (l->count > List36x12::kItems ? List36x12::kItems : l->count);
    write_u16_member(ctx, count_name(kItems).c_str(), static_cast<uint16_t>(n));
    SchemaBlob::write_nested(ctx, items_name(kItems).c_str(), kTriple12, write_triple, l->items, sizeof(Triple12), n);
    write_u32_member(ctx, kMode, static_cast<uint32_t>(l->mode));
    write_u32_member(ctx, kLevel, static_cast<uint32_t>(l->level));
    write_u16_member(ctx, kModeArg, l->mode_arg);
}
void read_list(SchemaContext& ctx) {
    auto* l = static_cast<List36x12*>(ctx.object);
    uint16_t n = 0;
    read_u16_member(ctx, count_name(kItems).c_str(), &n, 0);
    // The limit must come before the loop and the nested read, since both index items by n and the
    // array ends at kItems.
    if (n > List36x12::kItems) n = List36x12::kItems;
    // The list holds the stored count: zero items appended (a longer list cut), then read.
    for (int32_t k = l->count < 0 ? 0 : l->count; k < n; ++k) l->items[k] = Triple12{0, 0, 0};
    // The count becomes n even when the list was longer before; items past n stay in memory but no
    // longer belong to the list.
    l->count = n;
    SchemaBlob::read_nested(ctx, items_name(kItems).c_str(), kTriple12, read_triple, l->items, sizeof(Triple12), n);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &l->mode, kMode);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &l->level, kLevel);
    // The default handed over is the field's present value, so falling back on the default leaves
    // mode_arg unchanged.
    read_u16_member(ctx, kModeArg, &l->mode_arg, l->mode_arg);
}

void declare_fielders(SchemaContext& ctx) { pair_value_fields::declare_array_d(ctx, kBytes); }
void write_fielders(SchemaContext& ctx) {
    pair_value_fields::write_array_d(ctx, static_cast<const OptionalInt8Array9*>(ctx.object)->v, kBytes);
}
void read_fielders(SchemaContext& ctx) {
    pair_value_fields::read_array_c(ctx, static_cast<OptionalInt8Array9*>(ctx.object)->v, kBytes);
}

// A flag table is saved as two parallel arrays, ids and flags, joined by index. Both have 12
// elements, and the limits in write_flag_map and read_flag_map must change together with this
// number.
void declare_flag_map(SchemaContext& ctx) {
    RecordField::add_u16(*ctx.layout, *ctx.db, count_name(kFlags).c_str(), 1);
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, keys_name(kFlags).c_str(), 12);
    RecordField::add_u8(*ctx.layout, *ctx.db, items_name(kFlags).c_str(), 12);
}
void write_flag_map(SchemaContext& ctx) {
    auto* m = static_cast<IntHashMap128*>(ctx.object);
    uint32_t keys[16];
    uint8_t flags[16];
    int32_t n = 0;
    // The loop packs live slots to the front of the stack arrays and stops at 12, the size of the
    // saved arrays. With live slots 1, 4 and 6 the ids go to keys[0] to keys[2] and n ends at 3.
    for (int32_t i = 0; i < m->capacity && n < 12; ++i) {
        if (!m->is_live(i)) continue;
        // A slot is a run of bytes: the id in the first four and the flag in the fifth.
        // read_flag_map relies on the same position when it sets slot(s)[4].
        std::memcpy(&keys[n], m->slot(i), 4);
        flags[n] = m->slot(i)[4];
        ++n;
    }
    write_u16_member(ctx, count_name(kFlags).c_str(), static_cast<uint16_t>(n));
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, keys, keys_name(kFlags).c_str(), n);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, flags, items_name(kFlags).c_str(), n);
}
void read_flag_map(SchemaContext& ctx) {
    auto* m = static_cast<IntHashMap128*>(ctx.object);
    // Clearing comes before the checks, so a saved table without ids or flags gives an empty table
    // and not the previous contents.
    m->clear();
    uint16_t n = 0;
    read_u16_member(ctx, count_name(kFlags).c_str(), &n, 0);
    // Both stack arrays below hold 12 elements, so a stored count of 20 is read as 12.
    if (n > 12) n = 12;
    if (!has_field(ctx, keys_name(kFlags).c_str()) || !has_field(ctx, items_name(kFlags).c_str())) return;
    uint32_t keys[12];
    uint8_t flags[12];
    // Flags start at zero, so one that the read does not fill is taken as 0.
    std::memset(flags, 0, sizeof flags);
    RecordField::read_u32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, keys, keys_name(kFlags).c_str(), n);
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, flags, items_name(kFlags).c_str(), n);
    for (int32_t i = 0; i < n; ++i) {
        if (keys[i] == 0xFFFFFFFFu) continue;  // the map's empty key
        bool found = false;
        // The found result is not used: whether or not the id was already in the table, its flag
        // is set on the next line, so with a repeated id the later flag stands.
        const int32_t s = m->find_or_insert(keys[i], &found);
        m->slot(s)[4] = flags[i];
    }
}

// ---- members -------------------------------------------------------------------------------

// A map member: count, keys (always 121 elements) and values of a nested layout.
template <typename Value>
struct SavedPairMap {
    // Null means that the values are plain 32-bit fields and not nested records. The three
    // function pointers are then unused and may be null too, as in kCountersMap.
    const char* nested;
    void (*declare_value)(SchemaContext&);
    void (*write_value)(SchemaContext&);
    void (*read_value)(SchemaContext&);
    // Puts a value into its neutral state before reading, so members absent from the saved layout
    // have a defined content. It is called for plain values as well and must not be null.
    void (*preset)(Value*);
};

void declare_keys(SchemaContext& ctx, const char* member) {
    SchemaBlob::declare_nested(ctx, keys_name(member).c_str(), kSavedPairKey, declare_pair_key, PairStats::kPairs);
}

// Lays out the three parts of a map member in the form write_map and read_map expect. Keys and
// values are both declared for kPairs elements, so the saved size does not depend on how many
// pairs are live.
template <typename Value>
void declare_map(SchemaContext& ctx, const char* member, const SavedPairMap<Value>& m) {
    RecordField::add_u16(*ctx.layout, *ctx.db, count_name(member).c_str(), 1);
    declare_keys(ctx, member);
    if (m.nested) {
        SchemaBlob::declare_nested(ctx, items_name(member).c_str(), m.nested, m.declare_value, PairStats::kPairs);
    } else {
        RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, items_name(member).c_str(), PairStats::kPairs);
    }
}

// A temporary list on the engine heap; null when the heap refuses.
template <typename T>
T* temp_list(int32_t n) {
    // An empty map also gets null here. Callers treat that like a refused allocation, which works
    // because both leave nothing to copy.
    if (n <= 0) return nullptr;
    // The caller owns the block and returns it to the same heap with free. The memory is not
    // initialised: write_map fills what it saves, and read_map presets each element first.
    return static_cast<T*>(engine_heap().allocate(sizeof(T) * static_cast<size_t>(n), 16));
}

// Gathers the live entries into two dense temporary lists, so that keys[i] and values[i] belong
// together in the saved arrays, then writes the count, the keys and the values. The map itself is
// not changed.
template <typename Value>
void write_map(SchemaContext& ctx, const char* member, PairMap<Value>& map, const SavedPairMap<Value>& m) {
    // The lists are sized by the count while the loop runs over slots, so the loop is bounded by
    // both: capacity ends the scan and n protects the lists.
    const int32_t n = map.count;
    PairKey* keys = temp_list<PairKey>(n);
    Value* values = temp_list<Value>(n);
    int32_t live = 0;
    // Both lists are needed. If either allocation fails, live stays 0 and the map is saved as an
    // empty one, with no keys lacking values.
    if (keys && values) {
        for (int32_t i = 0; i < map.capacity && live < n; ++i) {
            if (!map.is_live(i)) continue;
            keys[live] = map.key_of(i);
            // The value is copied as raw bytes, so anything a Value points to would be shared and
            // not duplicated.
            std::memcpy(static_cast<void*>(&values[live]), &map.entry(i)->value, sizeof(Value));
            ++live;
        }
    }
    // The stored count is the number of entries gathered, not map.count, so it matches the
    // elements written below.
    write_u16_member(ctx, count_name(member).c_str(), static_cast<uint16_t>(live));
    SchemaBlob::write_nested(ctx, keys_name(member).c_str(), kSavedPairKey, write_pair_key, keys, sizeof(PairKey), live);
    if (m.nested) {
        SchemaBlob::write_nested(ctx, items_name(member).c_str(), m.nested, m.write_value, values, sizeof(Value), live);
    } else if constexpr (sizeof(Value) == 4) {
        RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, reinterpret_cast<uint32_t*>(values),
                                     items_name(member).c_str(), live);
    }
    // The lists are released separately because one may have been allocated when the other was
    // not.
    if (keys) engine_heap().free(keys);
    if (values) engine_heap().free(values);
}

// Replaces the map's contents with the saved pairs. Keys and values are read into temporary lists
// and then inserted one by one, so saved slot positions play no part and the map places each key
// afresh.
template <typename Value>
void read_map(SchemaContext& ctx, const char* member, PairMap<Value>& map, const SavedPairMap<Value>& m) {
    // A map that has no slots, as in a zero-filled record, must be built before it can be cleared
    // or filled.
    if (map.capacity <= 0) map.build();
    // The map is emptied before the first return, so a member absent from the saved layout leaves
    // it empty.
    map.clear();
    if (!has_field(ctx, count_name(member).c_str())) return;
    uint16_t stored = 0;
    read_u16_member(ctx, count_name(member).c_str(), &stored, 0);
    // A stored count of 200 is cut to 121, the number of keys and values the layout declares and
    // the most pairs a map takes.
    const int32_t n = stored > PairStats::kPairs ? PairStats::kPairs : stored;
    if (n == 0 || !has_field(ctx, keys_name(member).c_str()) || !has_field(ctx, items_name(member).c_str())) return;
    PairKey* keys = temp_list<PairKey>(n);
    Value* values = temp_list<Value>(n);
    if (keys && values) {
        for (int32_t i = 0; i < n; ++i) {
            // Keys start as the empty key, so an element the read leaves untouched is skipped by
            // the insert loop and does not turn into a pair (0, 0).
            keys[i] = PairKey{kNoByte, kNoByte};
            m.preset(&values[i]);
        }
        SchemaBlob::read_nested(ctx, keys_name(member).c_str(), kSavedPairKey, read_pair_key, keys, sizeof(PairKey), n);
        if (m.nested) {
            SchemaBlob::read_nested(ctx, items_name(member).c_str(), m.nested, m.read_value, values, sizeof(Value), n);
        } else if constexpr (sizeof(Value) == 4) {
            RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, reinterpret_cast<int32_t*>(values),
                                        items_name(member).c_str(), n);
        }
        for (int32_t i = 0; i < n; ++i) {
            // The empty key marks an unused place and is no valid pair, so its value is dropped.
            if (keys[i].empty()) continue;
            map.insert_value(keys[i], values[i]);
        }
    }
    if (keys) engine_heap().free(keys);
    if (values) engine_heap().free(values);
}

// The tables from here to kCountersMap tie each map to its layout, its functions and its preset.
// declare, write and read must use the same table for a member, or the saved form and the reader
// no longer agree.
const SavedPairMap<FloatArray64> kRowsMap{kFloatArray64, declare_float_array, write_float_array, read_float_array,
                                          [](FloatArray64* v) { std::memset(v, 0, sizeof *v); }};
const SavedPairMap<uint16_t> kActiveMap{kU16Box, declare_u16_box, write_u16_box, read_u16_box,
                                        [](uint16_t* v) { *v = 0; }};
// Entries are preset through their own construct, so fields absent from an older layout keep the
// constructed values and not zeros.
const SavedPairMap<PairStatsEntry> kEntriesMap{pair_value_fields::kEntryLayout, pair_value_fields::declare_entry,
                                               pair_value_fields::write_entry, pair_value_fields::read_entry,
                                               [](PairStatsEntry* v) { v->construct(); }};
const SavedPairMap<List36x12> kListsMap{kList36x12, declare_list, write_list, read_list,
                                        [](List36x12* v) { v->make_empty(); }};
// The preset is the nil state, so a saved element without its bytes member starts out as nil.
const SavedPairMap<OptionalInt8Array9> kFieldersMap{kOptionalInt8Array9, declare_fielders, write_fielders,
                                                    read_fielders, [](OptionalInt8Array9* v) { v->set_nil(); }};
// The setting index sits in an IntBox, the counter as a plain 32-bit field.
void declare_int_box(SchemaContext& ctx) { RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, IntBox::kField, 1); }
void write_int_box(SchemaContext& ctx) {
    write_u32_member(ctx, IntBox::kField, static_cast<uint32_t>(*static_cast<const int32_t*>(ctx.object)));
}
void read_int_box(SchemaContext& ctx) {
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, static_cast<int32_t*>(ctx.object), IntBox::kField);
}
// The preset is -1 because 0 is a valid library index: a pair whose index cannot be read must not
// point at the first setting.
const SavedPairMap<int32_t> kSettingIndexMap{IntBox::kLayout, declare_int_box, write_int_box, read_int_box,
                                             [](int32_t* v) { *v = -1; }};
// A null layout sends declare_map, write_map and read_map down their plain 32-bit branch. Only the
// preset is called, and it starts a counter at 0.
const SavedPairMap<int32_t> kCountersMap{nullptr, nullptr, nullptr, nullptr, [](int32_t* v) { *v = 0; }};

void declare_byte_boxes(SchemaContext& ctx, const char* name, uint16_t count) {
    SchemaBlob::declare_nested(ctx, name, kByteBox, declare_byte_box, count);
}
void declare_raw_byte_box(SchemaContext& ctx) { RecordField::add_u8(*ctx.layout, *ctx.db, kValue, 1); }

}  // namespace

// Builds the layout that write fills and read looks up by name, so the three functions must name
// the same members. The pair_categories, spare_index and loaded fields are not saved: after a read
// the first two hold what the record had before, and loaded is set by read.
void declare(SchemaContext& ctx) {
    declare_byte_boxes(ctx, kEntityA, 1);
    declare_byte_boxes(ctx, kEntityB, 1);
    declare_map(ctx, kPairRows, kRowsMap);
    IntBox::declare_member(ctx, kSelectedIndex, 1);
    RecordField::add_builtin(*ctx.layout, *ctx.db, kFloatValue, BuiltinLayout::Float, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kIntValue, 1);
    RecordField::add_u16(*ctx.layout, *ctx.db, count_name(kFieldSettings).c_str(), 1);
    SchemaBlob::declare_nested(ctx, items_name(kFieldSettings).c_str(), pair_value_fields::kSettingLayout, pair_value_fields::declare_setting,
                               PairStats::kSettings);
    RecordField::add_u16(*ctx.layout, *ctx.db, count_name(kPositionBytes).c_str(), 1);
    SchemaBlob::declare_nested(ctx, items_name(kPositionBytes).c_str(), kRawByteBox, declare_raw_byte_box, 64);
    declare_map(ctx, kActivePairs, kActiveMap);
    declare_map(ctx, kPairSettingIndex, kSettingIndexMap);
    RecordField::add_u16(*ctx.layout, *ctx.db, count_name(kSettingRows).c_str(), 1);
    SchemaBlob::declare_nested(ctx, items_name(kSettingRows).c_str(), kFloatArray64, declare_float_array,
                               PairStats::kSettings);
    declare_map(ctx, kPairEntries, kEntriesMap);
    declare_map(ctx, kPairLists, kListsMap);
    declare_map(ctx, kPairFielders, kFieldersMap);
    RecordField::add_u16(*ctx.layout, *ctx.db, count_name(kPlayerFlagTables).c_str(), 1);
    SchemaBlob::declare_nested(ctx, items_name(kPlayerFlagTables).c_str(), kFlagMapHolder, declare_flag_map,
                               PairStats::kFlagTables);
    RecordField::add_u16(*ctx.layout, *ctx.db, count_name(kOrder).c_str(), 1);
    declare_byte_boxes(ctx, items_name(kOrder).c_str(), PairStats::kOrder);
    // The mask is stored as 16 raw bytes without a nested layout, which is why read copies it
    // directly from the blob.
    RecordField::add_u8(*ctx.layout, *ctx.db, kMask, 16);
    declare_map(ctx, kPairCounters, kCountersMap);
}

void write(SchemaContext& ctx) {
    auto* s = static_cast<PairStats*>(ctx.object);
    SchemaBlob::write_nested(ctx, kEntityA, kByteBox, write_byte_box, &s->entity_a, 1, 1);
    SchemaBlob::write_nested(ctx, kEntityB, kByteBox, write_byte_box, &s->entity_b, 1, 1);
    write_map(ctx, kPairRows, s->pair_rows, kRowsMap);
    IntBox::write_member(ctx, kSelectedIndex, &s->selected_index, 1);
    // The float is saved by its bit pattern, so no conversion takes place: -1.0f is written as
    // 0xBF800000.
    uint32_t bits = 0;
    std::memcpy(&bits, &s->float_value, 4);
    write_u32_member(ctx, kFloatValue, bits);
    write_u32_member(ctx, kIntValue, static_cast<uint32_t>(s->int_value));
    const int32_t settings = s->field_settings.count;
    write_u16_member(ctx, count_name(kFieldSettings).c_str(), static_cast<uint16_t>(settings));
    SchemaBlob::write_nested(ctx, items_name(kFieldSettings).c_str(), pair_value_fields::kSettingLayout, pair_value_fields::write_setting,
                             s->field_settings.items, sizeof(FieldSetting), settings);
    // The position bytes have no count in the record; the fixed 64 is stored so that the reader
    // can handle them like the other counted arrays.
    write_u16_member(ctx, count_name(kPositionBytes).c_str(), 64);
    SchemaBlob::write_nested(ctx, items_name(kPositionBytes).c_str(), kRawByteBox, write_byte_box, s->position_bytes,
                             1, 64);
    write_map(ctx, kActivePairs, s->active_pairs, kActiveMap);
    write_map(ctx, kPairSettingIndex, s->pair_setting_index, kSettingIndexMap);
    // The score rows carry their own count beside that of the settings, and read restores the two
    // arrays independently of each other.
    const int32_t rows = s->setting_rows.count;
    write_u16_member(ctx, count_name(kSettingRows).c_str(), static_cast<uint16_t>(rows));
    SchemaBlob::write_nested(ctx, items_name(kSettingRows).c_str(), kFloatArray64, write_float_array,
                             s->setting_rows.items, sizeof(FloatArray64), rows);
    write_map(ctx, kPairEntries, s->pair_entries, kEntriesMap);
    write_map(ctx, kPairLists, s->pair_lists, kListsMap);
    write_map(ctx, kPairFielders, s->pair_fielders, kFieldersMap);
    const int32_t tables = s->player_flag_tables.count;
    write_u16_member(ctx, count_name(kPlayerFlagTables).c_str(), static_cast<uint16_t>(tables));
    SchemaBlob::write_nested(ctx, items_name(kPlayerFlagTables).c_str(), kFlagMapHolder, write_flag_map,
                             s->player_flag_tables.items, sizeof(IntHashMap128), tables);
    write_u16_member(ctx, count_name(kOrder).c_str(), static_cast<uint16_t>(s->order.count));
    SchemaBlob::write_nested(ctx, items_name(kOrder).c_str(), kByteBox, write_byte_box, s->order.items, 1,
                             s->order.count);
    write_bytes_member(ctx, kMask, &s->mask, 16);
    write_map(ctx, kPairCounters, s->pair_counters, kCountersMap);
}

void read(SchemaContext& ctx) {
    auto* s = static_cast<PairStats*>(ctx.object);
    // Without a layout nothing can be looked up, so the members keep their values; only the
    // closing steps, the loaded mark and the hand check, still run.
    if (ctx.layout) {
        SchemaBlob::read_nested(ctx, kEntityA, kByteBox, read_byte_box, &s->entity_a, 1, 1);
        SchemaBlob::read_nested(ctx, kEntityB, kByteBox, read_byte_box, &s->entity_b, 1, 1);
        read_map(ctx, kPairRows, s->pair_rows, kRowsMap);
        IntBox::read_member(ctx, kSelectedIndex, &s->selected_index, 1);
        read_float_member(ctx, kFloatValue, &s->float_value, nullptr);
        RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &s->int_value, kIntValue);

        // The library: resized to the saved count (new records get the default), then read.
        const uint16_t settings = RecordField::read_array_count(ctx, kFieldSettings);
        // The array is brought to size before the elements are read, so fields missing from a
        // saved setting keep the default record's values. The read below uses the resulting count
        // of the array and not the saved number.
        s->resize_settings_with_defaults(settings);
        SchemaBlob::read_nested(ctx, items_name(kFieldSettings).c_str(), pair_value_fields::kSettingLayout, pair_value_fields::read_setting,
                                s->field_settings.items, sizeof(FieldSetting), s->field_settings.count);

        const uint16_t positions = RecordField::read_array_count(ctx, kPositionBytes);
        if (positions > 0 && has_field(ctx, count_name(kPositionBytes).c_str())) {
            // At most 64 bytes are taken, the size of position_bytes. With a smaller saved count
            // the remaining bytes keep their values.
            SchemaBlob::read_nested(ctx, items_name(kPositionBytes).c_str(), kRawByteBox, read_raw_byte_box,
                                    s->position_bytes, 1, positions > 64 ? 64 : positions);
        }

        read_map(ctx, kActivePairs, s->active_pairs, kActiveMap);
        read_map(ctx, kPairSettingIndex, s->pair_setting_index, kSettingIndexMap);

        const uint16_t saved_rows = RecordField::read_array_count(ctx, kSettingRows);
        // The limit also guarantees that insert_at in the loop below finds room: the count there
        // is under rows, which is at most 356, so the returned pointer is not null.
        const int32_t rows = saved_rows > PairStats::kSettings ? PairStats::kSettings : saved_rows;
        while (s->setting_rows.count < rows) {
            FloatArray64* r = s->setting_rows.insert_at(s->setting_rows.count);
            // insert_at returns the slot uncleared, so it is zeroed here; otherwise a saved row
            // with fewer than 64 values would keep remains of an earlier one.
            std::memset(r, 0, sizeof *r);
        }
        // Has an effect only when the record held more rows than were saved: the loop above adds
        // rows but does not remove them.
        s->setting_rows.count = rows;
        SchemaBlob::read_nested(ctx, items_name(kSettingRows).c_str(), kFloatArray64, read_float_array,
                                s->setting_rows.items, sizeof(FloatArray64), rows);

        read_map(ctx, kPairEntries, s->pair_entries, kEntriesMap);
        read_map(ctx, kPairLists, s->pair_lists, kListsMap);
        read_map(ctx, kPairFielders, s->pair_fielders, kFieldersMap);

        const uint16_t saved_tables = RecordField::read_array_count(ctx, kPlayerFlagTables);
        const int32_t tables = saved_tables > PairStats::kFlagTables ? PairStats::kFlagTables : saved_tables;
        while (s->player_flag_tables.count < tables) {
            IntHashMap128* m = s->player_flag_tables.insert_at(s->player_flag_tables.count);
            // A new table must be set up before the nested read, because read_flag_map starts by
            // clearing it.
            m->init(8);
            // Room for 12 ids is made in advance, the most read_flag_map inserts into one table.
            m->reserve(12);
        }
        // Tables beyond the saved number are destroyed before the count drops, since
        // PairStats::clear destroys only those below the count and would miss them. With 3 tables
        // held and 1 saved, items 1 and 2 go.
        for (int32_t t = tables; t < s->player_flag_tables.count; ++t) s->player_flag_tables.items[t].destroy();
        s->player_flag_tables.count = tables;
        if (has_field(ctx, count_name(kPlayerFlagTables).c_str())) {
            SchemaBlob::read_nested(ctx, items_name(kPlayerFlagTables).c_str(), kFlagMapHolder, read_flag_map,
                                    s->player_flag_tables.items, sizeof(IntHashMap128), tables);
        }

        const uint16_t saved_order = RecordField::read_array_count(ctx, kOrder);
        const int32_t order = saved_order > PairStats::kOrder ? PairStats::kOrder : saved_order;
        while (s->order.count < order) *s->order.insert_at(s->order.count) = kNoByte;
        // Cuts a longer order to the saved length. Slots added above hold kNoByte until the read
        // below fills them.
        s->order.count = order;
        SchemaBlob::read_nested(ctx, items_name(kOrder).c_str(), kByteBox, read_byte_box, s->order.items, 1, order);

        if (const RecordField* f = ctx.layout->find_field(kMask)) {
            // The offset is widened to 64 bits before the addition, so the range check sees the
            // true position and not a wrapped one.
            const uint64_t pos = static_cast<uint64_t>(ctx.base) + f->offset;
            // A declared mask that does not fit in the blob becomes zero, while a layout without
            // the member leaves the record's mask as it was.
            if (ctx.blob->holds(pos, 16)) {
                std::memcpy(&s->mask, ctx.blob->data + pos, 16);
            } else {
                s->mask = Mask128{{0, 0}};
            }
        }
        read_map(ctx, kPairCounters, s->pair_counters, kCountersMap);
    }

    // Set on each call, even when there was no layout to read from.
    s->loaded = 1;
    // Settles the hand of library records: values 0 and 1 stand, and a larger one is replaced
    // according to the setting's name. A record with hand 2 gets 0 if its name contains
    // kHandZeroMarker and 1 if not, so no hand above 1 is left afterwards.
    for (int32_t i = 0; i < s->field_settings.count; ++i) {
        FieldSetting& f = s->field_settings.items[i];
        if (f.hand <= 1) continue;
        // The name field may use all its bytes and then has no terminator, so it is copied into a
        // buffer one byte longer and closed there before strstr searches it.
        char name[FieldSetting::kNameBytes + 1];
        std::memcpy(name, f.name, FieldSetting::kNameBytes);
        name[FieldSetting::kNameBytes] = 0;
        f.hand = std::strstr(name, kHandZeroMarker) ? 0 : 1;
    }
}

// Joins the three functions under the root layout name as one record type. They share one
// contract: ctx.object must point to a PairStats in write and read, while declare uses only the
// layout and the database.
const SchemaRecordType kType{kRoot, declare, write, read};

}  // namespace pair_stats_schema
