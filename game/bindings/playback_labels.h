#pragma once
// Playback labels and timing functions: the text forms of a labelled playback item and of a fixed
// label, and the time conversions of a timed playback.
#include <cstdint>

#include "game/sim/anim/timed_playback.h"

struct NameHandle;
struct LuaBoundClass;

// The playback module's item: its 1st, 7th, 13th and 19th words are the numbers of its label.
struct PlaybackLabelItem {
    uint32_t words[20];
};
struct LabelledItem {
    PlaybackLabelItem item;
    uint32_t code;
    float amount;
    int32_t index_value;
    int64_t extra_a;
    int64_t extra_b;
};

inline constexpr const char* kItemLabelFormat = "item %d/%d/%d/%d";
inline constexpr const char* kFixedLabelText = "fixed label";

NameHandle* format_item_label(const LabelledItem& item);
NameHandle* format_fixed_label();

namespace timed_playback {
float length_seconds(const TimedPlayback& p);
// The seconds since the start while the state is negative; 0 otherwise (NaN included).
float elapsed_seconds(const TimedPlayback& p);
// Seconds of t's whole ticks (truncated first) since the start.
float seconds_since_start(const TimedPlayback& p, float t);
}  // namespace timed_playback

extern LuaBoundClass g_labelled_item_class;
extern LuaBoundClass g_fixed_label_class;
extern LuaBoundClass g_playback_item_class;
