#pragma once
// Small script-facing records kept with the job components: a value of one interned name, an array
// of counted names, and the text labels that show a list of names on the interface overlay.
#include <cstdint>
#include <vector>

#include "script/binding/name_handle.h"

class TextOverlay;
struct TextBatchEntry;

struct NameCell {
    NameHandle* name;
};

// Counted names: each held handle owns one reference.
struct NameHandleArray {
    std::vector<NameHandle*> names;

    NameHandleArray() = default;
    ~NameHandleArray() { release_all(); }
    NameHandleArray(const NameHandleArray&) = delete;
    NameHandleArray& operator=(const NameHandleArray&) = delete;

    void release_all();
    void append(NameHandle* name) { names.push_back(name_add_ref(name)); }
    // Every name of the source, one new reference each; nothing when both are the same array.
    NameHandleArray& assign(const NameHandleArray& source);
};

// The labels of a list of names: one text entry per name on the overlay, at x 1500 and y 880 + 40 i.
struct NameLabels {
    static constexpr int32_t kX = 1500;
    static constexpr int32_t kY = 880;
    static constexpr int32_t kLineStep = 40;

    TextOverlay* overlay = nullptr;
    NameHandleArray names;
    std::vector<TextBatchEntry*> labels;

    NameLabels() = default;
    ~NameLabels() { remove_labels(); }
    NameLabels(const NameLabels&) = delete;
    NameLabels& operator=(const NameLabels&) = delete;

    // Nothing when there is one label per name already; otherwise the old labels are removed and
    // one is made for every name, in order.
    void show(float size);
    void remove_labels();
};

// The answer of an options source: does it offer the option of that key.
class NamedCounterOptions {
public:
    virtual ~NamedCounterOptions() = default;
    virtual bool offers(const void* source, const char* key) const = 0;
};

// The five option keys asked of an options source, in their fixed order.
constexpr const char* kNamedCounterOptionKeys[5] = {"show_batting_xi", "show_fielding_positions",
                                                    "show_bowler_figures", "show_run_rate_bar",
                                                    "show_partnership_summary"};

// A list of names, a target, four counters and the names of the options its source offers. Made by
// the engine; scripts set its target.
struct NamedCounters {
    NameHandleArray names;
    void* target = nullptr;
    void* second = nullptr;
    int32_t counters[4] = {};
    uint8_t flag = 0;
    NameHandleArray option_names;

    NamedCounters(const NameHandleArray& names_source, const void* options_source, const NamedCounterOptions& lookup);
    // Stores a non-null object; null leaves the old one.
    void set_second(void* object) {
        if (object) second = object;
    }
};

struct LuaBoundClass;
extern LuaBoundClass g_name_cell_class;
extern LuaBoundClass g_named_counters_class;
