// One script over the interface foundations: a typewriter text, a timestamp row and a list view,
// a state tween set through two states, and three text frames on one batch.
#include <gtest/gtest.h>

#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/state_tween_set.h"
#include "ui/controls/text_render_batch.h"
#include "ui/elements/timestamp_items.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_list_view.h"
#include "ui/widgets/ui_typewriter_text.h"

namespace {

using FoundationsScript = WidgetFixture;

// The fake texture service is a local, so the script objects that use it have to be gone before
// the test returns.
TEST_F(FoundationsScript, OneScriptUsesTheBasesTogether) {
    FakeTextures textures;
    env_.set(kEnvTextureService, &textures);
    // The pieces join into one chunk, so the space ending each piece keeps words such as end and
    // row apart. Three updates of 0.06 give 0.18 in total, enough to finish the two letters. No
    // tween is added for Pressed, yet the set must still take that state.
    run("text = UiTypewriterText(env) text:set_text('go') "
        "for i = 1, 3 do text:update(0.06) end "
        "row = UiTimestampItem(env) row.detail_text = 'Slot 1' row:set_image('slot') "
        "view = UiTableView(env) "
        "set = StateTweenSet() set:add(UiTweenState.Focused, CountdownTween(1)) "
        "set:add(UiTweenState.Always, CountdownTween(2)) "
        "set:set_state(UiTweenState.Focused) set:OnUpdate(0.1) "
        "set:set_state(UiTweenState.Pressed) set:OnUpdate(0.1)");
    EXPECT_TRUE(truth("text.done == true"));
    auto* t = object<UiTypewriterText>("text", g_ui_typewriter_text_class);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lines.lines.at(0).text, "go");
    EXPECT_EQ(text("row.detail_text"), "Slot 1");
    // The one live texture is the row's 'slot' image.
    EXPECT_EQ(textures.live(), 1);
    // The script made a UiTableView, and it must also be accepted as a UiListView.
    auto* view = object<UiListView>("view", g_ui_list_view_class);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->cursor_column, -1);
    EXPECT_EQ(view->list_mode, 4);
    EXPECT_EQ(number("set.state"), 2);

    // Three frames of the same three runs reuse the batch's first three canvas elements.
    TextRenderBatch batch;
    const char* runs[] = {"one", "two", "three"};
    const TextBatchEntry* first[3] = {};
    const uint8_t white[4] = {255, 255, 255, 255};
    for (int frame = 0; frame < 3; ++frame) {
        batch.hide_all();
        // hide_all has to restart the count each frame, otherwise the second frame would end with
        // 6 entries instead of 3.
        for (int i = 0; i < 3; ++i) batch.add_text_run(runs[i], 0.1f * static_cast<float>(i), 0.5f, 1.0f, 20, white, "s");
        ASSERT_EQ(batch.entry_count(), 3);
        for (int i = 0; i < 3; ++i) {
            // Frame 0 records the pointers, so the comparison below only starts to prove reuse
            // from frame 1.
            if (frame == 0) first[i] = batch.entry(i);
            EXPECT_EQ(batch.entry(i), first[i]) << frame << " " << i;
        }
    }
    EXPECT_EQ(batch.entry_count(), 3);
    // Clearing the globals makes the objects collectable; the first pass runs their finalizers and
    // the second reclaims the memory.
    run("text = nil row = nil view = nil set = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(textures.live(), 0);
}

}  // namespace
