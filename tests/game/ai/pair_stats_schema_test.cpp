// The saved form of the pair statistics: round trips in both byte orders and under changed
// layouts, with the bytes of the keys checked against hand-worked positions.
#include <gtest/gtest.h>

#include <memory>

#include "game/ai/pair_stats/pair_stats_schema.h"
#include "tests/game/records/blob_reshape.h"

namespace {

using blob_test::Edit;

// Zeroing the storage before construct() makes the starting state independent of what the heap
// held, so members that construct() leaves alone are the same in every record.
std::unique_ptr<PairStats> make_stats() {
    auto s = std::make_unique<PairStats>();
    std::memset(static_cast<void*>(s.get()), 0, sizeof(PairStats));
    s->construct();
    return s;
}

// A record with a value in every saved member.
std::unique_ptr<PairStats> filled() {
    // Values sit at the far ends of arrays and use several distinct bytes, so a short copy or a
    // wrong byte order changes at least one of them. expect_same_saved_members() repeats these
    // numbers as literals, so the two functions must be edited together.
    auto s = make_stats();
    s->entity_a = 3;
    s->entity_b = 9;
    s->selected_index = 4;
    s->float_value = 2.5f;
    s->int_value = -77;
    s->mask = Mask128{{0x0102030405060708ull, 0xF0ull}};
    s->find_or_insert(PairKey{1, 2})->v[63] = 1.25f;
    // Two different bytes: a swap would give 0xEFBE, and the box version test below relies on the
    // low byte being 0xEF.
    s->set_active_pair(PairKey{3, 7}, 0xBEEF);
    s->set_pair_setting(PairKey{3, 7}, 2);
    s->count_pair(PairKey{4, 4});
    s->count_pair(PairKey{4, 4});
    // The entry holds a map of its own. Its value bytes start 4 bytes into the slot, after the
    // key, and are written one by one, so the later check of the first byte for 5 matches this
    // layout.
    PairStatsEntry e;
    e.construct();
    bool found = false;
    const int32_t slot = e.map.find_or_insert(42, &found);
    std::memcpy(e.map.slot(slot) + 4, "\x05\x00\x00\x00", 4);
    e.values[10] = -3.0f;
    e.last = 8;
    s->set_pair_entry(PairKey{5, 6}, e);
    // A reset list already counts all 36 items, so the last one can be written without adding any.
    List36x12* l = s->reset_pair_list(PairKey{7, 7});
    l->items[35] = Triple12{1, -2, 3};
    l->mode = 4;
    l->level = 6;
    l->mode_arg = 0xFFFE;
    // The true argument creates the fielders when the pair has none; the slots not written here
    // keep 128, the empty byte.
    s->find_fielders(PairKey{8, 1}, true)->v[4] = 10;
    // The library must be sized before items[1] is written. Setting 0 keeps its defaults, and its
    // kind of 3 is checked after loading.
    s->resize_settings_with_defaults(2);
    // 12 bytes are the 11 letters and the terminating zero.
    std::memcpy(s->field_settings.items[1].name, "Slip cordon", 12);
    s->field_settings.items[1].categories = 0x2A1;
    s->field_settings.items[1].positions[8] = 61;
    s->setting_rows.count = 1;
    s->setting_rows.items[0].v[7] = 9.0f;
    s->position_bytes[0] = 1;
    s->position_bytes[63] = 200;
    // 128 is the empty byte, so the second order entry is a counted but empty place that has to
    // survive saving.
    s->order.count = 2;
    s->order.items[0] = 5;
    s->order.items[1] = 128;
    // Only the second player has a role other than 0. After the build, table 2 holds flag 0 for
    // 1002 and table 1 holds flag 1 for 1001.
    SidePlayers side{};
    side.count = 2;
    side.ids[0] = 1001;
    side.ids[1] = 1002;
    side.roles[1] = 4;
    s->build_player_flags(side);
    s->pair_categories.insert_value(PairKey{3, 7}, 5);  // not saved
    s->spare_index = 12;                                // not saved
    return s;
}

// Expects b to have been freshly constructed before the load, because the unsaved members are
// compared with their initial values. Only the mask is read from a; everything else is compared
// with the literals used in filled().
void expect_same_saved_members(const PairStats& a, PairStats& b) {
    EXPECT_EQ(b.entity_a, 3);
    EXPECT_EQ(b.entity_b, 9);
    EXPECT_EQ(b.selected_index, 4);
    EXPECT_EQ(b.float_value, 2.5f);
    EXPECT_EQ(b.int_value, -77);
    EXPECT_TRUE(b.mask == a.mask);
    // find_or_insert() would create a row that was lost in loading, so the loss shows as a wrong
    // float here and not as a null pointer.
    EXPECT_EQ(b.find_or_insert(PairKey{1, 2})->v[63], 1.25f);
    ASSERT_NE(b.find_active_pair(PairKey{3, 7}), nullptr);
    EXPECT_EQ(*b.find_active_pair(PairKey{3, 7}), 0xBEEF);
    EXPECT_EQ(*b.pair_setting(PairKey{3, 7}), 2);
    EXPECT_EQ(b.pair_count(PairKey{4, 4}), 2);
    PairStatsEntry e;
    ASSERT_TRUE(b.pair_entry(PairKey{5, 6}, &e));
    const int32_t slot = e.map.find(42);
    // find() returns a slot number, so a number below the capacity is what says the key was found;
    // the slot is read only after that.
    ASSERT_LT(slot, e.map.capacity);
    EXPECT_EQ(e.map.slot(slot)[4], 5);
    EXPECT_EQ(e.values[10], -3.0f);
    EXPECT_EQ(e.last, 8);
    const List36x12* l = b.find_pair_list(PairKey{7, 7});
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count, 36);
    EXPECT_EQ(l->items[35].b, -2);
    EXPECT_EQ(l->mode, 4);
    EXPECT_EQ(l->level, 6);
    EXPECT_EQ(l->mode_arg, 0xFFFE);
    ASSERT_NE(b.find_fielders(PairKey{8, 1}, false), nullptr);
    EXPECT_EQ(b.find_fielders(PairKey{8, 1}, false)->v[4], 10);
    EXPECT_EQ(b.find_fielders(PairKey{8, 1}, false)->v[5], 128);
    ASSERT_EQ(b.field_settings.count, 2);
    EXPECT_STREQ(b.field_settings.items[1].name, "Slip cordon");
    EXPECT_EQ(b.field_settings.items[1].categories, 0x2A1u);
    EXPECT_EQ(b.field_settings.items[1].positions[8], 61);
    EXPECT_EQ(b.field_settings.items[0].kind, 3);
    ASSERT_EQ(b.setting_rows.count, 1);
    EXPECT_EQ(b.setting_rows.items[0].v[7], 9.0f);
    EXPECT_EQ(b.position_bytes[63], 200);
    ASSERT_EQ(b.order.count, 2);
    EXPECT_EQ(b.order.items[0], 5);
    EXPECT_EQ(b.order.items[1], 128);
    // 9 is neither of the expected flags, so a call that left the output alone would not pass as 0
    // or 1.
    uint8_t flag = 9;
    ASSERT_EQ(b.player_flag_tables.count, 3);
    ASSERT_TRUE(b.player_flag(2, 1002, &flag));
    EXPECT_EQ(flag, 0);
    ASSERT_TRUE(b.player_flag(1, 1001, &flag));
    EXPECT_EQ(flag, 1);
    // These two were set in the source but are not saved, so they keep what construct() gave them,
    // while loaded is set to 1 by the load.
    EXPECT_EQ(b.pair_categories.count, 0);
    EXPECT_EQ(b.spare_index, -1);
    EXPECT_EQ(b.loaded, 1);
}

}  // namespace

// The saved blob is loaded once as written and once converted to the opposite byte order. Each
// pass uses a new record, so nothing from the first load can satisfy the checks of the second.
TEST(PairStatsSchema, RoundTripsInBothByteOrders) {
    auto a = filled();
    const std::vector<uint8_t> blob = blob_test::save(pair_stats_schema::kType, a.get());
    ASSERT_FALSE(blob.empty());
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        auto b = make_stats();
        const auto bytes = big ? blob_test::other_order(blob, "PairStats") : blob;
        EXPECT_EQ(blob_test::load(pair_stats_schema::kType, b.get(), bytes).status, SchemaLoadStatus::Loaded);
        expect_same_saved_members(*a, *b);
    }
}

// After one declaration, asking for the layout by name again must return the same root, report
// that it existed and leave the number of layouts unchanged.
TEST(PairStatsSchema, DeclaringTwiceAddsNothing) {
    RecordDatabase db;
    db.init();
    bool existed = false;
    RecordLayout* root = db.find_or_create_layout("PairStats", &existed);
    SchemaContext ctx{root, &db, nullptr, nullptr, nullptr, 0, 0};
    pair_stats_schema::declare(ctx);
    const int32_t fields = root->field_count();
    const int32_t layouts = db.program_layout_count();
    EXPECT_EQ(db.find_or_create_layout("PairStats", &existed), root);
    EXPECT_TRUE(existed);
    // Keys are 121 elements of two one-byte boxes whatever the map.
    const RecordField* keys = root->find_field("pair_rows_keys");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->count, 121);
    // A key element is 2 bytes, one for each half of the pair, so a full key block takes 121 * 2 =
    // 242 bytes.
    EXPECT_EQ(db.layout_at(keys->layout)->size, 2u);
    // The terms add up to 37 root fields; adding or removing a saved member means changing this
    // sum.
    EXPECT_EQ(fields, 2 + 3 + 3 + 2 + 2 + 3 + 3 + 2 + 3 + 3 + 3 + 2 + 2 + 1 + 3);
    EXPECT_EQ(db.program_layout_count(), layouts);
    db.destroy();
}

// Saving walks the map by slot and not by insertion, and writes keys and values as parallel
// arrays, so element n of one belongs to element n of the other. Reordering only one of them would
// attach counts to the wrong pairs.
TEST(PairStatsSchema, KeysAreWrittenSecondByteFirstInSlotOrder) {
    auto a = make_stats();
    // Start slots: (0, 152) at 160, (0, 9) at 17, (29, 5) at 5; inserted out of slot order.
    a->count_pair(PairKey{0, 152});
    // For these keys with a first byte of 0 the start slot is the second byte plus 8: 9 + 8 = 17
    // and 152 + 8 = 160.
    a->count_pair(PairKey{0, 9});
    a->count_pair(PairKey{29, 5});
    a->count_pair(PairKey{29, 5});
    a->count_pair(PairKey{3, 7});
    ASSERT_EQ(a->pair_counters.find(PairKey{3, 7}), 71);  // (8 << 3) + 7
    const std::vector<uint8_t> blob = blob_test::save(pair_stats_schema::kType, a.get());
    const long keys = blob_test::root_field_pos(blob, "PairStats", "pair_counters_keys");
    const long values = blob_test::root_field_pos(blob, "PairStats", "pair_counters_items");
    const long count = blob_test::root_field_pos(blob, "PairStats", "pair_counters_used");
    ASSERT_GT(keys, 0);
    // Five calls touched four distinct keys, so four elements are used.
    EXPECT_EQ(blob_test::get(blob, size_t(count), 2, false), 4u);
    std::vector<std::pair<int, int>> stored;
    for (int i = 0; i < 4; ++i) stored.push_back({blob[size_t(keys) + 2 * i], blob[size_t(keys) + 2 * i + 1]});
    // Slots 5, 17, 71 and 160 in rising order hold (29, 5), (0, 9), (3, 7) and (0, 152); each is
    // stored with its second byte in front.
    const std::vector<std::pair<int, int>> in_slot_order = {{5, 29}, {9, 0}, {7, 3}, {152, 0}};
    EXPECT_EQ(stored, in_slot_order);
    EXPECT_EQ(blob_test::get(blob, size_t(values), 4, false), 2u);  // (29, 5) counted twice
    auto b = make_stats();
    blob_test::load(pair_stats_schema::kType, b.get(), blob);
    EXPECT_EQ(b->pair_count(PairKey{29, 5}), 2);
    EXPECT_EQ(b->pair_count(PairKey{0, 152}), 1);
    EXPECT_EQ(b->pair_counters.count, 4);
}

// Each block loads its own reshaped copy of one saved blob, so the cases do not affect each other.
// Targets made with filled() already hold data, which shows whether a load clears a map or leaves
// old entries behind.
TEST(PairStatsSchema, ChangedLayoutsLoadWhatTheyCan) {
    auto a = filled();
    const std::vector<uint8_t> blob = blob_test::save(pair_stats_schema::kType, a.get());

    // A renamed byte-box member reads 128: entities, order entries and every pair key, so the
    // maps with keys come back empty.
    {
        auto b = filled();
        blob_test::load(pair_stats_schema::kType, b.get(),
                        blob_test::reshape(blob, "PairStats", {Edit{"ByteBox", "value", false, 0, 0, "v2"}}, true));
        EXPECT_EQ(b->entity_a, 128);
        EXPECT_EQ(b->order.items[0], 128);
        // With both halves reading 128 every saved key is the empty key, which is skipped, and the
        // entries the target held before are gone too.
        EXPECT_EQ(b->pair_counters.count, 0);
        EXPECT_EQ(b->pair_rows.count, 0);
        // int_value is not kept in a byte box, so the rename does not reach it.
        EXPECT_EQ(b->int_value, -77);
        EXPECT_EQ(b->loaded, 1);
    }
    // No pair_lists member empties that map; the rest loads.
    {
        auto b = filled();
        // This list exists only in the target, so a count of 0 afterwards proves the map was
        // emptied rather than left as it was.
        b->reset_pair_list(PairKey{9, 9});
        blob_test::load(pair_stats_schema::kType, b.get(),
                        blob_test::reshape(blob, "PairStats", {Edit{"PairStats", "pair_lists_used", true}}));
        EXPECT_EQ(b->pair_lists.count, 0);
        // The target had already counted this pair twice; 2 and not 4 shows that loading replaces
        // the counter and does not add to it.
        EXPECT_EQ(b->pair_count(PairKey{4, 4}), 2);
    }
    // No items member in the stored list layout: the list keeps its stored count, with zero items,
    // and its other members load.
    {
        auto b = make_stats();
        blob_test::load(pair_stats_schema::kType, b.get(),
                        blob_test::reshape(blob, "PairStats", {Edit{"List36x12", "items_items", true}}));
        const List36x12* l = b->find_pair_list(PairKey{7, 7});
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->count, 36);
        // The saved item held -2 here; 0 shows that the items were not read although the count
        // was.
        EXPECT_EQ(l->items[35].b, 0);
        EXPECT_EQ(l->mode, 4);
        EXPECT_EQ(l->mode_arg, 0xFFFE);
    }
    // Widened and narrowed scalars convert by width.
    {
        auto b = make_stats();
        blob_test::load(pair_stats_schema::kType, b.get(),
                        blob_test::reshape(blob, "PairStats",
                                           {Edit{"PairStats", "float_value", false, 65011},
                                            Edit{"PairStats", "int_value", false, 65004}},
                                           true));
        // 2.5 and -77 convert without rounding, so exact comparison is valid.
        EXPECT_EQ(b->float_value, 2.5f);
        EXPECT_EQ(b->int_value, -77);
    }
}

// A U16Box of the other layout version keeps its value in a one-byte member of its own: that byte
// is the value. Without either member the value reads 0.
TEST(PairStatsSchema, ActivePairsReadTheOneByteMemberOfTheOtherBoxVersion) {
    auto a = filled();
    const std::vector<uint8_t> blob = blob_test::save(pair_stats_schema::kType, a.get());
    {
        auto b = make_stats();
        blob_test::load(pair_stats_schema::kType, b.get(),
                        blob_test::reshape(blob, "PairStats", {Edit{"U16Box", "value", false, 65001, 0, "byte", true}}));
        ASSERT_NE(b->find_active_pair(PairKey{3, 7}), nullptr);
        // The saved value was 0xBEEF; narrowed to one byte it keeps the low half, 0xEF.
        EXPECT_EQ(*b->find_active_pair(PairKey{3, 7}), 0xEF);
    }
    {
        auto b = make_stats();
        blob_test::load(pair_stats_schema::kType, b.get(),
                        blob_test::reshape(blob, "PairStats", {Edit{"U16Box", "value", false, 0, 0, "other", true}}));
        // The pair is still present because its key is stored in byte boxes, which this edit does
        // not touch; only the value falls back to 0.
        ASSERT_NE(b->find_active_pair(PairKey{3, 7}), nullptr);
        EXPECT_EQ(*b->find_active_pair(PairKey{3, 7}), 0);
    }
}

// Stored counts are limited to the capacity of the array they fill: 64 floats, 356 settings and
// 121 map elements. The claimed counts are patched straight into the blob, since saving a real
// record cannot produce them.
TEST(PairStatsSchema, CountsAreClampedToWhatTheRecordHolds) {
    auto a = make_stats();
    a->find_or_insert(PairKey{1, 1})->v[0] = 1.0f;
    a->resize_settings_with_defaults(3);
    // A hand of 2 is settled from the name during loading: RH in the name gives 0, otherwise 1.
    // The third setting has the marker as well, but its hand is already 1 and is not changed.
    a->field_settings.items[0].hand = 2;
    std::memcpy(a->field_settings.items[0].name, "Deep RH", 8);
    a->field_settings.items[1].hand = 2;
    std::memcpy(a->field_settings.items[1].name, "Deep LH", 8);
    a->field_settings.items[2].hand = 1;
    std::memcpy(a->field_settings.items[2].name, "RH", 3);
    std::vector<uint8_t> blob = blob_test::save(pair_stats_schema::kType, a.get());

    // Stretch the float block to 70 elements and claim 70: 64 are read, nothing past the row.
    std::vector<uint8_t> wide =
        blob_test::reshape(blob, "PairStats", {Edit{"FloatArray64", "floats_items", false, 0, 70}});
    const long rows = blob_test::field_pos(wide, {{"PairStats", "pair_rows_items"}, {"FloatArray64", "floats_used"}});
    ASSERT_GT(rows, 0);
    // The count is written as two bytes, low byte first, matching the order of the blob as saved.
    blob_test::put(wide, size_t(rows), 70, 2, false);
    // Claim 400 settings: 356 are loaded, the saved three first.
    const long settings = blob_test::root_field_pos(wide, "PairStats", "field_settings_used");
    blob_test::put(wide, size_t(settings), 400, 2, false);
    auto b = make_stats();
    blob_test::load(pair_stats_schema::kType, b.get(), wide);
    EXPECT_EQ(b->find_or_insert(PairKey{1, 1})->v[0], 1.0f);
    EXPECT_EQ(b->field_settings.count, 356);
    EXPECT_EQ(b->field_settings.items[0].hand, 0);  // marker found
    EXPECT_EQ(b->field_settings.items[1].hand, 1);  // marker absent
    EXPECT_EQ(b->field_settings.items[2].hand, 1);  // 0 or 1 kept

    // A map count beyond 121 is clamped (the zero-filled elements past the written one read as
    // the key (0, 0)); a saved empty key is skipped.
    const long used = blob_test::root_field_pos(blob, "PairStats", "pair_rows_used");
    const long keys = blob_test::root_field_pos(blob, "PairStats", "pair_rows_keys");
    blob_test::put(blob, size_t(used), 5000, 2, false);
    // Both halves become 128, which turns the only real key, (1, 1), into the empty key.
    blob[size_t(keys)] = 128;
    blob[size_t(keys) + 1] = 128;
    auto c = make_stats();
    blob_test::load(pair_stats_schema::kType, c.get(), blob);
    EXPECT_FALSE(c->pair_rows.contains(PairKey{1, 1}));
    EXPECT_TRUE(c->pair_rows.contains(PairKey{0, 0}));
    // 5000 is cut to 121 elements: the first is skipped and the 120 zero ones all name (0, 0), so
    // they end up in a single entry.
    EXPECT_EQ(c->pair_rows.count, 1);
    EXPECT_EQ(c->loaded, 1);
}

// Fills the library to its capacity of 356 with settings that differ from each other, so an index
// that slips by one or a record cut short changes the bytes compared.
TEST(PairStatsSchema, AFullLibraryOfSettingsRoundTrips) {
    auto a = make_stats();
    a->resize_settings_with_defaults(PairStats::kSettings);
    ASSERT_EQ(a->field_settings.count, 356);
    for (int32_t i = 0; i < PairStats::kSettings; ++i) {
        FieldSetting& s = a->field_settings.items[i];
        std::snprintf(s.name, sizeof s.name, "Setting %d", i);
        // Unsigned multiplication wraps, which is well defined, and spreads the index over all 32
        // bits.
        s.categories = uint32_t(i) * 2654435761u;
        // Only 0 and 1 are used, because loading rewrites a hand of 2 from the name and the byte
        // comparison would then differ.
        s.hand = uint8_t(i & 1);
        s.kind = uint8_t(i % 5);
        // Codes stay within 0 to 64; setting 0 gets 0, 7, 14 and so on up to 56.
        for (int p = 0; p < 9; ++p) s.positions[p] = uint8_t((i + p * 7) % 65);
        // hand, spare and enabled take bits 0, 1 and 2 of the index, so eight settings in a row
        // cover every combination; setting 6 has 0, 1, 1.
        s.spare = uint8_t((i >> 1) & 1);
        s.enabled = uint8_t((i >> 2) & 1);
    }
    const std::vector<uint8_t> blob = blob_test::save(pair_stats_schema::kType, a.get());
    for (bool big : {false, true}) {
        auto b = make_stats();
        blob_test::load(pair_stats_schema::kType, b.get(), big ? blob_test::other_order(blob, "PairStats") : blob);
        ASSERT_EQ(b->field_settings.count, 356);
        // Whole records are compared, so the name bytes after the terminator have to match as
        // well.
        for (int32_t i = 0; i < PairStats::kSettings; ++i)
            ASSERT_EQ(std::memcmp(&b->field_settings.items[i], &a->field_settings.items[i], sizeof(FieldSetting)), 0)
                << "setting " << i << (big ? " (big-endian)" : "");
    }
}
