#pragma once
// A text node that reveals its text one byte per step, line by line, showing only complete
// UTF-8 characters: an incomplete prefix shows the last complete one instead.
#include <cstdint>

#include "ui/widgets/ui_text.h"

// Bytes of a line the reveal can show; longer lines are revealed up to this length.
constexpr int32_t kTypewriterPrefixCapacity = 512;
constexpr float kTypewriterInterval = 0.055f;

class UiTypewriterText : public UiText {
public:
    UiTypewriterText() : full_text(name_add_ref(g_empty_name)), shown_text(name_add_ref(g_empty_name)) {}
    explicit UiTypewriterText(UiEnvironment* environment);
    ~UiTypewriterText() override;

    // Restarts the reveal with the text (null: the empty text).
    void set_text(NameHandle* name);
    void set_text(const char* characters);
    // At the next step every line shows in full and the reveal is done.
    void finish() { line_index = static_cast<int32_t>(lines.lines.size()); }
    void update(float dt) override;

    NameHandle* full_text;
    NameHandle* shown_text;  // the longest complete prefix of the current line shown so far
    char prefix[kTypewriterPrefixCapacity + 1] = {};
    int32_t prefix_length = 0;
    int32_t line_index = 0;
    int32_t char_count = 0;  // bytes of the current line to show at the next step
    float interval = kTypewriterInterval;
    float accumulator = 0;
    uint8_t done = 0;

private:
    void step();
};

extern LuaBoundClass g_ui_typewriter_text_class;
