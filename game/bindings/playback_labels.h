#pragma once
// Playback labels: the script classes of a clip player's slots and of its timed segment, and their
// text forms. A slot is a labelled item (its tracks, id, weight, order and two further values)
// whose label lists the clip ids of its first four tracks; a segment is a fixed label.
#include <cstdint>

#include "game/sim/anim/playback_snapshot.h"

struct NameHandle;
struct LuaBoundClass;

inline constexpr const char* kItemLabelFormat = "item %d/%d/%d/%d";
inline constexpr const char* kFixedLabelText = "fixed label";

// The clip ids of the slot's first four tracks, in track order.
NameHandle* format_item_label(const PlaybackSlot& slot);
NameHandle* format_fixed_label();

// The class of playback slots (LabelledItem) and of playback segments (FixedLabel).
extern LuaBoundClass g_labelled_item_class;
extern LuaBoundClass g_fixed_label_class;
