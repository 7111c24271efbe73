#pragma once
// The framework's text-entry controls. `FwTextBox` is the editable text box: its text and maximum
// length (0: none) are properties; its editor keeps the selection as two positions (anchor and
// caret; equal positions are a plain caret) and replaces the selection with typed text.
// `FwTextEntryBox` is the simpler entry control that keeps its text inside the control and offers
// no selection.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"

extern FwProperty* g_fw_prop_text_box_text;        // string, empty
extern FwProperty* g_fw_prop_text_box_max_length;  // int32, 0 = no limit

struct FwTextEditor {
    int32_t anchor = 0;
    int32_t caret = 0;
};

class FwTextBox final : public FwControlBase {
public:
    FwTextBox() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }

    FwTextEditor editor;
};

// The box's text into `out`.
void fw_text_box_text(FwTextBox* box, FwString* out);
// Replaces the selected characters with `chars`; the caret ends after them with no selection.
// Positions are clamped to the text first.
void fw_text_box_replace_selection(FwTextBox* box, const char* chars);
// Moves the caret to `position` (clamped to the box's text) with `selection_length` characters
// selected before it (clamped as well).
void fw_text_editor_set_caret(FwTextBox* box, int32_t position, int32_t selection_length);

class FwTextEntryBox final : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void set_text(const char* chars) { text.assign(chars, static_cast<uint32_t>(std::strlen(chars))); }

    FwString23 text;
};
