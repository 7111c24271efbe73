#pragma once
// The single-line text field: a bounded UTF-8 text with a caret that always sits on a character
// boundary, edited from typed characters (a text-input listener) and the keyboard's caret keys,
// drawn clipped to its box with a blinking caret (or masked, one "*" per byte).
#include <cstdint>

#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

class TextInputListener;
class WindowMessageHub;

// The caret's width (also the gap between the two text parts and the extra natural width) and
// height, the blink's start level and period, the keys that move the caret and the two finishing
// keys, and the name under which the environment holds the keyboard state.
constexpr float kCaretWidth = 2.0f;
constexpr float kCaretHeight = 18.0f;
constexpr float kCaretBlinkStart = 0.2f;
constexpr float kCaretBlinkSeconds = 1.0f;
constexpr int32_t kKeyCaretLeft = 174;
constexpr int32_t kKeyCaretRight = 175;
constexpr int32_t kKeyFinishA = 65;   // Return
constexpr int32_t kKeyFinishB = 130;  // Escape
constexpr const char* kKeyboardStateName = "KeyboardStates";
// The clip height of the field (the whole interface height).
constexpr int32_t kTextEntryClipHeight = 1080;

struct TextEntryFilterResult {
    PathString text;
    int32_t rejected;
    bool cut;
};

class UiTextEntry : public UiNode {
public:
    UiTextEntry();
    UiTextEntry(UiEnvironment* environment, WindowMessageHub* hub);
    ~UiTextEntry() override;

    // Cut at the last whole character within the capacity; the caret goes to the end.
    void set_text(const char* value);
    const char* text_chars() const { return text.data; }
    // < 0: one character left, else one right.
    void move_caret(int32_t direction);
    struct KeyOutcome {
        bool changed, edited, key_a_released, key_b_released;
    };
    // This frame's caret keys, finishing keys and typed characters. False (outcome untouched)
    // without a keyboard state or while its events are inactive.
    bool handle_key_events(UiEnvironment* environment, KeyOutcome* out);
    // Typed unit handling (also used by handle_key_events).
    void type_unit(uint16_t unit, KeyOutcome* out);
    // Accepted characters of `value` as UTF-8 within `max_bytes`; the count of refused ones; cut
    // when the limit stopped the walk.
    static void filter_text(int32_t max_bytes, const char* value, TextEntryFilterResult* out);

    void dispose() override;
    float width() override;
    float height() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    int32_t max_length = 0;
    uint8_t user_flag_a = 1;
    uint8_t password = 0;
    uint8_t digits_only = 0;
    uint8_t user_flag_b = 0;
    uint8_t transform_text = 0;
    TextInputListener* input = nullptr;  // owned
    int32_t colour = 0;
    int32_t font = 0;
    int32_t caret = 0;
    float caret_blink = 1.0f;
    PathString text;
};

extern LuaBoundClass g_ui_text_entry_class;
