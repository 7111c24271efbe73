#include "game/bindings/definition_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/records/schema_members.h"

namespace {

// Floats differ only when both are ordered and unequal.
bool same_float(float a, float b) { return std::isnan(a) || std::isnan(b) || a == b; }
bool same_label(const char* a, const char* b) { return a == b || std::strncmp(a, b, 8) == 0; }

// ---- value layouts -----------------------------------------------------------------------------

void add_raw(SchemaContext& ctx, const char* name, uint16_t bytes) {
    ctx.layout->add_field(*ctx.db, record_name_hash(name), kRawLayout, bytes, name);
}
void read_raw(SchemaContext& ctx, const char* name, void* out, int32_t n) {
    if (ctx.layout->find_field(name))
        RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, static_cast<uint8_t*>(out), name, n);
}

void declare_entry(SchemaContext& ctx) {
    RecordLayout& l = *ctx.layout;
    RecordDatabase& db = *ctx.db;
    add_raw(ctx, "pair_a", 8);
    add_raw(ctx, "pair_b", 8);
    RecordField::add_u8(l, db, "label", 8);
    RecordField::add_by_type_name_a(l, db, "number", 1);
    RecordField::add_by_type_name_a(l, db, "number_b", 1);
    RecordField::add_u8(l, db, "mark", 1);
    RecordField::add_u8(l, db, "level", 1);
    RecordField::add_bool(l, db, "flag_a", 1);
    RecordField::add_bool(l, db, "flag_c", 1);
    RecordField::add_bool(l, db, "flag_b", 1);
    RecordField::add_float(l, db, "span", 1);
}
void write_entry(SchemaContext& ctx) {
    const auto& e = *static_cast<const DefinitionEntry*>(ctx.object);
    write_bytes_member(ctx, "pair_a", &e.fa, 8);
    write_bytes_member(ctx, "pair_b", &e.fc, 8);
    write_bytes_member(ctx, "label", e.label, 8);
    write_u32_member(ctx, "number", static_cast<uint32_t>(e.number));
    write_u32_member(ctx, "number_b", static_cast<uint32_t>(e.number_b));
    write_byte_member(ctx, "mark", e.mark);
    write_byte_member(ctx, "level", e.level);
    write_byte_member(ctx, "flag_a", e.flag_a);
    write_byte_member(ctx, "flag_c", e.flag_c);
    write_byte_member(ctx, "flag_b", e.flag_b);
    write_bytes_member(ctx, "span", &e.span, 4);
}
void read_entry(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto& e = *static_cast<DefinitionEntry*>(ctx.object);
    float pair[2] = {e.fa, e.fb};
    read_raw(ctx, "pair_a", pair, 8);
    e.fa = pair[0], e.fb = pair[1];
    pair[0] = e.fc, pair[1] = e.fd;
    read_raw(ctx, "pair_b", pair, 8);
    e.fc = pair[0], e.fd = pair[1];
    // Eight characters fill the field; a longer stored text keeps seven and a terminator.
    read_text_member(ctx, "label", e.label, 8, false);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e.number, "number");
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e.number_b, "number_b");
    read_u8_member(ctx, "mark", &e.mark, -1);
    read_u8_member(ctx, "level", &e.level, -1);
    read_bool_member(ctx, "flag_a", &e.flag_a, -1);
    read_bool_member(ctx, "flag_c", &e.flag_c, -1);
    read_bool_member(ctx, "flag_b", &e.flag_b, -1);
    read_float_member(ctx, "span", &e.span, nullptr);
}

void declare_extra(SchemaContext& ctx) {
    add_raw(ctx, "pair_a", 8);
    add_raw(ctx, "pair_b", 8);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "number", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "label", 8);
    RecordField::add_u8(*ctx.layout, *ctx.db, "mark", 1);
}
void write_extra(SchemaContext& ctx) {
    const auto& e = *static_cast<const DefinitionExtra*>(ctx.object);
    write_bytes_member(ctx, "pair_a", &e.fa, 8);
    write_bytes_member(ctx, "pair_b", &e.fc, 8);
    write_u32_member(ctx, "number", static_cast<uint32_t>(e.number));
    write_bytes_member(ctx, "label", e.label, 8);
    write_byte_member(ctx, "mark", e.mark);
}
void read_extra(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto& e = *static_cast<DefinitionExtra*>(ctx.object);
    float pair[2] = {e.fa, e.fb};
    read_raw(ctx, "pair_a", pair, 8);
    e.fa = pair[0], e.fb = pair[1];
    pair[0] = e.fc, pair[1] = e.fd;
    read_raw(ctx, "pair_b", pair, 8);
    e.fc = pair[0], e.fd = pair[1];
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e.number, "number");
    read_text_member(ctx, "label", e.label, 8, false);
    read_u8_member(ctx, "mark", &e.mark, -1);
}

void declare_rating(SchemaContext& ctx) {
    for (const char* n : {"ra", "rb", "rc", "rd"}) RecordField::add_float(*ctx.layout, *ctx.db, n, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "rbyte", 1);
    RecordField::add_u16(*ctx.layout, *ctx.db, "rword", 1);
}
void write_rating(SchemaContext& ctx) {
    const auto& r = *static_cast<const PlayerRating*>(ctx.object);
    write_bytes_member(ctx, "ra", &r.ra, 4);
    write_bytes_member(ctx, "rb", &r.rb, 4);
    write_bytes_member(ctx, "rc", &r.rc, 4);
    write_bytes_member(ctx, "rd", &r.rd, 4);
    write_byte_member(ctx, "rbyte", r.rbyte);
    write_u16_member(ctx, "rword", r.rword);
}
void read_rating(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto& r = *static_cast<PlayerRating*>(ctx.object);
    read_float_member(ctx, "ra", &r.ra, nullptr);
    read_float_member(ctx, "rb", &r.rb, nullptr);
    read_float_member(ctx, "rc", &r.rc, nullptr);
    read_float_member(ctx, "rd", &r.rd, nullptr);
    read_u8_member(ctx, "rbyte", &r.rbyte, -1);
    read_u16_member(ctx, "rword", &r.rword, r.rword);
}

const SchemaRecordType kEntryType{DefinitionEntry::kLayout, declare_entry, write_entry, read_entry};
const SchemaRecordType kExtraType{DefinitionExtra::kLayout, declare_extra, write_extra, read_extra};
const SchemaRecordType kRatingType{PlayerRating::kLayout, declare_rating, write_rating, read_rating};

// ---- fixed-area maps of {int32 key, value} -------------------------------------------------------

template <typename Map, typename V>
V* find_value(Map& map, int32_t key) {
    const int32_t s = map.find(static_cast<uint32_t>(key));
    return s < map.capacity ? reinterpret_cast<V*>(map.slot(s) + 4) : nullptr;
}
template <typename Map, typename V>
bool store(Map& map, int32_t key, const V& value) {
    if (key == map.empty_key) return false;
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
    void (*defaults)(V&);
};

template <typename Map, typename V>
void declare_map(SchemaContext& ctx, const char* name, const MapForm<Map, V>& form) {
    const uint16_t n = static_cast<uint16_t>(form.limit);
    RecordField::add_u16(*ctx.layout, *ctx.db, counted_array_count_name(name).c_str(), 1);
    if (form.signed_keys)
        RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, counted_array_key_name(name).c_str(), n);
    else
        RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, counted_array_key_name(name).c_str(), n);
    SchemaBlob::declare_nested(ctx, counted_array_element_name(name).c_str(), form.type.root_name, form.type.declare,
                               n);
}

template <typename Map, typename V>
void write_map(SchemaContext& ctx, const char* name, const Map& map, const MapForm<Map, V>& form) {
    uint32_t keys[kPlayerRatingLimit];
    V values[kPlayerRatingLimit];
    int32_t n = 0;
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
    map.clear();
    if (!ctx.layout) return;
    const ComposedName count_name = counted_array_count_name(name);
    const ComposedName key_name = counted_array_key_name(name);
    const ComposedName element_name = counted_array_element_name(name);
    if (!ctx.layout->find_field(count_name.c_str())) return;
    uint16_t stored = 0;
    RecordField::read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &stored, count_name.c_str(), 0);
    const RecordField* key_field = ctx.layout->find_field(key_name.c_str());
    if (!key_field || !ctx.layout->find_field(element_name.c_str())) return;
    // A count above the map's limit reads the limit's worth of pairs (more would not fit).
    const int32_t n = std::min<int32_t>({stored, form.limit, key_field->count});
    if (n <= 0) return;
    uint32_t keys[kPlayerRatingLimit];
    const bool native = ctx.native();
    const uint32_t width = record_field_width(*ctx.db, *key_field);
    for (int32_t k = 0; k < n; ++k) {
        bool ok = false;
        const uint64_t at = static_cast<uint64_t>(ctx.base) + key_field->offset + static_cast<uint64_t>(k) * width;
        keys[k] = static_cast<uint32_t>(read_stored_element(*ctx.blob, at, width, native, &ok));
        if (!ok) keys[k] = static_cast<uint32_t>(map.empty_key);
    }
    V values[kPlayerRatingLimit];
    for (int32_t k = 0; k < n; ++k) form.defaults(values[k]);
    SchemaBlob::read_nested(ctx, element_name.c_str(), form.type.root_name, form.type.read, values, sizeof(V), n);
    for (int32_t k = 0; k < n; ++k) store(map, static_cast<int32_t>(keys[k]), values[k]);
}

void entry_defaults(DefinitionEntry& e) { e.set_defaults(); }
void extra_defaults(DefinitionExtra& e) { e.set_defaults(); }
void rating_defaults(PlayerRating& r) { r.set_defaults(); }

const MapForm<IntHashMap816, DefinitionEntry> kEntriesForm{kEntryType, kDefinitionEntryLimit, false, entry_defaults};
const MapForm<IntHashMap108, DefinitionExtra> kExtrasForm{kExtraType, kDefinitionExtraLimit, false, extra_defaults};
const MapForm<PlayerRatingMap, PlayerRating> kRatingsForm{kRatingType, kPlayerRatingLimit, true, rating_defaults};

DefinitionSet& set_of(SchemaContext& ctx) { return *static_cast<DefinitionSet*>(ctx.object); }
SideStatsBlock& block_of(SchemaContext& ctx) { return *static_cast<SideStatsBlock*>(ctx.object); }

}  // namespace

// ---- values ----------------------------------------------------------------------------------------

DefinitionEntry& DefinitionEntry::set_defaults() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    fd = 1.0f;
    mark = 64;
    span = 20.0f;
    level = static_cast<uint8_t>(DefinitionLevel::kNormal);
    return *this;
}

bool DefinitionEntry::same_as(const DefinitionEntry& o) const {
    return number == o.number && number_b == o.number_b && mark == o.mark && level == o.level &&
           flag_b == o.flag_b && same_float(fc, o.fc) && same_float(fd, o.fd) && same_float(fa, o.fa) &&
           same_float(fb, o.fb) && same_label(label, o.label) && same_float(span, o.span);
}

RecordLayout* DefinitionEntry::declare_schema(RecordDatabase& db) { return SchemaBlob::declare_layout(kEntryType, db); }
void DefinitionEntry::write_schema(const DefinitionEntry& e, RecordDatabase& db, ByteBuffer& buffer, uint32_t position) {
    SchemaBlob::write_at(kEntryType, db, &e, buffer, position);
}
void DefinitionEntry::read_schema(DefinitionEntry& e, RecordDatabase& db, const RecordBlob& blob, uint32_t position) {
    SchemaBlob::read_at(kEntryType, db, &e, blob, position);
}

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
    map.reserve(kPlayerRatingLimit);
}
PlayerRating* find(PlayerRatingMap& map, int32_t id) { return find_value<PlayerRatingMap, PlayerRating>(map, id); }
bool set(PlayerRatingMap& map, int32_t id, const PlayerRating& rating) { return store(map, id, rating); }
}  // namespace player_ratings

namespace definition_set {
DefinitionEntry* find_entry(DefinitionSet& set, int32_t key) {
    return find_value<IntHashMap816, DefinitionEntry>(set.values, key);
}
DefinitionExtra* find_extra(DefinitionSet& set, int32_t key) {
    return find_value<IntHashMap108, DefinitionExtra>(set.extras, key);
}
bool set_entry(DefinitionSet& set, int32_t key, const DefinitionEntry& value) { return store(set.values, key, value); }
bool set_extra(DefinitionSet& set, int32_t key, const DefinitionExtra& value) { return store(set.extras, key, value); }

Comparison compare(const DefinitionSet& a, const DefinitionSet& b) {
    auto& other = const_cast<DefinitionSet&>(b);
    Comparison out{true, true};
    for (int32_t i = 0; i < a.values.capacity && out.entries; ++i) {
        if (!a.values.is_live(i)) continue;
        DefinitionEntry mine;
        std::memcpy(&mine, a.values.slot(i) + 4, sizeof mine);
        const DefinitionEntry* theirs = find_entry(other, static_cast<int32_t>(a.values.key_at(i)));
        out.entries = theirs && mine.same_as(*theirs);
    }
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
void read_ratings(SchemaContext& ctx, const char* name) {
    read_map(ctx, name, block_of(ctx).player_ratings, kRatingsForm);
}
}  // namespace side_stats_schema
