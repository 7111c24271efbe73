#include "game/bindings/buffer_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "startup/property_types.h"
#include "vector/scene/vector_scene.h"

namespace {

// FNV-1a over the text, computed here apart from the engine's hash.
uint32_t fnv1a(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ static_cast<uint8_t>(*s)) * 16777619u;
    return h;
}
const uint64_t kGraphicKey[1] = {fnv1a("graphic_id")};

// A test vector scene: two built-in graphics (1 and 12) with data, user graphics in the first
// store: one published under a data id, one unpublished.
struct TestScene {
    std::unique_ptr<VectorScene> scene = std::make_unique<VectorScene>();
    std::vector<uint8_t> builtin_bytes[2];
    int32_t published = 0, unpublished = 0;
    static constexpr int32_t kDataId = 0x400321;

    TestScene() {
        const int32_t builtin_ids[2] = {1, 12};
        for (int k = 0; k < 2; ++k) {
            std::vector<uint8_t>& b = builtin_bytes[k];
            b.assign(8 + 4, 0);
            const uint32_t head[2] = {4, 4};
            std::memcpy(b.data(), head, 8);
            b[8] = uint8_t(0x50 + builtin_ids[k]);
            const int32_t id = builtin_ids[k];
            scene->table.present[id / 32] |= 1u << (id % 32);
            scene->table.slots[id].id = id;
            scene->table.slots[id].data = reinterpret_cast<GraphicData*>(b.data());
        }
        published = scene->store_a.add("shown");
        unpublished = scene->store_a.add("private");
        GraphicHeader& h = scene->store_a.find_by_id(published)->header;
        h.linked = 1, h.ref_a = 3, h.ref_b = 4, h.document_id = kDataId;
    }
};

// An entry whose main blob names one graphic under the listed property key.
void add_entry(BufferBlock& b, float graphic_id) {
    EntryRecord* e = b.texts.insert_at(b.texts.count);
    ASSERT_NE(e, nullptr);
    e->reset();
    ASSERT_TRUE(e->main_values.set_value("graphic_id", graphic_id));
}
int32_t value_of(const BufferBlock& b, int32_t id) {
    const int32_t s = b.ids.find(id);
    if (s >= b.ids.capacity()) return -999;
    int32_t v;
    std::memcpy(&v, b.ids.slot(s) + 4, 4);
    return v;
}

struct BlockFixture : ::testing::Test {
    std::unique_ptr<BufferBlock> block = std::make_unique<BufferBlock>();
    TestScene t;
    void SetUp() override {
        ASSERT_TRUE(property_type_registry().add_record(BufferBlock::kGraphicIdRecord, kGraphicKey, 1));
    }
};

TEST_F(BlockFixture, CollectEntersBuiltInAndHeldUserIds) {
    // No entries: the map keeps what it held.
    int32_t key = 77;
    bool found = false;
    const int32_t s = block->ids.find_or_insert(&key, &found);
    const int32_t v = 5;
    std::memcpy(block->ids.slot(s), &key, 4);
    std::memcpy(block->ids.slot(s) + 4, &v, 4);
    block->collect_graphic_ids(*t.scene);
    EXPECT_EQ(block->ids.count(), 1);
    EXPECT_EQ(value_of(*block, 77), 5);

    add_entry(*block, 12.0f);
    add_entry(*block, 2000.0f);  // a user id the scene does not hold
    block->collect_graphic_ids(*t.scene);
    EXPECT_EQ(block->ids.count(), 2);
    EXPECT_EQ(value_of(*block, 12), -1);
    EXPECT_EQ(value_of(*block, 2000), -999);

    // Held user graphics: the data id of a published one, -1 for the other.
    block->texts.entries[0].main_values.set_value("graphic_id", float(t.published));
    block->texts.entries[1].main_values.set_value("graphic_id", float(t.unpublished));
    block->collect_graphic_ids(*t.scene);
    EXPECT_EQ(value_of(*block, t.published), TestScene::kDataId);
    EXPECT_EQ(value_of(*block, t.unpublished), -1);
    EXPECT_EQ(value_of(*block, 12), -1);  // nothing is removed
}

TEST_F(BlockFixture, CollectWithoutTheKeyRecordDoesNothing) {
    add_entry(*block, 12.0f);
    ASSERT_TRUE(property_type_registry().add_record(BufferBlock::kGraphicIdRecord, kGraphicKey, 0));
    block->collect_graphic_ids(*t.scene);
    EXPECT_EQ(block->ids.count(), 0);
    ASSERT_TRUE(property_type_registry().add_record(BufferBlock::kGraphicIdRecord, kGraphicKey, 1));
}

TEST(BufferBlockRegistry, TheKeyRecordNamesTheGraphicIdProperty) {
    const PropertyKeyRecord* r = property_type_registry().find_record(BufferBlock::kGraphicIdRecord);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->count, 1);
    EXPECT_EQ(r->keys[0], uint64_t{fnv1a("graphic_id")});
}

void map_id(BufferBlock& b, int32_t id, int32_t data_id) {
    bool found = false;
    const int32_t s = b.ids.find_or_insert(&id, &found);
    ASSERT_GE(s, 0);
    std::memcpy(b.ids.slot(s), &id, 4);
    std::memcpy(b.ids.slot(s) + 4, &data_id, 4);
}

TEST_F(BlockFixture, LoadTakesGraphicsByDataIdAndBuiltInsOnlyWithoutUsers) {
    map_id(*block, 12, -1);
    map_id(*block, t.unpublished, -1);              // found only by id: a user graphic
    map_id(*block, 4000, TestScene::kDataId);       // found by its data id
    block->load_graphics(*t.scene, false);
    GraphicSet25& g = block->graphics;
    EXPECT_GE(g.entry_of(12), 0);
    EXPECT_EQ(g.entry_of(t.unpublished), -1);
    ASSERT_GE(g.entry_of(4000), 0);
    // The built-in graphic 1 lands under id 0; copies hold the scene's bytes in the set's slots.
    ASSERT_GE(g.entry_of(0), 0);
    EXPECT_EQ(g.data_for_id(0)->bytes()[0], 0x51);
    EXPECT_EQ(g.data_for_id(12)->bytes()[0], 0x5C);
    EXPECT_EQ(g.get(4000)->data, g.data_for_id(4000));
    EXPECT_NE(g.get(4000)->flags & kGraphicUser, 0);
    EXPECT_EQ(g.get(12)->flags & kGraphicUser, 0);
    EXPECT_EQ(g.count(), 3);

    // A second load adds nothing; id 0 takes the scene's graphic 1 again.
    g.data_for_id(0)->bytes()[0] = 0;
    block->load_graphics(*t.scene, true);
    EXPECT_EQ(g.count(), 4);  // the user graphic found by id, now that users are included
    EXPECT_EQ(g.data_for_id(0)->bytes()[0], 0x51);
    block->load_graphics(*t.scene, true);
    EXPECT_EQ(g.count(), 4);
}

TEST_F(BlockFixture, AFullSetTakesNoFurtherGraphics) {
    GraphicSet25& g = block->graphics;
    const GraphicData& data = *t.scene->table.get(12)->data;
    for (int32_t id = 100; id < 125; ++id) g.set(id, data);
    ASSERT_TRUE(g.is_full());
    map_id(*block, 12, -1);
    block->load_graphics(*t.scene, true);  // a 26th graphic ends the step, the process goes on
    EXPECT_EQ(g.entry_of(12), -1);
    EXPECT_EQ(g.entry_of(0), -1);
    EXPECT_EQ(g.count(), 25);
}

TEST_F(BlockFixture, AssignCopiesAndRepointsAndSelfAssignKeepsSlots) {
    map_id(*block, 12, -1);
    block->load_graphics(*t.scene, false);
    add_entry(*block, 12.0f);
    std::strcpy(block->texts.entries[0].header.label_a, "Home");
    std::strcpy(block->texts.entries[0].header.label_b, "Away");
    auto other = std::make_unique<BufferBlock>();
    BufferBlock::assign(*other, *block);
    EXPECT_EQ(other->texts.count, 1);
    EXPECT_EQ(value_of(*other, 12), -1);
    const GraphicItem* item = other->graphics.get(12);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->data, other->graphics.data_for_id(12));
    EXPECT_EQ(item->data->bytes()[0], 0x5C);
    // Onto itself: the data slots stay, the items point at them.
    BufferBlock::assign(*block, *block);
    EXPECT_EQ(block->graphics.get(12)->data->bytes()[0], 0x5C);
    EXPECT_EQ(block->texts.count, 1);
    block->relabel_entries(false);
    EXPECT_STREQ(block->texts.entries[0].header.label_a, "H");
    EXPECT_EQ(std::strncmp(block->texts.entries[0].header.label_b, "A-", 2), 0);
    EXPECT_STREQ(other->texts.entries[0].header.label_a, "Home");
}

TEST(BufferBlockLayout, SizesAndEntryCopies) {
    auto b = std::make_unique<BufferBlock>();
    EXPECT_EQ(b->ids.capacity(), 886);
    EXPECT_EQ(b->ids.fields.limit, 665);
    EXPECT_EQ(b->graphics.slot_map.capacity(), 33);
    EntryRecord e{};
    e.reset();
    e.r_value = 3;
    ASSERT_NE(b->append_entry_copy(e), nullptr);
    ASSERT_NE(b->append_entry_copy(e), nullptr);
    EXPECT_EQ(b->append_entry_copy(e), nullptr);
    EXPECT_EQ(b->entry_at(1)->r_value, 3);
    EXPECT_EQ(b->entry_at(2), nullptr);
    NameHandle* tag = BufferBlock::tag();
    EXPECT_STREQ(tag->c_str(), BufferBlock::kTagText);
    name_release(tag);
}

}  // namespace
