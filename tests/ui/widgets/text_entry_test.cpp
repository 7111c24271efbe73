// The text field: typed UTF-8 keeps the caret on character boundaries, limits and digit mode drop
// characters, the filter keeps accepted characters within a byte limit, and the drawn field keeps
// the end of a long text in view.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/input/keyboard.h"
#include "platform/input/text_input_listener.h"
#include "platform/input/window_message_hub.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_text_entry.h"

namespace {

// Typed units on command.
class QueuedInput final : public TextInputListener {
public:
    explicit QueuedInput(WindowMessageHub* hub) : TextInputListener(hub) {}
    uint16_t pop_char() override {
        // 0 means that nothing is queued, so a queued 0 could not be told apart from an empty
        // queue.
        if (units.empty()) return 0;
        const uint16_t u = units.front();
        units.pop_front();
        return u;
    }
    std::deque<uint16_t> units;
};

// Fixture with one entry fed from a queue in place of real typing. Most tests push units straight
// into type_unit, which leaves out the keyboard state; the keyboard test goes through
// handle_key_events instead.
class TextEntryTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        entry_ = new UiTextEntry(&env_, nullptr);
        input_ = new QueuedInput(&hub_);
        // The entry takes over the listener, so TearDown releases only the entry and input_ must
        // not be used after that.
        entry_->input = input_;
    }
    void TearDown() override {
        entry_->dispose();
        entry_->release();
        WidgetFixture::TearDown();
    }
    // Types the units and processes one frame without a keyboard state.
    UiTextEntry::KeyOutcome type(std::initializer_list<uint16_t> units) {
        UiTextEntry::KeyOutcome out{};
        // The units share one outcome, so the returned flags describe the whole batch and not a
        // single unit.
        for (uint16_t u : units) input_->units.push_back(u);
        while (!input_->units.empty()) entry_->type_unit(input_->pop_char(), &out);
        return out;
    }
    std::string text() const { return entry_->text_chars(); }

    WindowMessageHub hub_;
    UiTextEntry* entry_ = nullptr;
    QueuedInput* input_ = nullptr;  // owned by the entry
};

TEST_F(TextEntryTest, TypingKeepsTheCaretOnCharacterBoundaries) {
    UiTextEntry::KeyOutcome o = type({'a'});
    EXPECT_TRUE(o.changed);
    EXPECT_FALSE(o.edited) << "a new entry (max_length 0) takes nothing";
    EXPECT_EQ(text(), "");

    entry_->max_length = 10;
    o = type({0xE9, 'a', 0x20AC});  // e-acute (2 bytes), a, euro sign (3 bytes)
    EXPECT_TRUE(o.changed && o.edited);
    EXPECT_EQ(text(), "\xC3\xA9" "a" "\xE2\x82\xAC");
    // The caret is a byte offset, not a character count: 2 + 1 + 3 = 6. The moves below therefore
    // step by 3, 1 and 2 bytes and stop at both ends.
    EXPECT_EQ(entry_->caret, 6);
    struct Move {
        int32_t direction, caret;
    };
    for (const Move m : {Move{-1, 3}, Move{-1, 2}, Move{-1, 0}, Move{-1, 0}, Move{1, 2}, Move{1, 3}, Move{1, 6},
                         Move{1, 6}}) {
        entry_->move_caret(m.direction);
        EXPECT_EQ(entry_->caret, m.caret) << m.direction;
    }
    // Backspace removes the whole character before the caret; delete the one after it.
    entry_->caret = 2;
    o = type({8});
    EXPECT_TRUE(o.changed && o.edited);
    EXPECT_EQ(text(), "a\xE2\x82\xAC");
    EXPECT_EQ(entry_->caret, 0);
    // The flags are separate: changed is set because the unit was handled, edited only if the text
    // became different.
    o = type({8});
    EXPECT_TRUE(o.changed);
    EXPECT_FALSE(o.edited) << "backspace at 0";
    o = type({127});
    EXPECT_TRUE(o.edited);
    EXPECT_EQ(text(), "\xE2\x82\xAC");
    entry_->caret = 3;
    o = type({127});
    EXPECT_TRUE(o.changed);
    EXPECT_FALSE(o.edited) << "delete at the end";

    // Inserting at the caret; the byte limit refuses a 3-byte character that would pass it.
    entry_->caret = 0;
    type({'x', 'y'});
    EXPECT_EQ(text(), "xy\xE2\x82\xAC");
    // The text holds 2 + 3 = 5 bytes, and three more would make 8, over the limit of 7. The
    // character is refused whole instead of being cut, and the caret does not move.
    entry_->max_length = 7;
    o = type({0x20AC});
    EXPECT_FALSE(o.edited);
    EXPECT_EQ(entry_->caret, 2);
    o = type({9, 13, 27});
    EXPECT_FALSE(o.changed) << "control units are never inserted";
    entry_->digits_only = 1;
    // The limit is raised so that digit mode alone can be the reason 'q' is dropped.
    entry_->max_length = 20;
    type({'q', '7'});
    EXPECT_EQ(text(), "xy7\xE2\x82\xAC");
}

TEST_F(TextEntryTest, TransformUpperCasesTheWholeTextAfterEachInsertion) {
    entry_->max_length = 20;
    entry_->set_text("ab");
    entry_->caret = 1;
    type({'c'});
    EXPECT_EQ(text(), "acb") << "off: typed as it comes";
    entry_->transform_text = 1;
    // The caret stands at 2 after the c. E-acute takes it to 4 and d to 5, ahead of the b.
    type({0xE9, 'd'});  // e-acute, then d, both after the c
    // The e-acute keeps its lower-case bytes while the plain letters around it are turned.
    EXPECT_EQ(text(), "AC\xC3\xA9" "DB") << "the letters typed before are turned too";
    EXPECT_EQ(entry_->caret, 5) << "the caret stays past the inserted bytes";
    type({8});
    EXPECT_EQ(text(), "AC\xC3\xA9" "B");
    EXPECT_EQ(entry_->caret, 4);
}

TEST_F(TextEntryTest, SetTextCutsAtAWholeCharacterAndFilterKeepsTheLimit) {
    std::string wide;
    for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";  // 300 bytes
    entry_->set_text(wide.c_str());
    // 130 characters of two bytes make 260; byte 261 would be the first half of the next
    // character, so it is left out.
    EXPECT_EQ(entry_->text.length, 260) << "the last whole character within 261 bytes";
    EXPECT_EQ(entry_->caret, 260);
    entry_->move_caret(-1);
    EXPECT_EQ(entry_->caret, 258);

    struct Case {
        int32_t max;
        const char* in;
        const char* out;
        int32_t rejected;
        bool cut;
    };
    // Rejected counts characters, not bytes: '!' and the three-byte euro sign make 2. Characters
    // beyond the limit set cut and are not counted as rejected, and a limit of 0 cuts the first
    // accepted character.
    for (const Case c : {Case{3, "abcde", "abc", 0, true}, Case{10, "a!b\xE2\x82\xAC-", "ab-", 2, false},
                         Case{0, "z", "", 0, true}, Case{10, "", "", 0, false}}) {
        TextEntryFilterResult r;
        UiTextEntry::filter_text(c.max, c.in, &r);
        EXPECT_STREQ(r.text.data, c.out) << c.in;
        EXPECT_EQ(r.rejected, c.rejected) << c.in;
        EXPECT_EQ(r.cut, c.cut) << c.in;
    }
}

TEST_F(TextEntryTest, KeyboardMovesTheCaretAndReportsFinishingKeys) {
    KeyStateListener keys(&hub_);
    env_.set(kKeyboardStateName, &keys);
    entry_->set_text("ab");
    // A value of 1 is a press and 0 a release. Only the press moves the caret, from 2 to 1; if the
    // release moved it as well, the c would land in front of the a.
    const InputEvent events[] = {{0, kKeyCaretLeft, 1.0f}, {0, kKeyCaretLeft, 0.0f}, {0, kKeyFinishA, 0.0f}};
    for (const InputEvent& e : events) keys.events.push(e);
    input_->units.push_back('c');
    // The limit has to be raised for the typed c to go in. set_text above does not apply it, as
    // "ab" was stored while it was still 0.
    entry_->max_length = 5;
    // The flags start out true so that key_b_released coming back false proves that an active call
    // resets them.
    UiTextEntry::KeyOutcome out{true, true, true, true};
    ASSERT_TRUE(entry_->handle_key_events(&env_, &out));
    EXPECT_EQ(text(), "acb");
    EXPECT_TRUE(out.changed && out.edited && out.key_a_released);
    EXPECT_FALSE(out.key_b_released);
    keys.enabled = 0;
    out = {true, false, false, true};
    EXPECT_FALSE(entry_->handle_key_events(&env_, &out));
    EXPECT_TRUE(out.changed && out.key_b_released) << "inactive events leave the flags";
    // The listener is a local of this test, so the environment must drop it before it goes out of
    // scope.
    env_.set(kKeyboardStateName, nullptr);
}

TEST_F(TextEntryTest, LongTextKeepsItsEndInViewInsideTheClip) {
    entry_->set_layout(0, 30, 0, 5, 0, 50, 0, 0);
    entry_->set_text("abcdefghij");  // 100 px in the fixed font
    ScissorStack scissor;
    entry_->draw_content(&context_, &scissor, nullptr);
    // The clip narrows only the horizontal range, to 50 px from x = 30, and spans the full screen
    // height.
    EXPECT_EQ((std::array<int32_t, 4>{entry_->draw_list->clip[0], entry_->draw_list->clip[1],
                                      entry_->draw_list->clip[2], entry_->draw_list->clip[3]}),
              (std::array<int32_t, 4>{30, 0, 50, 1080}));
    int32_t caret = -1;
    for (int32_t i = 0; i < entry_->draw_list->element_count(); ++i) {
        const ElementBox b = element_box(*entry_->draw_list, i);
        // The caret is recognised by its exact width among the recorded elements.
        if (b.x1 - b.x0 == kCaretWidth) caret = i;
    }
    ASSERT_GE(caret, 0);
    // The text is twice as wide as the field, so it has to shift left for the caret to end at 80.
    EXPECT_FLOAT_EQ(element_box(*entry_->draw_list, caret).x1, 30.0f + 50.0f)
        << "the caret after the last character ends at the right edge";

    run("e = UiTextEntry(env); e.max_length = 4; e.text = 'hello'");
    // Assigning the text does not apply max_length: five characters stay under a limit of 4.
    EXPECT_TRUE(truth("e.text == 'hello' and e.max_length == 4"));
    // The inner parentheses keep only the first of the five returned values, which reports whether
    // input was processed.
    EXPECT_TRUE(truth("select('#', e:process_input(env)) == 5 and not (e:process_input(env))"))
        << "no listener: nothing changes";
    // The third value returned is the cut flag, true here because d and e do not fit in 3 bytes.
    EXPECT_TRUE(truth("e:filter_text(3, 'abcde') == 'abc' and select(3, e:filter_text(3, 'abcde')) == true"));
    EXPECT_NE(run_error("e:filter_text('x', 'y')").find("number"), std::string::npos);
    run("e:dispose(); e = nil");
}

}  // namespace
