#pragma once
// Named lines of on-screen debug text on the shared text overlay. Each name added gets a line at
// `next_line_y` (then 20 pixels lower): the name at x 50 and a value text beside it, each with a
// black shadow one pixel right and below; the value pair starts hidden. The list owns the entries
// it makes and takes them off the overlay in `clear`.
#include <cstdint>
#include <memory>
#include <vector>

#include "script/binding/name_handle.h"
#include "script/binding/name_slot_table.h"

class TextOverlay;
struct TextBatchEntry;

class DebugTextList {
public:
    static constexpr int32_t kSlots = 21;
    // 16 names fill the 21 slots (capacity max(n + 1, n x 100 / 75)).
    static constexpr int32_t kNameLimit = 16;
    static constexpr int32_t kX = 50;
    static constexpr int32_t kLineStep = 20;
    static constexpr float kFontSize = 18.0f;
    static constexpr const char* kValueText = "-";

    // Entries of a line: the name, the value, and their shadows.
    enum LineEntry { kName = 0, kValue = 1, kNameShadow = 2, kValueShadow = 3 };

    explicit DebugTextList(TextOverlay* host);
    ~DebugTextList();
    DebugTextList(const DebugTextList&) = delete;
    DebugTextList& operator=(const DebugTextList&) = delete;

    // Adds a line for the name at next_line_y. A name added again gets a new line, which its slot
    // then names. False (nothing added) once 16 distinct names are held.
    bool add_line(const NameArg& name);
    // Takes every line off the overlay and forgets the names; next_line_y stays.
    void clear();
    // The four entries of the name's latest line, or null.
    TextBatchEntry* const* line(const NameArg& name);
    int32_t count() const { return table_.count(); }

    int32_t next_line_y = 0;

private:
    struct Slot {
        NameHandle* name;
        TextBatchEntry* entries[4];
    };
    TextOverlay* host_;
    NameSlotTable<Slot, kSlots> table_;
    std::vector<std::unique_ptr<TextBatchEntry>> created_;
};
