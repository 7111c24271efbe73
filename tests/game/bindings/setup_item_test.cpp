/*
 * Checks the big-endian byte form of a setup item in both directions. Encoding writes 46 bytes at
 * a given offset and returns the end offset. Decoding accepts a shortened blob, zeroes what is
 * absent and reports how far the form reached. Both tests share one sample whose bytes differ
 * enough to reveal a wrong order or position.
 */
#include "game/bindings/setup_item.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SetupItem sample() {
    SetupItem item;
    item.id = 0x01020304;
    item.item_kind = 5;
    const float rot[4] = {1.0f, -2.0f, 0.5f, 0.0f};
    // The fourth translation value and the scale set below are not encoded, so they must not show
    // up in the expected bytes.
    const float tr[4] = {3.0f, 0.25f, -1.0f, 9.0f};
    std::memcpy(item.transform.rotation, rot, sizeof rot);
    std::memcpy(item.transform.translation, tr, sizeof tr);
    item.transform.set_uniform_scale(4.0f);
    item.value = 0xEE;
    // Triple t, component c holds 0x10 * (t + 1) + c; for example t = 2, c = 1 gives 0x31.
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 3; ++c) item.triple(t)[c] = static_cast<uint8_t>(0x10 * (t + 1) + c);
    item.active = 0;
    item.flag = 1;
    return item;
}

TEST(SetupItemBytes, EncodesTheFortySixByteBigEndianForm) {
    std::vector<uint8_t> b(50, 0xCC);
    // The result is an offset, not a length: start 2 plus 4 + 1 + 16 + 12 + 1 + 12 = 46 bytes.
    EXPECT_EQ(sample().encode_be(b.data(), 2), 48u);
    const std::vector<uint8_t> want = {
        0x01, 0x02, 0x03, 0x04, 0x05,                                                  // id, kind
        0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0, 0, 0, 0,  // 1, -2, 0.5, 0
        0x40, 0x40, 0x00, 0x00, 0x3E, 0x80, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00,        // 3, 0.25, -1
        0xEE,                                                                          // variant
        0x10, 0x11, 0x12, 0x20, 0x21, 0x22, 0x30, 0x31, 0x32, 0x40, 0x41, 0x42};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 2, b.begin() + 48), want);
    EXPECT_EQ(b[1], 0xCC);
    EXPECT_EQ(b[48], 0xCC);
}

TEST(SetupItemBytes, DecodeReadsWhatIsPresentAndReportsHowFar) {
    std::vector<uint8_t> b(46 + 3);
    sample().encode_be(b.data(), 3);
    struct Case {
        uint32_t left;
        uint32_t end;
        // The fixed part takes 34 bytes and each whole triple adds 3. With 45 bytes left, three
        // triples fit (34 + 9 = 43) and the partial fourth is skipped. With 4 left the end is
        // still 34, which lies beyond the blob.
        int triples_read;
    } cases[] = {{46, 46, 4}, {45, 43, 3}, {40, 40, 2}, {34, 34, 0}, {4, 34, 0}};
    for (const Case& c : cases) {
        SetupItem item;
        item.active = 0;
        item.flag = 1;
        item.transform.translation[3] = 7.0f;
        item.transform.set_uniform_scale(3.0f);
        // The buffer always holds the full form; only the stated size shrinks, so a read past it
        // would pick up real values and fail the checks.
        const RecordBlob blob{b.data(), 3 + c.left};
        EXPECT_EQ(item.decode_be(blob, 3), 3 + c.end) << c.left;
        EXPECT_EQ(item.id, 0x01020304) << c.left;
        EXPECT_EQ(item.item_kind, c.left > 4 ? 5 : 0) << c.left;
        EXPECT_EQ(item.value, c.left >= 34 ? 0xEE : 0) << c.left;
        EXPECT_EQ(item.transform.translation[0], c.left >= 34 ? 3.0f : 0.0f) << c.left;
        // Decoding overwrites the preset 7 and scale 3 with defaults, since the form carries
        // neither.
        EXPECT_EQ(item.transform.translation[3], 0.0f);
        EXPECT_EQ(item.transform.scale[0], 1.0f);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(item.triple(t)[2], t < c.triples_read ? 0x10 * (t + 1) + 2 : 0) << c.left << " " << t;
        EXPECT_EQ(item.active, 0);  // not part of the form
        EXPECT_EQ(item.flag, 1);
    }
}

}  // namespace
