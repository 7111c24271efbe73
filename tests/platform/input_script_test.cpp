// The input enumerations, the keyboard module and gesture tables from scripts.
#include <gtest/gtest.h>

#include "host/testing/window_control.h"
#include "platform/input/input_script.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks the input bindings as a script sees them: snippets run on the fixture's Lua state and
// their results are compared with C++ values. Gesture tables are left on the Lua stack by a
// snippet and read from there into a StickHistory. The last test sends characters through a
// message hub to a listener that the script owns, so the script's garbage collector decides when
// its slot is freed.
class InputScript : public ScriptFixture {};

TEST_F(InputScript, EnumerationsAndAliases) {
    EXPECT_EQ(number("KeyCode.LeftShift:value()"), 186);
    EXPECT_TRUE(truth("KeyCode.KeyAlt207 == KeyCode.Key207"));
    // rawequal skips any __eq metamethod, so this holds only if both names yield the very same
    // object.
    EXPECT_TRUE(truth("rawequal(ControllerInput.A, ControllerInput.FaceBottom)"));
    EXPECT_TRUE(truth("rawequal(ControllerInput.Confirm, ControllerInput.Cross)"));
    EXPECT_EQ(text("ControllerInput.Cross:name()"), "FaceBottom");  // the value keeps its first name
    EXPECT_EQ(number("InputDeviceKind.Controller:value()"), 2);
    EXPECT_EQ(number("InputDeviceFlag.Rumble:value()"), 16);
    EXPECT_EQ(number("StickGesture.Gesture12:value()"), 12);
    EXPECT_EQ(text("keyboard.key_name(198)"), text("keyboard.key_name(58)"));
    // The layout comes back as a KeyboardLayoutKind value; the first kind has a second name.
    const struct {
        const char* layout;
        const char* kind;
        int value;
    } layouts[] = {{"00000407", "Qwertz", 2}, {"0000080C", "Azerty", 1}, {"00000409", "Qwerty", 0}, {"00000410", "Qwerty", 0}};
    for (const auto& l : layouts) {
        // The layout changes on each pass of one running script state, so keyboard.layout() has to
        // ask anew each time and not keep its first answer.
        host::testing::set_keyboard_layout(l.layout);
        EXPECT_EQ(text("keyboard.layout():name()"), l.kind) << l.layout;
        EXPECT_EQ(number("keyboard.layout():value()"), l.value) << l.layout;
        EXPECT_TRUE(truth(std::string("rawequal(keyboard.layout(), KeyboardLayoutKind.") + l.kind + ")")) << l.layout;
    }
    EXPECT_TRUE(truth("rawequal(KeyboardLayoutKind.Default, KeyboardLayoutKind.Qwerty)"));
}

TEST_F(InputScript, GestureTablesAreReadStrictly) {
    StickHistory h;
    run("return { [StickGesture.Gesture2] = {min_length = 0.5, start_angle = 10, end_angle = 90, "
        "start_tolerance = 20, end_tolerance = 15, increasing = true}, "
        "[4] = {min_length = 0.1, start_angle = 180, end_angle = 90, start_tolerance = 5, end_tolerance = 5} }",
        1);
    // Reads the table at the top of the stack and leaves it there, hence the pop. Keys may be a
    // StickGesture value or a plain number, and a missing increasing field reads as 0.
    stick_history_load_parameters(L, -1, &h);
    lua_pop(L, 1);
    EXPECT_FLOAT_EQ(h.gestures[2].start_angle, 10.0f);
    EXPECT_EQ(h.gestures[2].increasing, 1);
    EXPECT_FLOAT_EQ(h.gestures[4].start_angle, 180.0f);
    EXPECT_EQ(h.gestures[4].increasing, 0);

    // Through a __pairs metamethod.
    run("local inner = { [1] = {min_length = 1, start_angle = 2, end_angle = 3, start_tolerance = 4, "
        "end_tolerance = 5} } return setmetatable({}, {__pairs = function(t) return next, inner, nil end})",
        1);
    // The outer table is empty, so the values for gesture 1 can come only from the inner table
    // that __pairs hands out.
    stick_history_load_parameters(L, -1, &h);
    lua_pop(L, 1);
    EXPECT_FLOAT_EQ(h.gestures[1].end_tolerance, 5.0f);

    // Runs the loader in a protected call and returns the error text. The function is pushed
    // before the table, which makes the table argument 1.
    auto load_error = [&](const char* table) {
        lua_pushcfunction(L, [](lua_State* S) {
            StickHistory scratch;
            stick_history_load_parameters(S, 1, &scratch);
            return 0;
        });
        run(std::string("return ") + table, 1);
        EXPECT_FALSE(script_pcall(L, 1, 0)) << table;
        return last_script_error();
    };
    // The key is checked before the fields: 13 is one past Gesture12, and the empty table is
    // reported for its key, not for a missing field.
    EXPECT_NE(load_error("{[13] = {}}").find("outside"), std::string::npos);
    EXPECT_NE(load_error("{[0] = {min_length = 1}}").find("start_angle"), std::string::npos);
    EXPECT_NE(load_error("{[0] = {min_length = 'x'}}").find("min_length"), std::string::npos);
}

}  // namespace

#include "platform/input/window_script.h"

namespace {

TEST_F(InputScript, TextInputListenerFromScripts) {
    host::testing::reset_window();
    WindowMessageHub hub;
    push_window_message_hub(L, &hub);
    lua_setglobal(L, "hub");
    run("t = TextInputListener(hub)");
    EXPECT_EQ(hub.listener_count(), 1);
    host::testing::post_char(u'q');
    hub.pump();
    EXPECT_TRUE(truth("t:read() == nil"));  // paused until started
    run("t:start()");
    // The unit 0xE9 is read back as the two UTF-8 bytes C3 A9. It is also the first text read, so
    // the earlier q was dropped, not kept for later.
    host::testing::post_char(0xE9);
    hub.pump();
    EXPECT_EQ(text("t:read()"), "\xC3\xA9");
    EXPECT_TRUE(truth("t:read() == nil"));
    EXPECT_NE(run_error("return TextInputListener(42)").find("WindowMessageHub expected"), std::string::npos);
    run("t = nil");
    collect();
    EXPECT_EQ(hub.listener_count(), 0);  // collecting the listener frees its hub slot
}

}  // namespace
