// The saved form of an innings statistics block: round trips in both byte orders, members missing
// or widened, stored counts past the capacities, and players replaced on a read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/bindings/innings_stats_schema.h"
#include "tests/game/records/blob_reshape.h"

namespace {

constexpr const char* kRoot = "InningsStats";

// Fills a block with values that expose a lost sign, a cut high half or swapped bytes, such as
// negative numbers, 0xF0000000 plus the id and 0x89ABCDEF. The tests below rely on these exact
// numbers.
std::unique_ptr<InningsStats> sample_block() {
    auto b = std::make_unique<InningsStats>();
    b->construct();
    for (int32_t id : {5, 9, 40}) {
        PlayerInningsStats* p = b->player_or_add(id);
        p->stat_01 = static_cast<uint16_t>(100 + id);
        p->w_count = static_cast<uint8_t>(id);
        p->stat_20 = 0xF0000000u + static_cast<uint32_t>(id);
        p->stat_21 = 3;
        // The arguments are counter index, amount and key. Under key 1 counter 0 holds the
        // player's id, and under key -20 counter 5 holds 7.
        p->add_to_tally(0, static_cast<uint16_t>(id), 1);
        p->add_to_tally(5, 7, -20);
    }
    // Ball k holds the bytes k, 2k and k % 3, so ball 29 has 58 in its second byte.
    for (int32_t k = 0; k < 30; ++k) *b->ball_records.push_back() = {{uint8_t(k)}, {uint8_t(k * 2)}, {uint8_t(k % 3)}};
    for (int32_t k = 0; k < 7; ++k) {
        InningsEvent* e = b->events.push_back();
        *e = {};
        e->key = 5 + k;
        e->value_1 = -k;
        e->value_2 = 1000 + k;
        e->short_1 = -3;
        e->short_2 = static_cast<int16_t>(300 + k);
        e->kind = static_cast<uint8_t>(k);
        e->byte_1 = 0xEE;
        e->byte_2 = 0x11;
    }
    b->byte_counters[0] = 4;
    b->byte_counters[1] = 250;
    // One small id, one negative and one too large for 16 bits, so a change of stored width shows
    // up in at least one of them.
    for (int32_t id : {3, -5, 70000}) b->add_to_id_set(id);
    b->add_pair(5, 9);
    // 9 is the pair's second id, so the -12 lands in tally_b.
    b->add_to_pair_member(9, -12);
    b->add_to_last_pair_total(33);
    b->pairs.entries[0].pair_count = 6;
    for (int32_t k = 0; k < 12; ++k) {
        b->lineups.blocks[0][k] = 100 + k;
        b->lineups.blocks[1][k] = 200 + k;
    }
    b->mark_ball_count = 17;
    b->mark_w_count = -2;
    b->t_value = 0x89ABCDEFu;
    for (int32_t k = 0; k < 8; ++k) b->parts[k] = static_cast<uint16_t>(1000 * k + 1);
    b->part_offset = 44;
    b->parts_adjusted = 1;
    b->factor = 8;
    b->value_a = 65535;
    b->value_d = 12;
    b->b_value = 2;
    b->w_count = 6;
    b->e_value = 9;
    b->stored_parts_total = 321;
    b->flag_a = b->flag_c = b->flag_d = b->flag_e = 1;
    b->w_base = 99;           // not saved
    b->word_counters[2] = 7;  // not saved
    return b;
}

// Compares saved members by spans of raw memory, so it depends on the order of members in the
// structs. A new member that is not saved would fail here if it were placed inside one of the
// spans.
void expect_saved_fields_equal(const InningsStats& a, const InningsStats& b) {
    EXPECT_EQ(a.players.count, b.players.count);
    for (int32_t id : {5, 9, 40}) {
        const PlayerInningsStats* p = a.find_line(id);
        const PlayerInningsStats* q = b.find_line(id);
        ASSERT_TRUE(p && q) << id;
        // The span stops where the tallies begin; those are looked up by key instead of being
        // compared as bytes.
        EXPECT_EQ(std::memcmp(p, q, offsetof(PlayerInningsStats, tallies)), 0) << id;
        EXPECT_EQ(q->tallies.count, 2);
        EXPECT_EQ(const_cast<PlayerInningsStats*>(q)->tally(1)->counters[0], id);
        EXPECT_EQ(const_cast<PlayerInningsStats*>(q)->tally(-20)->counters[5], 7);
    }
    ASSERT_EQ(a.ball_records.count, b.ball_records.count);
    EXPECT_EQ(std::memcmp(a.ball_records.entries, b.ball_records.entries, 3u * a.ball_records.count), 0);
    ASSERT_EQ(a.events.count, b.events.count);
    EXPECT_EQ(std::memcmp(a.events.entries, b.events.entries, sizeof(InningsEvent) * a.events.count), 0);
    ASSERT_EQ(a.id_set.count, b.id_set.count);
    EXPECT_EQ(std::memcmp(a.id_set.entries, b.id_set.entries, 4u * a.id_set.count), 0);
    ASSERT_EQ(a.pairs.count, b.pairs.count);
    EXPECT_EQ(std::memcmp(a.pairs.entries, b.pairs.entries, sizeof(PairRecord) * a.pairs.count), 0);
    EXPECT_EQ(std::memcmp(a.lineups.blocks, b.lineups.blocks, sizeof a.lineups.blocks), 0);
    EXPECT_EQ(std::memcmp(a.byte_counters, b.byte_counters, 2), 0);
    // Every scalar from the mark to the last flag, w_base aside.
    EXPECT_EQ(std::memcmp(&a.mark_ball_count, &b.mark_ball_count, offsetof(InningsStats, w_base) - offsetof(InningsStats, mark_ball_count)), 0);
    // Resumes after w_base and stops before final_word, so neither of them is compared.
    EXPECT_EQ(std::memcmp(&a.e_value, &b.e_value, offsetof(InningsStats, final_word) - offsetof(InningsStats, e_value)), 0);
}

// The two unsaved members get values other than the sample's 99 and 7, so a load that touched them
// would be noticed.
std::unique_ptr<InningsStats> fresh_target() {
    auto b = std::make_unique<InningsStats>();
    b->construct();
    b->w_base = 1;
    b->word_counters[2] = 2;
    return b;
}

TEST(InningsStatsSaved, RoundTripsInBothByteOrders) {
    auto src = sample_block();
    const auto native = blob_test::save(innings_stats_schema::kType, src.get());
    ASSERT_FALSE(native.empty());
    // The first members in their stored order: b_value, then value_a.
    EXPECT_EQ(blob_test::root_field_pos(native, kRoot, "value_a") - blob_test::root_field_pos(native, kRoot, "b_value"), 1);
    for (const auto& bytes : {native, blob_test::other_order(native, kRoot)}) {
        auto back = fresh_target();
        ASSERT_EQ(blob_test::load(innings_stats_schema::kType, back.get(), bytes).status, SchemaLoadStatus::Loaded);
        expect_saved_fields_equal(*src, *back);
        EXPECT_EQ(back->w_base, 1);
        EXPECT_EQ(back->word_counters[2], 2);
    }
}

TEST(InningsStatsSaved, MissingAndWidenedMembers) {
    auto src = sample_block();
    // An edit with true drops the member; one with false stores it under another type. The final
    // true also swaps the byte order, so widened values must survive both changes at once.
    const auto bytes = blob_test::reshape(blob_test::save(innings_stats_schema::kType, src.get()), kRoot,
                                          {{kRoot, "flag_d", true},
                                           {kRoot, "flag_e", true},
                                           {kRoot, "value_d", true},
                                           {"PairRecord", "id_a", true},
                                           {"PlayerInningsStats", "tallies_used", true},
                                           {"PlayerInningsStats", "stat_02", true},
                                           {kRoot, "value_a", false, 65009 /* u64 */},
                                           {kRoot, "mark_w_count", false, 65004 /* s16 */},
                                           {"PlayerInningsStats", "stat_20", false, 65009},
                                           {"InningsEvent", "short_1", false, 65006 /* s32 */},
                                           {kRoot, "id_set_items", false, 65005 /* u16 */}},
                                          true);
    auto back = fresh_target();
    // Values set beforehand tell the two rules for an absent member apart: value_d keeps its 77,
    // while the flags go to 0.
    back->value_d = 77;
    back->flag_d = back->flag_e = 1;  // a missing flag_d or flag_e reads false
    // Player 9 is also in the blob. Its old stat_02 and tally would still be there afterwards if
    // the load merged into the existing record.
    PlayerInningsStats* kept = back->player_or_add(9);
    kept->stat_02 = 55;
    kept->add_to_tally(0, 1, 3);
    blob_test::load(innings_stats_schema::kType, back.get(), bytes);
    EXPECT_EQ(back->flag_d, 0);
    EXPECT_EQ(back->flag_e, 0);
    EXPECT_EQ(back->value_d, 77);
    EXPECT_EQ(back->value_a, 65535);
    EXPECT_EQ(back->mark_w_count, -2);
    EXPECT_EQ(back->pairs.entries[0].id_a, 0);
    // Dropping id_a from the stored pair must not shift what follows, so tally_b still reads -12.
    EXPECT_EQ(back->pairs.entries[0].tally_b, -12);
    EXPECT_EQ(back->events.entries[3].short_1, -3);
    // -5 cut to 16 bits is 0xFFFB, and it comes back as 65531, not as -5.
    EXPECT_EQ(back->id_set.entries[1], 0xFFFB) << "a 16-bit stored id is zero-extended";
    const PlayerInningsStats* p = back->find_line(9);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->stat_20, 0xF0000009u);
    EXPECT_EQ(p->stat_01, 109);
    EXPECT_EQ(p->stat_02, 0) << "the record is read into a fresh player, then replaces the old one";
    EXPECT_EQ(p->tallies.count, 0) << "no stored tallies: an empty map";
}

TEST(InningsStatsSaved, StoredCountsPastTheCapacities) {
    auto src = sample_block();
    for (int32_t k = 0; k < 3; ++k) src->events.entries[k].kind = 1;
    // The count is set by hand to the full ten, although sample_block() filled seven events.
    src->events.count = 10;
    auto bytes = blob_test::reshape(blob_test::save(innings_stats_schema::kType, src.get()), kRoot,
                                    {{kRoot, "events_items", false, 0, 25},
                                     {kRoot, "ball_records_items", false, 0, 600},
                                     {kRoot, "id_set_items", false, 65009 /* u64 */}});
    // Widening the arrays leaves the stored counts at 10 and 30, so they are raised separately to
    // match the 25 and 600 entries.
    auto patch16 = [&](const char* field, uint16_t v) {
        const long pos = blob_test::root_field_pos(bytes, kRoot, field);
        ASSERT_GE(pos, 0) << field;
        blob_test::put(bytes, size_t(pos), v, 2, false);
    };
    patch16("events_used", 25);
    patch16("ball_records_used", 600);
    // The second id's high word: a stored 8-byte id keeps its low 32 bits.
    const long ids = blob_test::root_field_pos(bytes, kRoot, "id_set_items");
    // Ids are now 8 bytes wide, so the second starts at offset 8 and its high half lies 4 bytes
    // further on in little-endian order.
    blob_test::put(bytes, size_t(ids) + 8 + 4, 0x12345678u, 4, false);
    auto back = fresh_target();
    blob_test::load(innings_stats_schema::kType, back.get(), bytes);
    EXPECT_EQ(back->events.count, 10);
    // The stored 600 is cut to the 500 balls a block can hold, and the 25 events to 10.
    EXPECT_EQ(back->ball_records.count, 500);
    EXPECT_EQ(back->ball_records.entries[29].ball_byte_1, 58);
    // The sample pushed 30 balls, so entry 30 is the first that reads as zeros although it lies
    // within the count.
    EXPECT_EQ(back->ball_records.entries[30].ball_byte_1, 0);
    EXPECT_EQ(back->id_set.entries[1], -5);

    // Three stored events into a block of seven leave three.
    src->events.count = 3;
    auto three = blob_test::save(innings_stats_schema::kType, src.get());
    auto seven = fresh_target();
    for (int32_t k = 0; k < 7; ++k) *seven->events.push_back() = {};
    blob_test::load(innings_stats_schema::kType, seven.get(), three);
    // A shorter stored array replaces the longer one in the target; the four extra events do not
    // stay.
    EXPECT_EQ(seven->events.count, 3);
    EXPECT_EQ(seven->events.entries[2].short_2, 302);
}

TEST(InningsStatsSaved, ReadPlayersReplaceTheBlocksOwn) {
    auto src = sample_block();
    const auto bytes = blob_test::save(innings_stats_schema::kType, src.get());
    auto back = fresh_target();
    // Neither tally 123 nor player 77 is in the blob, so both must be gone after the load, even
    // though player 5 itself is stored.
    back->player_or_add(5)->add_to_tally(2, 9, 123);
    back->player_or_add(77);
    blob_test::load(innings_stats_schema::kType, back.get(), bytes);
    EXPECT_EQ(back->players.count, 3);
    EXPECT_EQ(back->find_line(77), nullptr);
    EXPECT_EQ(back->player(5)->tally(123), nullptr);
    EXPECT_EQ(back->player(5)->tally(1)->counters[0], 5);
    // After a reset the map has no slots at all, and the load has to set up its 34 again before it
    // can place the three players.
    back->reset();  // no slots: the read gives the map its slots back
    blob_test::load(innings_stats_schema::kType, back.get(), bytes);
    EXPECT_EQ(back->players.capacity, 34);
    EXPECT_EQ(back->players.count, 3);
}

}  // namespace
