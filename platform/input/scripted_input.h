#pragma once
// An input source driven by scripts: they press, hold and release numbered actions and set axis
// values, and readers see them through InputActions like any device-backed source. A press is
// an edge for the step it was made in; next_step ends that step (held actions stay down). A
// source may serve one player only: reads for any other player then see every action idle.
#include <bitset>
#include <cstdint>

#include "platform/input/input_action_reads.h"
#include "platform/input/input_actions.h"
#include "script/binding/lua_class.h"

class ScriptedInput final : public InputActions {
public:
    bool was_pressed(const InputPlayer* player, int32_t action) override;
    bool is_down(const InputPlayer* player, int32_t action) override;
    float axis(const InputPlayer* player, int32_t action) override;

    // Actions outside 0 to 255 are ignored.
    void press(int32_t action);
    void release(int32_t action);
    void set_axis(int32_t action, float value);
    void next_step() { pressed_.reset(); }
    // The number of the one player served, or -1 (every player, the default); a null player
    // reads as player 0.
    int32_t player = -1;

private:
    static bool valid(int32_t action) { return action >= 0 && action < kInputActionCount; }
    bool serves(const InputPlayer* p) const;
    std::bitset<kInputActionCount> down_;
    std::bitset<kInputActionCount> pressed_;
    float axes_[kInputActionCount] = {};
};

extern LuaBoundClass g_scripted_input_class;
