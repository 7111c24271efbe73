// The description and layout records: start values, the 245- and 28-byte big-endian forms
// against hand-built bytes, older versions and cut buffers.
#include "scene/records/interactive_desc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The widening to uint32_t comes before the shifts because a byte would otherwise promote to int,
// where a value of 0x80 or more shifted by 24 lands in the sign bit. The index is not checked, so
// at + 3 must lie inside b.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
RecordBlob blob(const std::vector<uint8_t>& b) { return RecordBlob{b.data(), static_cast<uint32_t>(b.size())}; }
std::vector<uint8_t> encode(const InteractiveObjectDesc& d) {
    // The 0xEE fill makes a byte that write_be skips show up as 0xEE where a test expects a zero,
    // instead of passing unnoticed. write_be returns the position after the last byte, which from
    // offset 0 is the size itself.
    std::vector<uint8_t> b(InteractiveObjectDesc::kEncodedSize, 0xEE);
    EXPECT_EQ(d.write_be(b.data(), 0), InteractiveObjectDesc::kEncodedSize);
    return b;
}

TEST(InteractiveDesc, DefaultRecordBytesSitAtTheirOffsets) {
    InteractiveObjectDesc d;
    d.slot_index = 17;
    d.extra_kind = 2;
    d.param_b = -3;
    d.param_a = 0x01020304;
    const std::vector<uint8_t> b = encode(d);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(be32(b, 1), 0u);             // mode
    EXPECT_EQ(be32(b, 17), 2u);            // fitting_kind starts at 2
    EXPECT_EQ(be32(b, 29), 0xFFFFFFFFu);   // key_number_a -1
    EXPECT_EQ(be32(b, 33), 1u);            // part_count
    EXPECT_EQ(be32(b, 61), 0xFFFFFFFFu);   // link_index -1
    EXPECT_EQ(be32(b, 77), 0xFFFFFFFDu);   // param_b
    EXPECT_EQ(be32(b, 81), 0x01020304u);   // param_a
    // Four sets of three colours at three bytes each: set s starts at 85 + 9 * s, so set 3 covers
    // bytes 112 to 120 and the transforms follow at 121. The three colours of a set start out
    // equal, which is why k % 3 is enough to pick the expected byte.
    const uint8_t sets[4][3] = {{112, 112, 112}, {58, 63, 69}, {159, 159, 159}, {229, 229, 229}};
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 9; ++k) EXPECT_EQ(b[85 + 9 * s + k], sets[s][k % 3]) << s << " " << k;
    // A stored transform is seven floats, rotation x, y, z, w and then the position, 28 bytes in
    // all. Three of them fill bytes 121 to 204, so the slot index comes at 205.
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(be32(b, 121 + 28 * t + 12), 0x3F800000u) << t;  // rotation w = 1
        EXPECT_EQ(be32(b, 121 + 28 * t), 0u) << t;
    }
    EXPECT_EQ(be32(b, 205), 17u);
    EXPECT_EQ(be32(b, 209), 100u);  // key_number_b
    EXPECT_EQ(be32(b, 241), 2u);    // extra_kind

    InteractiveObjectDesc back;
    EXPECT_EQ(back.read_be(blob(b), 0), 245u);
    EXPECT_EQ(encode(back), b);
}

TEST(InteractiveDesc, RoundTripKeepsStoredFieldsAndResetsScalesAndFourthComponents) {
    InteractiveObjectDesc d;
    d.transforms[1] = {{0.1f, 0.2f, 0.3f, 0.9f}, {4, 5, 6, 9}, {3, 3, 3, 3}};
    d.step_offset[3] = 5.0f;
    d.base_offset[0] = -2.5f;
    d.param_c = 9;      // not stored
    d.param_index = 4;  // not stored
    d.dirty[1] = 1;     // not stored
    // Offsets are positions in the buffer, not lengths: starting at 50, the 245 bytes end at 295,
    // and both calls return that end.
    std::vector<uint8_t> b(300, 0);
    EXPECT_EQ(d.write_be(b.data(), 50), 295u);
    InteractiveObjectDesc back;
    EXPECT_EQ(back.read_be(blob(b), 50), 295u);
    EXPECT_EQ(back.transforms[1].scale[0], 1.0f);
    EXPECT_EQ(back.transforms[1].translation[3], 0.0f);
    EXPECT_EQ(back.transforms[1].rotation[3], 0.9f);
    EXPECT_EQ(back.step_offset[3], 0.0f);
    EXPECT_EQ(back.base_offset[0], -2.5f);
    EXPECT_EQ(back.param_c, 0);
    EXPECT_EQ(back.param_index, 0);
    EXPECT_EQ(back.dirty[1], 0);
}

TEST(InteractiveDesc, EmptyBufferGivesVersionZeroWithTheOldInstanceColour) {
    InteractiveObjectDesc d;
    const std::vector<uint8_t> none;
    // Reads past the end give zero but still move the position, except for the colour sets. The
    // 205 is the 245 of a full record less the 36 colour bytes and the 4 of extra_kind, which
    // versions below 4 do not hold.
    EXPECT_EQ(d.read_be(blob(none), 10), 10u + 205u);
    EXPECT_EQ(d.part_count, 0);
    EXPECT_EQ(d.fitting_kind, 0);
    EXPECT_EQ(d.key_number_b, 0);
    EXPECT_EQ(d.extra_kind, 0);
    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) {
                const uint8_t expected = s == 3 && c == 0 ? (k == 0 ? 5 : 155) : 0;
                EXPECT_EQ(d.colour_sets[s][c][k], expected) << s << c << k;
            }
    for (const QuatTransform& t : d.transforms) {
        for (float v : t.rotation) EXPECT_EQ(v, 0.0f);  // the zero quaternion, not the identity
        EXPECT_EQ(t.scale[0], 1.0f);
    }
}

TEST(InteractiveDesc, OlderVersionsAndCutBuffers) {
    InteractiveObjectDesc src;
    src.extra_kind = 2;
    src.key_number_b = 77;
    src.colour_sets[3][0][1] = 1;
    std::vector<uint8_t> b = encode(src);

    // Version 3: 241 bytes, no extra_kind, colour 0 of set 3 replaced.
    std::vector<uint8_t> v3(b.begin(), b.begin() + 241);
    v3[0] = 3;
    InteractiveObjectDesc a;
    a.extra_kind = 1;
    EXPECT_EQ(a.read_be(blob(v3), 0), 241u);
    EXPECT_EQ(a.extra_kind, 1);  // kept
    EXPECT_EQ(a.key_number_b, 77);
    EXPECT_EQ(a.colour_sets[3][0][0], 5);
    EXPECT_EQ(a.colour_sets[3][0][1], 155);
    EXPECT_EQ(a.colour_sets[3][1][0], 229);

    // Version 4 reads extra_kind and keeps set 3's colours; above 5 reads like 5.
    for (uint8_t version : {4, 9}) {
        b[0] = version;
        InteractiveObjectDesc v;
        EXPECT_EQ(v.read_be(blob(b), 0), 245u);
        EXPECT_EQ(v.extra_kind, 2);
        // Below version 5 colour 0 of set 3 is replaced, so 4 gives 5 while 9 gives the stored
        // 229.
        EXPECT_EQ(v.colour_sets[3][0][0], version < 5 ? 5 : 229) << int(version);
    }

    // A buffer ending inside set 2: sets 2 and 3 zero, what follows is read from set 2's start.
    b[0] = 5;
    // Set 2 starts at 103, so 107 bytes leave it four of its nine. A set that does not fit whole
    // is zeroed and the position stays at 103, and the same happens to set 3, hence 18 bytes less
    // in the result.
    std::vector<uint8_t> cut(b.begin(), b.begin() + 107);
    InteractiveObjectDesc c;
    EXPECT_EQ(c.read_be(blob(cut), 0), 245u - 18u);
    EXPECT_EQ(c.colour_sets[1][2][2], 69);
    EXPECT_EQ(c.colour_sets[2][0][0], 0);
    EXPECT_EQ(c.colour_sets[3][2][2], 0);
    // The first rotation's x is read from bytes 103 to 106: set 2's first colour bytes plus one.
    float expected;
    const uint32_t bits = uint32_t{159} << 24 | uint32_t{159} << 16 | uint32_t{159} << 8 | 159;
    std::memcpy(&expected, &bits, 4);
    EXPECT_EQ(c.transforms[0].rotation[0], expected);
    EXPECT_EQ(c.transforms[0].rotation[1], 0.0f);
}

TEST(InteractiveDesc, ColourAccessorsAndNameTables) {
    InteractiveObjectDesc d;
    EXPECT_EQ(d.colour(1, 3)[1], 63);   // set 1's start colour
    EXPECT_EQ(d.colour(2, -1)[0], 159);
    // An index outside 0 to 2 writes nothing, while the getter above answers it with the set's
    // start colour.
    d.set_colour(0, 3, 1, 2, 3);
    d.set_colour(0, -1, 1, 2, 3);
    for (const auto& colour : d.colour_sets[0]) EXPECT_EQ(colour[0], 112);
    d.set_colour(0, 2, 1, 2, 3);
    EXPECT_EQ(d.colour_sets[0][2][2], 3);
    // Values outside a table (a saved record may hold any) give the empty text.
    EXPECT_STREQ(desc_kind_name(6), "");
    EXPECT_STREQ(desc_kind_name(-1), "");
    EXPECT_STREQ(fitting_kind_name(4), "");
    EXPECT_STREQ(desc_mode_name(0), desc_kind_name(0));
    EXPECT_STRNE(attachment_kind_name(4), "");
}

TEST(InteractiveLayout, StartValuesBytesAndWorldCorners) {
    InteractiveLayout l;
    EXPECT_EQ(l.enabled, 1);
    EXPECT_EQ(l.setting_a, 8);
    float c[4][2];
    l.world_corners(c);
    const float expected[4][2] = {{-21.9f, 13.75f}, {21.9f, 13.75f}, {21.9f, -13.75f}, {-21.9f, -13.75f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(c[k][0], expected[k][0]);
        EXPECT_FLOAT_EQ(c[k][1], expected[k][1]);
    }
    // A quarter turn about y around the layout's position.
    const float h = std::sqrt(0.5f);
    l.transform = {{0, h, 0, h}, {100, 5, -50, 0}, {2, 2, 2, 2}};
    l.world_corners(c);
    // The quarter turn takes (x, z) to (z, -x): corner 0 at (-21.9, 13.75) becomes (13.75, 21.9)
    // and then moves by (100, -50). The scale of 2 has no part in it.
    EXPECT_NEAR(c[0][0], 100 + 13.75f, 1e-4f);
    EXPECT_NEAR(c[0][1], -50 + 21.9f, 1e-4f);
    EXPECT_NEAR(c[2][0], 100 - 13.75f, 1e-4f);
    EXPECT_NEAR(c[2][1], -50 - 21.9f, 1e-4f);

    std::vector<uint8_t> b(28, 0xEE);
    EXPECT_EQ(l.write_be(b.data(), 0), 28u);
    EXPECT_EQ(be32(b, 4), 0x3F3504F3u);  // rotation y = sqrt(0.5)
    EXPECT_EQ(be32(b, 16), 0x42C80000u);  // position x = 100
    InteractiveLayout back;
    back.setting_b = 9;
    EXPECT_EQ(back.read_be(blob(b), 0), 28u);
    EXPECT_EQ(back.transform.translation[2], -50.0f);
    EXPECT_EQ(back.transform.scale[0], 1.0f);
    EXPECT_EQ(back.setting_b, 9);  // not stored
    // Six bytes hold rotation x and only half of rotation y, which then reads as zero; the
    // position still ends at 28.
    const std::vector<uint8_t> short_bytes(b.begin(), b.begin() + 6);
    EXPECT_EQ(back.read_be(blob(short_bytes), 0), 28u);
    EXPECT_EQ(back.transform.rotation[1], 0.0f);
}

}  // namespace
