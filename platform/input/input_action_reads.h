#pragma once
// Per-frame reads of numbered input actions for one player: pressed this frame, held down, and
// the value of an axis action.
#include <cstdint>

class InputActions {
public:
    virtual ~InputActions() = default;
    virtual bool was_pressed(const void* player, int32_t action) = 0;
    virtual bool is_down(const void* player, int32_t action) = 0;
    virtual float axis(const void* player, int32_t action) = 0;
};
