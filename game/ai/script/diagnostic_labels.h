#pragma once
// Diagnostic texts on the shared text overlay near the right edge of the 1920-pixel layout: a
// single green label at (1600, 40) and a column of named lines, each a name at x 1610 and a value
// at x 1600, 20 pixels apart. The label and the panel own the entries they add and take them off
// the overlay when they go.
#include <cstdint>
#include <vector>

#include "script/binding/name_handle.h"

class TextOverlay;
struct TextBatchEntry;

constexpr const char* kDiagnosticReservedName = "frame_stats";
constexpr const char* kDiagnosticPlaceholder = "-";
constexpr float kDiagnosticFontSize = 18.0f;

class DiagnosticLabel {
public:
    static constexpr int32_t kX = 1600;
    static constexpr int32_t kY = 40;

    DiagnosticLabel(TextOverlay* overlay, const NameArg& name);
    ~DiagnosticLabel();
    DiagnosticLabel(const DiagnosticLabel&) = delete;
    DiagnosticLabel& operator=(const DiagnosticLabel&) = delete;

    TextOverlay* overlay;
    TextBatchEntry* entry;
    uint64_t words[2] = {0, 0};
    bool is_reserved_name;
    PathString text;
    bool dirty = true;
    float low = -1.0f, high = -1.0f;
};

class DiagnosticLinePanel {
public:
    static constexpr int32_t kNameX = 1610;
    static constexpr int32_t kValueX = 1600;
    static constexpr int32_t kLineStep = 20;

    struct Line {
        NameHandle* name;
        TextBatchEntry* label;
        TextBatchEntry* value;
    };

    DiagnosticLinePanel(TextOverlay* overlay, int32_t first_y) : overlay(overlay), next_y(first_y) {}
    ~DiagnosticLinePanel();
    DiagnosticLinePanel(const DiagnosticLinePanel&) = delete;
    DiagnosticLinePanel& operator=(const DiagnosticLinePanel&) = delete;

    // Adds a name and a hidden value line at next_y; a repeated name gets the new entries.
    void add_line(const NameArg& name);
    const Line* find(const NameArg& name) const;

    TextOverlay* overlay;
    std::vector<Line> lines;
    int32_t next_y;

private:
    std::vector<TextBatchEntry*> created_;  // every entry added, older replaced ones included
};

// ASCII case-folded equality.
bool diagnostic_name_equals(const char* a, const char* b);
