// Diagnostic labels and line panels on the text overlay.
#include "game/ai/script/diagnostic_labels.h"

#include "ui/viewmodels/text_overlay.h"

namespace {
// Puts diagnostic texts on the text overlay and takes them off again. The label and the line panel
// allocate their entries, hand them to the overlay for display and stay their owners. Their
// destructors call back into the overlay, so it must outlive both.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
const TextOverlayOptions kShownOptions{1, 1};

void release_entry(TextOverlay* overlay, TextBatchEntry* entry) {
    if (!entry) return;
    // The entry leaves the overlay before it is destroyed and deleted, so that the overlay does
    // not keep a pointer to freed memory.
    if (overlay) overlay->remove_entry(entry);
    entry->destroy();
    delete entry;
}
}  // namespace

bool diagnostic_name_equals(const char* a, const char* b) {
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    // The loop also stops when one text ends first: "frame" against "frame_stats" compares a zero
    // with '_' and is unequal.
    return *a == *b;
}

DiagnosticLabel::DiagnosticLabel(TextOverlay* owner, const NameArg& name)
    : overlay(owner), entry(new TextBatchEntry()), is_reserved_name(diagnostic_name_equals(name.c_str(), kDiagnosticReservedName)) {
    text.init();
    text.append(kDiagnosticPlaceholder);
    overlay->add_entry(kX, kY, text.data, kDiagnosticFontSize, nullptr, kShownOptions, entry);
    entry->set_colour(0, 180, 0, 255);
}

DiagnosticLabel::~DiagnosticLabel() { release_entry(overlay, entry); }

DiagnosticLinePanel::~DiagnosticLinePanel() {
    for (Line& line : lines) name_release(line.name);
    // Walks created_ rather than lines, because a repeated name overwrites the pointers in its
    // line and the older pair is then found only here.
    for (TextBatchEntry* e : created_) release_entry(overlay, e);
}

const DiagnosticLinePanel::Line* DiagnosticLinePanel::find(const NameArg& name) const {
    for (const Line& line : lines)
        if (NameArg(line.name).equals(name)) return &line;
    return nullptr;
}

void DiagnosticLinePanel::add_line(const NameArg& name) {
    NameHandle* interned = nullptr;
    name_handle_from_text(name, &interned);
    auto* label = new TextBatchEntry();
    auto* value = new TextBatchEntry();
    created_.push_back(label);
    created_.push_back(value);
    overlay->add_entry(kNameX, next_y, interned->c_str(), kDiagnosticFontSize, nullptr, kShownOptions, label);
    overlay->add_entry(kValueX, next_y, kDiagnosticPlaceholder, kDiagnosticFontSize, nullptr, kShownOptions, value);
    // Values start hidden until their owner shows them.
    if (!value->disabled && value->state != 1) {
        value->state = 1;
        value->hidden = 1;
    }
    value->set_position(kValueX, next_y);
    Line* existing = nullptr;
    for (Line& line : lines)
        if (line.name == interned || NameArg(line.name).equals(NameArg(interned))) existing = &line;
    if (existing) {
        existing->label = label;
        existing->value = value;
    } else {
        // The line takes its own reference, which the panel's destructor releases; the local one
        // is released below in both cases.
        lines.push_back(Line{name_add_ref(interned), label, value});
    }
    name_release(interned);
    // A repeated name uses up a row too, since its new entries were placed at next_y.
    next_y += kLineStep;
}
