// The listed-entity kernel: what each evaluation receives, the run's word, and the carried table.
#include "game/types/listed_entities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/data/tags/mask128.h"
#include "game/types/services/world_inputs.h"
#include "tests/game/types/recording_world_queries.h"

namespace {

// Two sixteen-byte records behind their alignment and stride. Passed as one input, a is expected
// to reach the entity of side 1 and b those of side 2.
struct Pair16 {
    int32_t alignment, stride;
    uint8_t a[16], b[16];
};

TEST(ListedEntities, EvaluationsGetTheirEntitysDataAndUnlistedElementsAreCarried) {
    RecordingWorldQueries queries;
    ComponentTable* carried = ComponentTable::create(8, 64, 16);
    ComponentTable* out_table = ComponentTable::create(8, 64, 16);
    ComponentTable* bytes23 = ComponentTable::create(4, 12, 16);
    ComponentTable* table37 = ComponentTable::create(8, 192, 16);
    // Every byte pattern depends on the entity number, so data taken from the wrong entity shows
    // up in the comparisons: entity 4 has carried bytes 0x34 and the pair 14 and 24 at offsets 8
    // and 9.
    for (uint8_t e = 0; e < 6; ++e) {
        std::memset(carried->insert(e), 0x30 + e, 64);
        auto* b = static_cast<uint8_t*>(bytes23->insert(e));
        std::memset(b, 0, 12);
        b[8] = static_cast<uint8_t>(10 + e), b[9] = static_cast<uint8_t>(20 + e);
        table37->insert(e);
    }
    std::memcpy(static_cast<void*>(out_table), carried, carried->byte_size());  // same shape
    SidePair<EntityList> sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
    // Side 2 lists 4 before 2, so the expected order 1, 4, 2 follows the lists and not the entity
    // numbers.
    sides.elements[0].push(1);
    sides.elements[1].push(4);
    sides.elements[1].push(2);
    // The first eight bytes, read as one little-endian word, give 0x0807060504030201; the ninth
    // lies outside that word.
    alignas(8) unsigned char input2[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Mask128 masks[6] = {};
    masks[0].words[0] = 1u << 4;      // input 17: bit of entity 4
    masks[5].words[0] = 1u << 1;      // input 22: bit of entity 1 (the second flag)
    uint8_t one = 77;
    Pair16 side31{8, 16, {0xA1}, {0xB1}};

    // Positions in this vector count from zero while the variable names count from one: bytes23
    // goes to in[22], side31 to in[30] and table37 to in[36]. Entries not assigned below stay at
    // their default.
    std::vector<ComponentRef> in(40);
    auto table_ref = [](ComponentTable* t) { return ComponentRef{static_cast<int64_t>(t->byte_size()), t}; };
    in[1] = {16, input2};
    in[5] = {sizeof sides, &sides};
    for (int k = 0; k < 6; ++k) in[16 + k] = {16, &masks[k]};
    in[22] = table_ref(bytes23);
    in[30] = {sizeof side31, &side31};
    in[34] = {1, &one};
    in[36] = table_ref(table37);
    in[39] = table_ref(carried);
    ComponentRef out[1] = {table_ref(out_table)};
    std::memset(out_table->element(3), 0, 64);  // the carried copy must restore it
    // The recorder is not an argument, yet the calls end up in it, so queries has to be
    // constructed before this line.
    listed_entities_kernel(0.0f, nullptr, in.data(), nullptr, out);

    ASSERT_EQ(queries.evaluations.size(), 3u);
    const uint8_t order[3] = {1, 4, 2};
    for (int i = 0; i < 3; ++i) {
        const auto& ev = queries.evaluations[i];
        const uint8_t e = order[i];
        SCOPED_TRACE(int(e));
        EXPECT_EQ(ev.context.entity, e);
        EXPECT_EQ(ev.context.side, i == 0 ? 1 : 2);
        // The context points at the list inside the input itself, so a copy with equal contents
        // would fail here.
        EXPECT_EQ(ev.context.side_list, &sides.elements[i == 0 ? 0 : 1]);
        EXPECT_EQ(ev.element, out_table->element(e));
        const unsigned char zero[32] = {};
        EXPECT_EQ(std::memcmp(ev.element_head, zero, 32), 0);  // first 32 bytes zeroed before the call
        EXPECT_EQ(ev.context.element_bytes[0], 10 + e);
        EXPECT_EQ(ev.context.element_bytes[1], 20 + e);
        EXPECT_EQ(ev.context.single_byte, 77);
        EXPECT_EQ(ev.context.flags[0], e == 4 ? 1 : 0);
        EXPECT_EQ(ev.context.flags[1], e == 1 ? 1 : 0);
        EXPECT_EQ(*static_cast<const uint8_t*>(ev.context.side_record_a), i == 0 ? 0xA1 : 0xB1);
        EXPECT_EQ(ev.context.element_c, table37->element(e));
        // An element of table37 has 192 bytes, so the tail at offset 176 is its last 16.
        EXPECT_EQ(static_cast<const unsigned char*>(ev.context.element_c_tail),
                  static_cast<const unsigned char*>(table37->element(e)) + 176);
        EXPECT_EQ(ev.context.side_record_b, nullptr);
        EXPECT_EQ(ev.context.reserved, 0);
        EXPECT_EQ(ev.word, queries.evaluations[0].word);  // one word for the run
        EXPECT_EQ(ev.word_value, 0x0807060504030201ull);
        // The carried first byte would be 0x31, 0x34 or 0x32. Finding 0xEE shows that the
        // evaluation wrote to the element and that the carried bytes were not copied over it
        // afterwards.
        EXPECT_EQ(*static_cast<const uint8_t*>(out_table->element(e)), 0xEE);
    }
    EXPECT_EQ(input2[0], 1);
    // Unlisted entities keep the carried bytes.
    for (uint8_t e : {0, 3, 5}) {
        unsigned char expect[64];
        std::memset(expect, 0x30 + e, 64);
        EXPECT_EQ(std::memcmp(out_table->element(e), expect, 64), 0) << int(e);
    }
    for (ComponentTable* t : {carried, out_table, bytes23, table37}) ComponentTable::destroy(t);
}

void run_with_bad_mask(std::vector<ComponentRef>& in, ComponentRef* out) {
    listed_entities_kernel(0.0f, nullptr, in.data(), nullptr, out);
}
TEST(ListedEntitiesDeath, WrongMaskSizeIsFatal) {
    std::vector<ComponentRef> in(40);
    Mask128 m{};
    in[18] = {8, &m};
    ComponentRef out[1] = {};
    // The call runs in a child process, so its fatal exit does not end the test program.
    EXPECT_DEATH(run_with_bad_mask(in, out), "");
}

}  // namespace
