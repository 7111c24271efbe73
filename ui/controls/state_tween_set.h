#pragma once
// Tweens grouped by the visual state of the widget that owns them. A state change restarts the
// tweens of the new state; from then on only those run, together with the every-state tweens.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/text/tween.h"

// The state value whose tweens run in every state.
constexpr uint8_t kTweenStateAll = 4;
constexpr int32_t kTweenStateListCount = 5;

class StateTweenSet final : public UiTween {
public:
    // An empty set in state 0; its own header is a linear one-second loop.
    StateTweenSet();
    ~StateTweenSet() override;

    // Appends the tween to the list of `state` (4: every state) and takes ownership. False (the
    // tween is deleted) for a state above 4 or a null tween.
    bool add(uint8_t state, UiTween* tween);
    // 4 or the current state: nothing. Otherwise the state's tweens restart from their start.
    void set_state(uint8_t s) override;
    void update(float dt) override;
    void apply(float) override {}

    uint8_t state = 0;
    std::vector<UiTween*> state_lists[kTweenStateListCount];
};

// Puts a tween back at its start: elapsed 0, not started, not done, stamped with the clock.
void tween_restart(UiTween* tween);
