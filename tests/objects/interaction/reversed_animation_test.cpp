/*
 * Checks that key frame animations are reversed by mirroring the frame times around a duration,
 * while the frames keep their order in the collection. Easings and discrete values describe the
 * stretch between two frames, so they have to move to a neighbouring frame as well. The fixture
 * builds float animations from pairs of time and easing mode and reads frames back by index. The
 * tests call the reversing functions directly, go through an animation that rebuilds itself from a
 * source, and check plain cloning. Animations returned through an output pointer are owned by the
 * caller and released at the end of the test.
 */
#include "objects/interaction/fw_reversed_animation.h"
#include "tests/objects/interaction/interaction_test_support.h"

namespace {

class ReversedAnimationTest : public InteractionTest {
protected:
    // A float animation with frames at the given times, values 10 * index, and an easing whose
    // mode is given per frame (-1: none).
    static FwPtr<FwFloatKeyFrameAnimation> floats(std::initializer_list<std::pair<int64_t, int32_t>> frames) {
        auto a = FwPtr<FwFloatKeyFrameAnimation>::adopt(fw_new<FwFloatKeyFrameAnimation>());
        int i = 0;
        for (auto [time, mode] : frames) {
            FwFloatKeyFrame* f = fw_new<FwFloatKeyFrame>();
            FwValue::set_float(f, g_fw_prop_float_value, 10.0f * static_cast<float>(i++));
            // A negative mode leaves the easing property unset, which easing_mode reads back as
            // -1, so input and expectations share one notation.
            if (mode >= 0) {
                FwQuadraticEase* e = fw_new<FwQuadraticEase>();
                e->set_mode(mode, mode);
                FwValue::set_object(f, g_fw_prop_key_easing, e);
                // The frame holds its own reference once the property is set, so the one from
                // fw_new is dropped; the same goes for the frame after it joins the animation.
                e->release();
            }
            fw_animation_add_frame(a.get(), f, time);
            f->release();
        }
        return a;
    }
    static FwKeyFrame* frame(FwKeyFrameAnimation* a, uint32_t i) { return static_cast<FwKeyFrame*>(a->key_frames()->at(i)); }
    static int32_t easing_mode(FwKeyFrame* f) {
        // The easing is borrowed from the frame and is not released here.
        auto* e = static_cast<FwEasingFunction*>(fw_get_object_value(f, g_fw_prop_key_easing));
        return e ? e->mode() : -1;
    }
};

TEST_F(ReversedAnimationTest, TimesMirrorAndEasingsComeFromTheNextFrame) {
    auto source = floats({{0, -1}, {1, 0}, {3, 2}});
    FwValue::set_string(source.get(), g_fw_prop_animation_name, "Slide");
    FwKeyFrameAnimation* reversed = nullptr;
    reverse_keyframe_animation_b(&reversed, source.get(), 3);
    ASSERT_NE(reversed, nullptr);
    ASSERT_EQ(reversed->key_frames()->count(), 3u);
    // Each time is 3 minus the source time: 0, 1 and 3 become 3, 2 and 0. The values stay in
    // source order, so the collection runs from the latest frame to the earliest.
    const int64_t times[] = {3, 2, 0};
    const float values[] = {0.0f, 10.0f, 20.0f};
    // The source easing on frame 1 has mode 0 and arrives on frame 0 as 1; mode 2 on frame 2
    // arrives on frame 1 unchanged. The last frame has no successor and gets none.
    const int32_t modes[] = {1, 2, -1};  // frame i gets source frame i + 1's easing, reversed
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frame(reversed, i)->key_time(), times[i]);
        EXPECT_EQ(FwValue::get_tagged(frame(reversed, i), g_fw_prop_key_time).kind, kFwKeyTimeSpan);
        EXPECT_EQ(FwValue::get_float(frame(reversed, i), g_fw_prop_float_value), values[i]);
        EXPECT_EQ(easing_mode(frame(reversed, i)), modes[i]);
    }
    FwString23 name;
    FwValue::get_string(reversed, g_fw_prop_animation_name, &name);
    EXPECT_STREQ(name.c_str(), "Slide");
    name.free_storage();
    reversed->release();
}

TEST_F(ReversedAnimationTest, EasingModesSwapExceptInOut) {
    // Modes 0 and 1 swap, while 2 is its own reverse. A new object is expected even then, so the
    // source easing is never shared.
    for (auto [mode, expected] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{2, 2}}) {
        auto e = FwPtr<FwQuadraticEase>::adopt(fw_new<FwQuadraticEase>());
        e->set_mode(mode, mode);
        FwEasingFunction* r = nullptr;
        reverse_easing(&r, e.get());
        ASSERT_NE(r, nullptr);
        EXPECT_NE(r, e.get());
        EXPECT_EQ(r->mode(), expected);
        r->release();
    }
    // An arbitrary non-null start value proves that a null easing makes the function write null.
    // The pointer is never dereferenced.
    FwEasingFunction* none = reinterpret_cast<FwEasingFunction*>(1);
    reverse_easing(&none, nullptr);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ReversedAnimationTest, DiscreteValuesShiftByOne) {
    auto source = FwPtr<FwInsetsAnimation>::adopt(fw_new<FwInsetsAnimation>());
    const FwInsetsValue v[3] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    const int64_t t[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        FwInsetsKeyFrame* f = fw_new<FwInsetsKeyFrame>();
        FwValue::set_insets(f, g_fw_prop_insets_value, &v[i]);
        fw_animation_add_frame(source.get(), f, t[i]);
        f->release();
    }
    FwKeyFrameAnimation* r = nullptr;
    reverse_keyframe_animation_c(&r, source.get(), 3);
    ASSERT_EQ(r->key_frames()->count(), 3u);
    // If a value holds until the next frame, the source shows A from 0 to 1 and B from 1 to 3.
    // Backwards that is B from 0 to 2 and then A, which is what B at 0 and A at 2 give. Without
    // the shift C would fill the first stretch.
    const float expected[3] = {1, 1, 2};  // A, B, C gives A, A, B
    const int64_t times[3] = {3, 2, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(FwValue::get_insets(frame(r, i), g_fw_prop_insets_value).left, expected[i]);
        EXPECT_EQ(frame(r, i)->key_time(), times[i]);
    }
    r->release();
}

TEST_F(ReversedAnimationTest, ReversedAnimationRebuildsFromItsSource) {
    auto source = floats({{0, -1}, {2, 1}});
    auto reversed = FwPtr<ReversedFloatAnimation>::adopt(fw_new<ReversedFloatAnimation>());
    reversed->set_source(source.get());
    ASSERT_EQ(reversed->key_frames()->count(), 2u);
    // No duration is passed here; mirroring around the last source frame, at 2, gives 2 and 0.
    EXPECT_EQ(frame(reversed.get(), 0)->key_time(), 2);
    EXPECT_EQ(frame(reversed.get(), 1)->key_time(), 0);
    EXPECT_EQ(easing_mode(frame(reversed.get(), 0)), 0);
    reversed->set_source(source.get());  // a new assignment replaces, never appends
    EXPECT_EQ(reversed->key_frames()->count(), 2u);
    reversed->set_source(nullptr);
    EXPECT_EQ(reversed->key_frames()->count(), 0u);
    reversed->key_frames()->flags |= FwKeyFrameCollection::kReadOnly;
    reversed->set_source(source.get());
    // The list is cleared during set-up, so this also proves that the earlier assignments reported
    // nothing. The number is the line of the failing assertion and has to follow it when that
    // source moves.
    EXPECT_EQ(reports(), std::vector<int32_t>({404}));
    EXPECT_EQ(reversed->key_frames()->count(), 0u);
}

TEST_F(ReversedAnimationTest, CloneCopiesFramesInOrder) {
    auto source = floats({{5, 1}, {9, -1}});
    auto target = FwPtr<FwFloatKeyFrameAnimation>::adopt(fw_new<FwFloatKeyFrameAnimation>());
    EXPECT_EQ(clone_key_frames(target.get(), source.get()), 2);
    ASSERT_EQ(target->key_frames()->count(), 2u);
    // The frames are new objects, so changing the clone's frames cannot alter the source's.
    EXPECT_NE(frame(target.get(), 0), frame(source.get(), 0));
    EXPECT_EQ(frame(target.get(), 1)->key_time(), 9);
    EXPECT_EQ(FwValue::get_float(frame(target.get(), 1), g_fw_prop_float_value), 10.0f);
}

TEST_F(ReversedAnimationTest, PointFramesOfAnotherKindAreSkipped) {
    auto source = FwPtr<FwPointAnimation>::adopt(fw_new<FwPointAnimation>());
    FwPointKeyFrame* p = fw_new<FwPointKeyFrame>();
    // The arguments hold only a pointer to the new value, so the point must stay alive until
    // fw_set_value has returned.
    FwSetValueArgs set{p, g_fw_prop_point_value, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 0};
    const FwPoint value{3.0f, 4.0f};
    set.new_value = &value;
    fw_set_value(set);
    fw_animation_add_frame(source.get(), p, 1);
    p->release();
    FwFloatKeyFrame* stranger = fw_new<FwFloatKeyFrame>();
    // The collection accepts a frame of another kind; only the reversal leaves it out, which is
    // why a single frame comes back.
    fw_animation_add_frame(source.get(), stranger, 2);
    stranger->release();
    FwKeyFrameAnimation* r = nullptr;
    reverse_keyframe_animation_a(&r, source.get(), 4);
    ASSERT_EQ(r->key_frames()->count(), 1u);
    FwPoint out{};
    fw_get_value(frame(r, 0), g_fw_prop_point_value, &out);
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.y, 4.0f);
    // The duration is 4, so the frame at 1 moves to 4 - 1 = 3; the skipped frame has no effect on
    // it.
    EXPECT_EQ(frame(r, 0)->key_time(), 3);
    r->release();
}

}  // namespace
