/*
 * Checks the action definition record: parts sorted by kind into fixed buckets, the setup record
 * inside it, and the packed anchor word. A definition must be constructed before parts are added;
 * add_part then hands out slots inside the record, and part_at finds them again by kind and index.
 * Bad kinds and full buckets give null in C++, while the script binding raises an error for a bad
 * kind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/sim/plan/action_def.h"
#include "script/modules/key_joints.h"
#include "tests/support/script_fixture.h"

namespace {

// Construction is a separate step on storage that already exists, so each test starts here rather
// than with a bare ActionDef.
std::unique_ptr<ActionDef> fresh() {
    auto def = std::make_unique<ActionDef>();
    ActionDef::construct(def.get());
    return def;
}

TEST(ActionDef, ResetGivesFiveEmptyBucketsOfNine) {
    auto def = fresh();
    // Dirty the record the way a loader leaves it, then reset.
    def->buckets[2].count = 4;
    def->weight = 3.5f;
    def->anchor_word = 0x12345678u;
    ActionDef::reset_parts(def.get());
    EXPECT_EQ(def->bucket_count, 5);
    for (const PartBucket& b : def->buckets) {
        EXPECT_EQ(b.count, 0);
        EXPECT_EQ(b.capacity, 9);
    }
    EXPECT_EQ(def->weight, 0.0f);
    // The zero vector packs to the three sign bits (every component non-negative).
    EXPECT_EQ(def->anchor_word, 0xE0000000u);
    EXPECT_EQ(def->reference_word, 0xE0000000u);
}

TEST(ActionDef, AddPartFillsItsBucketUntilFull) {
    auto def = fresh();
    for (int i = 0; i < 9; ++i) {
        ActionDefPart* p = ActionDef::add_part(def.get(), 3);
        ASSERT_NE(p, nullptr) << i;
        // The kind is stored in the part as well as implied by its bucket, and part_at compares
        // the two.
        EXPECT_EQ(p->kind(), 3);
        EXPECT_EQ(ActionDef::part_at(def.get(), 3, i), p);
    }
    EXPECT_EQ(ActionDef::add_part(def.get(), 3), nullptr);  // the tenth
    EXPECT_NE(ActionDef::add_part(def.get(), 4), nullptr);  // other buckets unaffected
    // Kinds run from 0 to 4, one for each bucket, so 5 and -1 are the nearest values outside.
    EXPECT_EQ(ActionDef::add_part(def.get(), 5), nullptr);
    EXPECT_EQ(ActionDef::add_part(def.get(), -1), nullptr);

    // A reused slot comes back cleared except where the loader's bytes lie.
    ActionDef::reset_parts(def.get());
    std::memset(def->buckets[1].parts[0].bytes, 0xAB, 80);
    ActionDefPart* p = ActionDef::add_part(def.get(), 1);
    // Bytes 0 to 56 and 60 to 69 are cleared, with byte 68 then holding kind 1. The gap from 57 is
    // left as it was, so code that reuses a slot can't count on zeros there.
    for (int b = 0; b < 57; ++b) EXPECT_EQ(p->bytes[b], 0) << b;
    for (int b = 60; b < 70; ++b) EXPECT_EQ(p->bytes[b], b == 68 ? 1 : 0) << b;
    EXPECT_EQ(p->bytes[57], 0xAB);
}

TEST(ActionDef, PartAtChecksIndexAndKind) {
    auto def = fresh();
    ActionDefPart* p = ActionDef::add_part(def.get(), 2);
    EXPECT_EQ(ActionDef::part_at(def.get(), 2, 0), p);
    EXPECT_EQ(ActionDef::part_at(def.get(), 2, 1), nullptr);
    EXPECT_EQ(ActionDef::part_at(def.get(), 2, -1), nullptr);
    EXPECT_EQ(ActionDef::part_at(def.get(), 1, 0), nullptr);
    // 0x0B is 8 + 3, so a bit above the kind bits is set as well and must not disturb the
    // comparison.
    p->bytes[68] = 0x0B;  // kind bits 3 in bucket 2: not a part of kind 2
    EXPECT_EQ(ActionDef::part_at(def.get(), 2, 0), nullptr);
    def->buckets[2].count = 1000;  // a damaged count never reads past the nine parts
    EXPECT_EQ(ActionDef::part_at(def.get(), 2, 9), nullptr);
}

TEST(ActionDef, SetupRecordInit) {
    SetupRecord r;
    std::memset(&r, 0x5A, sizeof r);
    SetupRecord::init(&r);
    const float identity[4] = {0, 0, 0, 1}, zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r.rotation, identity, 16), 0);
    EXPECT_EQ(std::memcmp(r.translation, zero, 16), 0);
    const struct {
        int offset, capacity;
    } lists[] = {{48, 128}, {4160, 12}, {4208, 21}, {4560, 128}, {4832, 128}, {7408, 6}};
    // Each list starts with a 32-bit count and a 32-bit capacity, followed by eight zero bytes.
    // Reading them at fixed byte offsets also pins the layout, so moving a field breaks this test.
    for (const auto& l : lists) {
        int32_t h[2];
        uint64_t w;
        std::memcpy(h, reinterpret_cast<const unsigned char*>(&r) + l.offset, 8);
        std::memcpy(&w, reinterpret_cast<const unsigned char*>(&r) + l.offset + 8, 8);
        EXPECT_EQ(h[0], 0) << l.offset;
        EXPECT_EQ(h[1], l.capacity) << l.offset;
        EXPECT_EQ(w, 0u) << l.offset;
    }
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&r)[7616], 0);
}

TEST(ActionDef, AnchorDecodingInvertsThePacking) {
    const float cases[][3] = {{0, 0, 0}, {1.5f, -2.0f, 3.25f}, {-8.0f, 8.0f, -0.5f}, {7.9f, 0.01f, -7.9f}};
    for (const auto& c : cases) {
        const float v[4] = {c[0], c[1], c[2], 0};
        float out[4];
        // The tolerance is a whole step because the fields are coarse: 1.5 in x is 1.5 * 511 / 8 =
        // 95.8 steps, which has to land on a whole number.
        decode_anchor_word(PackedVector::encode(v, kAnchorRange), out);
        // One step of each field: 8/511 for x, 8/1023 for y and z.
        EXPECT_NEAR(out[0], c[0], 8.0f / 511.0f) << c[0];
        EXPECT_NEAR(out[1], c[1], 8.0f / 1023.0f) << c[1];
        EXPECT_NEAR(out[2], c[2], 8.0f / 1023.0f) << c[2];
        EXPECT_EQ(out[3], 0.0f);
    }
    // Independent vector: x field 511 positive, y field 1023 negative, z field 0.
    float out[4];
    // A set sign bit means non-negative. Only bit 31 is set, so y comes out negative, and z is a
    // zero whose sign doesn't matter to the comparison.
    decode_anchor_word((1u << 31) | (511u << 20) | (1023u << 10), out);
    EXPECT_FLOAT_EQ(out[0], 8.0f);
    EXPECT_FLOAT_EQ(out[1], -8.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
}

using ActionDefScript = ScriptFixture;

TEST_F(ActionDefScript, MembersPartsAndPositions) {
    run("d = ActionDef()");
    EXPECT_EQ(number("d:instance_size()"), 11488);
    EXPECT_EQ(text("d.key"), "nil");
    EXPECT_EQ(number("d.weight"), 0);
    EXPECT_EQ(text("d.setup.flag"), "false");
    EXPECT_EQ(number("d.setup.point_count"), 0);
    EXPECT_TRUE(truth("d:part(ActionKind.Bowler, 0) == nil and d:part(2, 0) == nil"));
    // An empty bucket reads as nil, but a kind outside 0 to 4 is an argument error in script.
    EXPECT_NE(run_error("d:part(5, 0)").find("argument"), std::string::npos);
    run("a = d.anchor");
    EXPECT_EQ(number("a.x + a.y + a.z + a.w"), 0);
    EXPECT_EQ(number("ActionKind.__count"), 5);
    EXPECT_EQ(number("BoolValue1().value and 1 or 0"), 0);
}

}  // namespace
