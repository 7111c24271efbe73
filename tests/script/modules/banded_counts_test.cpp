// Banded slot counters, the weight file and their script classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files/async_file_service.h"
#include "script/modules/banded_counts.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(BandedCounts, AddSaturatesAfterTheEightBitSum) {
    struct Case {
        uint8_t held;
        int32_t n;
        uint8_t expected;
    } cases[] = {{3, 3, 4}, {4, 0, 4}, {2, 255, 1}, {0, 2, 2}, {1, 256, 1}};
    for (const Case& c : cases) {
        BandedCounts b{};
        b.set(5, c.held);
        b.add(5, c.n);
        EXPECT_EQ(*b.slot(5), c.expected) << int{c.held} << " + " << c.n;
    }
}

TEST(BandedCounts, BandsAndTotals) {
    const int32_t expected_band[19] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4};
    for (int32_t s = 0; s <= 18; ++s) EXPECT_EQ(slot_band_of(s), expected_band[s]) << s;
    BandedCounts b{};
    for (int32_t s = 0; s < kSlotCount; ++s) b.set(s, 1);
    b.set(3, 4);
    EXPECT_EQ(band_total(b, 0), 3u);
    EXPECT_EQ(band_total(b, 1), 10u);  // seven slots, one of them 4
    EXPECT_EQ(band_total(b, 2), 4u);
    EXPECT_EQ(band_total(b, 3), 4u);
    EXPECT_EQ(band_total(b, 4), 0u);
    EXPECT_EQ(band_total(b, -1), 0u);
}

class MemoryFiles : public AsyncFileInterface {
public:
    std::string bytes;
    bool present = true;
    std::string opened;
    struct Stream : AsyncFileStream {
        std::string data;
        size_t at = 0;
        int64_t size() override { return static_cast<int64_t>(data.size()); }
        uint32_t read(void* buffer, uint32_t n) override {
            const size_t k = std::min<size_t>(n, data.size() - at);
            std::memcpy(buffer, data.data() + at, k);
            at += k;
            return static_cast<uint32_t>(k);
        }
        uint32_t write(const void*, uint32_t) override { return 0; }
        void close() override { delete this; }
    };
    AsyncFileStream* open(const AsyncFileRequest& request, bool, bool, int64_t) override {
        opened = request.path;
        if (!present) return nullptr;
        auto* s = new Stream;
        s->data = bytes;
        return s;
    }
    bool remove(const AsyncFileRequest&) override { return false; }
};

TEST(BandWeights, LoadsAllOrNothing) {
    MemoryFiles files;
    files.bytes = std::string(8, '\x7F');
    for (int i = 0; i < 24; ++i) files.bytes.push_back(static_cast<char>(10 + i));
    ASSERT_TRUE(load_band_weights(&files));
    EXPECT_EQ(files.opened, kBandWeightFile);
    EXPECT_EQ(band_weight(0, 0), 10);
    EXPECT_EQ(band_weight(0, 3), 13);
    EXPECT_EQ(band_weight(2, 1), 10 + 1 + 4 * 2);
    EXPECT_EQ(band_weight(5, 3), 33);

    MemoryFiles short_file;
    short_file.bytes = std::string(8, '\0') + std::string(23, '\x01');
    EXPECT_FALSE(load_band_weights(&short_file));
    EXPECT_EQ(band_weight(0, 0), 10) << "a short file changes nothing";
    MemoryFiles missing;
    missing.present = false;
    EXPECT_FALSE(load_band_weights(&missing));
    EXPECT_EQ(band_weight(5, 3), 33);
}

class BandedScriptTest : public ScriptFixture {};

TEST_F(BandedScriptTest, CountsArraysAndEnumerations) {
    run("c = BandedCounts() c:add(SlotId.slot_4, 3) c:add(SlotId.slot_4, 3) c:set_slot(SlotId.slot_13_b, 2)");
    EXPECT_EQ(number("c:slot(SlotId.slot_4).value"), 4);
    EXPECT_EQ(number("c:slot(SlotId.slot_13).value"), 2) << "the further names are slot 13";
    EXPECT_EQ(number("c:size()"), 18);
    EXPECT_EQ(number("SlotBands.band_total(c, SlotBand.band_1)"), 4);
    EXPECT_EQ(number("SlotBands.band_total(c, SlotBand.band_2)"), 2);
    EXPECT_TRUE(truth("SlotBands.band_of(SlotId.slot_9) == SlotBand.band_1"));
    EXPECT_TRUE(truth("SlotBands.band_of(SlotId.slot_14) == SlotBand.band_3"));
    EXPECT_EQ(number("SlotBands.weight(0, SlotBand.band_0)"), g_band_weights[0]);
    EXPECT_NE(run_error("SlotBands.weight(6, SlotBand.band_0)").find("row"), std::string::npos);

    // Slots pushed by the counts write through to them.
    run("c:slot(SlotId.slot_0).value = 3");
    EXPECT_EQ(number("c:slot(SlotId.slot_0).value"), 3);

    // The array: a copy through the member, iterate over exactly 18 slots with indices 1 to 18.
    run("a = c.slots n = 0 last = 0 for i, s in a:iterate() do n = n + 1 last = i "
        "assert(s.value == a:get(i).value) end");
    EXPECT_EQ(number("n"), 18);
    EXPECT_EQ(number("last"), 18);
    EXPECT_EQ(number("a.count"), 18);
    EXPECT_EQ(number("#a.values"), 18);
    EXPECT_EQ(number("a:at(5).value"), 4);
    EXPECT_TRUE(truth("a:get(0) == nil and a:get(19) == nil"));
    run("a:set(2, a:get(5)) a:set(40, a:get(5)) c.slots = a");
    EXPECT_EQ(number("c:slot(SlotId.slot_1).value"), 4);
    run("d = BandedCounts() d:set(c)");
    EXPECT_EQ(number("d:slot(SlotId.slot_1).value"), 4);
    EXPECT_NE(run_error("c:add(3, 1)").find("SlotId"), std::string::npos);
}

}  // namespace
