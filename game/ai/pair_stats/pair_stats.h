#pragma once
// The match AI's working record for placing the field: a library of up to 356 field settings with
// one score row per setting, figures per pair of entities in seven inline pair maps, an order of up
// to 11 entities, three per-player flag tables and a few scalars. Everything lies inline: the
// record is zero-filled, copied as one block and saved as one (pair_stats_schema.cpp). The field
// choice is in field_choice.cpp, the script classes in pair_stats_script.cpp.
#include <cstddef>
#include <cstdint>

#include "game/ai/pair_stats/pair_values.h"
#include "game/data/tags/mask128.h"

struct MatchRules;

// A fixed inline array: count, capacity, then the elements from the 16-byte boundary.
template <typename T, int32_t N>
struct PairFixedArray {
    int32_t count;
    int32_t capacity;
    alignas(16) T items[N];

    void init() {
        count = 0;
        capacity = N;
    }
    // Opens a slot at i (the tail moves up, count + 1) and returns it uncleared; null when full
    // or when i is outside 0..count.
    T* insert_at(int32_t i) {
        if (count >= N || i < 0 || i > count) return nullptr;
        std::memmove(static_cast<void*>(&items[i + 1]), &items[i], sizeof(T) * static_cast<size_t>(count - i));
        ++count;
        return &items[i];
    }
    void remove_at(int32_t i) {
        if (i < 0 || i >= count) return;
        std::memmove(static_cast<void*>(&items[i]), &items[i + 1], sizeof(T) * static_cast<size_t>(count - i - 1));
        --count;
    }
};

// A side's players as build_player_flags reads them: ids in order and each player's role byte.
struct SidePlayers {
    static constexpr int32_t kMaxPlayers = 32;
    int32_t count;
    int32_t ids[kMaxPlayers];
    uint8_t roles[kMaxPlayers];
};

// The library's source: its own list, an optional second list of the same form and 64 bytes.
struct FieldSettingList {
    int32_t count;
    int32_t pad[3];
    FieldSetting records[256];
};
struct FieldSettingSource {
    FieldSettingList own;
    const FieldSettingList* second;
    uint8_t position_bytes[64];
};

struct PairStats {
    static constexpr int32_t kPairs = 121;
    static constexpr int32_t kSettings = 356;
    static constexpr int32_t kOrder = 11;
    static constexpr int32_t kFlagTables = 3;

    PairMap644 active_pairs;
    PairMap1288 pair_setting_index;
    PairFixedArray<FloatArray64, kSettings> setting_rows;
    PairMap61820 pair_entries;
    PairMap74704 pair_lists;
    PairMap41860 pair_rows;
    PairMap1288 pair_counters;
    PairMap483 pair_categories;
    PairMap1776 pair_fielders;
    PairFixedArray<FieldSetting, kSettings> field_settings;
    uint8_t position_bytes[64];
    PairFixedArray<uint8_t, kOrder> order;
    Mask128 mask;
    PairFixedArray<IntHashMap128, kFlagTables> player_flag_tables;
    uint8_t entity_a;
    uint8_t entity_b;
    int32_t selected_index;
    float float_value;
    int32_t spare_index;
    int32_t int_value;
    uint8_t loaded;

    static PairKey key(uint8_t a, uint8_t b) { return PairKey{a, b}; }

    // Lifecycle. The record is zero-filled before construct; clear is the teardown, after which
    // it is constructed again before use.
    void construct();
    void copy_from(const PairStats& src);
    void clear();

    // Pair values. Writes of the empty key (128, 128) change nothing; reads of it find nothing. A
    // map holds kPairs pairs: a write of a new pair past that changes nothing and is false (or
    // null).
    bool set_active_pair(PairKey k, uint16_t value);
    uint16_t* find_active_pair(PairKey k) { return active_pairs.find_value(k); }
    void clear_active_pairs() { active_pairs.clear(); }
    bool set_pair_setting(PairKey k, int32_t index);
    const int32_t* pair_setting(PairKey k) const { return pair_setting_index.find_value(k); }
    bool has_pair_setting(PairKey k) const;
    void clear_pair_settings();
    // The pair's row, created as zeros when absent; null for the empty key and a new pair past
    // the map's limit.
    FloatArray64* find_or_insert(PairKey k);
    bool set_pair_row(PairKey k, const FloatArray64& row);
    void erase_pair_row(PairKey k) { pair_rows.erase(k); }
    bool pair_entry(PairKey k, PairStatsEntry* out) const;
    bool set_pair_entry(PairKey k, const PairStatsEntry& e);
    void erase_pair_entry(PairKey k) { pair_entries.erase(k); }
    List36x12* reset_pair_list(PairKey k);
    List36x12* set_pair_list(PairKey k, const List36x12& list);
    List36x12* find_pair_list(PairKey k) { return pair_lists.find_value(k); }
    bool set_pair_list_mode(PairKey k, uint16_t mode_arg, int32_t mode);
    bool set_pair_list_level(PairKey k, int32_t level);
    void clear_pair_lists() { pair_lists.clear(); }
    bool count_pair(PairKey k);
    int32_t pair_count(PairKey k) const;
    void erase_pair_counter(PairKey k) { pair_counters.erase(k); }
    OptionalInt8Array9* find_fielders(PairKey k, bool create);

    // Whole-record pair operations: false when a map had no room for the target (the maps that
    // had take their copy).
    bool copy_pair(PairKey from, PairKey to);
    bool copy_second_member(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);
    bool copy_first_member(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);
    bool active_pairs_within(const Mask128& first_set, const Mask128& second_set) const;
    void retain_pairs_within(const Mask128& first_set, const Mask128& second_set);

    // The library. Indices must be below the library's count (callers check).
    void load_field_settings(const FieldSettingSource& source, float value);
    void resize_settings_with_defaults(int32_t n);
    FloatArray64 combined_row(int32_t index, PairKey k);

    // Order positions must lie inside the list (callers check): place is a swap with position i,
    // move removes position i and inserts at j.
    void place_in_order(uint8_t value, int32_t i, int32_t j);
    void move_in_order(uint8_t value, int32_t i, int32_t j);

    // Player flag tables 0 to 2.
    void build_player_flags(const SidePlayers& side);
    // False when the table or the id is absent (nothing written).
    bool set_player_flag(int32_t table, int32_t id, uint8_t flag);
    bool player_flag(int32_t table, int32_t id, uint8_t* flag) const;
};
// Maps at 4-byte alignment one after the other; each fixed array at a 16-byte boundary.
static_assert(alignof(PairStats) == 16);
static_assert(offsetof(PairStats, pair_setting_index) == 668 && offsetof(PairStats, setting_rows) == 1984 &&
              offsetof(PairStats, pair_entries) == 1984 + 16 + 356 * 256);
static_assert(sizeof(PairFixedArray<FieldSetting, 356>) == 16 + 356 * 48 &&
              sizeof(PairFixedArray<uint8_t, 11>) == 32);

inline void PairStats::construct() {
    active_pairs.build();
    pair_setting_index.build();
    setting_rows.init();
    pair_entries.build();
    pair_lists.build();
    pair_rows.build();
    pair_counters.build();
    pair_categories.build();
    pair_fielders.build();
    field_settings.init();
    for (uint8_t& b : position_bytes) b = 0;
    order.init();
    mask = Mask128{{0, 0}};
    player_flag_tables.init();
    entity_a = entity_b = kPairNone;
    selected_index = -1;
    float_value = -1.0f;
    spare_index = -1;
    int_value = -1;
    loaded = 0;
}

inline void PairStats::clear() {
    const int32_t tables = player_flag_tables.count < 0 ? 0
                           : player_flag_tables.count > kFlagTables ? kFlagTables
                                                                    : player_flag_tables.count;
    for (int32_t i = tables - 1; i >= 0; --i) player_flag_tables.items[i].destroy();
    player_flag_tables.count = 0;
    order.count = 0;
    field_settings.count = 0;
    pair_fielders.destroy();
    pair_categories.destroy();
    pair_counters.destroy();
    pair_rows.destroy();
    pair_lists.destroy();
    pair_entries.destroy();
    setting_rows.count = 0;
    pair_setting_index.destroy();
    active_pairs.destroy();
}
