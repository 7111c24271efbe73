// The pair maps, the pair statistics record and its field choice.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/ai/pair_stats/field_choice.h"
#include "game/ai/pair_stats/pair_stats.h"
#include "game/records/match_rules.h"
#include "geometry/random.h"
#include "script/binding/dyn_array.h"
#include "script/binding/fatal_error.h"

namespace {

// Builds a record on the heap in two steps. The bytes are zeroed before construct() runs, so
// whatever construct() leaves alone reads as 0. Reversing the steps would wipe the non-zero
// defaults that construct() sets, such as 128 for the entities and -1 for the indexes.
std::unique_ptr<PairStats> fresh_stats() {
    auto s = std::make_unique<PairStats>();
    // The cast to void* tells the compiler that overwriting a class object byte by byte is
    // intended here.
    std::memset(static_cast<void*>(s.get()), 0, sizeof(PairStats));
    s->construct();
    return s;
}

// Narrows both members to one byte, so tests can write plain ints. K(128, 128) is the key the maps
// treat as empty, and a single member of 128 stands for no entity.
PairKey K(int a, int b) { return PairKey{static_cast<uint8_t>(a), static_cast<uint8_t>(b)}; }

}  // namespace

// Pins the start slot by inserting a single key into an empty map, where no collision can move it.
// The shift uses only the low five bits of the first byte and drops overflow. For (10, 10), 8 <<
// 10 is 8192, plus 10 is 8202, and 8202 mod 161 is 152. For (29, 5) the shifted bit leaves the
// 32-bit word, so just 5 remains, and 160 mod 32 is 0, which gives (160, 0) the same slot 8 as (0,
// 0).
TEST(PairMap, StartSlotsFollowTheShiftedFirstByte) {
    PairMap1288 m;
    m.build();
    ASSERT_EQ(m.capacity, 161);
    // Hand-computed: (8 << (a mod 32)) + b in 32 bits, mod 161.
    struct Case {
        int a, b;
        uint32_t slot;
    } cases[] = {{0, 0, 8}, {1, 2, 18}, {0, 10, 18}, {10, 10, 152}, {28, 0, 121}, {29, 5, 5}, {31, 7, 7}, {160, 0, 8}};
    for (const Case& c : cases) {
        // A new map for each case keeps earlier keys from occupying the slot under test.
        PairMap1288 one;
        one.build();
        one.insert_value(K(c.a, c.b), 1);
        EXPECT_EQ(one.find(K(c.a, c.b)), static_cast<int32_t>(c.slot)) << c.a << "," << c.b;
    }
    // find reports a missing key as the capacity, 161, which is one past the last slot. The empty
    // key gets the same answer although unused slots hold it.
    EXPECT_EQ(m.find(K(128, 128)), 161);
    EXPECT_EQ(m.find(K(3, 3)), 161);
}

// The map stops at 121 keys although it has 161 slots, so a probe for a missing key still meets an
// empty slot. The 11 by 11 loop yields exactly 121 distinct keys, and the value a * 100 + b
// differs for each of them, so a misplaced entry would show.
TEST(PairMap, HoldsExactly121KeysAndOverwritesInPlaceAndRefusesA122nd) {
    PairMap1288 m;
    m.build();
    for (int a = 0; a < 11; ++a)
        for (int b = 0; b < 11; ++b) m.insert_value(K(a, b), a * 100 + b);
    EXPECT_EQ(m.count, 121);
    m.insert_value(K(4, 7), -5);
    EXPECT_EQ(m.count, 121);
    for (int a = 0; a < 11; ++a)
        for (int b = 0; b < 11; ++b) ASSERT_EQ(*m.find_value(K(a, b)), a == 4 && b == 7 ? -5 : a * 100 + b);
    // A full map still has room for a key it already holds, since overwriting takes no new slot.
    // Only a new key is turned away.
    EXPECT_TRUE(m.has_room_for(K(4, 7)));
    EXPECT_FALSE(m.has_room_for(K(20, 20)));
    EXPECT_FALSE(m.insert_value(K(20, 20), 1));
    // Starts as true so that the later check proves find_or_insert writes the flag even when it
    // returns null.
    bool found = true;
    EXPECT_EQ(m.find_or_insert(K(20, 20), &found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(m.count, 121);
    EXPECT_FALSE(m.contains(K(20, 20)));
}

// Erasing leaves no marker behind: later keys of the same probe run are moved back into the gap.
// Without that, a lookup for (0, 10) would start at its home 18, find it empty and stop before
// reaching slot 19.
TEST(PairMap, EraseShiftsTheProbeRunBackAcrossTheWrap) {
    // (1, 2) and (0, 10) share home 18; (0, 11) homes at 19, so it is pushed to 20 and moves back.
    PairMap1288 m;
    m.build();
    m.insert_value(K(1, 2), 1);
    m.insert_value(K(0, 10), 2);
    m.insert_value(K(0, 11), 3);
    ASSERT_EQ(m.find(K(0, 10)), 19);
    ASSERT_EQ(m.find(K(0, 11)), 20);
    EXPECT_TRUE(m.erase(K(1, 2)));
    EXPECT_EQ(m.find(K(0, 10)), 18);
    EXPECT_EQ(m.find(K(0, 11)), 19);
    // The second erase of the same key reports false and leaves the count at 2.
    EXPECT_FALSE(m.erase(K(1, 2)));
    EXPECT_EQ(m.count, 2);

    // Home 160: (0, 152) since 8 + 152 = 160; (1, 144) also 160 and wraps to slot 0; (0, 153)
    // homes at 0 (161 mod 161) and sits in 1.
    PairMap1288 w;
    w.build();
    w.insert_value(K(0, 152), 1);
    w.insert_value(K(1, 144), 2);
    w.insert_value(K(0, 153), 3);
    ASSERT_EQ(w.find(K(1, 144)), 0);
    ASSERT_EQ(w.find(K(0, 153)), 1);
    // Slot 160 becomes free, so (1, 144) returns from slot 0 to its home 160, and (0, 153) then
    // moves from slot 1 to its home 0. The shift therefore has to compare distances modulo 161 and
    // not plain slot numbers.
    w.erase(K(0, 152));
    EXPECT_EQ(w.find(K(1, 144)), 160);
    EXPECT_EQ(w.find(K(0, 153)), 0);
    EXPECT_EQ(*w.find_value(K(0, 153)), 3);
}

// Checks the nested map inside an entry: a copy has its own header, capacity 12 with a limit of 9,
// and keeps each key in the same slot as the source. Releasing the copy sets its capacity to 0.
TEST(PairMap, OverwritingAListEmptiesItFirstAndEntriesKeepTheirHeader) {
    PairStatsEntry e;
    e.construct();
    bool found = false;
    for (int k : {3, 40, 77}) e.map.find_or_insert(static_cast<uint32_t>(k), &found);
    PairStatsEntry c;
    c.copy_from(e);
    EXPECT_EQ(c.map.capacity, 12);
    EXPECT_EQ(c.map.limit, 9);
    for (int k : {3, 40, 77}) EXPECT_EQ(c.map.find(static_cast<uint32_t>(k)), e.map.find(static_cast<uint32_t>(k)));
    c.release();
    EXPECT_EQ(c.map.capacity, 0);
    // Inserting into a released map ends the process instead of returning null as a full map does.
    // The check runs in a child process, and the empty pattern accepts whatever message it prints.
    EXPECT_DEATH(c.map.find_or_insert(1, &found), "");
}

// Pins the sizes and defaults that the other tests build on. Values of -1 mark an index or number
// that is not set, and 128 marks a missing entity.
TEST(PairStats, FreshRecordHasItsDocumentedState) {
    auto s = fresh_stats();
    EXPECT_EQ(s->active_pairs.capacity, 161);
    EXPECT_EQ(s->pair_lists.capacity, 161);
    EXPECT_EQ(s->pair_fielders.entry_size, 11);
    EXPECT_EQ(s->pair_entries.entry_size, 384);
    EXPECT_EQ(s->field_settings.capacity, 356);
    EXPECT_EQ(s->setting_rows.capacity, 356);
    EXPECT_EQ(s->order.capacity, 11);
    EXPECT_EQ(s->player_flag_tables.capacity, 3);
    EXPECT_EQ(s->entity_a, 128);
    EXPECT_EQ(s->entity_b, 128);
    EXPECT_EQ(s->selected_index, -1);
    EXPECT_EQ(s->spare_index, -1);
    EXPECT_EQ(s->int_value, -1);
    EXPECT_EQ(s->float_value, -1.0f);
    EXPECT_EQ(s->loaded, 0);
    // The rows must start on a 16-byte boundary inside the record, so a member added in front of
    // them must not shift that alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->setting_rows.items) % 16, 0u);
}

// Walks through the per-pair values: which calls create an entry, which ones only look, and what a
// missing entry reads as.
TEST(PairStats, PairValuesAndTheEmptyKey) {
    auto s = fresh_stats();
    // The true argument creates the entry when it is missing, while false only looks it up. A new
    // entry starts with its slots at 128, as the untouched v[1] shows.
    s->find_fielders(K(1, 2), true)->v[0] = 4;
    ASSERT_NE(s->find_fielders(K(1, 2), false), nullptr);
    EXPECT_EQ(s->find_fielders(K(1, 2), false)->v[1], 128);
    // Storing a setting also drops the pair's fielders, which is why the next lookup returns null.
    s->set_pair_setting(K(1, 2), 6);
    EXPECT_EQ(s->find_fielders(K(1, 2), false), nullptr);
    EXPECT_EQ(*s->pair_setting(K(1, 2)), 6);
    // A setting of -1 is stored but counts as not set. It still takes a map entry, which the count
    // of 2 further down includes.
    s->set_pair_setting(K(1, 3), -1);
    EXPECT_FALSE(s->has_pair_setting(K(1, 3)));
    s->count_pair(K(2, 2));
    s->count_pair(K(2, 2));
    EXPECT_EQ(s->pair_count(K(2, 2)), 2);
    // A pair that was never counted reads as 0, so callers need no separate presence check.
    EXPECT_EQ(s->pair_count(K(9, 9)), 0);

    List36x12* l = s->reset_pair_list(K(5, 5));
    EXPECT_EQ(l->count, 36);
    EXPECT_EQ(l->level, 2);
    s->set_pair_list_mode(K(5, 5), 9, 3);
    // Asking again for mode 3 changes nothing, so the argument stays at 9 and the 11 is dropped.
    s->set_pair_list_mode(K(5, 5), 11, 3);
    EXPECT_EQ(l->mode_arg, 9);
    l->items[0].a = 7;
    s->set_pair_list(K(5, 5), *l);  // its own list: the reset wins
    EXPECT_EQ(l->items[0].a, 0);
    EXPECT_EQ(l->mode, 0);

    // The empty key is never stored and reads as absent or as a zero row.
    s->set_pair_setting(K(128, 128), 1);
    s->count_pair(K(128, 128));
    EXPECT_EQ(s->find_or_insert(K(128, 128)), nullptr);
    // The two entries are (1, 2) and (1, 3). The write with the empty key added none, and the same
    // holds for the counters, where just (2, 2) is present.
    EXPECT_EQ(s->pair_setting_index.count, 2);
    EXPECT_EQ(s->pair_counters.count, 1);
    EXPECT_EQ(s->combined_row(-0, K(128, 128)).v[0], 0.0f);
}

// Copies pair data from (1, 3) to (2, 5) and checks each kind separately: setting, active value
// and fielders are copied, the counter is not.
TEST(PairStats, CopyPairNeverOverwritesRewritesFieldersAndSkipsCounters) {
    auto s = fresh_stats();
    // The settings are written before the fielders because storing a setting drops the fielders of
    // that pair.
    s->set_pair_setting(K(1, 3), 5);
    s->set_pair_setting(K(1, 4), 9);
    OptionalInt8Array9* f = s->find_fielders(K(1, 3), true);
    f->v[0] = 1;
    f->v[1] = 2;  // equal to the target's first member below
    f->v[2] = 2;
    s->count_pair(K(1, 3));
    s->set_active_pair(K(1, 3), 77);

    s->copy_pair(K(1, 3), K(2, 5));
    EXPECT_EQ(*s->pair_setting(K(2, 5)), 5);
    EXPECT_EQ(*s->find_active_pair(K(2, 5)), 77);
    const OptionalInt8Array9* g = s->find_fielders(K(2, 5), false);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->v[0], 1);
    // The source holds 1, 2, 2. A 2 would repeat the first member of the target pair (2, 5), so
    // both come out as 1, the first member of the source pair. The unset slots stay at 128.
    EXPECT_EQ(g->v[1], 1);
    EXPECT_EQ(g->v[2], 1);
    EXPECT_EQ(g->v[3], 128);
    EXPECT_EQ(s->pair_count(K(2, 5)), 0);

    // The target (1, 4) already holds 9, and the copy must not replace it with the 5 from (1, 3).
    s->copy_second_member(1, 2, 3, 4);  // (1,3)->(1,4): present target kept
    EXPECT_EQ(*s->pair_setting(K(1, 4)), 9);
    s->copy_first_member(1, 7, 3, 4);  // (1,3)->(7,3), (1,4)->(7,4)
    EXPECT_EQ(*s->pair_setting(K(7, 3)), 5);
    EXPECT_EQ(*s->pair_setting(K(7, 4)), 9);
}

// Filters by two 128-bit masks, one for each member of the key. Active pairs can be tested against
// the masks but are not removed by retain_pairs_within, and the pair lists are left alone too.
TEST(PairStats, RetainAndWithinTestSixMapsOnly) {
    auto s = fresh_stats();
    Mask128 all{{~0ull, ~0ull}};
    Mask128 none{{0, 0}};
    // With no active pairs the answer is false, not the true that a plain check over an empty set
    // would give.
    EXPECT_FALSE(s->active_pairs_within(all, all));
    s->set_active_pair(K(1, 2), 1);
    EXPECT_TRUE(s->active_pairs_within(all, all));
    // Member 128 has no bit in a mask of bits 0 to 127, so even a full mask cannot accept it.
    s->set_active_pair(K(128, 2), 1);
    EXPECT_FALSE(s->active_pairs_within(all, all));

    for (int i = 0; i < 30; ++i) {
        s->set_pair_setting(K(i, i + 1), i);
        s->count_pair(K(i, i + 1));
        s->find_or_insert(K(i, 3));
        s->reset_pair_list(K(i, 4));
    }
    s->retain_pairs_within(all, all);
    EXPECT_EQ(s->pair_setting_index.count, 30);
    Mask128 low{{0xFFull, 0}};
    s->retain_pairs_within(low, all);  // firsts 0..7 stay
    // The low mask has bits 0 to 7 set, so (0, 1) to (7, 8) remain and the other 22 of the 30 are
    // removed.
    EXPECT_EQ(s->pair_setting_index.count, 8);
    EXPECT_EQ(s->pair_rows.count, 8);
    // Reading the values back shows that the survivors can still be found after many removals have
    // shifted the slots around them.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(*s->pair_setting(K(i, i + 1)), i);
    s->retain_pairs_within(none, all);
    // Counts cannot be negative, so a sum of 0 proves that each of the three maps is empty.
    EXPECT_EQ(s->pair_setting_index.count + s->pair_counters.count + s->pair_rows.count, 0);
    EXPECT_EQ(s->active_pairs.count, 2);
    EXPECT_EQ(s->pair_lists.count, 30);
}

// Both calls drop the item at index 0 and put 'v' at index 2, but they fill the gap differently.
TEST(PairStats, OrderMovesAndPlaces) {
    auto s = fresh_stats();
    auto fill = [&] {
        s->order.count = 3;
        s->order.items[0] = 'x';
        s->order.items[1] = 'y';
        s->order.items[2] = 'z';
    };
    fill();
    // The items between the two indexes slide down: x y z loses x, becomes y z, and 'v' takes
    // index 2.
    s->move_in_order('v', 0, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s->order.items), 3), "yzv");
    fill();
    // Only two slots change: index 0 receives the z from index 2, then 'v' replaces it there,
    // while y stays where it was.
    s->place_in_order('v', 0, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s->order.items), 3), "zyv");
}

// Loading packs the enabled records together and builds one row for each. Record 1 is disabled, so
// record 2 becomes setting 1.
TEST(PairStats, LibraryLoadTakesEnabledRecordsAndResizesWithDefaults) {
    auto s = fresh_stats();
    auto src = std::make_unique<FieldSettingSource>();
    std::memset(static_cast<void*>(src.get()), 0, sizeof *src);
    src->own.count = 3;
    for (int r = 0; r < 3; ++r) {
        src->own.records[r].set_default();
        // Each record gets its own range of codes, 0 to 8, 10 to 18 and 20 to 28, so a position or
        // row value shows which record it came from.
        for (int p = 0; p < 9; ++p) src->own.records[r].positions[p] = static_cast<uint8_t>(r * 10 + p);
    }
    src->own.records[1].enabled = 0;
    src->position_bytes[63] = 4;
    s->load_field_settings(*src, 2.5f);
    ASSERT_EQ(s->field_settings.count, 2);
    ASSERT_EQ(s->setting_rows.count, 2);
    EXPECT_EQ(s->field_settings.items[1].positions[0], 20);
    // The 2.5 is written at the codes the setting uses. Setting 1 covers 20 to 28, so index 28 has
    // it and 29 stays 0, and setting 0 has nothing at 20.
    EXPECT_EQ(s->setting_rows.items[1].v[28], 2.5f);
    EXPECT_EQ(s->setting_rows.items[1].v[29], 0.0f);
    EXPECT_EQ(s->setting_rows.items[0].v[20], 0.0f);
    EXPECT_EQ(s->position_bytes[63], 4);
    // combined_row creates the pair's zero row.
    EXPECT_EQ(s->combined_row(1, K(2, 2)).v[28], 2.5f);
    EXPECT_TRUE(s->pair_rows.contains(K(2, 2)));

    s->resize_settings_with_defaults(5);
    EXPECT_EQ(s->field_settings.count, 5);
    EXPECT_EQ(s->field_settings.items[4].kind, 3);
    EXPECT_EQ(s->field_settings.items[4].enabled, 1);
    // A size above the capacity is cut down to 356 rather than refused.
    s->resize_settings_with_defaults(400);
    EXPECT_EQ(s->field_settings.count, 356);
}

// The flags are built once from the side's players, then changed only through set_player_flag. A
// second build while tables exist does nothing.
TEST(PairStats, PlayerFlagsBuildOnce) {
    auto s = fresh_stats();
    SidePlayers side{};
    side.count = 3;
    side.ids[0] = 11;
    side.ids[1] = 12;
    side.ids[2] = 13;
    // Role 3 is what gives player 12 the flag 0 in table 2, while player 11 with role 0 gets 1.
    side.roles[1] = 3;
    s->build_player_flags(side);
    // Starts at 9, a value neither check expects, so a call that forgot to write its result would
    // fail.
    uint8_t f = 9;
    ASSERT_TRUE(s->player_flag(2, 12, &f));
    EXPECT_EQ(f, 0);
    ASSERT_TRUE(s->player_flag(2, 11, &f));
    EXPECT_EQ(f, 1);
    EXPECT_TRUE(s->set_player_flag(0, 13, 2));
    side.ids[0] = 99;
    s->build_player_flags(side);
    // Player 99 took the place of 11 in the side only after the tables were built, so no table
    // knows that id.
    EXPECT_FALSE(s->player_flag(0, 99, &f));
    // The valid tables are 0 to 2. An index of 3, or an id that is not in the table, is reported
    // as false and nothing is added.
    EXPECT_FALSE(s->set_player_flag(3, 11, 1));
    EXPECT_FALSE(s->set_player_flag(0, 50, 1));
}
// Keeps pointers to a list and an entry from before clear() and reads them afterwards. This works
// because clear() empties those slots in place while the record itself stays alive.
TEST(PairStats, ClearEmptiesListsAndNestedMapsAndDropsSlots) {
    auto stats = std::make_unique<PairStats>();
    stats->construct();
    List36x12* list = stats->reset_pair_list(PairKey{1, 2});
    ASSERT_NE(list, nullptr);
    PairStatsEntry entry;
    entry.construct();
    bool found = false;
    entry.map.find_or_insert(3, &found);
    stats->set_pair_entry(PairKey{9, 9}, entry);
    PairStatsEntry* stored = stats->pair_entries.find_value(PairKey{9, 9});
    ASSERT_EQ(stored->map.capacity, 12);
    SidePlayers side{};
    side.count = 1;
    side.ids[0] = 5;
    stats->build_player_flags(side);
    ASSERT_EQ(stats->player_flag_tables.count, 3);

    stats->clear();
    EXPECT_EQ(list->count, 0);
    // The nested map has to be released along with its entry. Resetting only the outer map would
    // leave the inner one at capacity 12.
    EXPECT_EQ(stored->map.capacity, 0);
    EXPECT_EQ(stored->map.count, 0);
    EXPECT_EQ(stats->pair_lists.count, 0);
    EXPECT_EQ(stats->pair_lists.capacity, 0);
    EXPECT_EQ(stats->pair_entries.capacity, 0);
    EXPECT_EQ(stats->player_flag_tables.count, 0);
    // The slot is read directly although the count is already 0, to show that the table in it was
    // released and not just hidden.
    EXPECT_EQ(stats->player_flag_tables.items[0].capacity, 0);
}


namespace {

// A library of settings given as {kind, hand, categories, first position}; the other eight
// positions are 63 unless set afterwards.
struct SettingSpec {
    uint8_t kind, hand;
    uint32_t categories;
    uint8_t first;
};

// Replaces the settings directly, without the loader. The setting rows are not touched and stay
// zero in a fresh record, so scores in these tests come from the pair rows alone.
void set_library(PairStats& s, std::initializer_list<SettingSpec> settings) {
    s.field_settings.count = 0;
    for (const SettingSpec& sp : settings) {
        FieldSetting* f = s.field_settings.insert_at(s.field_settings.count);
        f->set_default();
        f->kind = sp.kind;
        f->hand = sp.hand;
        f->categories = sp.categories;
        for (uint8_t& p : f->positions) p = 63;
        f->positions[0] = sp.first;
    }
}

// Swaps the global class masks for one test. The destructor restores them even when a failed
// ASSERT leaves the test early, so later tests see the former values.
struct ClassMaskScope {
    uint64_t saved[3];
    ClassMaskScope(uint64_t m0, uint64_t m1, uint64_t m2) {
        std::memcpy(saved, g_position_class_masks, sizeof saved);
        g_position_class_masks[0] = m0;
        g_position_class_masks[1] = m1;
        g_position_class_masks[2] = m2;
    }
    ~ClassMaskScope() { std::memcpy(g_position_class_masks, saved, sizeof saved); }
};

// Starts from options that are all off and allows both hands. With neither allowed,
// choose_setting_for_pair finds no candidate.
FieldChoiceOptions hands_allowed() {
    FieldChoiceOptions o{};
    o.allow_hand0 = o.allow_hand1 = 1;
    return o;
}

}  // namespace

TEST(FieldChoice, PositionGroupsAreTheFixedTable) {
    EXPECT_EQ(g_position_groups[0].count, 5);
    EXPECT_EQ(g_position_groups[4].count, 29);
    EXPECT_EQ(g_position_groups[17].count, 25);
    EXPECT_EQ(g_position_groups[33].count, 8);
    EXPECT_EQ(g_position_groups[33].codes[7], 50);
    EXPECT_EQ(g_position_groups[2].codes[0], 30);
}

// Seven positions point at code 5, whose value is negative and adds nothing. Code 200 lies outside
// the 64 values. That leaves code 1 with 2, and 2 to the seventh power is 128.
TEST(FieldChoice, RowScoreIsTheWeightedSeventhPowerOfPositiveValues) {
    FieldSetting f;
    f.set_default();
    for (uint8_t& p : f.positions) p = 5;
    f.positions[0] = 1;
    f.positions[1] = 200;  // outside the row: adds nothing, never read
    FloatArray64 row{};
    row.v[1] = 2.0f;
    row.v[5] = -3.0f;
    EXPECT_EQ(field_choice::row_score(f, row), 128.0f * kSeventhPowerWeight);
}

// Codes 0 to 4 give class 0 a count of 5, codes 12 to 14 give class 1 a count of 3, and 70 has no
// bit in a 64-bit mask, so it counts nowhere.
TEST(FieldChoice, ClassLimitsAndTheOverride) {
    ClassMaskScope masks(0x1Full /* codes 0-4 */, 0xF0ull << 8 /* codes 12-15 */, 0);
    FieldSetting f;
    f.set_default();
    const uint8_t codes[9] = {0, 1, 2, 3, 4, 12, 13, 14, 70};
    std::memcpy(f.positions, codes, 9);
    int32_t counts[3];
    field_choice::class_counts(f, counts);
    EXPECT_EQ(counts[0], 5);
    EXPECT_EQ(counts[1], 3);
    EXPECT_EQ(counts[2], 0);
    FieldClassLimits limits{3, 0, 4};
    EXPECT_FALSE(field_choice::within_limits(f, nullptr, limits));
    LimitOverride ov{5, 0};
    EXPECT_TRUE(field_choice::within_limits(f, &ov, limits));
    // Replacing the uncounted 70 with 15 raises class 1 from 3 to 4. The override still admits
    // five positions of class 0, but not this fourth one.
    f.positions[8] = 15;  // a fourth class 1 position
    EXPECT_FALSE(field_choice::within_limits(f, &ov, limits));
}

// The library lists the kinds 0, 2, 1, 3 in that order, so the stored index reveals which kinds
// were let through. The kind 2 option, for example, skips index 0 and stops at 1.
TEST(FieldChoice, KindOptionsGateTheFirstCandidate) {
    // With take_first the stored index is the first setting that qualifies.
    struct Case {
        uint8_t k6, k7, k8;
        int32_t expected;
    } cases[] = {
        {0, 0, 0, 0},  // no kind option: every kind qualifies
        {0, 1, 0, 2},  // only kind 1 (and 3, 4): kinds 0 and 2 skipped
        {1, 0, 0, 0},
        {0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        auto s = fresh_stats();
        set_library(*s, {{0, 0, 1, 0}, {2, 0, 1, 0}, {1, 0, 1, 0}, {3, 0, 1, 0}});
        // The pair must be active first, because choose_setting_for_pair leaves inactive pairs
        // alone.
        s->set_active_pair(K(1, 1), 0);
        FieldChoiceOptions o = hands_allowed();
        o.allow_kind0 = c.k6;
        o.allow_kind1 = c.k7;
        o.allow_kind2 = c.k8;
        MatchRules rules;
        field_choice::choose_setting_for_pair(*s, K(1, 1), nullptr, 7, rules, o, true);
        EXPECT_EQ(*s->pair_setting(K(1, 1)), c.expected) << int(c.k6) << int(c.k7) << int(c.k8);
    }
    // The kind 1 option also admits kinds 3 and 4. The first two settings, of kinds 0 and 2, are
    // skipped each time, which leaves index 2.
    for (uint8_t kind : {1, 3, 4}) {
        auto s = fresh_stats();
        set_library(*s, {{0, 0, 1, 0}, {2, 0, 1, 0}, {kind, 0, 1, 0}});
        s->set_active_pair(K(1, 1), 0);
        FieldChoiceOptions o = hands_allowed();
        o.allow_kind1 = 1;
        field_choice::choose_setting_for_pair(*s, K(1, 1), nullptr, 7, MatchRules{}, o, true);
        EXPECT_EQ(*s->pair_setting(K(1, 1)), 2) << int(kind);
    }
}

// An active pair without candidates gets index 0, replacing the 1 it had. An inactive pair gets
// neither a setting nor a row.
TEST(FieldChoice, NoCandidateStoresIndexZeroAndInactivePairsStayUnchanged) {
    auto s = fresh_stats();
    set_library(*s, {{3, 0, 1, 0}, {3, 1, 1, 0}});
    s->set_active_pair(K(1, 1), 0);
    FieldChoiceOptions o{};  // options 13 and 14 clear: no hand qualifies
    s->set_pair_setting(K(1, 1), 1);
    field_choice::choose_setting_for_pair(*s, K(1, 1), nullptr, 3, MatchRules{}, o, false);
    EXPECT_EQ(*s->pair_setting(K(1, 1)), 0);
    field_choice::choose_setting_for_pair(*s, K(2, 2), nullptr, 3, MatchRules{}, hands_allowed(), false);
    EXPECT_EQ(s->pair_setting(K(2, 2)), nullptr);
    EXPECT_FALSE(s->pair_rows.contains(K(2, 2)));
}

TEST(FieldChoice, KeptIndexKeepsCounterAndRowAChangeDropsThem) {
    // A strong row value at setting 1's position makes it the clear best.
    auto prepare = [](int32_t previous) {
        auto s = fresh_stats();
        set_library(*s, {{3, 0, 1 << 3, 10}, {3, 0, 1 << 3, 20}});
        s->set_active_pair(K(1, 1), 0);
        s->find_or_insert(K(1, 1))->v[20] = 2.0f;
        s->count_pair(K(1, 1));
        s->set_pair_setting(K(1, 1), previous);
        return s;
    };
    auto kept = prepare(1);
    field_choice::choose_setting_for_pair(*kept, K(1, 1), nullptr, 11, MatchRules{}, hands_allowed(), false);
    EXPECT_EQ(*kept->pair_setting(K(1, 1)), 1);
    EXPECT_EQ(kept->pair_count(K(1, 1)), 1);
    EXPECT_TRUE(kept->pair_rows.contains(K(1, 1)));

    auto changed = prepare(0);
    field_choice::choose_setting_for_pair(*changed, K(1, 1), nullptr, 11, MatchRules{}, hands_allowed(), false);
    EXPECT_EQ(*changed->pair_setting(K(1, 1)), 1);
    // The counter and the row belong to the old setting, so a changed index removes both.
    EXPECT_EQ(changed->pair_count(K(1, 1)), 0);
    EXPECT_FALSE(changed->pair_rows.contains(K(1, 1)));

    auto by_category = prepare(0);
    field_choice::choose_best_for_category(*by_category, 3, K(1, 1), nullptr, 11, MatchRules{}, 0);
    EXPECT_EQ(*by_category->pair_setting(K(1, 1)), 1);
    EXPECT_EQ(by_category->pair_count(K(1, 1)), 0);
    // Choosing by category also resets the counter on a change, but unlike choose_setting_for_pair
    // it keeps the row.
    EXPECT_TRUE(by_category->pair_rows.contains(K(1, 1)));
    EXPECT_EQ(field_choice::pair_category(*by_category, K(1, 1)), 3);
    by_category->field_settings.items[1].categories = (1 << 6) | (1 << 8);
    // With bits 6 and 8 set, the lowest one names the category.
    EXPECT_EQ(field_choice::pair_category(*by_category, K(1, 1)), 6);
}

// The match format decides which kinds qualify: format 0 takes 2, 3 and 4, and format 2 takes 0, 3
// and 4. No hand is allowed in the options, yet settings are admitted, so this choice does not
// depend on them.
TEST(FieldChoice, RequirementKindsFollowTheDerivedFormat) {
    MatchRules two_innings;
    two_innings.innings_per_side = 2;
    MatchRules twenty;
    twenty.over_limits[0] = {20, 20};
    ASSERT_EQ(two_innings.format_of(true), 0);
    ASSERT_EQ(twenty.format_of(true), 2);
    ChoiceSubject subject{1};
    FieldRequirement req{0, 0x3FF};
    const bool admitted_two[5] = {false, false, true, true, true};
    const bool admitted_twenty[5] = {true, false, false, true, true};
    for (uint8_t kind = 0; kind < 5; ++kind) {
        auto s = fresh_stats();
        set_library(*s, {{kind, 0, 1, 0}});
        EXPECT_EQ(field_choice::choose_setting_by_requirement(*s, subject, req, K(1, 2), nullptr, 5, two_innings,
                                                              FieldChoiceOptions{}),
                  admitted_two[kind])
            << int(kind);
        EXPECT_EQ(field_choice::choose_setting_by_requirement(*s, subject, req, K(1, 2), nullptr, 5, twenty,
                                                              FieldChoiceOptions{}),
                  admitted_twenty[kind])
            << int(kind);
    }
}

// A requirement combines position groups and categories. Here the pair is not active beforehand,
// and choosing a setting does not make it active.
TEST(FieldChoice, RequirementGroupsCategoriesAndHands) {
    auto s = fresh_stats();
    set_library(*s, {{3, 0, 1 << 2, 40}, {3, 0, 1 << 2, 1}});
    FieldRequirement group18{1ull << 18, 1 << 2};
    ASSERT_TRUE(field_choice::choose_setting_by_requirement(*s, ChoiceSubject{1 << 2}, group18, K(3, 4), nullptr, 9,
                                                            MatchRules{}, FieldChoiceOptions{}));
    EXPECT_EQ(*s->pair_setting(K(3, 4)), 1);  // only setting 1 holds a code of 0, 1, 2
    EXPECT_FALSE(s->active_pairs.contains(K(3, 4)));
    FieldRequirement no_category{1ull << 18, 0};
    // An empty category set in the requirement matches nothing, rather than everything.
    EXPECT_FALSE(field_choice::choose_setting_by_requirement(*s, ChoiceSubject{1}, no_category, K(5, 5), nullptr, 9,
                                                             MatchRules{}, FieldChoiceOptions{}));
    // The subject has category 3 and the requirement asks for 2, so they share no bit and the
    // choice fails.
    EXPECT_FALSE(field_choice::choose_setting_by_requirement(*s, ChoiceSubject{1 << 3}, group18, K(5, 5), nullptr, 9,
                                                             MatchRules{}, FieldChoiceOptions{}));
    // A failed choice by requirement stores nothing, whereas choose_setting_for_pair falls back to
    // index 0.
    EXPECT_EQ(s->pair_setting(K(5, 5)), nullptr);
}

// The bonus is one random unit plus fixed amounts. The unit comes from the state after the step,
// so the expected value steps 1234 first, and each call advances the state once.
TEST(FieldChoice, BonusFollowsTheOptionsAndTheUnitDraw) {
    FieldSetting f;
    f.set_default();
    f.categories = (1 << 1) | (1 << 9);
    const uint8_t codes[9] = {51, 52, 8, 0, 0, 0, 0, 0, 0};
    std::memcpy(f.positions, codes, 9);
    int32_t state = 1234;
    const float unit = lcg31_unit_of(lcg31_step(1234));
    FieldChoiceOptions o{};
    EXPECT_FLOAT_EQ(field_choice::setting_bonus(f, o, state), unit + kBonusF);
    EXPECT_EQ(state, lcg31_step(1234));
    // Resetting the state makes the second call draw the same unit, so the two results differ only
    // in the fixed amounts.
    state = 1234;
    o.bonus_cat1 = 1;
    o.bonus_by_range_count = 1;
    o.bonus_by_listed_codes = 1;
    o.bonus_cat9 = 1;
    // The range bonus counts twice here, and kBonusF from the first call is no longer part of the
    // sum.
    EXPECT_FLOAT_EQ(field_choice::setting_bonus(f, o, state), unit + kBonusA + 2 * kBonusE + kBonusC + kBonusD);
}

// All mask bits are set, so each class counts nine positions against limits of 0. The category
// check still finds the setting, while setting_within_limits rejects it.
TEST(FieldChoice, CategoryAvailabilityIgnoresLimits) {
    ClassMaskScope masks(~0ull, ~0ull, ~0ull);
    auto s = fresh_stats();
    set_library(*s, {{3, 1, 1 << 4, 0}});
    MatchRules rules;
    rules.byte6 = rules.byte7 = rules.byte8 = 0;
    EXPECT_TRUE(field_choice::has_setting_for_category(*s, 4, rules, 3));
    EXPECT_FALSE(field_choice::has_setting_for_category(*s, 4, rules, 0));
    EXPECT_FALSE(field_choice::has_setting_for_category(*s, 5, rules, 3));
    EXPECT_FALSE(field_choice::setting_within_limits(*s, 0, nullptr, rules));
    // The library has one setting, so index 1 is past its end and is rejected whatever the rules
    // say.
    EXPECT_FALSE(field_choice::setting_within_limits(*s, 1, nullptr, MatchRules{}));
}

// Compares the two array types: DynArray grows from 1 to 2 to 4, and the fourth insert fits
// without growing, while the arrays inside the record have a fixed size and return null when full.
TEST(PairStatsArrays, TemporaryListsDoubleAndFixedArraysRefuseWhenFull) {
    DynArray<380> list;
    list.init(-1);
    std::vector<int32_t> capacities;
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(list.insert_at(list.count), nullptr);
        capacities.push_back(list.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4}));
    list.release();

    auto s = fresh_stats();
    s->setting_rows.count = 2;
    s->setting_rows.items[0].v[0] = 1.0f;
    s->setting_rows.items[1].v[0] = 2.0f;
    FloatArray64* first = s->setting_rows.insert_at(0);
    EXPECT_EQ(first, &s->setting_rows.items[0]);
    // Inserting at the front moves both rows up by one, so the 2 from index 1 is now at index 2.
    EXPECT_EQ(s->setting_rows.items[2].v[0], 2.0f);
    // Setting the count directly makes the array full without 354 more inserts. The refused insert
    // must leave the count as it is.
    s->setting_rows.count = 356;
    EXPECT_EQ(s->setting_rows.insert_at(356), nullptr);
    EXPECT_EQ(s->setting_rows.count, 356);
    s->order.count = 11;
    EXPECT_EQ(s->order.insert_at(0), nullptr);
}

// The bound is inclusive. A score equal to the best minus kScoreTolerance, rounded to float, is
// kept, and the next smaller float is not.
TEST(FieldChoice, ToleranceKeepsACandidateExactlyTBelowTheBest) {
    EXPECT_TRUE(field_choice::within_tolerance(1.0f, 1.0f - kScoreTolerance));
    EXPECT_TRUE(field_choice::within_tolerance(3.5f, 3.5f - kScoreTolerance));
    EXPECT_FALSE(field_choice::within_tolerance(1.0f, std::nextafter(1.0f - kScoreTolerance, 0.0f)));
}
