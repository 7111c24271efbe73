// Diagnostic labels and line panels on the text overlay.
#include <gtest/gtest.h>

#include "game/ai/script/diagnostic_labels.h"
#include "ui/viewmodels/text_overlay.h"

namespace {

// Checks where labels and panel lines put their entries on a TextOverlay and how long those
// entries last. A label's entry lives as long as the label, while entries a panel has replaced
// stay counted on the overlay, so both tests read overlay.count at the end.
TEST(DiagnosticLabelTest, GreenLabelAtItsPlace) {
    TextOverlay overlay;
    {
        DiagnosticLabel label(&overlay, NameArg("Frame_STATS"));
        EXPECT_TRUE(label.is_reserved_name);
        ASSERT_NE(label.entry, nullptr);
        EXPECT_EQ(label.entry->pixel_x, 1600);
        EXPECT_EQ(label.entry->pixel_y, 40);
        EXPECT_EQ(label.entry->colour, 0xFF00B400u);  // red 0, green 180, blue 0, alpha 255, red in the low byte
        EXPECT_EQ(label.low, -1.0f);
        EXPECT_TRUE(label.dirty);
        EXPECT_EQ(overlay.count, 1);
        // One letter shorter than the name above and not reserved: matching the beginning of a
        // reserved name is not enough.
        DiagnosticLabel other(&overlay, NameArg("frame_stat"));
        EXPECT_FALSE(other.is_reserved_name);
    }
    EXPECT_EQ(overlay.count, 0);  // the labels take their entries with them
}

TEST(DiagnosticLinePanelTest, LinesStandTwentyApartAndNamesReplace) {
    TextOverlay overlay;
    DiagnosticLinePanel panel(&overlay, 100);
    for (const char* name : {"fps", "draws", "tris"}) panel.add_line(NameArg(name));
    // Starts at 100 and moves on by 20 a line: 100 + 3 * 20 = 160, the place of the next line
    // added.
    EXPECT_EQ(panel.next_y, 160);
    ASSERT_EQ(panel.lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(panel.lines[i].label->pixel_x, 1610);
        EXPECT_EQ(panel.lines[i].value->pixel_x, 1600);
        EXPECT_EQ(panel.lines[i].label->pixel_y, 100 + 20 * i);
        EXPECT_EQ(panel.lines[i].value->pixel_y, 100 + 20 * i);
        EXPECT_EQ(panel.lines[i].value->state, 1);
        EXPECT_EQ(panel.lines[i].label->text, std::string(i == 0 ? "fps" : i == 1 ? "draws" : "tris"));
    }
    TextBatchEntry* old_value = panel.lines[1].value;
    panel.add_line(NameArg("draws"));
    EXPECT_EQ(panel.lines.size(), 3u);
    EXPECT_NE(panel.lines[1].value, old_value);
    // The replacement keeps its index in lines but takes the next free place, 160, not the old
    // 120.
    EXPECT_EQ(panel.lines[1].value->pixel_y, 160);
    // Four add_line calls made two entries each, 4 * 2 = 8, though the panel lists only three
    // lines.
    EXPECT_EQ(overlay.count, 8);  // the older entries stay on the overlay
}

}  // namespace
