/*
 * Stores and compares small definition and rating records and keeps them in fixed-area maps from
 * an int32 key to a value. Member tables list what is saved of each record, and one set of
 * templates turns a table into the declare, write and read callbacks of a schema type. A map is
 * saved as a count, an array of keys and an array of nested values, which the map templates build
 * from those schema types. The schema callbacks at the end find the map through the context's
 * object and pass it on with its form. Reading relies on start values being set beforehand,
 * because members missing from the stored data leave their fields alone.
 */
#include "game/bindings/definition_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "game/records/schema_members.h"

namespace {

// Floats differ only when both are ordered and unequal.
bool same_float(float a, float b) { return std::isnan(a) || std::isnan(b) || a == b; }
// The limit of 8 matters because a label of eight characters fills its field and has no
// terminator. Shorter labels compare up to their terminator, so differing bytes behind it do not
// count.
bool same_label(const char* a, const char* b) { return a == b || std::strncmp(a, b, 8) == 0; }

// ---- value layouts -----------------------------------------------------------------------------

// How one saved member is stored and read back.
enum class Saved : uint8_t {
    kRaw8,   // 8 raw bytes, never byte-swapped
    kText8,  // an 8-byte text (uint8 x 8): eight characters fill it, a longer stored text keeps 7
    kI32,    // int32 built-in, other widths sign-extended
    kU8,     // uint8 built-in, other widths converted
    kBool,   // bool built-in
    kFloat,  // float built-in, doubles narrowed
    kU16,    // uint16 built-in
};
// One row drives declaring, writing and reading alike, so a member added to a table takes part in
// all three. The offset counts bytes from the start of the record.
struct SavedMember {
    const char* name;
    Saved kind;
    uint32_t offset;
};

// Each value's saved members, in their stored order.
constexpr SavedMember kEntryMembers[] = {
    {"pair_a", Saved::kRaw8, offsetof(DefinitionEntry, fa)},
    {"pair_b", Saved::kRaw8, offsetof(DefinitionEntry, fc)},
    {"label", Saved::kText8, offsetof(DefinitionEntry, label)},
    {"number", Saved::kI32, offsetof(DefinitionEntry, number)},
    {"number_b", Saved::kI32, offsetof(DefinitionEntry, number_b)},
    {"mark", Saved::kU8, offsetof(DefinitionEntry, mark)},
    {"level", Saved::kU8, offsetof(DefinitionEntry, level)},
    {"flag_a", Saved::kBool, offsetof(DefinitionEntry, flag_a)},
    {"flag_c", Saved::kBool, offsetof(DefinitionEntry, flag_c)},
    {"flag_b", Saved::kBool, offsetof(DefinitionEntry, flag_b)},
    {"span", Saved::kFloat, offsetof(DefinitionEntry, span)},
};
// The order differs from the entry's table: here the number comes before the label. Each raw row
// saves eight bytes starting at the named field, so it depends on what the struct places right
// behind that field.
constexpr SavedMember kExtraMembers[] = {
    {"pair_a", Saved::kRaw8, offsetof(DefinitionExtra, fa)},
    {"pair_b", Saved::kRaw8, offsetof(DefinitionExtra, fc)},
    {"number", Saved::kI32, offsetof(DefinitionExtra, number)},
    {"label", Saved::kText8, offsetof(DefinitionExtra, label)},
    {"mark", Saved::kU8, offsetof(DefinitionExtra, mark)},
};
constexpr SavedMember kRatingMembers[] = {
    {"ra", Saved::kFloat, offsetof(PlayerRating, ra)},    {"rb", Saved::kFloat, offsetof(PlayerRating, rb)},
    {"rc", Saved::kFloat, offsetof(PlayerRating, rc)},    {"rd", Saved::kFloat, offsetof(PlayerRating, rd)},
    {"rbyte", Saved::kU8, offsetof(PlayerRating, rbyte)}, {"rword", Saved::kU16, offsetof(PlayerRating, rword)},
};
static_assert(std::size(kEntryMembers) == 11 && std::size(kExtraMembers) == 5 && std::size(kRatingMembers) == 6);

// The table is a template argument, so each table yields a function of its own with the plain
// signature that a schema type stores as a callback.
template <const auto& Members>
void declare_members(SchemaContext& ctx) {
    RecordLayout& l = *ctx.layout;
    RecordDatabase& db = *ctx.db;
    for (const SavedMember& m : Members) {
        switch (m.kind) {
        // The raw kind is declared as a single field of 8 bytes under the hash of its name, unlike
        // the text below, which is an array of eight uint8 elements.
        case Saved::kRaw8: l.add_field(db, record_name_hash(m.name), kRawLayout, 8, m.name); break;
        case Saved::kText8: RecordField::add_u8(l, db, m.name, 8); break;
        case Saved::kI32: RecordField::add_by_type_name_a(l, db, m.name, 1); break;
        case Saved::kU8: RecordField::add_u8(l, db, m.name, 1); break;
        case Saved::kBool: RecordField::add_bool(l, db, m.name, 1); break;
        case Saved::kFloat: RecordField::add_float(l, db, m.name, 1); break;
        case Saved::kU16: RecordField::add_u16(l, db, m.name, 1); break;
        }
    }
}

// Every member in native byte order at the position plus its offset.
template <const auto& Members>
void write_members(SchemaContext& ctx) {
    const auto* base = static_cast<const uint8_t*>(ctx.object);
    for (const SavedMember& m : Members) {
        const uint8_t* field = base + m.offset;
        switch (m.kind) {
        case Saved::kRaw8:
        case Saved::kText8: write_bytes_member(ctx, m.name, field, 8); break;
        // Integers and floats can share this case because the four bytes are copied as they stand,
        // without a look at their type.
        case Saved::kI32:
        case Saved::kFloat: write_bytes_member(ctx, m.name, field, 4); break;
        case Saved::kU8:
        case Saved::kBool: write_byte_member(ctx, m.name, *field); break;
        case Saved::kU16: write_bytes_member(ctx, m.name, field, 2); break;
        }
    }
}

// Missing members keep their fields (the caller set the start values).
template <const auto& Members>
void read_members(SchemaContext& ctx) {
    // Without a stored layout there is nothing to look members up in, and the whole record keeps
    // its start values.
    if (!ctx.layout) return;
    auto* base = static_cast<uint8_t*>(ctx.object);
    for (const SavedMember& m : Members) {
        uint8_t* field = base + m.offset;
        switch (m.kind) {
        case Saved::kRaw8:
            if (ctx.layout->find_field(m.name))
                RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, field, m.name, 8);
            break;
        case Saved::kText8: read_text_member(ctx, m.name, reinterpret_cast<char*>(field), 8, false); break;
        case Saved::kI32: {
            // The local starts as the field's present value, so a member that is not found writes
            // the same value back. Going through memcpy also avoids treating a byte address as an
            // int32 object. The float and uint16 cases follow the same pattern.
            int32_t v = 0;
            std::memcpy(&v, field, 4);
            RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &v, m.name);
            std::memcpy(field, &v, 4);
            break;
        }
        case Saved::kU8: read_u8_member(ctx, m.name, field, -1); break;
        case Saved::kBool: read_bool_member(ctx, m.name, field, -1); break;
        case Saved::kFloat: {
            float v = 0;
            std::memcpy(&v, field, 4);
            read_float_member(ctx, m.name, &v, nullptr);
            std::memcpy(field, &v, 4);
            break;
        }
        case Saved::kU16: {
            uint16_t v = 0;
            std::memcpy(&v, field, 2);
            read_u16_member(ctx, m.name, &v, v);
            std::memcpy(field, &v, 2);
            break;
        }
        }
    }
}

// The three callbacks must come from the same table, or the stored layout and the bytes written to
// it would no longer agree.
const SchemaRecordType kEntryType{DefinitionEntry::kLayout, declare_members<kEntryMembers>,
                                  write_members<kEntryMembers>, read_members<kEntryMembers>};
const SchemaRecordType kExtraType{DefinitionExtra::kLayout, declare_members<kExtraMembers>,
                                  write_members<kExtraMembers>, read_members<kExtraMembers>};
const SchemaRecordType kRatingType{PlayerRating::kLayout, declare_members<kRatingMembers>,
                                   write_members<kRatingMembers>, read_members<kRatingMembers>};

// ---- fixed-area maps of {int32 key, value} -------------------------------------------------------

template <typename Map, typename V>
V* find_value(Map& map, int32_t key) {
    // A slot index at or above the capacity means the key is absent, which gives null. Otherwise
    // the value starts 4 bytes into the slot, behind the key. The result points into the map's own
    // storage, so it must not be kept across changes to the map.
    const int32_t s = map.find(static_cast<uint32_t>(key));
    return s < map.capacity ? reinterpret_cast<V*>(map.slot(s) + 4) : nullptr;
}
template <typename Map, typename V>
bool store(Map& map, int32_t key, const V& value) {
    // The empty key marks unused slots, so it can never be stored as a real key.
    if (key == map.empty_key) return false;
    // Only a new key is refused on a full map. With count equal to limit, a key already present is
    // found below the capacity and has its value overwritten, while an unknown key returns false
    // before anything is inserted.
    if (map.find(static_cast<uint32_t>(key)) >= map.capacity && map.count >= map.limit) return false;
    bool found = false;
    const int32_t s = map.find_or_insert(static_cast<uint32_t>(key), &found);
    std::memcpy(map.slot(s) + 4, &value, sizeof(V));
    return true;
}

// How one map is saved: its value's record type, the map's limit and whether the keys are stored
// as signed words.
template <typename Map, typename V>
struct MapForm {
    const SchemaRecordType& type;
    int32_t limit;
    bool signed_keys;
    // Run on each value before it is read, so that members missing from the stored record hold
    // proper start values.
    void (*defaults)(V&);
};

// Declares three members whose names derive from the given one: a uint16 count, the keys and the
// nested values. Both arrays are declared at the map's full limit, however few pairs a particular
// map holds.
template <typename Map, typename V>
void declare_map(SchemaContext& ctx, const char* name, const MapForm<Map, V>& form) {
    const uint16_t n = static_cast<uint16_t>(form.limit);
    RecordField::add_u16(*ctx.layout, *ctx.db, counted_array_count_name(name).c_str(), 1);
    // The choice affects only the declared type of the keys; writing passes the same 32 bits for
    // both kinds.
    if (form.signed_keys)
        RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, counted_array_key_name(name).c_str(), n);
    else
        RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, counted_array_key_name(name).c_str(), n);
    SchemaBlob::declare_nested(ctx, counted_array_element_name(name).c_str(), form.type.root_name, form.type.declare,
                               n);
}

template <typename Map, typename V>
void write_map(SchemaContext& ctx, const char* name, const Map& map, const MapForm<Map, V>& form) {
    // Both arrays are sized by the rating map's limit for every kind of map, so no form may have a
    // limit above kPlayerRatingLimit.
    uint32_t keys[kPlayerRatingLimit];
    V values[kPlayerRatingLimit];
    int32_t n = 0;
    // Live slots are packed to the front in slot order, not in the order of insertion. With live
    // slots 2, 5 and 9, their pairs land at indexes 0, 1 and 2 and the count is 3. A key and its
    // value share an index, which is how reading pairs them again.
    for (int32_t i = 0; i < map.capacity && n < form.limit; ++i) {
        if (!map.is_live(i)) continue;
        std::memcpy(&keys[n], map.slot(i), 4);
        std::memcpy(&values[n], map.slot(i) + 4, sizeof(V));
        ++n;
    }
    const uint16_t count = static_cast<uint16_t>(n);
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &count,
                                 counted_array_count_name(name).c_str(), 1);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, keys,
                                 counted_array_key_name(name).c_str(), n);
    SchemaBlob::write_nested(ctx, counted_array_element_name(name).c_str(), form.type.root_name, form.type.write,
                             values, sizeof(V), n);
}

template <typename Map, typename V>
void read_map(SchemaContext& ctx, const char* name, Map& map, const MapForm<Map, V>& form) {
    // Clearing comes first, so each early return below leaves an empty map rather than the
    // previous contents.
    map.clear();
    if (!ctx.layout) return;
    const ComposedName count_name = counted_array_count_name(name);
    const ComposedName key_name = counted_array_key_name(name);
    const ComposedName element_name = counted_array_element_name(name);
    if (!ctx.layout->find_field(count_name.c_str())) return;
    uint16_t stored = 0;
    RecordField::read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &stored, count_name.c_str(), 0);
    const RecordField* key_field = ctx.layout->find_field(key_name.c_str());
    // Keys and values are useless without each other, so both members must be present before any
    // pair is read.
    if (!key_field || !ctx.layout->find_field(element_name.c_str())) return;
    // A count above the map's limit reads the limit's worth of pairs (more would not fit).
    const int32_t n = std::min<int32_t>({stored, form.limit, key_field->count});
    // For example, a stored count of 50 with a limit of 30 and 40 declared keys gives 30 pairs,
    // and a count of 0 ends here with the map empty.
    if (n <= 0) return;
    uint32_t keys[kPlayerRatingLimit];
    const bool native = ctx.native();
    // The width comes from the stored field, not from the key type in memory, so the step between
    // keys follows the data.
    const uint32_t width = record_field_width(*ctx.db, *key_field);
    for (int32_t k = 0; k < n; ++k) {
        bool ok = false;
        // With a base of 100, a field offset of 8 and a width of 4, key 2 lies at 100 + 8 + 2 * 4
        // = 116. The sum is made in 64 bits so that it cannot wrap at 32.
        const uint64_t at = static_cast<uint64_t>(ctx.base) + key_field->offset + static_cast<uint64_t>(k) * width;
        keys[k] = static_cast<uint32_t>(read_stored_element(*ctx.blob, at, width, native, &ok));
        // An unreadable key becomes the empty key, which store refuses. That drops just this pair
        // and leaves the indexes of the others matched to their values.
        if (!ok) keys[k] = static_cast<uint32_t>(map.empty_key);
    }
    V values[kPlayerRatingLimit];
    for (int32_t k = 0; k < n; ++k) form.defaults(values[k]);
    SchemaBlob::read_nested(ctx, element_name.c_str(), form.type.root_name, form.type.read, values, sizeof(V), n);
    // Pairs are stored in order, so if a key occurs twice the later value replaces the earlier
    // one. Pairs that store refuses are skipped without a report.
    for (int32_t k = 0; k < n; ++k) store(map, static_cast<int32_t>(keys[k]), values[k]);
}

// These free functions exist because a form holds a plain function pointer, which cannot point to
// a member function.
void entry_defaults(DefinitionEntry& e) { e.set_defaults(); }
void extra_defaults(DefinitionExtra& e) { e.set_defaults(); }
void rating_defaults(PlayerRating& r) { r.set_defaults(); }

// Each form ties a map type to its value's schema type and limit. Only the ratings declare their
// keys as signed words.
const MapForm<IntHashMap816, DefinitionEntry> kEntriesForm{kEntryType, kDefinitionEntryLimit, false, entry_defaults};
const MapForm<IntHashMap108, DefinitionExtra> kExtrasForm{kExtraType, kDefinitionExtraLimit, false, extra_defaults};
const MapForm<PlayerRatingMap, PlayerRating> kRatingsForm{kRatingType, kPlayerRatingLimit, true, rating_defaults};

// The cast is unchecked, so the callbacks that use it must only be run with a DefinitionSet as the
// context's object; block_of asks the same for a SideStatsBlock.
DefinitionSet& set_of(SchemaContext& ctx) { return *static_cast<DefinitionSet*>(ctx.object); }
SideStatsBlock& block_of(SchemaContext& ctx) { return *static_cast<SideStatsBlock*>(ctx.object); }

}  // namespace

// ---- values ----------------------------------------------------------------------------------------

DefinitionEntry& DefinitionEntry::set_defaults() {
    // The whole record is zeroed first, padding included, and then the few fields with other start
    // values are set. The order cannot be swapped, as the memset would wipe them.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    fd = 1.0f;
    mark = 64;
    span = 20.0f;
    level = static_cast<uint8_t>(DefinitionLevel::kNormal);
    return *this;
}

// A NaN on either side matches any number, so sameness does not carry over: 1 matches NaN and NaN
// matches 2, but 1 does not match 2. The result depends only on the fields named here; flag_a and
// flag_c are not among them.
bool DefinitionEntry::same_as(const DefinitionEntry& o) const {
    return number == o.number && number_b == o.number_b && mark == o.mark && level == o.level &&
           flag_b == o.flag_b && same_float(fc, o.fc) && same_float(fd, o.fd) && same_float(fa, o.fa) &&
           same_float(fb, o.fb) && same_label(label, o.label) && same_float(span, o.span);
}

RecordLayout* DefinitionEntry::declare_schema(RecordDatabase& db) { return SchemaBlob::declare_layout(kEntryType, db); }
void DefinitionEntry::write_schema(const DefinitionEntry& e, RecordDatabase& db, ByteBuffer& buffer, uint32_t position) {
    SchemaBlob::write_at(kEntryType, db, &e, buffer, position);
}
// Set the defaults on the entry before calling this, since members absent from the blob keep
// whatever the entry already holds.
void DefinitionEntry::read_schema(DefinitionEntry& e, RecordDatabase& db, const RecordBlob& blob, uint32_t position) {
    SchemaBlob::read_at(kEntryType, db, &e, blob, position);
}

// Zero is the start value of every field here, unlike the other two records.
DefinitionExtra& DefinitionExtra::set_defaults() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    return *this;
}

bool DefinitionExtra::same_as(const DefinitionExtra& o) const {
    return number == o.number && mark == o.mark && same_float(fa, o.fa) && same_float(fb, o.fb) &&
           same_float(fc, o.fc) && same_float(fd, o.fd) && same_label(label, o.label);
}

RecordLayout* DefinitionExtra::declare_schema(RecordDatabase& db) { return SchemaBlob::declare_layout(kExtraType, db); }
void DefinitionExtra::write_schema(const DefinitionExtra& e, RecordDatabase& db, ByteBuffer& buffer, uint32_t position) {
    SchemaBlob::write_at(kExtraType, db, &e, buffer, position);
}
void DefinitionExtra::read_schema(DefinitionExtra& e, RecordDatabase& db, const RecordBlob& blob, uint32_t position) {
    SchemaBlob::read_at(kExtraType, db, &e, blob, position);
}

PlayerRating& PlayerRating::set_defaults() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // The one start value that is not zero; a stored rating without this member therefore reads as
    // 100.
    ra = 100.0f;
    return *this;
}

RecordLayout* PlayerRating::declare_schema(RecordDatabase& db) { return SchemaBlob::declare_layout(kRatingType, db); }
void PlayerRating::write_schema(const PlayerRating& r, RecordDatabase& db, ByteBuffer& buffer, uint32_t position) {
    SchemaBlob::write_at(kRatingType, db, &r, buffer, position);
}
void PlayerRating::read_schema(PlayerRating& r, RecordDatabase& db, const RecordBlob& blob, uint32_t position) {
    SchemaBlob::read_at(kRatingType, db, &r, blob, position);
}

// ---- maps --------------------------------------------------------------------------------------------

namespace player_ratings {
void construct(PlayerRatingMap& map) {
    map.init(24);
    // Room for the full number of ratings is requested once, right after init; set later refuses
    // new ids when the map's limit is reached.
    map.reserve(kPlayerRatingLimit);
}
PlayerRating* find(PlayerRatingMap& map, int32_t id) { return find_value<PlayerRatingMap, PlayerRating>(map, id); }
// Returns false for the map's empty key or for a new id on a full map; an id already present is
// overwritten.
bool set(PlayerRatingMap& map, int32_t id, const PlayerRating& rating) { return store(map, id, rating); }
}  // namespace player_ratings

namespace definition_set {
// Null when the key is absent; otherwise the entry inside the set itself, so writing through the
// pointer changes the set.
DefinitionEntry* find_entry(DefinitionSet& set, int32_t key) {
    return find_value<IntHashMap816, DefinitionEntry>(set.values, key);
}
DefinitionExtra* find_extra(DefinitionSet& set, int32_t key) {
    return find_value<IntHashMap108, DefinitionExtra>(set.extras, key);
}
bool set_entry(DefinitionSet& set, int32_t key, const DefinitionEntry& value) { return store(set.values, key, value); }
bool set_extra(DefinitionSet& set, int32_t key, const DefinitionExtra& value) { return store(set.extras, key, value); }

// Walks the live slots of a and looks each key up in b, so keys that only b holds do not affect
// the result. If a holds key 1 and b holds keys 1 and 2 with equal values for key 1, the answer is
// true, but false with the arguments swapped. An empty a gives true for both parts.
Comparison compare(const DefinitionSet& a, const DefinitionSet& b) {
    // The find functions take a set that is not const; the pointers they return are only read
    // here.
    auto& other = const_cast<DefinitionSet&>(b);
    Comparison out{true, true};
    // The flag in the loop condition ends the walk at the first entry that is missing or
    // different.
    for (int32_t i = 0; i < a.values.capacity && out.entries; ++i) {
        if (!a.values.is_live(i)) continue;
        DefinitionEntry mine;
        std::memcpy(&mine, a.values.slot(i) + 4, sizeof mine);
        const DefinitionEntry* theirs = find_entry(other, static_cast<int32_t>(a.values.key_at(i)));
        out.entries = theirs && mine.same_as(*theirs);
    }
    // The extras have a flag of their own and are checked even when the entries already differ.
    for (int32_t i = 0; i < a.extras.capacity && out.extras; ++i) {
        if (!a.extras.is_live(i)) continue;
        DefinitionExtra mine;
        std::memcpy(&mine, a.extras.slot(i) + 4, sizeof mine);
        const DefinitionExtra* theirs = find_extra(other, static_cast<int32_t>(a.extras.key_at(i)));
        out.extras = theirs && mine.same_as(*theirs);
    }
    return out;
}
}  // namespace definition_set

namespace definition_set_schema {
void declare_entries(SchemaContext& ctx, const char* name) { declare_map(ctx, name, kEntriesForm); }
void write_entries(SchemaContext& ctx, const char* name) { write_map(ctx, name, set_of(ctx).values, kEntriesForm); }
// Replaces the contents of the set's map, since reading clears it before any stored pair goes in.
void read_entries(SchemaContext& ctx, const char* name) { read_map(ctx, name, set_of(ctx).values, kEntriesForm); }
void declare_extras(SchemaContext& ctx, const char* name) { declare_map(ctx, name, kExtrasForm); }
void write_extras(SchemaContext& ctx, const char* name) { write_map(ctx, name, set_of(ctx).extras, kExtrasForm); }
void read_extras(SchemaContext& ctx, const char* name) { read_map(ctx, name, set_of(ctx).extras, kExtrasForm); }
}  // namespace definition_set_schema

namespace side_stats_schema {
void declare_ratings(SchemaContext& ctx, const char* name) { declare_map(ctx, name, kRatingsForm); }
void write_ratings(SchemaContext& ctx, const char* name) {
    write_map(ctx, name, block_of(ctx).player_ratings, kRatingsForm);
}
// Works on the ratings inside the side's block, which are emptied first even if the stored data
// has no ratings.
void read_ratings(SchemaContext& ctx, const char* name) {
    read_map(ctx, name, block_of(ctx).player_ratings, kRatingsForm);
}
}  // namespace side_stats_schema
