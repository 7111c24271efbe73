// The saved form of the four innings of a match record: one array member of the record layout,
// each innings a nested record whose orders are counted arrays and whose line maps are saved as a
// count, twelve keys and twelve line values. Reading matches members by name, so a blob written
// with fewer or other members leaves the fields it lacks as they were.
#include <algorithm>
#include <cstdio>

#include "game/state/scorecards/innings.h"
#include "records/layouts/counted_arrays.h"
#include "records/layouts/schema_blob.h"

namespace {

// Turns the four innings of a match record into nested record members and back, in three matching
// passes: declare, write and read. The public array methods pass the element callbacks to
// SchemaBlob, and those callbacks nest again for the extras and the line values, each working on
// the struct in ctx.object. Batting and bowling maps share one route, steered by a LineKind. The
// passes agree only through member names and widths, so a member changed in one must change in the
// others. Most absent members keep their old value on reading, but the line maps and the closed
// flag are reset first.
constexpr const char* kInningsLayout = "Innings";
constexpr const char* kExtrasLayout = "InningsExtras";
constexpr const char* kBattingLayout = "BattingLine";
constexpr const char* kBowlingLayout = "BowlingLine";
constexpr const char* kKeySuffix = "_keys";

// These strings are part of the saved format, not just labels: after a rename, blobs saved under
// the former name read as if they lacked the member.
constexpr const char* kSide = "battingSide";
constexpr const char* kBattingOrder = "battingOrder";
constexpr const char* kBowlingOrder = "bowlingOrder";
constexpr const char* kBattingLines = "battingLines";
constexpr const char* kBowlingLines = "bowlingLines";
constexpr const char* kExtras = "extras";
constexpr const char* kClosed = "closed";

// Member names shared by the line layouts and the extras.
constexpr const char* kPlayer = "player";
constexpr const char* kRuns = "runs";
constexpr const char* kBalls = "ballsFaced";
constexpr const char* kMark = "scoreMark";
constexpr const char* kWides = "wides";
constexpr const char* kNoBalls = "noBalls";

// Appends the suffix to a map's base name, so battingLines gives battingLines_keys. snprintf cuts
// a name that does not fit and still terminates it. The result is a value, so a c_str() pointer
// taken from the temporary is good only within the same full expression.
ComposedName key_name(const NameArg& base) {
    ComposedName n{};
    std::snprintf(n.text, sizeof n.text, "%s%s", base.c_str(), kKeySuffix);
    return n;
}

// Null means that the layout has no such member; the readers take that as the sign to leave their
// target alone.
const RecordField* field_of(const SchemaContext& ctx, const char* name) { return ctx.layout->find_field(name); }

// ---- small member helpers ----

void write_u8(SchemaContext& ctx, const char* name, uint8_t v) {
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &v, name, 1);
}
void write_u16(SchemaContext& ctx, const char* name, uint16_t v) {
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &v, name, 1);
}
void write_i32(SchemaContext& ctx, const char* name, int32_t v) {
    // The cast keeps the bit pattern: -1 is written as 0xFFFFFFFF and becomes -1 again when read
    // as signed.
    const uint32_t u = static_cast<uint32_t>(v);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &u, name, 1);
}
// n bytes of a member at their stored width; a missing member leaves them.
void read_u8s(SchemaContext& ctx, const char* name, uint8_t* out, int32_t n) {
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, out, name, n);
}
// Goes through a 32-bit value because the stored width may differ from 16 bits. Only the low 16
// bits survive, so a stored 70000 arrives as 4464. The target changes only if the member exists
// and the element reader reports success.
void read_u16(SchemaContext& ctx, const char* name, uint16_t* out) {
    const RecordField* f = field_of(ctx, name);
    if (!f) return;
    int32_t v = *out;
    if (read_int_elements_by_width(record_field_width(*ctx.db, *f), *f, *ctx.blob, ctx.base, &v, 1, ctx.native()))
        *out = static_cast<uint16_t>(v);
}
void read_i32(SchemaContext& ctx, const char* name, int32_t* out) {
    const RecordField* f = field_of(ctx, name);
    if (f) read_int_elements_by_width(record_field_width(*ctx.db, *f), *f, *ctx.blob, ctx.base, out, 1, ctx.native());
}

// ---- extras ----

void declare_extras(SchemaContext& ctx) {
    for (const char* n : {"byes", "legByes", kWides, kNoBalls}) RecordField::add_u16(*ctx.layout, *ctx.db, n, 1);
}
void write_extras(SchemaContext& ctx) {
    const auto* x = static_cast<const InningsExtras*>(ctx.object);
    write_u16(ctx, "byes", x->byes);
    write_u16(ctx, "legByes", x->leg_byes);
    write_u16(ctx, kWides, x->wides);
    write_u16(ctx, kNoBalls, x->no_balls);
}
void read_extras(SchemaContext& ctx) {
    auto* x = static_cast<InningsExtras*>(ctx.object);
    read_u16(ctx, "byes", &x->byes);
    read_u16(ctx, "legByes", &x->leg_byes);
    read_u16(ctx, kWides, &x->wides);
    read_u16(ctx, kNoBalls, &x->no_balls);
}

// ---- line values ----

void declare_batting_value(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kPlayer, 1);
    for (const char* n : {kRuns, kBalls, kMark}) RecordField::add_u16(*ctx.layout, *ctx.db, n, 1);
    for (const char* n : {"dismissal", "bowler", "fielder"}) RecordField::add_u8(*ctx.layout, *ctx.db, n, 1);
    // The carried bytes complete the 16 bytes that the shared line buffers depend on: 4 for the
    // player, 6 for the three 16-bit members, 3 for the single bytes and these 3.
    RecordField::add_u8(*ctx.layout, *ctx.db, "carried", 3);
}
void write_batting_value(SchemaContext& ctx) {
    const auto* l = static_cast<const BattingLine*>(ctx.object);
    write_i32(ctx, kPlayer, l->player_id);
    write_u16(ctx, kRuns, l->runs);
    write_u16(ctx, kBalls, l->balls_faced);
    write_u16(ctx, kMark, l->score_mark);
    write_u8(ctx, "dismissal", l->dismissal_kind);
    write_u8(ctx, "bowler", l->bowler_index);
    write_u8(ctx, "fielder", l->fielder_index);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, l->carried, "carried", 3);
}
// A member the blob lacks keeps what the target held, which is zero here because read_lines passes
// a zero-filled array.
void read_batting_value(SchemaContext& ctx) {
    auto* l = static_cast<BattingLine*>(ctx.object);
    read_i32(ctx, kPlayer, &l->player_id);
    read_u16(ctx, kRuns, &l->runs);
    read_u16(ctx, kBalls, &l->balls_faced);
    read_u16(ctx, kMark, &l->score_mark);
    read_u8s(ctx, "dismissal", &l->dismissal_kind, 1);
    read_u8s(ctx, "bowler", &l->bowler_index, 1);
    read_u8s(ctx, "fielder", &l->fielder_index, 1);
    read_u8s(ctx, "carried", l->carried, 3);
}

// Deliveries and runs conceded share the names of balls faced and runs; wides and no-balls share
// those of the extras.
void declare_bowling_value(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kPlayer, 1);
    for (const char* n : {kBalls, kRuns}) RecordField::add_u16(*ctx.layout, *ctx.db, n, 1);
    // Wides and no-balls take one byte per bowler, while the extras keep members of the same names
    // in 16 bits. The names do not clash, as each belongs to its own layout.
    for (const char* n : {"wickets", kWides, kNoBalls}) RecordField::add_u8(*ctx.layout, *ctx.db, n, 1);
    // Five carried bytes against three for batting, since 4 + 4 + 3 + 5 also makes 16.
    RecordField::add_u8(*ctx.layout, *ctx.db, "carried", 5);
}
void write_bowling_value(SchemaContext& ctx) {
    const auto* l = static_cast<const BowlingLine*>(ctx.object);
    write_i32(ctx, kPlayer, l->player_id);
    write_u16(ctx, kBalls, l->deliveries);
    write_u16(ctx, kRuns, l->runs_conceded);
    write_u8(ctx, "wickets", l->wickets);
    write_u8(ctx, kWides, l->wides);
    write_u8(ctx, kNoBalls, l->no_balls);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, l->carried, "carried", 5);
}
// The target is an element of the BattingLine array in read_lines, seen here as a BowlingLine.
// That works only while both types have the same size.
void read_bowling_value(SchemaContext& ctx) {
    auto* l = static_cast<BowlingLine*>(ctx.object);
    read_i32(ctx, kPlayer, &l->player_id);
    read_u16(ctx, kBalls, &l->deliveries);
    read_u16(ctx, kRuns, &l->runs_conceded);
    read_u8s(ctx, "wickets", &l->wickets, 1);
    read_u8s(ctx, kWides, &l->wides, 1);
    read_u8s(ctx, kNoBalls, &l->no_balls, 1);
    read_u8s(ctx, "carried", l->carried, 5);
}

// ---- line maps: a count, twelve keys and twelve values ----

struct LineKind {
    const char* layout;
    void (*declare)(SchemaContext&);
    void (*write)(SchemaContext&);
    void (*read)(SchemaContext&);
};
// The two kinds differ only in layout name and callbacks, so the map functions below serve both.
// The callbacks of one kind must go with the map of that kind, because the entries are handled as
// raw bytes and nothing checks their type.
constexpr LineKind kBatting{kBattingLayout, declare_batting_value, write_batting_value, read_batting_value};
constexpr LineKind kBowling{kBowlingLayout, declare_bowling_value, write_bowling_value, read_bowling_value};

// Keys and values are parallel arrays: key k belongs to value k, and the count says how many pairs
// are in use. Room for all twelve is declared whatever the map holds.
void declare_lines(SchemaContext& ctx, const char* base, const LineKind& kind) {
    RecordField::add_u16(*ctx.layout, *ctx.db, counted_array_count_name(base).c_str(), 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, key_name(base).c_str(), kLineLimit);
    SchemaBlob::declare_nested(ctx, counted_array_element_name(base).c_str(), kind.layout, kind.declare, kLineLimit);
}

// Packs the live entries to the front of two local arrays before anything is written, because the
// slots of the map may have gaps while the saved arrays may not.
void write_lines(SchemaContext& ctx, const InningsLineMap& map, const char* base, const LineKind& kind) {
    int32_t keys[kLineLimit] = {};
    // Line values are 16 bytes in both maps.
    BattingLine values[kLineLimit] = {};
    int32_t n = 0;
    // Entries come out in slot order, not key order. Reading inserts them again by key, so the
    // order carries no meaning. The second test keeps the local arrays from overflowing.
    for (int32_t s = 0; s < map.capacity() && n < kLineLimit; ++s) {
        if (!map.is_live(s)) continue;
        // Bowling entries are read through the batting entry type as well, which needs the key and
        // the value to sit at the same offsets in both.
        const auto* e = reinterpret_cast<const BattingLineEntry*>(map.slot(s));
        keys[n] = e->key;
        std::memcpy(&values[n], &e->value, sizeof(BattingLine));
        ++n;
    }
    write_u16(ctx, counted_array_count_name(base).c_str(), static_cast<uint16_t>(n));
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, reinterpret_cast<const uint32_t*>(keys),
                                 key_name(base).c_str(), n);
    SchemaBlob::write_nested(ctx, counted_array_element_name(base).c_str(), kind.layout, kind.write, values,
                             sizeof(BattingLine), n);
}

// The map is emptied first; at most 12 stored keys are read, and keys outside 0 to 11 (no
// team-sheet index) are skipped, so that a damaged save never fills the map past its limit.
void read_lines(SchemaContext& ctx, InningsLineMap& map, const char* base, const LineKind& kind) {
    // No capacity is taken to mean a map not yet set up, so it gets its entry size and room for
    // twelve. Otherwise the old entries go, and an innings without saved lines ends up with an
    // empty map.
    if (map.capacity() == 0) {
        map.init(-1, 0, sizeof(BattingLineEntry));
        map.reserve(kLineLimit);
    } else {
        map.clear();
    }
    const RecordField* count = field_of(ctx, counted_array_count_name(base).c_str());
    if (!count) return;
    uint16_t n = 0;
    read_u16(ctx, counted_array_count_name(base).c_str(), &n);
    const RecordField* key_field = field_of(ctx, key_name(base).c_str());
    // Keys without values, or values without keys, cannot be paired, so the map stays empty unless
    // both members exist.
    if (!key_field || !field_of(ctx, counted_array_element_name(base).c_str())) return;
    const int32_t wanted = std::min<int32_t>(n, kLineLimit);
    int32_t keys[kLineLimit];
    // A key the blob does not supply stays -1 and is dropped by the range check below, instead of
    // passing for sheet index 0.
    std::fill(keys, keys + kLineLimit, -1);
    read_int_elements_by_width(record_field_width(*ctx.db, *key_field), *key_field, *ctx.blob, ctx.base, keys, wanted,
                               ctx.native());
    BattingLine values[kLineLimit] = {};
    SchemaBlob::read_nested(ctx, counted_array_element_name(base).c_str(), kind.layout, kind.read, values,
                            sizeof(BattingLine), wanted);
    for (int32_t k = 0; k < wanted; ++k) {
        int32_t key = keys[k];
        if (key < 0 || key >= kLineLimit) continue;
        bool found = false;
        // Whether the key was already there is not looked at: if a save holds key 3 twice, the
        // second line overwrites the first.
        const int32_t s = map.find_or_insert(&key, &found);
        if (s < 0) continue;
        auto* e = reinterpret_cast<BattingLineEntry*>(map.slot(s));
        e->key = key;
        std::memcpy(&e->value, &values[k], sizeof(BattingLine));
    }
}

// ---- counted orders ----

void write_counted_i32(SchemaContext& ctx, int32_t n, const int32_t* values, const char* base) {
    // The count written is the full number of positions, not the number filled, so every position
    // is saved as it stands.
    CountedArray::write_count(ctx, base, static_cast<uint16_t>(n));
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, reinterpret_cast<const uint32_t*>(values),
                                 counted_array_element_name(base).c_str(), n);
}
// Reads the smaller of the stored count and the room in the array: a stored 200 for twelve
// positions reads 12, and a stored 5 reads five and leaves the other seven as they were.
void read_counted_i32(SchemaContext& ctx, uint16_t stored, int32_t n, int32_t* out, const char* base) {
    const RecordField* f = field_of(ctx, counted_array_element_name(base).c_str());
    if (!f) return;
    read_int_elements_by_width(record_field_width(*ctx.db, *f), *f, *ctx.blob, ctx.base, out,
                               std::min<int32_t>(stored, n), ctx.native());
}

// ---- one innings ----

void declare_element(SchemaContext& ctx) {
    RecordField::add_u8(*ctx.layout, *ctx.db, kSide, 1);
    CountedArray::declare(ctx, kBattingOrder, builtin_index(BuiltinLayout::Int32), Innings::kBattingPositions);
    CountedArray::declare(ctx, kBowlingOrder, builtin_index(BuiltinLayout::Int32), Innings::kBowlingPositions);
    declare_lines(ctx, kBattingLines, kBatting);
    declare_lines(ctx, kBowlingLines, kBowling);
    SchemaBlob::declare_nested(ctx, kExtras, kExtrasLayout, declare_extras);
    RecordField::add_bool(*ctx.layout, *ctx.db, kClosed, 1);
}

// Every member named here must have been declared by declare_element, at the same width.
void write_element(SchemaContext& ctx) {
    const auto* in = static_cast<const Innings*>(ctx.object);
    write_u8(ctx, kSide, in->batting_side);
    write_counted_i32(ctx, Innings::kBattingPositions, in->batting_order, kBattingOrder);
    write_counted_i32(ctx, Innings::kBowlingPositions, in->bowling_order, kBowlingOrder);
    write_lines(ctx, in->batting_lines, kBattingLines, kBatting);
    write_lines(ctx, in->bowling_lines, kBowlingLines, kBowling);
    SchemaBlob::write_nested(ctx, kExtras, kExtrasLayout, write_extras, const_cast<InningsExtras*>(&in->extras),
                             sizeof(InningsExtras), 1);
    write_u8(ctx, kClosed, in->closed);
}

void read_element(SchemaContext& ctx) {
    // Field lookup goes through the layout, so without one nothing is read, and the maps and the
    // closed flag are not reset either.
    if (!ctx.layout) return;
    auto* in = static_cast<Innings*>(ctx.object);
    read_u8s(ctx, kSide, &in->batting_side, 1);
    read_counted_i32(ctx, CountedArray::read_count(ctx, kBattingOrder), Innings::kBattingPositions, in->batting_order,
                     kBattingOrder);
    read_counted_i32(ctx, CountedArray::read_count(ctx, kBowlingOrder), Innings::kBowlingPositions, in->bowling_order,
                     kBowlingOrder);
    read_lines(ctx, in->batting_lines, kBattingLines, kBatting);
    read_lines(ctx, in->bowling_lines, kBowlingLines, kBowling);
    SchemaBlob::read_nested(ctx, kExtras, kExtrasLayout, read_extras, &in->extras, sizeof(InningsExtras), 1);
    // Cleared first so that a blob without this member loads as an open innings, whatever the
    // object held before.
    in->closed = 0;
    read_u8s(ctx, kClosed, &in->closed, 1);
    // A stored byte other than 0 becomes 1, for example 7, so the flag holds just 0 or 1 after
    // loading.
    in->closed = in->closed ? 1 : 0;
}

}  // namespace

void Innings::declare_schema_array(SchemaContext& ctx, const NameArg& base_name) {
    RecordField::add_u16(*ctx.layout, *ctx.db, counted_array_count_name(base_name).c_str(), 1);
    SchemaBlob::declare_nested(ctx, counted_array_element_name(base_name).c_str(), kInningsLayout, declare_element, 4);
}

// The array must hold four innings, as four are always written. The const_cast only suits the
// parameter type of write_nested; write_element takes the innings as const again.
void Innings::write_schema_array(SchemaContext& ctx, const Innings* innings, const NameArg& base_name) {
    CountedArray::write_count(ctx, base_name, 4);
    SchemaBlob::write_nested(ctx, counted_array_element_name(base_name).c_str(), kInningsLayout, write_element,
                             const_cast<Innings*>(innings), sizeof(Innings), 4);
}

// The caller supplies the stored count, which is capped at four. A stored count of 2 leaves the
// third and fourth innings untouched.
void Innings::read_schema_array(SchemaContext& ctx, uint16_t stored_count, Innings* innings,
                                const NameArg& base_name) {
    SchemaBlob::read_nested(ctx, counted_array_element_name(base_name).c_str(), kInningsLayout, read_element, innings,
                            sizeof(Innings), std::min<int32_t>(stored_count, 4));
}
