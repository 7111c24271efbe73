/*
 * Graph slots are saved to a blob, reshaped as another layout or byte order would store them, and
 * loaded into a fresh slot. A graphic id is turned into its document id before the save and looked
 * up in the scene again after the load.
 */
#include "game/bindings/graph_slot_schema.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/bindings/graph_slot.h"
#include "tests/game/records/blob_reshape.h"

namespace {

using blob_test::Edit;
constexpr const char* kRoot = "GraphSlot";

struct Slot {
    GraphSlot s;
    // The slot is set up and its graph released by explicit calls, so this wrapper ties both to
    // scope, even when an ASSERT leaves the test early.
    Slot() { s.construct(); }
    ~Slot() { s.release_graph(); }
};

TEST(GraphSlotSchema, RemappedSlotsRoundTripInBothByteOrders) {
    auto scene = std::make_unique<VectorScene>();
    const int32_t item = scene->store_a.add("shown");
    GraphicHeader& h = scene->store_a.find_by_id(item)->header;
    h.linked = 1, h.ref_a = 1, h.ref_b = 2, h.document_id = 0x400042;

    Slot a;
    a.s.id = 1030;
    a.s.set_name("Slip cordon");
    a.s.set_text("slips");
    a.s.graphic_id = item;
    a.s.flag = 0xA5;
    a.s.link.linked = 2, a.s.link.ref_a = 7, a.s.link.ref_b = 8, a.s.link.document_id = 99;
    // The item's header is linked, so its scene id gives way to document id 0x400042, which
    // resolve_published_ids() later maps back to the item.
    a.s.remap_graphic_ids(scene.get());
    ASSERT_EQ(a.s.graphic_id, 0x400042);
    const std::vector<uint8_t> native = blob_test::save(kGraphSlotRecord, &a.s);
    ASSERT_FALSE(native.empty());
    for (bool big : {false, true}) {
        Slot b;
        const auto blob = big ? blob_test::reshape(native, kRoot, {}, true) : native;
        EXPECT_EQ(blob_test::load(kGraphSlotRecord, &b.s, blob).status, SchemaLoadStatus::Loaded) << big;
        EXPECT_EQ(b.s.id, 1030);
        EXPECT_EQ(std::string(b.s.name), "Slip cordon");
        EXPECT_EQ(std::string(b.s.text), "slips");
        EXPECT_EQ(b.s.graphic_id, 0x400042);
        EXPECT_EQ(b.s.flag, 0xA5);
        EXPECT_EQ(b.s.link.linked, 2);
        EXPECT_EQ(b.s.link.document_id, 99);
        b.s.resolve_published_ids(*scene);
        EXPECT_EQ(b.s.graphic_id, item) << big;
    }
}

TEST(GraphSlotSchema, LongStoredNamesAreCutAndMissingMembersFollowTheirRules) {
    Slot a;
    a.s.id = 1024;
    a.s.flag = 3;
    a.s.set_name("x");
    // A name stored 40 characters wide by another build.
    auto wide = blob_test::reshape(blob_test::save(kGraphSlotRecord, &a.s), kRoot, {Edit{kRoot, "name", false, 0, 40}});
    const long at = blob_test::root_field_pos(wide, kRoot, "name");
    ASSERT_GT(at, 0);
    // Fills the whole width with no terminator, so the load has to cut the name and end it itself:
    // 29 characters remain, the alphabet and then "abc".
    for (int i = 0; i < 40; ++i) wide[static_cast<size_t>(at + i)] = static_cast<uint8_t>('a' + i % 26);
    Slot b;
    blob_test::load(kGraphSlotRecord, &b.s, wide);
    EXPECT_EQ(std::string(b.s.name), std::string("abcdefghijklmnopqrstuvwxyzabc"));

    // Without the name the name is cleared; without the flags they are kept.
    const auto dropped = blob_test::reshape(blob_test::save(kGraphSlotRecord, &a.s), kRoot,
                                            {Edit{kRoot, "name", true}, Edit{kRoot, "flags", true}});
    Slot c;
    c.s.set_name("kept?");
    c.s.flag = 0x40;
    blob_test::load(kGraphSlotRecord, &c.s, dropped);
    EXPECT_EQ(std::string(c.s.name), "");
    EXPECT_EQ(c.s.flag, 0x40);
    EXPECT_EQ(c.s.id, 1024);
}

}  // namespace
