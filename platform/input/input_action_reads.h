#pragma once
// Per-frame reads of numbered input actions for one player: pressed this frame, held down, and
// the value of an axis action. A null player is the default player.
#include <cstdint>

struct InputPlayer;
struct lua_State;

class InputActions {
public:
    virtual ~InputActions() = default;
    virtual bool was_pressed(const InputPlayer* player, int32_t action) = 0;
    virtual bool is_down(const InputPlayer* player, int32_t action) = 0;
    virtual float axis(const InputPlayer* player, int32_t action) = 0;
};

// The action reads of script argument `arg`: an object of a class based on InputSource (every
// such class holds its InputActions at the start of its object), or null for nil. Any other
// value raises a script error naming InputSource.
InputActions* input_actions_arg(lua_State* L, int arg);
