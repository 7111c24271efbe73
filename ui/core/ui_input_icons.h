#pragma once
// Which inline icon shows an input action (the picture text markup shows for a button or key).
#include <cstdint>

#include "ui/core/ui_skin_names.h"

// The action that stands for "the usual confirm input"; its icon is the default input icon.
constexpr uint8_t kDefaultInputAction = 56;

// Actions 0-57 show the icon of the same code; any other action shows the default input icon.
inline int32_t ui_icon_index_for_input(uint8_t action) {
    return action < kUiIconCount ? action : ui_icon_index_for_input(kDefaultInputAction);
}
