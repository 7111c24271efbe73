// The big-endian form of setup graphs: exact bytes of records written, versions read, and
// truncated or oversized input read safely.
#include <cmath>

#include "graph_test_support.h"

using namespace graph_test;

namespace {

TEST(SetupGraphFormat, EmptyGraphIsSeventySixKnownBytes) {
    SetupGraph g;
    const std::vector<uint8_t> expected = {
        0x05, 0x00, 0x02, 0x01, 0x00, 0x00,                                                  // version, options
        0x00, 0x00, 0x00, 0x00,                                                              // groups
        0x00, 0x00, 0x00, 0x00,                                                              // items
        0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  // ints
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                      // floats
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // seven ids
        0x00, 0x01};                                                                         // selections
    ASSERT_EQ(expected.size(), 76u);
    EXPECT_EQ(g.encoded_size(), 76u);
    EXPECT_EQ(encode(g), expected);
}

TEST(SetupGraphFormat, GroupAndItemRecordsSitAtTheirOffsets) {
    SetupGraph g;
    SetupGroup* group = new_group();
    ASSERT_TRUE(g.add_group(group));
    group->flag = 1;
    group->set_name("pitch end", 9);
    group->choice_a = 3;
    group->choice_b = 7;
    group->level_a = 4;
    group->level_b = -2;
    group->complete = 0;
    group->set_transform(transform(0.25f, -0.5f, 0.75f, 1.0f, 10.0f, 20.0f, 30.0f));
    group->transforms[2] = transform(0, 0, 0, 1, -1.0f, -2.0f, -3.0f);
    group->layout->transform.translation[1] = 99.0f;
    group->description(19)->stored_int(0) = 0x01020304;
    g.add_item(new_item(0x0A0B0C0D, 6, 1.0f, 2.0f));
    SetupItem* second = new_item(-5, 27, 0.0f, 0.0f);
    second->value = 0x44;
    const uint8_t tb[3] = {1, 2, 3}, td[3] = {7, 8, 9};
    std::memcpy(second->triple_b, tb, 3);
    std::memcpy(second->triple_d, td, 3);
    g.add_item(second);

    const std::vector<uint8_t> b = encode(g);
    ASSERT_EQ(b.size(), 5328u);
    EXPECT_EQ(be32_at(b, 6), 1u);
    const size_t G = 10;  // the group record
    EXPECT_EQ(b[G + 0], 5);
    EXPECT_EQ(be32_at(b, G + 1), 0u);  // index: the first group of the graph
    EXPECT_EQ(b[G + 5], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[G + 6]), 9), "pitch end");
    EXPECT_EQ(b[G + 6 + 9], 0);
    EXPECT_EQ(b[G + 133], 3);
    EXPECT_EQ(b[G + 134], 7);
    EXPECT_EQ(be32_at(b, G + 135), 4u);
    EXPECT_EQ(be32_at(b, G + 139), 0xFFFFFFFEu);
    EXPECT_EQ(b[G + 143], 0);
    EXPECT_EQ(be32_at(b, G + 144), 0x3E800000u);       // 0.25
    EXPECT_EQ(be32_at(b, G + 144 + 4), 0xBF000000u);   // -0.5
    EXPECT_EQ(be32_at(b, G + 144 + 16), 0x41200000u);  // translation x 10
    EXPECT_EQ(be32_at(b, G + 144 + 24), 0x41F00000u);  // translation z 30
    EXPECT_EQ(be32_at(b, G + 172 + 12), 0x3F800000u);  // transform 1: identity w
    EXPECT_EQ(be32_at(b, G + 200 + 16), 0xBF800000u);  // transform 2 translation x -1
    EXPECT_EQ(be32_at(b, G + 228), 20u);
    for (uint32_t s = 0; s < 20; ++s) {
        const size_t d = G + 232 + 245 * s;
        EXPECT_EQ(b[d], 5) << s;
        EXPECT_EQ(be32_at(b, d + 205), s) << s;
        EXPECT_EQ(be32_at(b, d + 121 + 12), 0x3F800000u) << s;  // first transform's w
    }
    EXPECT_EQ(be32_at(b, G + 232 + 245 * 19 + 1), 0x01020304u);
    // The layout: set_transform mirrored the placement into it, then y was changed.
    EXPECT_EQ(be32_at(b, G + 5132), 0x3E800000u);
    EXPECT_EQ(be32_at(b, G + 5132 + 20), 0x42C60000u);  // 99
    const size_t I = G + 5160;
    EXPECT_EQ(be32_at(b, I), 2u);
    EXPECT_EQ(be32_at(b, I + 4), 0x0A0B0C0Du);
    EXPECT_EQ(b[I + 8], 6);
    EXPECT_EQ(be32_at(b, I + 4 + 21), 0x3F800000u);  // translation x 1
    EXPECT_EQ(be32_at(b, I + 4 + 29), 0x40000000u);  // translation z 2
    const size_t I2 = I + 4 + 46;
    EXPECT_EQ(be32_at(b, I2), 0xFFFFFFFBu);
    EXPECT_EQ(b[I2 + 4], 27);
    EXPECT_EQ(b[I2 + 33], 0x44);
    const std::vector<uint8_t> triples(b.begin() + I2 + 34, b.begin() + I2 + 46);
    EXPECT_EQ(triples, (std::vector<uint8_t>{0, 0, 0, 1, 2, 3, 0, 0, 0, 7, 8, 9}));
    EXPECT_EQ(be32_at(b, I2 + 46), 1u);  // int_params follow the items
}

TEST(SetupGraphFormat, DescriptionAndLayoutRecordsByHand) {
    InteractiveObjectDesc d;
    for (int w = 0; w < 21; ++w) d.stored_int(w) = 0x01000000 * (w + 1) + w;
    for (int g = 0; g < 4; ++g)
        for (int t = 0; t < 3; ++t)
            for (int c = 0; c < 3; ++c) d.colour_sets[g][t][c] = static_cast<uint8_t>(100 + 9 * g + 3 * t + c);
    d.transforms[0] = transform(1, 2, 3, 4, 5, 6, 7);
    d.transforms[2] = transform(0, 0, 0, 1, 0, 0, -8.0f);
    d.slot_index = 0x0BADF00D;
    // The nine values after the slot index: key_number_b, step_count, step_offset, base_offset,
    // extra_kind (the floats given by their bit patterns).
    d.key_number_b = -1;
    d.step_count = -2;
    for (int k = 0; k < 3; ++k) {
        const uint32_t step_bits = static_cast<uint32_t>(-3 - k), base_bits = static_cast<uint32_t>(-6 - k);
        std::memcpy(&d.step_offset[k], &step_bits, 4);
        std::memcpy(&d.base_offset[k], &base_bits, 4);
    }
    d.extra_kind = -9;
    BeWriter w;
    w.u8(5);
    for (int k = 0; k < 21; ++k) w.u32(0x01000000u * (k + 1) + k);
    for (int k = 0; k < 36; ++k) w.u8(static_cast<uint8_t>(100 + k));
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f}) w.f32(f);
    w.f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0);
    w.f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(-8.0f);
    w.u32(0x0BADF00Du);
    for (int k = 0; k < 9; ++k) w.u32(static_cast<uint32_t>(-1 - k));
    ASSERT_EQ(w.bytes.size(), 245u);
    std::vector<uint8_t> out(245, 0xEE);
    EXPECT_EQ(d.write_be(out.data(), 0), 245u);
    EXPECT_EQ(out, w.bytes);
    InteractiveObjectDesc back;
    EXPECT_EQ(back.read_be(blob_of(w.bytes), 0), 245u);
    EXPECT_EQ(back.colour_sets[3][2][2], 135);
    EXPECT_EQ(back.extra_kind, -9);
    EXPECT_EQ(back.transforms[2].translation[2], -8.0f);
    EXPECT_EQ(back.transforms[0].scale[0], 1.0f);
    // Past the end values read as zero and the position still advances; colour sets that do not
    // fit whole become zero and do not advance (three of them here: 27 bytes fewer).
    const std::vector<uint8_t> cut(w.bytes.begin(), w.bytes.begin() + 100);
    InteractiveObjectDesc partial;
    EXPECT_EQ(partial.read_be(blob_of(cut), 0), 245u - 27u);
    EXPECT_EQ(partial.stored_int(20), 0x15000014);
    EXPECT_EQ(partial.colour_sets[0][2][2], 108);  // set 0 fits whole
    EXPECT_EQ(partial.colour_sets[1][1][2], 0);    // set 1 ends past the cut
    EXPECT_EQ(partial.slot_index, 0);

    InteractiveLayout layout;
    layout.transform = transform(0.5f, 0, 0, 0.5f, 9.0f, 8.0f, 7.0f);
    layout.transform.set_uniform_scale(3.0f);
    std::vector<uint8_t> lb(28, 0);
    EXPECT_EQ(layout.write_be(lb.data(), 0), 28u);
    BeWriter lw;
    lw.f32(0.5f).f32(0).f32(0).f32(0.5f).f32(9.0f).f32(8.0f).f32(7.0f);
    EXPECT_EQ(lb, lw.bytes);
    InteractiveLayout lback;
    lback.transform.translation[3] = 5.0f;
    EXPECT_EQ(lback.read_be(blob_of(lb), 0), 28u);
    EXPECT_EQ(lback.transform.scale[0], 1.0f);
    EXPECT_EQ(lback.transform.translation[3], 0.0f);
    EXPECT_EQ(lback.transform.translation[0], 9.0f);
}

TEST(SetupGraphFormat, RoundTripKeepsEveryStoredBitAndReencodesIdentically) {
    SetupGraph g;
    g.option_a = 12;
    g.option_b = 3;
    g.option_c = 1;
    g.option_d = 0;
    g.option_e = 4;
    g.int_params[1] = 42;
    g.float_params[0] = -0.0f;
    g.float_params[1] = std::nanf("0x12345");
    uint32_t odd_nan = 0xFFC00ABCu;
    std::memcpy(&g.float_params[2], &odd_nan, 4);
    g.float_params[3] = 1e-42f;  // subnormal
    for (int r = 0; r < 7; ++r) g.graphic_ref(r).id = 1000u + r * 0x10000u;
    g.selection_a = 66;
    g.selection_b = 0;
    SetupGroup* group = new_group();
    g.add_group(group);
    char long_name[128];
    std::memset(long_name, 'n', 127);
    long_name[127] = 0;
    group->set_name(long_name, 127);
    group->set_transform(transform(-0.0f, 0, 0, 1, std::nanf(""), 0, -0.0f));
    group->description(4)->colour_sets[3][2][1] = 200;
    group->description(4)->extra_kind = -7;
    SetupItem* item = new_item(77, 3, -0.0f, 5.0f);
    item->transform.rotation[3] = -0.0f;
    g.add_item(item);

    const std::vector<uint8_t> bytes = encode(g);
    SetupGraph back;
    EXPECT_EQ(back.decode_be(blob_of(bytes), 0), bytes.size());
    EXPECT_EQ(encode(back), bytes);
    EXPECT_EQ(bits_of(back.float_params[0]), 0x80000000u);
    EXPECT_EQ(bits_of(back.float_params[2]), odd_nan);
    EXPECT_EQ(bits_of(back.float_params[1]), bits_of(g.float_params[1]));
    ASSERT_EQ(back.group_count(), 1);
    const SetupGroup* bg = back.group_at(0);
    EXPECT_EQ(std::string(bg->name), std::string(long_name));
    EXPECT_EQ(bg->name[127], 0);
    EXPECT_EQ(bits_of(bg->transforms[0].rotation[0]), 0x80000000u);
    EXPECT_TRUE(std::isnan(bg->layout->transform.translation[0]));
    EXPECT_EQ(bg->description(4)->extra_kind, -7);
    EXPECT_EQ(bg->description(4)->colour_sets[3][2][1], 200);
    EXPECT_EQ(bits_of(back.item_at(0)->transform.translation[0]), 0x80000000u);
    EXPECT_EQ(back.item_at(0)->transform.scale[0], 1.0f);
    EXPECT_EQ(back.item_at(0)->active, 1);
    EXPECT_EQ(back.selection_a, 66);
    EXPECT_EQ(back.graphic_c.id, 1000u + 6 * 0x10000u);
}

TEST(SetupGraphFormat, VersionsDecideWhatFollowsTheLayerIds) {
    const uint32_t layer[4] = {2, 3, 4, 5}, named[3] = {1100, 1200, 1300};
    struct Case {
        uint8_t version;
        uint8_t option_a;
        bool named_read, selections_read;
        uint8_t option_a_after, option_b_after;
        size_t end;
    };
    const Case cases[] = {
        {0, 33, false, false, 0, 0, 14 + 48},   // ends after the layer ids; 33 resets
        {1, 7, true, false, 7, 9, 14 + 60},     // named ids, no selections
        {2, 33, true, false, 0, 0, 14 + 60},
        {3, 33, true, true, 0, 0, 14 + 62},     // selections; still reset
        {4, 33, true, true, 33, 9, 14 + 62},    // no reset from version 4
        {5, 33, true, true, 33, 9, 14 + 62},
        {6, 33, true, true, 33, 9, 14 + 62},    // later versions read as 5
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = old_graph_record(c.version, c.option_a, 9, layer, named, 40, 41);
        ASSERT_EQ(bytes.size(), c.end) << int(c.version);
        SetupGraph g;
        g.graphic_a.id = 5;
        g.graphic_a.angle = 2.0f;
        g.layer_refs[1].angle = 3.0f;
        g.layer_refs[1].scale[0] = 4.0f;
        // A trailing byte shows that the reader stops where the version's record ends.
        std::vector<uint8_t> padded = bytes;
        padded.push_back(0xAB);
        EXPECT_EQ(g.decode_be(blob_of(padded), 0), c.end) << int(c.version);
        EXPECT_EQ(g.option_a, c.option_a_after) << int(c.version);
        EXPECT_EQ(g.option_b, c.option_b_after) << int(c.version);
        EXPECT_EQ(g.int_params[3], 10);
        EXPECT_EQ(g.float_params[3], 3.5f);
        EXPECT_EQ(g.layer_refs[3].id, 5u);
        EXPECT_EQ(g.layer_refs[1].angle, 0.0f);     // layer references reset with their id
        EXPECT_EQ(g.layer_refs[1].scale[0], 1.0f);
        EXPECT_EQ(g.graphic_a.id, c.named_read ? 1100u : 5u) << int(c.version);
        EXPECT_EQ(g.graphic_a.angle, 2.0f);         // named references keep the rest
        EXPECT_EQ(g.selection_a, c.selections_read ? 40 : 0) << int(c.version);
        EXPECT_EQ(g.selection_b, c.selections_read ? 41 : 1) << int(c.version);
    }
}

TEST(SetupGraphFormat, TruncatedInputReadsZerosFromTheCut) {
    SetupGraph full;
    full.option_a = 4;
    full.int_params[0] = 0x11223344;
    SetupGroup* group = new_group();
    full.add_group(group);
    group->set_name("kept name", 9);
    full.add_item(new_item(9, 1, 0, 0));
    const std::vector<uint8_t> bytes = encode(full);

    // Shorter than the fixed head: nothing but zeros and default-built nodes.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{9}}) {
        SetupGraph g;
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        const uint32_t end = g.decode_be(blob_of(part), 0);
        EXPECT_EQ(g.group_count(), 0) << cut;
        EXPECT_EQ(g.item_count(), 0) << cut;
        EXPECT_EQ(end, cut == 0 ? 62u : 76u) << cut;  // every scalar advanced; version 0 ends early
        EXPECT_EQ(g.int_params[0], 0) << cut;
        EXPECT_EQ(g.option_c, cut > 2 ? 2 : 0) << cut;
    }
    // Cut inside the group name: the name does not fit and is cleared, the group is still made.
    {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + 10 + 40);
        SetupGraph g;
        g.decode_be(blob_of(part), 0);
        ASSERT_EQ(g.group_count(), 1);
        EXPECT_EQ(g.group_at(0)->name[0], 0);
        EXPECT_EQ(g.group_at(0)->kind, 5);
        EXPECT_EQ(g.item_count(), 0);
    }
    // Cut inside the second item triple: the first triple fits, the rest are cleared.
    {
        const size_t item = 10 + 5160 + 4;
        std::vector<uint8_t> source_bytes = bytes;
        for (size_t k = 34; k < 46; ++k) source_bytes[item + k] = static_cast<uint8_t>(k);
        const std::vector<uint8_t> part(source_bytes.begin(), source_bytes.begin() + item + 38);
        SetupGraph g;
        g.decode_be(blob_of(part), 0);
        ASSERT_EQ(g.item_count(), 1);
        EXPECT_EQ(g.item_at(0)->triple_a[2], 36);
        EXPECT_EQ(g.item_at(0)->triple_b[0], 0);
        EXPECT_EQ(g.item_at(0)->id, 9);
    }
}

TEST(SetupGraphFormat, CountsLargerThanTheBytesMakeNoMoreRecordsThanFit) {
    // A count of 2^31 - 1 groups over 5,160 zero bytes. A zero record holds no descriptions, so
    // it takes 260 bytes: records start at 10 + 260 k while that is within the 5,170 bytes, and
    // none is begun past the end.
    BeWriter w;
    w.u8(5).u8(0).u8(2).u8(1).u8(0).u8(0).u32(0x7FFFFFFF);
    std::vector<uint8_t> group_bytes(5160, 0);
    w.raw(group_bytes.data(), group_bytes.size());
    SetupGraph g;
    g.decode_be(blob_of(w.bytes), 0);
    EXPECT_EQ(g.group_count(), 20);
    EXPECT_EQ(g.item_count(), 0);
    EXPECT_LE(g.groups.capacity, 32);

    // A group with 1,000 descriptions: twenty kept, the rest passed over; the layout and the rest
    // of the graph are read after them.
    BeWriter d;
    d.u8(5).u8(0).u8(2).u8(1).u8(0).u8(0).u32(1);
    d.u8(5).u32(0).u8(0).zeros(127).u8(0).u8(0).u32(2).u32(2).u8(1);
    for (int t = 0; t < 3; ++t) d.zeros(28);
    d.u32(1000);
    for (uint32_t s = 0; s < 1000; ++s) {
        d.u8(5).zeros(84 + 36 + 84).u32(s).zeros(36);
    }
    d.f32(0.5f).zeros(24);  // layout
    d.u32(0);                // items
    d.u32(123).zeros(12 + 16 + 28).u8(0).u8(1);
    SetupGraph many;
    EXPECT_EQ(many.decode_be(blob_of(d.bytes), 0), d.bytes.size());
    ASSERT_EQ(many.group_count(), 1);
    EXPECT_EQ(many.group_at(0)->description(19)->slot_index, 19);
    EXPECT_EQ(many.group_at(0)->layout->transform.rotation[0], 0.5f);
    EXPECT_EQ(many.int_params[0], 123);
}

TEST(SetupGraphFormat, DecodeAppendsToTheNodesHeld) {
    SetupGraph one;
    one.add_group(new_group());
    one.add_item(new_item(1, 0, 0, 0));
    const std::vector<uint8_t> bytes = encode(one);
    SetupGraph g;
    g.decode_be(blob_of(bytes), 0);
    g.decode_be(blob_of(bytes), 0);
    EXPECT_EQ(g.group_count(), 2);
    EXPECT_EQ(g.item_count(), 2);
}

}  // namespace
