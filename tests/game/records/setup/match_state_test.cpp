// The live match state's own lookups and copies: option bytes, kind codes, the team table's keys
// by side and by key, and the members the set-up fills.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/records/match_rules_script.h"
#include "game/records/match_state.h"
#include "script/binding/transport_mode.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/script_fixture.h"
#include "vector/scene/vector_scene.h"

// These tests build a fresh MatchState on the heap, fill its members directly or through small
// helpers, and read the result back by one of several routes. The plain lookups come first,
// followed by copying and clearing, balancing the sides, selecting graphics, and saving and
// loading as a blob. The last groups drive the same object from Lua, where the script sees the
// very storage the C++ side checks. Two globals are changed on the way, the transport mode and the
// class of the bound object, and each is set again before its test ends.
extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_vector_scene_class;

namespace {

// Appends one entry to the team table, so the order of calls decides the entry's index and its
// position among the entries of its side. strncpy fills the rest of the 32 bytes with zeros after
// a short key, but writes no terminator for a key of 32 characters or more.
void add_team(MatchState& s, const char* key, uint8_t side) {
    TeamTableEntry* e = s.team_table.claim_entry();
    // A failed ASSERT returns from this helper only; the calling test carries on without the
    // entry.
    ASSERT_NE(e, nullptr);
    std::strncpy(e->short_name, key, 32);
    e->team_side = side;
}

// Reads the defaults of a newly constructed state and the fixed mapping from kind to code. No
// set-up call runs first, so a changed default shows up here.
TEST(MatchStateLookups, OptionBytesAndKindCodes) {
    auto s = std::make_unique<MatchState>();
    const uint8_t options[7] = {1, 4, 6, 1, 1, 1, 1};
    // The unary plus promotes the int8_t to int, so a failure message prints a number instead of a
    // control character.
    for (int8_t i = 0; i < 7; ++i) EXPECT_EQ(s->option_byte(i), options[i]) << +i;
    // Only kinds 0 to 4 have a code of their own. Others fall to 5, as -1 and 99 show, and the
    // kind is never used unchecked as an index.
    const std::pair<int32_t, uint8_t> kinds[] = {{0, 1}, {1, 3}, {2, 0}, {3, 2}, {4, 4}, {5, 5}, {-1, 5}, {99, 5}};
    for (auto [kind, code] : kinds) EXPECT_EQ(MatchState::kind_code(kind), code) << kind;
    EXPECT_EQ(s->index_value, 0xFFFFFFFFu);
    EXPECT_EQ(s->graphic_selection.graphic_id, 0);
    EXPECT_EQ(s->graphic_selection.bytes[0], 0xFF);
    EXPECT_EQ(s->graphic_selection.bytes[1], 0x00);
}

// The second argument of team_entry_key is a zero-based position among the entries of that side,
// not an index into the table. With sides 2, 1, 2 in the table, position 1 of side 2 skips the
// entry of side 1 and lands on the third.
TEST(MatchStateLookups, TeamKeysBySideAndSidesByKey) {
    auto s = std::make_unique<MatchState>();
    EXPECT_EQ(s->team_entry_side("anything"), 0) << "an empty table";
    add_team(*s, "first-key-aaaaaaaaaaaaaaaaaaaaaa", 2);
    add_team(*s, "second-key", 1);
    add_team(*s, "third-key", 2);
    EXPECT_STREQ(s->team_entry_key(2, 1), "third-key") << "the second entry of side 2 is the third key";
    EXPECT_STREQ(s->team_entry_key(1, 0), "second-key");
    const char* blank = s->team_entry_key(1, 1);
    // The loop reads indexes 0 to 32, so the pointer returned for a missing entry must lead to 33
    // readable zero bytes; a lone terminator would not be enough.
    for (int i = 0; i <= 32; ++i) EXPECT_EQ(blank[i], 0) << "the blank key and the byte after it";

    char key[32] = {};
    std::strcpy(key, "third-key");
    EXPECT_EQ(s->team_entry_side(key), 2);
    // This differs from the stored key only in its ninth character, so it shows that the normal
    // comparison goes past the first eight bytes.
    std::strcpy(key, "third-kez");
    EXPECT_EQ(s->team_entry_side(key), 0);
    // In transport mode 3 only the first eight bytes are compared.
    const uint8_t mode = g_transport_mode;
    // The bytes compared are "second-k", which the stored "second-key" and the altered key share;
    // the differing tail is ignored.
    g_transport_mode = 3;
    std::strcpy(key, "second-kXXX");
    EXPECT_EQ(s->team_entry_side(key), 1);
    // The mode is a global that outlives the test. Only an EXPECT stands between the change and
    // this line, so it is reached even when that check fails. The same key must then stop
    // matching.
    g_transport_mode = mode;
    EXPECT_EQ(s->team_entry_side(key), 0);
}

// find_in_sides answers with a side number, 1 or 2, or with 0 when neither team has a record for
// the id. Player 7 is in both teams, so the order of the search decides the answer.
TEST(MatchStateLookups, PlayersAreFoundInTheSidesLoadedTeams) {
    auto s = std::make_unique<MatchState>();
    s->side_blocks[0].team.add_player_record(7);
    s->side_blocks[1].team.add_player_record(7);
    s->side_blocks[1].team.add_player_record(8);
    s->squads[0].add(9);  // the match AI's squads are not searched
    EXPECT_EQ(s->find_in_sides(7), 1) << "side 1 first";
    EXPECT_EQ(s->find_in_sides(8), 2);
    EXPECT_EQ(s->find_in_sides(9), 0);
    EXPECT_EQ(s->find_in_sides(-1), 0);
    // This lookup returns the record itself instead of the side, so it is compared by address with
    // what the team's own search gives.
    EXPECT_EQ(s->find_in_side_blocks(8), s->side_blocks[1].team.find_player_record(8));
}

// A side's squad is its squad list in order; a list longer than the rating map's thirteen keeps
// every line-up player, however late in the list, and fills the rest in order.
TEST(MatchStateLookups, SquadsAreTheSidesWholeSquadLists) {
    auto s = std::make_unique<MatchState>();
    SideTeamState& one = s->side_blocks[0].team;
    one.squad.count = 3;
    for (int32_t i = 0; i < 3; ++i) one.squad.entries[i] = 101 + i;
    SideTeamState& two = s->side_blocks[1].team;
    // A full list of 35, with a repeated id and the two ids that name no player among them.
    two.squad.count = 35;
    // Indexes 0 to 34 get the ids 201 to 235. The next three lines overwrite indexes 5, 6 and 7,
    // so 206, 207 and 208 are no longer in the list.
    for (int32_t i = 0; i < 35; ++i) two.squad.entries[i] = 201 + i;
    two.squad.entries[5] = 0;
    two.squad.entries[6] = -1;
    two.squad.entries[7] = 201;
    // The squads are built from the lists as they stand at this call, so the lists have to be
    // complete before it.
    s->fill_squads();

    ASSERT_EQ(s->squads[0].count, 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(s->squads[0].players[i].id, 101 + i);
    // Of the 35 entries, the 0, the -1 and the repeated 201 are dropped, and 35 - 3 = 32 remain.
    ASSERT_EQ(s->squads[1].count, 32);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(s->squads[1].players[i].id, 201 + i) << i;
    // The entries after the gap move up: index 5 holds 209, which was at list index 8, and index
    // 31 holds 209 + 26 = 235.
    for (int32_t i = 5; i < 32; ++i) EXPECT_EQ(s->squads[1].players[i].id, 209 + i - 5) << i;
    EXPECT_EQ(s->find_player(102), &s->squads[0].players[1]);
    EXPECT_EQ(s->find_player(235), &s->squads[1].players[31]);
    // Id 206 stood at list index 5 before the 0 replaced it, so no squad holds it.
    EXPECT_EQ(s->find_player(206), nullptr);
}

// Gives members from several nested blocks values that differ from a new state's, then checks them
// in a second state after assign. The buffers, the side teams and the texts are each checked, so a
// block left out of the copy is noticed.
TEST(MatchStateLookups, AssignCopiesTheSetUpMembers) {
    auto a = std::make_unique<MatchState>();
    auto b = std::make_unique<MatchState>();
    int32_t key = 31;
    bool found = false;
    // Inserting only reserves the slot for the key; the caller writes the entry into it.
    const int32_t slot = a->buffer_block.ids.find_or_insert(&key, &found);
    int32_t entry[2] = {31, 9};
    // The entry is eight bytes with the key first. The copy writes the key 31 again along with the
    // value 9, since a different first word would leave the slot filed under the wrong key.
    std::memcpy(a->buffer_block.ids.slot(slot), entry, 8);
    a->buffer_block.texts.count = 1;
    std::strcpy(a->text32, "final");
    a->buffer_set.graph_length = 3;
    std::memcpy(a->buffer_set.graph_area, "\x01\x02\x03", 3);
    a->side_blocks[1].team.team_id = 20;
    // The count is used as the index of the new id and then raised, so the list stays packed from
    // index 0.
    a->side_blocks[1].team.squad.entries[a->side_blocks[1].team.squad.count++] = 2005;
    a->side_blocks[1].team.info.name[0] = 'Z';
    b->assign(*a);
    // find returns a slot index, and an index equal to the capacity means the key is absent; "less
    // than the capacity" is therefore the test for found.
    EXPECT_LT(b->buffer_block.ids.find(31), b->buffer_block.ids.capacity());
    EXPECT_EQ(b->buffer_block.texts.count, 1);
    EXPECT_STREQ(b->text32, "final");
    EXPECT_EQ(b->buffer_set.graph_length, 3u);
    EXPECT_EQ(b->buffer_set.graph_area[2], 3);
    EXPECT_EQ(b->side_team_state(0).team_id, 20) << "any side byte but 1 is side 2";
    EXPECT_TRUE(b->side_blocks[1].team.in_squad(2005));
    EXPECT_EQ(b->side_blocks[1].team.info.name[0], 'Z');
    b->side_blocks[1].team.release();
    EXPECT_EQ(b->side_blocks[1].team.squad.count, 0);
    EXPECT_FALSE(b->side_blocks[1].team.in_squad(2005));
}

// Copies the tags and pair rules into a second state and then clears that state, so clear is
// tested on values known to be nonzero.
TEST(MatchStateLookups, SituationTagsAndPairRulesAreCopiedAndCleared) {
    auto a = std::make_unique<MatchState>();
    auto b = std::make_unique<MatchState>();
    // The highest and the lowest bit of the second word are set, so a copy that dropped half of
    // the 64 bits or skipped that word would fail.
    a->situation_tags.words[1] = 0x8000000000000001ull;
    a->pair_rules.pair_rules_strict = 1;
    a->pair_rules.list_by_entity = 7;
    b->assign(*a);
    EXPECT_EQ(b->situation_tags.words[1], 0x8000000000000001ull);
    EXPECT_EQ(b->pair_rules.pair_rules_strict, 1);
    EXPECT_EQ(b->pair_rules.list_by_entity, 7);
    b->clear();
    EXPECT_EQ(b->situation_tags.words[0] | b->situation_tags.words[1], 0u);
    EXPECT_EQ(b->pair_rules.pair_rules_strict, 0);
    EXPECT_EQ(b->pair_rules.list_by_entity, 0);
}

// A graphic block of n bytes counting up from `first`.
std::vector<uint8_t> block_bytes(uint32_t n, uint8_t first) {
    // The layout is two 32-bit words, both holding n, followed by the n payload bytes.
    // block_bytes(3, 10) gives the words 3 and 3 and then the bytes 10, 11, 12; values past 255
    // wrap round.
    std::vector<uint8_t> b(8 + n);
    std::memcpy(b.data(), &n, 4);
    std::memcpy(b.data() + 4, &n, 4);
    for (uint32_t i = 0; i < n; ++i) b[8 + i] = static_cast<uint8_t>(first + i);
    return b;
}
// The reference points into the vector's own memory. Where a temporary vector is passed, that
// memory is gone at the end of the statement, so the receiver has to copy the block during the
// call.
const GraphicData& as_block(const std::vector<uint8_t>& b) { return *reinterpret_cast<const GraphicData*>(b.data()); }

// Checks that the item at each entry points at the payload with the same index in the same set. A
// bytewise copy of a set would leave its items pointing at the source's payloads, where the
// contents still read correctly, so the addresses are compared and not the bytes.
template <typename Set>
void expect_items_in_own_payloads(const Set& set, const char* what) {
    for (int32_t e = 0; e < set.count(); ++e) {
        const auto* own = reinterpret_cast<const uint8_t*>(&set.payloads[e]);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(set.items[e].data), own) << what << " entry " << e;
    }
}

// Fills four graphic sets and two plain tables in the source, then checks both the pointers and
// the contents in the copy. The source is checked too, as assign must not redirect its items.
TEST(MatchStateGraphics, AssignPointsEveryItemAtTheCopysOwnPayloads) {
    auto a = std::make_unique<MatchState>();
    auto b = std::make_unique<MatchState>();
    const auto small = block_bytes(3, 10);
    a->graphics2.set(1500, as_block(small));
    a->buffer_block.graphics.set(7, as_block(block_bytes(5, 40)));
    a->buffer_block.graphics.set(2000, as_block(small));
    a->side_blocks[1].graphics.set(3000, as_block(block_bytes(4, 90)));
    a->buffer_set.graphics.set(9, as_block(block_bytes(6, 60)));
    a->aux_block.table.count = 2;
    a->aux_block.table.records[1].value = 77;
    a->side_blocks[0].records48.count = 1;
    a->side_blocks[0].records48.records[0].bytes[47] = 5;

    b->assign(*a);
    expect_items_in_own_payloads(b->graphics2, "graphics2");
    expect_items_in_own_payloads(b->buffer_block.graphics, "graphics25");
    expect_items_in_own_payloads(b->side_blocks[1].graphics, "side 2");
    expect_items_in_own_payloads(b->buffer_set.graphics, "setup graphics");
    ASSERT_NE(b->buffer_set.graphics.get(9), nullptr);
    // The block started at 60, so the byte at index 5 is 60 + 5 = 65.
    EXPECT_EQ(b->buffer_set.graphics.get(9)->data->bytes()[5], 65);
    expect_items_in_own_payloads(a->buffer_block.graphics, "the source keeps its own");
    ASSERT_NE(b->buffer_block.graphics.get(7), nullptr);
    EXPECT_EQ(b->buffer_block.graphics.get(7)->data->bytes()[4], 44) << "the payload bytes travel";
    EXPECT_EQ(b->side_blocks[1].graphics.get(3000)->data->bytes()[0], 90);
    EXPECT_EQ(b->graphics2.get(1500)->id, 1500);
    EXPECT_EQ(b->aux_block.table.records[1].value, 77);
    EXPECT_EQ(b->side_blocks[0].records48.records[0].bytes[47], 5);
    // The copy is independent: changing the source's payload leaves the copy's bytes.
    a->buffer_block.graphics.payloads[0].bytes[0] = 0xEE;
    EXPECT_EQ(b->buffer_block.graphics.get(7)->data->bytes()[0], 40);
}

// Records the capacities and starting values that a constructor must leave behind. The capacities
// limit how much the tables can take, so other tests rely on some of them.
TEST(MatchStateGraphics, ConstructedDefaults) {
    auto s = std::make_unique<MatchState>();
    EXPECT_EQ(s->config.stamp, s->created);
    EXPECT_EQ(s->graphic_values.capacity, 2);
    EXPECT_EQ(s->graphics2.count(), 0);
    const MatchSideBlock& side = *s->side_block(2);
    // Side numbers start at 1, and a number past 2 gives a null pointer instead of a neighbouring
    // block.
    EXPECT_EQ(s->side_block(3), nullptr);
    EXPECT_EQ(side.entries60.capacity, 17);
    EXPECT_EQ(side.entries100.capacity, 16);
    EXPECT_EQ(side.ids35.capacity, 46);
    EXPECT_EQ(side.records48.capacity, 100);
    EXPECT_EQ(side.factor_a, 1.0f);
    EXPECT_EQ(side.mode, 2);
    EXPECT_EQ(s->aux_block.lead, 69);
    EXPECT_EQ(s->aux_block.ids[5], -1);
    EXPECT_EQ(s->aux_block.bytes[6], 255);
    EXPECT_EQ(s->aux_block.word, 0x0101081Du);
    EXPECT_EQ(s->aux_block.half, 12);
    EXPECT_EQ(s->aux_block.blocks[1].map.capacity * s->aux_block.blocks[1].map.entry_size, 2208);
    EXPECT_EQ(s->aux_block.table.capacity, 50);
}

// Counts given per team id; each scaling call is recorded.
class FakeBalance : public SideTeamBalance {
public:
    uint32_t counts[2] = {};
    std::vector<std::pair<int32_t, float>> calls;
    // The team id minus one is the index, so a team passed to this fake must have id 1 or 2; an
    // unset id would read outside the array.
    uint32_t count(const SideTeamState& team) const override { return counts[team.team_id - 1]; }
    void scale(SideTeamState& team, float ratio) const override {
        // The interface declares scale as const, so recording a call needs the cast. It is legal
        // because the test creates its FakeBalance objects as non-const.
        const_cast<FakeBalance*>(this)->calls.push_back({team.team_id, ratio});
    }
};

// The smaller side is scaled by larger divided by smaller: 12 / 10 = 1.2 and 11 / 4 = 2.75. Equal
// counts give 1 and no call, and so does a count of zero, for which no ratio exists.
TEST(MatchStateBalance, ScalesTheSmallerSideByTheRatio) {
    struct Case {
        uint32_t one, two;
        int32_t scaled_side;  // 0 none
        float ratio;
    };
    const Case cases[] = {{10, 12, 1, 1.2f}, {12, 10, 2, 1.2f}, {7, 7, 0, 1.0f}, {4, 11, 1, 2.75f}, {0, 5, 0, 1.0f}};
    auto s = std::make_unique<MatchState>();
    s->side_blocks[0].team.team_id = 1;
    s->side_blocks[1].team.team_id = 2;
    for (const Case& c : cases) {
        // A new object for each case starts with an empty call list, so the size checks below
        // count only this case's calls.
        FakeBalance ops;
        ops.counts[0] = c.one;
        ops.counts[1] = c.two;
        EXPECT_FLOAT_EQ(s->balance_sides(ops), c.ratio) << c.one << " " << c.two;
        if (c.scaled_side == 0) {
            EXPECT_TRUE(ops.calls.empty()) << c.one << " " << c.two;
            continue;
        }
        // Exactly one call is required, which also guards the reads of calls[0] below.
        ASSERT_EQ(ops.calls.size(), 1u) << c.one << " " << c.two;
        EXPECT_EQ(ops.calls[0].first, c.scaled_side);
        EXPECT_FLOAT_EQ(ops.calls[0].second, c.ratio);
    }
}

// Calls set_graphic_selection repeatedly on one state, so each step depends on what the earlier
// ones stored. The selection is kept whatever happens, while the value map and the graphic set
// each take the graphic only if the scene has it and they have room.
TEST(MatchStateGraphics, SelectionTakesTheScenesValueAndItemWhileThereIsRoom) {
    auto scene = std::make_unique<VectorScene>();
    const int32_t first = scene->store_a.add("first");
    const int32_t second = scene->store_a.add("second");
    const int32_t third = scene->store_a.add("third");
    // The first graphic added gets id 1024 while its item index is 0; the two numberings must not
    // be mixed up when an item is addressed.
    ASSERT_EQ(first, 1024);
    // This mask is the value that the selection copies into graphic_values, so each graphic gets a
    // different one.
    scene->store_a.item(0).category_mask = 0xA1;
    scene->store_a.item(1).category_mask = 0xB2;
    auto s = std::make_unique<MatchState>();
    GraphicSelection sel;
    sel.init();

    sel.graphic_id = 0;
    s->set_graphic_selection(*scene, sel);
    EXPECT_EQ(s->graphics2.count(), 0) << "no graphic selected";
    sel.graphic_id = 999;
    s->set_graphic_selection(*scene, sel);
    EXPECT_EQ(s->graphics2.count(), 0) << "the scene has no such graphic";
    EXPECT_EQ(s->graphic_selection.graphic_id, 999) << "the selection itself is stored";

    sel.graphic_id = first;
    s->set_graphic_selection(*scene, sel);
    int32_t slot = s->graphic_values.find(static_cast<uint32_t>(first));
    ASSERT_LT(slot, s->graphic_values.capacity);
    uint32_t value = 0;
    // A slot holds the 32-bit key and then the 32-bit value, hence the offset of 4. memcpy reads
    // it without assuming that the slot is aligned.
    std::memcpy(&value, s->graphic_values.slot(slot) + 4, 4);
    EXPECT_EQ(value, 0xA1u);
    ASSERT_NE(s->graphics2.get(first), nullptr);
    EXPECT_EQ(s->graphics2.get(first)->data->used, scene->store_a.item(0).data->used);

    // The one-entry value map is full: only the graphic set takes the second graphic.
    sel.graphic_id = second;
    s->set_graphic_selection(*scene, sel);
    // The result equals the capacity, which means not found. The map has a capacity of 2 but
    // refuses a second entry.
    EXPECT_EQ(s->graphic_values.find(static_cast<uint32_t>(second)), s->graphic_values.capacity);
    EXPECT_NE(s->graphics2.get(second), nullptr);
    // Both sets are full now: a third graphic changes nothing (and is not fatal).
    sel.graphic_id = third;
    s->set_graphic_selection(*scene, sel);
    EXPECT_EQ(s->graphics2.get(third), nullptr);
    EXPECT_EQ(s->graphics2.count(), 2);
    // Refreshing the first again updates its value word in place.
    scene->store_a.item(0).category_mask = 0xC3;
    sel.graphic_id = first;
    s->set_graphic_selection(*scene, sel);
    // The slot index from the first selection is used again, so this also requires that the
    // refresh left the entry where it was.
    std::memcpy(&value, s->graphic_values.slot(slot) + 4, 4);
    EXPECT_EQ(value, 0xC3u);
}

// The root record's name, which the blob helpers need to find, remove or byte-swap fields inside a
// saved image.
constexpr const char* kStateRoot = "MatchState";

// Builds the source state shared by the save tests, with recognisable values spread over its
// nested records. It also sets text26 and an option byte, which are not saved, so that a load that
// did carry them over would be seen.
std::unique_ptr<MatchState> saved_fixture() {
    auto s = std::make_unique<MatchState>();
    s->index_value = 0x01020304u;
    std::strcpy(s->text32, "match text");
    std::strcpy(s->config.label, "configured");
    s->config.setting_s2 = 1;
    add_team(*s, "home-key", 2);
    // This must stay the second add_team call, because the next line names entry 1 by its index.
    add_team(*s, "away-key", 1);
    std::strcpy(s->team_table.entries[1].name, "Away Team");
    s->side_blocks[1].team.team_id = 0x00C0FFEE;
    s->side_blocks[1].team.sheet.count = 2;
    s->side_blocks[1].team.sheet.players[1] = 4321;
    s->side_blocks[0].team.squad.entries[s->side_blocks[0].team.squad.count++] = 77;
    s->side_blocks[0].factor_b = 1.5f;
    std::strcpy(s->side_blocks[0].label33, "side one");
    s->buffer_set.graph_length = 4;
    std::memcpy(s->buffer_set.graph_area, "\x0A\x0B\x0C\x0D", 4);
    std::strcpy(s->buffer_set.header.scene_name, "scene");
    // Graphic 2000 is set before graphic 6, so they take entries 0 and 1; the round trip expects
    // that order again and not an order by id.
    s->buffer_set.graphics.set(2000, as_block(block_bytes(3, 20)));
    s->buffer_set.graphics.set(6, as_block(block_bytes(2, 30)));
    s->aux_block.ids[2] = 9;
    s->graphic_selection.graphic_id = 1500;
    s->graphic_selection.bytes[1] = 7;
    std::strcpy(s->text26, "not saved");
    s->option_bytes[0] = 9;
    return s;
}

// Loads the same image twice, once as written and once with its byte order swapped, and expects
// equal members from both.
TEST(MatchStateSaved, RoundTripsInBothByteOrdersAndKeepsTheUnsavedMembers) {
    const auto src = saved_fixture();
    const auto native = blob_test::save(match_state_schema::kType, src.get());
    ASSERT_FALSE(native.empty());
    for (const auto& bytes : {native, blob_test::other_order(native, kStateRoot)}) {
        auto back = std::make_unique<MatchState>();
        // The target starts with values that differ from both the source's and the defaults. For
        // the option byte these are 3 here, 9 in the source and 1 by default, so being kept,
        // overwritten and reset can be told apart.
        std::strcpy(back->text26, "own text");
        back->option_bytes[0] = 3;
        ASSERT_EQ(blob_test::load(match_state_schema::kType, back.get(), bytes).status, SchemaLoadStatus::Loaded);
        EXPECT_EQ(back->index_value, 0x01020304u);
        EXPECT_STREQ(back->text32, "match text");
        EXPECT_STREQ(back->config.label, "configured");
        EXPECT_EQ(back->config.setting_s2, 1);
        ASSERT_EQ(back->team_table.count, 2);
        EXPECT_STREQ(back->team_entry_key(1, 0), "away-key");
        EXPECT_STREQ(back->team_table.entries[1].name, "Away Team");
        char key[MatchState::kTeamKeyBytes] = "home-key";
        EXPECT_EQ(back->team_entry_side(key), 2);
        EXPECT_EQ(back->side_blocks[1].team.team_id, 0x00C0FFEE);
        EXPECT_EQ(back->side_blocks[1].team.sheet.players[1], 4321);
        EXPECT_TRUE(back->side_blocks[0].team.in_squad(77));
        EXPECT_EQ(back->side_blocks[0].factor_b, 1.5f);
        EXPECT_STREQ(back->side_blocks[0].label33, "side one");
        EXPECT_EQ(back->buffer_set.graph_length, 4u);
        EXPECT_EQ(back->buffer_set.graph_area[3], 0x0D);
        EXPECT_STREQ(back->buffer_set.header.scene_name, "scene");
        // The setup's graphics come back at their entries, with their bytes and own item pointers.
        EXPECT_EQ(back->buffer_set.graphics.count(), 2);
        EXPECT_EQ(back->buffer_set.graphics.entry_of(2000), 0);
        EXPECT_EQ(back->buffer_set.graphics.entry_of(6), 1);
        const GraphicItem* g = back->buffer_set.graphics.get(6);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->data->used, 2u);
        // The block for graphic 6 started at 30, so its second byte is 31.
        EXPECT_EQ(g->data->bytes()[1], 31);
        // Whether a graphic counts as a user graphic comes back with it: id 6 does not and id 2000
        // does.
        EXPECT_FALSE(g->is_user());
        EXPECT_TRUE(back->buffer_set.graphics.get(2000)->is_user());
        expect_items_in_own_payloads(back->buffer_set.graphics, "loaded setup graphics");
        EXPECT_EQ(back->aux_block.ids[2], 9);
        EXPECT_EQ(back->graphic_selection.graphic_id, 1500);
        EXPECT_EQ(back->graphic_selection.bytes[1], 7);
        EXPECT_STREQ(back->text26, "own text") << "text26 is not saved";
        EXPECT_EQ(back->option_bytes[0], 3) << "option bytes are not saved";
    }
}

// Saves a side whose player maps, card records and companion are filled, and loads it into a state
// that already holds a different player. A load in the native order must replace the maps, not
// merge into them.
TEST(MatchStateSaved, SideBlocksKeepTheirPlayerMapsAndCompanion) {
    auto src = saved_fixture();
    SideTeamState& team = src->side_blocks[1].team;
    // Of the two ids passed, the nonzero one is the id the player is found under later: 5002 here
    // and 17 on the next line.
    team.add_player(0, 5002)->attributes[8] = 33;
    team.add_player(17, 0)->attributes[0] = 4;
    PlayerCardRecord* card = team.add_player_record(17);
    card->local_player_id = 17;
    card->trailing_number = 1234;
    team.companion.id = 90;
    std::strcpy(team.companion.first_text, "Lions");
    team.companion.first_bytes.count = 3;
    team.companion.first_bytes.bytes[2] = 0xEE;
    const auto native = blob_test::save(match_state_schema::kType, src.get());

    auto back = std::make_unique<MatchState>();
    back->side_blocks[1].team.add_player(999, 0);  // replaced by what was saved
    ASSERT_EQ(blob_test::load(match_state_schema::kType, back.get(), native).status, SchemaLoadStatus::Loaded);
    const SideTeamState& t = back->side_blocks[1].team;
    // Two is the number of players saved; a merge with the player already there would give three.
    EXPECT_EQ(t.compact_count(), 2);
    EXPECT_EQ(t.find_player(999), nullptr);
    ASSERT_NE(t.find_player(5002), nullptr);
    EXPECT_EQ(t.find_player(5002)->attributes[8], 33);
    EXPECT_EQ(t.find_player(17)->attributes[0], 4);
    ASSERT_NE(t.find_player_record(17), nullptr);
    EXPECT_EQ(t.find_player_record(17)->trailing_number, 1234);
    EXPECT_EQ(t.companion.id, 90);
    EXPECT_STREQ(t.companion.first_text, "Lions");
    EXPECT_EQ(t.companion.first_bytes.count, 3);
    EXPECT_EQ(t.companion.first_bytes.bytes[2], 0xEE);
    EXPECT_EQ(back->side_blocks[0].team.compact_count(), 0);

    // Images of the other byte order are not taken: the maps stay as they were.
    auto other = std::make_unique<MatchState>();
    other->side_blocks[1].team.add_player(999, 0);
    ASSERT_EQ(blob_test::load(match_state_schema::kType, other.get(), blob_test::other_order(native, kStateRoot)).status,
              SchemaLoadStatus::Loaded);
    // The load as a whole still succeeds and ordinary fields such as the team id are converted;
    // only the map images are passed over.
    EXPECT_EQ(other->side_blocks[1].team.team_id, 0x00C0FFEE);
    EXPECT_NE(other->side_blocks[1].team.find_player(999), nullptr);
    EXPECT_EQ(other->side_blocks[1].team.find_player_record(17), nullptr);
}

TEST(MatchStateSaved, FixedPositionsAndMissingFields) {
    const auto src = saved_fixture();
    const auto bytes = blob_test::save(match_state_schema::kType, src.get());
    // The position is taken from the saved bytes themselves, so the test can look at the raw
    // encoding without going through the loader.
    const long at = blob_test::root_field_pos(bytes, kStateRoot, "indexValue");
    ASSERT_GT(at, 0);
    // The value 0x01020304 is stored lowest byte first, so 04 comes first and 01 is three bytes
    // further on.
    EXPECT_EQ(bytes[at], 0x04);
    EXPECT_EQ(bytes[at + 3], 0x01) << "written in this machine's (little-endian) order";

    // A blob without the index value and text32 keeps the index value and clears text32.
    const auto cut = blob_test::reshape(bytes, kStateRoot,
                                        {{kStateRoot, "indexValue", true}, {kStateRoot, "matchText", true}});
    auto back = std::make_unique<MatchState>();
    // Both members get old values before the load, because the two missing fields are treated
    // differently: the number keeps its 55, while the text is emptied.
    back->index_value = 55;
    std::strcpy(back->text32, "old");
    blob_test::load(match_state_schema::kType, back.get(), cut);
    EXPECT_EQ(back->index_value, 55u);
    EXPECT_EQ(back->text32[0], 0);
    EXPECT_STREQ(back->config.label, "configured");

    // A graph length beyond the stored area is cut to it.
    const long len = blob_test::field_pos(bytes, {{kStateRoot, "scene"}, {"BufferSetRecord", "graphLength"}});
    ASSERT_GT(len, 0);
    auto bad = bytes;
    const uint32_t huge = 0x7FFFFFFF;
    // The length is overwritten in a copy of the blob, so the loader meets a count far larger than
    // the data. Without the cut, later users of graph_length would read past the area.
    std::memcpy(bad.data() + len, &huge, 4);
    auto again = std::make_unique<MatchState>();
    blob_test::load(match_state_schema::kType, again.get(), bad);
    EXPECT_EQ(again->buffer_set.graph_length, BufferSetRecord::kGraphAreaBytes);

    // A blob without the state's layout changes nothing.
    auto other = std::make_unique<MatchState>();
    other->index_value = 66;
    // This is a well-formed blob, but it was saved from the configuration alone, so it holds no
    // record for the state.
    const auto no_root = blob_test::save(match_config_schema::kType, &src->config);
    EXPECT_EQ(blob_test::load(match_state_schema::kType, other.get(), no_root).status, SchemaLoadStatus::NoLayout);
    EXPECT_EQ(other->index_value, 66u);
}

// Adds nothing to ScriptFixture; it only gives the script tests a group name. The Lua state L and
// the helpers that run script text come from the base.
class MatchStateScript : public ScriptFixture {};

// Scripts count positions from 1 where the C++ methods count from 0: option_byte(3) in Lua is
// option_byte(2) in C++, which is 6. Sides and kinds are passed unchanged.
TEST_F(MatchStateScript, MethodsTakeOneBasedPositionsAndCheckSides) {
    auto s = std::make_unique<MatchState>();
    add_team(*s, "alpha", 2);
    add_team(*s, "beta", 2);
    TeamSheet& sheet = s->side_blocks[0].team.sheet;
    sheet.players[sheet.count++] = 501;
    // The script gets the address of the state while the unique_ptr goes on owning it, so the
    // state must live as long as scripts use the global.
    LuaBinding::push_object(L, &g_match_state_class.descriptor, s.get());
    lua_setglobal(L, "state");
    EXPECT_EQ(number("state:option_byte(3)"), 6);
    EXPECT_EQ(text("state:team_key(2, 2)"), "beta");
    EXPECT_EQ(text("state:team_key(1, 1)"), "");
    EXPECT_EQ(number("state:team_side('alpha')"), 2);
    EXPECT_EQ(number("state:player(1, 1)"), 501);
    // Position 2 is inside the sheet but not filled, so the answer is 0; only a position past the
    // sheet's end, such as 13 below, raises an error.
    EXPECT_EQ(number("state:player(1, 2)"), 0);
    EXPECT_EQ(number("state:kind_code(1)"), 3);
    EXPECT_NE(run_error("state:option_byte(8)").find("option"), std::string::npos);
    EXPECT_NE(run_error("state:team_id(3)").find("side"), std::string::npos);
    EXPECT_NE(run_error("state:player(1, 13)").find("position"), std::string::npos);
}

}  // namespace

namespace {



TEST_F(MatchStateScript, RatedPlayersAreAddedInOrderAndCopied) {
    auto s = std::make_unique<MatchState>();
    LuaBinding::push_object(L, &g_match_state_class.descriptor, s.get());
    lua_setglobal(L, "state");
    EXPECT_EQ(number("state:add_rated_player(1200.5, 80, 2, 41)"), 1);
    // Leaving out the fourth argument means that the player has no profile. That is kept as a flag
    // of its own, and the script later reads nil for the id.
    EXPECT_EQ(number("state:add_rated_player(900, 60, 0)"), 2);
    run("m, sg, side, id = state:rated_player(1)");
    EXPECT_EQ(number("m"), 1200.5);
    EXPECT_EQ(number("sg"), 80);
    EXPECT_EQ(number("side"), 2);
    EXPECT_EQ(number("id"), 41);
    EXPECT_TRUE(truth("select(4, state:rated_player(2)) == nil")) << "no profile";
    ASSERT_EQ(s->rated_players.count, 2);
    EXPECT_EQ(s->rated_players.players[1].has_profile, 0);
    EXPECT_NE(run_error("state:add_rated_player(1, 1, 3)").find("side"), std::string::npos);
    EXPECT_NE(run_error("state:rated_player(3)").find("range"), std::string::npos);
    // Two players are in the table already, so adding numbers 3 to 24 fills it. The assert also
    // checks that each call returns the new one-based position.
    run("for i = 3, 24 do assert(state:add_rated_player(1, 1, 1) == i) end");
    // A full table answers nil and raises no error, unlike a bad side or position.
    EXPECT_TRUE(truth("state:add_rated_player(1, 1, 1) == nil")) << "a full table refuses";

    auto copy = std::make_unique<MatchState>();
    copy->assign(*s);
    ASSERT_EQ(copy->rated_players.count, 24);
    EXPECT_EQ(copy->rated_players.players[0].profile_id, 41);
    run("state:clear_rated_players()");
    EXPECT_EQ(number("state:rated_player_count()"), 0);
    // The script has just emptied the table, so a player is added again to give clear something to
    // remove.
    s->rated_players.add(RatedPlayer{});
    s->clear();
    EXPECT_EQ(s->rated_players.count, 0);
}

// The script names differ from the C++ member names, so each pair is checked by writing on one
// side and reading on the other.
TEST_F(MatchStateScript, ConfigurationFieldsAreTheStatesOwn) {
    auto s = std::make_unique<MatchState>();
    LuaBinding::push_object(L, &g_match_state_class.descriptor, s.get());
    lua_setglobal(L, "state");
    s->config.setting_a1 = 41;
    s->config.value_f = 90001;
    EXPECT_EQ(number("state.setting05"), 41);
    EXPECT_EQ(number("state.tracked_id"), 90001);
    EXPECT_EQ(number("state:get_tracked_id()"), 90001);
    // The number is above 2147483647, so passing through a signed 32-bit integer would not
    // preserve it.
    run("state:set_tracked_id(4000000000)");
    EXPECT_EQ(s->config.value_f, 4000000000u) << "an unsigned 32-bit id";
    EXPECT_EQ(number("state.tracked_id"), 4000000000.0);
    run("state.int_setting = -33 state.flag20 = true state.setting12 = 1 state.text20 = string.rep('t', 19)");
    EXPECT_EQ(s->config.number_g, -33);
    EXPECT_EQ(s->config.switch_19, 1);
    EXPECT_EQ(s->config.setting_s2, 1);
    EXPECT_EQ(std::string(s->config.text_s), std::string(19, 't')) << "the whole field";
    // A text that is too long is refused as a whole and not cut; the next line finds the earlier
    // text unchanged.
    EXPECT_FALSE(run_error("state.text20 = string.rep('u', 30)").empty()) << "longer than the field";
    EXPECT_EQ(text("state.text20"), std::string(19, 't'));
    EXPECT_EQ(number("state.config.int_setting"), -33) << "the same storage as the config member";
}

TEST_F(MatchStateScript, ScriptsMakeStatesOfTheirOwn) {
    run("own = MatchState()");
    EXPECT_EQ(number("own.index_value"), 4294967295.0) << "built with the engine's defaults";
    EXPECT_EQ(number("own:option_byte(3)"), 6);
    EXPECT_EQ(number("own:instance_size()"), static_cast<double>(sizeof(MatchState)));
    // Dropping the only reference leaves the state to the garbage collector, so the collection
    // that follows has to destroy an object that was created by the script.
    run("own.index_value = 7 own = nil");
    collect();
}

TEST_F(MatchStateScript, BoundObjectIsAnObjectOfTheInstalledClass) {
    auto s = std::make_unique<MatchState>();
    LuaBinding::push_object(L, &g_match_state_class.descriptor, s.get());
    lua_setglobal(L, "state");
    EXPECT_TRUE(truth("state.bound_object == nil"));
    // No class is installed yet, so even a valid object is refused. The installed class decides
    // what the member accepts.
    EXPECT_NE(run_error("state.bound_object = MatchRules()").find("no object class"), std::string::npos);
    g_match_state_bound_class = &g_match_rules_class;
    run("rules = MatchRules() state.bound_object = rules");
    EXPECT_NE(s->bound_object, nullptr);
    run("state.bound_object.days = 4");
    EXPECT_EQ(number("rules.days"), 4) << "the same object, not a copy";
    EXPECT_NE(run_error("state.bound_object = 5"), "");
    EXPECT_NE(s->bound_object, nullptr) << "a wrong value leaves the member";
    auto copy = std::make_unique<MatchState>();
    copy->assign(*s);
    // assign copies the pointer and not the object, so both states now refer to the same rules.
    EXPECT_EQ(copy->bound_object, s->bound_object);
    run("state.bound_object = nil");
    EXPECT_EQ(s->bound_object, nullptr);
    // The installed class is a global, so it is reset to keep later tests from starting with it.
    g_match_state_bound_class = nullptr;
}

// Runs the balancing and selection methods through the binding. No counting object is passed from
// the script, and the ratio follows from the squad sizes: 12 / 10 = 1.2.
TEST_F(MatchStateScript, BalanceAndGraphicSelectionFromScripts) {
    auto s = std::make_unique<MatchState>();
    for (int i = 0; i < 10; ++i) s->side_blocks[0].team.squad.entries[s->side_blocks[0].team.squad.count++] = 100 + i;
    for (int i = 0; i < 12; ++i) s->side_blocks[1].team.squad.entries[s->side_blocks[1].team.squad.count++] = 200 + i;
    auto scene = std::make_unique<VectorScene>();
    const int32_t id = scene->store_a.add("picked");
    LuaBinding::push_object(L, &g_match_state_class.descriptor, s.get());
    lua_setglobal(L, "state");
    LuaBinding::push_object(L, &g_vector_scene_class.descriptor, scene.get());
    lua_setglobal(L, "scene");
    EXPECT_NEAR(number("state:balance_sides()"), 1.2, 1e-6) << "squads of 10 and 12";
    run("state:select_graphic(scene, " + std::to_string(id) + ")");
    EXPECT_EQ(number("state.selected_graphic"), id);
    EXPECT_TRUE(truth("state.graphics2:get(" + std::to_string(id) + ") ~= nil"));
    // The selection goes into graphics2 alone; the other set must not receive it.
    EXPECT_FALSE(truth("state.graphics25:get(" + std::to_string(id) + ") ~= nil"));
    // The other sets are reached as the same set classes.
    s->buffer_set.graphics.set(12, as_block(block_bytes(1, 5)));
    s->side_blocks[1].graphics.set(3000, as_block(block_bytes(1, 7)));
    EXPECT_EQ(number("state.setup_graphics:get(12).id"), 12);
    EXPECT_EQ(number("state:side_graphics(2):get(3000).id"), 3000);
    // Side 1 has its own set, so a graphic given to side 2 is not found there, and a missing id
    // reads as nil.
    EXPECT_TRUE(truth("state:side_graphics(1):get(3000) == nil"));
    EXPECT_NE(run_error("state:side_graphics(3)").find("side"), std::string::npos);
    // A missing scene is reported as an error that names the expected class.
    EXPECT_NE(run_error("state:select_graphic(nil, 1)").find("VectorScene"), std::string::npos);
}

}  // namespace
