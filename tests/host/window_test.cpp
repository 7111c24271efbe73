/*
 * Drives the host window layer through its testing controls: posted keys, added windows, keyboard
 * counts and scripted message box answers go in, and the ordinary window calls must report them.
 * The scripted state is shared, so each test resets it at the start and again at the end.
 */
#include <gtest/gtest.h>

#include "host/testing/window_control.h"
#include "host/window/message_box.h"
#include "host/window/window.h"

namespace {

TEST(HostWindow, QueueRectsAndRawKeyboards) {
    host::testing::reset_window();
    host::testing::post_key(host::kWmKeyDown, 'A', true);
    host::WindowMessage m{};
    ASSERT_TRUE(host::window_peek_message(&m));
    EXPECT_EQ(m.message, host::kWmKeyDown);
    EXPECT_EQ(m.wparam, static_cast<uint64_t>('A'));
    EXPECT_TRUE(m.lparam & host::kKeyWasDownBit);
    EXPECT_FALSE(host::window_peek_message(&m));

    host::testing::add_window(4, 0, {10, 20, 30, 40}, {12, 25});
    host::Point p{15, 30};
    // Subtracts the client origin {12, 25}, not the window corner: 15 - 12 = 3 and 30 - 25 = 5.
    ASSERT_TRUE(host::screen_to_client(4, &p));
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 5);
    EXPECT_FALSE(host::screen_to_client(5, &p));

    host::testing::set_keyboards(2);
    uint32_t count = 0;
    // A null list asks for the count alone.
    ASSERT_EQ(host::raw_input_device_list(nullptr, &count), 0);
    EXPECT_EQ(count, 3u);  // a mouse and two keyboards
    host::testing::set_keyboards(2, true);
    EXPECT_EQ(host::raw_input_device_list(nullptr, &count), -1);
    host::testing::reset_window();
}

TEST(HostWindow, MessageBoxAnswersScriptedOrFirstButton) {
    host::testing::reset_window();
    EXPECT_EQ(host::message_box("a", "c", host::kMbYesNo, 0), host::kIdYes);
    EXPECT_EQ(host::message_box("a", "c", host::kMbOkCancel, 0), host::kIdOk);
    // Serves the next box, which would otherwise answer with its first button, OK.
    host::testing::push_message_box_answer(host::kIdCancel);
    EXPECT_EQ(host::message_box("b", "c", host::kMbOkCancel, 0), host::kIdCancel);
    auto calls = host::testing::message_box_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].text, "b");
    EXPECT_EQ(calls[2].caption, "c");
    host::testing::reset_window();
}

}  // namespace
