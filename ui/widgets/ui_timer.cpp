/*
 * Copies the shared default at construction, so existing timers keep theirs.
 */
#include "ui/widgets/ui_timer.h"

float g_ui_timer_default = 0.0f;

UiTimerC::UiTimerC(float duration)
    : UiTween(0.0f, 1.0f, 0.0f, duration, 0), interval(g_ui_timer_default), remaining(g_ui_timer_default) {}
