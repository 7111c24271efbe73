// Effect replay frames: the byte layout (pinned by hand-assembled frames), recording a host and
// playing frames back blended, and reads of short frames.
#include <cmath>
#include <cstring>

#include "effects/integration/effect_attachments.h"
#include "effects/integration/effect_replay.h"
#include "records/record_database.h"
#include "tests/effects/integration/effect_host_fixture.h"

using namespace effect_test;

namespace {

// A frame assembled by hand: the given present slots, every other slot absent.
struct FrameSlot {
    int32_t number;  // 1-based
    int32_t handle;
    std::string name;
    float transform[16];
    float time;
    bool colour = false;
    uint8_t rgb[3] = {255, 255, 255};
};
std::vector<uint8_t> frame_bytes(const std::vector<FrameSlot>& present) {
    std::vector<uint8_t> out;
    auto i32 = [&](int32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    };
    auto f32 = [&](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        i32(static_cast<int32_t>(u));
    };
    i32(1024);
    for (int32_t n = 1; n <= 1024; ++n) {
        const FrameSlot* s = nullptr;
        for (const FrameSlot& p : present)
            if (p.number == n) s = &p;
        out.push_back(s ? 1 : 0);
        i32(n);
        if (!s) continue;
        i32(77);  // random tag
        i32(s->handle);
        i32(static_cast<int32_t>(s->name.size()));
        out.insert(out.end(), s->name.begin(), s->name.end());
        out.push_back(s->colour ? 1 : 0);
        out.insert(out.end(), s->rgb, s->rgb + 3);
        for (float f : s->transform) f32(f);
        f32(s->time);
    }
    return out;
}
FrameSlot at(int32_t number, int32_t handle, float x, float time) {
    FrameSlot s{number, handle, "spark", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1}, time};
    return s;
}

class ReplayTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        system_ = new EffectAttachmentSystem(nullptr, host_);
        reader_ = new EffectReplayReader(nullptr, name_add_ref(StringPool::instance().empty()));
        reader_->set_system(system_);
        add_effect("spark", 1000);
        load("spark");
        buffer_.init();
    }
    void TearDown() override {
        buffer_.release();
        delete reader_;
        delete system_;
        HostTest::TearDown();
    }
    void play(const std::vector<uint8_t>& p, const std::vector<uint8_t>& n, float t) {
        ByteReader rp{p.data(), 0, static_cast<int32_t>(p.size())};
        ByteReader rn{n.data(), 0, static_cast<int32_t>(n.size())};
        reader_->read_frames(&rp, nullptr, &rn, nullptr, t);
    }
    EffectAttachmentSystem* system_ = nullptr;
    EffectReplayReader* reader_ = nullptr;
    ByteBuffer buffer_;
};

TEST_F(ReplayTest, AWrittenFrameMatchesTheHandAssembledLayout) {
    ASSERT_TRUE(effect_write_frame(host_, &buffer_));
    EXPECT_EQ(buffer_.size, 5124u);
    EXPECT_EQ(std::vector<uint8_t>(buffer_.data, buffer_.data + buffer_.size), frame_bytes({}));

    // A slot whose effect still loads is absent; a loaded idle slot is present with handle -1.
    add_effect("smoke");
    reads_.set_polls_until_done(100);
    host_->request_effect("smoke");
    host_->acquire_slot("smoke");
    EffectSlot* s = host_->acquire_slot("spark");  // index 1022: slot number 1023
    s->random_tag = 77;
    s->transform[12] = 4.0f;
    buffer_.release();
    ASSERT_TRUE(effect_write_frame(host_, &buffer_));
    EXPECT_EQ(buffer_.size, 5124u + 84u + 5u);
    EXPECT_EQ(std::vector<uint8_t>(buffer_.data, buffer_.data + buffer_.size), frame_bytes({at(1023, -1, 4.0f, 0.0f)}));
}

TEST_F(ReplayTest, WritingAppendsAtTheBuffersEnd) {
    ASSERT_TRUE(effect_write_frame(host_, &buffer_));
    ASSERT_TRUE(effect_write_frame(host_, &buffer_));
    EXPECT_EQ(buffer_.size, 2u * 5124u);
    EXPECT_EQ(std::memcmp(buffer_.data, buffer_.data + 5124, 5124), 0);
}

TEST_F(ReplayTest, PlaybackStartsBlendsAndReleasesRecordedSlots) {
    reader_->begin_playback();
    EXPECT_FALSE(host_->update_enabled());
    const auto p = frame_bytes({at(5, 3, 0.0f, 2.0f), at(9, -1, 0.0f, 0.0f)});
    const auto n = frame_bytes({at(5, 3, 10.0f, 6.0f)});
    play(p, n, 0.25f);
    play(p, n, 0.25f);  // the first read starts the play; its tree exists from the flip on
    EXPECT_EQ(reader_->mapped_count(), 1);  // the slot recorded with a negative handle starts nothing
    EffectSlot* s = reader_->mapped(5);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->playing());
    EXPECT_FLOAT_EQ(s->transform[12], 2.5f);
    EXPECT_FLOAT_EQ(s->transform[0], 1.0f);
    EXPECT_NEAR(host_->manager()->get_time(s->handle), 3.0f, 1e-4f);
    // Blend 0 gives the previous frame.
    play(p, n, 0.0f);
    EXPECT_FLOAT_EQ(s->transform[12], 0.0f);
    EXPECT_NEAR(host_->manager()->get_time(s->handle), 2.0f, 1e-4f);
    // T2 <= T1 keeps T1.
    play(frame_bytes({at(5, 3, 0.0f, 6.0f)}), frame_bytes({at(5, 3, 10.0f, 2.0f)}), 0.5f);
    EXPECT_NEAR(host_->manager()->get_time(s->handle), 6.0f, 1e-4f);
    // Absent in the next frame: the previous transform unblended.
    play(frame_bytes({at(5, 3, 7.0f, 1.0f)}), frame_bytes({}), 0.5f);
    EXPECT_FLOAT_EQ(s->transform[12], 7.0f);
    // Gone from the previous frame: released.
    play(frame_bytes({}), frame_bytes({}), 0.5f);
    EXPECT_EQ(reader_->mapped_count(), 0);
    EXPECT_EQ(host_->active_slot_count(), 0);
    reader_->end_playback();
    EXPECT_TRUE(host_->update_enabled());
}

TEST_F(ReplayTest, RecordedColourReachesThePlay) {
    FrameSlot tinted = at(2, 0, 0.0f, 1.0f);
    tinted.colour = true;
    tinted.rgb[0] = 10;
    tinted.rgb[1] = 20;
    tinted.rgb[2] = 30;
    play(frame_bytes({tinted}), frame_bytes({tinted}), 0.5f);
    EffectSlot* s = reader_->mapped(2);
    ASSERT_NE(s, nullptr);
    uint8_t rgba[4] = {};
    ASSERT_TRUE(host_->manager()->get_colour_rgba(s->handle, rgba));
    EXPECT_EQ(rgba[0], 10);
    EXPECT_EQ(rgba[2], 30);
    EXPECT_EQ(rgba[3], 255);
}

TEST_F(ReplayTest, ShortFramesAndUnknownNamesStopOrSkipSafely) {
    std::vector<uint8_t> p = frame_bytes({at(1, 0, 0.0f, 1.0f), at(3, 0, 0.0f, 1.0f)});
    // A name not in the cache is skipped.
    FrameSlot other = at(2, 0, 0.0f, 1.0f);
    other.name = "smoke";
    play(frame_bytes({other}), frame_bytes({}), 0.0f);
    EXPECT_EQ(reader_->mapped_count(), 0);
    // Cut inside slot 3's entry: slot 1 is read, slot 3 is not.
    const size_t cut = 4 + 5 + 84 + 5 + 5 + 40;
    std::vector<uint8_t> short_p(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(cut));
    play(short_p, frame_bytes({}), 0.0f);
    EXPECT_NE(reader_->mapped(1), nullptr);
    EXPECT_EQ(reader_->mapped(3), nullptr);
    // A name length beyond the data.
    std::vector<uint8_t> bad = frame_bytes({at(1, 0, 0.0f, 1.0f)});
    bad[4 + 5 + 8] = 0xFF;
    bad[4 + 5 + 9] = 0xFF;
    play(bad, bad, 0.5f);
    EXPECT_NE(reader_->mapped(1), nullptr);  // unchanged
    // Nothing at all.
    play({}, {}, 0.5f);
}

TEST(ReplayBlend, RotationIsSlerpedAndScaleBlendedPerRow) {
    // Identity scaled (2, 1, 1) to a quarter turn about z scaled (4, 1, 1).
    const float a[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float b[16] = {0, 4, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
    float m[16];
    effect_blend_transform(a, b, 0.5f, m);
    const float c = std::cos(static_cast<float>(M_PI) / 4);
    EXPECT_NEAR(m[0], 3 * c, 1e-5f);
    EXPECT_NEAR(m[1], 3 * c, 1e-5f);
    EXPECT_NEAR(m[4], -c, 1e-5f);
    EXPECT_NEAR(m[5], c, 1e-5f);
    EXPECT_NEAR(m[12], 1.0f, 1e-6f);
    effect_blend_transform(a, b, 0.0f, m);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], a[i], 1e-6f) << i;
}

TEST(ReplayBlend, RowTooShortToNormaliseBlendsToZeroScale) {
    // Row 0's squared length is a denormal, far below any normalisable length: it counts as a
    // zero row (scale 0, unit x axis), so the result's row 0 is exactly zero and the other rows
    // and the translation come through. A plain root and division would give a row of about
    // 3.7e-23 here, not even the input's length.
    const float a[16] = {3e-23f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const float zero_row[16] = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    for (const float* in : {a, zero_row}) {
        float m[16];
        effect_blend_transform(in, in, 0.25f, m);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m[c], 0.0f) << c;
        const float expected[12] = {0, 2, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[4 + i], expected[i], 1e-6f) << i;
    }
}

}  // namespace
