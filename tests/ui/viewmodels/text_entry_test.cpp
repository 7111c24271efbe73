// Typed text into the framework's text-entry controls, and the member-less view model's class.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/script_fixture.h"
#include "ui/viewmodels/plain_view_model.h"
#include "ui/viewmodels/text_entry_target.h"

namespace {

struct Entry {
    FwPtr<FwTextBox> box = FwPtr<FwTextBox>::adopt(fw_new<FwTextBox>());
    char storage[17] = {};
    TextEntryTarget target;
    explicit Entry(const char* text, int32_t capacity = 16) {
        FwValue::set_string(box.get(), g_fw_prop_text_box_text, text);
        target.buffer = storage;
        target.buffer_capacity = capacity;
        target.bind(box.get());
    }
    std::string text() {
        FwString23 t;
        fw_text_box_text(box.get(), &t);
        return std::string(t.c_str(), t.length);
    }
    void select(int32_t anchor, int32_t caret) { box->editor = {anchor, caret}; }
};

TEST(TextEntry, InsertsAtTheCaretOrReplacesTheSelection) {
    const struct {
        const char* text;
        int32_t anchor, caret, max_length;
        const char* typed;
        const char* result;
        int32_t new_caret;
    } cases[] = {
        {"abc", 1, 1, 0, "X", "aXbc", 2},    // caret after the first character
        {"abc", 1, 3, 0, "X", "aX", 2},      // the last two selected
        {"abc", 3, 1, 0, "XY", "aXY", 3},    // a selection made backwards
        {"abc", 3, 3, 3, "X", "abc", 3},     // full at its maximum length: nothing
        {"abc", 0, 3, 3, "WXYZ", "WXYZ", 4}, // a replaced selection ignores the maximum
        {"abc", 3, 3, 4, "X", "abcX", 4},    // exactly at the maximum
        {"abc", 9, 9, 0, "X", "abcX", 4},    // a caret past the text is clamped to it
        {"", 0, 0, 0, "", "", 0},
    };
    for (const auto& c : cases) {
        Entry e(c.text);
        FwValue::set_int(e.box.get(), g_fw_prop_text_box_max_length, c.max_length);
        e.select(c.anchor, c.caret);
        e.target.insert_text(c.typed);
        EXPECT_EQ(e.text(), c.result) << c.text << " + " << c.typed;
        if (std::string(c.result) != c.text) {
            EXPECT_EQ(e.box->editor.caret, c.new_caret) << c.typed;
            EXPECT_EQ(e.box->editor.anchor, c.new_caret) << "no selection after typing";
        }
    }
}

TEST(TextEntry, TextThatWouldNotFitTheBufferChangesNothing) {
    Entry e("abcdef", 8);
    e.select(6, 6);
    e.target.insert_text("XY");
    EXPECT_EQ(e.text(), "abcdefXY");
    e.select(8, 8);
    e.target.insert_text("Z");
    EXPECT_EQ(e.text(), "abcdefXY");
    EXPECT_EQ(e.box->editor.caret, 8);
}

TEST(TextEntry, EntryControlAppendsAndOtherClassesIgnoreInput) {
    auto entry = FwPtr<FwTextEntryBox>::adopt(fw_new<FwTextEntryBox>());
    entry->set_text("ab");
    char storage[6] = {};
    TextEntryTarget t{.buffer = storage, .buffer_capacity = 5};
    t.bind(entry.get());
    EXPECT_TRUE(t.bound);
    EXPECT_EQ(t.text_box, nullptr);
    t.insert_text("cd");
    EXPECT_EQ(std::string(entry->text.c_str()), "abcd");
    t.insert_text("efg");  // cut to the buffer; no length limit applies
    EXPECT_EQ(std::string(entry->text.c_str()), "abcde");

    auto other = FwPtr<FwElement>::adopt(fw_new<FwElement>());
    TextEntryTarget ignored{.buffer = storage, .buffer_capacity = 5};
    ignored.bind(other.get());
    EXPECT_TRUE(ignored.bound);
    EXPECT_EQ(ignored.text_box, nullptr);
    EXPECT_EQ(ignored.entry_box, nullptr);
    ignored.insert_text("zz");
    EXPECT_EQ(std::string(entry->text.c_str()), "abcde");
}

class PlainScripts : public ScriptFixture {};

TEST_F(PlainScripts, AScriptTypesIntoATextBox) {
    Entry e("ab");
    FwValue::set_int(e.box.get(), g_fw_prop_text_box_max_length, 5);
    e.select(1, 1);
    push_text_entry_target(L, &e.target);
    lua_setglobal(L, "keyboard");
    run("keyboard:insert_text('xy') keyboard:insert_text('z') keyboard:insert_text('!')");
    EXPECT_EQ(e.text(), "axyzb");  // the last character would pass the maximum length
    EXPECT_EQ(e.box->editor.caret, 4);
    EXPECT_NE(run_error("keyboard:insert_text({})").find("string"), std::string::npos);
}

TEST_F(PlainScripts, PlainViewModelOnTheScriptObjectClass) {
    EXPECT_EQ(PlainViewModel::type()->base(), FwScriptRoot::type());
    run(R"(
        p = PlainViewModel()
        p:close()
    )");
    // The script-object class's members are copied: the script value alone holds the object.
    EXPECT_EQ(text("type(p.refCount)"), "number");
    EXPECT_EQ(number("p.refCount"), 0);
    // The view-model base class's other methods are not inherited.
    EXPECT_EQ(text("p.notifyStateChanged"), "nil");
    lua_getglobal(L, "p");
    auto* p = static_cast<FwObject*>(LuaBinding::to_native(L, &g_plain_view_model_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->get_type(), PlainViewModel::type());
    EXPECT_NE(run_error("PlainViewModel.close(3)").find("PlainViewModel"), std::string::npos);
}

}  // namespace
