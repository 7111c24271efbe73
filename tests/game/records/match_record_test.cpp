/*
 * Exercises MatchRecord from construction through copying, resetting, saving and loading. Most
 * tests build a record, give it values through fill, then either assign it or turn it into a blob
 * with blob_test::save and read that back into a second record, where expect_same compares the
 * two. Blobs may be patched or reshaped in between, so that a load meets other byte orders, absent
 * members, other widths or excessive counts. Because load writes into an existing record, the
 * values put there beforehand decide whether a check proves "loaded", "kept" or "cleared".
 */
#include "game/records/match_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "host/os/time.h"
#include "tests/game/records/blob_reshape.h"

namespace {

// Layout name at which the position lookups and reshape edits begin. It has to equal the name the
// schema declares for the root, or the lookups find nothing.
constexpr const char* kRoot = "MatchRecord";

// Hands out a freshly constructed record, so whatever a load or copy leaves alone still shows its
// construction value.
std::unique_ptr<MatchRecord> make() { return std::make_unique<MatchRecord>(); }

TEST(MatchRecord, NewRecord) {
    // File time counts 100-nanosecond ticks from 1601. Subtracting 116444736000000000 moves the
    // origin to 1970, and dividing by 10000000 turns ticks into seconds. The clock is read on both
    // sides of the construction, so the record's own stamps must fall between the two readings.
    const int64_t before = (host::file_time_now() - 116444736000000000LL) / 10000000LL;
    auto r = make();
    const int64_t after = (host::file_time_now() - 116444736000000000LL) / 10000000LL;
    EXPECT_EQ(r->slot, -1);
    EXPECT_EQ(r->name[0], 0);
    EXPECT_EQ(r->link.linked, 0);
    EXPECT_EQ(r->link.ref_a, -1);
    EXPECT_EQ(r->link.document_id, -1);
    // Looks at raw bytes 16 to 22 of the link, so this check depends on the order and packing of
    // the link's members as well as on their values.
    const uint8_t* link = reinterpret_cast<const uint8_t*>(&r->link);
    const uint8_t tail[7] = {0, 0, 5, 5, 255, 255, 255};
    EXPECT_EQ(std::memcmp(link + 16, tail, 7), 0);
    EXPECT_EQ(r->date.year, 2077);
    EXPECT_EQ(r->date.month, 1);
    EXPECT_EQ(r->date.day, 1);
    EXPECT_EQ(r->date.hour, 12);
    EXPECT_EQ(r->date.minute, 0);
    EXPECT_EQ(r->script_switch, 1);
    EXPECT_EQ(r->document.option_a, 1);
    EXPECT_EQ(r->document.option_b, 1);
    EXPECT_GE(r->document.created, before);
    EXPECT_LE(r->document.modified, after);
    // The bracket above uses the same clock as the record. This fixed floor, a moment in late
    // 2023, also shows that the clock and the conversion yield a present-day number of seconds.
    EXPECT_GT(r->document.created, 1700000000);
    EXPECT_EQ(r->innings[3].batting_order[11], -1);
    EXPECT_EQ(r->innings[0].batting_lines.capacity(), 16);
    EXPECT_EQ(r->setup.ids.capacity(), 886);
    EXPECT_EQ(r->setup.ids.fields.limit, 665);
    EXPECT_EQ(r->setup.texts.capacity, 2);
    EXPECT_EQ(r->side2.sheet.capacity, 12);
    EXPECT_EQ(r->setup.config.number_g, 14);
    EXPECT_EQ(r->overrides.overrides[35], 0.5f);
}

// Stores a pair by asking the map for the key's slot and writing key and value there as eight raw
// bytes, key first. The found flag is ignored, so an existing key is simply overwritten. A failed
// ASSERT in here leaves this helper but not the calling test.
void put_id(MatchRecord& r, int32_t key, int32_t value) {
    bool found = false;
    const int32_t s = r.setup.ids.find_or_insert(&key, &found);
    ASSERT_GE(s, 0);
    const int32_t pair[2] = {key, value};
    std::memcpy(r.setup.ids.slot(s), pair, 8);
}
// A key that is absent makes find return an index at or past the capacity, which is answered with
// -999. That must stay different from the values the tests store, such as 50, -2 and 60. The bound
// is tested before the slot is read, which also covers a map whose capacity is 0 after reset.
int32_t get_id(const MatchRecord& r, int32_t key) {
    const int32_t s = r.setup.ids.find(key);
    if (s >= r.setup.ids.capacity()) return -999;
    int32_t pair[2];
    std::memcpy(pair, r.setup.ids.slot(s), 8);
    return pair[1];
}

// Gives a record values that differ from those of a new one, in nested parts too. The result is
// the same on each call, so two separately filled records can be compared. Later tests quote some
// of these numbers directly, among them team 21, setting 31, pair id -13 and the modified time, so
// a change here has to be carried over to them.
void fill(MatchRecord& r) {
    std::strcpy(r.name, "A match");
    r.slot = 7;
    r.link.linked = 1;
    r.link.ref_a = 3;
    r.link.ref_b = 4;
    r.link.document_id = 0x12345;
    r.link.b0 = 9;
    r.flags = 5;
    r.innings[1].batting_side = 2;
    r.innings[1].batting_order[0] = 101;
    r.innings[1].bowling_order[9] = 7;
    // The two bytes differ, so a load that failed to swap them would give 0x0201 and be noticed. A
    // value such as 0x0101 would hide that.
    r.innings[1].extras.no_balls = 0x0102;
    // Lines are requested out of numeric order and for indices the innings does not hold yet, so
    // the call has to create them. Index 7 gets player 21 and 47 runs, index 4 gets 12 and 44,
    // index 9 gets 27 and 49.
    for (int32_t index : {7, 4, 9}) {
        BowlingLine* l = r.innings[1].bowling_line_at_index(index);
        l->player_id = index * 3;
        l->runs_conceded = static_cast<uint16_t>(index + 40);
    }
    r.setup.config.rules.set_name("Rules");
    r.setup.config.rules.over_limits[0] = {20, 20};
    r.setup.config.setting_a1 = 31;
    std::strcpy(r.setup.scene.scene_name, "ground");
    r.setup.scene.graph_id = 1030;
    r.setup.scene.settings[4] = 6;
    r.setup.scene.value64 = -3;
    put_id(r, 5, 50);
    put_id(r, 1025, -2);
    // The count is raised by hand, so the entry is reset before its fields are written; a reset
    // placed after them could undo the values.
    r.setup.texts.count = 1;
    EntryRecord& e = r.setup.texts.entries[0];
    e.reset();
    e.source_id = 77;
    e.more_values.set_type(0x0A0B0C0D0E0Full);
    // The count has to match the bytes written below, because the comparison reads exactly that
    // many. The letters repeat every 26 bytes, so the last one, at 1049, is 'a' + 9, and data
    // shifted by a few bytes would not compare equal.
    e.more_values.byte_count = 1050;
    for (int i = 0; i < 1050; ++i) e.more_values.data[i] = uint8_t('a' + i % 26);
    e.keep_labels = 1;
    // 0xFFFF has to come back as 65535 and not as -1, while the id of the third pair is negative
    // and has to keep its sign. The second pair stays as constructed.
    r.pairs[0] = {11, 0xFFFF, {0, 0}};
    r.pairs[2] = {-13, 14, {0, 0}};
    r.side1.team_id = 21;
    r.side1.second_team_id = 22;
    r.side1.entry_choice = 2;
    // The count is separate from the array and must cover the ids written next, 1000 to 1010,
    // since copying, saving and comparing stop at it.
    r.side1.sheet.count = 11;
    for (int i = 0; i < 11; ++i) r.side1.sheet.players[i] = 1000 + i;
    r.side1.sheet.role_players[2] = 1003;
    // The two flags behave differently: flag_b survives a save and a load, while flag_a is copied
    // by assign but not stored.
    r.side1.sheet.flag_a = 1;
    r.side1.sheet.flag_b = 1;
    std::strcpy(r.side1.sheet.label, "first");
    r.side2.team_id = 31;
    r.record_flag = 1;
    r.date = {2031, 12, 24, 18, 45};
    std::strcpy(r.document.text_a, "text a");
    std::strcpy(r.document.short_b, "short b");
    r.document.number = -8;
    r.document.option_b = 0;
    r.document.created = 1600000000;
    // Needs more than 32 bits, so a path that narrows the time is exposed by the missing top
    // digit.
    r.document.modified = 0x123456789ll;
    r.overrides.overrides[3] = 4.5f;
    r.overrides.set_text("over");
}

// Compares what both a copy and a round trip preserve. The slot is included, so callers that keep
// a different slot must align it first, and side1.sheet.flag_a is left out because it is not
// saved. An ASSERT that fails here ends this function while the calling test goes on.
void expect_same(const MatchRecord& a, const MatchRecord& b) {
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.slot, b.slot);
    // The 23 bytes end exactly with the seven tail bytes that the construction test checks from
    // offset 16.
    EXPECT_EQ(std::memcmp(&a.link, &b.link, 23), 0);
    EXPECT_EQ(a.flags, b.flags);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.innings[i].batting_side, b.innings[i].batting_side);
        EXPECT_EQ(std::memcmp(a.innings[i].batting_order, b.innings[i].batting_order, 48), 0);
        EXPECT_EQ(std::memcmp(a.innings[i].bowling_order, b.innings[i].bowling_order, 40), 0);
        EXPECT_EQ(std::memcmp(&a.innings[i].extras, &b.innings[i].extras, 8), 0);
        EXPECT_EQ(a.innings[i].bowling_lines.count(), b.innings[i].bowling_lines.count());
        // Lines are looked up by index, so their storage order does not matter. Innings without
        // lines yield null on both sides; the ASSERT stops a null on one side from reaching
        // memcmp.
        for (int32_t index : {7, 4, 9}) {
            const BowlingLine* la = a.innings[i].bowling_line_at(index);
            const BowlingLine* lb = b.innings[i].bowling_line_at(index);
            ASSERT_EQ(la == nullptr, lb == nullptr);
            if (la) {
                EXPECT_EQ(std::memcmp(la, lb, sizeof(BowlingLine)), 0);
            }
        }
    }
    EXPECT_TRUE(a.setup.config.rules.equals(b.setup.config.rules));
    EXPECT_EQ(a.setup.config.setting_a1, b.setup.config.setting_a1);
    EXPECT_EQ(std::memcmp(&a.setup.scene, &b.setup.scene, sizeof(BufferSetHeader)), 0);
    EXPECT_EQ(get_id(a, 5), get_id(b, 5));
    EXPECT_EQ(get_id(a, 1025), get_id(b, 1025));
    // Two absent keys would both answer -999 and look equal, so the number of stored ids is
    // compared as well.
    EXPECT_EQ(a.setup.ids.count(), b.setup.ids.count());
    ASSERT_EQ(a.setup.texts.count, b.setup.texts.count);
    for (int i = 0; i < a.setup.texts.count; ++i) {
        const EntryRecord& x = a.setup.texts.entries[i];
        const EntryRecord& y = b.setup.texts.entries[i];
        EXPECT_EQ(x.source_id, y.source_id);
        for (auto [p, q] : {std::pair{&x.main_values, &y.main_values}, std::pair{&x.more_values, &y.more_values}}) {
            EXPECT_EQ(p->type(), q->type());
            // The counts must agree before the data is compared, as the length comes from one side
            // only. A count of 0 compares no bytes, which is the case for a blob that was never
            // filled.
            ASSERT_EQ(p->byte_count, q->byte_count);
            EXPECT_EQ(std::memcmp(p->data, q->data, size_t(p->byte_count)), 0);
        }
        EXPECT_EQ(x.keep_labels, y.keep_labels);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.pairs[i].id, b.pairs[i].id);
        EXPECT_EQ(a.pairs[i].value, b.pairs[i].value);
    }
    for (auto [x, y] : {std::pair{&a.side1, &b.side1}, std::pair{&a.side2, &b.side2}}) {
        EXPECT_EQ(x->team_id, y->team_id);
        EXPECT_EQ(x->second_team_id, y->second_team_id);
        EXPECT_EQ(x->entry_choice, y->entry_choice);
        ASSERT_EQ(x->sheet.count, y->sheet.count);
        // Ids past the count are not part of the sheet's value and may differ, for instance after
        // assign, which leaves the old ones in place.
        EXPECT_EQ(std::memcmp(x->sheet.players, y->sheet.players, sizeof(int32_t) * size_t(x->sheet.count)), 0);
        EXPECT_EQ(std::memcmp(x->sheet.role_players, y->sheet.role_players, 16), 0);
        EXPECT_STREQ(x->sheet.label, y->sheet.label);
        EXPECT_EQ(x->sheet.flag_b, y->sheet.flag_b);
    }
    EXPECT_EQ(a.record_flag, b.record_flag);
    EXPECT_EQ(std::memcmp(&a.date, &b.date, sizeof(PackedDate)), 0);
    // A whole-struct comparison also takes in the bytes behind each text's terminator, so those
    // have to match too.
    EXPECT_EQ(std::memcmp(&a.document, &b.document, sizeof(DocumentInfo)), 0);
    EXPECT_EQ(std::memcmp(&a.overrides, &b.overrides, sizeof(OverrideBlock)), 0);
}

TEST(MatchRecord, AssignAndIdentity) {
    auto src = make();
    fill(*src);
    auto dst = make();
    dst->slot = 3;
    dst->assign_keep_slot(*src);
    EXPECT_EQ(dst->slot, 3);
    // assign_keep_slot left the 3 in place. The slots are made equal now because expect_same would
    // otherwise report them.
    dst->slot = src->slot;
    expect_same(*dst, *src);
    EXPECT_EQ(dst->side1.sheet.flag_a, 1);
    EXPECT_EQ(dst->script_switch, src->script_switch);
    // The copied map answers from its own area.
    put_id(*dst, 6, 60);
    // The key added to the copy must be unknown to the source. If both maps used one storage area,
    // the source would find it here.
    EXPECT_EQ(get_id(*src, 6), -999);
    // The unused entry keeps blob byte counts 0.
    EXPECT_EQ(dst->setup.texts.entries[1].main_values.byte_count, 0);

    auto same = make();
    fill(*same);
    // Assigning a record to itself must not destroy its contents. The outcome is compared with the
    // separately filled src, since comparing it with itself would prove nothing.
    same->assign(*same);
    expect_same(*same, *src);

    EXPECT_TRUE(src->same_identity(*dst));
    // Identity does not depend on the name, but it does depend on the link: changing b0 from 9 to
    // 8 is enough to break it.
    std::strcpy(dst->name, "other name");
    EXPECT_TRUE(src->same_identity(*dst));
    dst->link.b0 = 8;
    EXPECT_FALSE(src->same_identity(*dst));

    EXPECT_EQ(&src->side(1), &src->side1);
    // Just the value 1 selects side1; the other values tried here, 0 included, fall to side2.
    for (uint8_t which : {0, 2, 7}) EXPECT_EQ(&src->side(which), &src->side2) << int(which);
}

// The smaller sheet brings three ids, so positions 0 to 2 are overwritten and position 3 keeps its
// old 50 + 3 = 53. Readers must therefore go by the count and not by what the array holds.
TEST(MatchRecord, SheetAssignCopiesUsedPlayers) {
    TeamSheet big, small;
    big.count = 11;
    for (int i = 0; i < 11; ++i) big.players[i] = 50 + i;
    small.count = 3;
    for (int i = 0; i < 3; ++i) small.players[i] = i + 1;
    big.assign(small);
    EXPECT_EQ(big.count, 3);
    EXPECT_EQ(big.players[2], 3);
    EXPECT_EQ(big.players[3], 53);
}

// A reset record is not the same as a new one: the id map goes from a capacity of 886 to 0, and
// the batting lines from 16 to 0. Assigning to it has to set that storage up again before values
// can be copied in, which the comparison and the final capacity confirm.
TEST(MatchRecord, ResetLeavesDeadStorageThatACopyRevives) {
    auto src = make();
    fill(*src);
    auto r = make();
    fill(*r);
    r->reset();
    EXPECT_EQ(r->side1.sheet.count, 0);
    EXPECT_EQ(r->setup.ids.capacity(), 0);
    EXPECT_EQ(r->setup.texts.count, 0);
    EXPECT_EQ(r->setup.config.rules.code_count(), 0);
    EXPECT_EQ(r->innings[0].batting_lines.capacity(), 0);
    r->assign(*src);
    expect_same(*r, *src);
    EXPECT_EQ(r->setup.ids.capacity(), 886);
}

TEST(MatchRecord, RoundTripsInEitherByteOrder) {
    auto src = make();
    fill(*src);
    // The target starts with slot 4, so finding -1 afterwards proves that the slot was read and
    // that its sign survived.
    src->slot = -1;
    const auto native = blob_test::save(match_record_schema::kType, src.get());
    ASSERT_FALSE(native.empty());
    for (const auto& bytes : {native, blob_test::other_order(native, kRoot)}) {
        auto back = make();
        back->slot = 4;
        EXPECT_EQ(blob_test::load(match_record_schema::kType, back.get(), bytes).status, SchemaLoadStatus::Loaded);
        expect_same(*back, *src);
        EXPECT_EQ(back->slot, -1);
        // Not saved: keep their values.
        EXPECT_EQ(back->side1.sheet.flag_a, 0);
    }
}

TEST(MatchRecord, StoredCountsAreCut) {
    auto src = make();
    fill(*src);
    auto bytes = blob_test::save(match_record_schema::kType, src.get());
    const long pairs = blob_test::root_field_pos(bytes, kRoot, "pairs_used");
    const long innings = blob_test::root_field_pos(bytes, kRoot, "innings_used");
    const long players =
        blob_test::field_pos(bytes, {{kRoot, "side1"}, {"MatchSide", "sheet"}, {"TeamSheet", "players_used"}});
    ASSERT_GT(players, 0);
    // Overwrites the low byte of the stored counts, relying on the native blob being
    // little-endian. The values exceed what the record can hold: 5 for three pairs, 9 for four
    // innings, 20 for twelve players. The load must limit them, so the sheet ends with 12 and the
    // members beyond stay in step.
    bytes[pairs] = 5;
    bytes[innings] = 9;
    bytes[players] = 20;
    auto back = make();
    blob_test::load(match_record_schema::kType, back.get(), bytes);
    EXPECT_EQ(back->pairs[2].id, -13);
    EXPECT_EQ(back->innings[1].batting_order[0], 101);
    EXPECT_EQ(back->side1.sheet.count, 12);

    // With a count of 1 just the first pair is read. The third keeps the 99 given to it
    // beforehand, although the blob still carries -13 for it.
    bytes[pairs] = 1;
    auto keep = make();
    keep->pairs[2] = {99, 98, {0, 0}};
    blob_test::load(match_record_schema::kType, keep.get(), bytes);
    EXPECT_EQ(keep->pairs[0].id, 11);
    EXPECT_EQ(keep->pairs[0].value, 0xFFFF);
    EXPECT_EQ(keep->pairs[2].id, 99);
}

TEST(MatchRecord, MissingMembersKeepTheRecordsValues) {
    auto src = make();
    fill(*src);
    const auto native = blob_test::save(match_record_schema::kType, src.get());
    // An edit names a layout and a stored field, and true removes that field. The last argument
    // asks for big-endian output, so absence and byte swapping are covered together.
    const auto bytes = blob_test::reshape(native, kRoot,
                                          {{kRoot, "document", true},
                                           {kRoot, "overrides", true},
                                           {kRoot, "flags", true},
                                           {"MatchSide", "side_byte", true},
                                           {"TeamSheet", "label", true}},
                                          true);
    // The values set below differ from those in the blob's source, for example flags 3 against 5
    // and entry_choice 1 against 2, so a kept value cannot be mistaken for a loaded one.
    // entry_choice is stored under the name side_byte, which is why dropping that field leaves it
    // alone.
    auto back = make();
    std::strcpy(back->document.text_b, "kept");
    back->document.created = 5;
    back->overrides.overrides[0] = 1.0f;
    back->flags = 3;
    back->side1.entry_choice = 1;
    std::strcpy(back->side1.sheet.label, "gone");
    blob_test::load(match_record_schema::kType, back.get(), bytes);
    EXPECT_STREQ(back->document.text_b, "kept");
    EXPECT_EQ(back->document.created, 5);
    EXPECT_EQ(back->overrides.overrides[0], 1.0f);
    EXPECT_EQ(back->flags, 3);
    EXPECT_EQ(back->side1.entry_choice, 1);
    EXPECT_EQ(back->side1.sheet.label[0], 0);  // a missing text is cleared
    EXPECT_EQ(back->side1.team_id, 21);
    EXPECT_EQ(back->setup.config.setting_a1, 31);
}

TEST(MatchRecord, RootMembersMissingOrOfOtherWidths) {
    auto src = make();
    fill(*src);
    // Chosen because its two stored bytes are all ones: sign extension would give -1, the slot of
    // a new record, and zero extension gives 65535.
    src->slot = 0xFFFF;
    const auto native = blob_test::save(match_record_schema::kType, src.get());
    // A slot stored in two bytes reads zero-extended, never as -1.
    for (bool big : {false, true}) {
        auto back = make();
        blob_test::load(match_record_schema::kType, back.get(),
                        blob_test::reshape(native, kRoot, {{kRoot, "slot", false, 65005, 0}}, big));
        EXPECT_EQ(back->slot, 65535);
    }
    const auto bytes = blob_test::reshape(
        native, kRoot, {{kRoot, "name", true}, {kRoot, "recordFlag", true}, {kRoot, "slot", true},
                        {"MatchSide", "team_ref", true}});
    auto back = make();
    // These members react differently when absent. The name is cleared and record_flag becomes 0,
    // whereas the slot and both team_ref values stay as set here, so presets other than zero are
    // needed to tell the cases apart.
    std::strcpy(back->name, "old name");
    back->record_flag = 1;
    back->slot = 7;
    back->side1.team_ref = 5;
    back->side2.team_ref = 6;
    blob_test::load(match_record_schema::kType, back.get(), bytes);
    EXPECT_EQ(back->name[0], 0);
    EXPECT_EQ(back->record_flag, 0);
    EXPECT_EQ(back->slot, 7);
    EXPECT_EQ(back->side1.team_ref, 5);
    EXPECT_EQ(back->side2.team_ref, 6);
    EXPECT_EQ(back->side1.team_id, 21);  // the side's other members still load
}

TEST(MatchRecord, WritesUsedPlayersOnly) {
    auto src = make();
    // The array is filled past the count on purpose: ids 503 to 511 lie beyond the three used ones
    // and must not reach the blob.
    src->side1.sheet.count = 3;
    for (int i = 0; i < 12; ++i) src->side1.sheet.players[i] = 500 + i;
    const auto bytes = blob_test::save(match_record_schema::kType, src.get());
    const long count =
        blob_test::field_pos(bytes, {{kRoot, "side1"}, {"MatchSide", "sheet"}, {"TeamSheet", "players_used"}});
    const long items =
        blob_test::field_pos(bytes, {{kRoot, "side1"}, {"MatchSide", "sheet"}, {"TeamSheet", "players_items"}});
    ASSERT_GT(count, 0);
    ASSERT_GT(items, 0);
    EXPECT_EQ(blob_test::get(bytes, size_t(count), 2, false), 3u);
    // Ids take four bytes, so the third one, 500 + 2, starts at offset 8. The next four bytes
    // would read 503 if the writer ignored the count.
    EXPECT_EQ(blob_test::get(bytes, size_t(items) + 8, 4, false), 502u);
    EXPECT_EQ(blob_test::get(bytes, size_t(items) + 12, 4, false), 0u);  // the fourth slot is not written
}

TEST(MatchRecord, DocumentTextsAndTimesOfOtherWidths) {
    auto src = make();
    fill(*src);
    // A negative time that fits in 32 bits shows whether the narrower stored value is
    // sign-extended on its way back to 64 bits.
    src->document.created = -7;
    const auto native = blob_test::save(match_record_schema::kType, src.get());
    const std::vector<blob_test::Edit> edits = {{"DocumentInfo", "shortA", false, 0, 40},
                                                {"I64Box", "value", false, records_test::kS32}};
    const auto little = blob_test::reshape(native, kRoot, edits);
    // Found once in the little-endian blob and used for both orders, which works because swapping
    // bytes does not move a field.
    const long short_a = blob_test::field_pos(little, {{kRoot, "document"}, {"DocumentInfo", "shortA"}});
    for (bool big : {false, true}) {
        auto bytes = blob_test::reshape(native, kRoot, edits, big);
        // Fills the widened field completely, leaving no terminator in it. The load has to stop
        // after 31 characters and add its own, and short_b must still be read from its proper
        // place.
        for (int i = 0; i < 40; ++i) bytes[short_a + i] = 'q';
        auto back = make();
        blob_test::load(match_record_schema::kType, back.get(), bytes);
        EXPECT_EQ(std::string(back->document.short_a), std::string(31, 'q'));
        EXPECT_EQ(back->document.created, -7);
        // Storing 0x123456789 in 32 bits drops the leading 1. The remaining 0x23456789 has its top
        // bit clear, so it returns as a positive number.
        EXPECT_EQ(back->document.modified, int64_t(int32_t(0x23456789)));
        EXPECT_STREQ(back->document.short_b, "short b");
    }
}

TEST(MatchRecord, FindInCountedIds) {
    // The first element is the number of ids that follow, and results count from the element after
    // it. Here 10 is found at 0, the earlier of its two places, and 20 at 1; an id that is not
    // listed gives -1.
    const int32_t list[] = {3, 10, 20, 10};
    EXPECT_EQ(find_in_counted_ids(list, 10), 0);
    EXPECT_EQ(find_in_counted_ids(list, 20), 1);
    EXPECT_EQ(find_in_counted_ids(list, 30), -1);
    // A count of 0 hides the 10 behind it, so the search must not look past the count.
    const int32_t empty[] = {0, 10};
    EXPECT_EQ(find_in_counted_ids(empty, 10), -1);
}

}  // namespace

namespace {

TEST(MatchRecord, StoredRootHoldsThirteenMembersInOrder) {
    // The stored names in their fixed order, written out independently of the writer's table.
    const char* const expected[] = {"slot",  "name",  "link",       "flags", "setup",    "innings", "pairs",
                                    "side1", "side2", "recordFlag", "date",  "document", "overrides"};
    auto src = make();
    fill(*src);
    const auto bytes = blob_test::save(match_record_schema::kType, src.get());
    const blob_test::Table t = blob_test::parse(bytes);
    const int root = blob_test::find_layout(t, kRoot);
    ASSERT_GE(root, 0);
    // Counted members store a count and an element member each; keep the first field of each.
    std::vector<uint32_t> order;
    for (const blob_test::Field& f : t.layouts[root].fields) order.push_back(f.hash);
    // The position moves forward and is never set back. A name stored too early is therefore not
    // found again, the scan runs to the end, and the ASSERT names it. Fields in between, such as
    // the element half of a counted member, are passed over.
    size_t at = 0;
    for (const char* name : expected) {
        const uint32_t plain = records_test::fnv(name);
        const uint32_t counted = records_test::fnv(std::string(name) + "_used");
        while (at < order.size() && order[at] != plain && order[at] != counted) ++at;
        ASSERT_LT(at, order.size()) << name << " missing or out of order";
    }
    // Checks the writer's own table against the list, including the null that ends it after index
    // 12.
    for (int i = 0; i < 13; ++i) EXPECT_STREQ(match_record_schema::root_member_name(i), expected[i]);
    EXPECT_EQ(match_record_schema::root_member_name(13), nullptr);

    // The set-up's two spare members are stored and hold zeros, whatever the record holds.
    for (const char* spare : {"spareA", "spareB"}) {
        const long pos = blob_test::field_pos(bytes, {{kRoot, "setup"}, {"MatchSetupBlock", spare}});
        ASSERT_GT(pos, 0) << spare;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes[pos + k], 0) << spare;
    }

    // A second declaration on the same database adds nothing and returns the same layout.
    RecordDatabase db;
    db.init();
    RecordLayout* first = SchemaBlob::declare_layout(match_record_schema::kType, db);
    // An unchanged serialized size after the second declaration shows that no layout or field was
    // added, which the equal pointer alone would not.
    const uint32_t size = db.serialized_size();
    EXPECT_EQ(SchemaBlob::declare_layout(match_record_schema::kType, db), first);
    EXPECT_EQ(db.serialized_size(), size);
    db.destroy();
}

}  // namespace
