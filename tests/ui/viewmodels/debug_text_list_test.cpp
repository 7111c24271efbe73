// The debug text list: four registered entries a line (texts over their black shadows one pixel
// right and below, the value pair hidden), lines 20 pixels apart, repeated names, the name limit
// and clear taking every entry off the overlay.
#include <gtest/gtest.h>

#include <string>

#include "ui/viewmodels/debug_text_list.h"
#include "ui/viewmodels/text_overlay.h"

namespace {

// Starting at 100 rather than 0 shows that lines count from next_line_y: "fps" goes to 100, "ping"
// to 120, and the next free line is 140. At four entries a line, "ping" owns overlay entries 4 to
// 7.
TEST(DebugTextList, LinesAreTextsOverShadowsTwentyPixelsApart) {
    TextOverlay overlay;
    overlay.ensure_canvas();
    DebugTextList list(&overlay);
    list.next_line_y = 100;
    ASSERT_TRUE(list.add_line(NameArg("fps")));
    ASSERT_TRUE(list.add_line(NameArg("ping")));
    EXPECT_EQ(list.next_line_y, 140);
    ASSERT_EQ(overlay.count, 8);
    TextBatchEntry* const* ping = list.line(NameArg("ping"));
    ASSERT_NE(ping, nullptr);
    // Registered shadows first: name shadow, value shadow, name, value.
    EXPECT_EQ(overlay.entries[4], ping[DebugTextList::kNameShadow]);
    EXPECT_EQ(overlay.entries[5], ping[DebugTextList::kValueShadow]);
    EXPECT_EQ(overlay.entries[6], ping[DebugTextList::kName]);
    EXPECT_EQ(overlay.entries[7], ping[DebugTextList::kValue]);
    struct Expect {
        DebugTextList::LineEntry which;
        float x, y;
        const char* text;
        int32_t state;
        uint32_t colour;
    };
    const Expect rows[] = {
        {DebugTextList::kName, 50, 120, "ping", 2, 0},
        {DebugTextList::kValue, 50, 120, "-", 1, 0},
        {DebugTextList::kNameShadow, 51, 121, "ping", 2, 0xFF000000u},
        {DebugTextList::kValueShadow, 51, 121, "-", 1, 0xFF000000u},
    };
    // The row's enum value is printed on failure, as all four rows share the same checks.
    for (const Expect& r : rows) {
        const TextBatchEntry* e = ping[r.which];
        EXPECT_EQ(e->x, r.x) << r.which;
        EXPECT_EQ(e->y, r.y) << r.which;
        EXPECT_EQ(e->text, r.text) << r.which;
        EXPECT_EQ(e->state, r.state) << r.which;
        EXPECT_EQ(e->colour, r.colour) << r.which;
        EXPECT_EQ(e->style, TextOverlay::kDefaultStyle) << r.which;
    }
}

TEST(DebugTextList, RepeatedNamesLimitAndClear) {
    TextOverlay overlay;
    overlay.ensure_canvas();
    {
        // The inner scope ends the list before the overlay, so the last check can see what its
        // destructor removed.
        DebugTextList list(&overlay);
        ASSERT_TRUE(list.add_line(NameArg("a")));
        TextBatchEntry* first = list.line(NameArg("a"))[DebugTextList::kName];
        ASSERT_TRUE(list.add_line(NameArg("a")));
        EXPECT_EQ(list.count(), 1) << "one slot for the name";
        EXPECT_EQ(list.next_line_y, 40);
        EXPECT_EQ(overlay.count, 8) << "a second line, with entries of its own";
        // The name's slot now points at the newer line, at y 20; the older line stays on the
        // overlay without being reachable by name.
        EXPECT_NE(list.line(NameArg("a"))[DebugTextList::kName], first);
        EXPECT_EQ(list.line(NameArg("a"))[DebugTextList::kName]->y, 20.0f);

        // Starts at 1 because "a" already holds a slot, so 15 new names fill the limit of 16.
        for (int i = 1; i < DebugTextList::kNameLimit; ++i)
            ASSERT_TRUE(list.add_line(NameArg(("n" + std::to_string(i)).c_str())));
        EXPECT_EQ(list.count(), 16);
        const int32_t y = list.next_line_y;
        EXPECT_FALSE(list.add_line(NameArg("one too many")));
        EXPECT_FALSE(list.add_line(NameArg("")));
        // A refused name must not use up a line: y stays at 40 + 15 * 20 = 340 after both
        // failures.
        EXPECT_EQ(list.next_line_y, y);
        EXPECT_TRUE(list.add_line(NameArg("n3"))) << "a held name still takes a line when full";

        list.clear();
        // Zero also proves that the first "a" line went, although its slot had been taken over by
        // the second.
        EXPECT_EQ(overlay.count, 0);
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(list.line(NameArg("a")), nullptr);
        // Shows that a cleared list can be used again, and gives the destructor a line to remove.
        ASSERT_TRUE(list.add_line(NameArg("b")));
    }
    EXPECT_EQ(overlay.count, 0) << "the list takes its lines off the overlay when it goes";
}

}  // namespace
