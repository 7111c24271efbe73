// The saved form of an innings statistics block: its forty members, the players as a keyed map of
// player records with their tallies, the counted lists of balls, events, counters, ids and pairs,
// and the two line-up blocks. Members are read back by name from the stored layouts, widths
// converted and byte order swapped; a missing member keeps its field unless said otherwise, and
// stored counts above a list's capacity read that many.
#include "game/bindings/innings_stats_schema.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "records/layouts/counted_arrays.h"

namespace {

// These strings are the names used in the stored layouts. Renaming one means that data saved under
// the old name is no longer found.
constexpr const char* kBlockLayout = "InningsStats";
constexpr const char* kPlayerLayout = "PlayerInningsStats";
constexpr const char* kTallyLayout = "KeyedTally";
constexpr const char* kBallLayout = "BallRecord";
constexpr const char* kEventLayout = "InningsEvent";
constexpr const char* kPairLayout = "PairRecord";
constexpr const char* kLineupLayout = "LineupBlock";
constexpr const char* kLineupIds = "ids";
constexpr const char* kTallies = "tallies";
// Entry k names counters[k], the index that add_to_tally takes as its kind, so the order here has
// to follow the counters.
constexpr const char* kTallyNames[kTallyKinds] = {"stat_01", "stat_02", "stat_05", "stat_06", "stat_07", "w_count"};

// ---- scalar members ----

enum class Scalar : uint8_t { kU8, kBool, kBoolOrFalse, kU16, kU32, kI32 };

// Adds one single-value member to the layout being built. Both bool kinds are declared alike,
// since they differ only in how read_scalar treats a missing member.
void declare_scalar(SchemaContext& ctx, const char* name, Scalar kind) {
    RecordLayout& l = *ctx.layout;
    const RecordDatabase& db = *ctx.db;
    switch (kind) {
    case Scalar::kU8: RecordField::add_u8(l, db, name, 1); break;
    case Scalar::kBool:
    case Scalar::kBoolOrFalse: RecordField::add_bool(l, db, name, 1); break;
    case Scalar::kU16: RecordField::add_u16(l, db, name, 1); break;
    case Scalar::kU32: RecordField::add_by_type_name_b(l, db, name, 1); break;
    case Scalar::kI32: RecordField::add_by_type_name_a(l, db, name, 1); break;
    }
}
// Gives the size of the field in memory, from which write_scalar picks its element type. The byte
// and both bool kinds share the default, so a field described as a bool has to be one byte wide.
uint32_t scalar_bytes(Scalar kind) {
    switch (kind) {
    case Scalar::kU16: return 2;
    case Scalar::kU32:
    case Scalar::kI32: return 4;
    default: return 1;
    }
}
// Signed and unsigned 32-bit fields share the last case, because the same bits are written for
// both. The field must point at storage of the size that its kind implies.
void write_scalar(SchemaContext& ctx, const char* name, Scalar kind, const void* field) {
    const RecordLayout& l = *ctx.layout;
    const RecordDatabase& db = *ctx.db;
    switch (scalar_bytes(kind)) {
    case 1: RecordField::write_bytes(l, db, *ctx.buffer, ctx.base, static_cast<const uint8_t*>(field), name, 1); break;
    case 2: RecordField::write_u16_array(l, db, *ctx.buffer, ctx.base, static_cast<const uint16_t*>(field), name, 1); break;
    default: RecordField::write_u32_array(l, db, *ctx.buffer, ctx.base, static_cast<const uint32_t*>(field), name, 1);
    }
}
// Finds the member by name in the layout of the data being read. A missing member leaves the field
// untouched, so a default has to be in place before the call; the exception is kBoolOrFalse, which
// is cleared to 0.
void read_scalar(const SchemaContext& ctx, const char* name, Scalar kind, void* field) {
    const RecordField* f = ctx.layout->find_field(name);
    if (!f) {
        if (kind == Scalar::kBoolOrFalse) *static_cast<uint8_t*>(field) = 0;
        return;
    }
    // The width comes from the stored member, not from the kind, so a value saved narrower or
    // wider than the field is today can still be converted.
    const uint32_t width = record_field_width(*ctx.db, *f);
    const bool native = ctx.native();
    const RecordBlob& blob = *ctx.blob;
    switch (kind) {
    case Scalar::kU8:
    case Scalar::kBool:
    case Scalar::kBoolOrFalse: read_byte_elements_by_width(width, *f, blob, ctx.base, static_cast<uint8_t*>(field), 1, native); break;
    case Scalar::kU16: read_i16_elements_by_width(width, *f, blob, ctx.base, static_cast<int16_t*>(field), 1, native); break;
    case Scalar::kU32: read_uint_elements_by_width(width, *f, blob, ctx.base, static_cast<uint32_t*>(field), 1, native); break;
    case Scalar::kI32: read_int_elements_by_width(width, *f, blob, ctx.base, static_cast<int32_t*>(field), 1, native); break;
    }
}
// n 32-bit values of a member, widths converted (8-byte values keep their low 32 bits).
void read_u32s(const SchemaContext& ctx, const RecordField& f, uint32_t* out, int32_t n) {
    read_uint_elements_by_width(record_field_width(*ctx.db, f), f, *ctx.blob, ctx.base, out, n, ctx.native());
}

// Chooses the kind by size alone: a one-byte bool becomes kU8 and a four-byte signed value kU32. A
// type of any other size would also end as kU32 and be accessed as 4 bytes, so
// PLAYER_INNINGS_FIELDS must keep to 1, 2 and 4 byte types.
template <typename T>
constexpr Scalar scalar_of() {
    if constexpr (sizeof(T) == 1) return Scalar::kU8;
    if constexpr (sizeof(T) == 2) return Scalar::kU16;
    return Scalar::kU32;
}

// ---- a player's tallies and figures ----

void declare_tally(SchemaContext& ctx) {
    for (const char* name : kTallyNames) RecordField::add_u16(*ctx.layout, *ctx.db, name, 1);
}
// Here ctx.object is one element of the packed array that write_player builds, not a slot of the
// map, so there is no key in front of the counters.
void write_tally(SchemaContext& ctx) {
    const auto* t = static_cast<const KeyedTally*>(ctx.object);
    for (int32_t k = 0; k < kTallyKinds; ++k) write_scalar(ctx, kTallyNames[k], Scalar::kU16, &t->counters[k]);
}
// Fills one element of read_player's local array; the counters reach the map only once their key
// has been checked.
void read_tally(SchemaContext& ctx) {
    auto* t = static_cast<KeyedTally*>(ctx.object);
    for (int32_t k = 0; k < kTallyKinds; ++k)
        RecordField::read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &t->counters[k], kTallyNames[k], 0);
}

// The same field list is expanded here, in write_player and in read_player, so a field added to
// PLAYER_INNINGS_FIELDS is declared, saved and loaded together. Its name in the code becomes its
// name in the layout.
void declare_player(SchemaContext& ctx) {
#define DECLARE_FIELD(name, type, alias) declare_scalar(ctx, #name, scalar_of<type>());
    PLAYER_INNINGS_FIELDS(DECLARE_FIELD)
#undef DECLARE_FIELD
    RecordField::add_u16(*ctx.layout, *ctx.db, counted_array_count_name(kTallies).c_str(), 1);
    // The map is stored as three members: a count, an array of keys and a parallel array of
    // tallies. Both arrays are declared at kTallyLimit, and the count tells how many leading
    // entries are in use.
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, counted_array_key_name(kTallies).c_str(), kTallyLimit);
    SchemaBlob::declare_nested(ctx, counted_array_element_name(kTallies).c_str(), kTallyLayout, declare_tally,
                               kTallyLimit);
}
// Writes the plain figures, then flattens the tally map into two arrays with the same order, so
// that the hash table's slot positions never reach the saved form.
void write_player(SchemaContext& ctx) {
    const auto* p = static_cast<const PlayerInningsStats*>(ctx.object);
#define WRITE_FIELD(name, type, alias) write_scalar(ctx, #name, scalar_of<type>(), &p->name);
    PLAYER_INNINGS_FIELDS(WRITE_FIELD)
#undef WRITE_FIELD
    uint32_t keys[kTallyLimit];
    KeyedTally values[kTallyLimit];
    uint16_t n = 0;
    // Live slots can lie anywhere in the table, so they are packed to the front: live slots 3 and
    // 9 become entries 0 and 1, with n at 2. The test on n keeps the two local arrays from
    // overrunning.
    for (int32_t s = 0; s < p->tallies.capacity && n < kTallyLimit; ++s) {
        if (!p->tallies.is_live(s)) continue;
        keys[n] = p->tallies.key_at(s);
        // The first 4 bytes of a slot are the key, already taken above; the counters start right
        // after it.
        std::memcpy(&values[n], p->tallies.slot(s) + 4, sizeof(KeyedTally));
        ++n;
    }
    CountedArray::write_count(ctx, kTallies, n);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, keys,
                                 counted_array_key_name(kTallies).c_str(), n);
    SchemaBlob::write_nested(ctx, counted_array_element_name(kTallies).c_str(), kTallyLayout, write_tally, values,
                             sizeof(KeyedTally), n);
}
// Loads the figures into the record as it stands, but rebuilds its tallies from nothing. Without a
// layout the record is left entirely unchanged.
void read_player(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto* p = static_cast<PlayerInningsStats*>(ctx.object);
#define READ_FIELD(name, type, alias) read_scalar(ctx, #name, scalar_of<type>(), &p->name);
    PLAYER_INNINGS_FIELDS(READ_FIELD)
#undef READ_FIELD
    p->tallies.clear();
    // The map has been emptied by this point, so a layout that lacks any of the three tally
    // members gives a player with no tallies, not one who keeps the earlier ones.
    if (!ctx.layout->find_field(counted_array_count_name(kTallies).c_str())) return;
    const uint16_t stored = CountedArray::read_count(ctx, kTallies);
    const RecordField* keys_field = ctx.layout->find_field(counted_array_key_name(kTallies).c_str());
    if (!keys_field || !ctx.layout->find_field(counted_array_element_name(kTallies).c_str())) return;
    const int32_t n = stored < kTallyLimit ? stored : kTallyLimit;
    // Keys and tallies are read into local arrays first, because the slot of a tally is known only
    // after its key is. Starting from zero leaves 0 wherever the read fills nothing in.
    uint32_t keys[kTallyLimit] = {};
    KeyedTally values[kTallyLimit] = {};
    read_u32s(ctx, *keys_field, keys, n);
    SchemaBlob::read_nested(ctx, counted_array_element_name(kTallies).c_str(), kTallyLayout, read_tally, values,
                            sizeof(KeyedTally), n);
    for (int32_t k = 0; k < n; ++k) {
        const auto key = static_cast<int32_t>(keys[k]);
        // This key value marks a slot as unused, so it cannot be stored as a real key.
        if (key == p->tallies.empty_key) continue;
        // A key already in the map may be overwritten even when the map is full; only a new key
        // needs room. The loop goes on after a skip, as a later entry may repeat a key that is
        // present.
        if (!p->tally(key) && (p->tallies.count >= p->tallies.limit || p->tallies.capacity <= 0)) continue;
        bool found = false;
        const int32_t s = p->tallies.find_or_insert(keys[k], &found);
        // If a key was stored twice, the later tally replaces the earlier one whole; the counters
        // are not added up.
        std::memcpy(p->tallies.slot(s) + 4, &values[k], sizeof(KeyedTally));
    }
}

// ---- list elements ----

void declare_ball(SchemaContext& ctx) {
    for (const char* name : {"parts_total", "w_count", "stat_06"}) RecordField::add_u8(*ctx.layout, *ctx.db, name, 1);
}
// Two stored names differ from the fields they hold: ball_byte_1 is saved as parts_total and
// ball_byte_0 as stat_06. read_ball relies on the same pairing, so the two functions have to
// change together.
void write_ball(SchemaContext& ctx) {
    const auto* b = static_cast<const BallRecord*>(ctx.object);
    write_scalar(ctx, "parts_total", Scalar::kU8, &b->ball_byte_1);
    write_scalar(ctx, "w_count", Scalar::kU8, &b->w_count);
    write_scalar(ctx, "stat_06", Scalar::kU8, &b->ball_byte_0);
}
// A byte whose member is missing stays as resize_list left it: 0 in a newly added entry, the
// earlier value in one that was already there.
void read_ball(SchemaContext& ctx) {
    auto* b = static_cast<BallRecord*>(ctx.object);
    read_scalar(ctx, "parts_total", Scalar::kU8, &b->ball_byte_1);
    read_scalar(ctx, "w_count", Scalar::kU8, &b->w_count);
    read_scalar(ctx, "stat_06", Scalar::kU8, &b->ball_byte_0);
}

// One row ties a stored name to a place in a record. The address is cast by kind alone, so the
// kind has to match the real size of the field at that offset. Pairs use the same row type.
struct EventMember {
    const char* name;
    Scalar kind;
    size_t offset;
};
// Declaring, writing and reading an event all walk this table, so a row added here takes effect in
// all three.
const EventMember kEventMembers[] = {
    {"key", Scalar::kU32, offsetof(InningsEvent, key)},         {"kind", Scalar::kU8, offsetof(InningsEvent, kind)},
    {"byte_1", Scalar::kU8, offsetof(InningsEvent, byte_1)},    {"byte_2", Scalar::kU8, offsetof(InningsEvent, byte_2)},
    {"short_1", Scalar::kU16, offsetof(InningsEvent, short_1)}, {"short_2", Scalar::kU16, offsetof(InningsEvent, short_2)},
    {"value_1", Scalar::kU32, offsetof(InningsEvent, value_1)}, {"value_2", Scalar::kU32, offsetof(InningsEvent, value_2)},
};
void declare_event(SchemaContext& ctx) {
    for (const EventMember& m : kEventMembers) declare_scalar(ctx, m.name, m.kind);
}
// ctx.object points at the start of one event, and each row's offset leads from there to its
// field.
void write_event(SchemaContext& ctx) {
    for (const EventMember& m : kEventMembers)
        write_scalar(ctx, m.name, m.kind, static_cast<const uint8_t*>(ctx.object) + m.offset);
}
void read_event(SchemaContext& ctx) {
    for (const EventMember& m : kEventMembers) read_scalar(ctx, m.name, m.kind, static_cast<uint8_t*>(ctx.object) + m.offset);
}

// The pair's members; the count and total are stored under two names of other members.
const EventMember kPairMembers[] = {
    {"id_a", Scalar::kU32, offsetof(PairRecord, id_a)},          {"id_b", Scalar::kU32, offsetof(PairRecord, id_b)},
    {"tally_a", Scalar::kI32, offsetof(PairRecord, tally_a)},    {"tally_b", Scalar::kI32, offsetof(PairRecord, tally_b)},
    {"stat_02", Scalar::kI32, offsetof(PairRecord, pair_count)}, {"parts_4_to_7", Scalar::kI32, offsetof(PairRecord, pair_total)},
};
// Stores pair_count as stat_02 and pair_total as parts_4_to_7, names that mean other things in
// other layouts; member names need to be distinct only within a layout.
void declare_pair(SchemaContext& ctx) {
    for (const EventMember& m : kPairMembers) declare_scalar(ctx, m.name, m.kind);
}
void write_pair(SchemaContext& ctx) {
    for (const EventMember& m : kPairMembers)
        write_scalar(ctx, m.name, m.kind, static_cast<const uint8_t*>(ctx.object) + m.offset);
}
// An entry kept by resize_list can still hold a pair from before the load, and read_scalar would
// leave its ids in place if they were missing. That is why the ids get a default of their own.
void read_pair(SchemaContext& ctx) {
    auto* p = static_cast<PairRecord*>(ctx.object);
    // The two ids read 0 when missing; the other values keep theirs.
    if (!ctx.layout->find_field("id_a")) p->id_a = 0;
    if (!ctx.layout->find_field("id_b")) p->id_b = 0;
    for (const EventMember& m : kPairMembers) read_scalar(ctx, m.name, m.kind, static_cast<uint8_t*>(ctx.object) + m.offset);
}

// A line-up block: a counted member of its 12 ids.
void declare_lineup(SchemaContext& ctx) {
    CountedArray::declare(ctx, kLineupIds, builtin_index(BuiltinLayout::Uint32), 12);
}
// All 12 places are written, empty ones as 0, so an id keeps its position in the line-up when it
// is read back.
void write_lineup(SchemaContext& ctx) {
    const auto* ids = static_cast<const uint32_t*>(ctx.object);
    CountedArray::write_count(ctx, kLineupIds, 12);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, ids,
                                 counted_array_element_name(kLineupIds).c_str(), 12);
}
// A shorter stored line-up replaces only the leading ids: with 11 stored, ids[11] keeps its value.
// A longer one is cut at 12, the size of the block.
void read_lineup(SchemaContext& ctx) {
    auto* ids = static_cast<uint32_t*>(ctx.object);
    const uint16_t stored = CountedArray::read_count(ctx, kLineupIds);
    const RecordField* f = ctx.layout->find_field(counted_array_element_name(kLineupIds).c_str());
    if (!f) return;
    read_u32s(ctx, *f, ids, stored < 12 ? stored : 12);
}

// ---- list members of the block ----

// Grows or shrinks a fixed list to n (new entries zero), as a read of n stored entries does.
template <typename L>
void resize_list(L& list, int32_t n) {
    // A count outside the array is treated as an empty list, so all n entries are then zeroed.
    // With a count of 3 and n of 5, entries 0 to 2 keep their contents and 3 and 4 become zero.
    // The caller must keep n within the capacity.
    if (list.count < 0 || list.count > static_cast<int32_t>(std::size(list.entries))) list.count = 0;
    while (list.count < n) std::memset(static_cast<void*>(&list.entries[list.count++]), 0, sizeof list.entries[0]);
    // Shrinking does not clear the entries past n, but they are zeroed if a later call grows the
    // list over them again.
    list.count = n;
}

// Saves the used part of a fixed list, one nested record per entry, through the given element
// writer.
template <typename L>
void write_list(SchemaContext& ctx, const char* name, const char* layout, void (*write)(SchemaContext&), const L& list) {
    // The count is forced into the range of the array before it is used, so a negative one saves
    // an empty list and one too large saves just the entries that exist.
    const int32_t n = list.count < 0 ? 0 : std::min<int32_t>(list.count, static_cast<int32_t>(std::size(list.entries)));
    // The const is cast away only to fit the parameter type; the element writers passed in this
    // code just read through the pointer.
    CountedArray::write_records(ctx, name, layout, write, const_cast<void*>(static_cast<const void*>(list.entries)),
                                sizeof list.entries[0], static_cast<uint16_t>(n));
}
// Sets the list's length from the stored count, then reads the records over its entries. The
// resize has to come first: it zeroes the new entries, and the element readers leave a field alone
// when its member is missing.
template <typename L>
void read_list(SchemaContext& ctx, const char* name, const char* layout, void (*read)(SchemaContext&), L& list) {
    const int32_t capacity = static_cast<int32_t>(std::size(list.entries));
    const uint16_t stored = CountedArray::read_count(ctx, name);
    // Entries beyond the capacity are left out, so a longer stored list loses its tail and the
    // array is not overrun.
    const int32_t n = stored < capacity ? stored : capacity;
    resize_list(list, n);
    CountedArray::read_records(ctx, name, layout, read, list.entries, sizeof list.entries[0], static_cast<uint16_t>(n),
                               static_cast<uint16_t>(capacity));
}

constexpr const char* kPlayers = "players";

// Uses the same three-member form as a player's tallies, with the tallies nested inside each
// player record, so the layout holds a map within a map.
void declare_players(SchemaContext& ctx) {
    RecordField::add_u16(*ctx.layout, *ctx.db, counted_array_count_name(kPlayers).c_str(), 1);
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, counted_array_key_name(kPlayers).c_str(), kPlayerStatsLimit);
    SchemaBlob::declare_nested(ctx, counted_array_element_name(kPlayers).c_str(), kPlayerLayout, declare_player,
                               kPlayerStatsLimit);
}
// Copies the live entries into two parallel vectors. The nested writer steps through its input by
// sizeof(PlayerInningsStats), which does not fit the map, where entries carry a key and unused
// slots lie between them.
void write_players(SchemaContext& ctx, const IntHashMap11152& map) {
    std::vector<uint32_t> keys;
    std::vector<PlayerInningsStats> records;
    for (int32_t s = 0; s < map.capacity; ++s) {
        if (!map.is_live(s)) continue;
        keys.push_back(map.entry(s)->key);
        records.push_back(map.entry(s)->stats);  // the tally map is inline: a copy owns its slots
    }
    const auto n = static_cast<uint16_t>(keys.size());
    CountedArray::write_count(ctx, kPlayers, n);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, keys.data(),
                                 counted_array_key_name(kPlayers).c_str(), n);
    SchemaBlob::write_nested(ctx, counted_array_element_name(kPlayers).c_str(), kPlayerLayout, write_player,
                             records.data(), sizeof(PlayerInningsStats), n);
}
// Replaces the whole player map with the stored one. It is emptied before the members are looked
// for, so when one of them is missing the block ends up with no players.
void read_players(SchemaContext& ctx, InningsStats& block) {
    IntHashMap11152& map = block.players;
    map.clear_all();
    if (map.capacity <= 0) map.reserve(kPlayerStatsLimit);  // a reset block gets its slots back
    if (!ctx.layout->find_field(counted_array_count_name(kPlayers).c_str())) return;
    const uint16_t stored = CountedArray::read_count(ctx, kPlayers);
    const RecordField* keys_field = ctx.layout->find_field(counted_array_key_name(kPlayers).c_str());
    if (!keys_field || !ctx.layout->find_field(counted_array_element_name(kPlayers).c_str())) return;
    const int32_t n = stored < kPlayerStatsLimit ? stored : kPlayerStatsLimit;
    std::vector<uint32_t> keys(static_cast<size_t>(n), 0);
    std::vector<PlayerInningsStats> records(static_cast<size_t>(n));
    // read_player clears and refills the tally map inside each record, so that map has to be set
    // up before the read.
    for (PlayerInningsStats& r : records) r.construct();
    read_u32s(ctx, *keys_field, keys.data(), n);
    SchemaBlob::read_nested(ctx, counted_array_element_name(kPlayers).c_str(), kPlayerLayout, read_player,
                            records.data(), sizeof(PlayerInningsStats), n);
    for (int32_t k = 0; k < n; ++k) {
        const auto key = static_cast<int32_t>(keys[k]);
        // The value reserved for unused slots is not accepted as a player's key.
        if (key == map.empty_key) continue;
        PlayerInningsStats* p = map.find_value(&key);
        if (!p) {
            // Only a new key needs a free place; once the map is full, new players are skipped
            // while entries for players already present still take effect.
            if (map.count >= map.limit) continue;
            bool found = false;
            // The insert gives a slot number, through which the entry is reached; its key is then
            // set and the stats are copied in below.
            PlayerStatsEntry* e = map.entry(map.find_or_insert(keys[k], &found));
            e->key = key;
            p = &e->stats;
        }
        *p = records[k];  // an existing player is replaced, not merged
    }
}

// Ids are plain 32-bit values, so they are read as one array without an element reader.
void read_id_set(SchemaContext& ctx, FixedList<int32_t, InningsStats::kIdCapacity>& ids) {
    const uint16_t stored = CountedArray::read_count(ctx, "id_set");
    const int32_t n = stored < InningsStats::kIdCapacity ? stored : InningsStats::kIdCapacity;
    // The length is set even if the element member is missing. In that case ids already in the
    // list stay, and the places added to reach n hold 0.
    resize_list(ids, n);
    const RecordField* f = ctx.layout->find_field(counted_array_element_name("id_set").c_str());
    if (f && n > 0) read_u32s(ctx, *f, reinterpret_cast<uint32_t*>(ids.entries), n);
}

// ---- the block's forty members ----

enum class Member : uint8_t { kScalar, kPlayers, kBalls, kEvents, kByteCounters, kIdSet, kPairs, kLineups };
// Describes one member of the block. The scalar and offset columns count only for kScalar; the
// other kinds are handled by their own code and reach their field directly.
struct BlockMember {
    const char* name;
    Member kind;
    Scalar scalar;
    size_t offset;
};
// Name and offset both come from the same field, so they cannot drift apart. The kind is still
// chosen by hand and has to match the field's size.
#define S(field, kind) {#field, Member::kScalar, Scalar::kind, offsetof(InningsStats, field)}
// The last two values are fillers that no case for a list member looks at.
#define L(field, kind) {#field, Member::kind, Scalar::kU8, 0}
// One table drives declaring, writing and reading, and its order is the order in which members are
// declared. The two flags marked kBoolOrFalse read as false from data that lacks them, while the
// other scalars keep their value.
const BlockMember kBlockMembers[] = {
    S(b_value, kU8),         S(value_a, kU16),          S(value_b, kU16),         S(value_c, kU16),
    S(ball_count, kU16),     S(sum_a, kU16),            S(sum_b, kU16),           S(w_count, kU8),
    S(e_value, kU8),         S(part_1, kU16),           S(part_2, kU16),          S(part_3, kU16),
    S(part_4, kU16),         S(part_5, kU16),           S(part_6, kU16),          S(part_7, kU16),
    S(part_8, kU16),         S(part_offset, kU16),      S(parts_adjusted, kBool), S(factor, kU16),
    S(snap_value, kU16),     S(snap_w_count, kU16),     S(snap_ball_count, kU16), S(t_value, kU32),
    S(flag_a, kBool),        S(flag_b, kBool),          S(flag_c, kBool),         S(flag_d, kBoolOrFalse),
    L(players, kPlayers),    L(ball_records, kBalls),   L(events, kEvents),       L(byte_counters, kByteCounters),
    L(id_set, kIdSet),       L(pairs, kPairs),          S(stored_parts_total, kU16), L(lineups, kLineups),
    S(mark_ball_count, kI32), S(mark_w_count, kI32),    S(flag_e, kBoolOrFalse),  S(value_d, kU16),
};
#undef S
#undef L
// Stops the build if a row is lost or added by accident; a deliberate new member means changing
// this number too.
static_assert(std::size(kBlockMembers) == 40);

// Walks the table and adds each member in turn. The list capacities given here are the same
// constants that bound the lists when they are written or read.
void declare_block(SchemaContext& ctx) {
    for (const BlockMember& m : kBlockMembers) {
        switch (m.kind) {
        case Member::kScalar: declare_scalar(ctx, m.name, m.scalar); break;
        case Member::kPlayers: declare_players(ctx); break;
        case Member::kBalls: CountedArray::declare_records(ctx, m.name, kBallLayout, declare_ball, InningsStats::kBallCapacity); break;
        case Member::kEvents: CountedArray::declare_records(ctx, m.name, kEventLayout, declare_event, InningsStats::kEventCapacity); break;
        case Member::kByteCounters: CountedArray::declare(ctx, m.name, builtin_index(BuiltinLayout::Uint8), 2); break;
        case Member::kIdSet: CountedArray::declare(ctx, m.name, builtin_index(BuiltinLayout::Uint32), InningsStats::kIdCapacity); break;
        case Member::kPairs: CountedArray::declare_records(ctx, m.name, kPairLayout, declare_pair, InningsStats::kPairCapacity); break;
        case Member::kLineups:
            // The two line-ups are declared without a count, as there are two of them in each
            // block; only the ids inside each one are counted.
            SchemaBlob::declare_nested(ctx, counted_array_element_name(m.name).c_str(), kLineupLayout, declare_lineup, 2);
            break;
        }
    }
}

// Follows the same table as declare_block, so each member written has been declared under the same
// name. The block itself is not changed, though some calls need a const cast.
void write_block(SchemaContext& ctx) {
    const auto& b = *static_cast<const InningsStats*>(ctx.object);
    for (const BlockMember& m : kBlockMembers) {
        switch (m.kind) {
        case Member::kScalar: write_scalar(ctx, m.name, m.scalar, reinterpret_cast<const uint8_t*>(&b) + m.offset); break;
        case Member::kPlayers: write_players(ctx, b.players); break;
        case Member::kBalls: write_list(ctx, m.name, kBallLayout, write_ball, b.ball_records); break;
        case Member::kEvents: write_list(ctx, m.name, kEventLayout, write_event, b.events); break;
        case Member::kByteCounters:
            CountedArray::write_count(ctx, m.name, 2);
            RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, b.byte_counters,
                                     counted_array_element_name(m.name).c_str(), 2);
            break;
        case Member::kIdSet: {
            // Clamped for the same reason as in write_list: the count must not lead past the end
            // of the array or go negative.
            const int32_t n = std::clamp<int32_t>(b.id_set.count, 0, InningsStats::kIdCapacity);
            CountedArray::write_count(ctx, m.name, static_cast<uint16_t>(n));
            RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base,
                                         reinterpret_cast<const uint32_t*>(b.id_set.entries),
                                         counted_array_element_name(m.name).c_str(), n);
            break;
        }
        case Member::kPairs: write_list(ctx, m.name, kPairLayout, write_pair, b.pairs); break;
        case Member::kLineups:
            // The two blocks lie one after the other in memory, so the writer gets the address of
            // the first and steps by the size of one block to reach the second.
            SchemaBlob::write_nested(ctx, counted_array_element_name(m.name).c_str(), kLineupLayout, write_lineup,
                                     const_cast<int32_t*>(b.lineups.blocks[0]), sizeof b.lineups.blocks[0], 2);
            break;
        }
    }
}

// Loads into an existing block, not a fresh one: scalars without a stored member keep their
// present value, while the player map is rebuilt. A caller who wants defaults has to reset the
// block first.
void read_block(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto& b = *static_cast<InningsStats*>(ctx.object);
    for (const BlockMember& m : kBlockMembers) {
        switch (m.kind) {
        case Member::kScalar: read_scalar(ctx, m.name, m.scalar, reinterpret_cast<uint8_t*>(&b) + m.offset); break;
        case Member::kPlayers: read_players(ctx, b); break;
        case Member::kBalls: read_list(ctx, m.name, kBallLayout, read_ball, b.ball_records); break;
        case Member::kEvents: read_list(ctx, m.name, kEventLayout, read_event, b.events); break;
        case Member::kByteCounters: {
            const uint16_t stored = CountedArray::read_count(ctx, m.name);
            // At most two counters are taken. With one stored, the second keeps its value; with
            // none, both do.
            const int32_t n = stored < 2 ? stored : 2;
            if (n > 0)
                RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, b.byte_counters,
                                          counted_array_element_name(m.name).c_str(), n);
            break;
        }
        case Member::kIdSet: read_id_set(ctx, b.id_set); break;
        case Member::kPairs: read_list(ctx, m.name, kPairLayout, read_pair, b.pairs); break;
        case Member::kLineups:
            // Reads straight into the block's arrays, so ids that read_lineup does not reach stay
            // as they were.
            SchemaBlob::read_nested(ctx, counted_array_element_name(m.name).c_str(), kLineupLayout, read_lineup,
                                    b.lineups.blocks[0], sizeof b.lineups.blocks[0], 2);
            break;
        }
    }
}

}  // namespace

namespace innings_stats_schema {

// Ties the layout name to its three functions, which treat ctx.object as an InningsStats; only
// such a block may be passed with this type.
const SchemaRecordType kType{kBlockLayout, declare_block, write_block, read_block};
// Uses the same functions as the players nested in a block, so a player record has the same
// members whether it is saved alone or inside a block.
const SchemaRecordType kPlayerType{kPlayerLayout, declare_player, write_player, read_player};

}  // namespace innings_stats_schema

RecordLayout* InningsStats::declare_schema(RecordDatabase& db) {
    return SchemaBlob::declare_layout(innings_stats_schema::kType, db);
}
void InningsStats::write_schema(const InningsStats& block, RecordDatabase& db, ByteBuffer& buffer, uint32_t base) {
    SchemaBlob::write_at(innings_stats_schema::kType, db, &block, buffer, base);
}
// The block is updated in place, under the rules of read_block for missing members.
void InningsStats::read_schema(InningsStats& block, RecordDatabase& db, const RecordBlob& blob, uint32_t base) {
    SchemaBlob::read_at(innings_stats_schema::kType, db, &block, blob, base);
}
