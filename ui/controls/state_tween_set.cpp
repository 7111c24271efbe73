#include "ui/controls/state_tween_set.h"

void tween_restart(UiTween* tween) {
    tween->elapsed = 0.0f;
    tween->started = 0;
    tween->done = 0;
    tween->restamp();
}

StateTweenSet::StateTweenSet() : UiTween(0.0f, 1.0f, 0.0f, 1.0f, 0) { loop_kind = kTweenLoopWrap; }

StateTweenSet::~StateTweenSet() {
    for (auto& list : state_lists)
        for (UiTween* t : list) delete t;
}

bool StateTweenSet::add(uint8_t s, UiTween* tween) {
    if (!tween) return false;
    if (s > kTweenStateAll || tween == this) {
        if (tween != this) delete tween;
        return false;
    }
    state_lists[s].push_back(tween);
    return true;
}

void StateTweenSet::set_state(uint8_t s) {
    if (s == state || s >= kTweenStateAll) return;
    state = s;
    for (UiTween* t : state_lists[s]) tween_restart(t);
}

void StateTweenSet::update(float dt) {
    advance(dt);
    // Counts taken at the start: a tween's update may not grow the lists under it.
    const auto& every = state_lists[kTweenStateAll];
    for (size_t i = 0, n = every.size(); i < n; ++i) every[i]->update(dt);
    const auto& current = state_lists[state];
    for (size_t i = 0, n = current.size(); i < n; ++i) current[i]->update(dt);
}
