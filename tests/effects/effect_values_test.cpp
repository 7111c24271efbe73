// Curve evaluation, packed colours, model sampling, fades and sounds of nodes, and the matrix
// routines of the effect runtime.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/data/effect_data.h"
#include "effects/data/effect_model.h"
#include "effects/data/effect_node.h"
#include "effects/data/effect_reader.h"
#include "effects/runtime/effect_matrix.h"
#include "tests/effects/effect_fakes.h"
#include "tests/effects/effect_file_writer.h"

using namespace effect_test;

namespace {

// Builds a curve by writing d to bytes and reading those back, so each test also checks that
// reading takes in exactly the bytes written. The checks are EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value. The buffer dies on return, yet callers go on
// evaluating, so the curve must not depend on it.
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

// Red sits in the lowest byte and alpha in the highest. Nothing is masked, so an argument above
// 255 would spill into the next channel.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

}  // namespace

// With the default description the values rise by 10 over each 5 frames: 0 at frame 0, 10 at frame
// 5, 20 at frame 10.
TEST(EffectCurveTest, EvaluatesKeysModesAndTheLastSegment) {
    struct Case {
        int32_t length, pre, post, frame;
        float expected;
    };
    // Mode 0 holds the end value, 1 repeats and 2 mirrors. After a length of 10, frame 12 is 2
    // frames past the end: repeating reads frame 2 (4.0), mirroring reads frame 8 (16.0). Before
    // the start, frame -2 repeats as frame 8 and mirrors as frame 2. With length 8, frame 7 is two
    // thirds through the segment that starts at 5.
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

    // Frames are taken relative to the start, so 107 reads frame 7 of the curve.
    CurveDesc shifted;
    shifted.start_frame = 100;
    EffectCurve s = curve_of(shifted);
    EXPECT_FLOAT_EQ(s.evaluate(107), 14.0f);
    // INT32_MIN minus a start of 100 does not fit in 32 bits. The lookup still has to land on the
    // first value instead of wrapping round to the far end.
    EXPECT_FLOAT_EQ(s.evaluate(INT32_MIN), 0.0f);
    EXPECT_FLOAT_EQ(s.evaluate(INT32_MAX), 20.0f);
    // Scaling and negating change the curve itself and add up: 14 becomes 28, then -28.
    s.scale(2.0f);
    EXPECT_FLOAT_EQ(s.evaluate(107), 28.0f);
    s.negate();
    EXPECT_FLOAT_EQ(s.evaluate(107), -28.0f);
    s.release();

    // Without keys there is nothing to interpolate, and a zero step must not be divided by. The
    // default value answers for frames before, at and after the start.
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
    // 127.5 is cut to 127, not rounded up to 128.
    effect_colour_lerp(&out, rgba(0, 0, 0, 0), rgba(255, 255, 255, 255), 0.5f);
    EXPECT_EQ(out, rgba(127, 127, 127, 127));
    // The factor itself is not limited to 0..1. Red runs on to 10 + 2 * 10 = 30, green reaches 200
    // - 200 = 0, and alpha would be 255 - 510, which stops at 0.
    effect_colour_lerp(&out, rgba(10, 200, 0, 255), rgba(20, 100, 0, 0), 2.0f);  // clamped per channel
    EXPECT_EQ(out, rgba(30, 0, 0, 0));

    struct Hsv {
        uint32_t in, out;
    };
    // On input the low byte is hue, then saturation, then value; alpha passes through. A sector is
    // 42 hue steps, so 84 is green and 168 is blue. Hue 21 is half of sector 0, which gives green
    // half of the value 200.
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
    // A draw of one half lands midway between the two colours in each channel. The larger number
    // comes first here, so the blend has to work downwards too: 200 to 100 gives 150.
    EXPECT_EQ(effect_colour_random({rgba(200, 100, 50, 255), rgba(100, 0, 50, 55)}, half), rgba(150, 50, 50, 155));

    EffectColourParameter easing;
    easing.init();
    easing.easing = {0.0f, 0.0f, 1.0f};
    easing.start_mode = kEffectColourHsv;
    // The blend must run on the HSV bytes and convert afterwards: hue 0 to 168 at one half is 84,
    // pure green. Converting the ends first would mix red with blue and give purple.
    effect_colour_ease(easing, &out, rgba(0, 255, 255, 9), rgba(168, 255, 255, 9), 0.5f);
    EXPECT_EQ(out, rgba(0, 255, 0, 9));  // hue 84 after the blend, then converted

    EffectVec3 v{0, 0, 0};
    // A vector of length zero has no direction, so it becomes the x axis rather than a division by
    // zero.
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
    // Three vertex indices per face. Face 0 has its centre at (1, 1, 1) and face 1 at (4, 4, 4),
    // so the position alone tells which one was picked.
    const int32_t faces[] = {0, 1, 2, 1, 3, 2};
    const EffectModelFrame frames[] = {{vertices, 4, faces, 2}};
    const EffectModel model{frames, 1};

    EffectModelSample s{};
    // Index 5 with two faces has to pick face 0, whose centre 1 doubles to 2; face 1 would give 8.
    // A plain remainder by the face count, 5 mod 2 = 1, would fail here. The scale applies to the
    // position but not to a, which stays the plain average of 1/3.
    ASSERT_TRUE(model.face_center_at(&s, 0, 5, 1, 2.0f));
    EXPECT_FLOAT_EQ(s.position.x, 2.0f);
    EXPECT_FLOAT_EQ(s.position.z, 2.0f);
    EXPECT_NEAR(s.a.x, 1.0f / 3.0f, 1e-6f);
    ASSERT_TRUE(model.face_center_at(&s, 0, 0, 0, 1.0f));
    EXPECT_FLOAT_EQ(s.position.z, -1.0f);  // coordinate mode 0 negates z
    EXPECT_NEAR(s.a.z, -1.0f / 3.0f, 1e-6f);

    // r = 0 picks face 0; u = 0.75, w = 0.5 fold to 0.25, 0.5.
    FixedRandom random({0.0f, 0.75f, 0.5f});
    // The three draws are used as face, u and w. As 0.75 + 0.5 exceeds 1, the point would lie
    // outside the triangle, so both are folded back. Vertex 1 then weighs 0.25 and vertex 2 weighs
    // 0.5, giving x = 0.25 * 3 and y = 0.5 * 3.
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
    // A marker value that the refused calls below must leave alone, since a false result promises
    // an untouched position.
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

// Keeps a copy of each request, so a test can inspect it after play_sound has returned. The
// instance pointer is ignored, which lets the tests pass null.
class RecordingPlayer final : public EffectSoundPlayer {
public:
    std::vector<EffectSoundRequest> requests;
    void play(EffectInstanceGlobal*, const EffectSoundRequest& request) override { requests.push_back(request); }
};

}  // namespace

TEST(EffectNodeTest, FadesAndSounds) {
    FakeManager manager;
    FileDesc f = full_file(13);
    // The changes go in before the file is written, so they travel through the reader as well.
    // Child 0 is left as it was and keeps both fades and a valid sound.
    f.root.children[1].fade_in_kind = 0;
    f.root.children[2].fade_out_kind = 0;
    f.root.children[3].wave_index = 1;  // past the one-entry sound list
    f.root.children[4].wave_index = -1;
    const std::vector<uint8_t> bytes = write_effect_file(f);
    EffectData* e = EffectData::create(&manager, bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(e, nullptr);
    const EffectNode* fade_in = e->get_root()->get_child(2);   // fade-in 10, no fade-out
    const EffectNode* fade_out = e->get_root()->get_child(1);  // fade-out 10, no fade-in
    // Fade-in is the frame over its length, 5 / 10. Fade-out is the frames left over its length,
    // (100 - 95) / 10. A kind of 0 leaves that side at 1.
    EXPECT_FLOAT_EQ(fade_in->get_fade(5, 100), 0.5f);
    EXPECT_FLOAT_EQ(fade_in->get_fade(10, 100), 1.0f);
    EXPECT_FLOAT_EQ(fade_in->get_fade(95, 100), 1.0f);
    EXPECT_FLOAT_EQ(fade_out->get_fade(90, 100), 1.0f);
    EXPECT_FLOAT_EQ(fade_out->get_fade(95, 100), 0.5f);
    EXPECT_FLOAT_EQ(e->get_root()->get_child(0)->get_fade(95, 100), 0.5f);  // both: 1 * 0.5

    RecordingPlayer player;
    // Three different draws, so that a change in the order of drawing shows up in the values.
    FixedRandom random({0.5f, 0.0f, 1.0f});
    e->get_root()->get_child(0)->play_sound({1, 2, 3}, nullptr, random, &manager);
    EXPECT_TRUE(player.requests.empty());  // the manager has no player yet
    manager.sound_player = &player;
    e->get_root()->get_child(0)->play_sound({1, 2, 3}, nullptr, random, &manager);
    ASSERT_EQ(player.requests.size(), 1u);
    // This refers into the player's vector, so it must be read before another request is recorded.
    const EffectSoundRequest& r = player.requests[0];
    EXPECT_FLOAT_EQ(r.value_a, 0.75f);  // drawn a, b, c in that order
    EXPECT_FLOAT_EQ(r.value_b, 1.0f);
    EXPECT_FLOAT_EQ(r.value_c, 3.0f);
    EXPECT_TRUE(r.mode_one);
    EXPECT_FLOAT_EQ(r.position.z, 3.0f);
    EXPECT_FLOAT_EQ(r.distance, 40.0f);
    // An index past the list and a negative one both stay silent; the count of requests does not
    // move.
    e->get_root()->get_child(3)->play_sound({0, 0, 0}, nullptr, random, &manager);
    e->get_root()->get_child(4)->play_sound({0, 0, 0}, nullptr, random, &manager);
    EXPECT_EQ(player.requests.size(), 1u);

    EffectBasicRenderParams p;
    e->get_root()->get_child(0)->get_basic_render_params(&p);
    EXPECT_EQ(p.texture_index, 1);
    EXPECT_EQ(p.blend, 2);
    EXPECT_TRUE(p.depth_write);
    EXPECT_FALSE(p.depth_test);
    EXPECT_FLOAT_EQ(p.distortion_intensity, 0.75f);
    // The parameters were filled from the node first, so writing them back changes the blend
    // alone.
    p.blend = 9;
    e->get_root()->get_child(0)->set_basic_render_params(p);
    EXPECT_EQ(e->get_root()->get_child(0)->renderer_common.blend, 9);
    EXPECT_EQ(return_5(1, 2.0), 5);
    EXPECT_EQ(return_6(), 6);
    e->release();
}

TEST(EffectMatrixTest, SinCosAndRotations) {
    // The larger angles have to be brought back into one turn first. 7 pi is the awkward one, as
    // it reduces to the very edge at pi, where a small rounding error can flip the side.
    for (float a : {0.0f, 0.5f, -1.0f, 3.0f, -3.1f, 10.0f, 7.0f * 3.14159265f, -100.0f}) {
        float s, c;
        effect_sincos(a, &s, &c);
        EXPECT_NEAR(s, std::sin(a), 2e-5f) << a;
        EXPECT_NEAR(c, std::cos(a), 2e-5f) << a;
    }
    float s, c;
    effect_sincos(0.0f, &s, &c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);

    // A quarter turn about z takes the row vector (1, 0, 0) to (0, 1, 0).
    EffectMat43 r;
    effect_mat43_axis_angle(&r, {0, 0, 1}, 1.5707963f);
    EXPECT_NEAR(r.m[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(r.m[0][1], 1.0f, 1e-5f);
    EXPECT_NEAR(r.m[1][0], -1.0f, 1e-5f);
    // Row 3 holds the translation, which a pure rotation leaves at zero.
    EXPECT_FLOAT_EQ(r.m[3][0] + r.m[3][1] + r.m[3][2], 0.0f);

    // Composition in place: a x a with a translation.
    EffectMat43 a = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}}};
    // The result overwrites both inputs, so no element may be stored before the old ones have been
    // read. The translation goes through the second matrix and then adds its own: (1, 2, 3) turns
    // into (-2, 1, 3), plus (1, 2, 3) is (-1, 3, 6).
    effect_mat43_mul(&a, a, a);
    const EffectMat43 expected = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {-1, 3, 6}}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(a.m[i][j], expected.m[i][j]) << i << j;

    // Each scale is the length of a row: 2, 3 and 4. Dividing the rows by them leaves unit rows,
    // and the signs stay with the rotation.
    const EffectMat43 scaled = {{{2, 0, 0}, {0, 0, 3}, {0, -4, 0}, {5, 6, 7}}};
    EffectFloat3 scale, translation;
    EffectMat43 rotation;
    effect_mat43_decompose(scaled, &scale, &rotation, &translation);
    EXPECT_FLOAT_EQ(scale.x, 2.0f);
    EXPECT_FLOAT_EQ(scale.y, 3.0f);
    EXPECT_FLOAT_EQ(scale.z, 4.0f);
    EXPECT_FLOAT_EQ(rotation.m[1][2], 1.0f);
    EXPECT_FLOAT_EQ(rotation.m[2][1], -1.0f);
    EXPECT_FLOAT_EQ(rotation.m[3][0], 0.0f);
    EXPECT_FLOAT_EQ(translation.z, 7.0f);
    effect_mat43_rotation_only(&rotation, scaled);
    EXPECT_FLOAT_EQ(rotation.m[0][0], 1.0f);
}

TEST(EffectMatrixTest, LookAtProductAndInverse) {
    EffectMat44 view;
    effect_mat44_look_at(&view, {0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    // The eye maps to the origin, the target 5 units down -z.
    auto transform = [](const EffectMat44& m, EffectFloat3 p) {
        float out[3];
        for (int j = 0; j < 3; ++j) out[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
        return EffectFloat3{out[0], out[1], out[2]};
    };
    EffectFloat3 eye = transform(view, {0, 0, 5});
    EffectFloat3 target = transform(view, {0, 0, 0});
    EXPECT_NEAR(eye.z, 0.0f, 1e-5f);
    EXPECT_NEAR(target.z, -5.0f, 1e-5f);
    // One unit to the right of the eye stays at +1, so the view is not mirrored.
    EXPECT_NEAR(transform(view, {1, 0, 5}).x, 1.0f, 1e-5f);

    const EffectMat44 m = {{{2, 0, 0, 0}, {0, 0, 1, 0}, {0, -3, 0, 0}, {4, 5, 6, 1}}};
    EffectMat44 inv, product;
    effect_mat44_inverse(&inv, m);
    effect_mat44_mul(&product, m, inv);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
    // Multiplying from the other side must give the identity too, here with the target being the
    // left input.
    effect_mat44_mul(&inv, inv, m);  // in place
    EXPECT_NEAR(inv.m[3][1], 0.0f, 1e-5f);
    EXPECT_NEAR(inv.m[2][2], 1.0f, 1e-5f);

    // A row of zeros makes the determinant 0. The inverse then hands back the input unchanged,
    // compared exactly because nothing is computed.
    const EffectMat44 singular = {{{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {9, 1, 2, 3}}};
    effect_mat44_inverse(&inv, singular);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(inv.m[i][j], singular.m[i][j]);
}
