/*
 * Runs the scrolling text control, and its marquee variant, on a small component built by the
 * test's own loader. The loader takes the widths from globals, so these have to be set before the
 * control is created. Once the control is ready, it compares the content's width with the root's;
 * on overflow it shows the indicator and begins a scroll storyboard beside the one found by name
 * in the resources. Later size changes replace the scroll storyboard, and time advances only when
 * a test says so.
 */
#include <gtest/gtest.h>

#include "objects/program/program_controls.h"
#include "program_test_support.h"

namespace {

// Builds the scrolling-text component: a root holding the content part, the overflow indicator
// and the storyboard resource.
float g_content_width = 0.0f;
// The loader is a plain function pointer and cannot carry test data, so the widths and the
// storyboard switch reach it through globals.
float g_root_width = 0.0f;
bool g_with_storyboard = true;

// The control finds its parts by name, so the two named elements are what it needs from this tree.
// The root keeps its children after their creation references are dropped, and goes back to the
// caller with its own creation reference.
FwElement* build_component(FwControlBase*, const char*) {
    FwElement* root = fw_new<FwElement>();
    FwElement* content = fw_new<FwElement>();
    FwElement* indicator = fw_new<FwElement>();
    root->width = g_root_width;
    content->name = fw_symbol_from_name(kFwScrollContentPart);
    content->measured_width = g_content_width;
    indicator->name = fw_symbol_from_name(kFwScrollIndicatorPart);
    root->add_child(content);
    root->add_child(indicator);
    content->release();
    indicator->release();
    if (g_with_storyboard) {
        FwStoryboard* s = fw_new<FwStoryboard>();
        root->add_resource(kFwScrollStoryboardName, s);
        s->release();
    }
    return root;
}

class ScrollingTextTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        g_fw_component_loader = &build_component;
        // Globals outlast a test, so the switch is set again here after a test that turned it off.
        g_with_storyboard = true;
    }
    void TearDown() override {
        if (control) control->release();
        g_fw_component_loader = nullptr;
    }
    // Creates the control and takes it through initialize and ready, in that order. It overwrites
    // the control pointer without releasing it, so a test that calls it twice has to release the
    // first control itself.
    void make(FwObject* (*create)(), float content_width, float root_width) {
        g_content_width = content_width;
        g_root_width = root_width;
        control = static_cast<FwScrollingText*>(create());
        control->initialize();
        fw_control_raise_ready(control);
    }
    FwElement* content() const { return fw_find_named(control, kFwScrollContentPart); }
    int32_t indicator_presence() const {
        return FwProgramValue::get_presence(fw_find_named(control, kFwScrollIndicatorPart), g_fw_prop_presence);
    }
    // Needs a scroll storyboard with a child list. It must not be called when the content fits or
    // when the list could not be allocated.
    FwFloatAnimation* scroll_animation() const {
        return static_cast<FwFloatAnimation*>(control->scroll_storyboard->children()->at(0));
    }
    // The integer division drops fractions: an unrounded 9.375 seconds would read as 9, so a
    // result of 10 shows that the control rounded up.
    int64_t scroll_seconds() const {
        return FwProgramValue::get_duration(scroll_animation(), g_fw_prop_animation_duration).span.ticks / 10000000;
    }
    FwScrollingText* control = nullptr;
};

TEST_F(ScrollingTextTest, ContentThatFitsShowsNoIndicatorAndStopsTheNamedStoryboard) {
    make(&fw_control_c_create, 150.0f, 200.0f);
    EXPECT_EQ(indicator_presence(), kFwPresenceCollapsed);
    EXPECT_FALSE(control->scroll_storyboard);
    ASSERT_TRUE(control->named_storyboard);
    EXPECT_FALSE(control->named_storyboard->active);
}

TEST_F(ScrollingTextTest, WideContentScrollsByItsWidthAfterTwoSeconds) {
    make(&fw_control_c_create, 300.0f, 200.0f);
    EXPECT_EQ(indicator_presence(), kFwPresenceVisible);
    ASSERT_TRUE(control->scroll_storyboard);
    EXPECT_TRUE(control->scroll_storyboard->is_active(control));
    FwFloatAnimation* a = scroll_animation();
    // The delay of 20000000 ticks is two seconds.
    EXPECT_EQ(FwProgramValue::get_optional_timespan(a, g_fw_prop_animation_delay).value.ticks, 20000000);
    EXPECT_EQ(FwProgramValue::get_optional_float(a, g_fw_prop_animation_from).value, 0.0f);
    // The target is the full content width, negated, and not just the 100 by which the content
    // overflows.
    EXPECT_EQ(FwProgramValue::get_optional_float(a, g_fw_prop_animation_to).value, -300.0f);
    EXPECT_EQ(scroll_seconds(), 10);  // 300 / 32 = 9.375, rounded up
    EXPECT_STREQ(a->path->path.c_str(), kFwTranslateXPath);
    ASSERT_TRUE(control->named_storyboard);
    EXPECT_TRUE(control->named_storyboard->is_active(control));
    EXPECT_EQ(control->named_storyboard->begin_count, 1u);

    // The scroll runs on the control's translation once the delay is over.
    control->scroll_storyboard->advance(20000000 + 50000000);
    // Two seconds of delay and five of the ten seconds of scrolling have passed, so the
    // translation is half of -300. The next five seconds bring it to the end.
    EXPECT_FLOAT_EQ(FwValue::get_float(control, g_fw_prop_translate_x), -150.0f);
    control->scroll_storyboard->advance(50000000);
    EXPECT_FLOAT_EQ(FwValue::get_float(control, g_fw_prop_translate_x), -300.0f);
}

TEST_F(ScrollingTextTest, DurationIsWholeSecondsRoundedUp) {
    struct Case {
        float width;
        int64_t seconds;
    };
    // The speed is 32 units per second: 102.4 / 32 = 3.2 becomes 4, while 96 / 32 = 3 and 32 / 32
    // = 1 stay as they are. The root is 10 wide, so all three widths overflow.
    for (const Case c : {Case{102.4f, 4}, Case{96.0f, 3}, Case{32.0f, 1}}) {
        make(&fw_control_c_create, c.width, 10.0f);
        EXPECT_EQ(scroll_seconds(), c.seconds) << c.width;
        control->release();
        // Keeps TearDown from releasing the last control a second time.
        control = nullptr;
    }
}

TEST_F(ScrollingTextTest, EachSizeChangeReplacesTheScrollStoryboard) {
    make(&fw_control_c_create, 300.0f, 200.0f);
    FwStoryboard* first = control->scroll_storyboard.get();
    // The extra reference keeps the first storyboard alive after the control lets go of it, so its
    // active flag can still be read and its address can't be given to the replacement.
    first->add_ref();
    content()->set_size(1.0f, 1.0f);
    EXPECT_NE(control->scroll_storyboard.get(), first);
    EXPECT_FALSE(first->active);
    first->release();
    FwStoryboard* second = control->scroll_storyboard.get();
    second->add_ref();  // kept so that the replacement cannot reuse its memory
    control->component_root->set_size(50.0f, 10.0f);  // measured against the control from now on
    ASSERT_TRUE(control->scroll_storyboard);
    EXPECT_NE(control->scroll_storyboard.get(), second);
    second->release();
    EXPECT_EQ(control->named_storyboard->begin_count, 1u);  // not restarted while active
}

TEST_F(ScrollingTextTest, ScrollingControlIsHeldOnlyByItsOwner) {
    // The scroll runs on the control itself; nothing the control owns may hold it, or releasing
    // the owner's reference would never free it.
    make(&fw_control_c_create, 300.0f, 200.0f);
    ASSERT_TRUE(control->scroll_storyboard);
    // The storyboard is running on the control at this point, and still the test's reference is
    // the only one counted.
    EXPECT_EQ(control->ref_count(), 1u);
    content()->set_size(1.0f, 1.0f);  // a replacement storyboard
    ASSERT_TRUE(control->scroll_storyboard);
    EXPECT_EQ(control->ref_count(), 1u);
    control->scroll_storyboard->advance(20000000 + 50000000);
    // The replacement storyboard still reaches the control although it adds no reference to it.
    EXPECT_FLOAT_EQ(FwValue::get_float(control, g_fw_prop_translate_x), -150.0f);
}

TEST_F(ScrollingTextTest, DetachingTheContentReleasesBothStoryboards) {
    make(&fw_control_c_create, 300.0f, 200.0f);
    FwElement* part = content();
    // Removing the part from its parent drops the parent's reference, and the test goes on using
    // the part afterwards.
    part->add_ref();
    part->parent->remove_child(part);
    EXPECT_FALSE(control->scroll_storyboard);
    EXPECT_FALSE(control->named_storyboard);
    // A later size change scrolls again but begins no named storyboard.
    part->set_size(2.0f, 2.0f);
    // The control still reacts to the size of the detached part, so a new scroll storyboard
    // appears.
    EXPECT_TRUE(control->scroll_storyboard);
    EXPECT_FALSE(control->named_storyboard);
    part->release();
}

TEST_F(ScrollingTextTest, MissingStoryboardResourceStillScrolls) {
    g_with_storyboard = false;
    make(&fw_control_c_create, 300.0f, 200.0f);
    EXPECT_TRUE(control->scroll_storyboard);
    EXPECT_FALSE(control->named_storyboard);
}

TEST_F(ScrollingTextTest, MarqueeRoundsTheOverflowDown) {
    // Overflow 0.5: the scrolling text scrolls, the marquee does not.
    make(&fw_control_c_create, 204.5f, 200.0f);
    EXPECT_TRUE(control->scroll_storyboard);
    // The next make() overwrites the pointer, so the first control is released here.
    control->release();
    make(&fw_control_d_create, 204.5f, 200.0f);
    // The overflow is 204.5 - 200 = 0.5, which the marquee rounds down to 0, so for it the content
    // fits.
    EXPECT_FALSE(control->scroll_storyboard);
    EXPECT_EQ(indicator_presence(), kFwPresenceCollapsed);
}

// A scroll storyboard that got no child list (no memory for collections) is still begun and the
// control does not reach into the missing list.
TEST_F(ScrollingTextTest, AScrollStoryboardWithoutAChildListStillStarts) {
    // The steps of make() are written out here because the allocator may refuse collections only
    // during the ready step, after the control has been built normally.
    g_content_width = 300.0f;
    g_root_width = 200.0f;
    control = static_cast<FwScrollingText*>(fw_control_c_create());
    control->initialize();
    const FwAllocCallback saved = g_fw_alloc;
    g_fw_alloc = [](Heap** heap, size_t size) -> void* {
        return size == sizeof(FwCollection) ? nullptr : fw_alloc_callback(heap, size);
    };
    fw_control_raise_ready(control);
    // Restored before the assertions, since a failing ASSERT would return with the callback still
    // replaced.
    g_fw_alloc = saved;
    ASSERT_TRUE(control->scroll_storyboard);
    EXPECT_EQ(control->scroll_storyboard->children(), nullptr);
    EXPECT_TRUE(control->scroll_storyboard->is_active(control));
}

}  // namespace
