/*
 * Drives a paged selector that holds one custom panel and checks how a change of the selected
 * index reaches the screen. Without a transition the new container becomes current at once; with
 * one, a storyboard moves a progress value to its end while the panel offsets the outgoing and
 * incoming containers. The tests move time by hand through the storyboard, so no real clock is
 * involved. The fixture owns the selector, and a test adds items, sets a transition if it wants
 * one, and then selects, in that order.
 */
#include <gtest/gtest.h>

#include "objects/program/paged_selector.h"
#include "objects/program/program_controls.h"
#include "program_test_support.h"
#include "ui/viewmodels/custom_panel.h"

namespace {

// Time spans are counted in ticks of 100 nanoseconds, so ten million of them make one second.
constexpr int64_t kSecond = 10000000;

class PagedSelectorTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        selector = static_cast<FwPagedSelector*>(fw_paged_selector_create());
        panel = static_cast<FwCustomPanel*>(fw_custom_panel_create());
        // The panel's size is the page size from which the transitions derive their offsets, so
        // the expected numbers in the tests follow from 800 by 600.
        panel->width = 800.0f;
        panel->height = 600.0f;
        selector->add_child(panel);
        // Drops the creation reference. The raw pointer stays usable because the selector holds
        // the panel as its child, so it must not be used after the selector is gone.
        panel->release();
    }
    void TearDown() override { selector->release(); }

    void add_items(int n) {
        for (int i = 0; i < n; ++i) {
            FwBoxedInt* item = fw_box_int(i);
            selector->items()->add(item);
            item->release();
        }
    }
    // Takes a factory so that a test can name the transition class to run. The duration is set
    // before the transition is attached, and the call has to come before the selection that should
    // animate.
    void use_transition(FwObject* (*create)(), int64_t duration_ticks) {
        FwObject* t = create();
        FwProgramValue::set_timespan(t, g_fw_prop_transition_duration, FwTimeSpan{duration_ticks});
        FwValue::set_object(selector, g_fw_prop_paged_transition, t);
        t->release();
    }
    void select(int32_t index) { FwValue::set_int(selector, g_fw_prop_selected_index, index); }
    int32_t selected() const { return FwValue::get_int(selector, g_fw_prop_selected_index); }
    float progress() const { return FwValue::get_float(selector, g_fw_prop_paged_progress); }
    FwElement* current() const {
        return static_cast<FwElement*>(fw_get_object_value(selector, g_fw_prop_paged_current_container));
    }
    FwElement* container(int32_t i) const { return fw_selector_container_at(selector, i); }
    float offset_x(int32_t i) const { return FwValue::get_float(container(i), g_fw_prop_panel_offset_x); }
    // Advances by 100 seconds, far past the one-second transitions used here, so a single call
    // completes a run. If the completion starts a follow-up run, that one needs its own call.
    void finish() { selector->storyboard()->advance(100 * kSecond); }
    FwDelegateCommand* next() const { return static_cast<FwDelegateCommand*>(selector->next_command()); }
    FwDelegateCommand* previous() const { return static_cast<FwDelegateCommand*>(selector->previous_command()); }

    FwPagedSelector* selector = nullptr;
    FwCustomPanel* panel = nullptr;
};

TEST_F(PagedSelectorTest, StartsIdleWithItsCommandsAndAnimation) {
    EXPECT_EQ(progress(), kProgressEnd);
    EXPECT_EQ(selected(), -1);
    ASSERT_NE(next(), nullptr);
    ASSERT_NE(previous(), nullptr);
    FwFloatAnimation* a = selector->animation();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FwProgramValue::get_optional_float(a, g_fw_prop_animation_p1).value, kPagedSelectorDecelerationK4);
    EXPECT_EQ(FwProgramValue::get_optional_float(a, g_fw_prop_animation_to).value, kProgressEnd);
    EXPECT_STREQ(a->path->path.c_str(), "progress");
    EXPECT_EQ(selector->storyboard()->children()->count(), 1u);
    EXPECT_NE(fw_type_find_member(FwPagedSelector::type(), fw_symbol_from_name("next_command")), nullptr);
}

TEST_F(PagedSelectorTest, CommandsNeedTwoItemsAndWrapAround) {
    add_items(1);
    EXPECT_FALSE(next()->can_execute(nullptr));
    EXPECT_FALSE(previous()->can_execute(nullptr));
    // The items are appended to the first one, which gives three in total with the indexes 0 to 2.
    // The boxed numbers start again at 0, but selection goes by index, so the duplicate does not
    // matter.
    add_items(2);
    EXPECT_TRUE(next()->can_execute(nullptr));
    select(2);
    // From the last index, 2, the next command wraps to 0. The previous command then wraps from 0
    // back to 2, and once more gives a plain step to 1.
    next()->execute(nullptr);
    EXPECT_EQ(selected(), 0);
    previous()->execute(nullptr);
    EXPECT_EQ(selected(), 2);
    previous()->execute(nullptr);
    EXPECT_EQ(selected(), 1);
}

TEST_F(PagedSelectorTest, WithoutTransitionSelectionShowsAtOnce) {
    add_items(3);
    select(1);
    EXPECT_EQ(current(), container(1));
    EXPECT_TRUE(FwValue::get_bool(container(1), g_fw_prop_panel_is_current));
    EXPECT_STREQ(fw_symbol_text(container(1)->visual_state), kStateNameC);
    EXPECT_TRUE(panel->measure_invalid);
    select(2);
    EXPECT_FALSE(FwValue::get_bool(container(1), g_fw_prop_panel_is_current));
    EXPECT_STREQ(fw_symbol_text(container(1)->visual_state), kStateNameA);
    // An index of -1 clears the selection, so there is no current container left.
    select(-1);
    EXPECT_EQ(current(), nullptr);
    EXPECT_FALSE(selector->storyboard()->active);
}

TEST_F(PagedSelectorTest, TransitionAnimatesProgressAndLaysOutBothContainers) {
    add_items(3);
    use_transition(&fw_transition_d_create, kSecond);
    // The first selection only provides a container to leave; the storyboard is begun by the
    // second one.
    select(0);
    select(1);
    EXPECT_TRUE(selector->storyboard()->is_active(selector));
    EXPECT_EQ(progress(), 0.0f);
    // While the run lasts, the storyboard sits in the selector's animation slot under this key.
    // Completion empties the slot again, which is checked after finish().
    EXPECT_EQ(fw_element_animation_slot(selector, kPagedSelectorAnimationKey), selector->storyboard());
    EXPECT_EQ(FwProgramValue::get_duration(selector->animation(), g_fw_prop_animation_duration).span.ticks, kSecond);
    // The outgoing container carries a relative position for the length of the run, and completion
    // takes the value away again.
    EXPECT_EQ(FwProgramValue::get_optional_int(container(0), g_fw_prop_panel_relative_position).has_value, 1);
    selector->storyboard()->advance(kSecond / 4);
    EXPECT_FLOAT_EQ(offset_x(1), 600.0f);   // incoming: (1 - 0.25) * 800
    EXPECT_FLOAT_EQ(offset_x(0), -200.0f);  // outgoing: -(800 * 0.25)
    // The third container has no part in this move, so its offset stays at zero.
    EXPECT_FLOAT_EQ(offset_x(2), 0.0f);
    finish();
    EXPECT_EQ(progress(), kProgressEnd);
    // The outgoing container ends at 0 and not at the -800 its kernel would reach, because
    // completion resets the offsets.
    EXPECT_FLOAT_EQ(offset_x(0), 0.0f);
    EXPECT_FLOAT_EQ(offset_x(1), 0.0f);
    EXPECT_FALSE(FwProgramValue::get_optional_int(container(0), g_fw_prop_panel_relative_position).has_value);
    EXPECT_EQ(fw_element_animation_slot(selector, kPagedSelectorAnimationKey), nullptr);
    EXPECT_EQ(current(), container(1));
}

TEST_F(PagedSelectorTest, PushTransitionClipsThePanelWhileItRuns) {
    add_items(2);
    use_transition(&fw_transition_a_create, kSecond);
    select(0);
    select(1);
    auto* clip = static_cast<FwRectGeometry*>(fw_get_object_value(panel, g_fw_prop_clip));
    ASSERT_NE(clip, nullptr);
    // The clip reaches 1000 beyond the panel above and below: it starts at -1000 and is 600 + 2 *
    // 1000 = 2600 high. Completion removes it.
    EXPECT_EQ(clip->y, -1000.0f);
    EXPECT_EQ(clip->height, 2600.0f);
    finish();
    EXPECT_EQ(fw_get_object_value(panel, g_fw_prop_clip), nullptr);
}

TEST_F(PagedSelectorTest, PanelDirectionFollowsTheMove) {
    add_items(4);
    use_transition(&fw_transition_d_create, kSecond);
    select(3);
    select(1);
    // Going to a lower index, 3 to 1, gives direction 1; going up again from 1 to 3 gives 0. The
    // run is finished in between because a selection made during a run would not start its own
    // move yet.
    EXPECT_EQ(panel->direction, 1);
    finish();
    select(3);
    EXPECT_EQ(panel->direction, 0);
    finish();
}

TEST_F(PagedSelectorTest, SelectionDuringATransitionFollowsWhenItCompletes) {
    add_items(3);
    use_transition(&fw_transition_c_create, kSecond);
    select(0);
    select(1);
    EXPECT_EQ(selector->storyboard()->begin_count, 1u);
    select(2);  // running: only the event
    EXPECT_EQ(selector->storyboard()->begin_count, 1u);
    EXPECT_EQ(current(), container(1));
    // Completing the first run finds the selection at 2 while container 1 is still current, and so
    // begins the second run within the same call.
    finish();
    // The second transition starts from the container that was current.
    EXPECT_EQ(selector->storyboard()->begin_count, 2u);
    EXPECT_EQ(current(), container(2));
    EXPECT_EQ(FwProgramValue::get_optional_int(container(1), g_fw_prop_panel_relative_position).has_value, 1);
    finish();
    // The selection has not changed since the second run began, so its completion starts nothing
    // more.
    EXPECT_EQ(selector->storyboard()->begin_count, 2u);
}

TEST_F(PagedSelectorTest, ZeroDurationGivesZeroTicks) {
    add_items(2);
    use_transition(&fw_transition_d_create, 0);
    select(0);
    select(1);
    EXPECT_EQ(FwProgramValue::get_duration(selector->animation(), g_fw_prop_animation_duration).span.ticks, 0);
    // Even a step of no ticks completes a run whose duration is zero.
    selector->storyboard()->advance(0);
    EXPECT_EQ(progress(), kProgressEnd);
}

TEST_F(PagedSelectorTest, AfterReleasingResourcesSelectionShowsWithoutAnimation) {
    add_items(2);
    use_transition(&fw_transition_d_create, kSecond);
    select(0);
    // The storyboard is gone after this call, so finish() can't be used in the rest of the test.
    // The transition is still set, yet the selection falls back to showing the container at once.
    selector->release_resources();
    EXPECT_EQ(selector->storyboard(), nullptr);
    select(1);
    EXPECT_EQ(current(), container(1));
    EXPECT_EQ(progress(), kProgressEnd);
}

// Without memory for collections the storyboard has no child list: building the selector must
// not reach into the missing list.
TEST_F(ProgramTest, ASelectorWhoseStoryboardGotNoChildListIsStillBuilt) {
    const FwAllocCallback saved = g_fw_alloc;
    g_fw_alloc = [](Heap** heap, size_t size) -> void* {
        // The collection is recognised by its block size alone, so a block of the same size for
        // another purpose would be refused too.
        return size == sizeof(FwCollection) ? nullptr : fw_alloc_callback(heap, size);
    };
    auto* selector = static_cast<FwPagedSelector*>(fw_paged_selector_create());
    // The callback is global, so it is put back before the first assertion; an ASSERT that fails
    // leaves the test early and would otherwise pass the failing allocator on to later tests.
    g_fw_alloc = saved;
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(selector->storyboard(), nullptr);
    EXPECT_EQ(selector->storyboard()->children(), nullptr);
    selector->release();
}

}  // namespace
