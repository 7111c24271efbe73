/*
 * Turns elapsed time into eased values and hands them on. TweenList::update calls each tween's
 * virtual update, which by default runs advance: it adds up the time steps, waits out the delay,
 * folds the time fraction by loop kind, eases it and passes the result to the listener and then to
 * apply. A tween that ends only sets done; the list deletes it after the pass. Progress depends on
 * the dt passed in alone, while the clock feeds just start_time and end_time.
 */
#include "platform/text/tween.h"

#include <cmath>
#include <new>

#include "geometry/easing.h"
#include "script/binding/kept_values.h"
#include "script/binding/time_ids.h"

namespace {

double default_clock() { return perf_clock_seconds(); }

}  // namespace

UiTween::Clock UiTween::g_clock = default_clock;

float easing_evaluate(uint8_t kind, float t, float b, float c, float d) {
    switch (static_cast<UiEasing>(kind)) {
        case UiEasing::linear: return c * t / d + b;
        case UiEasing::quad_in: return ease_in_quad(t, b, c, d);
        case UiEasing::quad_out: return ease_out_quad(t, b, c, d);
        case UiEasing::quad_in_out: return ease_in_out_quad(t, b, c, d);
        case UiEasing::bounce_in: return ease_in_bounce(t, b, c, d);
        case UiEasing::bounce_out: return ease_out_bounce(t, b, c, d);
        case UiEasing::bounce_in_out: return ease_in_out_bounce(t, b, c, d);
        case UiEasing::back_in: return ease_in_back(t, b, c, d);
        case UiEasing::back_out: return ease_out_back(t, b, c, d);
        case UiEasing::back_in_out: return ease_in_out_back(t, b, c, d);
        case UiEasing::expo_in: return ease_in_expo(t, b, c, d);
        case UiEasing::expo_out: return ease_out_expo(t, b, c, d);
    }
    return 0.0f;
}

UiTween::UiTween(float from, float to, float delay_seconds, float duration_seconds, uint8_t easing)
    : start_time(0),
      end_time(0),
      delay(delay_seconds),
      duration(duration_seconds),
      begin_value(from),
      change(to - from),
      loop_kind(kTweenLoopDefault),
      easing_kind(easing),
      listener(nullptr),
      elapsed(0),
      started(0),
      done(0),
      value_slot(0) {
    restamp();
}

UiTween::~UiTween() {
    // Must run while the tween is still intact; the flag spares tweens never lent to a script the
    // trip into the script state.
    if (script_borrowed) ui_tween_forget_value(this);
    delete listener;
    // What a script stored through a value of the tween (a cell effect's sprite) goes with it.
    LuaBinding::drop_block_keeps(this);
}

void UiTween::set_state(uint8_t) {}
void UiTween::update(float dt) { advance(dt); }
void UiTween::draw(UiContext*, DrawList2D*) {}
void UiTween::apply(float) {}

void UiTween::restamp() {
    start_time = g_clock();
    end_time = start_time + duration;
}

void UiTween::set_listener(TweenListener* l) {
    // Setting the current listener again must not delete it, or the tween would keep a dangling
    // pointer.
    if (listener != l) delete listener;
    listener = l;
}

void UiTween::advance(float dt) {
    if (done) return;
    elapsed += dt;
    if (!started) {
        if (elapsed < delay) return;
        started = 1;
        // The overshoot past the delay counts towards the curve: with delay 0.5, elapsed 0.4 and
        // dt 0.2, the tween starts at elapsed 0.1.
        elapsed -= delay;
    }
    // A zero or negative duration counts as complete at once, which also avoids the division.
    float f = duration > 0.0f ? elapsed / duration : 1.0f;
    switch (loop_kind) {
        case kTweenLoopClampDone:
        case kTweenLoopHold:
        case kTweenLoopDefault:
            if (f >= 1.0f) {
                f = 1.0f;
                // A holding tween stays at its end value and keeps reporting it on each update, so
                // remove_finished leaves it in the list.
                if (loop_kind != kTweenLoopHold) done = 1;
            }
            break;
        case kTweenLoopWrap: f = std::fmod(f, 1.0f); break;
        case kTweenLoopPingPong: {
            const float g = std::fmod(f, 2.0f);
            // The second half of each cycle runs backwards: f = 3.25 gives g = 1.25 and a result
            // of 0.75.
            f = g <= 1.0f ? g : 1.0f - std::fmod(g, 1.0f);
            break;
        }
        default: break;
    }
    // The curves take seconds, so the folded fraction is scaled back by the duration.
    const float value = duration > 0.0f ? easing_evaluate(easing_kind, duration * f, begin_value, change, duration)
                                        : begin_value + change;
    if (listener) listener->on_value(f, value);
    apply(value);
}

void TweenList::append(UiTween* tween) {
    if (tweens.push(tween)) return;
    delete tween;
    throw std::bad_alloc();
}

void TweenList::update(float dt) {
    // The count is taken once; the storage is read afresh for every tween, because an update may
    // append to this list and move its storage.
    const int32_t n = tweens.count;
    for (int32_t i = 0; i < n; ++i) at(i)->update(dt);
    remove_finished();
}

void TweenList::remove_finished() {
    // Walking backwards means a removal shifts only entries already visited. Null entries are
    // skipped and stay.
    for (int32_t i = tweens.count - 1; i >= 0; --i) {
        UiTween* t = at(i);
        if (!t || !t->done) continue;
        delete t;
        unsigned char* base = static_cast<unsigned char*>(tweens.data);
        std::memmove(base + static_cast<size_t>(i) * 8, base + static_cast<size_t>(i + 1) * 8,
                     static_cast<size_t>(tweens.count - i - 1) * 8);
        tweens.count -= 1;
    }
}

void TweenList::clear() {
    for (int32_t i = tweens.count - 1; i >= 0; --i) delete at(i);
    tweens.release();
}

float rect_fill_fraction(float (&r)[4], float n, float f) {
    r[2] = r[0] + (r[2] - r[0]) * f;
    const float product = n * f;
    // Written as a negated range test so that NaN, too, is returned unchanged. With r[0] = 10,
    // r[2] = 110, n = 7 and f = 0.35, r[2] becomes 45 and the result is 2.
    if (!(product >= -2147483648.0f && product < 2147483648.0f)) return product;
    return std::floor(product);
}
