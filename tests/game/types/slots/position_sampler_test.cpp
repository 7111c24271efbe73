// The position sampler's window and row rebuild, with code locations far apart so that each
// sample comes near exactly one code.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/types/services/world_inputs.h"
#include "game/types/slots/position_sampler.h"

namespace {

struct SamplerFixture : testing::Test {
    std::unique_ptr<PositionSampler> sampler = std::make_unique<PositionSampler>();
    std::unique_ptr<PairStats> stats = std::make_unique<PairStats>();
    Boundary224 shape;
    SampleBoundary boundary{};
    const float reach[2] = {1.0f, 3.0f};

    void SetUp() override {
        sampler->construct();
        std::memset(static_cast<void*>(stats.get()), 0, sizeof(PairStats));
        stats->construct();
        std::memset(static_cast<void*>(&shape), 0, sizeof shape);
        // Span 100 at float 44, position 0 at float 46: age rows of 2 x 50 / 1 = 100 seconds.
        const float span = 100.0f;
        std::memcpy(reinterpret_cast<uint8_t*>(&shape) + 176, &span, 4);
        boundary = SampleBoundary{1.0f, &shape};
        for (int c = 0; c < PositionSampler::kCodes; ++c) sampler->locations[c] = Float2ValueA{c * 100.0f, 0.0f};
        sampler->start(nullptr, 0);
    }
    // A sample one second after the start, `d` from code c, at height y.
    static PositionSample near(int c, float d, int64_t time = 1000, float y = 0.0f, uint8_t flags = 0) {
        PositionSample s{};
        s.x = c * 100.0f + d;
        s.y = y;
        s.time = time;
        s.flags = flags;
        return s;
    }
    void feed(const std::vector<PositionSample>& v) {
        sampler->add_samples(SampleList{static_cast<int32_t>(v.size()), v.data()}, boundary);
    }
    void update() { sampler->update_row(boundary, *stats, PairKey{1, 2}, 0, reach, 2); }
};

}  // namespace

TEST_F(SamplerFixture, OnlyNewerSamplesAreAppendedAndTheWindowKeeps1024) {
    feed({near(1, 0, 100), near(1, 0, 200)});
    feed({near(1, 0, 150), near(1, 0, 200), near(1, 0, 300), near(1, 0, 250)});
    ASSERT_EQ(sampler->samples.count, 4);  // 300 and then 250: the bound stays the newest stored
    EXPECT_EQ(sampler->samples.items[2].time, 300);
    EXPECT_EQ(sampler->samples.items[3].time, 250);

    sampler->start(nullptr, 0);
    std::vector<PositionSample> many;
    for (int i = 1; i <= 1030; ++i) many.push_back(near(1, 0, i));
    feed(many);
    EXPECT_EQ(sampler->samples.count, 1024);
    EXPECT_EQ(sampler->samples.items[0].time, 7);
    EXPECT_EQ(sampler->samples.items[1023].time, 1030);

    // The result follows the newest sample's flags: bit 0 says inside, bits 1 and 2 outside.
    const PositionSample quick = near(1, 0, 2000, 0.0f, 3);
    const PositionSample outside = near(1, 0, 2001, 0.0f, 4);
    EXPECT_FALSE(sampler->add_samples(SampleList{1, &quick}, boundary));
    EXPECT_TRUE(sampler->add_samples(SampleList{1, &outside}, boundary));
    sampler->restart();
    EXPECT_FALSE(sampler->add_samples(SampleList{0, nullptr}, boundary));
}

TEST_F(SamplerFixture, NoSamplesLeaveThePairRow) {
    stats->find_or_insert(PairKey{1, 2})->v[7] = 3.0f;
    sampler->row[9] = 5.0f;
    update();
    EXPECT_EQ(sampler->row[7], 3.0f);
    EXPECT_EQ(sampler->row[9], 0.0f);
}

TEST_F(SamplerFixture, NearCodesGainWithoutSharesBelowTheThreshold) {
    feed({near(4, 1.0f)});
    update();
    EXPECT_FLOAT_EQ(sampler->row[4], 1.0f * kPlaceWeight[0]);
    for (int c = 0; c < 64; ++c) {
        if (c != 4) {
            EXPECT_EQ(sampler->row[c], 0.0f) << c;
        }
    }
}

TEST_F(SamplerFixture, SharesComeOffTheCodesNotTaken) {
    stats->find_or_insert(PairKey{1, 2})->v[20] = 1.0f;
    stats->find_or_insert(PairKey{1, 2})->v[63] = 2.0f;  // outside codes 0-62: neither counted nor shared
    feed({near(4, 1.0f)});
    update();
    const float p = kPlaceWeight[0];
    EXPECT_FLOAT_EQ(sampler->row[4], p);
    EXPECT_FLOAT_EQ(sampler->row[20], 1.0f - p / 62.0f);
    EXPECT_FLOAT_EQ(sampler->row[0], -p / 62.0f);
    EXPECT_EQ(sampler->row[63], 2.0f);
}

TEST_F(SamplerFixture, TiesGoToTheSmallerMeanDistance) {
    feed({near(3, 2.0f, 1000), near(5, 1.0f, 1001)});
    update();
    EXPECT_FLOAT_EQ(sampler->row[5], kPlaceWeight[0]);
    EXPECT_FLOAT_EQ(sampler->row[3], kPlaceWeight[1]);
}

TEST_F(SamplerFixture, SkippedSamplesAndCodes) {
    // Never scored, above every reach, excluded, and older than the start.
    std::vector<PositionSample> v;
    for (int c : {8, 9, 12, 13, 30, 37, 51, 52, 53, 54, 55, 56}) v.push_back(near(c, 1.0f, 1000 + c));
    v.push_back(near(6, 1.0f, 2000, 3.5f));
    v.push_back(near(7, 1.0f, 2001));
    feed(v);
    sampler->excluded[7] = 1;
    update();
    for (int c = 0; c < 64; ++c) EXPECT_EQ(sampler->row[c], 0.0f) << c;

    sampler->start(nullptr, 100000);  // every sample below lies before the start
    feed({near(4, 1.0f, 50000), near(4, 1.0f, 60000, 0.0f, 1)});
    update();
    EXPECT_EQ(sampler->row[4], 0.0f);
}

TEST_F(SamplerFixture, QuickSamplesUseTheirOwnRowAfterTheirAge) {
    feed({near(4, 1.0f, 100, 0.0f, 1)});  // 0.1 s: too young
    update();
    EXPECT_EQ(sampler->row[4], 0.0f);
    feed({near(4, 1.0f, 1000, 0.0f, 1)});
    update();
    EXPECT_FLOAT_EQ(sampler->row[4], kSampleWeights[0][5] * kPlaceWeight[0]);
}
