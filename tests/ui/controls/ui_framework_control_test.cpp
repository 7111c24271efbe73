// The on-screen keyboard made by the framework's factory from its component definition, typing
// into a framework text box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/core/fw_assert.h"
#include "objects/core/fw_core.h"
#include "objects/program/fw_element_model.h"
#include "objects/ui/fw_factories.h"
#include "tests/support/script_fixture.h"
#include "ui/controls/ui_framework_control.h"

namespace {

// Each entry is a copy of the arguments, so a test can still read it after the raise that carried
// them has returned.
std::vector<FwKeyEventArgs> g_raised;
void record_key(void*, FwObject*, void* args) { g_raised.push_back(*static_cast<FwKeyEventArgs*>(args)); }

// Every test starts with the keyboard open on a text box holding "ab" and a maximum of 4, which
// leaves room for two typed characters. Script state, component loader and factories are
// process-wide, so they are put in place before the keyboard is made and taken down again after
// each test.
class KeyboardTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_script_state = L;
        fw_framework_start(nullptr);
        g_fw_component_loader = &ui_keyboard_component_loader;
        fw_register_factories();
        g_raised.clear();
        // Creation goes by class name, so the factories must be registered first. TearDown
        // releases the reference obtained here.
        FwObject* made = fw_create_object(fw_symbol_from_name("UiFrameworkControl"));
        ASSERT_NE(made, nullptr);
        keyboard = fw_cast<UiFrameworkControl>(made);
        ASSERT_NE(keyboard, nullptr);
        host = fw_new<FwPanelBase>();
        target = fw_new<FwTextBox>();
        FwValue::set_string(target, g_fw_prop_text_box_text, "ab");
        // Listens on the target, not on the keyboard, so only key events the keyboard passes on
        // are recorded. TearDown removes the handler by binding the same object and function
        // again.
        fw_event_add_handler(target, &g_fw_event_key_down, FwRoutedHandler::bind(this, &record_key));
        keyboard->open(host, target, 4);
    }
    // The keyboard is closed while host and target still exist, and the script handler is cleared
    // while the script state can still run code. Tests that already closed the keyboard come
    // through here too, so close() is also called on a closed one.
    void TearDown() override {
        keyboard->close();
        run("UiFrameworkControlHooks.set_close_handler(nil)");
        fw_event_remove_handler(target, &g_fw_event_key_down, FwRoutedHandler::bind(this, &record_key));
        keyboard->release();
        host->release();
        target->release();
        fw_unregister_factories();
        g_fw_component_loader = nullptr;
        g_script_state = nullptr;
        ScriptFixture::TearDown();
    }
    // The key of the definition with a label reading `label`.
    UiKeyButton* key(const char* label) {
        // Only direct children of the component root are searched, and the first match wins. Each
        // text box in a key's content is compared, so a key carrying two labels can be found by
        // either.
        FwElement* root = keyboard->component_root;
        for (uint32_t i = 0; i < root->child_count(); ++i) {
            auto* k = fw_cast<UiKeyButton>(root->child_at(i));
            if (!k) continue;
            FwElement* content = fw_cast<FwElement>(fw_get_object_value(k, g_ui_prop_key_content));
            for (uint32_t j = 0; j < content->child_count(); ++j) {
                FwString23 t;
                fw_text_box_text(fw_cast<FwTextBox>(content->child_at(j)), &t);
                if (t.equals(label)) return k;
            }
        }
        ADD_FAILURE() << "no key " << label;
        return nullptr;
    }
    // Raises the event on the key instead of calling the keyboard, so the path from a key to its
    // command is covered as well.
    void click(const char* label) { fw_event_raise(key(label), &g_ui_event_key_click, nullptr); }
    // Sends a raw key code to the keyboard itself, as a device would, with state 0. The arguments
    // are local to this call, so the handled mark is copied out for the test to check.
    void press(const FwEventId& event, int32_t raw) {
        FwKeyEventArgs args = ui_key_event(keyboard, &event, raw, 0);
        fw_event_raise(keyboard, &event, &args);
        last_handled = args.handled;
    }
    std::string of(FwElement* e) {
        FwString23 t;
        fw_text_box_text(fw_cast<FwTextBox>(e), &t);
        return t.c_str();
    }
    std::string target_text() { return of(target); }

    UiFrameworkControl* keyboard = nullptr;
    FwPanelBase* host = nullptr;
    FwTextBox* target = nullptr;
    uint8_t last_handled = 0;
};

TEST(KeyEventTest, RawCodesMapAsTheTableSays) {
    // Each row is a raw code and the key code expected for it. Codes such as 181, 182, 187 and 0
    // come through unchanged, while 175 to 178 become 23 to 26. The raw code and the state are
    // kept whatever the mapping does, and no source object is needed.
    const int32_t table[][2] = {{175, 23}, {176, 24}, {177, 25}, {178, 26}, {179, 18},  {180, 13}, {181, 181},
                                {182, 182}, {183, 19}, {184, 20}, {185, 173}, {186, 174}, {187, 187}, {0, 0}};
    for (const auto& row : table) {
        FwKeyEventArgs a = ui_key_event(nullptr, &g_fw_event_key_down, row[0], 7);
        EXPECT_EQ(a.key_code, row[1]) << row[0];
        EXPECT_EQ(a.raw_key, row[0]);
        EXPECT_EQ(a.state, 7);
        EXPECT_EQ(a.handled, 0);
    }
}

TEST_F(KeyboardTest, OpensInsideTheHostWithTheTargetText) {
    EXPECT_EQ(keyboard->parent, host);
    // The host had no children, so the keyboard takes slot 0; closing sets the index back to -1.
    EXPECT_EQ(keyboard->host_slot_index, 0);
    EXPECT_EQ(of(keyboard->display), "ab");
    EXPECT_EQ(keyboard->display, fw_find_named(keyboard, kUiKeyboardDisplayName));
    EXPECT_EQ(keyboard->flag, 1);
    // The definition's command texts have the lengths the key handlers were written against.
    EXPECT_EQ(std::strlen(kUiKeyCommandCaps), 4u);
    // Only the sum of the three lengths is checked here, so a change that lengthens one text and
    // shortens another by as much would pass.
    EXPECT_EQ(std::strlen(kUiKeyCommandIgnore) + std::strlen(kUiKeyCommandClear) + std::strlen(kUiKeyCommandShift), 15u);
    EXPECT_EQ(std::strlen(kUiKeyCommandAccept), 6u);
    EXPECT_EQ(std::strlen(kUiKeyCommandSpace), 8u);
    EXPECT_EQ(std::strlen(kUiKeyCommandBackspace), 9u);
    EXPECT_EQ(std::strlen(kUiKeyCommandCharacter), 11u);
    EXPECT_EQ(std::strlen(kUiKeyParameterLetter), 14u);
}

TEST_F(KeyboardTest, TypesUpToTheMaximumWhileClearBackspaceAndSpaceAreNotLimited) {
    // "ab" has two characters, so "q" and "1" bring it to the maximum of 4 and the next character
    // keys have no effect.
    click("q");
    EXPECT_EQ(target_text(), "abq");
    click("1");
    EXPECT_EQ(target_text(), "abq1");
    click("w");  // at the maximum: nothing
    click("-");
    EXPECT_EQ(target_text(), "abq1");
    // Space is added even at the maximum, giving five characters. The two Back clicks then take
    // off the space and the "1", leaving three.
    click("Space");
    EXPECT_EQ(target_text(), "abq1 ");
    click("Back");
    click("Back");
    EXPECT_EQ(target_text(), "abq");
    EXPECT_EQ(of(keyboard->display), "abq");
    click("Clear");
    EXPECT_EQ(target_text(), "");
    click("Back");  // empty stays empty and still refreshes
    EXPECT_EQ(target_text(), "");
    // The text is empty here, so the maximum cannot be what stops this key: it types nothing of
    // its own.
    click("_");
    EXPECT_EQ(target_text(), "");
}

TEST_F(KeyboardTest, ALongerTextThanTheMaximumNeverGrows) {
    // The text is changed behind the open keyboard, so it has to be closed and opened again to
    // start from the new text. Six characters against a maximum of 4 must neither grow nor be cut
    // down.
    FwValue::set_string(target, g_fw_prop_text_box_text, "abcdef");
    keyboard->close();
    keyboard->open(host, target, 4);
    click("q");
    EXPECT_EQ(target_text(), "abcdef");
}

TEST_F(KeyboardTest, BackspaceRemovesAWholeCharacter) {
    // The second character takes two bytes in UTF-8, so the text is three bytes long. Removing a
    // single byte would leave a broken sequence; the expected result is the one-byte "a".
    keyboard->text.assign("a\xC3\xA9", 3);
    keyboard->dispatch_event(kUiKeyCommandBackspace, "", nullptr);
    EXPECT_EQ(target_text(), "a");
}

TEST_F(KeyboardTest, ShiftAndCapsChooseTheLabelAndCase) {
    struct Case {
        bool caps, shift;
        const char* key;
        const char* typed;
        bool shift_after;
    };
    // For a letter, caps and shift cancel out: either one alone gives "Q", both together give "q".
    // For other keys only shift counts, so "1" stays "1" under caps and becomes "!" with shift.
    // Shift is used up by the typed key, while caps stays as it was set.
    const Case cases[] = {
        {false, false, "q", "q", false}, {false, true, "q", "Q", false}, {true, false, "q", "Q", false},
        {true, true, "q", "q", false},   {false, false, "1", "1", false}, {false, true, "1", "!", false},
        {true, false, "1", "1", false},  {true, true, "1", "!", false},  {true, false, "-", "-", false},
    };
    for (const Case& c : cases) {
        // Each case needs an empty text, both for the comparison and because the typed characters
        // would otherwise pile up to the maximum of 4. Caps and shift are set after this click, so
        // the key under test is the first to see them.
        click("Clear");
        FwValue::set_bool(keyboard, g_ui_prop_keyboard_caps_lock, c.caps);
        FwValue::set_bool(keyboard, g_ui_prop_keyboard_shift, c.shift);
        click(c.key);
        EXPECT_EQ(target_text(), c.typed) << c.caps << c.shift << c.key;
        EXPECT_EQ(keyboard->shift(), c.shift_after) << c.caps << c.shift << c.key;
        EXPECT_EQ(keyboard->caps_lock(), c.caps);
    }
    // A letter key of another command with caps on types its upper label.
    click("Clear");
    FwValue::set_bool(keyboard, g_ui_prop_keyboard_caps_lock, true);
    FwValue::set_bool(keyboard, g_ui_prop_keyboard_shift, false);
    keyboard->dispatch_event("otherkey", kUiKeyParameterLetter,
                             fw_cast<FwPanelBase>(fw_get_object_value(key("a"), g_ui_prop_key_content)));
    EXPECT_EQ(target_text(), "A");
}

TEST_F(KeyboardTest, KeyHandlersTakeTheirRawCodes) {
    press(g_fw_event_key_down, kUiRawKeyCaps);
    EXPECT_TRUE(keyboard->caps_lock());
    press(g_fw_event_key_down, kUiRawKeyShift);
    press(g_fw_event_key_down, kUiRawKeyShift);  // held: toggles once
    EXPECT_TRUE(keyboard->shift());
    // This release ends the hold, so the next shift press counts as a new one and toggles shift
    // from on to off.
    press(g_fw_event_key_up, 1);
    press(g_fw_event_key_down, kUiRawKeyShift);
    EXPECT_FALSE(keyboard->shift());
    // The character goes on the press, not on the release: "ab" is already "a" here. The pressed
    // property stays true until the matching key up.
    press(g_fw_event_key_down, kUiRawKeyBackspace);
    EXPECT_TRUE(FwValue::get_bool(keyboard, g_ui_prop_keyboard_backspace_pressed));
    EXPECT_EQ(target_text(), "a");
    press(g_fw_event_key_up, kUiRawKeyBackspace);
    EXPECT_FALSE(FwValue::get_bool(keyboard, g_ui_prop_keyboard_backspace_pressed));
    press(g_fw_event_key_down, 175);  // not a key of the keyboard
    EXPECT_EQ(target_text(), "a");
    // None of these keys closes the keyboard, and none of them is passed on to the target.
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(KeyboardTest, CancelRestoresTheOpeningTextAndAcceptKeepsTheEdit) {
    // Stores each argument as a string, because a nil or false would be hard to tell from a
    // missing entry later.
    run("calls = {} UiFrameworkControlHooks.set_close_handler(function(v) calls[#calls + 1] = tostring(v) end)");
    click("q");
    // The edit had made the target "abq". Cancel puts back the text read at opening, then the
    // target receives a key down of its own whose raw code 180 maps to 13, with state 1.
    press(g_fw_event_key_down, kUiRawKeyCancel);
    EXPECT_EQ(target_text(), "ab");
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0].key_code, 13);
    EXPECT_EQ(g_raised[0].raw_key, 180);
    EXPECT_EQ(g_raised[0].state, 1);
    EXPECT_EQ(g_raised[0].routed_event, &g_fw_event_key_down);
    EXPECT_EQ(keyboard->parent, nullptr);
    EXPECT_EQ(host->child_count(), 0u);
    EXPECT_EQ(UiFrameworkControl::g_keyboard_target, nullptr);
    EXPECT_EQ(keyboard->host_slot_index, -1);
    EXPECT_EQ(keyboard->is_open, 0);

    // Opening again takes "ab" as the new opening text, and shift turns the "w" into "W". The
    // maximum is now 8, so it plays no part.
    keyboard->open(host, target, 8);
    FwValue::set_bool(keyboard, g_ui_prop_keyboard_shift, true);
    click("w");
    press(g_fw_event_key_down, kUiRawKeyAccept);
    EXPECT_EQ(last_handled, 1);
    EXPECT_EQ(target_text(), "abW");
    ASSERT_EQ(g_raised.size(), 2u);
    EXPECT_EQ(g_raised[1].key_code, 18);
    EXPECT_EQ(g_raised[1].raw_key, 179);
    EXPECT_EQ(host->child_count(), 0u);
    // Two closes give two calls, each with false. The third entry is nil, which shows that the
    // handler ran no more than once per close and not on opening.
    EXPECT_EQ(text("calls[1] .. ',' .. calls[2] .. ',' .. tostring(calls[3])"), "false,false,nil");
}

TEST_F(KeyboardTest, ABadCloseHandlerIsReportedAndTheKeyboardStillCloses) {
    run("UiFrameworkControlHooks.set_close_handler(function() error('broken') end)");
    click("Done");
    EXPECT_NE(last_script_error().find("broken"), std::string::npos);
    EXPECT_EQ(host->child_count(), 0u);
    // An error in the handler must leave nothing behind on the Lua stack, or the stack would grow
    // with each failed close.
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_NE(run_error("UiFrameworkControlHooks.set_close_handler(3)").find("function"), std::string::npos);
}

TEST_F(KeyboardTest, ReadyActivatesTheNamedPart) {
    // The document's part is a panel, which activation leaves alone; a control under that name
    // shows the activation: it runs its initialisation once the ready event is raised.
    FwElement* root = keyboard->component_root;
    ASSERT_NE(root, nullptr);
    // The root carries the part's name itself, so it is renamed for a while; otherwise the lookup
    // could find the root instead of the control added below.
    fw_element_set_name(root, "document root");
    auto* part = fw_new<FwControlBase>();
    fw_element_set_name(part, kUiKeyboardPartName);
    ASSERT_TRUE(root->add_child(part));
    // The root holds its own reference after add_child, so the test gives up the one from fw_new.
    // After remove_child further down, part must not be used any more.
    part->release();
    ASSERT_EQ(fw_find_named(keyboard, kUiKeyboardPartName), part);
    EXPECT_EQ(part->initialized, 0);
    fw_control_raise_ready(keyboard);
    EXPECT_EQ(part->initialized, 1);
    root->remove_child(part);
    fw_element_set_name(root, kUiKeyboardPartName);
    keyboard->close();
    // A slot index the host no longer has reports an assertion instead of removing anything.
    keyboard->open(host, target, 4);
    keyboard->host_slot_index = 5;
    // The assertion count is shared by the whole process, so only the difference is compared. With
    // one child in the host, index 5 matches nothing: the child count stays at 1 and the test has
    // to take the keyboard out by hand.
    const int64_t before = fw_assert_count();
    keyboard->close();
    EXPECT_EQ(fw_assert_count(), before + 1);
    EXPECT_EQ(host->child_count(), 1u);
    host->remove_child(keyboard);
}

TEST(KeyboardDefinitionTest, RefusesMalformedDefinitions) {
    fw_framework_start(nullptr);
    // The rows include an empty text, a part before the opening line, a key lacking its command or
    // its label, a key with both a single label and an upper and lower pair, an unknown part and a
    // repeated opening line.
    const char* bad[] = {"", "display name=x\n", "keyboard\nkey label=a\n", "keyboard\nkey command=x\n",
                         "keyboard\nkey command=x label=a upper=A lower=a\n", "keyboard\nwidget\n",
                         "keyboard\nkeyboard\n", "keyboard\nkey command=x label=a on=Click\n", "keyboard size\n"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_EQ(ui_keyboard_build_component(nullptr, text, &error), nullptr) << text;
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with "line ".
        EXPECT_EQ(error.rfind("line ", 0), 0u) << text;
    }
    std::string error;
    FwElement* root = ui_keyboard_build_component(nullptr, kUiKeyboardDocument, &error);
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(root->name, fw_symbol_from_name(kUiKeyboardPartName));
    root->release();
}

}  // namespace

namespace {

// The keyboard's module fills its place in the framework's factory list, between the trigger
// collection and the first bound type.
TEST(KeyboardFactoryPlaceTest, TheKeyboardStandsTwentiethInTheFrameworkFactoryList) {
    // Indexes count from 0, so the twentieth place is entry 19. Its neighbours are checked too, so
    // an entry inserted or dropped before it shows up here.
    const ClassFactoryEntry* entries = fw_factory_entries();
    EXPECT_STREQ(entries[18].class_name, "FwTriggerCollection");
    EXPECT_STREQ(entries[19].class_name, "UiFrameworkControl");
    EXPECT_STREQ(entries[20].class_name, "Bound<A>");
    ASSERT_NE(entries[19].type, nullptr);
    EXPECT_EQ(entries[19].type(), UiFrameworkControl::type());
    ASSERT_NE(entries[19].create, nullptr);
    FwObject* made = entries[19].create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_type(), UiFrameworkControl::type());
    made->release();
}

// Counts matches that do not overlap, since each search resumes behind the previous match. The
// part must not be empty, because the search would then never move on.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A program without the keyboard's module: its place stays empty, and the host's registration
// leaves it out (the others are registered) and says so once.
TEST(KeyboardFactoryPlaceTest, AnEmptyPlaceIsLeftOutAndReportedOnce) {
    // Taken as a copy, not a reference, because the next call replaces the entry in the list and
    // this value is needed to put it back.
    const ClassFactoryEntry keyboard = fw_factory_entries()[19];
    fw_set_keyboard_factory(ClassFactoryEntry{"UiFrameworkControl", nullptr, nullptr});
    fw_framework_start(nullptr);
    testing::internal::CaptureStderr();
    fw_register_factories();
    FwObject* trigger = fw_create_object(fw_factory_entries()[0].type()->symbol);  // the first trigger
    FwObject* none = fw_create_object(UiFrameworkControl::type()->symbol);
    fw_unregister_factories();
    // The second round of registration runs while stderr is still captured, so the single
    // occurrence expected below covers both rounds.
    fw_register_factories();
    fw_unregister_factories();
    const std::string err = testing::internal::GetCapturedStderr();
    // Restored before the assertions, because a failing ASSERT_NE leaves the test at once and
    // later tests would then find the place empty.
    fw_set_keyboard_factory(keyboard);
    ASSERT_NE(trigger, nullptr);
    trigger->release();
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(occurrences(err, "'on-screen keyboard factory' is not installed"), 1u) << err;
}

}  // namespace
