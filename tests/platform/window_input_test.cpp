// The window-message hub, its reader, the text-input listener and the keyboard.
#include <gtest/gtest.h>

#include <vector>

#include "host/testing/thread_control.h"
#include "host/testing/window_control.h"
#include "host/window/message_box.h"
#include <algorithm>
#include "platform/dialogs/platform_dialogs.h"
#include "platform/input/keyboard.h"
#include "platform/input/text_input_listener.h"

namespace {

class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        host::testing::reset_window();
        host::testing::set_keyboards(1);
    }
    void TearDown() override { host::testing::reset_window(); }
    WindowMessageHub hub_;
};

TEST_F(WindowInput, ReaderMovesWholeRecordsOnly) {
    unsigned char stream[96 + 40] = {};
    WindowMessage m{};
    m.message = 258;
    m.wparam = 0x41;
    MessageReader writer{stream, sizeof stream, 0, 1, 1};
    EXPECT_TRUE(writer.read(&m));
    EXPECT_EQ(stream[8], 2);  // message number at offset 8, little-endian 258
    EXPECT_EQ(stream[9], 1);
    EXPECT_EQ(stream[16], 0x41);
    MessageReader reader{stream, sizeof stream, 96, 0, 1};  // 40 bytes before the end
    WindowMessage out{};
    EXPECT_FALSE(reader.read(&out));
    EXPECT_EQ(reader.position, sizeof stream);
    EXPECT_FALSE(reader.ok);
    reader.position = 0;
    EXPECT_FALSE(reader.read(&out));  // stays not ok
    MessageReader counter{nullptr, 100, 0, 0, 1};
    EXPECT_TRUE(counter.read(&out));
    EXPECT_TRUE(counter.read(&out));
    EXPECT_FALSE(counter.read(&out));
}

TEST_F(WindowInput, HubIsFullAfter64ListenersAndReusesFreedSlots) {
    auto noop = [](uintptr_t, uint32_t, void*, MessageReader*) {};
    std::vector<int32_t> slots;
    for (int i = 0; i < 64; ++i) slots.push_back(hub_.add_listener(noop, nullptr));
    EXPECT_EQ(slots.back(), 63);
    EXPECT_EQ(hub_.free_slots(), 0);
    EXPECT_EQ(hub_.add_listener(noop, nullptr), -1);  // nothing taken
    EXPECT_EQ(hub_.listener_count(), 64);
    hub_.remove_listener(5);
    EXPECT_EQ(hub_.free_slots(), 1);
    EXPECT_EQ(hub_.add_listener(noop, nullptr), 5);
}

TEST_F(WindowInput, TextListenerBuffersCharactersWhileStartedAndFocused) {
    TextInputListener text(&hub_);
    host::testing::post_char(u'a');
    hub_.pump();
    EXPECT_EQ(text.pop_char(), 0);  // paused at first
    text.start();
    host::testing::post_char(u'b');
    hub_.pump();
    EXPECT_EQ(text.pop_char(), u'b');
    EXPECT_EQ(text.pop_char(), 0);
    hub_.dispatch(WindowMessage{0, host::kWmKillFocus});
    host::testing::post_char(u'c');
    hub_.pump();
    EXPECT_EQ(text.count(), 0);
    hub_.dispatch(WindowMessage{0, host::kWmSetFocus});
    // A character outside the basic plane arrives as two units, popped one at a time.
    host::testing::post_char(0xD83D);
    host::testing::post_char(0xDE00);
    hub_.pump();
    EXPECT_EQ(text.count(), 2);
    EXPECT_STREQ(text.pop_text(), "\xEF\xBF\xBD");  // a lone surrogate has no UTF-8 form of its own
    EXPECT_EQ(text.pop_char(), 0xDE00);
    EXPECT_EQ(text.pop_text(), nullptr);
    for (int i = 0; i < 70; ++i) host::testing::post_char(static_cast<char16_t>(u'0' + i % 10));
    hub_.pump();
    EXPECT_EQ(text.count(), 64);  // the rest is dropped, never written past the buffer
}

TEST_F(WindowInput, KeyTableVectors) {
    KeyStateListener keys(&hub_);
    struct Case {
        uint32_t vk;
        int32_t code;
    } cases[] = {{'A', 0},  {'Z', 25},  {'1', 52},  {'9', 60},  {'0', 61},  {0xBF, 62}, {0x0D, 65}, {0x1B, 130},
                 {0x70, 131}, {0x7B, 142}, {0x10, 186}, {0xA0, 186}, {0xA1, 187}, {0x11, 184}, {0x12, 188},
                 {0xA5, 189}, {0x67, 198}, {0x60, 201}, {0x6E, 206}, {0x6B, 190}, {0x14, 191}, {0xFF, -1}, {0x5B, -1}};
    for (const Case& c : cases) EXPECT_EQ(keys.key_index(c.vk), c.code) << std::hex << c.vk;
    // The numeric pad shares the main block's names, 140 codes higher; return and enter differ.
    for (int k = 0; k <= 14; ++k) {
        if (k != 13) {
            EXPECT_STREQ(key_name(192 + k), key_name(52 + k)) << k;
        }
    }
    EXPECT_STRNE(key_name(205), key_name(65));
    EXPECT_STREQ(key_name(190), key_name(207));
    EXPECT_STREQ(key_name(212), key_name(300));
    std::vector<std::string> names;
    for (int c = 0; c < kKeyCodeCount; ++c) names.push_back(key_enum_name(c));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());  // enumeration names are unique
}

TEST_F(WindowInput, AutoRepeatIsFilteredAndFocusLossReleasesHeldKeys) {
    host::testing::use_virtual_clock(5000);
    KeyStateListener keys(&hub_);
    host::testing::post_key(host::kWmKeyDown, 'W');
    host::testing::post_key(host::kWmKeyDown, 'W', true);
    host::testing::post_key(host::kWmKeyDown, 'W', true);
    host::testing::post_key(host::kWmKeyUp, 'W', true);  // releases are not filtered
    hub_.pump();
    ASSERT_EQ(keys.events.count, 2);
    EXPECT_EQ(keys.event(0).input, 22);
    EXPECT_EQ(keys.event(0).value, 1.0f);
    EXPECT_EQ(keys.event(0).time, 5000);  // raw counter ticks
    EXPECT_EQ(keys.event(1).value, 0.0f);
    keys.clear_events();

    host::testing::post_key(host::kWmKeyDown, 0x67);   // pad 7
    host::testing::post_key(host::kWmSysKeyDown, 'A');
    hub_.pump();
    EXPECT_EQ(keys.values[198], 1.0f);
    EXPECT_EQ(keys.values[0], 1.0f);
    keys.clear_events();
    host::testing::advance_virtual_clock(10);
    hub_.dispatch(WindowMessage{0, host::kWmKillFocus});
    ASSERT_EQ(keys.events.count, 2);
    EXPECT_EQ(keys.event(0).input, 0);  // lower code first
    EXPECT_EQ(keys.event(1).input, 198);
    EXPECT_EQ(keys.event(0).time, keys.event(1).time);
    EXPECT_FALSE(keys.focused());
    host::testing::post_key(host::kWmKeyDown, 'B');
    hub_.pump();
    EXPECT_EQ(keys.values[1], 0.0f);  // ignored while unfocused
    host::testing::use_real_clock();
}

TEST_F(WindowInput, KeyboardPresenceAndLayout) {
    host::testing::set_keyboards(2);
    KeyStateListener keys(&hub_);
    EXPECT_TRUE(keys.is_connected());
    host::testing::set_keyboards(1);
    EXPECT_FALSE(keys.is_connected());
    host::testing::set_keyboards(0, true);
    EXPECT_FALSE(keys.is_connected());

    struct Case {
        const char* layout;
        int32_t kind;
    } cases[] = {{"00000409", 0}, {"0000040C", 1}, {"00000407", 2}, {"0000040E", 2}, {"00000411", 0}, {"", 0}};
    for (const Case& c : cases) {
        host::testing::set_keyboard_layout(c.layout);
        EXPECT_EQ(classify_keyboard_layout(), c.kind) << c.layout;
    }
}

TEST_F(WindowInput, MessageBoxModesAndAnswers) {
    struct Case {
        int32_t mode;
        int32_t button;
        uint32_t style;
        int32_t answer;
    } cases[] = {{0, host::kIdYes, 4, 0}, {0, host::kIdNo, 4, 1}, {1, host::kIdCancel, 1, 3},
                 {1, host::kIdOk, 1, 2},  {5, host::kIdOk, 0, 2}};
    PlatformDialogs dialogs;
    for (const Case& c : cases) {
        host::testing::reset_window();
        host::testing::push_message_box_answer(c.button);
        int32_t answer = -1;
        EXPECT_EQ(dialogs.show_message(NameArg(), NameArg("Save?"), c.mode, &answer, true), 0);
        EXPECT_EQ(answer, c.answer) << c.mode;
        auto calls = host::testing::message_box_calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].style, c.style);
        EXPECT_EQ(calls[0].text, "Save?");
    }
    host::testing::reset_window();
    int32_t answer = 42;
    EXPECT_EQ(dialogs.show_message(NameArg(), NameArg("x"), 0, &answer, false), 0);
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(host::testing::message_box_calls().empty());
}

}  // namespace
