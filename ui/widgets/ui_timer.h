#pragma once
// The widget bases' timer tween: a plain tween whose interval and time left start at the
// process-wide default that scripts set through UiTimerDefaults.default_value.
#include "platform/text/tween.h"

// The default new timers start with (seconds).
extern float g_ui_timer_default;

class UiTimerC : public UiTween {
public:
    explicit UiTimerC(float duration = 0.0f);

    float interval;
    float remaining;
};
