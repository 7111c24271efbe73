// The pair statistics record: construction, teardown, the per-pair values, the copies and prunes
// across maps, the library load, the order and the player flag tables.
#include "game/ai/pair_stats/pair_stats.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "script/binding/dyn_array.h"
#include "script/binding/heap.h"

// Keeps the values stored per pair in several separate maps under one two-byte key, and fills the
// settings library, the order and the player flag tables. Plain setters treat an empty key as
// nothing to do and report success, so their false means that the map took no entry. Storing a
// setting drops the pair's fielders, which ties those two maps together. Copying and pruning each
// walk their own list of maps, so a new map has to be considered in both. The library and its rows
// are loaded side by side and matched by index.
NameHandle* PairKey::to_name() const {
    char text[261];
    // Both members are single bytes, so the longest text is pair_255_255; it fits the buffer, and
    // n is its true length.
    const int n = std::snprintf(text, sizeof text, "pair_%d_%d", first, second);
    return StringPool::instance().intern(text, static_cast<uint32_t>(n));
}



// Takes the source's count clamped to 0 to kItems and copies that many items; items past the new
// count keep their old bytes.
void List36x12::assign(const List36x12& src) {
    capacity = kItems;
    const int32_t n = src.count < 0 ? 0 : (src.count > kItems ? kItems : src.count);
    if (this != &src) std::memmove(items, src.items, sizeof(Triple12) * static_cast<size_t>(n));
    count = n;
    mode = src.mode;
    level = src.level;
    mode_arg = src.mode_arg;
}





void PairStats::copy_from(const PairStats& src) {
    // The record is replaced byte for byte, so any member added to it must tolerate that. memcpy
    // may not be given overlapping blocks, hence the self test.
    if (this != &src) std::memcpy(static_cast<void*>(this), &src, sizeof *this);
}


bool PairStats::set_active_pair(PairKey k, uint16_t value) {
    return k.empty() || active_pairs.insert_value(k, value);
}

bool PairStats::set_pair_setting(PairKey k, int32_t index) {
    if (k.empty()) return true;
    // When the insert fails, the fielders are kept along with the earlier state. When it succeeds
    // they go, even if the index is the same as before.
    if (!pair_setting_index.insert_value(k, index)) return false;
    pair_fielders.erase(k);
    return true;
}

bool PairStats::has_pair_setting(PairKey k) const {
    const int32_t* v = pair_setting(k);
    // A stored -1 reads as no setting, just like a missing entry.
    return v && *v != -1;
}

// Entries go together with the settings; rows, counters, categories and fielders stay.
void PairStats::clear_pair_settings() {
    pair_setting_index.clear();
    pair_entries.clear();
}

// Gives the pair's row, adding a zero one if needed. The pointer leads into the map, where an
// erase can move entries, so it should not be held across one.
FloatArray64* PairStats::find_or_insert(PairKey k) {
    if (k.empty()) return nullptr;
    bool found = false;
    FloatArray64* row = pair_rows.find_or_insert(k, &found);
    if (!row) return nullptr;
    if (!found) {
        // A new slot comes back unfilled: the key and the value are both written here.
        pair_rows.entry(pair_rows.find(k))->key = k;
        std::memset(row, 0, sizeof *row);
    }
    return row;
}

bool PairStats::set_pair_row(PairKey k, const FloatArray64& row) {
    return k.empty() || pair_rows.insert_value(k, row);
}

bool PairStats::pair_entry(PairKey k, PairStatsEntry* out) const {
    const PairStatsEntry* e = pair_entries.find_value(k);
    if (!e) {
        // The output is filled on a miss too, with a default entry, so callers may read it either
        // way.
        out->construct();
        return false;
    }
    out->copy_from(*e);
    return true;
}

bool PairStats::set_pair_entry(PairKey k, const PairStatsEntry& e) {
    return k.empty() || pair_entries.insert_value(k, e);
}

List36x12* PairStats::reset_pair_list(PairKey k) {
    if (k.empty()) return nullptr;
    bool found = false;
    List36x12* list = pair_lists.find_or_insert(k, &found);
    if (!list) return nullptr;
    // Runs for an existing list as well as a new one, so earlier contents are lost.
    list->reset_default();
    return list;
}

List36x12* PairStats::set_pair_list(PairKey k, const List36x12& list) {
    if (k.empty()) return nullptr;
    // The source may be the pair's stored list itself: the reset comes first, as documented.
    List36x12 copy;
    std::memcpy(static_cast<void*>(&copy), &list, sizeof copy);
    List36x12* dst = reset_pair_list(k);
    // If the source was this pair's own stored list, the reset has already wiped it, and the
    // caller gets the reset list rather than the old items.
    if (!dst || &list == dst) return dst;
    const int32_t n = copy.count < 0 ? 0 : (copy.count > List36x12::kItems ? List36x12::kItems : copy.count);
    std::memcpy(dst->items, copy.items, sizeof(Triple12) * static_cast<size_t>(n));
    dst->mode = copy.mode;
    dst->level = copy.level;
    dst->mode_arg = copy.mode_arg;
    // The count becomes kItems even for a source of three items, unlike assign, which keeps the
    // source's count.
    dst->count = List36x12::kItems;  // padded with the reset's zero items
    return dst;
}

bool PairStats::set_pair_list_mode(PairKey k, uint16_t mode_arg, int32_t mode) {
    List36x12* list = find_pair_list(k);
    if (!list) return false;
    // The argument is taken only when the mode changes. With mode 2 and argument 5 stored, a call
    // with mode 2 and argument 9 keeps the 5 and still returns true.
    if (list->mode != mode) {
        list->mode = mode;
        list->mode_arg = mode_arg;
    }
    return true;
}

bool PairStats::set_pair_list_level(PairKey k, int32_t level) {
    // A missing list is reported as false and not created.
    List36x12* list = find_pair_list(k);
    if (!list) return false;
    list->level = level;
    return true;
}

bool PairStats::count_pair(PairKey k) {
    if (k.empty()) return true;
    bool found = false;
    int32_t* v = pair_counters.find_or_insert(k, &found);
    if (!v) return false;
    // A new counter starts from 0 before the increment, so the first call leaves 1.
    if (!found) {
        pair_counters.entry(pair_counters.find(k))->key = k;
        *v = 0;
    }
    *v += 1;
    return true;
}

int32_t PairStats::pair_count(PairKey k) const {
    const int32_t* v = pair_counters.find_value(k);
    return v ? *v : 0;
}

// Returns the stored fielders if there are any; with create set, a missing entry is added as nil.
// Null means absent, an empty key or no room.
OptionalInt8Array9* PairStats::find_fielders(PairKey k, bool create) {
    if (OptionalInt8Array9* v = pair_fielders.find_value(k)) return v;
    if (!create || k.empty()) return nullptr;
    OptionalInt8Array9 fresh;
    fresh.set_nil();
    if (!pair_fielders.insert_value(k, fresh)) return nullptr;
    // The insert reports only success, so the entry is looked up again for its address.
    return pair_fielders.find_value(k);
}

namespace {

// Inserts the target with a copy of the source's value when the source is present and the target
// absent; an existing target is never overwritten. False when the map has no room for the target.
template <typename Map, typename Edit>
bool copy_if_absent(Map& map, PairKey from, PairKey to, Edit edit) {
    const auto* src = map.find_value(from);
    // A missing source or an existing target counts as success, since nothing failed to fit.
    if (!src || map.contains(to)) return true;
    // The edit works on a local copy, which leaves the source pair's value as it was.
    auto copy = *src;
    edit(copy);
    return map.insert_value(to, copy);
}

bool key_within(PairKey k, const Mask128& first_set, const Mask128& second_set) {
    // A none member fails before its bit is tested, so a half-empty key is outside any sets.
    return k.first != kPairNone && first_set.test_bit(k.first) && k.second != kPairNone &&
           second_set.test_bit(k.second);
}

}  // namespace

// Copies what the target lacks, map by map, and so can fill in a target that already has some
// values. The pair counter is not copied.
bool PairStats::copy_pair(PairKey from, PairKey to) {
    if (from.empty() || to.empty() || from == to) return true;
    auto none = [](auto&) {};
    bool all = copy_if_absent(pair_setting_index, from, to, none);
    // The call stands before && so that the remaining maps are still tried after one fails.
    all = copy_if_absent(pair_entries, from, to, none) && all;
    all = copy_if_absent(active_pairs, from, to, none) && all;
    all = copy_if_absent(pair_lists, from, to, none) && all;
    all = copy_if_absent(pair_rows, from, to, none) && all;
    all = copy_if_absent(pair_categories, from, to, none) && all;
    // The target's first member gives up its slot to the source's. Copying (3, 7) to (5, 7) turns
    // a slot holding 5 into 3; when both pairs share the first member, nothing changes.
    all = copy_if_absent(pair_fielders, from, to, [&](OptionalInt8Array9& v) {
        for (uint8_t& b : v.v)
            if (b == to.first) b = from.first;
    }) && all;
    return all;
}

// Copies (p1, p3) to (p1, p4) and (p2, p3) to (p2, p4). The first result is held in a variable so
// that the second copy runs regardless.
bool PairStats::copy_second_member(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) {
    const bool first = copy_pair(key(p1, p3), key(p1, p4));
    return copy_pair(key(p2, p3), key(p2, p4)) && first;
}

// Copies (p1, p3) to (p2, p3) and (p1, p4) to (p2, p4), so here the fielders' swap takes effect.
bool PairStats::copy_first_member(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) {
    const bool first = copy_pair(key(p1, p3), key(p2, p3));
    return copy_pair(key(p1, p4), key(p2, p4)) && first;
}

bool PairStats::active_pairs_within(const Mask128& first_set, const Mask128& second_set) const {
    // With no active pairs the answer is false, not the true an empty loop would give.
    if (active_pairs.count == 0) return false;
    for (int32_t i = 0; i < active_pairs.capacity; ++i) {
        if (active_pairs.is_live(i) && !key_within(active_pairs.key_of(i), first_set, second_set)) return false;
    }
    return true;
}

// Prunes six maps; active pairs and pair lists are left alone.
void PairStats::retain_pairs_within(const Mask128& first_set, const Mask128& second_set) {
    // The keys to drop, gathered first: an erase moves later entries of a probe run.
    DynArray<2> keys;
    keys.init(-1);
    auto gather = [&](const auto& map) {
        for (int32_t i = 0; i < map.capacity; ++i) {
            if (!map.is_live(i)) continue;
            const PairKey k = map.key_of(i);
            if (key_within(k, first_set, second_set)) continue;
            uint16_t* slot = static_cast<uint16_t*>(keys.insert_at(keys.count));
            if (!slot) {
                keys.release();  // nothing is dropped yet: the maps stay as they were
                throw std::bad_alloc();
            }
            std::memcpy(slot, &k, sizeof k);
        }
    };
    gather(pair_setting_index);
    gather(pair_entries);
    gather(pair_rows);
    gather(pair_counters);
    gather(pair_categories);
    gather(pair_fielders);
    // Each key is erased from all six maps, whichever one it came from. A key gathered several
    // times simply finds nothing left.
    for (int32_t i = 0; i < keys.count; ++i) {
        PairKey k;
        std::memcpy(&k, static_cast<const uint8_t*>(keys.data) + 2 * i, sizeof k);
        pair_setting_index.erase(k);
        pair_entries.erase(k);
        pair_rows.erase(k);
        pair_counters.erase(k);
        pair_categories.erase(k);
        pair_fielders.erase(k);
    }
    keys.release();
}

void PairStats::resize_settings_with_defaults(int32_t n) {
    if (n < 0) n = 0;
    if (n > kSettings) n = kSettings;
    while (field_settings.count < n) field_settings.insert_at(field_settings.count)->set_default();
    // Matters when shrinking: the tail is cut off by the count alone. The setting rows are not
    // resized here.
    field_settings.count = n;
}

void PairStats::load_field_settings(const FieldSettingSource& source, float value) {
    // Both lists are emptied together so that row i belongs to setting i as they fill.
    setting_rows.count = 0;
    field_settings.count = 0;
    auto take = [&](const FieldSettingList& list) {
        const int32_t n = list.count < 0 ? 0 : (list.count > 256 ? 256 : list.count);
        for (int32_t i = 0; i < n; ++i) {
            const FieldSetting& rec = list.records[i];
            // Disabled records are skipped, so library indexes differ from source indexes: with
            // records 0 and 2 enabled and 1 disabled, record 2 becomes setting 1.
            if (rec.enabled == 0) continue;
            FieldSetting* dst = field_settings.insert_at(field_settings.count);
            if (!dst) return;  // the library is full: the rest is not taken
            *dst = rec;
            FloatArray64* row = setting_rows.insert_at(setting_rows.count);
            if (!row) continue;
            std::memset(row, 0, sizeof *row);
            for (uint8_t code : rec.positions)
                if (code < 64) row->v[code] = value;
        }
    };
    // The own list goes first and the second gets the room that is left, so index 0, the choosers'
    // fallback, comes from the own list if it has an enabled record.
    take(source.own);
    if (source.second) take(*source.second);
    std::memcpy(position_bytes, source.position_bytes, sizeof position_bytes);
}

FloatArray64 PairStats::combined_row(int32_t index, PairKey k) {
    FloatArray64 out{};
    // This can add a zero row for the pair. The index is not checked and must name a loaded
    // setting row.
    const FloatArray64* row = find_or_insert(k);
    for (int32_t i = 0; i < 64; ++i) out.v[i] = (row ? row->v[i] : 0.0f) + setting_rows.items[index].v[i];
    return out;
}

// Writes the value at j and moves what j held to i. With 4, 7, 9 and the call (4, 0, 2) the order
// becomes 9, 7, 4.
void PairStats::place_in_order(uint8_t value, int32_t i, int32_t j) {
    const uint8_t held = order.items[j];
    order.items[j] = value;
    order.items[i] = held;
}

void PairStats::move_in_order(uint8_t value, int32_t i, int32_t j) {
    // The removal comes first, so j counts in the shortened list. Moving 4 from 0 to 2 in 4, 7, 9,
    // 2 gives 7, 9, 4, 2.
    order.remove_at(i);
    if (uint8_t* slot = order.insert_at(j)) *slot = value;
}

void PairStats::build_player_flags(const SidePlayers& side) {
    // Tables that already exist are kept, so flags changed by set_player_flag survive a second
    // call.
    if (player_flag_tables.count != 0) return;
    for (int32_t t = 0; t < kFlagTables; ++t) {
        IntHashMap128* m = player_flag_tables.insert_at(t);
        m->init(8);
        m->reserve(12);
    }
    const int32_t n = side.count < 0 ? 0 : (side.count > SidePlayers::kMaxPlayers ? SidePlayers::kMaxPlayers : side.count);
    for (int32_t p = 0; p < n; ++p) {
        const int32_t id = side.ids[p];
        if (id == -1) continue;  // the maps' empty key
        const uint8_t role = side.roles[p];
        // The first two tables start at 1 for each player; the third starts at 0 for roles 3 and
        // 4.
        const uint8_t flags[3] = {1, 1, static_cast<uint8_t>(role == 3 || role == 4 ? 0 : 1)};
        for (int32_t t = 0; t < kFlagTables; ++t) {
            IntHashMap128& m = player_flag_tables.items[t];
            bool found = false;
            const int32_t s = m.find_or_insert(static_cast<uint32_t>(id), &found);
            // Byte 4 of a slot holds the flag, and the getter and setter below rely on the same
            // place. A repeated id overwrites its earlier flag.
            m.slot(s)[4] = flags[t];
        }
    }
}

bool PairStats::set_player_flag(int32_t table, int32_t id, uint8_t flag) {
    if (table < 0 || table >= player_flag_tables.count) return false;
    IntHashMap128& m = player_flag_tables.items[table];
    const int32_t s = m.find(static_cast<uint32_t>(id));
    // A result at or past the capacity means the id is absent; the setter does not add it.
    if (s >= m.capacity) return false;
    m.slot(s)[4] = flag;
    return true;
}

bool PairStats::player_flag(int32_t table, int32_t id, uint8_t* flag) const {
    if (table < 0 || table >= player_flag_tables.count) return false;
    const IntHashMap128& m = player_flag_tables.items[table];
    const int32_t s = m.find(static_cast<uint32_t>(id));
    // On a false return the output is left unwritten, so the caller must check the result first.
    if (s >= m.capacity) return false;
    *flag = m.slot(s)[4];
    return true;
}
