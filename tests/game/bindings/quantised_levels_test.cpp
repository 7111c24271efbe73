// Quantised levels, the kind-code table and the frame records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/bindings/quantised_levels.h"
#include "tests/support/script_fixture.h"

namespace {

uint32_t folded_fnv(const std::string& s) {
    uint32_t h = 0x811C9DC5u;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        h *= 16777619u;
    }
    return h;
}

class Levels : public ScriptFixture {};

TEST_F(Levels, SetPullsLevelsWithinTheGap) {
    run("q = QuantisedLevels() size = q:instance_size() fresh = q.levels");
    EXPECT_EQ(number("size"), 40);
    EXPECT_TRUE(truth("fresh.x == 0 and fresh.y == 0"));
    struct Case {
        float v1, v2, l1, l2;
    };
    const Case cases[] = {
        {30, 90, 30, 70},    // the second is pulled down to 30 + 40
        {100, 0, 40, 0},     // the first is adjusted first
        {90, 10, 50, 10},
        {30.3f, 0, 30.5f, 0},  // stored to the nearest half
    };
    for (const Case& c : cases) {
        run("q:set(Float2ValueA(" + std::to_string(c.v1) + ", " + std::to_string(c.v2) + ")) l = q.levels");
        EXPECT_FLOAT_EQ(static_cast<float>(number("l.x")), c.l1) << c.v1 << " " << c.v2;
        EXPECT_FLOAT_EQ(static_cast<float>(number("l.y")), c.l2) << c.v1 << " " << c.v2;
    }
    EXPECT_TRUE(truth("q.peak_levels.x == 0"));  // set leaves the peaks
}

TEST_F(Levels, AdvanceGrowsAlongTheReferenceDirection) {
    run("id = QuatTransform(Float4ValueA(0, 0, 0, 1), Float4ValueA(0, 0, 0, 0)) q = QuantisedLevels() "
        "q:set(Float2ValueA(20, 10)) q:advance(id, Float4ValueA(0, 0, 1, 0), 0) a = q.levels p = q.peak_levels "
        "q:advance(id, Float4ValueA(1, 0, 0, 0), 1) b = q.levels "
        "q:advance(id, Float4ValueA(0, 0, 1, 0), 0.5) c = q.levels pc = q.peak_levels");
    // x = 0 keeps the levels and still raises the peaks to them.
    EXPECT_TRUE(truth("a.x == 20 and a.y == 10 and p.x == 20 and p.y == 10"));
    // Across the reference both rates are 0.
    EXPECT_TRUE(truth("b.x == 20 and b.y == 10"));
    // s = 1: rates (1 - 0.2) 50 = 40 and (1 - 0.6) 100 = 40, times 0.5.
    EXPECT_EQ(number("c.x"), 40);
    EXPECT_NEAR(number("c.y"), 30.0, 1e-4);  // bucket 120 of 400, read back in single precision
    EXPECT_TRUE(truth("pc.x == c.x and pc.y == c.y"));
    // A quarter turn about y points the reference along x.
    run("turn = QuatTransform(Float4ValueA(0, math.sqrt(0.5), 0, math.sqrt(0.5)), Float4ValueA(0, 0, 0, 0)) "
        "q:reset() q:advance(turn, Float4ValueA(1, 0, 0, 0), 2) d = q.levels");
    EXPECT_NEAR(number("d.x"), 80.0, 0.5);
    EXPECT_NEAR(number("d.y"), 80.0, 0.5);
    EXPECT_TRUE(truth("q.peak_levels.x == d.x"));
}

// A copy of the layout inside another record: 128 first, then zero bucket pairs that read as
// levels 0, whatever the bytes held before.
TEST(Capacity128Header, InitialisesAnEmbeddedCopy) {
    alignas(8) unsigned char record[48];
    std::memset(record, 0xAB, sizeof record);
    Capacity128Header::init(record + 8);
    int32_t head;
    std::memcpy(&head, record + 8, 4);
    EXPECT_EQ(head, 128);
    for (size_t k = 12; k < 48; ++k) EXPECT_EQ(record[k], 0) << k;
    EXPECT_EQ(record[7], 0xAB);  // nothing before the copy
    float v[2] = {-1, -1};
    reinterpret_cast<const QuantisedLevels*>(record + 8)->values(v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
}

TEST(NameKeys, SevenFoldedHashes) {
    const NameKeyRecord* t = name_key_table();
    const size_t lengths[kNameKeyCount] = {4, 8, 18, 19, 9, 10, 13};
    for (int i = 0; i < kNameKeyCount; ++i) {
        EXPECT_EQ(t[i].name->length(), lengths[i]);
        EXPECT_TRUE(t[i].name->pinned());
        EXPECT_EQ(static_cast<uint32_t>(t[i].hash), folded_fnv(t[i].name->c_str()));
    }
    EXPECT_EQ(name_key_table(), t);  // built once
    EXPECT_EQ(name_key_index(static_cast<int32_t>(folded_fnv("JUMP_Start"))), 5);
    EXPECT_EQ(name_key_index(0), 0);
    EXPECT_EQ(name_key_index(12345), 0);
}

TEST(FrameRecords, WriteAndReadBack) {
    unsigned char buffer[50];
    std::memset(buffer, 0xCC, sizeof buffer);
    FrameStream stream{buffer, 46, 0};
    FrameStateTable states{};
    states.present[7] = 1;
    states.state[7] = 9;
    FrameRecorder r;
    r.kind_hash = static_cast<int32_t>(folded_fnv("dive_forwards"));
    r.states = &states;
    r.owner_entity = 7;
    const float v[4] = {1.5f, -2.0f, 3.0f, 0.25f};
    std::memcpy(r.vector, v, sizeof v);
    r.mode = 4;
    ASSERT_TRUE(r.write_record(stream));
    EXPECT_EQ(stream.position, 23u);
    const unsigned char head[5] = {6, 0, 0, 0, 9};
    EXPECT_EQ(std::memcmp(buffer, head, 5), 0);
    float back[4];
    std::memcpy(back, buffer + 5, 16);
    EXPECT_EQ(back[3], 0.25f);
    EXPECT_EQ(buffer[21], 7);
    EXPECT_EQ(buffer[22], 4);
    r.owner_entity = 128;  // no owner: state 0
    r.kind_hash = 99;      // unknown: kind 0
    ASSERT_TRUE(r.write_record(stream));
    EXPECT_EQ(buffer[23], 0);
    EXPECT_EQ(buffer[27], 0);
    EXPECT_FALSE(r.write_record(stream));  // no room for a third
    EXPECT_EQ(buffer[46], 0xCC);

    uint8_t display = 0;
    FrameOwner owner{1, &display};
    FrameRecorder reader;
    reader.owner = &owner;
    FrameStream previous{buffer, 46, 0}, next{buffer, 46, 23};
    reader.read_records(previous, next);
    EXPECT_EQ(owner.mode, 4);
    EXPECT_EQ(display, 4);
    EXPECT_EQ(reader.mode, 4);
    EXPECT_EQ(previous.position, 23u);
    EXPECT_EQ(next.position, 46u);
    FrameStream empty{buffer, 10, 0};
    const FrameRecordRead d = read_frame_record(empty);
    EXPECT_EQ(d.entity, 128);
    EXPECT_EQ(d.mode, 1);
    EXPECT_EQ(empty.position, 0u);
}

}  // namespace
