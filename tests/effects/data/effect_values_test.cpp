// Curve evaluation, packed colours, model sampling, and the fades and sounds of nodes.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/data/effect_data.h"
#include "effects/data/effect_model.h"
#include "effects/data/effect_node.h"
#include "effects/data/effect_reader.h"
#include "tests/effects/data/effect_fakes.h"
#include "tests/effects/data/effect_file_writer.h"

using namespace effect_test;

namespace {

// Sends the description through the real writer and reader instead of filling the curve by hand.
// The check that nothing is left shows the reader consumed exactly what was written. The curve is
// not released here; that falls to the caller.
EffectCurve curve_of(const CurveDesc& d) {
    ByteWriter w;
    d.write(w);
    EffectReader reader(w.bytes.data(), w.bytes.size());
    EffectCurve c;
    c.init();
    EXPECT_TRUE(c.read(reader));
    EXPECT_EQ(reader.left(), 0u);
    return c;
}

// Red sits in the lowest byte and alpha in the highest: rgba(1, 2, 3, 4) is 0x04030201.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

}  // namespace

TEST(EffectCurveTest, EvaluatesKeysModesAndTheLastSegment) {
    struct Case {
        int32_t length, pre, post, frame;
        float expected;
    };
    // Keys 0, 10 and 20 lie at frames 0, 5 and 10, so frame 7 gives 10 + 10 * 2 / 5 = 14. Outside
    // the range mode 0 holds the end value, mode 1 repeats and mode 2 mirrors: frame 12 becomes
    // 10, 2 or 8, giving 20, 4 or 16. Before the start, frame -2 becomes 0, 8 or 2 in the same
    // way.
    const Case cases[] = {
        {10, 0, 0, 0, 0.0f},   {10, 0, 0, 5, 10.0f},  {10, 0, 0, 7, 14.0f},  {10, 0, 0, 10, 20.0f},
        {10, 0, 0, 12, 20.0f}, {10, 0, 1, 12, 4.0f},  {10, 0, 2, 12, 16.0f}, {10, 0, 0, -2, 0.0f},
        {10, 1, 0, -2, 16.0f}, {10, 2, 0, -2, 4.0f},
        {8, 0, 0, 7, 10.0f + 20.0f / 3.0f},  // the last segment spans 3 frames
    };
    for (const Case& c : cases) {
        CurveDesc d;
        d.length = c.length;
        d.pre_mode = c.pre;
        d.post_mode = c.post;
        EffectCurve curve = curve_of(d);
        EXPECT_NEAR(curve.evaluate(c.frame), c.expected, 1e-4f) << c.length << " " << c.frame;
        curve.release();
    }

    CurveDesc shifted;
    shifted.start_frame = 100;
    EffectCurve s = curve_of(shifted);
    EXPECT_FLOAT_EQ(s.evaluate(107), 14.0f);
    // The extremes guard the subtraction of the start frame. INT32_MIN - 100 wrapped in 32 bits
    // would come out positive and give the last key, 20, instead of the first.
    EXPECT_FLOAT_EQ(s.evaluate(INT32_MIN), 0.0f);
    EXPECT_FLOAT_EQ(s.evaluate(INT32_MAX), 20.0f);
    s.scale(2.0f);
    // The changes act on the stored curve and add up: 14 becomes 28, and negating then gives -28.
    EXPECT_FLOAT_EQ(s.evaluate(107), 28.0f);
    s.negate();
    EXPECT_FLOAT_EQ(s.evaluate(107), -28.0f);
    s.release();

    // With no keys and a step of 0 there is nothing to interpolate and nothing to divide by, so
    // evaluate has to return default_value for each frame.
    CurveDesc none;
    none.keys.clear();
    none.length = 0;
    none.step = 0;
    EffectCurve empty = curve_of(none);
    empty.default_value = 1.0f;
    for (int32_t f : {-5, 0, 99}) EXPECT_FLOAT_EQ(empty.evaluate(f), 1.0f);
}

TEST(EffectColourTest, LerpRandomEaseAndHsv) {
    uint32_t out = 0;
    effect_colour_lerp(&out, rgba(0, 0, 0, 0), rgba(255, 255, 255, 255), 0.5f);
    // Half of 255 is 127.5, and the fraction is dropped rather than rounded.
    EXPECT_EQ(out, rgba(127, 127, 127, 127));
    // The factor itself is not limited, only the result: red goes to 10 + 10 * 2 = 30, while green
    // reaches 200 - 200 = 0 and alpha falls to -255, which becomes 0.
    effect_colour_lerp(&out, rgba(10, 200, 0, 255), rgba(20, 100, 0, 0), 2.0f);  // clamped per channel
    EXPECT_EQ(out, rgba(30, 0, 0, 0));
    // Each channel keeps its own place; below 0 and above 255 clamp; a blend that is not a number
    // gives 0 even where both ends agree.
    effect_colour_lerp(&out, rgba(1, 2, 3, 4), rgba(5, 6, 7, 8), 0.25f);
    EXPECT_EQ(out, rgba(2, 3, 4, 5));
    // A negative factor extrapolates the other way: red 100 - 150 = -50 becomes 0, green 200 + 150
    // = 350 becomes 255, and equal ends stay at 9.
    effect_colour_lerp(&out, rgba(100, 200, 0, 9), rgba(200, 100, 0, 9), -1.5f);
    EXPECT_EQ(out, rgba(0, 255, 0, 9));
    effect_colour_lerp(&out, rgba(7, 7, 7, 7), rgba(7, 7, 7, 7), std::nanf(""));
    EXPECT_EQ(out, 0u);

    struct Hsv {
        uint32_t in, out;
    };
    // Hue, saturation and value come in the red, green and blue bytes, and alpha passes through. A
    // full turn is 252, so a sector is 42 wide: 84 is green, 168 is blue, and 21 is half a sector,
    // which puts green at half of 200.
    const Hsv hsv[] = {
        {rgba(0, 255, 255, 128), rgba(255, 0, 0, 128)},
        {rgba(84, 255, 255, 255), rgba(0, 255, 0, 255)},
        {rgba(168, 255, 255, 7), rgba(0, 0, 255, 7)},
        {rgba(255, 255, 255, 255), rgba(255, 0, 0, 255)},  // hue 255 counts as 252: sector 0
        {rgba(21, 255, 200, 1), rgba(200, 100, 0, 1)},     // half way to green
        {rgba(10, 0, 90, 0), rgba(90, 90, 90, 0)},         // no saturation: grey
    };
    for (const Hsv& h : hsv) {
        effect_colour_from_hsv(&out, h.in);
        EXPECT_EQ(out, h.out) << std::hex << h.in;
    }

    FixedRandom half({0.5f});
    // The range is maximum then minimum, and a draw of 0.5 lands midway on each channel: red
    // between 200 and 100 gives 150, alpha between 255 and 55 gives 155.
    EXPECT_EQ(effect_colour_random({rgba(200, 100, 50, 255), rgba(100, 0, 50, 55)}, half), rgba(150, 50, 50, 155));

    EffectColourParameter easing;
    easing.init();
    easing.easing = {0.0f, 0.0f, 1.0f};
    easing.start_mode = kEffectColourHsv;
    // With easing 0, 0, 1 the half-way time stays 0.5. The blend must come before the conversion:
    // converting first would mix red with blue into 127, 0, 127 instead of passing through green.
    effect_colour_ease(easing, &out, rgba(0, 255, 255, 9), rgba(168, 255, 255, 9), 0.5f);
    EXPECT_EQ(out, rgba(0, 255, 0, 9));  // hue 84 after the blend, then converted

    EffectVec3 v{0, 0, 0};
    // A vector of length 0 has no direction, so the x axis is the agreed result instead of a
    // division by zero.
    effect_normalize(&v);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y + v.z, 0.0f);
    v = {0, 3, 4};
    effect_normalize(&v);
    EXPECT_FLOAT_EQ(v.y, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
}

TEST(EffectModelTest, SamplesFacesAndRefusesEmptyModels) {
    EffectModelVertex vertices[4] = {};
    vertices[0].position = {0, 0, 0};
    vertices[1].position = {3, 0, 0};
    vertices[2].position = {0, 3, 3};
    vertices[3].position = {9, 9, 9};
    vertices[0].a = {1, 0, 0};
    vertices[1].a = {0, 1, 0};
    vertices[2].a = {0, 0, 1};
    // Face 0 uses vertices 0, 1, 2 with centre (1, 1, 1). Face 1 uses 1, 3, 2 with centre x (3 + 9
    // + 0) / 3 = 4, so the x value tells which face was taken.
    const int32_t faces[] = {0, 1, 2, 1, 3, 2};
    const EffectModelFrame frames[] = {{vertices, 4, faces, 2}};
    const EffectModel model{frames, 1};

    EffectModelSample s{};
    // Index 5 is past the two faces and is brought back to face 0: 1 * 2 = 2, where face 1 would
    // give 8. The factor applies to the position only, as the check for 1/3 shows.
    ASSERT_TRUE(model.face_center_at(&s, 0, 5, 1, 2.0f));
    EXPECT_FLOAT_EQ(s.position.x, 2.0f);
    EXPECT_FLOAT_EQ(s.position.z, 2.0f);
    EXPECT_NEAR(s.a.x, 1.0f / 3.0f, 1e-6f);
    ASSERT_TRUE(model.face_center_at(&s, 0, 0, 0, 1.0f));
    EXPECT_FLOAT_EQ(s.position.z, -1.0f);  // coordinate mode 0 negates z
    EXPECT_NEAR(s.a.z, -1.0f / 3.0f, 1e-6f);

    // r = 0 picks face 0; u = 0.75, w = 0.5 fold to 0.25, 0.5.
    FixedRandom random({0.0f, 0.75f, 0.5f});
    ASSERT_TRUE(model.sample_face_point(&s, random, 0, 1, 1.0f));
    EXPECT_FLOAT_EQ(s.position.x, 0.75f);
    EXPECT_FLOAT_EQ(s.position.y, 1.5f);
    EXPECT_FLOAT_EQ(s.a.y, 0.25f);
    FixedRandom last({1.0f});
    ASSERT_TRUE(model.sample_face_center(&s, last, 0, 1, 1.0f));
    EXPECT_FLOAT_EQ(s.position.x, 4.0f);  // the draw of 1 reaches the last face

    // One face: the face choice takes face 0 instead of dividing by zero.
    const EffectModelFrame single[] = {{vertices, 4, faces, 1}};
    ASSERT_TRUE((EffectModel{single, 1}).face_center_at(&s, 7, 0, 1, 1.0f));
    EXPECT_FLOAT_EQ(s.position.x, 1.0f);

    // Nothing to sample: no frames, no faces, a face naming a missing vertex.
    const int32_t bad_faces[] = {0, 1, 4};
    const EffectModelFrame no_faces[] = {{vertices, 4, faces, 0}};
    const EffectModelFrame bad[] = {{vertices, 4, bad_faces, 1}};
    // This marker lets the check after the loop see that refused calls leave the output position
    // untouched.
    s.position = {-7, -7, -7};
    FixedRandom r({0.5f});
    for (const EffectModel& m : {EffectModel{nullptr, 0}, EffectModel{no_faces, 1}, EffectModel{bad, 1}}) {
        EXPECT_FALSE(m.sample_face_point(&s, r, 0, 1, 1.0f));
        EXPECT_FALSE(m.sample_face_center(&s, r, 0, 1, 1.0f));
        EXPECT_FALSE(m.face_center_at(&s, 0, 0, 1, 1.0f));
    }
    EXPECT_FLOAT_EQ(s.position.x, -7.0f);
}

namespace {

// Keeps a copy of each request, so the test can count them and look at their values after
// play_sound has returned.
class RecordingPlayer final : public EffectSoundPlayer {
public:
    std::vector<EffectSoundRequest> requests;
    void play(EffectInstanceGlobal*, const EffectSoundRequest& request) override { requests.push_back(request); }
};

}  // namespace

TEST(EffectNodeTest, FadesAndSounds) {
    FakeManager manager;
    FileDesc f = full_file(13);
    // The description is edited before it is written, so these settings reach the nodes by way of
    // the file. Child positions match the order in which full_file pushed the nodes.
    f.root.children[1].fade_in_kind = 0;
    f.root.children[2].fade_out_kind = 0;
    f.root.children[3].wave_index = 1;  // past the one-entry sound list
    f.root.children[4].wave_index = -1;
    const std::vector<uint8_t> bytes = write_effect_file(f);
    EffectData* e = EffectData::create(&manager, bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(e, nullptr);
    const EffectNode* fade_in = e->get_root()->get_child(2);   // fade-in 10, no fade-out
    const EffectNode* fade_out = e->get_root()->get_child(1);  // fade-out 10, no fade-in
    // The arguments are the current frame and the lifetime. Fading in takes the first 10 frames,
    // so frame 5 gives 0.5; fading out takes the last 10 of 100, so it is still 1 at frame 90 and
    // 0.5 at 95.
    EXPECT_FLOAT_EQ(fade_in->get_fade(5, 100), 0.5f);
    EXPECT_FLOAT_EQ(fade_in->get_fade(10, 100), 1.0f);
    EXPECT_FLOAT_EQ(fade_in->get_fade(95, 100), 1.0f);
    EXPECT_FLOAT_EQ(fade_out->get_fade(90, 100), 1.0f);
    EXPECT_FLOAT_EQ(fade_out->get_fade(95, 100), 0.5f);
    EXPECT_FLOAT_EQ(e->get_root()->get_child(0)->get_fade(95, 100), 0.5f);  // both: 1 * 0.5

    RecordingPlayer player;
    FixedRandom random({0.5f, 0.0f, 1.0f});
    e->get_root()->get_child(0)->play_sound({1, 2, 3}, nullptr, random, &manager);
    EXPECT_TRUE(player.requests.empty());  // the manager has no player yet
    manager.sound_player = &player;
    e->get_root()->get_child(0)->play_sound({1, 2, 3}, nullptr, random, &manager);
    ASSERT_EQ(player.requests.size(), 1u);
    const EffectSoundRequest& r = player.requests[0];
    // A draw goes from the minimum at 0 to the maximum at 1. The ranges {1, 0.5}, {2, 1} and {3,
    // 2} with draws 0.5, 0 and 1 give 0.75, 1 and 3, so a changed draw order would show.
    EXPECT_FLOAT_EQ(r.value_a, 0.75f);  // drawn a, b, c in that order
    EXPECT_FLOAT_EQ(r.value_b, 1.0f);
    EXPECT_FLOAT_EQ(r.value_c, 3.0f);
    EXPECT_TRUE(r.mode_one);
    EXPECT_FLOAT_EQ(r.position.z, 3.0f);
    EXPECT_FLOAT_EQ(r.distance, 40.0f);
    // The wave indices 1 and -1 lie on either side of the one-entry list. Both are skipped without
    // a request, which leaves the count at 1.
    e->get_root()->get_child(3)->play_sound({0, 0, 0}, nullptr, random, &manager);
    e->get_root()->get_child(4)->play_sound({0, 0, 0}, nullptr, random, &manager);
    EXPECT_EQ(player.requests.size(), 1u);

    EffectBasicRenderParams p;
    e->get_root()->get_child(0)->get_basic_render_params(&p);
    EXPECT_EQ(p.texture_index, 1);
    EXPECT_EQ(p.blend, 2);
    // The two depth flags are written with opposite values, so reading them in the wrong order
    // would fail here.
    EXPECT_TRUE(p.depth_write);
    EXPECT_FALSE(p.depth_test);
    EXPECT_FLOAT_EQ(p.distortion_intensity, 0.75f);
    // get_basic_render_params fills a separate struct, so changing p has no effect on the node
    // until it is set back.
    p.blend = 9;
    e->get_root()->get_child(0)->set_basic_render_params(p);
    EXPECT_EQ(e->get_root()->get_child(0)->renderer_common.blend, 9);
    EXPECT_EQ(return_5(1, 2.0), 5);
    EXPECT_EQ(return_6(), 6);
    e->release();
}

// The 3-vector helpers, exact on small integers; the cross product's order decides its sign.
TEST(EffectVec3Test, ArithmeticDotCrossAndLength) {
    // Small integers are exact in float, so plain equality works without a tolerance.
    const EffectVec3 a = {1, 2, 3}, b = {4, -5, 6};
    const auto expect_eq = [](const EffectVec3& v, float x, float y, float z) {
        EXPECT_EQ(v.x, x);
        EXPECT_EQ(v.y, y);
        EXPECT_EQ(v.z, z);
    };
    expect_eq(effect_vec3_add(a, b), 5, -3, 9);
    expect_eq(effect_vec3_sub(a, b), -3, 7, -3);
    expect_eq(effect_vec3_scale(a, -2), -2, -4, -6);
    expect_eq(effect_vec3_neg(b), -4, 5, -6);
    // The first component is 2 * 6 - 3 * -5 = 27. Swapping the arguments flips each sign, which
    // the next line checks.
    expect_eq(effect_vec3_cross(a, b), 27, 6, -13);
    expect_eq(effect_vec3_cross(b, a), -27, -6, 13);
    EXPECT_EQ(effect_vec3_dot(a, b), 12.0f);
    // 9 + 16 + 144 = 169, a perfect square, which keeps the root exact as well.
    EXPECT_EQ(effect_vec3_length({3, 4, 12}), 13.0f);

    const float row[3] = {7, 8, 9};
    float out[3] = {0, 0, 0};
    // Goes from a plain array to a vector and back; three different values would reveal swapped
    // components.
    effect_vec3_store(out, effect_vec3(row));
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[1], 8.0f);
    EXPECT_EQ(out[2], 9.0f);
}
